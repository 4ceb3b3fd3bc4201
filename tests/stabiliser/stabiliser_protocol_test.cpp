// The stabiliser's frame protocol on the strategy and through the engine:
// the lag of 29 frames, the drain, Reset, its own output, the shifted
// output, the valid rectangle and the split view.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "shaky_clip.h"
#include "temporal/stabiliser/deshaky.h"
#include "zorvex.h"

namespace TalZorvex {
namespace {

InitParams Params(uint32_t w, uint32_t h) {
  InitParams p{};
  p.Source = FormatDesc{w, w, h, 0, 0, FORMAT_PLANAR420};
  p.Destination = p.Source;
  return p;
}

TEST(Stabiliser, GeometryAndValidRectangle) {
  const struct {
    uint32_t w, h, alignedH, cols, rows, marginY;
    ValidRect rect;
  } rows[] = {
      {720, 576, 576, 45, 36, 25, {25, 32, 551, 688}},
      {1920, 1080, 1088, 120, 68, 18, {18, 32, 1062, 1888}},
      {640, 480, 480, 40, 30, 24, {24, 32, 456, 608}},
      {640, 360, 368, 40, 23, 18, {18, 32, 342, 608}},
      {176, 144, 144, 11, 9, 26, {26, 32, 118, 144}},
  };
  for (const auto& r : rows) {
    CDeShaky s;
    const InitParams p = Params(r.w, r.h);
    // The margins follow from the sizes alone: the same area before Init.
    ValidRect before{};
    ASSERT_EQ(s.GetInfo(&p, &before), RESULT_OK);
    EXPECT_EQ(before.Top, r.rect.Top) << r.w << "x" << r.h;
    EXPECT_EQ(before.Left, r.rect.Left);
    EXPECT_EQ(before.Bottom, r.rect.Bottom) << r.w << "x" << r.h;
    EXPECT_EQ(before.Right, r.rect.Right);
    ASSERT_EQ(s.Init(&p), RESULT_OK);
    EXPECT_EQ(s.AlignedHeight, r.alignedH);
    EXPECT_EQ(s.BlockCols, r.cols);
    EXPECT_EQ(s.BlockRows, r.rows);
    EXPECT_EQ(s.MarginY(), r.marginY);
    ValidRect got{};
    ASSERT_EQ(s.GetInfo(&p, &got), RESULT_OK);
    EXPECT_EQ(got.Top, r.rect.Top);
    EXPECT_EQ(got.Left, r.rect.Left);
    EXPECT_EQ(got.Bottom, r.rect.Bottom);
    EXPECT_EQ(got.Right, r.rect.Right);
    EXPECT_EQ(s.GetInfo(nullptr, &got), RESULT_FAILED);
    EXPECT_EQ(s.GetInfo(&p, nullptr), RESULT_FAILED);
  }
  // With a scaler after it, the same area in destination coordinates.
  CDeShaky s;
  InitParams p = Params(720, 576);
  p.Destination.Width = 1440;
  p.Destination.Height = 1152;
  ASSERT_EQ(s.Init(&p), RESULT_OK);
  ValidRect scaled{};
  ASSERT_EQ(s.GetInfo(&p, &scaled), RESULT_OK);
  EXPECT_EQ(scaled.Top, 50u);
  EXPECT_EQ(scaled.Left, 64u);
  EXPECT_EQ(scaled.Bottom, 1102u);
  EXPECT_EQ(scaled.Right, 1376u);
}

class StabiliserStep : public ::testing::Test {
 protected:
  static constexpr uint32_t kW = 160, kH = 96;
  void SetUp() override {
    params_ = Params(kW, kH);
    ASSERT_EQ(s_.Init(&params_), RESULT_OK);
  }
  int32_t Run(FrameDesc* src, FrameDesc* dst, uint32_t worker = 0) {
    BandRect band{0, 0, kW, kH};
    return s_.Process(1, src, dst, &band, &band, worker);
  }
  // Input n (0-based): a still frame with its own times.
  int32_t Feed(uint32_t n, FrameDesc* dst) {
    FrameDesc src = in_.Desc(1000 * (n + 1));
    return Run(&src, dst);
  }
  int32_t Drain(FrameDesc* dst) {
    FrameDesc none{};
    *dst = out_.Desc(0);
    dst->Start = TIMESTAMP_FLUSH;
    return Run(&none, dst);
  }
  InitParams params_;
  CDeShaky s_;
  Still still_{kW, kH, 3};
  Frame in_{kW, kH}, out_{kW, kH};
};

TEST_F(StabiliserStep, OutputsEachFrame29InputsLateThenDrains) {
  in_.Crop(still_, 0, 0);
  for (uint32_t n = 0; n < 29; ++n) {
    FrameDesc dst = out_.Desc(-5);
    ASSERT_EQ(Feed(n, &dst), RESULT_NEED_INPUT) << n;
    EXPECT_EQ(dst.Start, -5);
  }
  for (uint32_t n = 29; n < 33; ++n) {
    FrameDesc dst = out_.Desc(0);
    ASSERT_EQ(Feed(n, &dst), RESULT_OK) << n;
    EXPECT_EQ(dst.Start, int64_t(1000 * (n - 28)));
  }
  // The drain gives the 29 frames still held, in order, then -1 for good.
  for (uint32_t n = 33 - 29; n < 33; ++n) {
    FrameDesc dst{};
    ASSERT_EQ(Drain(&dst), RESULT_OK) << n;
    EXPECT_EQ(dst.Start, int64_t(1000 * (n + 1)));
  }
  FrameDesc dst{};
  EXPECT_EQ(Drain(&dst), RESULT_FAILED);
  EXPECT_EQ(Drain(&dst), RESULT_FAILED);
}

TEST_F(StabiliserStep, ShortStreamsAndResetDrainInOrder) {
  FrameDesc dst{};
  EXPECT_EQ(Drain(&dst), RESULT_FAILED);  // nothing yet
  FormatDesc geometry{};
  PlaneSet planes{};
  EXPECT_EQ(s_.GetSourceFrame(&geometry, &planes, 1), RESULT_FAILED);
  in_.Crop(still_, 0, 0);
  for (uint32_t n = 0; n < 5; ++n) {
    dst = out_.Desc(0);
    ASSERT_EQ(Feed(n, &dst), RESULT_NEED_INPUT);
  }
  for (uint32_t n = 0; n < 5; ++n) {
    ASSERT_EQ(Drain(&dst), RESULT_OK);
    EXPECT_EQ(dst.Start, int64_t(1000 * (n + 1)));
    // The split view's source: the unprocessed copy of the frame just out.
    ASSERT_EQ(s_.GetSourceFrame(&geometry, &planes, 1), RESULT_OK);
    EXPECT_EQ(geometry.Pitch, s_.AlignedWidth);
    EXPECT_EQ(planes.Y[kW + 3], in_.Y[kW + 3]);
  }
  EXPECT_EQ(Drain(&dst), RESULT_FAILED);
  // Reset drops what is held: nothing stale comes out.
  for (uint32_t n = 0; n < 3; ++n) {
    dst = out_.Desc(0);
    Feed(n, &dst);
  }
  EXPECT_EQ(s_.Reset(), RESULT_OK);
  EXPECT_EQ(Drain(&dst), RESULT_FAILED);
}

// A host may stamp frames with any 64-bit times: they come out as they went
// in, in order and on the same calls, and a frame stamped with the drain
// value is not taken for a drain, not even on the call after a partial
// drain where the ring is full again with the frame output last at its head.
TEST_F(StabiliserStep, AnyTimesPassThroughUnchanged) {
  constexpr int64_t kMax = INT64_MAX, kMin = INT64_MIN;
  const struct {
    int64_t start, stop;
  } times[] = {
      {kMax, kMax},
      {kMax - 1, kMin},  // stop below start: the span does not fit
      {TIMESTAMP_FLUSH, TIMESTAMP_FLUSH + 1},
      {TIMESTAMP_FLUSH - 1, TIMESTAMP_FLUSH},
      {TIMESTAMP_FLUSH + 1, TIMESTAMP_FLUSH - 1},
      {kMin, kMax},
      {kMin, kMin},
      {0, -1},
      {kMax, kMin + 1},
  };
  constexpr int kRows = sizeof(times) / sizeof(times[0]);
  in_.Crop(still_, 0, 0);
  int delivered = 0;  // frames out so far, in input order
  auto expectFrame = [&](int32_t r, const FrameDesc& dst, const char* call, int n) {
    ASSERT_EQ(r, RESULT_OK) << call << " " << n;
    const auto& want = times[delivered % kRows];
    EXPECT_EQ(dst.Start, want.start) << call << " " << n << ": frame " << delivered;
    EXPECT_EQ(dst.Stop, want.stop) << call << " " << n << ": frame " << delivered;
    ++delivered;
  };
  auto feed = [&](int n) {
    FrameDesc src = in_.Desc(0), dst = out_.Desc(0);
    src.Start = times[n % kRows].start;
    src.Stop = times[n % kRows].stop;
    dst.Start = 7;
    return std::pair{Run(&src, &dst), dst};
  };
  // Eight inputs, three of them drained: the head is then the frame stamped
  // with the drain value, already output.
  for (int n = 0; n < 8; ++n) ASSERT_EQ(feed(n).first, RESULT_NEED_INPUT) << n;
  for (int k = 0; k < 3; ++k) {
    FrameDesc dst{};
    const int32_t r = Drain(&dst);
    expectFrame(r, dst, "drain", k);
  }
  // Input 31 fills the ring to 30 again with that frame at the head: nothing
  // comes out; from input 32 on, one frame per input.
  for (int n = 8; n < 38; ++n) {
    const auto [r, dst] = feed(n);
    if (n <= 31) {
      ASSERT_EQ(r, RESULT_NEED_INPUT) << n;
    } else {
      expectFrame(r, dst, "input", n);
    }
  }
  for (int k = 0; delivered < 38; ++k) {
    FrameDesc dst{};
    const int32_t r = Drain(&dst);
    expectFrame(r, dst, "drain", k);
  }
  FrameDesc dst{};
  EXPECT_EQ(Drain(&dst), RESULT_FAILED);
}

TEST_F(StabiliserStep, OwnOutputWhenNoPlanesAreLentAndOtherWorkersTouchNothing) {
  in_.Crop(still_, 0, 0);
  FrameDesc src = in_.Desc(1), dst{};
  EXPECT_EQ(Run(&src, &dst, 3), RESULT_OK);
  EXPECT_EQ(dst.Y, nullptr);
  EXPECT_EQ(s_.Ring.Count(), 0);
  EXPECT_EQ(Run(&src, nullptr), RESULT_INVALID_ARG);
  EXPECT_EQ(Run(&src, &dst), RESULT_NEED_INPUT);
  EXPECT_EQ(dst.Y, s_.OwnOutput);
  EXPECT_EQ(dst.PitchY, s_.AlignedWidth);
  EXPECT_EQ(dst.PitchUV, s_.AlignedWidth / 2);
  EXPECT_EQ(dst.Width, kW);
  EXPECT_EQ(s_.Ring.Count(), 1);
  EXPECT_EQ(s_.Ring.At(0).SceneCut, 1);  // the first frame begins a shot
}

TEST(StabiliserShift, MovesByWholePixelsAndRepeatsTheBorders) {
  constexpr uint32_t w = 720, h = 576;
  CDeShaky s;
  const InitParams p = Params(w, h);
  ASSERT_EQ(s.Init(&p), RESULT_OK);
  FrameRingSlot& slot = s.Ring.At(0);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) slot.Y[y * w + x] = uint8_t(x * 7 + y * 13);
  for (uint32_t y = 0; y < h / 2; ++y)
    for (uint32_t x = 0; x < w / 2; ++x) slot.U[y * w / 2 + x] = slot.V[y * w / 2 + x] = uint8_t(x * 5 + y * 3);
  std::vector<uint8_t> y(w * h), u(w * h / 4), v(w * h / 4);
  s.OutPitchY = w;
  s.OutPitchUV = w / 2;
  slot.OutputDone = 0;
  slot.Sx = -5.9f;
  slot.Sy = 3.2f;
  ASSERT_EQ(s.RenderShifted(slot, y.data(), u.data(), v.data()), 0);
  auto src = [&](uint32_t x, uint32_t r) { return slot.Y[r * w + x]; };
  for (uint32_t r = 0; r < h; ++r) {
    const uint32_t sr = std::clamp<uint32_t>(r, 25, 550) + 3;
    for (uint32_t x = 0; x < w; ++x) {
      const uint32_t sx = x < 32 ? 27 : x >= 688 ? 683 : x - 5;
      ASSERT_EQ(y[r * w + x], src(sx, sr)) << r << "," << x;
    }
  }
  // Chroma moves by (-2, 1) inside margins of (16, 12).
  EXPECT_EQ(u[12 * 360 + 16], slot.U[13 * 360 + 14]);
  EXPECT_EQ(u[0], slot.U[13 * 360 + 14]);
  EXPECT_EQ(s.RenderShifted(slot, y.data(), u.data(), v.data()), 1);  // already out

  // A correction of the full margin reads nothing past the picture.
  slot.OutputDone = 0;
  slot.Sx = 32.0f;
  slot.Sy = -25.0f;
  ASSERT_EQ(s.RenderShifted(slot, y.data(), u.data(), v.data()), 0);
  EXPECT_EQ(y[100 * w + w - 1], src(w - 1, 75));
  EXPECT_EQ(v[100 * 360 + 359], slot.V[88 * 360 + 359]);
}

// Through the engine: the stabiliser as the host meets it.
class StabiliserEngine : public ::testing::Test {
 protected:
  void TearDown() override { Close(); }
  void Close() {
    if (engine_) ZorvexFree(engine_);
    engine_ = nullptr;
  }
  // An engine at w x h with the feature on (an earlier one is freed).
  void Open(uint32_t w, uint32_t h) {
    Close();
    w_ = w;
    h_ = h;
    ZorvexCreateParams create{CREATE_VERSION_VALID | CREATE_THREADS_VALID, 1, 4};
    int32_t code = -1;
    engine_ = ZorvexCreate(&create, &code);
    ASSERT_NE(engine_, nullptr);
    InitParams init = Params(w, h);
    ASSERT_EQ(engine_->Init(INIT_FLAG_ENGINE, &init), RESULT_OK);
    ParamRecord on{PARAM_MASK_ENABLED, 1, 0, 0};
    ASSERT_EQ(engine_->SetParam(FEATURE_STABILIZE, &on), RESULT_OK);
  }
  int32_t Push(Frame& f, int64_t start, Frame& out, int64_t* got) {
    PlaneSet in{f.Y.data(), f.U.data(), f.V.data(), {}};
    const int32_t a = engine_->AddFrame(&in, start, start + 1);
    if (a < 0) return a;
    PlaneSet o{out.Y.data(), out.U.data(), out.V.data(), {}};
    int64_t stop = 0;
    *got = 0;
    return engine_->GetFrame(&o, got, &stop);
  }
  int32_t Drain(Frame& out, int64_t* got) {
    PlaneSet o{out.Y.data(), out.U.data(), out.V.data(), {}};
    int64_t stop = 0;
    *got = TIMESTAMP_FLUSH;
    return engine_->GetFrame(&o, got, &stop);
  }
  IZorvexAccess* engine_ = nullptr;
  uint32_t w_ = 0, h_ = 0;
};

TEST_F(StabiliserEngine, LagDrainAndReset) {
  Open(720, 576);
  Still still(800, 640, 5);
  Frame in(720, 576), out(720, 576);
  int64_t got = 0;
  for (int n = 0; n < 35; ++n) {
    in.Crop(still, 10 + n % 3, 20);
    const int32_t r = Push(in, 100 * (n + 1), out, &got);
    if (n < 29) {
      ASSERT_EQ(r, RESULT_NEED_INPUT) << n;
    } else {
      ASSERT_EQ(r, RESULT_OK) << n;
      EXPECT_EQ(got, 100 * (n - 28));
    }
  }
  for (int n = 6; n < 35; ++n) {
    ASSERT_EQ(Drain(out, &got), RESULT_OK) << n;
    EXPECT_EQ(got, 100 * (n + 1));
  }
  EXPECT_LT(Drain(out, &got), 0);
  // After Reset nothing stale comes out.
  for (int n = 0; n < 4; ++n) Push(in, 100, out, &got);
  ASSERT_EQ(engine_->Reset(0), RESULT_OK);
  EXPECT_LT(Drain(out, &got), 0);
}

// The area inside the crop margins, asked as soon as the feature is on and
// again once the stabiliser has run: the host may crop from the start.
TEST_F(StabiliserEngine, ValidRectangleIsKnownBeforeTheFirstFrame) {
  const struct {
    uint32_t w, h;
    ValidRect rect;
  } rows[] = {
      {640, 360, {18, 32, 342, 608}},
      {720, 576, {25, 32, 551, 688}},
      {1920, 1080, {18, 32, 1062, 1888}},
  };
  for (const auto& r : rows) {
    ASSERT_NO_FATAL_FAILURE(Open(r.w, r.h));
    ValidRect before{}, after{};
    ASSERT_EQ(engine_->Control(CONTROL_GET_VALID_RECT, nullptr, &before), RESULT_OK);
    Frame in(r.w, r.h), out(r.w, r.h);
    int64_t got = 0;
    ASSERT_EQ(Push(in, 1, out, &got), RESULT_NEED_INPUT);
    ASSERT_EQ(engine_->Control(CONTROL_GET_VALID_RECT, nullptr, &after), RESULT_OK);
    for (const ValidRect& v : {before, after}) {
      EXPECT_EQ(v.Top, r.rect.Top) << r.w << "x" << r.h;
      EXPECT_EQ(v.Left, r.rect.Left) << r.w << "x" << r.h;
      EXPECT_EQ(v.Bottom, r.rect.Bottom) << r.w << "x" << r.h;
      EXPECT_EQ(v.Right, r.rect.Right) << r.w << "x" << r.h;
    }
  }
}

TEST_F(StabiliserEngine, SplitHalfShowsTheSourceOfTheDeliveredFrame) {
  Open(1920, 128);
  uint32_t mode = SPLIT_HALF;
  ASSERT_EQ(engine_->Control(CONTROL_SET_SPLIT_MODE, &mode, nullptr), RESULT_OK);
  Still still(2000, 200, 9);
  std::vector<Frame> inputs;
  Frame out(1920, 128);
  int64_t got = 0;
  for (int n = 0; n < 31; ++n) {
    inputs.emplace_back(1920, 128);
    inputs.back().Crop(still, 20 + (n * 5) % 7, 20 + (n * 3) % 5);
    const int32_t r = Push(inputs.back(), n + 1, out, &got);
    ASSERT_GE(r, 0);
    if (r != RESULT_OK) continue;
    const Frame& shown = inputs[got - 1];
    for (uint32_t row = 0; row < 128; row += 7) {
      for (uint32_t x = 0; x < 958; x += 13) ASSERT_EQ(out.Y[row * 1920 + x], shown.Y[row * 1920 + x]);
      for (uint32_t x = 958; x < 962; ++x) ASSERT_EQ(out.Y[row * 1920 + x], 0);
    }
  }
}

TEST_F(StabiliserEngine, SwitchedBackOnItDeliversNothingFromBefore) {
  Open(320, 192);
  Still still(400, 300, 11);
  Frame in(320, 192), out(320, 192);
  in.Crop(still, 0, 0);
  int64_t got = 0;
  for (int n = 0; n < 10; ++n) ASSERT_EQ(Push(in, n + 1, out, &got), RESULT_NEED_INPUT);
  ParamRecord off{PARAM_MASK_ENABLED, 0, 0, 0}, on{PARAM_MASK_ENABLED, 1, 0, 0};
  ASSERT_EQ(engine_->SetParam(FEATURE_STABILIZE, &off), RESULT_OK);
  ASSERT_EQ(engine_->SetParam(FEATURE_STABILIZE, &on), RESULT_OK);
  for (int n = 0; n < 29; ++n) ASSERT_EQ(Push(in, 1000 + n, out, &got), RESULT_NEED_INPUT) << n;
  ASSERT_EQ(Push(in, 2000, out, &got), RESULT_OK);
  EXPECT_EQ(got, 1000);
}

}  // namespace
}  // namespace TalZorvex
