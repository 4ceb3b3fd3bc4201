// Kernel families that are not written yet. Each stub leaves its entries as
// they are (empty); whoever writes a family deletes its stub here.
#include "pixconv/pixel_conv_install.h"

void PixconvInstallPlanarBuffers(PixelConvPair*, uint32_t) {}
void PixconvInstallPlanar420ToYUY2Bob(PixelConvPair*, uint32_t) {}
void PixconvInstallPacked422Reorders(PixelConvPair*, uint32_t) {}
void PixconvInstallYuvToRgb(PixelConvPair*, uint32_t) {}
void PixconvInstallPlanar420ToRgbBlend(PixelConvPair*, uint32_t) {}
void PixconvInstallPacked422ToRgbBlend(PixelConvPair*, uint32_t) {}

// The MMX tiers of the 4:2:0 <-> packed 4:2:2 families: until they exist,
// those entries keep their portable kernels on an MMX-only processor.
void PixconvInstallPlanar420ToPacked422_MMX(PixelConvPair*) {}
void PixconvInstallPacked422ToPlanar420_MMX(PixelConvPair*) {}
