// The up-converter strategy on its own: the output sequence with its times
// and result codes, the drain, Reset, the own output picture, and what the
// intermediate frames hold for still, cut and panning pairs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "fru/fru_fixtures.h"
#include "chain/strategy_factory.h"
#include "temporal/fru/fru_strategy.h"

namespace TalZorvex {
namespace {

using fru_test::Picture;
using fru_test::Scene;

constexpr int64_t kDuration = 400000;

// A planar destination of the strategy's size.
struct Output {
  int32_t w, h;
  std::vector<uint8_t> y, u, v;
  Output(int32_t width, int32_t height)
      : w(width), h(height), y(static_cast<size_t>(w) * h), u(static_cast<size_t>(w / 2) * (h / 2)),
        v(u.size()) {}
  FrameDesc Record(int64_t start = 0) {
    FrameDesc d = {};
    d.Y = y.data(), d.U = u.data(), d.V = v.data();
    d.PitchY = static_cast<uint32_t>(w), d.PitchUV = static_cast<uint32_t>(w / 2);
    d.Start = start;
    return d;
  }
};

FrameDesc Source(Picture& p, int64_t start, int64_t duration = kDuration) {
  FrameDesc s = {};
  s.Y = p.y.data(), s.U = p.u.data(), s.V = p.v.data();
  s.Width = static_cast<uint32_t>(p.width), s.Height = static_cast<uint32_t>(p.height);
  s.PitchY = static_cast<uint32_t>(p.pitch), s.PitchUV = static_cast<uint32_t>(p.pitch / 2);
  s.Start = start, s.Stop = start + duration;
  return s;
}

FrameDesc NoSource() { return FrameDesc{}; }

bool SameLuma(const Output& o, const Picture& p) {
  for (int32_t y = 0; y < o.h; ++y) {
    if (std::memcmp(&o.y[static_cast<size_t>(y) * o.w], &p.y[static_cast<size_t>(y) * p.pitch], o.w) != 0) {
      return false;
    }
  }
  return true;
}

class Strategy : public ::testing::Test {
 protected:
  void Start(int32_t w, int32_t h) {
    InitParams params = {};
    params.Destination = {static_cast<uint32_t>(w), static_cast<uint32_t>(w), static_cast<uint32_t>(h),
                          0, 0, FORMAT_PLANAR420};
    ASSERT_EQ(fru_.Init(&params), RESULT_OK);
    out_ = std::make_unique<Output>(w, h);
  }
  // One call on worker 0; times out.
  int32_t Call(FrameDesc src, int64_t dstStart = 0) {
    dst_ = out_->Record(dstStart);
    return fru_.Process(1, &src, &dst_, nullptr, nullptr, 0);
  }
  CYV12FRU fru_;
  std::unique_ptr<Output> out_;
  FrameDesc dst_ = {};
};

TEST_F(Strategy, OutputSequenceTimesAndDrain) {
  Start(96, 64);
  Scene scene(160, 128, 1);
  std::vector<Picture> in;
  for (int k = 0; k < 4; ++k) in.push_back(scene.View(96, 64, 30 - 2 * k, 30));
  const int64_t d = kDuration;
  struct Step {
    int input;        // -1: none
    bool flush;
    int32_t result;
    int64_t start, stop;
    int copyOf;       // the input the output repeats, -1 for an intermediate frame
  };
  const Step steps[] = {
      {0, false, RESULT_OK, 0, d / 2, 0},
      {1, false, RESULT_OK, d / 2, d, -1},
      {2, false, RESULT_MORE_OUTPUT, d, d + d / 2, 1},
      {-1, false, RESULT_OK, d + d / 2, 2 * d, -1},
      {3, false, RESULT_MORE_OUTPUT, 2 * d, 2 * d + d / 2, 2},
      {-1, true, RESULT_OK, 2 * d + d / 2, 3 * d, -1},  // the owed frame, whatever the call
      {-1, true, RESULT_OK, 3 * d, 4 * d, 3},           // the newest input, its whole span
      {-1, true, RESULT_FAILED, 0, 0, -1},
      {-1, false, RESULT_FAILED, 0, 0, -1},
  };
  int n = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(::testing::Message() << "call " << ++n);
    const int32_t r = Call(s.input >= 0 ? Source(in[s.input], s.input * d) : NoSource(),
                           s.flush ? TIMESTAMP_FLUSH : 0);
    ASSERT_EQ(r, s.result);
    if (r < 0) continue;
    EXPECT_EQ(dst_.Start, s.start);
    EXPECT_EQ(dst_.Stop, s.stop);
    EXPECT_EQ(dst_.Flags & METHOD_FRAME_RATE_UP, METHOD_FRAME_RATE_UP);
    if (s.copyOf >= 0) {
      EXPECT_TRUE(SameLuma(*out_, in[s.copyOf]));
    }
  }
  // After the drain the next input starts a new sequence: its own copy,
  // timed from its own start.
  ASSERT_EQ(Call(Source(in[0], 10 * d)), RESULT_OK);
  EXPECT_EQ(dst_.Start, 10 * d);
  EXPECT_EQ(dst_.Stop, 10 * d + d / 2);
  EXPECT_TRUE(SameLuma(*out_, in[0]));
}

TEST_F(Strategy, InputOfferedWhileAFrameIsOwedIsDropped) {
  Start(96, 64);
  Scene scene(160, 128, 2);
  Picture a = scene.View(96, 64, 30, 30), b = scene.View(96, 64, 28, 30), c = scene.View(96, 64, 26, 30);
  Picture other = Scene(96, 64, 3, false).View(96, 64, 0, 0);
  ASSERT_EQ(Call(Source(a, 0)), RESULT_OK);
  ASSERT_EQ(Call(Source(b, kDuration)), RESULT_OK);
  ASSERT_EQ(Call(Source(c, 2 * kDuration)), RESULT_MORE_OUTPUT);
  ASSERT_EQ(Call(Source(other, 3 * kDuration)), RESULT_OK);  // delivers b -> c, ignores `other`
  ASSERT_EQ(Call(NoSource(), TIMESTAMP_FLUSH), RESULT_OK);
  EXPECT_TRUE(SameLuma(*out_, c));
}

TEST_F(Strategy, ResetAndFirstInputs) {
  Start(96, 64);
  Scene scene(160, 128, 4);
  Picture a = scene.View(96, 64, 30, 30), b = scene.View(96, 64, 29, 30), c = scene.View(96, 64, 28, 30);
  EXPECT_EQ(Call(NoSource()), RESULT_FAILED);  // nothing owed, before any input
  EXPECT_EQ(Call(NoSource(), TIMESTAMP_FLUSH), RESULT_FAILED);
  ASSERT_EQ(Call(Source(a, 0)), RESULT_OK);
  EXPECT_EQ(Call(NoSource(), TIMESTAMP_FLUSH), RESULT_FAILED);  // a first input alone owes nothing
  ASSERT_EQ(Call(Source(b, kDuration)), RESULT_OK);
  ASSERT_EQ(Call(Source(c, 2 * kDuration)), RESULT_MORE_OUTPUT);
  fru_.Reset();  // in the middle of a pair
  ASSERT_EQ(Call(Source(a, 7 * kDuration)), RESULT_OK);
  EXPECT_EQ(dst_.Start, 7 * kDuration);
  EXPECT_EQ(dst_.Stop, 7 * kDuration + kDuration / 2);
  EXPECT_TRUE(SameLuma(*out_, a));
}

// A host may pass any two 64-bit times: the half spans truncate toward zero
// as if the arithmetic were unbounded, so the half-way stop lies between the
// input's start and stop whatever they are.
TEST_F(Strategy, HalfSpansOfAnyTimes) {
  Start(96, 64);
  Picture p(96, 64, 80);
  constexpr int64_t kMax = INT64_MAX, kMin = INT64_MIN, kFlush = TIMESTAMP_FLUSH;
  struct Case {
    int64_t start, stop, half;  // half: the stop of the input's first output
  };
  const Case cases[] = {
      {1000, 1005, 1002},  // a span of 5 halves to 2
      {1000, 995, 998},    // a negative span halves toward zero as well
      {1000, 1001, 1000},
      {kMax - 1, kMin + 1, 0},  // the span does not fit 64 bits
      {kMax, kMin, 0},
      {kMin, kMax, -1},
      {kMax, kMax, kMax},
      {kMax - 2, kMax, kMax - 1},
      {kMin, kMin + 3, kMin + 1},
      {kFlush, kFlush + 5, kFlush + 2},  // inputs timed at the drain value are only times
      {kFlush + 1, kFlush - 1, kFlush},
      {kFlush - 1, kFlush, kFlush - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "input [" << c.start << ", " << c.stop << "]");
    FrameDesc in = Source(p, 0);
    in.Start = c.start, in.Stop = c.stop;
    // As a first input: its own copy, half its span.
    fru_.Reset();
    ASSERT_EQ(Call(in), RESULT_OK);
    EXPECT_EQ(dst_.Start, c.start);
    EXPECT_EQ(dst_.Stop, c.half);
    // As a later input: the frame before it ends at its start, its copy
    // covers half its span, the intermediate frame the rest up to the next
    // input, and the drain the newest input whole.
    fru_.Reset();
    ASSERT_EQ(Call(Source(p, 0)), RESULT_OK);
    ASSERT_EQ(Call(in), RESULT_OK);
    EXPECT_EQ(dst_.Stop, c.start);
    ASSERT_EQ(Call(in), RESULT_MORE_OUTPUT);
    EXPECT_EQ(dst_.Start, c.start);
    EXPECT_EQ(dst_.Stop, c.half);
    ASSERT_EQ(Call(NoSource()), RESULT_OK);
    EXPECT_EQ(dst_.Start, c.half);
    EXPECT_EQ(dst_.Stop, c.start);
    ASSERT_EQ(Call(NoSource(), TIMESTAMP_FLUSH), RESULT_OK);
    EXPECT_EQ(dst_.Start, c.start);
    EXPECT_EQ(dst_.Stop, c.stop);
  }
}

TEST_F(Strategy, OwnPictureWhenNoPlanesAreLent) {
  Start(96, 64);
  Picture p = Scene(96, 64, 5).View(96, 64, 0, 0);
  FrameDesc src = Source(p, 0), dst = {};
  ASSERT_EQ(fru_.Process(1, &src, &dst, nullptr, nullptr, 0), RESULT_OK);
  EXPECT_EQ(dst.Y, fru_.OwnFrame);
  EXPECT_EQ(dst.PitchY, 96u);
  EXPECT_EQ(dst.U, fru_.OwnFrame + 96 * 64);
  EXPECT_EQ(dst.V, dst.U + 96 * 64 / 4);
  EXPECT_EQ(dst.PitchUV, 48u);
  EXPECT_EQ(dst.Width, 96u);
  EXPECT_EQ(dst.Height, 64u);
  EXPECT_EQ(0, std::memcmp(dst.Y + 96 * 10, &p.y[static_cast<size_t>(p.pitch) * 10], 96));
  // Other workers and missing records.
  FrameDesc untouched = {};
  EXPECT_EQ(fru_.Process(1, &src, &untouched, nullptr, nullptr, 1), RESULT_OK);
  EXPECT_EQ(untouched.Y, nullptr);
  EXPECT_EQ(fru_.Process(1, nullptr, &untouched, nullptr, nullptr, 0), RESULT_INVALID_ARG);
  EXPECT_EQ(fru_.Process(1, &src, nullptr, nullptr, nullptr, 1), RESULT_INVALID_ARG);
  // A picture smaller than the initialised size is refused, not over-read.
  Picture small(64, 64);
  FrameDesc s2 = Source(small, kDuration);
  dst = {};
  EXPECT_EQ(fru_.Process(1, &s2, &dst, nullptr, nullptr, 0), RESULT_INVALID_ARG);
  EXPECT_EQ(fru_.Init(nullptr), RESULT_INVALID_ARG);
  EXPECT_EQ(fru_.OutputPlanes, OUTPUT_PLANE_LUMA | OUTPUT_PLANE_CHROMA);
  EXPECT_EQ(fru_.Estimator, nullptr);
}

// The intermediate frame for the estimator's verdicts.
TEST_F(Strategy, IntermediateOfStillCutAndUnreliablePairs) {
  Start(352, 288);
  Scene scene(352, 288, 6), other(352, 288, 7, false);
  Picture a = scene.View(352, 288, 0, 0), b = other.View(352, 288, 0, 0);
  // Still: the blend of two equal pictures is the picture, bit for bit.
  ASSERT_EQ(Call(Source(a, 0)), RESULT_OK);
  ASSERT_EQ(Call(Source(a, kDuration)), RESULT_OK);
  EXPECT_EQ(fru_.Mode, MV_MODE_SMALL_MOTION);
  EXPECT_TRUE(SameLuma(*out_, a));
  EXPECT_EQ(0, std::memcmp(out_->u.data(), a.u.data(), 10));
  // A cut: the earlier picture again.
  ASSERT_EQ(Call(Source(b, 2 * kDuration)), RESULT_MORE_OUTPUT);
  ASSERT_EQ(Call(NoSource()), RESULT_OK);
  EXPECT_EQ(fru_.Mode, MV_MODE_SCENE_CUT);
  EXPECT_TRUE(SameLuma(*out_, a));
  // Unreliable pairs blend 5:3 and average the chroma down.
  fru_.Mode = MV_MODE_UNRELIABLE;
  fru_.RenderPhase(1, out_->y.data(), out_->u.data(), out_->v.data());
  for (int32_t y : {0, 100, 287}) {
    for (int32_t x : {0, 17, 351}) {
      EXPECT_EQ(out_->y[y * 352 + x], (5 * b.y[y * b.pitch + x] + 3 * a.y[y * a.pitch + x]) >> 3);
    }
  }
  EXPECT_EQ(out_->v[143 * 176 + 175], (a.v[143 * (a.pitch / 2) + 175] + b.v[143 * (b.pitch / 2) + 175]) >> 1);
}

// Drop every other picture of a pan, double the rest, and compare the
// inserted pictures with the dropped ones inside a margin.
double InteriorPsnr(const Output& o, const Picture& truth, int32_t margin) {
  double se = 0;
  int64_t n = 0;
  for (int32_t y = margin; y < o.h - margin; ++y) {
    for (int32_t x = margin; x < o.w - margin; ++x) {
      const int d = o.y[static_cast<size_t>(y) * o.w + x] - truth.y[static_cast<size_t>(y) * truth.pitch + x];
      se += d * d, ++n;
    }
  }
  return se == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 * n / se);
}

// The window whose top-left corner is (hx / 2, hy / 2), in half pixels: at
// a half-pixel position, the rounded mean of the whole-pixel windows around
// it.
Picture HalfPixelView(const Scene& scene, int32_t w, int32_t h, int32_t hx, int32_t hy) {
  std::vector<Picture> around;
  for (int32_t y : {hy >> 1, (hy + 1) >> 1}) {
    for (int32_t x : {hx >> 1, (hx + 1) >> 1}) around.push_back(scene.View(w, h, x, y));
  }
  Picture mean = around[0];
  const int32_t n = static_cast<int32_t>(around.size());
  for (auto plane : {&Picture::y, &Picture::u, &Picture::v}) {
    for (size_t i = 0; i < (mean.*plane).size(); ++i) {
      int32_t sum = 0;
      for (const Picture& p : around) sum += (p.*plane)[i];
      (mean.*plane)[i] = static_cast<uint8_t>((sum + n / 2) / n);
    }
  }
  return mean;
}

TEST_F(Strategy, PansInterpolateTheDroppedPictures) {
  struct Case {
    int32_t vx, vy;  // per input picture: twice the motion of the dropped one
    int32_t mode;    // the estimator's verdict on the pair
    double psnr;     // the least for the dropped picture, in dB; 99 is exact
  };
  const Case cases[] = {
      // Whole-pixel midpoints; edge blocks that lose their match move far.
      {2, 0, MV_MODE_NORMAL, 99}, {-2, 0, MV_MODE_NORMAL, 99}, {0, 4, MV_MODE_NORMAL, 99},
      {0, -4, MV_MODE_NORMAL, 99}, {4, -2, MV_MODE_NORMAL, 99}, {8, 6, MV_MODE_NORMAL, 99},
      {-8, -6, MV_MODE_NORMAL, 99}, {6, 0, MV_MODE_NORMAL, 99}, {-6, 0, MV_MODE_NORMAL, 99},
      // Half-pixel midpoints, which whole-pixel vectors only approach: the
      // floors lie a little below what the doubler reaches today (30.20 and
      // 27.59 dB), so that a loss of quality shows.
      {1, 0, MV_MODE_SMALL_MOTION, 30.0},
      {3, -5, MV_MODE_NORMAL, 27.4},  // diagonal
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "pan " << c.vx << "," << c.vy);
    Start(720, 576);
    Scene scene(720 + 120, 576 + 120, 8);
    // The picture at time k2 / 2; its corner moves by half the motion a step.
    const auto view = [&](int32_t k2) { return HalfPixelView(scene, 720, 576, 120 - k2 * c.vx, 120 - k2 * c.vy); };
    Picture p0 = view(0), p2 = view(2), p4 = view(4), truth = view(3);
    ASSERT_EQ(Call(Source(p0, 0)), RESULT_OK);
    ASSERT_EQ(Call(Source(p2, kDuration)), RESULT_OK);
    ASSERT_EQ(Call(Source(p4, 2 * kDuration)), RESULT_MORE_OUTPUT);
    ASSERT_EQ(Call(NoSource()), RESULT_OK);
    EXPECT_EQ(fru_.Mode, c.mode);
    EXPECT_GE(InteriorPsnr(*out_, truth, 48), c.psnr);
    // The same pair rendered from the fields, as a small-motion pair is:
    // the magnitude is rounded alike for both signs, so +v and -v are both
    // exact.
    if (c.psnr == 99 && std::abs(c.vx) <= 4 && std::abs(c.vy) <= 4) {
      fru_.Mode = MV_MODE_SMALL_MOTION;
      fru_.RenderPhase(1, out_->y.data(), out_->u.data(), out_->v.data());
      EXPECT_EQ(InteriorPsnr(*out_, truth, 48), 99.0);
    }
  }
}

}  // namespace
}  // namespace TalZorvex

namespace TalZorvex {
namespace {

// Hard inputs for the sanitizers: odd sizes of every tier, dark pictures
// that measure no border, pans and cuts, into planes of exactly the picture's
// size. Every call gives a frame or asks for input.
TEST_F(Strategy, OddSizesAndDarkPans) {
  struct Size {
    int32_t w, h;
  };
  for (const Size& s : {Size{97, 61}, Size{321, 241}, Size{333, 333}, Size{1366, 768}}) {
    SCOPED_TRACE(::testing::Message() << s.w << "x" << s.h);
    Start(s.w, s.h);
    Scene scene(s.w + 64, s.h + 64, 9), noise(s.w + 64, s.h + 64, 10, false);
    for (int32_t k = 0; k < 6; ++k) {
      Picture p = (k == 4 ? noise : scene).View(s.w, s.h, 32 - 5 * k, 32 + 3 * k);
      if (k < 3) {
        for (auto& px : p.y) px = static_cast<uint8_t>(px / 8);  // near black: no border measured
      }
      int32_t r = Call(Source(p, k * kDuration));
      while (r == RESULT_MORE_OUTPUT) r = Call(NoSource());
      ASSERT_EQ(r, RESULT_OK);
    }
    int32_t r = Call(NoSource(), TIMESTAMP_FLUSH);
    while (r == RESULT_OK || r == RESULT_MORE_OUTPUT) r = Call(NoSource(), TIMESTAMP_FLUSH);
    EXPECT_EQ(r, RESULT_FAILED);
  }
}

}  // namespace
}  // namespace TalZorvex
