// Kernel families that are not written yet. Each stub leaves its entries as
// they are (empty); whoever writes a family deletes its stub here.
#include "pixconv/pixel_conv_install.h"

