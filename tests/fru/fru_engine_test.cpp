// The up-converter through the public interface: every input gives two
// frames back to back, one input late, and the drain delivers the last.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "chain/scoped_machine.h"
#include "frames/frame_helpers.h"
#include "fru/fru_fixtures.h"

namespace {

using zvframes::Engine;
using zvframes::HostPicture;
using zvframes::Planar;

// Both sizes are even, so each 4:2:0 chroma plane is exactly 80 x 48 and holds W * H / 4 bytes.
constexpr uint32_t W = 160, H = 96;
constexpr int64_t kDuration = 400000;

struct Delivered {
  int32_t result;
  int64_t start, stop;
};

class FruThroughTheEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(engine_.Init(Planar(W, H), Planar(W, H)), RESULT_OK);
    ASSERT_EQ(engine_.Enable(FEATURE_FRAME_RATE_UP), RESULT_OK);
    for (int k = 0; k < 6; ++k) {
      inputs_.emplace_back(Planar(W, H));
      // The window moves 3 left and 1 down per input, so the content pans 3 right and 1 up. At k =
      // 5 it spans columns 25 to 184 and rows 35 to 130, still inside the 200 x 136 scene, so no
      // edge pixels are repeated.
      const fru_test::Picture p = scene_.View(W, H, 40 - 3 * k, 30 + k);
      // Copied row by row because the pitches differ: the fixture picture pads its rows to 166
      // bytes, the host picture's are W apart.
      for (uint32_t y = 0; y < H; ++y) std::memcpy(inputs_[k].Y.data() + y * W, &p.y[y * p.pitch], W);
      for (uint32_t y = 0; y < H / 2; ++y) {
        std::memcpy(inputs_[k].U.data() + y * W / 2, &p.u[y * (p.pitch / 2)], W / 2);
        std::memcpy(inputs_[k].V.data() + y * W / 2, &p.v[y * (p.pitch / 2)], W / 2);
      }
    }
  }
  int32_t Add(int k, int64_t start) {
    PlaneSet in = inputs_[k].Planes();
    return engine_->AddFrame(&in, start, start + kDuration);
  }
  Delivered Get(bool flush = false) {
    PlaneSet out = output_.Planes();
    // start carries the drain request in and the frame's time out.
    int64_t start = flush ? TIMESTAMP_FLUSH : 0, stop = 0;
    const int32_t r = engine_->GetFrame(&out, &start, &stop);
    return {r, start, stop};
  }
  // Compares luma and U only; a wrong V plane would go unnoticed here.
  bool OutputIs(int k) const {
    return std::memcmp(output_.Y.data(), inputs_[k].Y.data(), W * H) == 0 &&
           std::memcmp(output_.U.data(), inputs_[k].U.data(), W * H / 4) == 0;
  }

  // Members are built in declaration order and destroyed in reverse, so the machine is set up
  // before the engine exists and outlives it.
  zvtest::ScopedMachine machine_{zvtest::NormalMachine(8)};
  Engine engine_{4};
  fru_test::Scene scene_{W + 40, H + 40, 3};
  std::vector<HostPicture> inputs_;
  HostPicture output_{Planar(W, H)};
};

TEST_F(FruThroughTheEngine, TwoFramesPerInputAndTheDrain) {
  const int64_t d = kDuration;
  struct Step {
    int input;  // -1: a get without a new input
    bool flush;
    int32_t result;
    int64_t start, stop;
    int copyOf;  // -1: an intermediate frame
  };
  // The first two inputs yield one frame each. From the third on, an input yields a copy of the
  // input before it, then the frame between the two: input 2 gives 400000 to 600000, then 600000
  // to 800000. The drain shows input 3 for its whole span, 1200000 to 1600000.
  const Step steps[] = {
      {0, false, RESULT_OK, 0, d / 2, 0},
      {1, false, RESULT_OK, d / 2, d, -1},
      {2, false, RESULT_MORE_OUTPUT, d, d + d / 2, 1},
      {-1, false, RESULT_OK, d + d / 2, 2 * d, -1},
      {3, false, RESULT_MORE_OUTPUT, 2 * d, 2 * d + d / 2, 2},
      {-1, false, RESULT_OK, 2 * d + d / 2, 3 * d, -1},
      {-1, true, RESULT_OK, 3 * d, 4 * d, 3},
  };
  int n = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(::testing::Message() << "step " << ++n);
    if (s.input >= 0) {
      ASSERT_GE(Add(s.input, s.input * d), 0);
    }
    const Delivered got = Get(s.flush);
    ASSERT_EQ(got.result, s.result);
    EXPECT_EQ(got.start, s.start);
    EXPECT_EQ(got.stop, s.stop);
    if (s.copyOf >= 0) {
      EXPECT_TRUE(OutputIs(s.copyOf));
    }
    EXPECT_TRUE(output_.GuardsIntact());
  }
  EXPECT_LT(Get(true).result, 0);  // nothing left
}

TEST_F(FruThroughTheEngine, EveryInputTilesTheTimeline) {
  std::vector<Delivered> out;
  for (int k = 0; k < 6; ++k) {
    ASSERT_GE(Add(k, 1000 + k * kDuration), 0);
    // The comma stores each frame before the next call replaces it.
    Delivered got = Get();
    while (got.result == RESULT_MORE_OUTPUT) out.push_back(got), got = Get();
    ASSERT_EQ(got.result, RESULT_OK);
    out.push_back(got);
  }
  for (Delivered got = Get(true); got.result >= 0; got = Get(true)) out.push_back(got);
  // One frame each for the first two inputs, two for each of the other four, and one from the
  // drain: 1 + 1 + 8 + 1 = 11.
  ASSERT_EQ(out.size(), 2u * 6 - 1);
  EXPECT_EQ(out.front().start, 1000);
  EXPECT_EQ(out.back().stop, 1000 + 6 * kDuration);
  for (size_t i = 1; i < out.size(); ++i) EXPECT_EQ(out[i].start, out[i - 1].stop) << i;
}

TEST_F(FruThroughTheEngine, ResetInTheMiddleOfAPair) {
  ASSERT_GE(Add(0, 0), 0);
  ASSERT_EQ(Get().result, RESULT_OK);
  ASSERT_GE(Add(1, kDuration), 0);
  ASSERT_EQ(Get().result, RESULT_OK);
  ASSERT_GE(Add(2, 2 * kDuration), 0);
  ASSERT_EQ(Get().result, RESULT_MORE_OUTPUT);
  // The frame between inputs 1 and 2 is still owed here; the reset must discard it along with the
  // stored inputs, or the next Get would deliver it.
  ASSERT_EQ(engine_->Reset(0), RESULT_OK);
  // The next input is a first input: its own copy, timed from its start.
  ASSERT_GE(Add(4, 9 * kDuration), 0);
  const Delivered got = Get();
  EXPECT_EQ(got.result, RESULT_OK);
  EXPECT_EQ(got.start, 9 * kDuration);
  EXPECT_EQ(got.stop, 9 * kDuration + kDuration / 2);
  EXPECT_TRUE(OutputIs(4));
}

}  // namespace
