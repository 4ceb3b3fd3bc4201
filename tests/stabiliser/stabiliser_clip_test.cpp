// The stabiliser on a shaky clip: a textured still cropped along a slow pan
// with known jitter. The measured translations, the steadiness of the
// output path, a scene splice and a moving sprite.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "shaky_clip.h"
#include "temporal/stabiliser/deshaky.h"

namespace TalZorvex {
namespace {

constexpr uint32_t kW = 320, kH = 240;
constexpr int kFrames = 90;

struct Camera {
  int x, y;
};

// A pan of 1 pixel every other frame with jitter in [-6, 6] on both axes:
// independent from frame to frame, or the smoother shake of a hand-held
// camera (two oscillations of 9 and 13 frames).
std::vector<Camera> ShakyPath(bool handHeld = false) {
  std::vector<Camera> path;
  uint32_t s = 12345;
  for (int n = 0; n < kFrames; ++n) {
    int jx = int((s = s * 1103515245u + 12345u) >> 16) % 13 - 6;
    int jy = int((s = s * 1103515245u + 12345u) >> 16) % 13 - 6;
    if (handHeld) {
      jx = int(std::lround(3 * std::sin(n * 0.698) + 3 * std::sin(n * 0.483 + 1)));
      jy = int(std::lround(3 * std::sin(n * 0.483 + 2) + 3 * std::sin(n * 0.698 + 0.5)));
    }
    path.push_back({40 + n / 2 + jx, 40 + jy});
  }
  return path;
}

// A measured translation is exact when it rounds to the camera's step.
bool Exact(float tx, float ty, Camera now, Camera before) {
  return std::lround(tx) == now.x - before.x && std::lround(ty) == now.y - before.y;
}

class ShakyClip : public ::testing::Test {
 protected:
  void SetUp() override {
    InitParams p{};
    p.Source = FormatDesc{kW, kW, kH, 0, 0, FORMAT_PLANAR420};
    p.Destination = p.Source;
    ASSERT_EQ(s_.Init(&p), RESULT_OK);
  }
  // Feeds frame n; records the new slot's measurement and, for a delivered
  // frame, where the output shows it.
  void Feed(Frame& f, int n) {
    FrameDesc src = f.Desc(n), dst = out_.Desc(0);
    BandRect band{0, 0, kW, kH};
    const int32_t r = s_.Process(1, &src, &dst, &band, &band, 0);
    ASSERT_GE(r, 0);
    int32_t t = s_.Ring.Tail;
    const FrameRingSlot& added = s_.Ring.At(t);
    measured_.push_back({added.Tx, added.Ty, added.SceneCut != 0});
    // A new frame may revise the one before it (a flash is no cut).
    if (const FrameRingSlot* before = s_.Ring.Prev(&t); before && measured_.size() > 1)
      measured_[measured_.size() - 2] = {before->Tx, before->Ty, before->SceneCut != 0};
    if (r == RESULT_OK) {
      const FrameRingSlot& shown = s_.Ring.At(s_.Ring.Head);
      delivered_.push_back({int(dst.Start), std::trunc(shown.Sx), std::trunc(shown.Sy)});
    }
  }
  // Drains every held frame, recording each as Feed does.
  void Drain() {
    for (;;) {
      FrameDesc none{}, dst = out_.Desc(0);
      dst.Start = TIMESTAMP_FLUSH;
      BandRect band{0, 0, kW, kH};
      if (s_.Process(1, &none, &dst, &band, &band, 0) != RESULT_OK) return;
      const FrameRingSlot& shown = s_.Ring.At(s_.Ring.Head);
      delivered_.push_back({int(dst.Start), std::trunc(shown.Sx), std::trunc(shown.Sy)});
    }
  }
  struct Measured {
    float tx, ty;
    bool cut;
  };
  struct Delivered {
    int frame;
    float dx, dy;
  };
  CDeShaky s_;
  Frame out_{kW, kH};
  std::vector<Measured> measured_;
  std::vector<Delivered> delivered_;
};

TEST_F(ShakyClip, MeasuresTheShakeAndSteadiesTheOutput) {
  const Still still(480, 400, 21);
  const std::vector<Camera> path = ShakyPath();
  // One white frame (a flash) well into the pan, where the corrections are
  // near the margin: it is no cut, and the path runs on past it.
  constexpr int kFlash = 60;
  Frame f(kW, kH);
  for (int n = 0; n < kFrames; ++n) {
    f.Crop(still, path[n].x, path[n].y);
    if (n == kFlash) std::fill(f.Y.begin(), f.Y.end(), uint8_t{255});
    Feed(f, n);
  }
  Drain();
  ASSERT_EQ(delivered_.size(), size_t(kFrames));
  int exact = 0;
  for (int n = 1; n < kFrames; ++n) {
    EXPECT_FALSE(measured_[n].cut) << n;
    if (n == kFlash) {
      EXPECT_EQ(measured_[n].tx, 0.0f);
      EXPECT_EQ(measured_[n].ty, 0.0f);
      continue;
    }
    // The frame after the flash is measured against the frame before it.
    const Camera before = path[n == kFlash + 1 ? n - 2 : n - 1];
    exact += Exact(measured_[n].tx, measured_[n].ty, path[n], before);
  }
  EXPECT_GE(exact, (kFrames - 2) * 98 / 100);
  // Where each delivered frame's content sits: its camera position plus its
  // whole-pixel correction. The flash shows nothing to place.
  std::vector<double> inX, inY, outX, outY;
  std::vector<int> frames;
  for (const Delivered& d : delivered_) {
    if (d.frame == kFlash) continue;
    frames.push_back(d.frame);
    inX.push_back(path[d.frame].x);
    inY.push_back(path[d.frame].y);
    outX.push_back(path[d.frame].x + d.dx);
    outY.push_back(path[d.frame].y + d.dy);
  }
  // No frame jumps against the one before it by more than half the input's
  // largest step (12), the last ones that only the drain delivers included.
  for (size_t i = 1; i < frames.size(); ++i) {
    const double pan = (frames[i] / 2) - (frames[i - 1] / 2);
    EXPECT_LE(std::fabs(outX[i] - outX[i - 1] - pan), 6.0) << "frame " << frames[i];
    EXPECT_LE(std::fabs(outY[i] - outY[i - 1]), 6.0) << "frame " << frames[i];
  }
  const double before = std::hypot(Jitter(inX), Jitter(inY)), after = std::hypot(Jitter(outX), Jitter(outY));
  EXPECT_LE(after, 1.0) << "input jitter " << before;
  EXPECT_LE(after, 0.2 * before) << "input jitter " << before;
}

TEST_F(ShakyClip, SpliceIsACutAndASpriteDoesNotPullTheFit) {
  const Still a(480, 400, 31), b(480, 400, 77, 60, 0.6);
  const std::vector<Camera> path = ShakyPath(true);
  Frame f(kW, kH);
  for (int n = 0; n < 60; ++n) {
    f.Crop(n < 40 ? a : b, path[n].x, path[n].y);
    // A sprite over a fifth of the picture moving its own way.
    const uint32_t sx = 40 + 3 * n % 120, sy = 60;
    for (uint32_t y = 0; y < 120; ++y)
      for (uint32_t x = 0; x < 128; ++x) f.Y[(sy + y) * kW + sx + x] = b.At(x + 2 * n % 50, y + 250);
    Feed(f, n);
  }
  for (int n = 1; n < 60; ++n) EXPECT_EQ(measured_[n].cut, n == 40) << n;
  int exact = 0, counted = 0;
  for (int n = 1; n < 60; ++n) {
    if (n == 40) continue;
    ++counted;
    exact += Exact(measured_[n].tx, measured_[n].ty, path[n], path[n - 1]);
  }
  EXPECT_GE(exact, counted * 90 / 100);
}

}  // namespace
}  // namespace TalZorvex
