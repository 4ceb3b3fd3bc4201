// The portable sharpening kernels: the definition that the SSE2 kernels
// follow byte for byte.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "filters/sharpen/sharpen_kernels.h"

namespace TalZorvex {

namespace {

int Avg(int p, int q) { return (p + q + 1) >> 1; }
uint8_t Clamp255(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

const uint8_t* Row(const uint8_t* plane, int32_t pitch, intptr_t row) { return plane + row * pitch; }
uint8_t* Row(uint8_t* plane, int32_t pitch, intptr_t row) { return plane + row * pitch; }

bool Filtered(const StarRows& rows, uint32_t y) { return y >= rows.First && y < rows.End; }

}  // namespace

int16_t Star4Multiplier(float strength) { return static_cast<int16_t>(2.0f * strength + 0.5f); }

StarRows StarRowsOf(uint32_t top, uint32_t bottom, uint32_t height) {
  constexpr uint32_t kEdge = 4;
  const uint32_t rows = bottom > top ? bottom - top : 0;
  const uint32_t first = std::min(top < kEdge ? kEdge - top : 0u, rows);
  const uint32_t lastFrameRow = height > kEdge ? height - kEdge : 0;  // exclusive
  const uint32_t end = lastFrameRow > top ? std::min(lastFrameRow - top, rows) : 0;
  return {first, std::max(first, end), top & 1u};
}

void SharpenStar4_C(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t rows,
                    int32_t srcPitch, int32_t dstPitch, StarRows filtered, float strength) {
  const int m = Star4Multiplier(strength);
  const uint32_t end = Star4FilteredEnd(width);
  for (uint32_t y = 0; y < rows; ++y) {
    const uint8_t* s = Row(src, srcPitch, y);
    uint8_t* d = Row(dst, dstPitch, y);
    std::memcpy(d, s, width);
    if (!Filtered(filtered, y)) continue;
    for (uint32_t x = 4; x < end; ++x) {
      const int c = s[x];
      int a[5];
      for (int k = 1; k <= 4; ++k) {
        a[k] = Avg(Avg(Row(s, srcPitch, -k)[x], Row(s, srcPitch, k)[x]), Avg(s[x - k], s[x + k]));
      }
      // 15 = 8 + 4 + 2 + 1: a flat area comes out unchanged.
      const int d16 = ((15 * c - 8 * a[1] - 4 * a[2] - 2 * a[3] - a[4]) * m) >> 5;
      d[x] = Clamp255(c + d16);
    }
  }
}

void SharpenStar3_C(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t rows,
                    int32_t srcPitch, int32_t dstPitch, StarRows filtered) {
  const uint32_t end = Star3FilteredEnd(width);
  for (uint32_t y = 0; y < rows; ++y) {
    const uint8_t* s = Row(src, srcPitch, y);
    uint8_t* d = Row(dst, dstPitch, y);
    std::memcpy(d, s, width);
    if (!Filtered(filtered, y)) continue;
    // The correction of a row pair comes from its even frame row.
    const intptr_t pair = ((y + filtered.OddTop) & 1) ? static_cast<intptr_t>(y) - 1 : static_cast<intptr_t>(y);
    const uint8_t* p = Row(src, srcPitch, pair);
    for (uint32_t x = 0; x < end; ++x) {
      const int c = p[x];
      int a[4];
      for (int k = 1; k <= 3; ++k) {
        // In the first 16 columns the centre stands in for the left
        // neighbour, as the vector kernel's first group does.
        const int left = x < 16 ? c : p[x - k];
        a[k] = Avg(Avg(Row(p, srcPitch, -k)[x], Row(p, srcPitch, k)[x]), Avg(left, p[x + k]));
      }
      const int d16 = (14 * c - 8 * a[1] - 4 * a[2] - 2 * a[3]) >> 3;
      d[x] = Clamp255(s[x] + d16);
    }
  }
}

void SharpenAdaptive_C(const SharpenAdaptiveArgs& args) {
  uint8_t* const dst = args.Dst;
  const uint8_t* const src = args.Src;
  int16_t* const scratch = args.Scratch;
  const int32_t srcPitch = args.SrcPitch, dstPitch = args.DstPitch, strength = args.Strength;
  const uint32_t width = args.Width, rows = args.Rows, scratchPitch = args.ScratchPitch;
  if (rows == 0 || width == 0) return;
  const int n = static_cast<int>(rows);
  const int above = static_cast<int>(std::min(args.Halo.Above, 2u));
  const int below = static_cast<int>(std::min(args.Halo.Below, 2u));
  // Scratch row i holds the horizontal sums of band row i - 2.
  auto sums = [&](int row) { return scratch + static_cast<intptr_t>(row + 2) * scratchPitch; };
  const int last = static_cast<int>(width) - 1;

  // Horizontal pass; the missing neighbour at either end of a row is the
  // pixel itself.
  for (int j = -above; j < n + below; ++j) {
    const uint8_t* s = Row(src, srcPitch, j);
    int16_t* h = sums(j);
    for (int x = 0; x <= last; ++x) {
      h[x] = static_cast<int16_t>(s[std::max(x - 1, 0)] + 2 * s[x] + s[std::min(x + 1, last)]);
    }
  }
  // Halo rows the band may not read repeat the nearest row it read.
  for (int j = -2; j < -above; ++j) std::memcpy(sums(j), sums(-above), width * sizeof(int16_t));
  for (int j = n + below; j < n + 2; ++j) {
    std::memcpy(sums(j), sums(n + below - 1), width * sizeof(int16_t));
  }
  // Vertical pass in place, top down: the blur of row y (16 times the 3x3
  // binomial mean, plus 8) overwrites the sums of row y - 1.
  for (int y = -1; y <= n; ++y) {
    int16_t* up = sums(y - 1);
    const int16_t* mid = sums(y);
    const int16_t* down = sums(y + 1);
    for (int x = 0; x <= last; ++x) up[x] = static_cast<int16_t>(up[x] + 2 * mid[x] + down[x] + 8);
  }
  auto blur = [&](int y) { return scratch + static_cast<intptr_t>(y + 1) * scratchPitch; };

  const int first = above == 0 ? 1 : 0;
  const int end = below == 0 ? n - 1 : n;
  const int vectorEnd = static_cast<int>(width & ~7u);
  for (int y = 0; y < n; ++y) {
    const uint8_t* s = Row(src, srcPitch, y);
    uint8_t* d = Row(dst, dstPitch, y);
    if (y < first || y >= end) {
      std::memcpy(d, s, width);
      continue;
    }
    const int16_t* b = blur(y);
    const int16_t* bu = blur(y - 1);
    const int16_t* bd = blur(y + 1);
    for (int x = 0; x <= last; ++x) {
      d[x] = AdaptivePixel(s[x], bu, b, bd, x, last, strength, x < vectorEnd);
    }
  }
}

}  // namespace TalZorvex
