// The logo overlay: the cubic B-spline and the BGR24 conversion that build
// the logo picture, where the logo lands and how it blends, and its bands
// drawn by several workers at once.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <thread>
#include <vector>

#include "chain/strategy_factory.h"
#include "filters/logo/img_logo.h"
#include "filters/logo/logo_image.h"
#include "filters/logo/logo_picture.h"
#include "frames/frame_helpers.h"

namespace {

using namespace TalZorvex;
using zvframes::GuardedPlane;

// The expected values follow the cubic B-spline's two pieces: 2/3 - t^2 + |t|^3 / 2 up to |t| = 1,
// then (2 - |t|)^3 / 6 up to |t| = 2, and zero beyond. At t = 0.5 that is 2/3 - 1/4 + 1/16 =
// 23/48, and at 1.5 it is 0.125 / 6 = 1/48. Both signs are tried because the weight depends on
// distance only.
TEST(CubicBSplineWeight, Values) {
  const struct {
    float t, weight;
  } cases[] = {{0.0f, 4.0f / 6}, {1.0f, 1.0f / 6}, {-1.0f, 1.0f / 6}, {0.5f, 23.0f / 48}, {-0.5f, 23.0f / 48},
               {1.5f, 1.0f / 48}, {2.0f, 0.0f},     {-2.0f, 0.0f},      {2.5f, 0.0f},         {-3.0f, 0.0f}};
  for (const auto& c : cases) EXPECT_NEAR(CubicBSplineWeight(c.t), c.weight, 1e-6f) << c.t;
  // The four taps around any position sum to one.
  for (float d = 0.0f; d < 1.0f; d += 0.0625f) {
    float sum = 0.0f;
    // The taps sit at distances d + 1, d, d - 1 and d - 2, which covers the whole support for d in
    // [0, 1). At d = 0 they give 1/6 + 4/6 + 1/6 + 0. A sum other than one would brighten or
    // darken a resampled logo.
    for (int n = -1; n <= 2; ++n) sum += CubicBSplineWeight(d - static_cast<float>(n));
    EXPECT_NEAR(sum, 1.0f, 1e-6f) << d;
  }
}

TEST(Bgr24ToYv12, WorkedExamples) {
  const struct {
    uint8_t b, g, r, y, cb, cr;
  } cases[] = {
      {0, 0, 0, 16, 128, 128},     {255, 255, 255, 235, 128, 128}, {0, 0, 255, 81, 90, 239},
      {0, 255, 0, 144, 54, 34},    {255, 0, 0, 40, 239, 110},     {100, 100, 100, 101, 128, 128},
  };
  for (const auto& c : cases) {
    // Four equal pixels make a 2x2 block, so the one chroma sample has a single right answer
    // however the block's pixels are combined. The pitch is 6 bytes, two pixels of three bytes
    // with no padding.
    const uint8_t px[12] = {c.b, c.g, c.r, c.b, c.g, c.r, c.b, c.g, c.r, c.b, c.g, c.r};
    uint8_t y[4], cb, cr;
    Bgr24ToYv12(px, 6, 2, 2, {y, &cb, &cr, 2, 1});
    // For grey 100 the luma is ((220 * 100) >> 8) + 16 = 85 + 16 = 101. The first and the last
    // pixel are both checked, so a mistake in stepping along a row or to the next row shows up.
    EXPECT_EQ(y[0], c.y);
    EXPECT_EQ(y[3], c.y);
    EXPECT_EQ(cb, c.cb) << int(c.b) << "," << int(c.g) << "," << int(c.r);
    EXPECT_EQ(cr, c.cr);
  }
}

TEST(Bgr24ToYv12, NegativeHeightReadsBottomUpAndOddEdgesAreLeft) {
  // Three rows of three pixels: row r all grey 40 r.
  std::vector<uint8_t> src(3 * 9);
  // The rows in memory hold 40, 80 and 120, all different, so the order in which they are read can
  // be told from the output.
  for (int r = 0; r < 3; ++r) std::fill(src.begin() + 9 * r, src.begin() + 9 * r + 9, static_cast<uint8_t>(40 * (r + 1)));
  GuardedPlane y(3, 3, 0xEE), cb(2, 1, 0xEE), cr(2, 1, 0xEE);
  // The negative height makes the last row in memory the first one written. The output planes
  // start at 0xEE, a value no converted pixel here takes, so samples that were left alone can be
  // recognised.
  Bgr24ToYv12(src.data(), 9, 3, -3, {y.data(), cb.data(), cr.data(), 3, 2});
  // From the top these are 119, 84 and 50, for the greys 120, 80 and 40.
  const uint8_t want[3] = {((220 * 120) >> 8) + 16, ((220 * 80) >> 8) + 16, ((220 * 40) >> 8) + 16};
  for (int r = 0; r < 3; ++r) {
    EXPECT_EQ(y.data()[3 * r], want[r]);
    EXPECT_EQ(y.data()[3 * r + 2], 0xEE) << "the odd last column";
  }
  // Three columns and three rows hold only one complete 2x2 block, so one chroma sample is written
  // and its right neighbour keeps the fill. The chroma planes are a single row high, so a sample
  // for the odd third row would land in the guard bytes.
  EXPECT_EQ(cb.data()[0], 128);
  EXPECT_EQ(cb.data()[1], 0xEE);
  EXPECT_TRUE(y.GuardsIntact() && cb.GuardsIntact() && cr.GuardsIntact());
}

// Source and destination are the same 4:2:0 format and size, so Init sees a chain that neither
// scales nor converts.
InitParams Destination(uint32_t w, uint32_t h) {
  InitParams p = {};
  p.Source = {w, w, h, w, h, FORMAT_PLANAR420};
  p.Destination = p.Source;
  return p;
}

// The expected positions fit a right edge at 96% of the region's width and a top at 4% of its
// height, truncated and then made even: for 1080 rows, 43.2 becomes 43 and then 42. Even positions
// matter because chroma has half the resolution, and an odd one would fall between two chroma
// samples.
TEST(ImgLogo, SizeAndPlacement) {
  const struct {
    uint32_t width, height, logoWidth, logoHeight;
    int32_t x, y;
  } cases[] = {
      {1920, 1080, 208, 80, 1634, 42},  // trunc(1843.2 - 208) = 1635, bit 0 cleared
      {832, 480, 208, 80, 590, 18},     // a quarter of the width reaches the logo's own size
      {416, 240, 104, 40, 294, 8},
      {640, 360, 160, 62, 454, 14},
      {721, 481, 180, 70, 512, 18},     // the region is made even: 722 x 482
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    CImgLogo logo(METHOD_LOGO);
    // The constructor already sets the full width, and Init then shrinks it for small regions: 416
    // / 4 = 104 replaces 208.
    EXPECT_EQ(logo.LogoWidth, LOGO_WIDTH);
    const InitParams p = Destination(c.width, c.height);
    ASSERT_EQ(logo.Init(&p), RESULT_OK);
    EXPECT_EQ(logo.Region.Right, int32_t(c.width + (c.width & 1)));
    EXPECT_EQ(logo.Region.Bottom, int32_t(c.height + (c.height & 1)));
    EXPECT_EQ(logo.LogoWidth, c.logoWidth);
    EXPECT_EQ(logo.LogoHeight, c.logoHeight);
    int32_t x, y;
    logo.Placement(logo.Region.Right, logo.Region.Bottom, &x, &y);
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
    EXPECT_EQ(logo.OutputPlanes, 0u) << "drawn in place";
  }
}

// A frame with every plane at its own pitch and guard bytes.
struct Frame {
  // Pitch is wider than the picture by 6 bytes and is initialised before the planes. The chroma
  // planes are w / 2 + 3 bytes wide, which equals Pitch / 2 for odd widths too, so Desc can derive
  // their pitch.
  uint32_t Width, Height, Pitch;
  GuardedPlane Y, U, V;
  Frame(uint32_t w, uint32_t h, uint8_t luma, uint8_t chroma)
      : Width(w), Height(h), Pitch(w + 6), Y(w + 6, h, luma), U(w / 2 + 3, h / 2, chroma), V(w / 2 + 3, h / 2, chroma) {}
  // The descriptor borrows the planes' pointers, so the Frame must outlive it. The last three
  // values are the flags and the start and stop times that the tests look for again in the
  // destination.
  FrameDesc Desc() { return {Y.data(), U.data(), V.data(), Width, Height, Pitch, Pitch / 2, 0x10, 5, 6}; }
  bool Intact() const { return Y.GuardsIntact() && U.GuardsIntact() && V.GuardsIntact(); }
  uint8_t Luma(uint32_t x, uint32_t y) const { return Y.data()[y * Pitch + x]; }
  uint8_t Cb(uint32_t x, uint32_t y) const { return U.data()[y * (Pitch / 2) + x]; }
};

// The chain's bands, run on count workers at once.
void Draw(CImgLogo& logo, FrameDesc* src, FrameDesc* dst, uint32_t count) {
  // Bands start on even rows so that two workers never share a chroma row. Rounding down leaves a
  // remainder, which the last band takes: 1080 rows over 16 workers give fifteen bands of 66 and a
  // last one of 90.
  const uint32_t h = (src->Height / count) & ~1u;
  std::vector<BandRect> bands;
  for (uint32_t i = 0; i < count; ++i) bands.push_back({0, i * h, src->Width, i + 1 == count ? src->Height : (i + 1) * h});
  std::vector<std::thread> workers;
  for (uint32_t i = 0; i < count; ++i) {
    // The index is captured by value because the loop goes on changing it while the workers run.
    // The bands are all in the vector before the first thread starts, so their addresses stay put.
    workers.emplace_back([&, i] { EXPECT_EQ(logo.Process(SPLIT_OFF, src, dst, &bands[i], &bands[i], i), RESULT_OK); });
  }
  for (std::thread& t : workers) t.join();
}

// A uniform logo: luma 100 over frame luma 200 gives trunc(0.7 x 100 +
// 0.3 x 200) = 130, and chroma blends the same way; only the logo's area
// changes; a transparent logo changes nothing.
TEST(ImgLogo, BlendInsideTheLogoOnly) {
  const struct {
    uint8_t logoLuma, frameLuma, blended;
  } cases[] = {{100, 200, 130}, {200, 100, 170}, {26, 255, 94}, {255, 0, 178}, {25, 200, 200}, {0, 7, 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.logoLuma) << " over " << int(c.frameLuma));
    CImgLogo logo(METHOD_LOGO);
    const InitParams p = Destination(1920, 1080);
    ASSERT_EQ(logo.Init(&p), RESULT_OK);
    // The fill has to follow Init, which sets up the logo picture. Luma comes first, 208 x 80
    // bytes, then the two quarter-size chroma planes, together half as many bytes again.
    std::memset(logo.LogoPlanes, c.logoLuma, 208 * 80);
    std::memset(logo.LogoPlanes + 208 * 80, 60, 208 * 80 / 2);
    Frame f(1920, 1080, c.frameLuma, 160);
    FrameDesc src = f.Desc(), dst = {};
    Draw(logo, &src, &dst, 4);
    // Luma alone decides whether a logo pixel is drawn, and its chroma follows: 25 leaves the
    // frame as it was, 26 blends. The blended chroma is (420 + 480) / 10 = 90.
    const bool opaque = c.logoLuma >= 26;
    EXPECT_EQ(f.Luma(1634, 42), c.blended);
    EXPECT_EQ(f.Luma(1634 + 207, 42 + 79), c.blended);
    EXPECT_EQ(f.Cb(817, 21), opaque ? (7 * 60 + 3 * 160) / 10 : 160);
    EXPECT_EQ(f.Cb(817 + 103, 21 + 39), opaque ? (7 * 60 + 3 * 160) / 10 : 160);
    // One point just outside each edge: left, above, right (1634 + 208) and below (42 + 80).
    for (auto [x, y] : {std::pair{1633, 42}, {1634, 41}, {1842, 42}, {1634, 122}}) {
      EXPECT_EQ(f.Luma(x, y), c.frameLuma) << x << "," << y;
    }
    EXPECT_EQ(f.Cb(816, 21), 160);
    EXPECT_EQ(f.Cb(817, 61), 160);
    EXPECT_TRUE(f.Intact());
    // Drawn in place: the destination carries the source planes on.
    EXPECT_EQ(dst.Y, src.Y);
    EXPECT_EQ(dst.U, src.U);
    EXPECT_EQ(dst.Flags, 0x10u | METHOD_LOGO);
    EXPECT_EQ(dst.Start, 5);
  }
}

// The built-in logo on frames of several sizes: the same bytes from 1, 2
// and 16 workers, each writing only its own band, frames smaller than the
// region clipped, nothing outside the planes touched.
TEST(ImgLogo, BandsClippingAndWorkers) {
  // The pairs make the region equal to the frame, larger, smaller, or one row taller than an
  // odd-height frame. At 64x32 with 16 workers each band is only two rows, the smallest an even
  // split allows.
  const struct {
    uint32_t regionWidth, regionHeight, width, height;
  } cases[] = {{1920, 1080, 1920, 1080}, {416, 240, 416, 240}, {1920, 1080, 640, 360},
               {640, 360, 1920, 1080},   {722, 482, 722, 481}, {64, 32, 64, 32}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.regionWidth << "x" << c.regionHeight << " on " << c.width << "x" << c.height);
    std::vector<std::vector<uint8_t>> results;
    for (uint32_t workers : {1u, 2u, 16u}) {
      CImgLogo logo(METHOD_LOGO);
      const InitParams p = Destination(c.regionWidth, c.regionHeight);
      ASSERT_EQ(logo.Init(&p), RESULT_OK);
      Frame f(c.width, c.height, 0, 0);
      // Reseeding for each worker count gives all three runs the same starting picture, without
      // which their results could not be compared. The fill covers the pitch padding as well, so a
      // stray write there also shows as a difference.
      std::mt19937 rng(9);
      for (GuardedPlane* plane : {&f.Y, &f.U, &f.V}) {
        for (size_t i = 0; i < plane->size(); ++i) plane->data()[i] = static_cast<uint8_t>(rng());
      }
      FrameDesc src = f.Desc(), dst = {};
      Draw(logo, &src, &dst, workers);
      EXPECT_TRUE(f.Intact());
      std::vector<uint8_t> bytes(f.Y.data(), f.Y.data() + f.Y.size());
      bytes.insert(bytes.end(), f.U.data(), f.U.data() + f.U.size());
      bytes.insert(bytes.end(), f.V.data(), f.V.data() + f.V.size());
      results.push_back(bytes);
    }
    EXPECT_TRUE(results[1] == results[0]);
    EXPECT_TRUE(results[2] == results[0]);
  }
}

TEST(ImgLogo, OneBandWritesOnlyItsRows) {
  CImgLogo logo(METHOD_LOGO);
  const InitParams p = Destination(832, 480);
  ASSERT_EQ(logo.Init(&p), RESULT_OK);
  Frame f(832, 480, 128, 128), whole(832, 480, 128, 128);
  FrameDesc src = f.Desc(), dst = {}, wsrc = whole.Desc(), wdst = {};
  // Bottom is exclusive. For an 832x480 region the logo covers rows 18 to 97, so the band 50 to 79
  // cuts through its middle, with logo rows above and below that must stay undrawn.
  BandRect band = {0, 50, 832, 80}, all = {0, 0, 832, 480};
  ASSERT_EQ(logo.Process(SPLIT_OFF, &src, &dst, &band, &band, 1), RESULT_OK);
  ASSERT_EQ(logo.Process(SPLIT_OFF, &wsrc, &wdst, &all, &all, 0), RESULT_OK);
  int changed = 0;
  for (uint32_t y = 0; y < 480; ++y) {
    for (uint32_t x = 0; x < 832; ++x) {
      const bool inside = y >= 50 && y < 80;
      ASSERT_EQ(f.Luma(x, y), inside ? whole.Luma(x, y) : 128) << x << "," << y;
      changed += f.Luma(x, y) != 128;
    }
  }
  // Luma rows 50 to 79 correspond to chroma rows 25 to 39.
  for (uint32_t y = 0; y < 240; ++y) {
    for (uint32_t x = 0; x < 416; ++x) ASSERT_EQ(f.Cb(x, y), y >= 25 && y < 40 ? whole.Cb(x, y) : 128);
  }
  EXPECT_GT(changed, 0) << "the built-in logo has opaque pixels in these rows";
}

TEST(ImgLogo, ChecksAndLifecycle) {
  CImgLogo logo(METHOD_LOGO);
  EXPECT_EQ(logo.Init(nullptr), RESULT_INVALID_ARG);
  Frame f(640, 360, 128, 128);
  FrameDesc src = f.Desc(), dst = {}, none = {};
  BandRect band = {0, 0, 640, 360};
  EXPECT_EQ(logo.Process(SPLIT_OFF, nullptr, &dst, &band, &band, 0), RESULT_INVALID_ARG);
  // A descriptor without planes is refused just like a null one, even before Init.
  EXPECT_EQ(logo.Process(SPLIT_OFF, &none, &dst, &band, &band, 0), RESULT_INVALID_ARG);
  // Not active before Init and after Uninit: nothing drawn, times copied.
  const InitParams p = Destination(640, 360);
  EXPECT_EQ(logo.Process(SPLIT_OFF, &src, &dst, &band, &band, 0), RESULT_OK);
  ASSERT_EQ(logo.Init(&p), RESULT_OK);
  EXPECT_EQ(logo.Uninit(), RESULT_OK);
  EXPECT_EQ(logo.Active, 0u);
  EXPECT_EQ(logo.Process(SPLIT_OFF, &src, &dst, &band, &band, 0), RESULT_OK);
  EXPECT_EQ(dst.Stop, 6);
  // Both inactive calls used this frame, so one pass over its luma, padding included, covers them
  // together.
  for (size_t i = 0; i < f.Y.size(); ++i) ASSERT_EQ(f.Y.data()[i], 128);

  IStrategy* made = CreateStrategy(METHOD_LOGO);
  EXPECT_NE(dynamic_cast<CImgLogo*>(made), nullptr);
  // The object came from the factory and is given back through Release, not delete.
  made->Release();
  const FormatDesc fmt = {1920, 1920, 1080, 1920, 1080, FORMAT_PLANAR420};
  EXPECT_EQ(DefaultMethodMask(&fmt, &fmt) & METHOD_LOGO, 0u) << "no chain asks for it";
}

}  // namespace
