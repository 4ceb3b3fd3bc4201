// The two per-frame passes of the lighting curve: the luma histogram that the
// enhancer library reads, and the mapping of a band through the tables it
// answers with.
#pragma once

#include <cstdint>

#include "filters/common/plane_view.h"
#include "siblings/enhancer/enhancer_library.h"

namespace TalZorvex {

// Adds one count per group of four consecutive pixels, at the group's mean
// (truncated), for the first (width >> 2) groups of every fourth row from row
// 0: (height >> 2) x (width >> 2) counts in all. The bins are not cleared.
void LumaHistogram16(uint32_t* bins, uint32_t width, uint32_t height, const uint8_t* luma,
                     uint32_t pitch);

// Maps rows x width luma samples through LumaLut and, for every whole 2x2
// block, its chroma pair through the gains and ChromaLut, the gain looked up
// with the block's top-left source luma. The chroma planes start at the
// chroma row of the first luma row. A last odd row or column takes the luma
// table only: its chroma belongs to no block of this band. Nothing is done
// without the destination planes, the tables or any rows. Source and
// destination may be the same planes.
void ApplyEnhancerTables(const ConstYv12Planes& src, const Yv12Planes& dst, uint32_t width, uint32_t rows,
                         const EnhancerParams* params);

// The chroma scale of one luma value, 256 = unity: ((gain >> 6) x factor)
// >> 5, in the 32-bit arithmetic the library's values are meant for.
int32_t ChromaScale(int32_t gain, int32_t factor);

// A scale beyond +-2^23 sends every chroma value but 128 to an end of the
// table, as the scale itself would: held there, no product overflows.
constexpr int32_t kMaxChromaScale = 1 << 23;
inline int32_t HeldChromaScale(int32_t k) {
  return k < -kMaxChromaScale ? -kMaxChromaScale : k > kMaxChromaScale ? kMaxChromaScale : k;
}

// One chroma sample through a held scale k and the chroma table.
inline uint8_t MapChroma(const uint8_t* chromaLut, int32_t k, uint8_t c) {
  const int32_t q = (k * (int32_t{c} - 128) + 128) / 256;  // truncates toward zero
  const int32_t index = q + 128;
  return chromaLut[index < 0 ? 0 : index > 255 ? 255 : index];
}

}  // namespace TalZorvex
