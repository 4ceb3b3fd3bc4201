// The complete slot matrix: for every one of the 93 entries, both slots,
// and every flag set, the kernel the table holds. Each entry lists what the
// portable contents, the MMX, the SSE and the SSE2 block put in each slot
// (null for a block that leaves the slot alone); a flag set's table holds,
// slot by slot, the kernel of the last block that runs and names it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pixconv/copy_kernels.h"
#include "pixconv/packed422_reorder.h"
#include "pixconv/packed422_to_planar420.h"
#include "pixconv/pixconv_check.h"
#include "pixconv/planar420_to_packed422.h"
#include "pixconv/planar420_to_yuy2_bob.h"
#include "pixconv/planar_buffers.h"
#include "pixconv/rgb_source.h"
#include "pixconv/yuv_to_rgb.h"
#include "pixconv/yuv_to_rgb_blend.h"

using namespace pixconv_check;

namespace {

// One slot: the portable kernel, then what each block writes.
struct Slot {
  // A null mmx, sse or sse2 member means that block leaves the slot alone. When portable is null
  // as well, as in NO_SLOT, the slot stays null under every flag set.
  PixelConvFn portable, mmx, sse, sse2;

  // Replays the blocks in the order MMX, SSE, SSE2; each overwrites what stood before if its flag
  // is set and it names a kernel. For the Plain slot of PCT_COPY_PLANE, MMX and SSE together give
  // CopyPlane_MMX, since the sse member is null there, and adding SSE2 gives CopyPlane_SSE2.
  // Another order of the three tests would change the winner.
  PixelConvFn For(uint32_t flags) const {
    PixelConvFn fn = portable;
    // The flags are tested one by one and none implies another. Under CPUF_SSE2 alone the Plain
    // slot of PCT_NV12_TO_RGB24 keeps its portable kernel, because of the three blocks only MMX
    // names one.
    if ((flags & CPUF_MMX) && mmx) fn = mmx;
    if ((flags & CPUF_SSE) && sse) fn = sse;
    // The last block need not name a SIMD kernel. For PCT_PLANAR420_TO_NV12 it names the portable
    // ones, so a set CPUF_SSE2 undoes the MMX kernel in Plain and the SSE blend in Deint.
    if ((flags & CPUF_SSE2) && sse2) fn = sse2;
    return fn;
  }
};

// One row of the matrix. The row's position is what the test looks it up by; entry repeats the
// index so that a row in the wrong place is noticed.
struct EntrySlots {
  PixelConvIndex entry;
  Slot plain, deint;
};

// Kernels differ in their parameter lists, so each is converted to the one pointer type that the
// table holds; the tests compare the converted pointers.
#define F(fn) ToPixelConvFn(fn)
constexpr PixelConvFn kNone = nullptr;
// All four members are null, so For gives null for any flags and the test then demands that the
// table's slot is null too.
#define NO_SLOT \
  Slot { kNone, kNone, kNone, kNone }
// The same kernel on every tier.
#define ONLY(fn) \
  Slot { F(fn), kNone, kNone, kNone }

// Plain: portable, MMX, -, SSE2; Deint: portable, MMX, SSE, SSE2 blends.
#define REGULAR(E, Name)                                                                       \
  EntrySlots {                                                                                 \
    PCT_##E, Slot{F(Conv##Name##_C), F(Conv##Name##_MMX), kNone, F(Conv##Name##_SSE2)}, Slot { \
      F(Conv##Name##Blend_C), F(Conv##Name##Blend_MMX), F(Conv##Name##Blend_SSE),              \
          F(Conv##Name##Blend_SSE2)                                                            \
    }                                                                                          \
  }
// The portable kernel in Plain on every tier, no Deint.
#define PORTABLE(E, Name) \
  EntrySlots { PCT_##E, ONLY(Conv##Name##_C), NO_SLOT }

// Rows stand in the order of the PixelConvIndex values, so a new entry must be inserted at its own
// index. Several rows may share one kernel: swapping the two bytes of each pair turns YUY2 into
// UYVY, but also UYVY into YUY2, YVYU into VYUY and VYUY into YVYU, so ConvYUY2ToUYVY_C serves all
// four. In the same way the 16-bit copy serves the packed 4:2:2 formats and both 16-bit RGB
// formats.
const EntrySlots kMatrix[] = {
    {PCT_COPY_BYTES, Slot{F(CopyBytes_C), F(CopyBytes_MMX), F(CopyBytes_SSE), F(CopyBytes_SSE2)},
     NO_SLOT},
    {PCT_COPY_PLANE, Slot{F(CopyPlane_C), F(CopyPlane_MMX), kNone, F(CopyPlane_SSE2)},
     Slot{F(CopyPlaneBlend_C), F(CopyPlaneBlend_MMX), F(CopyPlaneBlend_SSE),
          F(CopyPlaneBlend_SSE2)}},
    {PCT_NV12_TO_RGB24, Slot{F(ConvNV12ToRGB24_C), F(ConvNV12ToRGB24_MMX), kNone, kNone}, NO_SLOT},
    {PCT_NV12FIELDS_TO_RGB24,
     Slot{F(ConvNV12FieldsToRGB24_C), F(ConvNV12FieldsToRGB24_MMX), kNone, kNone}, NO_SLOT},
    REGULAR(PLANAR420_TO_YV12BUFFER, Planar420ToYV12Buffer),
    REGULAR(PLANAR420_TO_I420BUFFER, Planar420ToI420Buffer),
    REGULAR(PLANAR420_TO_YUY2, Planar420ToYUY2),
    REGULAR(PLANAR420_TO_YVYU, Planar420ToYVYU),
    REGULAR(PLANAR420_TO_UYVY, Planar420ToUYVY),
    REGULAR(PLANAR420_TO_VYUY, Planar420ToVYUY),
    REGULAR(PLANAR420_TO_RGB32, Planar420ToRGB32),
    REGULAR(PLANAR420_TO_RGB24, Planar420ToRGB24),
    REGULAR(PLANAR420_TO_RGB565, Planar420ToRGB565),
    REGULAR(PLANAR420_TO_RGB555, Planar420ToRGB555),
    REGULAR(PLANAR420_TO_RGB32LUMAALPHA, Planar420ToRGB32LumaAlpha),
    // SSE2 puts the portable kernels back; only SSE has the blend.
    {PCT_PLANAR420_TO_NV12,
     Slot{F(ConvPlanar420ToNV12_C), F(ConvPlanar420ToNV12_MMX), kNone, F(ConvPlanar420ToNV12_C)},
     Slot{F(ConvPlanar420ToNV12Blend_C), kNone, F(ConvPlanar420ToNV12Blend_SSE),
          F(ConvPlanar420ToNV12Blend_C)}},
    {PCT_PLANAR420_TO_YV12BUFFER_BOB_BOTTOM,
     Slot{F(ConvPlanar420ToYV12Buffer_C), kNone, kNone, F(ConvPlanar420ToYV12Buffer_SSE2)},
     Slot{F(ConvPlanar420ToYV12BufferBobBottom_C), kNone, kNone,
          F(ConvPlanar420ToYV12BufferBobBottom_SSE2)}},
    {PCT_PLANAR420_TO_YUY2_BOB_BOTTOM,
     Slot{F(ConvPlanar420ToYUY2_C), kNone, kNone, F(ConvPlanar420ToYUY2_SSE2)},
     Slot{F(ConvPlanar420ToYUY2BobBottom_C), kNone, kNone, F(ConvPlanar420ToYUY2BobBottom_SSE2)}},
    {PCT_PLANAR420_TO_RGB32KEYEDALPHA,
     Slot{F(ConvPlanar420ToRGB32KeyedAlpha_C), F(ConvPlanar420ToRGB32KeyedAlpha_MMX), kNone, kNone},
     ONLY(ConvPlanar420ToRGB32KeyedAlphaBlend_C)},
    {PCT_PLANAR420_TO_YV12BUFFER_BOB_TOP,
     Slot{F(ConvPlanar420ToYV12Buffer_C), kNone, kNone, F(ConvPlanar420ToYV12Buffer_SSE2)},
     Slot{F(ConvPlanar420ToYV12BufferBobTop_C), kNone, kNone,
          F(ConvPlanar420ToYV12BufferBobTop_SSE2)}},
    {PCT_PLANAR420_TO_YUY2_BOB_TOP,
     Slot{F(ConvPlanar420ToYUY2_C), kNone, kNone, F(ConvPlanar420ToYUY2_SSE2)},
     Slot{F(ConvPlanar420ToYUY2BobTop_C), kNone, kNone, F(ConvPlanar420ToYUY2BobTop_SSE2)}},

    // Source YUY2.
    REGULAR(YUY2_TO_PLANAR420, YUY2ToPlanar420),
    {PCT_YUY2_TO_YUY2, Slot{F(CopyPixels16_C), F(CopyPixels16_MMX), kNone, F(CopyPixels16_SSE2)},
     Slot{F(CopyPixels16Blend_C), F(CopyPixels16Blend_MMX), F(CopyPixels16Blend_SSE),
          F(CopyPixels16Blend_SSE2)}},
    REGULAR(YUY2_TO_YVYU, YUY2ToYVYU),
    REGULAR(YUY2_TO_UYVY, YUY2ToUYVY),
    REGULAR(YUY2_TO_VYUY, YUY2ToVYUY),
    REGULAR(YUY2_TO_RGB32, YUY2ToRGB32),
    REGULAR(YUY2_TO_RGB24, YUY2ToRGB24),
    REGULAR(YUY2_TO_RGB565, YUY2ToRGB565),
    REGULAR(YUY2_TO_RGB555, YUY2ToRGB555),

    // Source YVYU: one byte permutation serves two entries.
    PORTABLE(YVYU_TO_PLANAR420, YVYUToPlanar420),
    {PCT_YVYU_TO_YUY2, ONLY(ConvYUY2ToYVYU_C), NO_SLOT},
    {PCT_YVYU_TO_YVYU, ONLY(CopyPixels16_C), NO_SLOT},
    {PCT_YVYU_TO_UYVY, ONLY(ConvYUY2ToVYUY_C), NO_SLOT},
    {PCT_YVYU_TO_VYUY, ONLY(ConvYUY2ToUYVY_C), NO_SLOT},
    PORTABLE(YVYU_TO_RGB32, YVYUToRGB32),
    PORTABLE(YVYU_TO_RGB24, YVYUToRGB24),
    PORTABLE(YVYU_TO_RGB565, YVYUToRGB565),
    PORTABLE(YVYU_TO_RGB555, YVYUToRGB555),

    // Source UYVY.
    REGULAR(UYVY_TO_PLANAR420, UYVYToPlanar420),
    {PCT_UYVY_TO_YUY2,
     Slot{F(ConvYUY2ToUYVY_C), F(ConvYUY2ToUYVY_MMX), kNone, F(ConvYUY2ToUYVY_SSE2)},
     Slot{F(ConvYUY2ToUYVYBlend_C), F(ConvYUY2ToUYVYBlend_MMX), F(ConvYUY2ToUYVYBlend_SSE),
          F(ConvYUY2ToUYVYBlend_SSE2)}},
    REGULAR(UYVY_TO_YVYU, UYVYToYVYU),
    {PCT_UYVY_TO_UYVY, Slot{F(CopyPixels16_C), F(CopyPixels16_MMX), kNone, F(CopyPixels16_SSE2)},
     Slot{F(CopyPixels16Blend_C), F(CopyPixels16Blend_MMX), F(CopyPixels16Blend_SSE),
          F(CopyPixels16Blend_SSE2)}},
    REGULAR(UYVY_TO_VYUY, UYVYToVYUY),
    REGULAR(UYVY_TO_RGB32, UYVYToRGB32),
    REGULAR(UYVY_TO_RGB24, UYVYToRGB24),
    REGULAR(UYVY_TO_RGB565, UYVYToRGB565),
    REGULAR(UYVY_TO_RGB555, UYVYToRGB555),

    // Source VYUY.
    PORTABLE(VYUY_TO_PLANAR420, VYUYToPlanar420),
    {PCT_VYUY_TO_YUY2, ONLY(ConvUYVYToYVYU_C), NO_SLOT},
    {PCT_VYUY_TO_YVYU, ONLY(ConvYUY2ToUYVY_C), NO_SLOT},
    {PCT_VYUY_TO_UYVY, ONLY(ConvUYVYToVYUY_C), NO_SLOT},
    {PCT_VYUY_TO_VYUY, ONLY(CopyPixels16_C), NO_SLOT},
    PORTABLE(VYUY_TO_RGB32, VYUYToRGB32),
    PORTABLE(VYUY_TO_RGB24, VYUYToRGB24),
    PORTABLE(VYUY_TO_RGB565, VYUYToRGB565),
    PORTABLE(VYUY_TO_RGB555, VYUYToRGB555),

    // Source RGB32.
    {PCT_RGB32_TO_PLANAR420,
     Slot{F(ConvRGB32ToPlanar420_C), F(ConvRGB32ToPlanar420_MMX), kNone,
          F(ConvRGB32ToPlanar420_SSE2)},
     NO_SLOT},
    PORTABLE(RGB32_TO_YUY2, RGB32ToYUY2),
    PORTABLE(RGB32_TO_YVYU, RGB32ToYVYU),
    PORTABLE(RGB32_TO_UYVY, RGB32ToUYVY),
    PORTABLE(RGB32_TO_VYUY, RGB32ToVYUY),
    {PCT_RGB32_TO_RGB32, ONLY(CopyPixels32_C), NO_SLOT},
    PORTABLE(RGB32_TO_RGB24, RGB32ToRGB24),
    PORTABLE(RGB32_TO_RGB565, RGB32ToRGB565),
    PORTABLE(RGB32_TO_RGB555, RGB32ToRGB555),

    // Source RGB24.
    {PCT_RGB24_TO_PLANAR420,
     Slot{F(ConvRGB24ToPlanar420_C), F(ConvRGB24ToPlanar420_MMX), kNone,
          F(ConvRGB24ToPlanar420_SSE2)},
     NO_SLOT},
    PORTABLE(RGB24_TO_YUY2, RGB24ToYUY2),
    PORTABLE(RGB24_TO_YVYU, RGB24ToYVYU),
    PORTABLE(RGB24_TO_UYVY, RGB24ToUYVY),
    PORTABLE(RGB24_TO_VYUY, RGB24ToVYUY),
    PORTABLE(RGB24_TO_RGB32, RGB24ToRGB32),
    {PCT_RGB24_TO_RGB24, ONLY(CopyPixels24_C), NO_SLOT},
    PORTABLE(RGB24_TO_RGB565, RGB24ToRGB565),
    PORTABLE(RGB24_TO_RGB555, RGB24ToRGB555),

    // Source RGB565.
    PORTABLE(RGB565_TO_PLANAR420, RGB565ToPlanar420),
    PORTABLE(RGB565_TO_YUY2, RGB565ToYUY2),
    PORTABLE(RGB565_TO_YVYU, RGB565ToYVYU),
    PORTABLE(RGB565_TO_UYVY, RGB565ToUYVY),
    PORTABLE(RGB565_TO_VYUY, RGB565ToVYUY),
    PORTABLE(RGB565_TO_RGB32, RGB565ToRGB32),
    PORTABLE(RGB565_TO_RGB24, RGB565ToRGB24),
    {PCT_RGB565_TO_RGB565, ONLY(CopyPixels16_C), NO_SLOT},
    PORTABLE(RGB565_TO_RGB555, RGB565ToRGB555),

    // Source RGB555.
    PORTABLE(RGB555_TO_PLANAR420, RGB555ToPlanar420),
    PORTABLE(RGB555_TO_YUY2, RGB555ToYUY2),
    PORTABLE(RGB555_TO_YVYU, RGB555ToYVYU),
    PORTABLE(RGB555_TO_UYVY, RGB555ToUYVY),
    PORTABLE(RGB555_TO_VYUY, RGB555ToVYUY),
    PORTABLE(RGB555_TO_RGB32, RGB555ToRGB32),
    PORTABLE(RGB555_TO_RGB24, RGB555ToRGB24),
    PORTABLE(RGB555_TO_RGB565, RGB555ToRGB565),
    {PCT_RGB555_TO_RGB555, ONLY(CopyPixels16_C), NO_SLOT},
};
// Catches a missing or surplus row at compile time, which also keeps the test's loop over
// kPixelConvEntryCount inside the array. It can't see two rows that changed places; the entry
// check in the loop does that.
static_assert(sizeof(kMatrix) / sizeof(kMatrix[0]) == kPixelConvEntryCount, "one row per entry");

// Adds nothing to the GoogleTest base; TEST_P needs a fixture class that carries the parameter
// type.
class CompleteSlotMatrix : public ::testing::TestWithParam<Tier> {};

// Compares pointers only and calls no kernel itself, so unlike the tests that convert pictures it
// does not ask whether the processor can run the tier.
TEST_P(CompleteSlotMatrix, EverySlotHoldsItsTiersKernel) {
  const uint32_t flags = GetParam().flags;
  const PixelConvPair* table = TierTable(flags);
  for (uint32_t i = 0; i < kPixelConvEntryCount; ++i) {
    const EntrySlots& e = kMatrix[i];
    // Fatal, because after one displaced row the comparisons that follow would set table slots
    // against the wrong kernels. The checks below are not fatal, so one run reports every slot
    // that differs.
    ASSERT_EQ(e.entry, i) << "matrix rows out of order";
    EXPECT_EQ(table[i].Plain, e.plain.For(flags)) << "Plain of entry " << i;
    // For rows with NO_SLOT this expects null, so a kernel put into a Deint slot that should be
    // empty fails here.
    EXPECT_EQ(table[i].Deint, e.deint.For(flags)) << "Deint of entry " << i;
    // The comparison with the matrix would also pass if both sides were null. This check makes a
    // Plain kernel mandatory for each entry, whatever the tier.
    EXPECT_NE(table[i].Plain, nullptr) << "entry " << i;
  }
}

// The instances run under the suite name Tiers/CompleteSlotMatrix, so the plain TEST below can use
// the name CompleteSlotMatrix without mixing two fixture classes in one suite.
INSTANTIATE_TEST_SUITE_P(Tiers, CompleteSlotMatrix, ::testing::ValuesIn(kTiers), TierName);

// The table's own worked cases, spelled out.
TEST(CompleteSlotMatrix, WorkedCases) {
  // With all three flags set every block runs, so each slot shows the last block that names it.
  const uint32_t all = CPUF_MMX | CPUF_SSE | CPUF_SSE2;
  const PixelConvPair* full = TierTable(all);
  EXPECT_EQ(full[PCT_COPY_PLANE].Plain, F(CopyPlane_SSE2));
  EXPECT_EQ(full[PCT_PLANAR420_TO_YUY2].Plain, F(ConvPlanar420ToYUY2_SSE2));
  EXPECT_EQ(full[PCT_YUY2_TO_PLANAR420].Plain, F(ConvYUY2ToPlanar420_SSE2));
  // The MMX block puts its kernel here first and the SSE2 block then writes the portable one over
  // it.
  EXPECT_EQ(full[PCT_PLANAR420_TO_NV12].Plain, F(ConvPlanar420ToNV12_C));
  // Here it is the SSE blend that the SSE2 block replaces with the portable blend.
  EXPECT_EQ(full[PCT_PLANAR420_TO_NV12].Deint, F(ConvPlanar420ToNV12Blend_C));
  // Neither the SSE nor the SSE2 block names these two NV12 entries, so the MMX kernels survive on
  // the fullest tier.
  EXPECT_EQ(full[PCT_NV12_TO_RGB24].Plain, F(ConvNV12ToRGB24_MMX));
  EXPECT_EQ(full[PCT_NV12FIELDS_TO_RGB24].Plain, F(ConvNV12FieldsToRGB24_MMX));
  EXPECT_EQ(full[PCT_PLANAR420_TO_RGB32KEYEDALPHA].Plain, F(ConvPlanar420ToRGB32KeyedAlpha_MMX));
  // No block names this slot; the portable blend stays on every tier, although Plain of the same
  // entry has an MMX kernel.
  EXPECT_EQ(full[PCT_PLANAR420_TO_RGB32KEYEDALPHA].Deint, F(ConvPlanar420ToRGB32KeyedAlphaBlend_C));

  const PixelConvPair* mmxOnly = TierTable(CPUF_MMX);
  // The same kernel as on the full tier but by another path: the MMX block has no blend for this
  // entry, so the portable one was never replaced.
  EXPECT_EQ(mmxOnly[PCT_PLANAR420_TO_NV12].Deint, F(ConvPlanar420ToNV12Blend_C));
  EXPECT_EQ(mmxOnly[PCT_UYVY_TO_UYVY].Deint, F(CopyPixels16Blend_MMX));

  // Without CPUF_MMX the entries that have only an MMX kernel fall back to the portable one, even
  // though SSE2 is present.
  const PixelConvPair* sse2Only = TierTable(CPUF_SSE2);
  EXPECT_EQ(sse2Only[PCT_NV12_TO_RGB24].Plain, F(ConvNV12ToRGB24_C));
  EXPECT_EQ(sse2Only[PCT_NV12FIELDS_TO_RGB24].Plain, F(ConvNV12FieldsToRGB24_C));
  EXPECT_EQ(sse2Only[PCT_PLANAR420_TO_RGB32KEYEDALPHA].Plain, F(ConvPlanar420ToRGB32KeyedAlpha_C));
}

}  // namespace
