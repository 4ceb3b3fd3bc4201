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

void ApplyEnhancerTables(const ConstYv12Planes& src, const Yv12Planes& dst, uint32_t width, uint32_t rows,
                         const EnhancerParams* params) {
  if (!dst.Y || !dst.U || !dst.V || !params || rows == 0) return;
  if (!src.Y || !src.U || !src.V || !params->LumaLut || !params->ChromaLut || !params->ChromaGain) return;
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
    const uint8_t* y = src.Y + static_cast<ptrdiff_t>(2 * k) * src.PitchY;
    const uint8_t* u = src.U + static_cast<ptrdiff_t>(k) * src.PitchUV;
    const uint8_t* v = src.V + static_cast<ptrdiff_t>(k) * src.PitchUV;
    uint8_t* du = dst.U + static_cast<ptrdiff_t>(k) * dst.PitchUV;
    uint8_t* dv = dst.V + static_cast<ptrdiff_t>(k) * dst.PitchUV;
    for (uint32_t p = 0; p < pairs; ++p) {
      const int32_t s = scale[y[2 * p]];
      du[p] = MapChroma(chromaLut, s, u[p]);
      dv[p] = MapChroma(chromaLut, s, v[p]);
    }
  }
  for (uint32_t r = 0; r < rows; ++r) {
    const uint8_t* y = src.Y + static_cast<ptrdiff_t>(r) * src.PitchY;
    uint8_t* dy = dst.Y + static_cast<ptrdiff_t>(r) * dst.PitchY;
    for (uint32_t x = 0; x < width; ++x) dy[x] = lumaLut[y[x]];
  }
}

}  // namespace TalZorvex
