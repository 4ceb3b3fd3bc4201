#include "quant_table.h"

#include <algorithm>

namespace zvtool {

namespace {

constexpr int32_t kMb = 16;
constexpr int32_t kMaxH264Qp = 51;
constexpr int32_t kMaxMpegQuant = 31;

uint8_t EngineEntry(DecoderScale scale, int32_t qp) {
  if (scale == DecoderScale::kH264) return static_cast<uint8_t>(std::clamp(qp, 0, kMaxH264Qp));
  // Halved, rounding up so that the finest non-linear steps (1, 3, ...) stay
  // filtered; steps past the linear range's end take its strongest value.
  if (qp <= 0) return 0;
  return static_cast<uint8_t>(std::min((qp + 1) / 2, kMaxMpegQuant));
}

// First macroblock index whose top-left pixel is at or after pixel p.
int64_t FirstAtOrAfter(int64_t p) { return p <= 0 ? 0 : (p + kMb - 1) / kMb; }

}  // namespace

void BuildQuantTable(DecoderScale scale, const QuantBlock* blocks, size_t count, uint32_t width, uint32_t height,
                     QuantTable* table) {
  table->kind = scale == DecoderScale::kH264 ? kTableKindH264 : kTableKindMpeg;
  table->mb_width = width / kMb;
  table->mb_height = height / kMb;
  table->entries.assign(size_t{table->mb_width} * table->mb_height, 0);
  for (size_t i = 0; i < count; ++i) {
    const QuantBlock& b = blocks[i];
    if (b.w <= 0 || b.h <= 0) continue;
    const int64_t x0 = FirstAtOrAfter(b.x), x1 = std::min<int64_t>(FirstAtOrAfter(int64_t{b.x} + b.w), table->mb_width);
    const int64_t y0 = FirstAtOrAfter(b.y), y1 = std::min<int64_t>(FirstAtOrAfter(int64_t{b.y} + b.h), table->mb_height);
    const uint8_t entry = EngineEntry(scale, b.qp);
    for (int64_t my = y0; my < y1; ++my)
      for (int64_t mx = x0; mx < x1; ++mx) table->entries[static_cast<size_t>(my * table->mb_width + mx)] = entry;
  }
}

}  // namespace zvtool
