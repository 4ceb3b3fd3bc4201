// Kernel families that are not written yet. Each stub leaves its entries as
// they are (empty); whoever writes a family deletes its stub here.
#include "pixconv/pixel_conv_install.h"

void PixconvInstallPlanar420ToRgbBlend(PixelConvPair*, uint32_t) {}
void PixconvInstallPacked422ToRgbBlend(PixelConvPair*, uint32_t) {}

