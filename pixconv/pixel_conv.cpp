// The kernel table, the processor probe and the one-time initialisation.
#include "pixconv/pixel_conv.h"

#include <cstring>

#include "pixconv/copy_kernels.h"
#include "pixconv/packed422_reorder.h"
#include "pixconv/packed422_to_planar420.h"
#include "pixconv/pixel_conv_install.h"
#include "pixconv/planar420_to_packed422.h"
#include "pixconv/planar420_to_yuy2_bob.h"
#include "pixconv/planar_buffers.h"
#include "pixconv/rgb_source.h"
#include "pixconv/yuv_to_rgb.h"
#include "pixconv/yuv_to_rgb_blend.h"
#include "platform/cpuid.h"
#include "platform/sync.h"

// A plain cast, not ToPixelConvFn: an address constant, so that both tables
// below are filled when the library is loaded, before any code runs.
#define F(fn) reinterpret_cast<PixelConvFn>(&fn)

PixelConvPair PixelConvTable[kPixelConvEntryCount] = {
#include "pixconv/portable_table.inc"
};

namespace {

// The same contents, kept for the test hook.
const PixelConvPair kPortableTable[] = {
#include "pixconv/portable_table.inc"
};
static_assert(sizeof(kPortableTable) / sizeof(kPortableTable[0]) == kPixelConvEntryCount,
              "one portable entry per table entry");

}  // namespace

#undef F

uint32_t CpuFeatureFlags = 0;
YuvToRgbLookup YuvToRgbTables;

uint32_t DetectCpuFeatures() {
  if (!platform::CpuidSupported()) return 0;
  uint32_t regs[4];
  platform::CpuidQuery(1, regs);
  return regs[3] & CPUF_KEPT_MASK;
}

namespace {

// One pass of running sums, so that each entry is coefficient x (i - bias).
void FillYuvToRgbTables(YuvToRgbLookup& t) {
  int32_t y = 9535 * -16;
  int32_t ub = 16531 * -128, ug = 3203 * -128, vg = 6660 * -128, vr = 13074 * -128;
  for (int i = 0; i < 256; ++i) {
    t.TabY[i] = y;
    t.TabUB[i] = ub;
    t.TabUG[i] = ug;
    t.TabVG[i] = vg;
    t.TabVR[i] = vr;
    y += 9535;
    ub += 16531;
    ug += 3203;
    vg += 6660;
    vr += 13074;
  }
}

}  // namespace

void PixconvFillTable(PixelConvPair* table, uint32_t flags) {
  PixconvInstallCopies(table, flags);
  PixconvInstallPlanarBuffers(table, flags);
  PixconvInstallPlanar420ToPacked422(table, flags);
  PixconvInstallPlanar420ToYUY2Bob(table, flags);
  PixconvInstallPacked422ToPlanar420(table, flags);
  PixconvInstallPacked422Reorders(table, flags);
  PixconvInstallYuvToRgb(table, flags);
  PixconvInstallPlanar420ToRgbBlend(table, flags);
  PixconvInstallPacked422ToRgbBlend(table, flags);
  PixconvInstallRgbSources(table, flags);
}

void PixconvFillTableForTesting(PixelConvPair* table, uint32_t flags) {
  std::memcpy(static_cast<void*>(table), kPortableTable, sizeof(kPortableTable));
  PixconvFillTable(table, flags);
}

void InitPixelConv() {
  if (platform::AtomicLoad(&CpuFeatureFlags) != 0) return;
  // Two engines may initialise at once: the first caller fills everything,
  // the others wait for it, and the flag word is published last, so a caller
  // that sees it non-zero sees complete tables.
  static const bool done = [] {
    const uint32_t flags = DetectCpuFeatures();
    FillYuvToRgbTables(YuvToRgbTables);
    PixconvFillTable(PixelConvTable, flags);
    platform::AtomicStore(&CpuFeatureFlags, flags);
    return true;
  }();
  (void)done;
}
