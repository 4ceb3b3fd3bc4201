// The decoder's quantiser table as the engine reads it: one byte per whole
// 16x16 macroblock of the picture, row by row, on the scale its kind names.
#ifndef ZORVEX_TOOL_QUANT_TABLE_H
#define ZORVEX_TOOL_QUANT_TABLE_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace zvtool {

// Table kinds of the engine's side information: the deblocker scales kind 5
// (H.264's 0..51) down to its own range and takes any other kind as the
// MPEG quantiser scale 1..31.
enum : uint32_t {
  kTableKindMpeg = 1,
  kTableKindH264 = 5,
};

struct QuantTable {
  uint32_t kind = kTableKindMpeg;
  uint32_t mb_width = 0, mb_height = 0;  // picture width / 16 and height / 16, rounded down
  std::vector<uint8_t> entries;          // mb_width x mb_height; empty: the frame has none
};

// The scale a decoder stores its quantisers on.
enum class DecoderScale {
  kH264,   // QP_Y, 0..51 for 8-bit video (lower for deeper video)
  kMpeg2,  // the quantiser step of the MPEG family: twice the 1..31 scale (non-linear MPEG-2 up to 112)
};

// One block of a decoder's table: its luma rectangle and its quantiser.
struct QuantBlock {
  int32_t x, y, w, h;
  int32_t qp;
};

// Fills *table for a width x height picture from the decoder's blocks. A
// macroblock takes the quantiser of the block that holds its top-left pixel;
// the decoder's blocks past the last whole macroblock (decoders round the
// grid up) are dropped, and a macroblock no block covers gets 0, which the
// deblocker leaves unfiltered.
void BuildQuantTable(DecoderScale scale, const QuantBlock* blocks, size_t count, uint32_t width, uint32_t height,
                     QuantTable* table);

}  // namespace zvtool

#endif  // ZORVEX_TOOL_QUANT_TABLE_H
