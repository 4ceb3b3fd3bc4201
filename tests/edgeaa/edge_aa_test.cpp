// The edge anti-aliasing strategy: bands against a whole-frame run, edges
// against their supersampled truth, and the frame records.
#include <gtest/gtest.h>

#include <cmath>

#include "edge_fixture.h"
#include "filters/edgeaa/edge_aa.h"

namespace TalZorvex {
namespace {

// Checks the edge smoothing at two levels: RunBands drives the direction and smoothing passes
// directly, while the EdgeAAStrategy fixture goes through CYV12EdgeAA's Process. The band test
// takes a one-band run as reference, so wrong rows used at a seam show up as a byte difference.
// Edge draws an aliased picture together with its supersampled truth, and Rmse measures how much
// of the gap the smoothing closes. The strategy tests need the Init done in SetUp and read their
// results through the destination FrameDesc; the flag test joins both levels by comparing Process
// with RunBands.
TEST(EdgeAABands, AnyNumberOfBandsGivesTheWholeFramesBytes) {
  uint32_t s = 5;
  const Luma in = Luma::From(203, 512, [&s](uint32_t x, uint32_t y) {
    s = s * 1103515245u + 12345u;
    const double v = 128 + 70 * std::sin(x * 0.13 + y * 0.07) * std::cos(y * 0.05 - x * 0.02);
    // The sine product keeps v within 58 to 198 and the top three bits of s add 0 to 7, so the sum
    // stays inside a byte.
    return uint8_t(v + (s >> 29));
  });
  for (const EdgeTier& tier : kEdgeTiers)
    for (bool widen : {false, true}) {
      const Luma one = RunBands(in, 1, widen, tier);
      for (uint32_t count : {2u, 4u, 16u}) {
        const Luma many = RunBands(in, count, widen, tier);
        for (uint32_t y = 0; y < in.H; ++y)
          for (uint32_t x = 0; x < in.W; ++x)
            if (many.At(x, y) != one.At(x, y)) {
              ADD_FAILURE() << tier.Name << ", " << count << " bands, widen " << widen << ": first difference at row "
                            << y << " col " << x;
              // Ends the outer loop too, so one combination reports one pixel. ADD_FAILURE does
              // not return, so the remaining band counts still run.
              y = in.H;
              break;
            }
      }
    }
}

// A straight edge at an angle, point-sampled (aliased) and as its 8x8
// supersampled truth.
void Edge(double degrees, int contrast, Luma* sampled, Luma* truth) {
  const double a = degrees * 3.141592653589793 / 180, nx = -std::sin(a), ny = std::cos(a);
  const double cx = sampled->W / 2.0, cy = sampled->H / 2.0;
  // Signed distance to the line through the picture's centre, with (nx, ny) as its unit normal. A
  // point exactly on the line counts as the dark side.
  auto side = [&](double x, double y) { return (x - cx) * nx + (y - cy) * ny > 0; };
  for (uint32_t y = 0; y < sampled->H; ++y)
    for (uint32_t x = 0; x < sampled->W; ++x) {
      sampled->At(x, y) = uint8_t(100 + (side(x + 0.5, y + 0.5) ? contrast : 0));
      int in = 0;
      for (int sy = 0; sy < 8; ++sy)
        for (int sx = 0; sx < 8; ++sx) in += side(x + (sx + 0.5) / 8, y + (sy + 0.5) / 8);
      // With contrast 40, a half-covered pixel has 32 of its 64 sub-samples inside and becomes 100
      // + 40 * 32 / 64 = 120.
      truth->At(x, y) = uint8_t(std::lround(100 + contrast * in / 64.0));
    }
}

// Runs over the stored bytes, padding included, so both pictures need the same size and pitch. The
// byte differences are computed as int and keep their sign.
double Rmse(const Luma& a, const Luma& b) {
  double sum = 0;
  for (size_t i = 0; i < a.Pixels.size(); ++i) sum += (a.Pixels[i] - b.Pixels[i]) * double(a.Pixels[i] - b.Pixels[i]);
  return std::sqrt(sum / a.Pixels.size());
}

TEST(EdgeAAQuality, AliasedEdgesMoveTowardsTheirTruth) {
  for (double angle : {10.0, 25.0, 60.0, 80.0})
    for (int contrast : {40, 80}) {
      Luma sampled(96, 96), truth(96, 96);
      Edge(angle, contrast, &sampled, &truth);
      const Luma out = RunBands(sampled, 1, false);
      const double before = Rmse(sampled, truth), after = Rmse(out, truth);
      // Not getting worse is not enough: the error has to drop by at least 30 percent.
      EXPECT_LE(after, 0.7 * before) << angle << " degrees, contrast " << contrast << ": " << before << " -> "
                                     << after;
    }
}

class EdgeAAStrategy : public ::testing::Test {
 protected:
  static constexpr uint32_t kW = 64, kH = 48;
  // A fatal failure here makes GoogleTest skip the test body, so Process is not reached after a
  // failed Init.
  void SetUp() override {
    InitParams p{};
    p.Source = FormatDesc{kW, kW, kH, 0, 0, FORMAT_PLANAR420};
    p.Destination = p.Source;
    s_.OutputSide = 0;
    ASSERT_EQ(s_.Init(&p), RESULT_OK);
  }
  CYV12EdgeAA s_{0x20};
};

TEST_F(EdgeAAStrategy, CompletesTheDestinationAndHandsChromaOn) {
  s_.Method = 0x20;
  Luma y = Luma::From(kW, kH, [](uint32_t x, uint32_t r) { return x < 5 + r / 2 ? 140 : 100; });
  std::vector<uint8_t> u(kW * kH / 4, 128), v(u);
  // dst starts without a luma plane, so the strategy has to supply OwnLuma; the pitch test below
  // lends a plane instead.
  FrameDesc src{y.Pixels.data(), u.data(), v.data(), kW, kH, kW, kW / 2, 0x2, 10, 20}, dst{};
  BandRect band{0, 0, kW, kH};
  ASSERT_EQ(s_.Process(1, &src, &dst, &band, &band, 0), RESULT_OK);
  EXPECT_EQ(dst.Y, s_.OwnLuma);
  EXPECT_EQ(dst.PitchY, kW);
  // Pointers are compared, not contents: the destination must refer to the source's own chroma
  // planes.
  EXPECT_EQ(dst.U, u.data());
  EXPECT_EQ(dst.V, v.data());
  EXPECT_EQ(dst.PitchUV, kW / 2);
  // The source's 0x2 is kept and 0x20, the value given to Method, is added.
  EXPECT_EQ(dst.Flags, 0x22u);
  EXPECT_EQ(dst.Start, 10);
  EXPECT_EQ(dst.Stop, 20);
  // A drain: -2 and the destination's drain time untouched.
  FrameDesc none{}, drained{};
  drained.Start = TIMESTAMP_FLUSH;
  EXPECT_EQ(s_.Process(1, &none, &drained, &band, &band, 0), RESULT_INVALID_ARG);
  EXPECT_EQ(drained.Start, TIMESTAMP_FLUSH);
  EXPECT_EQ(drained.Y, nullptr);
  // A band below the picture does nothing.
  BandRect past{0, kH, kW, kH + 16};
  FrameDesc dst2{};
  EXPECT_EQ(s_.Process(1, &src, &dst2, &past, &past, 0), RESULT_OK);
}

TEST_F(EdgeAAStrategy, PitchEqualToWidthAndAPitchThatGrows) {
  // The same picture at pitch 64, then at pitch 160 into a lent plane: the
  // per-worker planes follow, and the output is the same.
  Luma y = Luma::From(kW, kH, [](uint32_t x, uint32_t r) { return uint8_t((x * 37 + r * 11) % 160 + 40); });
  std::vector<uint8_t> u(kW * kH / 4, 128), v(u);
  FrameDesc src{y.Pixels.data(), u.data(), v.data(), kW, kH, kW, kW / 2, 0xA, 0, 0}, dst{};
  BandRect band{0, 0, kW, kH};
  ASSERT_EQ(s_.Process(1, &src, &dst, &band, &band, 0), RESULT_OK);
  // Taken before the second call, so the reference does not depend on what later happens to the
  // strategy's own plane.
  const std::vector<uint8_t> first(s_.OwnLuma, s_.OwnLuma + kW * kH);
  Luma wide(kW, kH, 160);
  // Copied row by row because the pitches differ; columns 64 to 159 keep the zeros of the
  // constructor.
  for (uint32_t r = 0; r < kH; ++r) std::memcpy(&wide.At(0, r), &y.At(0, r), kW);
  std::vector<uint8_t> lent(160 * kH, 0);
  FrameDesc src2{wide.Pixels.data(), u.data(), v.data(), kW, kH, 160, kW / 2, 0xA, 0, 0};
  FrameDesc dst2{lent.data(), nullptr, nullptr, kW, kH, 160, 0, 0, 0, 0};
  ASSERT_EQ(s_.Process(1, &src2, &dst2, &band, &band, 0), RESULT_OK);
  for (uint32_t r = 0; r < kH; ++r)
    ASSERT_EQ(0, std::memcmp(&lent[r * 160], &first[r * kW], kW)) << r;
}

// The widening runs only on frames that were both deblocked (0x2) and
// spatially denoised (0x8).
TEST_F(EdgeAAStrategy, WidensOnlyAfterDeblockingAndSpatialDenoising) {
  const Luma y = Photo(kW, kH, 3);
  const Luma plain = RunBands(y, 1, false), widened = RunBands(y, 1, true);
  // Without a visible difference between the two references, the flag rows below would pass
  // whichever path ran.
  ASSERT_NE(plain.Pixels, widened.Pixels) << "a picture the widening changes";
  std::vector<uint8_t> u(kW * kH / 4, 128), v(u);
  const struct {
    uint32_t flags;
    bool widen;
  } rows[] = {{0x0, false}, {0x2, false}, {0x8, false}, {0xA, true}, {0xE, true}};
  // 0xE carries 0x4 besides the two required bits, which must not stop the widening.
  for (const auto& r : rows) {
    FrameDesc src{const_cast<uint8_t*>(y.Pixels.data()), u.data(), v.data(), kW, kH, kW, kW / 2, r.flags, 0, 0},
        dst{};
    BandRect band{0, 0, kW, kH};
    ASSERT_EQ(s_.Process(1, &src, &dst, &band, &band, 0), RESULT_OK);
    // Reads kH rows without gaps, which relies on the strategy's own plane having a pitch of kW.
    const std::vector<uint8_t> out(dst.Y, dst.Y + kW * kH);
    EXPECT_EQ(out, (r.widen ? widened : plain).Pixels) << "flags " << r.flags;
  }
}

}  // namespace
}  // namespace TalZorvex
