// The kernel table: one-time setup, the processor probe and the lookup
// tables. Which kernel each tier leaves in each slot: slot_matrix_test.cpp;
// the table before the setup and concurrent first calls: first_call.cpp.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "pixconv/copy_kernels.h"
#include "pixconv/packed422_to_planar420.h"
#include "pixconv/pixconv_check.h"
#include "pixconv/planar420_to_packed422.h"
#include "platform/cpuid.h"
#include "platform/sync.h"

using namespace pixconv_check;

namespace {

// Checks the table that InitPixelConv fills against the one TierTable gives for the same flags,
// slot by slot.
TEST(InitPixelConv, FillsTheProcessWideTableForThisProcessor) {
  InitPixelConv();
  const uint32_t flags = platform::AtomicLoad(&CpuFeatureFlags);
  // Fatal, since the loop takes its expected table from these flags.
  ASSERT_EQ(flags, DetectCpuFeatures());
  for (uint32_t i = 0; i < kPixelConvEntryCount; ++i) {
    EXPECT_EQ(PixelConvTable[i].Plain, TierTable(flags)[i].Plain) << i;
    EXPECT_EQ(PixelConvTable[i].Deint, TierTable(flags)[i].Deint) << i;
  }
  // All three bits must be set; with any of them missing the fixed SSE2 names below need not
  // apply.
  if ((flags & (CPUF_MMX | CPUF_SSE | CPUF_SSE2)) == (CPUF_MMX | CPUF_SSE | CPUF_SSE2)) {
    // The engine's three entries.
    EXPECT_EQ(PixelConvTable[PCT_COPY_PLANE].Plain, ToPixelConvFn(CopyPlane_SSE2));
    EXPECT_EQ(PixelConvTable[PCT_PLANAR420_TO_YUY2].Plain, ToPixelConvFn(ConvPlanar420ToYUY2_SSE2));
    EXPECT_EQ(PixelConvTable[PCT_YUY2_TO_PLANAR420].Plain, ToPixelConvFn(ConvYUY2ToPlanar420_SSE2));
  }
}

// The first call may do the setup; the state is copied after it and must be the same after two
// more calls.
TEST(InitPixelConv, LaterCallsChangeNothing) {
  InitPixelConv();
  std::vector<PixelConvPair> table(PixelConvTable, PixelConvTable + kPixelConvEntryCount);
  // A copy, not a reference, which would only be compared with itself.
  const YuvToRgbLookup lookup = YuvToRgbTables;
  const uint32_t flags = platform::AtomicLoad(&CpuFeatureFlags);
  InitPixelConv();
  InitPixelConv();
  EXPECT_EQ(platform::AtomicLoad(&CpuFeatureFlags), flags);
  EXPECT_EQ(std::memcmp(&lookup, &YuvToRgbTables, sizeof lookup), 0);
  EXPECT_EQ(std::memcmp(table.data(), PixelConvTable, sizeof(PixelConvPair) * table.size()), 0);
}

// The CPUF flags are bits of regs[3] itself, so the masked register serves as the flag set without
// any remapping.
TEST(DetectCpuFeatures, KeepsOnlyTheMaskedFeatureBits) {
  uint32_t regs[4];
  platform::CpuidQuery(1, regs);
  EXPECT_EQ(DetectCpuFeatures(), regs[3] & 0x17808010u);
  EXPECT_EQ(CPUF_MMX | CPUF_SSE | CPUF_SSE2, 0x800000u | 0x2000000u | 0x4000000u);
}

// The four spot values follow from the formulas in the loop: TabVR[0] is 13074 * -128 = -1673472
// and TabUG[255] is 3203 * 127 = 406781.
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

}  // namespace
