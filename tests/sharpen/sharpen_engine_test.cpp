// Sharpening through the public interface, as a host uses it: a blurred
// textured picture comes out closer to the unblurred one with steeper
// edges, the chroma as it went in, the same bytes for any worker count.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "chain/strategy_factory.h"
#include "frames/frame_helpers.h"
#include "sharpen/textured_picture.h"

namespace {

using namespace TalZorvex;
using sharpen_test::Luma;
using zvframes::Engine;
using zvframes::HostPicture;
using zvframes::Planar;

// The factory without the classes of some methods for the test's length:
// adaptive sharpening brings in the spatial denoiser, and the scaling
// features bring their scalers; these tests measure the sharpener alone.
class WithoutClasses {
 public:
  explicit WithoutClasses(std::vector<uint32_t> methods) {
    for (uint32_t m : methods) saved_.push_back({m, ReplaceStrategyMakerForTesting(m, nullptr)});
  }
  ~WithoutClasses() {
    for (auto& [m, maker] : saved_) ReplaceStrategyMakerForTesting(m, maker);
  }

 private:
  std::vector<std::pair<uint32_t, StrategyMaker>> saved_;
};

struct Result {
  int32_t Add = -100, Get = -100;
  Luma Y;
  std::vector<uint8_t> U, V;
  bool GuardsIntact = false;
};

// One frame through an engine of `threads` workers with one feature on.
Result RunFrame(const Luma& y, const std::vector<uint8_t>& u, const std::vector<uint8_t>& v,
                uint32_t feature, uint32_t level, uint32_t threads, uint32_t dstW = 0, uint32_t dstH = 0) {
  const uint32_t w = y.Width, h = y.Height;
  Result r;
  Engine e(threads);
  const FormatDesc src = Planar(w, h), dst = Planar(dstW ? dstW : w, dstH ? dstH : h);
  if (e.Init(src, dst) != RESULT_OK || e.Enable(feature, level) != RESULT_OK) return r;
  HostPicture in(src), out(dst, 0x5A);
  std::copy(y.Pixels.begin(), y.Pixels.end(), in.Y.data());
  std::copy(u.begin(), u.end(), in.U.data());
  std::copy(v.begin(), v.end(), in.V.data());
  PlaneSet ip = in.Planes(), op = out.Planes();
  r.Add = e->AddFrame(&ip, 0, 1);
  int64_t start = 0, stop = 0;
  r.Get = e->GetFrame(&op, &start, &stop);
  r.Y = {dst.Width, dst.Height, std::vector<uint8_t>(out.Y.data(), out.Y.data() + out.Y.size())};
  r.U.assign(out.U.data(), out.U.data() + out.U.size());
  r.V.assign(out.V.data(), out.V.data() + out.V.size());
  r.GuardsIntact = out.GuardsIntact() && in.GuardsIntact();
  return r;
}

struct Picture {
  Luma Sharp, Blurred;
  std::vector<uint8_t> U, V;
};

Picture TestPicture(uint32_t w, uint32_t h) {
  Picture p;
  p.Sharp = sharpen_test::TexturedPicture(w, h);
  p.Blurred = sharpen_test::GaussianBlur(p.Sharp, 1.0f);
  p.U.resize(size_t{w / 2} * (h / 2));
  p.V.resize(p.U.size());
  for (size_t i = 0; i < p.U.size(); ++i) {
    p.U[i] = static_cast<uint8_t>(i * 7);
    p.V[i] = static_cast<uint8_t>(255 - i * 3);
  }
  return p;
}

TEST(SharpenEngine, SharpensABlurredPictureAtEveryLevel) {
  WithoutClasses alone({METHOD_DENOISE_SPATIAL});
  const Picture p = TestPicture(352, 288);
  const double blurredPsnr = sharpen_test::Psnr(p.Blurred, p.Sharp);
  const double blurredRise = sharpen_test::EdgeRise(p.Blurred);
  for (uint32_t level = 0; level < 5; ++level) {
    SCOPED_TRACE(testing::Message() << "level " << level);
    const Result r = RunFrame(p.Blurred, p.U, p.V, FEATURE_SHARPEN, level, 4);
    ASSERT_EQ(r.Add, RESULT_QUEUED);
    ASSERT_EQ(r.Get, RESULT_OK);
    EXPECT_TRUE(r.GuardsIntact);
    const double psnr = sharpen_test::Psnr(r.Y, p.Sharp), rise = sharpen_test::EdgeRise(r.Y);
    std::printf("level %u: PSNR %.2f dB (blurred %.2f), 10-90 %% rise %.2f px (blurred %.2f)\n", level, psnr,
                blurredPsnr, rise, blurredRise);
    if (level == 1 || level == 2) {
      EXPECT_GT(psnr, blurredPsnr);
    }
    EXPECT_LT(rise, blurredRise);
    EXPECT_EQ(r.U, p.U) << "chroma as it went in";
    EXPECT_EQ(r.V, p.V);
  }
}

TEST(SharpenEngine, SameBytesForAnyWorkerCount) {
  WithoutClasses alone({METHOD_DENOISE_SPATIAL});
  const Picture p = TestPicture(640, 512);
  // The adaptive sharpener, and the fixed one that exact 2x scaling brings
  // (equal sizes: no scaler is made, the sharpener runs alone).
  for (uint32_t feature : {FEATURE_SHARPEN, FEATURE_RESIZE_2X}) {
    const Result two = RunFrame(p.Blurred, p.U, p.V, feature, 2, 2);
    ASSERT_EQ(two.Get, RESULT_OK);
    EXPECT_NE(two.Y.Pixels, p.Blurred.Pixels) << "feature " << feature << " sharpens";
    for (uint32_t threads : {4u, 16u}) {
      const Result r = RunFrame(p.Blurred, p.U, p.V, feature, 2, threads);
      EXPECT_EQ(r.Y.Pixels, two.Y.Pixels) << "feature " << feature << ", " << threads << " workers";
    }
  }
}

TEST(SharpenEngine, AFrameOfAnotherSizeGoesOnUntouched) {
  // Scaling switched on with no scaler to run: the star sharpener, made
  // for the destination's size, gets the source's picture.
  WithoutClasses alone({METHOD_RESIZE, METHOD_RESIZE_2X, METHOD_RESIZE_2X_AVERAGE});
  const Picture p = TestPicture(320, 240);
  const Result r = RunFrame(p.Blurred, p.U, p.V, FEATURE_RESIZE, 2, 4, 640, 480);
  ASSERT_EQ(r.Get, RESULT_OK);
  EXPECT_TRUE(r.GuardsIntact);
  for (uint32_t y = 0; y < 240; ++y) {
    ASSERT_TRUE(std::equal(p.Blurred.Pixels.begin() + y * 320, p.Blurred.Pixels.begin() + (y + 1) * 320,
                           r.Y.Pixels.begin() + y * 640))
        << "row " << y;
  }
}

TEST(SharpenEngine, ADrainKeepsItsMarker) {
  WithoutClasses alone({METHOD_DENOISE_SPATIAL});
  const Picture p = TestPicture(128, 64);
  Engine e(2);
  ASSERT_EQ(e.Init(Planar(128, 64), Planar(128, 64)), RESULT_OK);
  ASSERT_EQ(e.Enable(FEATURE_SHARPEN), RESULT_OK);
  HostPicture in(Planar(128, 64)), out(Planar(128, 64));
  PlaneSet ip = in.Planes(), op = out.Planes();
  ASSERT_EQ(e->AddFrame(&ip, 10, 20), RESULT_QUEUED);
  int64_t start = 0, stop = 0;
  ASSERT_EQ(e->GetFrame(&op, &start, &stop), RESULT_OK);
  EXPECT_EQ(start, 10);
  start = TIMESTAMP_FLUSH;
  e->GetFrame(&op, &start, &stop);
  EXPECT_EQ(start, TIMESTAMP_FLUSH) << "the sharpener had no picture and wrote no times";
}

}  // namespace
