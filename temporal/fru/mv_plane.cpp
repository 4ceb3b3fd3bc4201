/*
 * Stores pictures as padded planes, groups them into frames with vector fields, stacks frames into
 * a pyramid of halved sizes, and scores block matches between two frames. A pyramid is allocated
 * once and then loaded per picture: the full-size planes are copied in, and each smaller level is
 * averaged from the one above it. Loading also marks the vector fields as not valid, since they
 * described the earlier picture. BlockMatchCost checks bounds and adds up luma and optional
 * chroma, leaving the pixel sums to BlockSad.
 */
#include "temporal/fru/mv_plane.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "filters/common/plane_kernels.h"
#include "temporal/fru/mv_kernels.h"

namespace TalZorvex {

// ---- MVPlane ------------------------------------------------------------------

bool MVPlane::Allocate(int32_t width, int32_t height, int32_t padX, int32_t padY) {
  Free();
  Width = width;
  Height = height;
  PadX = padX;
  PadY = padY;
  Pitch = width + 2 * padX;
  PaddedHeight = height + 2 * padY;
  // Index of picture pixel (0, 0) in the buffer: width 64 with pads of 16 and 8 gives a pitch of
  // 96 and an origin of 96 * 8 + 16 = 784.
  Origin = Pitch * padY + padX;
  // Zero-filled, so that nothing reads uninitialised memory before a load.
  Buffer = new (std::nothrow) uint8_t[static_cast<size_t>(Pitch) * PaddedHeight]();
  return Buffer != nullptr;
}

void MVPlane::Free() {
  delete[] Buffer;
  Buffer = nullptr;
}

void MVPlane::Load(const uint8_t* src, int32_t srcPitch) {
  // Copied row by row because the source pitch is independent of the padded pitch; the padding is
  // then rebuilt, or it would still replicate the previous picture's edges.
  for (int32_t y = 0; y < Height; ++y) std::memcpy(At(0, y), src + y * srcPitch, Width);
  PadEdges();
}

void MVPlane::PadEdges() {
  // Reachable with tiny pictures: a width of 2 is 1 at half size, and its chroma plane is then 0
  // wide.
  if (Width <= 0 || Height <= 0) return;  // no edge pixel to replicate
  const int32_t w = Width, h = Height;
  // The three passes below read picture pixels only and write padding only: first the four corner
  // areas, then the rows above and below, then the columns at both sides.
  const uint8_t corners[4] = {*At(0, 0), *At(w - 1, 0), *At(0, h - 1), *At(w - 1, h - 1)};
  for (int32_t y = 1; y <= PadY; ++y) {
    std::memset(At(-PadX, -y), corners[0], PadX);
    std::memset(At(w, -y), corners[1], PadX);
    std::memset(At(-PadX, h - 1 + y), corners[2], PadX);
    std::memset(At(w, h - 1 + y), corners[3], PadX);
  }
  for (int32_t y = 1; y <= PadY; ++y) {
    std::memcpy(At(0, -y), At(0, 0), w);
    std::memcpy(At(0, h - 1 + y), At(0, h - 1), w);
  }
  for (int32_t y = 0; y < h; ++y) {
    std::memset(At(-PadX, y), *At(0, y), PadX);
    std::memset(At(w, y), *At(w - 1, y), PadX);
  }
}

namespace {

using DownsampleRowFn = void (*)(uint8_t*, const uint8_t*, const uint8_t*, int32_t);

void Downsample2x(MVPlane& dst, const MVPlane& src, DownsampleRowFn row) {
  // Source rows are consumed in pairs, so the source needs at least twice the destination's rows.
  // With an odd height the last row is left out: 135 rows become 67, reading rows 0 to 133.
  for (int32_t y = 0; y < dst.Height; ++y) {
    row(dst.At(0, y), src.At(0, 2 * y), src.At(0, 2 * y + 1), dst.Width);
  }
  dst.PadEdges();
}

}  // namespace

void MVPlane::Downsample2x_SSE2(const MVPlane& src) { Downsample2x(*this, src, Downsample2xRow_SSE2); }
void MVPlane::Downsample2x_C(const MVPlane& src) { Downsample2x(*this, src, Downsample2xRow_C); }

// ---- MVFrame ------------------------------------------------------------------

bool MVFrame::Allocate(int32_t blockSize, int32_t width, int32_t height, int32_t padX,
                       int32_t padY, int32_t range) {
  Free();
  Width = width;
  Height = height;
  PadX = padX;
  PadY = padY;
  PaddedWidth = width + 2 * padX;
  PaddedHeight = height + 2 * padY;
  // Rounded up so that a partial block at the right or bottom edge still has a record.
  // BlockMatchCost refuses a block reaching past the bounds, so such a block must be passed with a
  // trimmed size.
  BlockCols = (width + blockSize - 1) / blockSize;
  BlockRows = (height + blockSize - 1) / blockSize;
  BlockCount = BlockCols * BlockRows;
  Range = range;
  ForwardValid = BackwardValid = ChromaMatch = 0;
  if (!PlaneY.Allocate(width, height, padX, padY) ||
      !PlaneU.Allocate(width / 2, height / 2, padX / 2, padY / 2) ||
      !PlaneV.Allocate(width / 2, height / 2, padX / 2, padY / 2)) {
    Free();
    return false;
  }
  Forward = new (std::nothrow) MVBlockRecord[BlockCount]();
  Backward = new (std::nothrow) MVBlockRecord[BlockCount]();
  if (!Forward || !Backward) {
    Free();
    return false;
  }
  return true;
}

void MVFrame::Free() {
  PlaneY.Free();
  PlaneU.Free();
  PlaneV.Free();
  delete[] Forward;
  delete[] Backward;
  Forward = Backward = nullptr;
  ForwardValid = BackwardValid = 0;
}

// ---- MVPyramid ----------------------------------------------------------------

bool MVPyramid::Allocate(int32_t width, int32_t height, int32_t padX, int32_t blockSize,
                         int32_t range, int32_t padY) {
  Free();
  LevelCount = kLevelCount;
  Width = width;
  Height = height;
  PadX = padX;
  PadY = padY;
  for (int32_t k = 0; k < LevelCount; ++k) {
    Levels[k] = new (std::nothrow) MVFrame;
    // Pads and block size stay the same at each level while the picture halves, so a block of 16
    // at level 1 covers 32 full-size pixels each way.
    if (!Levels[k] ||
        !Levels[k]->Allocate(blockSize, width >> k, height >> k, padX, padY, range)) {
      // Levels not reached are null from the Free at the top, so a partly built pyramid can be
      // released the same way.
      Free();
      return false;
    }
  }
  Full = Levels[0];
  return true;
}

void MVPyramid::Free() {
  for (MVFrame*& level : Levels) {
    delete level;
    level = nullptr;
  }
  // Full is a second pointer to Levels[0], not a separate allocation, and would dangle if left
  // set.
  Full = nullptr;
}

void MVPyramid::Load(const uint8_t* y, const uint8_t* u, const uint8_t* v, int32_t lumaPitch,
                     int32_t chromaPitch) {
  MVFrame* full = Levels[0];
  full->PlaneY.Load(y, lumaPitch);
  full->PlaneU.Load(u, chromaPitch);
  full->PlaneV.Load(v, chromaPitch);
  full->ForwardValid = full->BackwardValid = 0;
  // Must run from large to small, because each level is averaged from the planes the previous step
  // has just filled.
  for (int32_t k = 1; k < LevelCount; ++k) {
    MVFrame* level = Levels[k];
    const MVFrame* finer = Levels[k - 1];
    level->PlaneY.Downsample2x_SSE2(finer->PlaneY);
    level->PlaneU.Downsample2x_SSE2(finer->PlaneU);
    level->PlaneV.Downsample2x_SSE2(finer->PlaneV);
    level->ForwardValid = level->BackwardValid = 0;
  }
}

// ---- Block costs --------------------------------------------------------------

uint32_t BlockSad(const BlockSadArgs& block, int32_t dx, int32_t dy, uint32_t limit) {
  // The other plane must have this same pitch, or its rows would be addressed wrongly.
  const int32_t pitch = block.Plane->Pitch;
  const uint8_t* a = block.Plane->At(block.X, block.Y);
  // Both blocks at the first plane's pitch.
  const uint8_t* b =
      block.Other->Buffer + block.Other->Origin + (block.Y + dy) * pitch + (block.X + dx);
  // Height alone picks the path; Width is consulted only in the general loop at the end. These two
  // kernels ignore limit and return the full sum.
  if (block.Height == 16) return Sad16x16_SSE2(a, b, pitch);
  if (block.Height == 8) return Sad8x8_SSE(a, b, pitch);
  if (block.Height == 32) {
    // A checkerboard of half the pixels, doubled to compare with a full sum.
    uint32_t sum = 0;
    for (int32_t row = 0; row < 32; ++row, a += pitch, b += pitch) {
      // Odd columns on even rows and even columns on odd rows, 512 of 1024 pixels. A uniform
      // difference of 3 sums to 1536 and doubles to 3072, the same as a full sum.
      for (int32_t col = (row & 1) ? 0 : 1; col < 32; col += 2) {
        sum += static_cast<uint32_t>(std::abs(a[col] - b[col]));
      }
      // Compares the sum before doubling, so the result can still exceed limit: with a limit of
      // 1000, a sum of 700 passes and returns 1400, which BlockMatchCost then rejects.
      if (sum >= limit) return MV_NO_MATCH;
    }
    return 2 * sum;
  }
  uint32_t sum = 0;
  for (int32_t row = 0; row < block.Height; ++row, a += pitch, b += pitch) {
    for (int32_t col = 0; col < block.Width; ++col) {
      sum += static_cast<uint32_t>(std::abs(a[col] - b[col]));
    }
  }
  return sum;
}

uint32_t BlockMatchCost(const BlockMatchArgs& block, int32_t dx, int32_t dy, uint32_t* cost,
                        uint32_t limit) {
  const int32_t x = block.X, y = block.Y, w = block.Width, h = block.Height;
  const int32_t width = block.Bounds->Width, height = block.Bounds->Height;
  // The block and its displaced copy must both lie wholly within the bounds. At width 64, a
  // 16-wide block at x = 48 passes with dx = 0 and is refused with dx = 1.
  if (x < 0 || y < 0 || x + w > width || y + h > height || x + dx < 0 || x + dx + w > width ||
      y + dy < 0 || y + dy + h > height) {
    *cost = MV_NO_MATCH;
    return MV_NO_MATCH;
  }
  const MVFrame& frame = *block.Frame;
  const MVFrame& other = *block.Other;
  uint32_t sum = BlockSad({&frame.PlaneY, &other.PlaneY, x, y, w, h}, dx, dy, limit);
  *cost = sum;
  // A sum equal to limit still passes. The caller gets the measured sum through cost even when the
  // return value says no match.
  if (sum > limit) return MV_NO_MATCH;
  if (!block.Bounds->ChromaMatch) return sum;
  // Chroma at half the coordinates, each halving truncated toward zero.
  BlockSadArgs chroma = {&frame.PlaneU, &other.PlaneU, x / 2, y / 2, w / 2, h / 2};
  // A dx of -3 becomes -1, where a right shift would give -2; a dx of 1 or -1 leaves chroma
  // unmoved.
  const int32_t hdx = dx / 2, hdy = dy / 2;
  // Doubling lets chroma weigh as much as luma: a 16x16 block has 256 luma samples against 2 * (64
  // + 64). The check above guarantees sum <= limit, so the unsigned subtraction cannot wrap.
  sum += 2 * BlockSad(chroma, hdx, hdy, limit - sum);
  if (sum > limit) {
    *cost = sum;
    return MV_NO_MATCH;
  }
  chroma.Plane = &frame.PlaneV;
  chroma.Other = &other.PlaneV;
  // The total is not compared with limit after V, so the returned value can lie above it.
  sum += 2 * BlockSad(chroma, hdx, hdy, limit - sum);
  *cost = sum;
  return sum;
}

}  // namespace TalZorvex
