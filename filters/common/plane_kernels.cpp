#include "filters/common/plane_kernels.h"

#include <cstdlib>
#include <cstring>

namespace TalZorvex {

void CopyPlaneDirect_C(uint8_t* dst, int32_t srcPitch, int32_t dstPitch, const uint8_t* src,
                       uint32_t rowBytes, int32_t rows) {
  const intptr_t sp = rows < 0 ? -intptr_t{srcPitch} : intptr_t{srcPitch};
  const uint32_t count = rows < 0 ? 0u - static_cast<uint32_t>(rows) : static_cast<uint32_t>(rows);
  // Signed arithmetic throughout: on a 32-bit build a pitch times an
  // unsigned count would wrap instead of going backwards.
  if (rows < 0) src += intptr_t{srcPitch} * static_cast<intptr_t>(count - 1);
  for (uint32_t r = 0; r < count; ++r) {
    std::memcpy(dst, src, rowBytes);
    src += sp;
    dst += dstPitch;
  }
}

uint32_t Sad16x16_C(const uint8_t* a, int32_t aPitch, const uint8_t* b, int32_t bPitch) {
  uint32_t sum = 0;
  for (int y = 0; y < 16; ++y, a += aPitch, b += bPitch) {
    for (int x = 0; x < 16; ++x) sum += static_cast<uint32_t>(std::abs(a[x] - b[x]));
  }
  return sum;
}

}  // namespace TalZorvex
