// Padded planes, pyramids and block costs: the border, the rounding of the
// half-size picture, the bounds of a block match and its chroma costs.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "filters/common/plane_kernels.h"
#include "temporal/fru/mv_kernels.h"
#include "temporal/fru/mv_plane.h"

namespace TalZorvex {
namespace {

std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& p : v) p = static_cast<uint8_t>(rng());
  return v;
}

TEST(MotionPlane, BorderReplicatesTheNearestEdgePixel) {
  MVPlane plane;
  ASSERT_TRUE(plane.Allocate(4, 4, 8, 8));
  const auto pic = RandomBytes(16, 1);
  plane.Load(pic.data(), 4);
  struct Case {
    int32_t x, y, fromX, fromY;
  };
  const Case cases[] = {
      {-8, -8, 0, 0}, {11, 2, 3, 2}, {1, 11, 1, 3}, {11, -8, 3, 0},
      {-8, 11, 0, 3}, {11, 11, 3, 3}, {-1, 2, 0, 2}, {2, -1, 2, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(*plane.At(c.x, c.y), *plane.At(c.fromX, c.fromY)) << c.x << "," << c.y;
  }
}

TEST(MotionPlane, HalfSizePixelIsTheRoundedMeanOfFour) {
  // Blocks {a, b / c, d} and their means, repeated along a row long enough
  // for the vector steps.
  struct Case {
    uint8_t a, b, c, d, mean;
  };
  const Case cases[] = {{0, 0, 0, 1, 0}, {0, 0, 1, 1, 1}, {0, 1, 1, 1, 1}, {1, 2, 2, 2, 2}};
  constexpr int32_t kOut = 20;
  std::vector<uint8_t> pic(2 * kOut * 2);
  for (int32_t x = 0; x < kOut; ++x) {
    const Case& c = cases[x % 4];
    pic[2 * x] = c.a, pic[2 * x + 1] = c.b;
    pic[2 * kOut + 2 * x] = c.c, pic[2 * kOut + 2 * x + 1] = c.d;
  }
  MVPlane src, simd, plain;
  ASSERT_TRUE(src.Allocate(2 * kOut, 2, 8, 8));
  ASSERT_TRUE(simd.Allocate(kOut, 1, 8, 8));
  ASSERT_TRUE(plain.Allocate(kOut, 1, 8, 8));
  src.Load(pic.data(), 2 * kOut);
  simd.Downsample2x_SSE2(src);
  plain.Downsample2x_C(src);
  for (int32_t x = 0; x < kOut; ++x) {
    EXPECT_EQ(*simd.At(x, 0), cases[x % 4].mean) << x;
    EXPECT_EQ(*plain.At(x, 0), cases[x % 4].mean) << x;
  }
  EXPECT_EQ(*simd.At(kOut + 7, 0), *simd.At(kOut - 1, 0));  // the border is refilled
}

TEST(MotionPlane, OddWidthHalvesBySignedDivision) {
  MVPyramid pyramid;
  ASSERT_TRUE(pyramid.Allocate(101, 37, 8, 8, 32, 8));
  EXPECT_EQ(pyramid.Full, pyramid.Levels[0]);
  EXPECT_EQ(pyramid.Levels[0]->PlaneU.Width, 50);
  EXPECT_EQ(pyramid.Levels[1]->Width, 50);
  EXPECT_EQ(pyramid.Levels[1]->Height, 18);
  EXPECT_EQ(pyramid.Levels[1]->PlaneU.Width, 25);
  EXPECT_EQ(pyramid.Levels[1]->PlaneV.Height, 9);
  EXPECT_EQ(pyramid.Levels[1]->PlaneU.PadX, 4);
  EXPECT_EQ(pyramid.Levels[0]->BlockCols, 13);
  EXPECT_EQ(pyramid.Levels[1]->BlockCols, 7);
  EXPECT_EQ(pyramid.Levels[1]->BlockRows, 3);
  // A load fills every level and clears the valid marks.
  pyramid.Levels[1]->ForwardValid = pyramid.Levels[0]->BackwardValid = 1;
  const auto y = RandomBytes(104 * 37, 2), u = RandomBytes(52 * 18, 3), v = RandomBytes(52 * 18, 4);
  pyramid.Load(y.data(), u.data(), v.data(), 104, 52);
  EXPECT_EQ(pyramid.Levels[1]->ForwardValid, 0);
  EXPECT_EQ(pyramid.Levels[0]->BackwardValid, 0);
  EXPECT_EQ(*pyramid.Levels[0]->PlaneU.At(3, 1), u[52 + 3]);
  const int mean = (y[0] + y[1] + y[104] + y[105] + 2) >> 2;
  EXPECT_EQ(*pyramid.Levels[1]->PlaneY.At(0, 0), mean);
}

// Two 64 x 48 frames of random pictures.
class BlockCost : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(c_.Allocate(16, 64, 48, 16, 16, 32));
    ASSERT_TRUE(r_.Allocate(16, 64, 48, 16, 16, 32));
    Fill(c_, 10);
    Fill(r_, 20);
  }
  static void Fill(MVFrame& f, uint32_t seed) {
    f.PlaneY.Load(RandomBytes(64 * 48, seed).data(), 64);
    f.PlaneU.Load(RandomBytes(32 * 24, seed + 1).data(), 32);
    f.PlaneV.Load(RandomBytes(32 * 24, seed + 2).data(), 32);
  }
  uint32_t Cost(int32_t x, int32_t y, int32_t dx, int32_t dy, uint32_t* out,
                uint32_t limit = 0xFFFFFFFF) {
    return BlockMatchCost({&c_, &c_, &r_, x, y, 16, 16}, dx, dy, out, limit);
  }
  uint32_t Sad16(const MVPlane& a, const MVPlane& b, int32_t x, int32_t y, int32_t dx, int32_t dy) {
    return Sad16x16_C(a.At(x, y), a.Pitch, b.At(x + dx, y + dy), b.Pitch);
  }
  uint32_t Sad8(const MVPlane& a, const MVPlane& b, int32_t x, int32_t y, int32_t dx, int32_t dy) {
    return Sad8x8_C(a.At(x, y), b.At(x + dx, y + dy), a.Pitch);
  }
  MVFrame c_, r_;
};

TEST_F(BlockCost, BlocksThatLeaveThePictureDoNotMatch) {
  struct Case {
    int32_t x, y, dx, dy;
    bool inside;
  };
  const Case cases[] = {
      {48, 32, 0, 0, true},    // touches the right and bottom edges
      {0, 0, 48, 32, true},    // displaced onto the bottom-right corner
      {49, 0, 0, 0, false},    // x + w = W + 1
      {0, 33, 0, 0, false},
      {16, 16, -17, 0, false}, // x + dx = -1
      {16, 16, 0, -17, false},
      {16, 16, 33, 0, false},
      {-1, 0, 1, 0, false},
  };
  for (const Case& c : cases) {
    uint32_t out = 7;
    const uint32_t result = Cost(c.x, c.y, c.dx, c.dy, &out);
    if (c.inside) {
      EXPECT_EQ(result, Sad16(c_.PlaneY, r_.PlaneY, c.x, c.y, c.dx, c.dy));
      EXPECT_EQ(out, result);
    } else {
      EXPECT_EQ(result, MV_NO_MATCH) << c.x << "," << c.y << " by " << c.dx << "," << c.dy;
      EXPECT_EQ(out, MV_NO_MATCH);
    }
  }
}

TEST_F(BlockCost, CostOverTheLimitKeepsItsTrueSum) {
  const uint32_t luma = Sad16(c_.PlaneY, r_.PlaneY, 16, 16, 2, 1);
  uint32_t out = 0;
  EXPECT_EQ(Cost(16, 16, 2, 1, &out, luma - 1), MV_NO_MATCH);
  EXPECT_EQ(out, luma);
  EXPECT_EQ(Cost(16, 16, 2, 1, &out, luma), luma);  // at the limit is a match
}

TEST_F(BlockCost, ChromaAddsTwiceEachChromaCostAtHalfTheDisplacement) {
  c_.ChromaMatch = 1;
  struct Case {
    int32_t dx, dy, cdx, cdy;
  };
  // Halves truncate toward zero: -3 becomes -1, 3 becomes 1.
  const Case cases[] = {{-3, 2, -1, 1}, {3, -5, 1, -2}, {0, 0, 0, 0}, {-4, -1, -2, 0}};
  for (const Case& c : cases) {
    const uint32_t expected = Sad16(c_.PlaneY, r_.PlaneY, 16, 16, c.dx, c.dy) +
                              2 * (Sad8(c_.PlaneU, r_.PlaneU, 8, 8, c.cdx, c.cdy) +
                                   Sad8(c_.PlaneV, r_.PlaneV, 8, 8, c.cdx, c.cdy));
    uint32_t out = 0;
    EXPECT_EQ(Cost(16, 16, c.dx, c.dy, &out), expected) << c.dx << "," << c.dy;
    EXPECT_EQ(out, expected);
  }
  // A limit passed by luma and U together skips V, and reports the sum so far.
  const uint32_t lumaU = Sad16(c_.PlaneY, r_.PlaneY, 16, 16, 0, 0) +
                         2 * Sad8(c_.PlaneU, r_.PlaneU, 8, 8, 0, 0);
  uint32_t out = 0;
  EXPECT_EQ(Cost(16, 16, 0, 0, &out, lumaU - 1), MV_NO_MATCH);
  EXPECT_EQ(out, lumaU);
}

TEST(MotionBlockSad, SizesOtherThanTheKernels) {
  MVPlane a, b;
  ASSERT_TRUE(a.Allocate(40, 40, 8, 8));
  ASSERT_TRUE(b.Allocate(40, 40, 8, 8));
  std::vector<uint8_t> flat(40 * 40, 100), above(40 * 40, 101);
  a.Load(flat.data(), 40);
  b.Load(flat.data(), 40);
  EXPECT_EQ(BlockSad({&a, &b, 0, 0, 32, 32}, 0, 0, 0xFFFFFFFF), 0u);
  b.Load(above.data(), 40);
  // The checkerboard doubles its 512 samples.
  EXPECT_EQ(BlockSad({&a, &b, 0, 0, 32, 32}, 0, 0, 0xFFFFFFFF), 1024u);
  // 16 per row: the seventh row reaches 112, past a limit of 100.
  EXPECT_EQ(BlockSad({&a, &b, 0, 0, 32, 32}, 0, 0, 100), MV_NO_MATCH);
  EXPECT_EQ(BlockSad({&a, &b, 0, 0, 32, 32}, 0, 0, 513), 1024u);  // 512 stays below 513
  EXPECT_EQ(BlockSad({&a, &b, 3, 5, 4, 4}, 1, 2, 0), 16u);  // plain sum, limit unused
  EXPECT_EQ(BlockSad({&a, &b, 3, 5, 4, 0}, 1, 2, 0), 0u);
  EXPECT_EQ(BlockSad({&a, &b, 3, 5, -4, 4}, 1, 2, 0), 0u);

  // The checkerboard takes the odd columns of even rows and the even columns
  // of odd rows.
  std::vector<uint8_t> board(40 * 40, 100);
  for (int32_t y = 0; y < 32; ++y) {
    for (int32_t x = 0; x < 32; ++x) board[y * 40 + x] = ((x + y) & 1) ? 110 : 100;
  }
  b.Load(board.data(), 40);
  EXPECT_EQ(BlockSad({&a, &b, 0, 0, 32, 32}, 0, 0, 0xFFFFFFFF), 2u * 512 * 10);
}

}  // namespace
}  // namespace TalZorvex
