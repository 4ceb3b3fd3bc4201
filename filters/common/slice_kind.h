// Where a worker's band lies in the frame: the kernels that read rows beyond
// their band take those rows from the shared frame where a neighbour lies and
// apply the picture's own edge rule at the top and the bottom.
#pragma once

#include <cstdint>

namespace TalZorvex {

enum SliceKind : uint32_t {
  SLICE_WHOLE = 0,
  SLICE_TOP = 1,
  SLICE_MIDDLE = 2,
  SLICE_BOTTOM = 3,
};

// Rows top .. bottom - 1 of a frame of height rows.
constexpr SliceKind SliceKindOf(uint32_t top, uint32_t bottom, uint32_t height) {
  if (top == 0) return bottom < height ? SLICE_TOP : SLICE_WHOLE;
  if (bottom < height) return SLICE_MIDDLE;
  if (bottom == height) return SLICE_BOTTOM;
  return SLICE_WHOLE;
}

}  // namespace TalZorvex
