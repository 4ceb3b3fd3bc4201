// The interpolation state: size tiers, buffer sizes, and a second Init.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "temporal/fru/mv_interpolate.h"

namespace TalZorvex {
namespace {

// Checks the state that Init derives from a picture size and two pitches: the block and range
// tier, the aligned plane and block grid dimensions, and the estimator created with them. The
// tests then write through the buffers at those sizes, run Init again on a live state, and confirm
// that released or refused states hold null pointers.
TEST(MotionInterpolateState, SizeTiers) {
  struct Case {
    int32_t w, h, small, large, range;
  };
  // The rows sit on the tier edges: 319 or 300 on one side gives the small tier even at width
  // 1920, 320x320 leaves it, and 1000 on either side raises the range to 64 while 999x999 stays at
  // 48.
  const Case cases[] = {
      {319, 240, 4, 8, 32},   {1920, 300, 4, 8, 32}, {320, 320, 8, 16, 48},
      {1000, 560, 8, 16, 64}, {640, 1000, 8, 16, 64}, {640, 480, 8, 16, 48},
      {999, 999, 8, 16, 48},
  };
  for (const Case& c : cases) {
    MVInterpolate state;
    ASSERT_EQ(state.Init(c.w, c.h, c.w, c.w), 0);
    EXPECT_EQ(state.SmallBlock, c.small) << c.w << "x" << c.h;
    EXPECT_EQ(state.LargeBlock, c.large) << c.w << "x" << c.h;
    EXPECT_EQ(state.Range, c.range) << c.w << "x" << c.h;
    EXPECT_EQ(state.MaxRefineBlock, 16);
    EXPECT_EQ(state.Estimator->BlockW, c.large);
    EXPECT_EQ(state.Estimator->Range, c.range);
  }
}

// Every byte of every buffer is written, so that an allocation of the wrong
// size shows under AddressSanitizer.
void TouchAll(MVInterpolate& s) {
  // Widening before the multiplication keeps the product out of 32-bit arithmetic.
  const size_t plane = static_cast<size_t>(s.AlignedWidth) * s.AlignedHeight;
  for (int8_t* p : {s.FwdVecX, s.FwdVecY, s.BwdVecX, s.BwdVecY}) std::memset(p, 1, plane);
  std::memset(s.StatusPlane, 1, plane);
  const size_t blocks = static_cast<size_t>(s.BlockCols) * s.BlockRows;
  std::memset(s.FwdBlocks, 1, blocks * sizeof(MVBlockRecord));
  std::memset(s.BwdBlocks, 1, blocks * sizeof(MVBlockRecord));
  for (int32_t* t : {s.StampFwdX, s.StampFwdY, s.StampBwdX, s.StampBwdY}) {
    std::memset(t, 1, sizeof(int32_t) * 2 * s.Range);
  }
}

TEST(MotionInterpolateState, BuffersAndReinit) {
  MVInterpolate state;
  ASSERT_EQ(state.Init(640, 480, 704, 672), 0);
  EXPECT_EQ(state.AlignedWidth, 640);
  EXPECT_EQ(state.AlignedHeight, 480);
  EXPECT_EQ(state.BlockCols, 80);
  EXPECT_EQ(state.BlockRows, 60);
  EXPECT_EQ(state.BlockSize, 8);
  EXPECT_EQ(state.OutPitchY, 672);
  EXPECT_EQ(state.OutPitchUV, 336);
  EXPECT_EQ(state.Estimator->SourcePitch, 704);
  // Filled at Init: nothing reads uninitialised memory.
  EXPECT_EQ(state.StatusPlane[640 * 480 - 1], 0);
  // Range is 48 here, so each stamp table has 2 x 48 = 96 entries and 95 is the last.
  EXPECT_EQ(state.StampBwdY[95], 0);
  TouchAll(state);

  // No Uninit comes first, so Init itself must replace the larger buffers and the old estimator.
  ASSERT_EQ(state.Init(1001, 17, 1008, 1008), 0);
  EXPECT_EQ(state.AlignedWidth, 1008);
  EXPECT_EQ(state.AlignedHeight, 32);
  // The grid rounds up from the picture width, not the aligned one: 1001 / 4 gives 251, where 1008
  // / 4 would give 252.
  EXPECT_EQ(state.BlockCols, 251);
  EXPECT_EQ(state.BlockRows, 5);
  EXPECT_EQ(state.Range, 32);
  EXPECT_EQ(state.Estimator->Width, 1001);
  TouchAll(state);

  // The second call runs on pointers already reset to null.
  state.Uninit();
  state.Uninit();
  EXPECT_EQ(state.Estimator, nullptr);
  EXPECT_EQ(state.FwdVecX, nullptr);
  EXPECT_EQ(state.StampBwdY, nullptr);
}

TEST(MotionInterpolateState, UnmeasurableSizesAreRefused) {
  // One pixel in either direction is already too small, even when the other side is 64.
  for (const auto& size : {std::pair<int32_t, int32_t>{1, 64}, {64, 1}, {0, 0}, {-16, 32}}) {
    MVInterpolate state;
    EXPECT_EQ(state.Init(size.first, size.second, 64, 64), -2);
    EXPECT_EQ(state.Estimator, nullptr);
    EXPECT_EQ(state.FwdVecX, nullptr);
  }
}

}  // namespace
}  // namespace TalZorvex
