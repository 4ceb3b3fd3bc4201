// The motion kernels against their portable twins, bit for bit: random
// contents, strides and unaligned offsets, blocks that end exactly at the end
// of their allocation (AddressSanitizer sees any read past it), guard bytes
// around every row a kernel writes.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "filters/common/plane_kernels.h"
#include "temporal/fru/mv_kernels.h"
#include "temporal/fru/mv_plane.h"

namespace TalZorvex {
namespace {

// Two blocks of `size` rows at one stride, each starting at an arbitrary
// offset and ending at the last byte of its own allocation.
struct BlockPair {
  std::vector<uint8_t> a, b;
  int32_t stride;
  size_t offA, offB;
  BlockPair(std::mt19937& rng, int32_t size, bool extremes) {
    stride = size + static_cast<int32_t>(rng() % 40);
    offA = rng() % 16;
    offB = rng() % 16;
    const size_t body = static_cast<size_t>(size - 1) * stride + size;
    a.resize(offA + body);
    b.resize(offB + body);
    for (auto& p : a) p = extremes ? (rng() & 1 ? 255 : 0) : static_cast<uint8_t>(rng());
    for (auto& p : b) p = extremes ? (rng() & 1 ? 255 : 0) : static_cast<uint8_t>(rng());
  }
  const uint8_t* A() const { return a.data() + offA; }
  const uint8_t* B() const { return b.data() + offB; }
};

TEST(MotionKernels, BlockDifferencesMatchTheirTwins) {
  std::mt19937 rng(20);
  for (int trial = 0; trial < 400; ++trial) {
    const bool extremes = trial % 4 == 0;  // 0 against 255 reaches the largest sums
    BlockPair p16(rng, 16, extremes);
    EXPECT_EQ(Sad16x16_SSE2(p16.A(), p16.B(), p16.stride),
              Sad16x16_C(p16.A(), p16.stride, p16.B(), p16.stride));
    BlockPair p8(rng, 8, extremes);
    EXPECT_EQ(Sad8x8_SSE(p8.A(), p8.B(), p8.stride), Sad8x8_C(p8.A(), p8.B(), p8.stride));
  }
  // The largest sums.
  std::vector<uint8_t> zeros(16 * 16, 0), full(16 * 16, 255);
  EXPECT_EQ(Sad16x16_SSE2(zeros.data(), full.data(), 16), 65280u);
  EXPECT_EQ(Sad8x8_SSE(zeros.data(), full.data(), 8), 16320u);
}

TEST(MotionKernels, DownsampleRowMatchesItsTwin) {
  std::mt19937 rng(21);
  constexpr size_t kGuard = 32;
  for (int32_t width : {0, 1, 7, 8, 9, 15, 16, 17, 31, 50, 360, 363}) {
    for (int trial = 0; trial < 8; ++trial) {
      const size_t off = rng() % 16;
      // Source rows end at the end of their allocations.
      std::vector<uint8_t> r0(off + 2 * width), r1(off + 2 * width);
      for (auto& p : r0) p = static_cast<uint8_t>(rng());
      for (auto& p : r1) p = static_cast<uint8_t>(rng());
      // Both rows land at the same unaligned spot between guard bytes.
      const size_t dstOff = kGuard + rng() % 16;
      std::vector<uint8_t> outC(width + 2 * kGuard + 16, 0xA5), outS(outC);
      Downsample2xRow_C(outC.data() + dstOff, r0.data() + off, r1.data() + off, width);
      Downsample2xRow_SSE2(outS.data() + dstOff, r0.data() + off, r1.data() + off, width);
      EXPECT_EQ(outS, outC) << "width " << width;
    }
  }
}

TEST(MotionKernels, BlendRowMatchesItsTwin) {
  std::mt19937 rng(23);
  constexpr size_t kGuard = 32;
  for (int32_t width : {0, 1, 4, 8, 15, 16, 17, 31, 32, 33, 100}) {
    for (int trial = 0; trial < 8; ++trial) {
      const bool extremes = trial == 0;  // 255 against 255 is the largest blend
      const size_t off = rng() % 16;
      std::vector<uint8_t> n(off + width), p(off + width);
      for (auto* v : {&n, &p}) {
        for (auto& b : *v) b = extremes ? 255 : static_cast<uint8_t>(rng());
      }
      const size_t dstOff = kGuard + rng() % 16;
      std::vector<uint8_t> outC(width + 2 * kGuard + 16, 0xA5), outS(outC);
      BlendRow53_C(outC.data() + dstOff, n.data() + off, p.data() + off, width);
      BlendRow53_SSE2(outS.data() + dstOff, n.data() + off, p.data() + off, width);
      EXPECT_EQ(outS, outC) << "width " << width;
      if (extremes && width > 0) {
        EXPECT_EQ(outS[dstOff], 255);
      }
    }
  }
}

// The compositing's chroma mean over areas of random size in planes of
// random pitches and offsets: the destination's gaps between rows and its
// ends are guard bytes, and each source area ends at the end of its
// allocation.
TEST(MotionKernels, ChromaMeanMatchesItsTwin) {
  std::mt19937 rng(24);
  constexpr size_t kGuard = 32;
  struct Area {
    int32_t width, rows;
  };
  std::vector<Area> areas = {{8, 8}, {4, 4}, {8, 4}, {4, 8}, {0, 4}, {4, 0}, {1, 1}, {3, 2}, {5, 4}, {12, 3}, {17, 9}};
  for (int k = 0; k < 40; ++k) {
    areas.push_back({static_cast<int32_t>(rng() % 40), 1 + static_cast<int32_t>(rng() % 12)});
  }
  for (const Area& area : areas) {
    for (int trial = 0; trial < 4; ++trial) {
      SCOPED_TRACE(::testing::Message() << area.width << "x" << area.rows << " trial " << trial);
      const bool extremes = trial == 0;  // 255 and 255 is the largest sum
      const int32_t pitch = area.width + static_cast<int32_t>(rng() % 24);
      const int32_t outPitch = area.width + 1 + static_cast<int32_t>(rng() % 24);
      const size_t body = area.rows > 0 ? static_cast<size_t>(area.rows - 1) * pitch + area.width : 0;
      std::vector<std::vector<uint8_t>> src(4);
      std::vector<size_t> off(4);
      for (size_t p = 0; p < 4; ++p) {
        off[p] = rng() % 16;
        src[p].resize(off[p] + body + (body == 0 ? 1 : 0));
        for (auto& px : src[p]) px = extremes ? 255 : static_cast<uint8_t>(rng());
      }
      const size_t outOff = kGuard + rng() % 16;
      const size_t outBytes = outOff + static_cast<size_t>(area.rows) * outPitch + kGuard;
      std::vector<uint8_t> uC(outBytes, 0xA5), vC(outBytes, 0x5A), uS(uC), vS(vC);
      const auto args = [&](std::vector<uint8_t>& u, std::vector<uint8_t>& v) {
        return ChromaMeanArgs{u.data() + outOff, v.data() + outOff, outPitch,
                              src[0].data() + off[0], src[1].data() + off[1],
                              src[2].data() + off[2], src[3].data() + off[3],
                              pitch, area.width, area.rows};
      };
      AverageChromaUp_C(args(uC, vC));
      AverageChromaUp_SSE2(args(uS, vS));
      ASSERT_EQ(uS, uC);
      ASSERT_EQ(vS, vC);
      if (extremes && area.width > 0 && area.rows > 0) {
        EXPECT_EQ(uS[outOff], 255);
      }
    }
  }
  // The mean rounds up: of 1 and 2, 2; of 0 and 1, 1.
  const uint8_t a[2] = {1, 0}, b[2] = {2, 1};
  uint8_t u[2], v[2];
  AverageChromaUp_C({u, v, 2, a, b, b, a, 2, 2, 1});
  EXPECT_EQ(u[0], 2);
  EXPECT_EQ(u[1], 1);
  EXPECT_EQ(v[0], 2);
}

// Whole planes, border included, at every pad the pyramids use.
TEST(MotionKernels, DownsamplePlaneMatchesItsTwin) {
  std::mt19937 rng(22);
  for (int32_t pad : {4, 8, 16}) {
    for (int32_t w : {2, 3, 17, 33, 101}) {
      const int32_t h = w % 7 + 2;
      MVPlane src, simd, plain;
      ASSERT_TRUE(src.Allocate(w, h, pad, pad));
      ASSERT_TRUE(simd.Allocate(w / 2, h / 2, pad, pad));
      ASSERT_TRUE(plain.Allocate(w / 2, h / 2, pad, pad));
      std::vector<uint8_t> pic(static_cast<size_t>(w) * h);
      for (auto& p : pic) p = static_cast<uint8_t>(rng());
      src.Load(pic.data(), w);
      simd.Downsample2x_SSE2(src);
      plain.Downsample2x_C(src);
      const size_t bytes = static_cast<size_t>(plain.Pitch) * plain.PaddedHeight;
      EXPECT_TRUE(std::equal(simd.Buffer, simd.Buffer + bytes, plain.Buffer)) << w << "x" << h;
    }
  }
}

}  // namespace
}  // namespace TalZorvex
