// The worked examples of the denoiser's kernels, one table row each.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "chain/strategy_factory.h"
#include "filters/common/block_motion.h"
#include "filters/common/plane_kernels.h"
#include "filters/denoise/denoise.h"
#include "filters/denoise/spatial_kernels.h"
#include "filters/denoise/temporal_kernels.h"

namespace TalZorvex {
namespace {

TEST(DenoiseExamples, WeightedBlend) {
  struct Row { uint8_t o, f, w, out; };
  const Row rows[] = {{100, 80, 0, 83}, {100, 80, 8, 91}, {100, 80, 16, 100}, {50, 200, 0, 181}, {50, 200, 16, 50},
                      {0, 255, 0, 223}, {255, 0, 16, 255}};
  for (const Row& r : rows) {
    // Nine samples: eight through the vector steps, one through the tail.
    std::vector<uint8_t> o(9, r.o), f(9, r.f), w(9, r.w), d(9);
    for (auto blend : {DenoiseBlendWeighted_C, DenoiseBlendWeighted_SSE2}) {
      blend(d.data(), o.data(), f.data(), w.data(), 9, 1, 9, 9, 9, 9);
      EXPECT_EQ(d, std::vector<uint8_t>(9, r.out)) << int{r.o} << " " << int{r.f} << " " << int{r.w};
    }
  }
}

// A 24x12 picture of level 100 with a 3x3 neighbourhood at (10, 5) set to
// the given values, through the middle member (every row filtered).
TEST(DenoiseExamples, SigmaFilter) {
  struct Row {
    const char* name;
    uint8_t centre, neighbour;
    uint8_t out;
  };
  const Row rows[] = {
      {"flat", 100, 100, 100},
      {"lone bright sample keeps itself", 140, 100, 140},
      {"lone dark sample keeps itself", 60, 100, 60},
      {"16 apart is dropped: a lone sample keeps itself", 116, 100, 116},
      {"neighbours within 15: plain 1-2-1 average, truncated", 115, 100, (12 * 100 + 4 * 115) >> 4},
  };
  for (const Row& r : rows) {
    for (auto sigma : {DenoiseSigmaMiddle_C, DenoiseSigmaMiddle_SSE2}) {
      std::vector<uint8_t> src(24 * 14, r.neighbour), out(24 * 12, 0);
      src[24 * 6 + 10] = r.centre;
      sigma(src.data() + 24, out.data(), 24, 12, 24, 24);
      EXPECT_EQ(out[24 * 5 + 10], r.out) << r.name;
      // The neighbours of a lone sample ignore it.
      if (r.centre >= r.neighbour + 16 || r.centre + 16 <= r.neighbour) {
        EXPECT_EQ(out[24 * 5 + 9], r.neighbour) << r.name;
      }
    }
  }
}

TEST(DenoiseExamples, SigmaMembersCopyTheirEdgeRows) {
  struct Row { SliceKind kind; std::vector<uint32_t> copied; };
  const uint32_t n = 10;
  const Row rows[] = {{SLICE_WHOLE, {0, 1, 8, 9}}, {SLICE_TOP, {0, 1}}, {SLICE_MIDDLE, {}}, {SLICE_BOTTOM, {8, 9}}};
  for (const Row& r : rows) {
    // A checkerboard of 100 and 108: every filtered sample changes.
    std::vector<uint8_t> src(16 * (n + 2)), out(16 * n);
    for (size_t i = 0; i < src.size(); ++i) src[i] = ((i + i / 16) & 1) ? 108 : 100;
    kDenoiseSpatial_SSE2.Sigma[r.kind](src.data() + 16, out.data(), 16, n, 16, 16);
    for (uint32_t y = 0; y < n; ++y) {
      const bool copied = std::find(r.copied.begin(), r.copied.end(), y) != r.copied.end();
      EXPECT_EQ(std::memcmp(&out[16 * y], &src[16 * (y + 1)], 16) == 0, copied) << r.kind << " row " << y;
    }
  }
  // A band of four rows or fewer is copied by every member.
  for (int kind = 0; kind < 4; ++kind) {
    std::vector<uint8_t> src(16 * 6), out(16 * 4);
    for (size_t i = 0; i < src.size(); ++i) src[i] = ((i + i / 16) & 1) ? 108 : 100;
    kDenoiseSpatial_SSE2.Sigma[kind](src.data() + 16, out.data(), 16, 4, 16, 16);
    EXPECT_EQ(std::memcmp(out.data(), src.data() + 16, out.size()), 0) << kind;
  }
}

// Weight maps of a whole band whose blocks all have the same activity.
TEST(DenoiseExamples, WeightMapFromActivity) {
  struct Row { const char* name; uint32_t width, rows; uint8_t step; uint8_t weight; };
  // Columns alternating by a: each 8x8 block has activity 7 x 8 x a, a cell
  // the sum of four blocks, 224 a, and the weight (224 a >> 7) held to
  // 12..28, less 12.
  const Row rows[] = {
      {"flat", 32, 32, 0, 0},
      {"sum 1568 is below 1664", 32, 32, 7, 0},
      {"sum 1792", 32, 32, 8, 2},
      {"sum 2240", 32, 32, 10, 5},
      {"sum 3584 is busy", 32, 32, 16, 16},
      {"eight rows have no map", 32, 8, 16, 0},
      {"eight columns have no map", 8, 32, 16, 0},
  };
  for (const Row& r : rows) {
    const uint32_t p = 32;
    std::vector<uint8_t> src(size_t{p} * r.rows);
    for (uint32_t y = 0; y < r.rows; ++y)
      for (uint32_t x = 0; x < r.width; ++x) src[y * p + x] = static_cast<uint8_t>(100 + (x & 1) * r.step);
    std::vector<uint32_t> activity((r.rows + 32) * p / 4 * 2, 0);
    std::vector<uint8_t> map((r.rows + 32) * p, 0);
    DenoiseWeightMapWhole_SSE2(r.rows, activity.data(), map.data(), src.data(), r.width, p, p, p);
    // An inner cell; the top row's edge cells are 0 and the others repeat.
    EXPECT_EQ(map[12 * p + 12], r.weight) << r.name;
    if (r.rows > 8 && r.width > 8) {
      EXPECT_EQ(map[4 * p + 0], 0) << r.name << ": first computed row, edge cell";
      EXPECT_EQ(map[0 * p + 5], map[4 * p + 5]) << r.name << ": row 0 repeats row 1";
      EXPECT_EQ(map[(r.rows - 1) * p + 12], map[(r.rows - 5) * p + 12]) << r.name;
    }
  }
}

TEST(DenoiseExamples, PreBlurKeepsItsRange) {
  // A lone busy cell blurs into its neighbours; columns past the last
  // multiple of 8 keep their weights.
  const uint32_t w = 20, rows = 8, p = 32;
  for (auto preBlur : {DenoisePreBlurWhole_C, DenoisePreBlurWhole_SSE2}) {
    std::vector<uint8_t> map(p * rows, 0);
    for (uint32_t y = 0; y < 4; ++y) std::memset(&map[y * p + 4], 16, 4);
    map[3 * p + 17] = 16;
    map[6 * p + 10] = 6;
    std::vector<int16_t> store(p * (rows + 2));
    preBlur(map.data(), store.data(), w, rows, p, p);
    // Row 0 column 4: rows -1 (= 0), 0, 1 all 16 in the column, horizontal
    // 0 + 32 + 16 = 48 -> (48 + 96 + 48 + 8) >> 4 = 12.
    EXPECT_EQ(map[0 * p + 4], 12);
    EXPECT_EQ(map[0 * p + 5], 16);
    EXPECT_EQ(map[4 * p + 5], (0 + 0 + 64 + 8) >> 4);
    EXPECT_EQ(map[3 * p + 17], 16);
    // A lone 6 sums to 12 across; down its column the rounding shows:
    // (2 x 12 + 8) >> 4 = 2, and on the last row (12 + 8) >> 4 = 1.
    EXPECT_EQ(map[6 * p + 10], 2);
    EXPECT_EQ(map[7 * p + 10], 1);
  }
}

TEST(DenoiseExamples, PrefilterPass) {
  struct Row { const char* name; uint8_t level; uint32_t h; uint8_t inner; };
  const Row rows[] = {{"flat area one level darker", 90, 10, 89}, {"zero stays zero", 0, 10, 0},
                      {"five rows are copied", 90, 5, 90}};
  for (const Row& r : rows) {
    const uint32_t w = 40, p = 48;
    std::vector<uint8_t> src(w * r.h, r.level), dst(p * r.h, 7);
    PrefilterLumaPass_SSE2(dst.data(), p, w, r.h, 4, src.data(), w);
    for (uint32_t y = 0; y < r.h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        const bool edge = y < 2 || y + 3 >= r.h || x < 2 || x + 2 >= w;
        ASSERT_EQ(dst[y * p + x], edge ? r.level : r.inner) << r.name << " at " << x << "," << y;
      }
  }
  // An edge of 8 levels gives activity 16, t = 48: the pixels beside it are
  // kept with k = 4 and smoothed with k = 6 (limit 72).
  const uint32_t w = 20, h = 10;
  std::vector<uint8_t> src(w * h), dst(32 * h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) src[y * w + x] = x < 10 ? 100 : 108;
  PrefilterLumaPass_C(dst.data(), 32, w, h, 4, src.data(), w);
  EXPECT_EQ(dst[5 * 32 + 9], 100);
  PrefilterLumaPass_C(dst.data(), 32, w, h, 6, src.data(), w);
  EXPECT_EQ(dst[5 * 32 + 9], 102);
}

// The frame's luma: above strength 128 one pass with k = 4, else passes with
// k = 6, 4 and 4, the scratch keeping the second. On a finely textured
// picture whose activities straddle both limits every other order of the
// constants gives other bytes.
TEST(DenoiseExamples, PrefilterFramePasses) {
  struct Row { uint32_t strength; std::vector<uint32_t> passes; };
  const Row rows[] = {{42, {6, 4, 4}}, {128, {6, 4, 4}}, {129, {4}}, {255, {4}}};
  const uint32_t w = 40, h = 24, p = 48;
  std::vector<uint8_t> src(w * h), u(w * h / 4, 90), v(w * h / 4, 170);
  uint32_t seed = 5;
  for (uint8_t& s : src) s = static_cast<uint8_t>(100 + ((seed = seed * 1103515245u + 12345u) >> 16) % 12);
  for (const Row& r : rows) {
    std::vector<uint8_t> work(p * h * 3 / 2), scratch(p * h);
    PrefilterFrame({src.data(), u.data(), v.data(), w, w / 2},
                   {work.data(), work.data() + p * h, work.data() + p * h * 5 / 4, p, p / 2}, scratch.data(), w, h,
                   r.strength);
    std::vector<std::vector<uint8_t>> passes = {src};
    for (uint32_t k : r.passes) {
      std::vector<uint8_t> out(w * h);
      PrefilterLumaPass_C(out.data(), w, w, h, k, passes.back().data(), w);
      passes.push_back(out);
    }
    for (uint32_t y = 0; y < h; ++y) {
      EXPECT_EQ(std::memcmp(&work[y * p], &passes.back()[y * w], w), 0) << r.strength << " row " << y;
      if (r.passes.size() == 3) {
        EXPECT_EQ(std::memcmp(&scratch[y * p], &passes[2][y * w], w), 0) << r.strength << " scratch row " << y;
      }
    }
    EXPECT_EQ(work[p * h + p / 2 + 3], 90);
    EXPECT_EQ(work[p * h * 5 / 4 + p / 2 + 3], 170);
  }
}

TEST(DenoiseExamples, BlockKernelSamples) {
  struct Row { const char* name; int kernel; uint8_t c, h; uint16_t limit; uint8_t out; };
  // Kernels 0..2 luma Still, Moving, Poor; 3..6 chroma Still, Near, Moving, Poor.
  const Row rows[] = {
      {"far: more than 32 apart", 0, 100, 140, 12, 100},
      {"exactly 32 apart is mixed (half, limited)", 0, 100, 132, 8, 108},
      {"still, lower band: (c + 7h + 4) >> 3", 0, 100, 110, 12, 109},
      {"still, dark pixel takes half: (c + h + 1) >> 1", 0, 20, 30, 12, 25},
      {"still, 23 is dark", 0, 23, 30, 12, 27},
      {"still, 24 is not: (c + 7h + 4) >> 3", 0, 24, 30, 12, 29},
      {"moving, middle band rounds down", 1, 100, 111, 12, 105},
      {"moving, lower band", 1, 100, 104, 12, 103},
      {"moving, dark pixel", 1, 10, 13, 12, 11},
      {"poor, middle (3c + h + 2) >> 2", 2, 100, 120, 12, 105},
      {"poor, lower half", 2, 100, 106, 12, 103},
      {"limit 2 holds the change", 0, 100, 110, 2, 102},
      {"the lower limit stops at 0", 3, 4, 0, 8, 0},
      {"chroma still, lower (c + 15h + 8) >> 4", 3, 100, 116, 12, 112},
      {"chroma near, middle (c + 3h + 2) >> 2", 4, 100, 112, 12, 109},
      {"chroma moving, middle half up", 5, 100, 111, 12, 106},
      {"chroma poor, lower half up", 6, 100, 105, 12, 103},
  };
  for (const Row& r : rows) {
    for (const TemporalBlendKernels* k : {&kTemporalBlend_C, &kTemporalBlend_SSE2}) {
      const TemporalBlendFn fn = r.kernel < 3 ? k->Luma[r.kernel] : k->Chroma[r.kernel - 3];
      std::vector<uint8_t> cur(16 * 16, r.c), his(16 * 16, r.h);
      fn(cur.data(), 16, his.data(), 16, r.limit);
      EXPECT_EQ(cur[5 * 16 + 3], r.out) << r.name;
    }
  }
}

TEST(DenoiseExamples, BlockChoice) {
  struct Row {
    const char* name;
    int32_t mvx, mvy;
    uint32_t best, zero, activity;
    TemporalLumaKernel luma;
    TemporalChromaKernel chroma;
    bool moved;
    uint16_t ly, lc;
  };
  const Row rows[] = {
      {"still match", 0, 0, 0x100, 0x100, 0, LUMA_STILL, CHROMA_STILL, true, 2, 2},
      {"one pixel off", 1, 0, 0x29f, 0x900, 0, LUMA_MOVING, CHROMA_NEAR, true, 2, 2},
      {"good match far", 12, 10, 0x17f, 0x900, 512, LUMA_MOVING, CHROMA_MOVING, true, 8, 8},
      {"(16, 0) is not blended", 16, 0, 0x10, 0x900, 0, LUMA_SKIP, CHROMA_MOVING, true, 2, 2},
      {"(12, 11) is not blended", 12, 11, 0x10, 0x900, 0, LUMA_SKIP, CHROMA_MOVING, true, 2, 2},
      {"fair match, static block in place", 3, 0, 0x180, 0x2ff, 768, LUMA_MOVING, CHROMA_MOVING, false, 8, 12},
      {"fair match, changed block", 3, 0, 0x180, 0x300, 0, LUMA_POOR, CHROMA_POOR, true, 2, 2},
      {"weak match, small vector", 0, 1, 0x2a0, 0x900, 0, LUMA_MOVING, CHROMA_NEAR, true, 2, 2},
      {"weak match, static", 2, 2, 0x47f, 0x100, 0, LUMA_MOVING, CHROMA_MOVING, false, 2, 2},
      {"weak match, changed", 2, 2, 0x47f, 0x300, 0, LUMA_POOR, CHROMA_POOR, true, 2, 2},
      {"bad match, static", 0, 0, 0x480, 0x2ff, 191, LUMA_MOVING, CHROMA_MOVING, false, 2, 2},
      {"bad match", 0, 0, 0xbff, 0x300, 2000, LUMA_POOR, CHROMA_POOR, true, 8, 12},
      {"hopeless match keeps its pixels", 0, 0, 0xc00, 0x300, 0, LUMA_SKIP, CHROMA_MOVING, true, 2, 2},
      {"hopeless but static blends in place", 0, 0, 0xc00, 0x2ff, 0, LUMA_MOVING, CHROMA_MOVING, false, 2, 2},
  };
  for (const Row& r : rows) {
    const BlockMotionRecord rec = {0, r.mvx, r.mvy, r.best, r.zero, r.activity};
    const TemporalBlendChoice c = ChooseTemporalBlend(rec);
    EXPECT_EQ(c.Luma, r.luma) << r.name;
    if (r.luma == LUMA_SKIP) continue;
    EXPECT_EQ(c.Chroma, r.chroma) << r.name;
    EXPECT_EQ(c.Moved, r.moved) << r.name;
    EXPECT_EQ(c.LumaLimit, r.ly) << r.name;
    EXPECT_EQ(c.ChromaLimit, r.lc) << r.name;
  }
}

// The chroma of a moved block with MvX = -3 is moved by -1 column (the
// halved component truncates toward zero).
TEST(DenoiseExamples, ChromaMovesByTheHalvedVector) {
  const int32_t p = 64;
  std::vector<uint8_t> work(p * 32 * 3 / 2, 0), history(p * 32 * 3 / 2, 0);
  uint8_t* wu = work.data() + p * 32;
  uint8_t* hu = history.data() + p * 32;
  uint8_t* wv = wu + p * 8;
  uint8_t* hv = hu + p * 8;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 32; ++x) hu[y * (p / 2) + x] = static_cast<uint8_t>(100 + (x == 7 ? 8 : 0));
  std::memset(wu, 100, size_t{p / 2} * 16);
  std::memset(wv, 100, size_t{p / 2} * 16);
  std::memset(hv, 100, size_t{p / 2} * 16);
  // Two blocks wide, the second moved by (-3, 0) with a near match.
  const BlockMotionRecord field[2] = {{0, 0, 0, 0xfff, 0xfff, 0}, {0, -3, 0, 0x100, 0x900, 2000}};
  TemporalBlendBlocks({work.data(), wu, wv, p, p / 2}, {history.data(), hu, hv, p, p / 2}, field, 32, 16);
  // Chroma column 8 of the block reads history column 7: 100 vs 108 with
  // the Moving chroma kernel's lower band: (100 + 3 x 108 + 2) >> 2 = 106.
  EXPECT_EQ(wu[8], 106);
  EXPECT_EQ(wu[9], 100);
  EXPECT_EQ(wu[7], 100);  // the first block is skipped
}

TEST(DenoiseExamples, StrengthMix) {
  struct Row { uint32_t strength; uint8_t a, b, out; };
  const Row rows[] = {{255, 0, 255, (0 + 255 * 255) >> 8}, {255, 200, 100, (200 + 255 * 100) >> 8},
                      {42, 200, 100, (214 * 200 + 42 * 100) >> 8}, {128, 255, 255, 255}, {0, 255, 0, 255},
                      {128, 11, 20, 15}};
  for (const Row& r : rows) {
    for (auto fn : {StrengthBlendSlice_C, StrengthBlendSlice_SSE2}) {
      std::vector<uint8_t> a(68, r.a), b(68, r.b), d(68, 0), cu(34, r.a), cv(34, r.a), du(34), dv(34);
      fn({{d.data(), du.data(), dv.data(), 34, 17}, {b.data(), b.data(), b.data(), 34, 17},
          {a.data(), cu.data(), cv.data(), 34, 17}, 17, 2, r.strength});
      EXPECT_EQ(d[16], r.out) << r.strength << " " << int{r.a} << " " << int{r.b};
      EXPECT_EQ(du[7], r.out);
    }
  }
}

// A 6x6-block picture whose blocks all match where they are.
struct SearchFixture {
  static constexpr uint32_t kW = 96, kH = 96, kP = 96;
  std::vector<uint8_t> current = std::vector<uint8_t>(kP * kH + 16);
  std::vector<uint8_t> history = std::vector<uint8_t>(kP * kH + 16);
  std::vector<BlockMotionRecord> field = std::vector<BlockMotionRecord>(36);
  std::vector<BlockMotionRecord> projection = std::vector<BlockMotionRecord>(36);
  std::vector<uint32_t> stamps = std::vector<uint32_t>(kW * kH);
  SearchFixture() {
    for (auto& r : projection) r.Flags = BLOCK_MOTION_UNRELIABLE;
  }
  void Estimate() {
    EstimateFrameMotion({current.data(), kP, history.data(), kP, kW, kH, field.data(), projection.data(),
                         stamps.data()});
  }
};

TEST(DenoiseExamples, FlatFrameSeedsAtTheCentreAndKeepsStill) {
  SearchFixture f;
  std::memset(f.current.data(), 80, f.current.size());
  std::memset(f.history.data(), 80, f.history.size());
  f.Estimate();
  // The centre block (3, 3) is searched first: it carries stamp -2.
  EXPECT_EQ(f.stamps[48 + 48 * 96], 0xFFFFFFFEu);
  for (const BlockMotionRecord& r : f.field) {
    EXPECT_EQ(r.MvX, 0);
    EXPECT_EQ(r.MvY, 0);
    EXPECT_EQ(r.BestSad, 0u);
    EXPECT_EQ(r.Flags, BLOCK_MOTION_SEARCHED);
  }
  // Every block projects onto itself.
  for (const BlockMotionRecord& r : f.projection) EXPECT_EQ(r.Flags, 0u);
}

TEST(DenoiseExamples, SeedIsTheLastOfTheMostTexturedBlocks) {
  SearchFixture f;
  std::memset(f.current.data(), 80, f.current.size());
  // Blocks (2, 2) and (3, 3) equally textured, (2, 3) less so.
  auto texture = [&](int bx, int by, int amp) {
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) f.current[(16 * by + y) * 96 + 16 * bx + x] = static_cast<uint8_t>(80 + ((x + y) & 1) * amp);
  };
  texture(2, 2, 20), texture(3, 3, 20), texture(2, 3, 12);
  f.history = f.current;
  f.Estimate();
  EXPECT_EQ(f.stamps[48 + 48 * 96], 0xFFFFFFFEu);
}

TEST(DenoiseExamples, SearchShortcutsAndWindow) {
  struct Row {
    const char* name;
    uint32_t zeroSad;  // 0: the true difference
    int32_t maxMagnitude, candX, candY;  // the one spatial candidate
    int32_t x, y;
    int32_t wantX, wantY;
    uint32_t wantSad;
    uint32_t shift = 5;  // of the history
    bool flat = false;   // pictures of one level, the history lifted by lift
    uint8_t lift = 0;
  };
  // The history is the current picture moved right by shift (5 unless told),
  // so a block matches shift columns right of its place, at a cost of 256
  // per column off; stripes of rows make every vertical step costly. On flat
  // pictures every position costs the same, so the step search takes the
  // first neighbour it may try.
  const Row rows[] = {
      {"zero shortcut", 0x3ff, 0, 0, 0, 32, 32, 0, 0, 0x3ff},
      {"a candidate of magnitude 2 is not tried; the step search stops below 0x400", 0, 2, 2, 0, 32, 32, 2, 0, 768},
      {"a candidate is tried", 0, 5, 5, 0, 32, 32, 5, 0, 0},
      {"the window ends at the last block column", 0, 5, 5, 0, 112, 32, 0, 0, 1280},
      {"a candidate 31 away is tried", 0, 31, 31, 0, 32, 32, 31, 0, 0, 31},
      {"a candidate 32 away lies outside the window", 0, 32, 32, 0, 32, 32, 29, 0, 768, 32},
      {"the step search tries one row down first", 0x7ff, 0, 0, 0, 32, 32, 0, 1, 0, 0, true},
      {"then one column left", 0x7ff, 0, 0, 0, 32, 80, -1, 0, 0, 0, true},
      {"then one column right", 0x7ff, 0, 0, 0, 0, 80, 1, 0, 0, 0, true},
      {"exactly 0x800 is reliable", 0, 0, 0, 0, 32, 32, 0, 0, 0x800, 0, true, 8},
      {"0x900 is not", 0, 0, 0, 0, 32, 32, 0, 0, 0x900, 0, true, 9},
  };
  for (const Row& r : rows) {
    const uint32_t w = 128, h = 96, p = 128;
    std::vector<uint8_t> cur(p * h + 32), his(p * h + 32);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        const uint32_t stripe = 40 * ((y / 2) % 2);
        cur[y * p + x] = static_cast<uint8_t>(r.flat ? 100 : x + stripe);
        his[y * p + x] = static_cast<uint8_t>(r.flat ? 100 + r.lift : (x >= r.shift ? x - r.shift : 0) + stripe);
      }
    std::vector<BlockMotionRecord> field(48), proj(48);
    for (auto& rec : proj) rec.Flags = BLOCK_MOTION_UNRELIABLE;
    std::vector<uint32_t> stamps(w * h, 0);
    const uint32_t index = (r.y / 16) * 8 + r.x / 16;
    field[index].ZeroSad = r.zeroSad ? r.zeroSad : Sad16x16_C(&cur[r.y * p + r.x], p, &his[r.y * p + r.x], p);
    stamps[r.x + r.y * w] = 0xFFFFFFFEu;
    BlockSearch search = {r.x, r.y, index, 0xFFFFFFFEu, {{r.candX, r.candY}}, r.maxMagnitude ? 1 : 0,
                          r.maxMagnitude, 99, 99};
    SearchBlockMotion({cur.data(), p, his.data(), p, w, h, field.data(), proj.data(), stamps.data()}, search);
    EXPECT_EQ(search.MvX, r.wantX) << r.name;
    EXPECT_EQ(search.MvY, r.wantY) << r.name;
    EXPECT_EQ(field[index].BestSad, r.wantSad) << r.name;
    EXPECT_EQ((field[index].Flags & BLOCK_MOTION_UNRELIABLE) != 0, r.wantSad > 0x800) << r.name;
  }
}

TEST(DenoiseExamples, ProjectionLandsOnTheGrid) {
  std::vector<BlockMotionRecord> field(36, {BLOCK_MOTION_UNRELIABLE, 0, 0, 0, 0, 0}), projection(36);
  field[0] = {BLOCK_MOTION_SEARCHED, 20, 0, 7, 0, 0};  // centre 8 - 20 = -12: column 0
  field[2] = {BLOCK_MOTION_SEARCHED, 0, 0, 5, 0, 0};
  field[3] = {BLOCK_MOTION_SEARCHED, 16, 0, 5, 0, 0};  // onto block 2 at the same cost: block 2 keeps it
  field[4] = {BLOCK_MOTION_SEARCHED, 24, 0, 1, 0, 0};  // centre 72 - 24 = 48: block 3
  field[6] = {BLOCK_MOTION_SEARCHED, 24, 0, 1, 0, 0};  // centre 8 - 24 = -16: outside
  field[7] = {BLOCK_MOTION_SEARCHED | BLOCK_MOTION_UNRELIABLE, 0, 0, 0x900, 0, 0};
  field[13] = {BLOCK_MOTION_SEARCHED, 0, 16, 9, 0, 0};  // up one row, onto block 7
  ProjectFrameMotion(field.data(), projection.data(), 6, 6);
  struct Row { int target; uint32_t flags; int32_t mvx, mvy; };
  const Row rows[] = {{0, 0, 20, 0}, {1, BLOCK_MOTION_UNRELIABLE, 0, 0}, {2, 0, 0, 0}, {3, 0, 24, 0},
                      {6, BLOCK_MOTION_UNRELIABLE, 0, 0}, {7, 0, 0, 16}};
  for (const Row& r : rows) {
    EXPECT_EQ(projection[r.target].Flags, r.flags) << r.target;
    if (r.flags) continue;
    EXPECT_EQ(projection[r.target].MvX, r.mvx) << r.target;
    EXPECT_EQ(projection[r.target].MvY, r.mvy) << r.target;
  }
}

TEST(DenoiseExamples, LevelsGiveStrengths) {
  CYV12Denoise temporal(METHOD_DENOISE_TEMPORAL);
  EXPECT_EQ(temporal.Strength, 128u);
  const uint32_t want[] = {42, 64, 128, 192, 255, 42, 64, 128, 192, 255};
  for (uint32_t level = 0; level < 10; ++level) {
    const ParamRecord r = {PARAM_MASK_LEVEL, 0, level, 0};
    EXPECT_EQ(temporal.SetParam(&r), 0);
    EXPECT_EQ(temporal.Strength, want[level]) << level;
  }
  // Level 7 after level 2 still reads its table entry.
  temporal.Level = 7;
  EXPECT_EQ(temporal.SetParam(nullptr), 0);
  EXPECT_EQ(temporal.Strength, 128u);
}

}  // namespace
}  // namespace TalZorvex
