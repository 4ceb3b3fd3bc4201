// The sharpener's kernels. Each works on one band: src and dst point at the
// band's first row, width is the filtered width and rows the band's height.
// A kernel writes every column of every row of the band (filtered or
// copied) and nothing else; it reads the source rows its halo needs beyond
// the band, which the caller guarantees lie inside the frame.
//
// The portable kernels define the arithmetic; the SSE2 kernels give the
// same bytes. The engine runs only on processors with SSE2 and calls those.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace TalZorvex {

// Which rows of a band a star kernel filters: rows First .. End - 1 (band
// rows). The others are copies. OddTop is 1 when the band's first row is an
// odd row of the frame; the radius-3 kernel pairs rows from even frame rows.
struct StarRows {
  uint32_t First;
  uint32_t End;
  uint32_t OddTop;
};

// The star kernels filter frame rows 4 .. height - 5 only: the frame's
// first and last four rows have no full radius-4 star. A band that lies
// partly or wholly in those rows filters what remains of its own rows,
// which for the chain's bands (at least 16 rows each) is exactly its slice
// kind's rule: a top band starts at 4, a bottom band ends 4 rows early.
StarRows StarRowsOf(uint32_t top, uint32_t bottom, uint32_t height);

// Radius-4 star unsharp mask with multiplier m = trunc(2 * strength + 0.5).
// Columns 4 .. W' - 1 are filtered, W' = ((width - 8) & ~15) + 4 (none when
// width < 24); the other columns are copies.
void SharpenStar4_C(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t rows,
                    int32_t srcPitch, int32_t dstPitch, StarRows filtered, float strength);
void SharpenStar4_SSE2(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t rows,
                       int32_t srcPitch, int32_t dstPitch, StarRows filtered, float strength);

// Radius-3 star with a fixed gain, one correction per pair of rows (an even
// frame row and the row below it), computed on the even row. Columns 0 ..
// W' - 1 are filtered, W' = ((width - 32) & ~15) + 16 (none when width <
// 32). The aligned form needs both starts and both pitches on 16-byte
// boundaries and hands anything else to the plain form; both give the same
// bytes.
void SharpenStar3_C(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t rows,
                    int32_t srcPitch, int32_t dstPitch, StarRows filtered);
void SharpenStar3_SSE2(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t rows,
                       int32_t srcPitch, int32_t dstPitch, StarRows filtered);
void SharpenStar3Aligned_SSE2(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t rows,
                              int32_t srcPitch, int32_t dstPitch, StarRows filtered);

// The adaptive kernel's members by slice kind: the halo each one reads.
struct AdaptiveHalo {
  uint32_t Above;
  uint32_t Below;
};
constexpr AdaptiveHalo kAdaptiveWhole = {0, 0};
constexpr AdaptiveHalo kAdaptiveTop = {0, 2};
constexpr AdaptiveHalo kAdaptiveMiddle = {2, 2};
constexpr AdaptiveHalo kAdaptiveBottom = {2, 0};

// The halo of a band inside a frame of height rows: two rows where the frame
// has them, fewer next to its top or bottom edge.
constexpr AdaptiveHalo AdaptiveHaloOf(uint32_t top, uint32_t bottom, uint32_t height) {
  return {top < 2 ? top : 2, bottom >= height ? 0 : (height - bottom < 2 ? height - bottom : 2)};
}

// Adaptive unsharp mask on a 3x3 binomial blur (Strength 16 .. 48) over a
// band of Width x Rows. It reads Halo.Above (0 .. 2) source rows above the
// band and Halo.Below (0 .. 2) below it and repeats the nearest row read for
// the rest of its two-row halo. With no row above, the band's first row is
// the frame's first and stays a copy; with none below, its last row stays a
// copy. Scratch holds (Rows + 4) x ScratchPitch 16-bit words, 16-byte
// aligned, ScratchPitch a multiple of 8 and at least the width rounded up
// to 8.
struct SharpenAdaptiveArgs {
  uint8_t* Dst;
  int32_t DstPitch;
  const uint8_t* Src;
  int32_t SrcPitch;
  uint32_t Width;
  uint32_t Rows;
  int16_t* Scratch;
  uint32_t ScratchPitch;  // in words
  int32_t Strength;
  AdaptiveHalo Halo;
};
void SharpenAdaptive_C(const SharpenAdaptiveArgs& args);
void SharpenAdaptive_SSE2(const SharpenAdaptiveArgs& args);

// The filtered column counts of the two star kernels.
constexpr uint32_t Star4FilteredEnd(uint32_t width) {
  return width < 24 ? 0 : ((width - 8) & ~15u) + 4;
}
constexpr uint32_t Star3FilteredEnd(uint32_t width) {
  return width < 32 ? 0 : ((width - 32) & ~15u) + 16;
}

// The multiplier of the radius-4 star: 1, 2, 3, 4, 4 for the five levels.
int16_t Star4Multiplier(float strength);

// Internal linkage on purpose: the portable kernel and the SSE2 kernel's tail
// each get a copy built with their own instruction set.
namespace {

// One output pixel of the adaptive kernel, from the blurred rows above, at
// and below it (b centred on the pixel's row). The vector columns keep the
// floor of the product's high half, which turns a flat v >= 1 into v - 1;
// the tail columns past the last whole group of eight truncate toward 0 and
// keep v.
inline uint8_t AdaptivePixel(int c, const int16_t* bu, const int16_t* b, const int16_t* bd, int x,
                             int last, int strength, bool vectorColumn) {
  const int left = b[std::max(x - 1, 0)], right = b[std::min(x + 1, last)];
  const int e = std::max(std::abs(bd[x] - bu[x]), std::abs(right - left));
  // Largest gain for edges of medium contrast, half for flat areas and
  // strong edges.
  const int gain = std::max(256 - std::abs(e - 256), 128);
  const int32_t detail = (16 * c - b[x]) * (gain * strength);
  const int t = vectorColumn ? (detail >> 16) : (detail / 65536);
  return static_cast<uint8_t>(std::clamp(c + t, 0, 255));
}

}  // namespace

}  // namespace TalZorvex
