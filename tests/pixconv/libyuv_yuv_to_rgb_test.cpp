// YUV to RGB against an independent library: libyuv's BT.601 limited-range
// conversion. Measured over every (Y, U, V), no channel of either
// computation here is further from libyuv's than
//   table form:  B 3, G 1, R 1
//   vector form: B 5, G 3, R 3
// (libyuv rounds its sums where both forms here floor, and its luma gain and
// chroma weights differ slightly from theirs).
// Over random pictures the packed layouts and NV12 agree as closely, and the
// RGB24, RGB565 and RGB555 writers pack equal B, G, R as libyuv does.
#include <gtest/gtest.h>
#include <libyuv.h>

#include <array>
#include <vector>

#include "pixconv/pixconv_check.h"
#include "pixconv/yuv_to_rgb.h"

using namespace pixconv_check;

namespace {

using Channels = std::array<int, 3>;  // B, G, R
constexpr Channels kTableTolerance{3, 1, 1};
constexpr Channels kVectorTolerance{5, 3, 3};
// A row of a vector kernel holds both forms.
constexpr Channels kTolerance{5, 3, 3};

std::vector<uint8_t> Random(Rng& rng, size_t size) {
  std::vector<uint8_t> v(size);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

// Largest |ours - theirs| per channel over w pixels of `bpp` bytes each.
void Widen(Channels& worst, const uint8_t* ours, const uint8_t* theirs, size_t pixels, int bpp) {
  for (size_t i = 0; i < pixels; ++i)
    for (int c = 0; c < 3; ++c)
      worst[c] = std::max(worst[c], std::abs(ours[i * bpp + c] - theirs[i * bpp + c]));
}

// Every (Y, U, V) once: pictures of 4 rows, each 2 x 2 block one (U, V)
// with four consecutive Y, 64 blocks to run through Y for one (U, V). Four
// rows keep the interpolating SSE2 RGB32 kernel on plain chroma siting.
TEST(LibyuvYuvToRgb, EveryInputWithinToleranceOfI420ToARGB) {
  InitPixelConv();
  struct Kernel {
    const char* name;
    PlanarToPackedFn fn;
    uint32_t flags;
    Channels tolerance;
  };
  const Kernel kernels[] = {
      {"C", ConvPlanar420ToRGB32_C, 0, kTableTolerance},
      {"MMX", ConvPlanar420ToRGB32_MMX, CPUF_MMX, kVectorTolerance},
      {"SSE2", ConvPlanar420ToRGB32_SSE2, CPUF_SSE2, kVectorTolerance},
  };
  constexpr int kWidth = 2048, kRows = 4, kBlocks = kWidth / 2 * 2, kPairsPerPicture = kBlocks / 64;
  std::vector<uint8_t> y(kWidth * kRows), u(kWidth / 2 * 2), v(kWidth / 2 * 2);
  std::vector<uint8_t> theirs(kWidth * kRows * 4), ours(theirs.size());
  Channels worst[3] = {};
  for (int first = 0; first < 65536; first += kPairsPerPicture) {
    for (int b = 0; b < kBlocks; ++b) {
      const int pair = first + b / 64, y0 = 4 * (b % 64);
      const int cr = b / (kWidth / 2), cc = b % (kWidth / 2);
      u[b] = static_cast<uint8_t>(pair >> 8);
      v[b] = static_cast<uint8_t>(pair);
      for (int i = 0; i < 4; ++i) y[(2 * cr + i / 2) * kWidth + 2 * cc + i % 2] = y0 + i;
    }
    ASSERT_EQ(libyuv::I420ToARGB(y.data(), kWidth, u.data(), kWidth / 2, v.data(), kWidth / 2,
                                 theirs.data(), kWidth * 4, kWidth, kRows),
              0);
    for (int k = 0; k < 3; ++k) {
      if (!MachineRuns(kernels[k].flags)) continue;
      kernels[k].fn(ours.data(), kWidth * 4, y.data(), u.data(), v.data(), kWidth, kWidth / 2,
                    kWidth, kRows);
      Widen(worst[k], ours.data(), theirs.data(), kWidth * kRows, 4);
    }
  }
  for (int k = 0; k < 3; ++k) {
    if (!MachineRuns(kernels[k].flags)) continue;
    EXPECT_EQ(worst[k], kernels[k].tolerance) << kernels[k].name << ": the measured tolerance changed";
  }
}

struct Size {
  uint32_t width;
  int32_t height;
};
constexpr Size kSizes[] = {{2, 2}, {18, 2}, {66, 10}, {1920, 8}, {34, -6}};

// Packed 4:2:2, NV12 and the Planar420 layouts whose chroma siting libyuv
// shares, over random pictures of even width.
TEST(LibyuvYuvToRgb, LayoutsWithinTolerance) {
  InitPixelConv();
  Rng rng(27);
  auto check = [](const char* name, const std::vector<uint8_t>& ours,
                  const std::vector<uint8_t>& theirs, int bpp) {
    Channels worst{};
    if (bpp == 2) {
      // 5- and 6-bit fields: a level apart may fall either side of a step.
      for (size_t i = 0; i + 1 < ours.size(); i += 2) {
        const int a = ours[i] | ours[i + 1] << 8, b = theirs[i] | theirs[i + 1] << 8;
        worst[0] = std::max(worst[0], std::abs((a & 31) - (b & 31)));
        worst[1] = std::max(worst[1], std::abs((a >> 5 & 63) - (b >> 5 & 63)));
        worst[2] = std::max(worst[2], std::abs((a >> 11) - (b >> 11)));
      }
      EXPECT_LE(worst, (Channels{1, 1, 1})) << name;
      return;
    }
    Widen(worst, ours.data(), theirs.data(), ours.size() / bpp, bpp);
    for (int c = 0; c < 3; ++c) EXPECT_LE(worst[c], kTolerance[c]) << name << " channel " << c;
  };
  for (const Tier& tier : kTiers) {
    if (!MachineRuns(tier.flags)) continue;
    const PixelConvPair* t = TierTable(tier.flags);
    for (const Size& s : kSizes) {
      SCOPED_TRACE(::testing::Message() << tier.name << " " << s.width << "x" << s.height);
      const int w = static_cast<int>(s.width), rows = std::abs(s.height);
      const std::vector<uint8_t> y = Random(rng, size_t(w) * rows), u = Random(rng, size_t(w / 2) * (rows / 2)),
                                 v = Random(rng, u.size()), yuy2 = Random(rng, size_t(2 * w) * rows);
      std::vector<uint8_t> nv12(y);
      for (size_t i = 0; i < u.size(); ++i) {
        nv12.push_back(u[i]);
        nv12.push_back(v[i]);
      }
      std::vector<uint8_t> ours4(size_t(4 * w) * rows), theirs4(ours4.size());
      std::vector<uint8_t> ours3(size_t(3 * w) * rows), theirs3(ours3.size());
      std::vector<uint8_t> ours2(size_t(2 * w) * rows), theirs2(ours2.size());

      libyuv::YUY2ToARGB(yuy2.data(), 2 * w, theirs4.data(), 4 * w, w, s.height);
      t[PCT_YUY2_TO_RGB32].PlainAs<PackedToPackedFn>()(ours4.data(), 4 * w, yuy2.data(), 2 * w,
                                                       s.width, s.height);
      check("YUY2ToARGB", ours4, theirs4, 4);

      libyuv::NV12ToRGB24(nv12.data(), w, nv12.data() + size_t(w) * rows, w, theirs3.data(), 3 * w, w,
                          s.height);
      t[PCT_NV12_TO_RGB24].PlainAs<NV12ToRGB24Fn>()(ours3.data(), 3 * w, nv12.data(), w, s.width,
                                                    s.height);
      check("NV12ToRGB24", ours3, theirs3, 3);

      libyuv::I420ToRGB24(y.data(), w, u.data(), w / 2, v.data(), w / 2, theirs3.data(), 3 * w, w,
                          s.height);
      t[PCT_PLANAR420_TO_RGB24].PlainAs<PlanarToPackedFn>()(ours3.data(), 3 * w, y.data(), u.data(),
                                                            v.data(), w, w / 2, s.width, s.height);
      check("I420ToRGB24", ours3, theirs3, 3);

      libyuv::I420ToRGB565(y.data(), w, u.data(), w / 2, v.data(), w / 2, theirs2.data(), 2 * w, w,
                           s.height);
      t[PCT_PLANAR420_TO_RGB565].PlainAs<PlanarToPackedFn>()(ours2.data(), 2 * w, y.data(), u.data(),
                                                             v.data(), w, w / 2, s.width, s.height);
      check("I420ToRGB565", ours2, theirs2, 2);
    }
  }
}

// The writers: libyuv's packing of a tier's RGB32 output equals that tier's
// own RGB24, RGB565 and RGB555 output (the YUY2 kernels of one tier share
// their blocks and tails across layouts, so every pixel has the same B, G, R).
TEST(LibyuvYuvToRgb, WritersPackAsLibyuv) {
  InitPixelConv();
  Rng rng(28);
  const int w = 66, rows = 6;
  for (const Tier& tier : kTiers) {
    if (!MachineRuns(tier.flags)) continue;
    SCOPED_TRACE(tier.name);
    const PixelConvPair* t = TierTable(tier.flags);
    const std::vector<uint8_t> src = Random(rng, size_t(2 * w) * rows);
    auto run = [&](PixelConvIndex e, int bpp) {
      std::vector<uint8_t> out(size_t(bpp) * w * rows);
      t[e].PlainAs<PackedToPackedFn>()(out.data(), bpp * w, src.data(), 2 * w, w, rows);
      return out;
    };
    const std::vector<uint8_t> rgb32 = run(PCT_YUY2_TO_RGB32, 4);
    std::vector<uint8_t> packed3(size_t(3) * w * rows), packed2(size_t(2) * w * rows);
    libyuv::ARGBToRGB24(rgb32.data(), 4 * w, packed3.data(), 3 * w, w, rows);
    EXPECT_EQ(run(PCT_YUY2_TO_RGB24, 3), packed3);
    libyuv::ARGBToRGB565(rgb32.data(), 4 * w, packed2.data(), 2 * w, w, rows);
    EXPECT_EQ(run(PCT_YUY2_TO_RGB565, 2), packed2);
    // ARGB1555 takes bit 15 from the alpha byte, which RGB32 writes as 0.
    libyuv::ARGBToARGB1555(rgb32.data(), 4 * w, packed2.data(), 2 * w, w, rows);
    EXPECT_EQ(run(PCT_YUY2_TO_RGB555, 2), packed2);
  }
}

}  // namespace
