// The histogram and the table pass of the lighting curve.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "filters/delight/enhancer_tables.h"
#include "frames/frame_helpers.h"

namespace {

using namespace TalZorvex;
using zvframes::GuardedPlane;

// Only the first (width >> 2) groups of four pixels of rows 0, 4, 8, ...
// below (height >> 2) x 4 count: every other pixel is set apart.
TEST(LumaHistogram16, SamplesOneGroupInSixteen) {
  const struct {
    uint32_t width, height, pitch;
  } cases[] = {
      {1920, 1080, 1920},  // 480 x 270 = 129,600 counts, rows 0 .. 1076
      {718, 20, 720},      // 179 groups a row: the last two pixels are never read
      {64, 7, 80},         // rows 4 to 6 are not sampled
      {3, 8, 16},          // no whole group
      {64, 3, 64},         // no sampled row
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    GuardedPlane luma(c.pitch, c.height, 200);
    for (uint32_t r = 0; r < (c.height >> 2) * 4; r += 4) {
      for (uint32_t x = 0; x < (c.width >> 2) * 4; ++x) luma.data()[r * c.pitch + x] = 10;
    }
    std::vector<uint32_t> bins(256, 0);
    LumaHistogram16(bins.data(), c.width, c.height, luma.data(), c.pitch);
    EXPECT_EQ(bins[10], (c.height >> 2) * (c.width >> 2));
    EXPECT_EQ(bins[200], 0u);
  }
}

TEST(LumaHistogram16, GroupMeanIsTruncatedAndBinsAccumulate) {
  const uint8_t row[8] = {1, 2, 2, 2, 255, 255, 255, 254};  // means 7/4 and 1019/4
  std::vector<uint32_t> bins(256, 0);
  bins[1] = 5;
  LumaHistogram16(bins.data(), 8, 4, row, 8);
  EXPECT_EQ(bins[1], 6u);
  EXPECT_EQ(bins[254], 1u);
}

struct Tables {
  uint8_t block[512];
  int32_t gain[256];
  EnhancerParams params = {};
  Tables(int32_t gainValue, int32_t factor) {
    for (int v = 0; v < 256; ++v) {
      block[v] = static_cast<uint8_t>(v ^ 0x5A);        // luma table
      block[256 + v] = static_cast<uint8_t>(255 - v);   // chroma table: shows the index
      gain[v] = gainValue;
    }
    params.ChromaFactor = factor;
    params.ChromaGain = gain;
    params.LumaLut = block;
    params.ChromaLut = block + 256;
  }
};

// One 2x2 block: its chroma index for chroma value c.
uint8_t MapOne(const Tables& t, uint8_t luma, uint8_t c) {
  uint8_t y[4] = {luma, luma, luma, luma}, u = c, v = c, dy[4], du, dv;
  ApplyEnhancerTables({y, &u, &v, 2, 1}, {dy, &du, &dv, 2, 1}, 2, 2, &t.params);
  EXPECT_EQ(dy[0], luma ^ 0x5A);
  EXPECT_EQ(du, dv);
  return static_cast<uint8_t>(255 - du);
}

TEST(ApplyEnhancerTables, ChromaWorkedExamples) {
  const struct {
    int32_t gain, factor;
    uint8_t chroma, index;
  } cases[] = {
      // Unity scale: 128 + d for d >= 0, one step toward 128 for d < 0.
      {16384, 32, 128, 128}, {16384, 32, 200, 200}, {16384, 32, 255, 255},
      {16384, 32, 127, 128}, {16384, 32, 100, 101}, {16384, 32, 0, 1},
      // No chroma factor: every sample reads entry 128.
      {16384, 0, 0, 128},    {16384, 0, 255, 128},
      // Twice the scale, clamped to the table; a negative scale turns the hue.
      {32768, 32, 200, 255}, {32768, 32, 20, 0},   {32768, 32, 150, 172},
      {-16384, 32, 150, 107},
      // A gain far past any sense neither overflows nor leaves the table.
      {INT32_MAX, 1000, 200, 255}, {INT32_MIN, 1000, 200, 0},
  };
  for (const auto& c : cases) {
    Tables t(c.gain, c.factor);
    EXPECT_EQ(MapOne(t, 77, c.chroma), c.index) << c.gain << " " << c.factor << " " << int(c.chroma);
  }
}

TEST(ApplyEnhancerTables, GainIsLookedUpWithTheBlocksTopLeftLuma) {
  Tables t(16384, 32);
  t.gain[9] = 0;  // scale 0 for luma 9 only
  uint8_t y[4] = {9, 200, 200, 200}, u = 50, v = 60, dy[4], du, dv;
  ApplyEnhancerTables({y, &u, &v, 2, 1}, {dy, &du, &dv, 2, 1}, 2, 2, &t.params);
  EXPECT_EQ(du, 255 - 128);
  EXPECT_EQ(dv, 255 - 128);
  y[0] = 200;
  ApplyEnhancerTables({y, &u, &v, 2, 1}, {dy, &du, &dv, 2, 1}, 2, 2, &t.params);
  EXPECT_EQ(du, 255 - 51);
}

// Odd sizes, own pitches, exact planes with guard bytes: a last odd row or
// column takes the luma table only and nothing is written past the planes.
TEST(ApplyEnhancerTables, OddEdgesStayInsideThePlanes) {
  std::mt19937 rng(17);
  Tables t(20000, 32);
  for (int trial = 0; trial < 60; ++trial) {
    const uint32_t width = 1 + rng() % 70, rows = 1 + rng() % 9;
    const uint32_t srcPitch = width + rng() % 5, dstPitch = width + rng() % 5;
    const uint32_t cw = width / 2, crows = rows / 2;
    SCOPED_TRACE(testing::Message() << width << "x" << rows);
    GuardedPlane sy(srcPitch, rows), su(cw + 1, crows + 1), sv(cw + 1, crows + 1);
    for (GuardedPlane* p : {&sy, &su, &sv}) {
      for (size_t i = 0; i < p->size(); ++i) p->data()[i] = static_cast<uint8_t>(rng());
    }
    // Destinations exactly as large as the pass may write.
    GuardedPlane dy(dstPitch, rows, 0xEE), du(cw, crows, 0xEE), dv(cw, crows, 0xEE);
    const int32_t chromaPitch = static_cast<int32_t>(cw);
    ApplyEnhancerTables({sy.data(), su.data(), sv.data(), static_cast<int32_t>(srcPitch), chromaPitch + 1},
                        {dy.data(), du.data(), dv.data(), static_cast<int32_t>(dstPitch), chromaPitch}, width, rows,
                        &t.params);
    EXPECT_TRUE(dy.GuardsIntact() && du.GuardsIntact() && dv.GuardsIntact());
    for (uint32_t r = 0; r < rows; ++r) {
      for (uint32_t x = 0; x < dstPitch; ++x) {
        const uint8_t want = x < width ? sy.data()[r * srcPitch + x] ^ 0x5A : 0xEE;
        ASSERT_EQ(dy.data()[r * dstPitch + x], want) << r << "," << x;
      }
    }
    for (uint32_t k = 0; k < crows; ++k) {
      for (uint32_t p = 0; p < cw; ++p) {
        const int32_t s = HeldChromaScale(ChromaScale(20000, 32));
        ASSERT_EQ(du.data()[k * cw + p], MapChroma(t.params.ChromaLut, s, su.data()[k * (cw + 1) + p]));
        ASSERT_EQ(dv.data()[k * cw + p], MapChroma(t.params.ChromaLut, s, sv.data()[k * (cw + 1) + p]));
      }
    }
  }
}

TEST(ApplyEnhancerTables, InPlaceKeepsEachBlocksOwnGain) {
  Tables t(16384, 32);
  t.gain[10] = 0;
  for (int v = 0; v < 256; ++v) t.block[v] = 10;  // every luma becomes 10
  uint8_t y[4] = {200, 200, 200, 200}, u = 50, v = 60;
  ApplyEnhancerTables({y, &u, &v, 2, 1}, {y, &u, &v, 2, 1}, 2, 2, &t.params);
  EXPECT_EQ(y[3], 10);
  EXPECT_EQ(u, 255 - 51) << "the gain of source luma 200, not of the mapped 10";
}

TEST(ApplyEnhancerTables, MissingPlanesOrTablesDoNothing) {
  Tables t(16384, 32);
  uint8_t y[4] = {1, 2, 3, 4}, u = 50, v = 60, dy[4] = {}, du = 0, dv = 0;
  ApplyEnhancerTables({y, &u, &v, 2, 1}, {dy, nullptr, &dv, 2, 1}, 2, 2, &t.params);
  ApplyEnhancerTables({y, &u, &v, 2, 1}, {dy, &du, &dv, 2, 1}, 2, 0, &t.params);
  ApplyEnhancerTables({y, &u, &v, 2, 1}, {dy, &du, &dv, 2, 1}, 2, 2, nullptr);
  t.params.LumaLut = nullptr;
  ApplyEnhancerTables({y, &u, &v, 2, 1}, {dy, &du, &dv, 2, 1}, 2, 2, &t.params);
  EXPECT_EQ(dy[0] | dy[3] | du | dv, 0);
}

}  // namespace
