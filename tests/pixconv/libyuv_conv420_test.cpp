// The 4:2:0 <-> packed 4:2:2 conversions against an independent library,
// libyuv, over the pixels that both convert. libyuv also converts an odd last
// column and row, which these kernels leave alone by design; and the engine's
// SSE2 output conversion interpolates chroma where libyuv repeats it.
#include <gtest/gtest.h>
#include <libyuv.h>

#include <vector>

#include "pixconv/packed422_to_planar420.h"
#include "pixconv/pixconv_check.h"
#include "pixconv/planar420_to_packed422.h"

using namespace pixconv_check;

namespace {

using LibyuvPackedToI420 = int (*)(const uint8_t*, int, uint8_t*, int, uint8_t*, int, uint8_t*, int,
                                   int, int);
using LibyuvI420ToPacked = int (*)(const uint8_t*, int, const uint8_t*, int, const uint8_t*, int,
                                   uint8_t*, int, int, int);

// One draw per byte, cut to its low eight bits. The seeds are fixed but the generator is shared,
// so adding a case or a size changes the pictures of those after it.
std::vector<uint8_t> Random(Rng& rng, size_t size) {
  std::vector<uint8_t> v(size);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

TEST(Libyuv, PackedToI420MatchesWhereBothConvert) {
  struct Case {
    const char* name;
    LibyuvPackedToI420 libyuv;
    PackedToPlanarFn ours;
  };
  const Case cases[] = {
      {"YUY2 C", libyuv::YUY2ToI420, ConvYUY2ToPlanar420_C},
      {"YUY2 SSE2", libyuv::YUY2ToI420, ConvYUY2ToPlanar420_SSE2},
      {"UYVY C", libyuv::UYVYToI420, ConvUYVYToPlanar420_C},
      {"UYVY SSE2", libyuv::UYVYToI420, ConvUYVYToPlanar420_SSE2},
  };
  Rng rng(5);
  for (const Case& c : cases) {
    for (uint32_t width : kWidths) {
      for (int32_t height : {2, 4, 5, -4, -5, 8, 31}) {
        if (width == 0) continue;
        SCOPED_TRACE(::testing::Message() << c.name << " width " << width << " height " << height);
        const int n = static_cast<int>(Abs(height)), w = static_cast<int>(width);
        // An odd width still fills a whole 4-byte group: width 5 takes 12 source bytes and 3
        // chroma samples per row. The added bytes keep stride and row length apart, so confusing
        // them shows.
        const int srcStride = 4 * ((w + 1) / 2) + 3, yStride = w + 5, uvStride = (w + 1) / 2 + 3;
        const std::vector<uint8_t> src = Random(rng, size_t(srcStride) * n);
        // Multiplying before dividing gives an odd height whole chroma rows: height 5 at stride 6
        // gives 6 * 6 / 2 = 18 bytes, the 3 rows that libyuv writes.
        std::vector<uint8_t> y1(size_t(yStride) * n), u1(size_t(uvStride) * (n + 1) / 2),
            v1(u1.size());
        std::vector<uint8_t> y2 = y1, u2 = u1, v2 = v1;
        // 0 is libyuv's success. A negative height makes it read the source from the last row up,
        // so the output rows below need no remapping.
        ASSERT_EQ(c.libyuv(src.data(), srcStride, y1.data(), yStride, u1.data(), uvStride,
                           v1.data(), uvStride, w, height),
                  0);
        c.ours(y2.data(), u2.data(), v2.data(), yStride, uvStride, src.data(), srcStride, width,
               height);
        // Whole row and pixel pairs: height 5 and width 5 give P = 2 and N = 2, so four rows of
        // four luma samples and two rows of two chroma samples are compared.
        const int P = n / 2, N = w / 2;
        for (int r = 0; r < 2 * P; ++r)
          for (int x = 0; x < 2 * N; ++x)
            ASSERT_EQ(y2[r * yStride + x], y1[r * yStride + x]) << "Y row " << r << " col " << x;
        for (int j = 0; j < P; ++j) {
          for (int q = 0; q < N; ++q) {
            ASSERT_EQ(u2[j * uvStride + q], u1[j * uvStride + q]) << "U row " << j << " col " << q;
            ASSERT_EQ(v2[j * uvStride + q], v1[j * uvStride + q]) << "V row " << j << " col " << q;
          }
        }
      }
    }
  }
}

// Repeated chroma: every portable kernel, and the SSE2 kernels of the other
// three orders. YVYU and VYUY are the YUY2 and UYVY orders with U and V
// exchanged. The interpolating ConvPlanar420ToYUY2_SSE2 agrees on luma
// everywhere and on chroma in the first and last output rows only.
TEST(Libyuv, I420ToPackedMatchesWhereBothConvert) {
  struct Case {
    const char* name;
    LibyuvI420ToPacked libyuv;
    bool swapChroma;
    PlanarToPackedFn ours;
    bool interpolates;
  };
  const Case cases[] = {
      {"YUY2 C", libyuv::I420ToYUY2, false, ConvPlanar420ToYUY2_C, false},
      {"UYVY C", libyuv::I420ToUYVY, false, ConvPlanar420ToUYVY_C, false},
      {"YVYU C", libyuv::I420ToYUY2, true, ConvPlanar420ToYVYU_C, false},
      {"VYUY C", libyuv::I420ToUYVY, true, ConvPlanar420ToVYUY_C, false},
      {"UYVY SSE2", libyuv::I420ToUYVY, false, ConvPlanar420ToUYVY_SSE2, false},
      {"YVYU SSE2", libyuv::I420ToYUY2, true, ConvPlanar420ToYVYU_SSE2, false},
      {"VYUY SSE2", libyuv::I420ToUYVY, true, ConvPlanar420ToVYUY_SSE2, false},
      {"YUY2 SSE2 interpolating", libyuv::I420ToYUY2, false, ConvPlanar420ToYUY2_SSE2, true},
  };
  Rng rng(6);
  for (const Case& c : cases) {
    for (uint32_t width : kWidths) {
      for (int32_t height : {2, 4, 5, -4, -5, 8, 31}) {
        if (width == 0) continue;
        SCOPED_TRACE(::testing::Message() << c.name << " width " << width << " height " << height);
        const int n = static_cast<int>(Abs(height)), w = static_cast<int>(width);
        const int yStride = w + 3, uvStride = (w + 1) / 2 + 2, dstStride = 4 * ((w + 1) / 2) + 5;
        const std::vector<uint8_t> y = Random(rng, size_t(yStride) * n);
        const std::vector<uint8_t> u = Random(rng, size_t(uvStride) * ((n + 1) / 2));
        const std::vector<uint8_t> v = Random(rng, u.size());
        std::vector<uint8_t> d1(size_t(dstStride) * n), d2(d1.size());
        // Just libyuv's inputs are exchanged: its YUY2 bytes Y0 U Y1 V, given V as U, come out as
        // Y0 V Y1 U, which is YVYU. The kernel gets U and V in their usual places.
        const uint8_t* lu = c.swapChroma ? v.data() : u.data();
        const uint8_t* lv = c.swapChroma ? u.data() : v.data();
        ASSERT_EQ(c.libyuv(y.data(), yStride, lu, uvStride, lv, uvStride, d1.data(), dstStride, w,
                           height),
                  0);
        c.ours(d2.data(), dstStride, y.data(), u.data(), v.data(), yStride, uvStride, width,
               height);
        const int P = n / 2, N = w / 2;
        // Exchanging chroma leaves luma in place, so libyuv's function settles this for YVYU and
        // VYUY too.
        const int lumaAt = c.libyuv == libyuv::I420ToYUY2 ? 0 : 1;  // even or odd bytes
        for (int r = 0; r < 2 * P; ++r) {
          // Here a negative height turns the destination over: with 5 rows, picture row 0 is
          // stored in row 4 and row 3 in row 1, while stored row 0 holds the odd last row and is
          // not compared.
          const int stored = height < 0 ? n - 1 - r : r;
          // Counted in picture rows, before the flip. At height 8 the interpolating kernel has its
          // chroma compared in rows 0 and 7; at height 2 both rows qualify, so the whole picture
          // is compared.
          const bool chromaAgrees = !c.interpolates || r == 0 || r == 2 * P - 1;
          for (int x = 0; x < 4 * N; ++x) {
            if (x % 2 != lumaAt && !chromaAgrees) continue;
            ASSERT_EQ(d2[stored * dstStride + x], d1[stored * dstStride + x])
                << "row " << r << " byte " << x;
          }
        }
      }
    }
  }
}

}  // namespace
