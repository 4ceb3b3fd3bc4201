#include "filters/delight/enhancer_tables.h"

#include <cstddef>

namespace TalZorvex {

void LumaHistogram16(uint32_t* bins, uint32_t width, uint32_t height, const uint8_t* luma,
                     uint32_t pitch) {
  if (!bins || !luma) return;
  const uint32_t groups = width >> 2;
  for (uint32_t r = 0; r + 4 <= height; r += 4) {
    const uint8_t* p = luma + size_t{r} * pitch;
    for (uint32_t g = 0; g < groups; ++g, p += 4) ++bins[(p[0] + p[1] + p[2] + p[3]) >> 2];
  }
}

int32_t ChromaScale(int32_t gain, int32_t factor) {
  // Wraps as the library's 32-bit arithmetic would; only an absurd gain
  // reaches that.
  return static_cast<int32_t>(static_cast<uint32_t>((int64_t{gain >> 6} * factor) >> 5));
}

void ApplyEnhancerTables(const uint8_t* srcY, uint32_t srcPitchY, const uint8_t* srcU,
                         uint32_t srcPitchU, const uint8_t* srcV, uint32_t srcPitchV, uint32_t width,
                         uint32_t rows, uint8_t* dstY, uint32_t dstPitchY, uint8_t* dstU,
                         uint32_t dstPitchU, uint8_t* dstV, uint32_t dstPitchV,
                         const EnhancerParams* params) {
  if (!dstY || !dstU || !dstV || !params || rows == 0) return;
  if (!srcY || !srcU || !srcV || !params->LumaLut || !params->ChromaLut || !params->ChromaGain) return;
  // Local copies: the tables stay in the first cache level and no store
  // into the picture can be taken for a store into them.
  uint8_t lumaLut[256], chromaLut[256];
  int32_t scale[256];
  for (int i = 0; i < 256; ++i) {
    lumaLut[i] = params->LumaLut[i];
    chromaLut[i] = params->ChromaLut[i];
    scale[i] = HeldChromaScale(ChromaScale(params->ChromaGain[i], params->ChromaFactor));
  }

  // Chroma first, from the source luma, so that a destination that is the
  // source itself still gives every block the gain of its own luma.
  const uint32_t pairs = width >> 1;
  for (uint32_t k = 0; k < (rows >> 1); ++k) {
    const uint8_t* y = srcY + size_t{2 * k} * srcPitchY;
    const uint8_t* u = srcU + size_t{k} * srcPitchU;
    const uint8_t* v = srcV + size_t{k} * srcPitchV;
    uint8_t* du = dstU + size_t{k} * dstPitchU;
    uint8_t* dv = dstV + size_t{k} * dstPitchV;
    for (uint32_t p = 0; p < pairs; ++p) {
      const int32_t s = scale[y[2 * p]];
      du[p] = MapChroma(chromaLut, s, u[p]);
      dv[p] = MapChroma(chromaLut, s, v[p]);
    }
  }
  for (uint32_t r = 0; r < rows; ++r) {
    const uint8_t* y = srcY + size_t{r} * srcPitchY;
    uint8_t* dy = dstY + size_t{r} * dstPitchY;
    for (uint32_t x = 0; x < width; ++x) dy[x] = lumaLut[y[x]];
  }
}

}  // namespace TalZorvex
