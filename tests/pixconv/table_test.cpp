// The kernel table: one-time setup, the processor probe, the lookup tables,
// and which kernel each tier leaves in each slot.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "pixconv/copy_kernels.h"
#include "pixconv/packed422_to_planar420.h"
#include "pixconv/pixconv_check.h"
#include "pixconv/planar420_to_packed422.h"
#include "platform/cpuid.h"

using namespace pixconv_check;

namespace {

// First in this program on purpose: engines that initialise at once all see
// a complete table when InitPixelConv returns.
TEST(InitPixelConv, ConcurrentFirstCallsAllSeeCompleteTable) {
  constexpr int kThreads = 8;
  std::atomic<int> ready{0};
  std::atomic<int> complete{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&] {
      ready.fetch_add(1);
      while (ready.load() < kThreads) {
      }
      InitPixelConv();
      const bool ok = PixelConvTable[PCT_COPY_PLANE].Plain != nullptr &&
                      PixelConvTable[PCT_PLANAR420_TO_YUY2].Plain != nullptr &&
                      PixelConvTable[PCT_YUY2_TO_PLANAR420].Plain != nullptr &&
                      YuvToRgbTables.TabVR[0] == -1673472 &&
                      CpuFeatureFlags.load() == DetectCpuFeatures();
      if (ok) complete.fetch_add(1);
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(complete.load(), kThreads);
}

TEST(InitPixelConv, FillsTheProcessWideTableForThisProcessor) {
  InitPixelConv();
  const uint32_t flags = CpuFeatureFlags.load();
  ASSERT_EQ(flags, DetectCpuFeatures());
  for (uint32_t i = 0; i < kPixelConvEntryCount; ++i) {
    EXPECT_EQ(PixelConvTable[i].Plain, TierTable(flags)[i].Plain) << i;
    EXPECT_EQ(PixelConvTable[i].Deint, TierTable(flags)[i].Deint) << i;
  }
  if ((flags & (CPUF_MMX | CPUF_SSE | CPUF_SSE2)) == (CPUF_MMX | CPUF_SSE | CPUF_SSE2)) {
    // The engine's three entries.
    EXPECT_EQ(PixelConvTable[PCT_COPY_PLANE].Plain, ToPixelConvFn(CopyPlane_SSE2));
    EXPECT_EQ(PixelConvTable[PCT_PLANAR420_TO_YUY2].Plain, ToPixelConvFn(ConvPlanar420ToYUY2_SSE2));
    EXPECT_EQ(PixelConvTable[PCT_YUY2_TO_PLANAR420].Plain, ToPixelConvFn(ConvYUY2ToPlanar420_SSE2));
  }
}

TEST(InitPixelConv, LaterCallsChangeNothing) {
  InitPixelConv();
  std::vector<PixelConvPair> table(PixelConvTable, PixelConvTable + kPixelConvEntryCount);
  const YuvToRgbLookup lookup = YuvToRgbTables;
  const uint32_t flags = CpuFeatureFlags.load();
  InitPixelConv();
  InitPixelConv();
  EXPECT_EQ(CpuFeatureFlags.load(), flags);
  EXPECT_EQ(std::memcmp(&lookup, &YuvToRgbTables, sizeof lookup), 0);
  EXPECT_EQ(std::memcmp(table.data(), PixelConvTable, sizeof(PixelConvPair) * table.size()), 0);
}

TEST(DetectCpuFeatures, KeepsOnlyTheMaskedFeatureBits) {
  uint32_t regs[4];
  platform::CpuidQuery(1, regs);
  EXPECT_EQ(DetectCpuFeatures(), regs[3] & 0x17808010u);
  EXPECT_EQ(CPUF_MMX | CPUF_SSE | CPUF_SSE2, 0x800000u | 0x2000000u | 0x4000000u);
}

TEST(YuvToRgbTables, HoldTheBt601Coefficients) {
  InitPixelConv();
  const YuvToRgbLookup& t = YuvToRgbTables;
  EXPECT_EQ(t.TabY[16], 0);
  EXPECT_EQ(t.TabUB[128], 0);
  EXPECT_EQ(t.TabVR[0], -1673472);
  EXPECT_EQ(t.TabUG[255], 406781);
  for (int i = 0; i < 256; ++i) {
    ASSERT_EQ(t.TabY[i], 9535 * (i - 16));
    ASSERT_EQ(t.TabUB[i], 16531 * (i - 128));
    ASSERT_EQ(t.TabUG[i], 3203 * (i - 128));
    ASSERT_EQ(t.TabVG[i], 6660 * (i - 128));
    ASSERT_EQ(t.TabVR[i], 13074 * (i - 128));
  }
}

// ---- Slot matrix ----------------------------------------------------------------

// The expected slots of the copy and 4:2:0 <-> packed 4:2:2 families for a
// flag set. Where the MMX tier of a conversion family supplies the kernel,
// the expectation is whatever that family's MMX installer writes.
std::vector<PixelConvPair> ExpectedSlots(uint32_t flags) {
  const bool mmx = flags & CPUF_MMX, sse = flags & CPUF_SSE, sse2 = flags & CPUF_SSE2;
  std::vector<PixelConvPair> x(kPixelConvEntryCount, PixelConvPair{nullptr, nullptr});
  std::vector<PixelConvPair> mmxTier(kPixelConvEntryCount, PixelConvPair{nullptr, nullptr});
  PixconvInstallPlanar420ToPacked422_MMX(mmxTier.data());
  PixconvInstallPacked422ToPlanar420_MMX(mmxTier.data());
  auto pick = [](PixelConvFn chosen, PixelConvFn fallback) { return chosen ? chosen : fallback; };
  auto F = [](auto fn) { return ToPixelConvFn(fn); };

  x[PCT_COPY_BYTES].Plain = sse2  ? F(CopyBytes_SSE2)
                            : sse ? F(CopyBytes_SSE)
                            : mmx ? F(CopyBytes_MMX)
                                  : F(CopyBytes_C);
  x[PCT_COPY_PLANE].Plain = sse2 ? F(CopyPlane_SSE2) : mmx ? F(CopyPlane_MMX) : F(CopyPlane_C);
  x[PCT_COPY_PLANE].Deint = sse2  ? F(CopyPlaneBlend_SSE2)
                            : sse ? F(CopyPlaneBlend_SSE)
                            : mmx ? F(CopyPlaneBlend_MMX)
                                  : F(CopyPlaneBlend_C);
  for (PixelConvIndex e : {PCT_YUY2_TO_YUY2, PCT_UYVY_TO_UYVY}) {
    x[e].Plain = sse2 ? F(CopyPixels16_SSE2) : mmx ? F(CopyPixels16_MMX) : F(CopyPixels16_C);
    x[e].Deint = sse2  ? F(CopyPixels16Blend_SSE2)
                 : sse ? F(CopyPixels16Blend_SSE)
                 : mmx ? F(CopyPixels16Blend_MMX)
                       : F(CopyPixels16Blend_C);
  }
  for (PixelConvIndex e :
       {PCT_YVYU_TO_YVYU, PCT_VYUY_TO_VYUY, PCT_RGB565_TO_RGB565, PCT_RGB555_TO_RGB555})
    x[e].Plain = F(CopyPixels16_C);
  x[PCT_RGB24_TO_RGB24].Plain = F(CopyPixels24_C);
  x[PCT_RGB32_TO_RGB32].Plain = F(CopyPixels32_C);

  struct P2P {
    PixelConvIndex e;
    PlanarToPackedFn c, cb, sse, s2, s2b;
  };
  for (const P2P& p :
       {P2P{PCT_PLANAR420_TO_YUY2, ConvPlanar420ToYUY2_C, ConvPlanar420ToYUY2Blend_C,
            ConvPlanar420ToYUY2Blend_SSE, ConvPlanar420ToYUY2_SSE2, ConvPlanar420ToYUY2Blend_SSE2},
        P2P{PCT_PLANAR420_TO_YVYU, ConvPlanar420ToYVYU_C, ConvPlanar420ToYVYUBlend_C,
            ConvPlanar420ToYVYUBlend_SSE, ConvPlanar420ToYVYU_SSE2, ConvPlanar420ToYVYUBlend_SSE2},
        P2P{PCT_PLANAR420_TO_UYVY, ConvPlanar420ToUYVY_C, ConvPlanar420ToUYVYBlend_C,
            ConvPlanar420ToUYVYBlend_SSE, ConvPlanar420ToUYVY_SSE2, ConvPlanar420ToUYVYBlend_SSE2},
        P2P{PCT_PLANAR420_TO_VYUY, ConvPlanar420ToVYUY_C, ConvPlanar420ToVYUYBlend_C,
            ConvPlanar420ToVYUYBlend_SSE, ConvPlanar420ToVYUY_SSE2,
            ConvPlanar420ToVYUYBlend_SSE2}}) {
    x[p.e].Plain = sse2 ? F(p.s2) : mmx ? pick(mmxTier[p.e].Plain, F(p.c)) : F(p.c);
    x[p.e].Deint = sse2  ? F(p.s2b)
                   : sse ? F(p.sse)
                   : mmx ? pick(mmxTier[p.e].Deint, F(p.cb))
                         : F(p.cb);
  }
  // The bob pairs' Plain slots skip the MMX tier; their Deint slots belong
  // to the bob conversions.
  for (PixelConvIndex e : {PCT_PLANAR420_TO_YUY2_BOB_BOTTOM, PCT_PLANAR420_TO_YUY2_BOB_TOP})
    x[e].Plain = sse2 ? F(ConvPlanar420ToYUY2_SSE2) : F(ConvPlanar420ToYUY2_C);

  struct K2P {
    PixelConvIndex e;
    PackedToPlanarFn c, cb, sse, s2, s2b;
  };
  for (const K2P& p :
       {K2P{PCT_YUY2_TO_PLANAR420, ConvYUY2ToPlanar420_C, ConvYUY2ToPlanar420Blend_C,
            ConvYUY2ToPlanar420Blend_SSE, ConvYUY2ToPlanar420_SSE2, ConvYUY2ToPlanar420Blend_SSE2},
        K2P{PCT_UYVY_TO_PLANAR420, ConvUYVYToPlanar420_C, ConvUYVYToPlanar420Blend_C,
            ConvUYVYToPlanar420Blend_SSE, ConvUYVYToPlanar420_SSE2,
            ConvUYVYToPlanar420Blend_SSE2}}) {
    x[p.e].Plain = sse2 ? F(p.s2) : mmx ? pick(mmxTier[p.e].Plain, F(p.c)) : F(p.c);
    x[p.e].Deint = sse2  ? F(p.s2b)
                   : sse ? F(p.sse)
                   : mmx ? pick(mmxTier[p.e].Deint, F(p.cb))
                         : F(p.cb);
  }
  x[PCT_YVYU_TO_PLANAR420].Plain = F(ConvYVYUToPlanar420_C);
  x[PCT_VYUY_TO_PLANAR420].Plain = F(ConvVYUYToPlanar420_C);
  return x;
}

constexpr PixelConvIndex kOwnedPlain[] = {
    PCT_COPY_BYTES,
    PCT_COPY_PLANE,
    PCT_YUY2_TO_YUY2,
    PCT_UYVY_TO_UYVY,
    PCT_YVYU_TO_YVYU,
    PCT_VYUY_TO_VYUY,
    PCT_RGB565_TO_RGB565,
    PCT_RGB555_TO_RGB555,
    PCT_RGB24_TO_RGB24,
    PCT_RGB32_TO_RGB32,
    PCT_PLANAR420_TO_YUY2,
    PCT_PLANAR420_TO_YVYU,
    PCT_PLANAR420_TO_UYVY,
    PCT_PLANAR420_TO_VYUY,
    PCT_PLANAR420_TO_YUY2_BOB_BOTTOM,
    PCT_PLANAR420_TO_YUY2_BOB_TOP,
    PCT_YUY2_TO_PLANAR420,
    PCT_YVYU_TO_PLANAR420,
    PCT_UYVY_TO_PLANAR420,
    PCT_VYUY_TO_PLANAR420,
};
constexpr PixelConvIndex kOwnedDeint[] = {
    PCT_COPY_BYTES,        PCT_COPY_PLANE,        PCT_YUY2_TO_YUY2,      PCT_UYVY_TO_UYVY,
    PCT_YVYU_TO_YVYU,      PCT_VYUY_TO_VYUY,      PCT_RGB565_TO_RGB565,  PCT_RGB555_TO_RGB555,
    PCT_RGB24_TO_RGB24,    PCT_RGB32_TO_RGB32,    PCT_PLANAR420_TO_YUY2, PCT_PLANAR420_TO_YVYU,
    PCT_PLANAR420_TO_UYVY, PCT_PLANAR420_TO_VYUY, PCT_YUY2_TO_PLANAR420, PCT_YVYU_TO_PLANAR420,
    PCT_UYVY_TO_PLANAR420, PCT_VYUY_TO_PLANAR420,
};

class SlotMatrix : public ::testing::TestWithParam<Tier> {};

TEST_P(SlotMatrix, EachTierLeavesItsKernelsInTheCopyAndPackedFamilies) {
  const PixelConvPair* table = TierTable(GetParam().flags);
  const std::vector<PixelConvPair> expect = ExpectedSlots(GetParam().flags);
  for (PixelConvIndex e : kOwnedPlain) EXPECT_EQ(table[e].Plain, expect[e].Plain) << "entry " << e;
  for (PixelConvIndex e : kOwnedDeint) EXPECT_EQ(table[e].Deint, expect[e].Deint) << "entry " << e;
}

// Pairs without deinterlacing keep a null Deint slot on every tier, whichever
// family fills them.
TEST_P(SlotMatrix, PairsWithoutDeinterlacingHaveNoDeintKernel) {
  const PixelConvPair* table = TierTable(GetParam().flags);
  for (uint32_t e = 0; e < kPixelConvEntryCount; ++e) {
    const bool gridRow = e >= 21;
    const uint32_t source = gridRow ? (e - 21) / 9 : 0;  // YUY2, YVYU, UYVY, VYUY, RGB...
    const bool none = e == PCT_COPY_BYTES || e == PCT_NV12_TO_RGB24 ||
                      e == PCT_NV12FIELDS_TO_RGB24 || (gridRow && source != 0 && source != 2);
    if (none) {
      EXPECT_EQ(table[e].Deint, nullptr) << "entry " << e;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Tiers, SlotMatrix, ::testing::ValuesIn(kTiers),
                         [](const ::testing::TestParamInfo<Tier>& i) { return i.param.name; });

}  // namespace
