// The MMX tier of the planar 4:2:0 <-> packed 4:2:2 conversions: the worked
// examples of its rounding (the vector steps round down, the tail pairs are
// exact) and its table slots. The comparisons with the portable twins over
// random pictures run in those families' own tests, through the table.
#include <gtest/gtest.h>

#include "pixconv/packed422_to_planar420.h"
#include "pixconv/pixconv_check.h"
#include "pixconv/planar420_to_packed422.h"

using namespace pixconv_check;

namespace {

class MmxYuv : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!MachineRuns(CPUF_MMX)) GTEST_SKIP() << "processor lacks MMX";
  }
};

TEST_F(MmxYuv, PlanarToPackedExample) {
  const uint8_t y[8] = {1, 2, 3, 4, 5, 6, 7, 8}, u[2] = {9, 10}, v[2] = {11, 12};
  uint8_t dst[16];
  ConvPlanar420ToYUY2_MMX(dst, 8, y, u, v, 4, 2, 4, 2);
  EXPECT_EQ(std::vector<uint8_t>(dst, dst + 16),
            (std::vector<uint8_t>{1, 9, 2, 11, 3, 10, 4, 12, 5, 9, 6, 11, 7, 10, 8, 12}));
  ConvPlanar420ToUYVY_MMX(dst, 8, y, u, v, 4, 2, 4, 2);
  EXPECT_EQ(std::vector<uint8_t>(dst, dst + 8), (std::vector<uint8_t>{9, 1, 11, 2, 10, 3, 12, 4}));
  ConvPlanar420ToYUY2_MMX(dst, 8, y, u, v, 4, 2, 4, -2);
  EXPECT_EQ(std::vector<uint8_t>(dst, dst + 8), (std::vector<uint8_t>{5, 9, 6, 11, 7, 10, 8, 12}));
}

// Width 20, height 8: the first 16 pixels are one vector step, the last 4 two
// exact pairs. Flat 255 luma and U blend to 254 in the step; V 129 to 128.
TEST_F(MmxYuv, PlanarToPackedBlendRoundsDownInItsSteps) {
  const uint32_t width = 20;
  const int32_t height = 8;
  for (const uint8_t flat : {uint8_t{255}, uint8_t{1}}) {
    const uint8_t vValue = flat == 255 ? 129 : 1;
    std::vector<uint8_t> y(width * height, flat), u(10 * 4, flat), v(10 * 4, vValue),
        dst(2 * width * height, 0);
    ConvPlanar420ToYUY2Blend_MMX(dst.data(), 2 * width, y.data(), u.data(), v.data(), width, 10,
                                 width, height);
    for (int32_t r = 0; r < height; ++r) {
      for (uint32_t q = 0; q < 10; ++q) {
        SCOPED_TRACE(::testing::Message() << "flat " << int(flat) << " row " << r << " pair " << q);
        const uint8_t* g = dst.data() + 2 * width * r + 4 * q;
        const bool step = q < 8, edgeRow = r == 0 || r == height - 1;
        const int down = step ? 1 : 0;
        EXPECT_EQ(g[0], edgeRow ? flat : flat - down);
        EXPECT_EQ(g[2], edgeRow ? flat : flat - down);
        EXPECT_EQ(g[1], flat - down);
        EXPECT_EQ(g[3], vValue - down);
      }
    }
  }
}

TEST_F(MmxYuv, PackedToPlanarExample) {
  // One pixel pair per row: exact tail pairs. Repeated eight times: a step.
  for (const uint32_t pairs : {1u, 8u}) {
    std::vector<uint8_t> src(2 * 4 * pairs);
    for (uint32_t q = 0; q < pairs; ++q) {
      const uint8_t row0[4] = {10, 100, 20, 200}, row1[4] = {30, 101, 40, 202};
      std::copy(row0, row0 + 4, src.begin() + 4 * q);
      std::copy(row1, row1 + 4, src.begin() + 4 * pairs + 4 * q);
    }
    std::vector<uint8_t> y(4 * pairs), u(pairs), v(pairs);
    ConvYUY2ToPlanar420_MMX(y.data(), u.data(), v.data(), 2 * pairs, pairs, src.data(), 4 * pairs,
                            2 * pairs, 2);
    for (uint32_t q = 0; q < pairs; ++q) {
      EXPECT_EQ(y[2 * q], 10);
      EXPECT_EQ(y[2 * q + 1], 20);
      EXPECT_EQ(y[2 * pairs + 2 * q], 30);
      EXPECT_EQ(y[2 * pairs + 2 * q + 1], 40);
      EXPECT_EQ(u[q], 101);
      EXPECT_EQ(v[q], 201);
    }
  }
}

// Every byte 255, height 4: luma rows 1 and 2 and all chroma come out 254 in
// the 8-pixel steps; with width 18 the last pair is exact (255).
TEST_F(MmxYuv, PackedToPlanarBlendRoundsDownInItsSteps) {
  for (const uint32_t width : {16u, 18u}) {
    const uint32_t pairs = width / 2;
    std::vector<uint8_t> src(2 * width * 4, 255), y(width * 4, 0), u(pairs * 2, 0),
        v(pairs * 2, 0);
    ConvYUY2ToPlanar420Blend_MMX(y.data(), u.data(), v.data(), width, pairs, src.data(),
                                 2 * width, width, 4);
    for (uint32_t r = 0; r < 4; ++r)
      for (uint32_t x = 0; x < width; ++x)
        EXPECT_EQ(y[width * r + x], (r == 1 || r == 2) && x < 16 ? 254 : 255)
            << "width " << width << " row " << r << " column " << x;
    for (uint32_t i = 0; i < 2 * pairs; ++i) {
      EXPECT_EQ(u[i], i % pairs < 8 ? 254 : 255) << "width " << width << " sample " << i;
      EXPECT_EQ(v[i], i % pairs < 8 ? 254 : 255) << "width " << width << " sample " << i;
    }
  }
}

// The MMX slots of the two families; columns follow kTiers (none, MMX,
// MMX+SSE, MMX+SSE+SSE2, SSE2 without MMX).
TEST(MmxYuvTable, SlotsPerFlagSet) {
#define PLANAR_TO_PACKED(entry, k)                                                            \
  {entry, {F(k##_C), F(k##_MMX), F(k##_MMX), F(k##_SSE2), F(k##_SSE2)},                      \
   {F(k##Blend_C), F(k##Blend_MMX), F(k##Blend_SSE), F(k##Blend_SSE2), F(k##Blend_SSE2)}}
  const auto F = [](auto fn) { return ToPixelConvFn(fn); };
  const struct {
    PixelConvIndex entry;
    PixelConvFn plain[5], deint[5];
  } slots[] = {
      PLANAR_TO_PACKED(PCT_PLANAR420_TO_YUY2, ConvPlanar420ToYUY2),
      PLANAR_TO_PACKED(PCT_PLANAR420_TO_YVYU, ConvPlanar420ToYVYU),
      PLANAR_TO_PACKED(PCT_PLANAR420_TO_UYVY, ConvPlanar420ToUYVY),
      PLANAR_TO_PACKED(PCT_PLANAR420_TO_VYUY, ConvPlanar420ToVYUY),
      PLANAR_TO_PACKED(PCT_YUY2_TO_PLANAR420, ConvYUY2ToPlanar420),
      PLANAR_TO_PACKED(PCT_UYVY_TO_PLANAR420, ConvUYVYToPlanar420),
      {PCT_YVYU_TO_PLANAR420, {F(ConvYVYUToPlanar420_C), F(ConvYVYUToPlanar420_C),
                               F(ConvYVYUToPlanar420_C), F(ConvYVYUToPlanar420_C),
                               F(ConvYVYUToPlanar420_C)}, {}},
      {PCT_VYUY_TO_PLANAR420, {F(ConvVYUYToPlanar420_C), F(ConvVYUYToPlanar420_C),
                               F(ConvVYUYToPlanar420_C), F(ConvVYUYToPlanar420_C),
                               F(ConvVYUYToPlanar420_C)}, {}},
  };
#undef PLANAR_TO_PACKED
  for (size_t t = 0; t < std::size(kTiers); ++t) {
    const PixelConvPair* table = TierTable(kTiers[t].flags);
    for (const auto& s : slots) {
      EXPECT_EQ(table[s.entry].Plain, s.plain[t]) << kTiers[t].name << " entry " << s.entry;
      EXPECT_EQ(table[s.entry].Deint, s.deint[t]) << kTiers[t].name << " entry " << s.entry << " Deint";
    }
  }
}

}  // namespace
