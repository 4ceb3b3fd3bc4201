// Builds the intermediate picture from the per-pixel vectors: luma 5:3
// (current : previous), chroma averaged, vectors followed only inside the
// border rectangle, whole cells or blocks where one pair covers them.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "temporal/fru/mv_interpolate.h"
#include "temporal/fru/mv_kernels.h"

namespace TalZorvex {

MVRect MVInterpolate::BorderRect() const {
  // With no border measured (a dark opening), the whole picture.
  if (!Estimator->BorderValid) return {0, 0, Width - 1, Height - 1};
  return {Estimator->BorderLeft, Estimator->BorderTop, Estimator->BorderRight, Estimator->BorderBottom};
}

namespace {

// One frame's full-size planes at pixel (0, 0).
struct FramePlanes {
  const uint8_t* y;
  const uint8_t* u;
  const uint8_t* v;
};

// What composing one picture reads and writes. Both frames' planes share
// one luma and one chroma pitch, as the pyramids' planes do.
struct ComposeArgs {
  FramePlanes prev, cur;
  int32_t lumaPitch, chromaPitch;
  uint8_t* outY;
  uint8_t* outU;
  uint8_t* outV;
  int32_t outPitchY, outPitchUV;
  int32_t width, height;
  int32_t chromaWidth, chromaHeight;  // no chroma past a (W/2) x (H/2) plane
  int32_t blockSize, half;
  MVRect rect;
  // Range / 2: no vector component exceeds reach + 1, so a cell farther than
  // that inside the rectangle fetches nothing outside it.
  int32_t reach;
  // The per-pixel field, alignedWidth wide.
  const int8_t* fwdX;
  const int8_t* fwdY;
  const int8_t* bwdX;
  const int8_t* bwdY;
  uint8_t* status;
  int32_t alignedWidth;

  size_t At(int32_t x, int32_t y) const { return static_cast<size_t>(y) * alignedWidth + x; }
};

// A pixel's two displacements: into the previous frame (A) and into the
// current frame (F).
struct VectorPair {
  int32_t prevX, prevY, curX, curY;
};

bool CellInside(const MVRect& rect, int32_t x, int32_t y, int32_t w, int32_t h) {
  return x >= rect.Left && x + w <= rect.Right && y >= rect.Top && y + h <= rect.Bottom;
}
// Unlike a cell, a pixel may lie on the rectangle's right column and bottom row.
bool PixelInside(const MVRect& rect, int32_t x, int32_t y) {
  return x >= rect.Left && x <= rect.Right && y >= rect.Top && y <= rect.Bottom;
}

// Weights in eighths.
uint8_t Luma(int32_t curWeight, uint8_t cur, int32_t prevWeight, uint8_t prev) {
  return static_cast<uint8_t>((curWeight * cur + prevWeight * prev) >> 3);
}

// One frame's area displaced by (dx, dy), luma and chroma.
void CopyArea(const ComposeArgs& args, const FramePlanes& from, int32_t x, int32_t y, int32_t areaW,
              int32_t areaH, int32_t dx, int32_t dy) {
  for (int32_t j = 0; j < areaH; ++j) {
    std::copy_n(from.y + (y + dy + j) * args.lumaPitch + x + dx, areaW, args.outY + (y + j) * args.outPitchY + x);
  }
  const int32_t srcX = (x + dx) / 2, srcY = (y + dy) / 2;
  for (int32_t j = 0; j < areaH / 2 && y / 2 + j < args.chromaHeight; ++j) {
    const int32_t samples = std::min(areaW / 2, args.chromaWidth - x / 2);
    const ptrdiff_t out = static_cast<ptrdiff_t>(y / 2 + j) * args.outPitchUV + x / 2;
    std::copy_n(from.u + (srcY + j) * args.chromaPitch + srcX, samples, args.outU + out);
    std::copy_n(from.v + (srcY + j) * args.chromaPitch + srcX, samples, args.outV + out);
  }
}

// The area blended from both frames along the pair: luma 5:3, chroma
// the mean, rounded up for areas of 8 and 16 rows and down for fewer.
void BlendArea(const ComposeArgs& args, int32_t x, int32_t y, int32_t areaW, int32_t areaH, const VectorPair& pair) {
  for (int32_t j = 0; j < areaH; ++j) {
    BlendRow53_SSE2(args.outY + (y + j) * args.outPitchY + x,
                    args.cur.y + (y + j + pair.curY) * args.lumaPitch + x + pair.curX,
                    args.prev.y + (y + j + pair.prevY) * args.lumaPitch + x + pair.prevX, areaW);
  }
  const int32_t rows = std::min(areaH / 2, args.chromaHeight - y / 2);
  const int32_t cols = std::min(areaW / 2, args.chromaWidth - x / 2);
  const int32_t cp = args.chromaPitch;
  const ptrdiff_t out = static_cast<ptrdiff_t>(y / 2) * args.outPitchUV + x / 2;
  const ptrdiff_t prevAt = static_cast<ptrdiff_t>((y + pair.prevY) / 2) * cp + (x + pair.prevX) / 2;
  const ptrdiff_t curAt = static_cast<ptrdiff_t>((y + pair.curY) / 2) * cp + (x + pair.curX) / 2;
  if (areaH == 8 || areaH == 16) {
    if (rows > 0) {
      AverageChromaUp_SSE2({args.outU + out, args.outV + out, args.outPitchUV, args.prev.u + prevAt,
                            args.prev.v + prevAt, args.cur.u + curAt, args.cur.v + curAt, cp, cols, rows});
    }
    return;
  }
  for (int32_t j = 0; j < rows; ++j) {
    for (int32_t i = 0; i < cols; ++i) {
      const ptrdiff_t outAt = out + static_cast<ptrdiff_t>(j) * args.outPitchUV + i;
      const ptrdiff_t srcAt = static_cast<ptrdiff_t>(j) * cp + i;
      args.outU[outAt] = static_cast<uint8_t>((args.prev.u[prevAt + srcAt] + args.cur.u[curAt + srcAt]) >> 1);
      args.outV[outAt] = static_cast<uint8_t>((args.prev.v[prevAt + srcAt] + args.cur.v[curAt + srcAt]) >> 1);
    }
  }
}

// A uniform-quad cell, or the top-left cell of a static block, is blended as
// its whole B x B block when the block fits the picture and both displaced
// blocks stay inside the rectangle; the block's four cells are then marked
// composed, so the other three are skipped.
bool TakeWholeBlock(const ComposeArgs& args, int32_t x, int32_t y, uint8_t status, const VectorPair& pair) {
  const int32_t B = args.blockSize, half = args.half;
  const MVRect& rect = args.rect;
  const bool staticBlock = x % B == 0 && y % B == 0 && x + half < args.width && y + half < args.height &&
                           args.status[args.At(x + half, y + half)] == MV_CELL_STATIC;
  if (status != MV_CELL_UNIFORM_QUAD && !staticBlock) return false;
  if (y + pair.prevY + B > rect.Bottom || x + pair.prevX + B > rect.Right || y + pair.curY + B > rect.Bottom ||
      x + pair.curX + B > rect.Right || x + B > args.width || y + B > args.height) {
    return false;
  }
  for (size_t k : {args.At(x, y), args.At(x + half, y), args.At(x, y + half), args.At(x + half, y + half)}) {
    args.status[k] = MV_CELL_COMPOSED;
  }
  return true;
}

// A cell with its origin's pair. Where one displaced cell leaves the
// rectangle, the other frame alone is copied; where both do, the cell is
// blended without motion.
void ComposeWholeCell(const ComposeArgs& args, int32_t x, int32_t y, int32_t cellW, int32_t cellH, uint8_t status,
                      VectorPair pair) {
  const bool prevOut = !CellInside(args.rect, x + pair.prevX, y + pair.prevY, cellW, cellH);
  const bool curOut = !CellInside(args.rect, x + pair.curX, y + pair.curY, cellW, cellH);
  if (prevOut && !curOut) {
    CopyArea(args, args.cur, x, y, cellW, cellH, pair.curX, pair.curY);
    return;
  }
  if (curOut && !prevOut) {
    CopyArea(args, args.prev, x, y, cellW, cellH, pair.prevX, pair.prevY);
    return;
  }
  if (prevOut && curOut) pair = {0, 0, 0, 0};
  if (TakeWholeBlock(args, x, y, status, pair)) cellW = cellH = args.blockSize;
  BlendArea(args, x, y, cellW, cellH, pair);
}

// Each pixel with its own pair. Near the rectangle's edge a fetch that would
// leave it falls back to the other frame alone, or to no motion.
void ComposePixelwise(const ComposeArgs& args, int32_t x, int32_t y, int32_t cellW, int32_t cellH) {
  const MVRect& rect = args.rect;
  const int32_t reach = args.reach;
  const bool checks = !(x >= rect.Left + reach + 1 && x + cellW <= rect.Right - reach - 1 &&
                        y >= rect.Top + reach + 1 && y + cellH <= rect.Bottom - reach - 1);
  const int32_t lp = args.lumaPitch, cp = args.chromaPitch;
  for (int32_t py = y; py < y + cellH; ++py) {
    for (int32_t px = x; px < x + cellW; ++px) {
      const size_t at = args.At(px, py);
      int32_t prevX = px + args.bwdX[at], prevY = py + args.bwdY[at];
      int32_t curX = px + args.fwdX[at], curY = py + args.fwdY[at];
      int32_t lumaCur = 5, lumaPrev = 3, chromaCur = 1, chromaPrev = 1;
      if (checks) {
        const bool prevOut = !PixelInside(rect, prevX, prevY), curOut = !PixelInside(rect, curX, curY);
        if (!PixelInside(rect, px, py) || (prevOut && curOut)) {
          prevX = curX = px, prevY = curY = py;
        } else if (prevOut) {
          prevX = px, prevY = py, lumaCur = 8, lumaPrev = 0, chromaCur = 2, chromaPrev = 0;
        } else if (curOut) {
          curX = px, curY = py, lumaCur = 0, lumaPrev = 8, chromaCur = 0, chromaPrev = 2;
        }
      }
      args.outY[py * args.outPitchY + px] =
          Luma(lumaCur, args.cur.y[curY * lp + curX], lumaPrev, args.prev.y[prevY * lp + prevX]);
      if ((px | py) & 1 || px / 2 >= args.chromaWidth || py / 2 >= args.chromaHeight) continue;
      const size_t out = static_cast<size_t>(py / 2) * args.outPitchUV + px / 2;
      const size_t prevAt = static_cast<size_t>(prevY / 2) * cp + prevX / 2;
      const size_t curAt = static_cast<size_t>(curY / 2) * cp + curX / 2;
      args.outU[out] = static_cast<uint8_t>((chromaCur * args.cur.u[curAt] + chromaPrev * args.prev.u[prevAt]) >> 1);
      args.outV[out] = static_cast<uint8_t>((chromaCur * args.cur.v[curAt] + chromaPrev * args.prev.v[prevAt]) >> 1);
    }
  }
}

FramePlanes PlanesAtOrigin(const MVFrame* frame) {
  return {frame->PlaneY.Buffer + frame->PlaneY.Origin, frame->PlaneU.Buffer + frame->PlaneU.Origin,
          frame->PlaneV.Buffer + frame->PlaneV.Origin};
}

// The picture's geometry, the two frames' planes, the output planes and the
// per-pixel field, for the steps below.
ComposeArgs ArgsFor(const MVInterpolate& mv, uint8_t* outY, uint8_t* outU, uint8_t* outV) {
  const MVFrame* prevFrame = mv.PrevL0();
  ComposeArgs args;
  args.prev = PlanesAtOrigin(prevFrame);
  args.cur = PlanesAtOrigin(mv.CurL0());
  args.lumaPitch = prevFrame->PlaneY.Pitch;
  args.chromaPitch = prevFrame->PlaneU.Pitch;
  args.outY = outY;
  args.outU = outU;
  args.outV = outV;
  args.outPitchY = mv.OutPitchY;
  args.outPitchUV = mv.OutPitchUV;
  args.width = mv.Width;
  args.height = mv.Height;
  args.chromaWidth = mv.Width / 2;
  args.chromaHeight = mv.Height / 2;
  args.blockSize = mv.BlockSize;
  args.half = mv.BlockSize / 2;
  args.rect = mv.BorderRect();
  args.reach = mv.Range / 2;
  args.fwdX = mv.FwdVecX;
  args.fwdY = mv.FwdVecY;
  args.bwdX = mv.BwdVecX;
  args.bwdY = mv.BwdVecY;
  args.status = mv.StatusPlane;
  args.alignedWidth = mv.AlignedWidth;
  return args;
}

}  // namespace

void MVInterpolate::ComposeOutput(uint8_t* outY, uint8_t* outU, uint8_t* outV) {
  const ComposeArgs args = ArgsFor(*this, outY, outU, outV);
  const int32_t half = args.half;

  // Cells of half x half in raster order; those at the right and bottom edges
  // are cut to the picture.
  for (int32_t y = 0; y < args.height; y += half) {
    for (int32_t x = 0; x < args.width; x += half) {
      const size_t origin = args.At(x, y);
      const uint8_t status = args.status[origin];
      if (status == MV_CELL_COMPOSED) continue;
      const int32_t cellH = std::min(half, args.height - y), cellW = std::min(half, args.width - x);
      const VectorPair pair{args.bwdX[origin], args.bwdY[origin], args.fwdX[origin], args.fwdY[origin]};
      const bool moving = pair.prevX != 0 || pair.prevY != 0 || pair.curX != 0 || pair.curY != 0;
      // A cell that crosses the rectangle cannot follow one pair whole.
      if (status != MV_CELL_PIXELWISE && (!moving || CellInside(args.rect, x, y, cellW, cellH))) {
        ComposeWholeCell(args, x, y, cellW, cellH, status, pair);
      } else {
        ComposePixelwise(args, x, y, cellW, cellH);
      }
    }
  }
}

}  // namespace TalZorvex
