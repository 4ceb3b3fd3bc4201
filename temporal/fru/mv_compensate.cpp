// Spreads the intermediate frame's block pairs to per-pixel vectors: the
// nearest centre's pair where neighbouring centres agree, a linear blend of
// the centres where they differ, and a status per cell for the compositing.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "temporal/fru/mv_interpolate.h"

namespace TalZorvex {

namespace {

// The four per-pixel planes and the status plane, all AW wide.
class PixelField {
 public:
  PixelField(MVInterpolate& s)
      : planes_{s.FwdVecX, s.FwdVecY, s.BwdVecX, s.BwdVecY}, status_(s.StatusPlane),
        pitch_(s.AlignedWidth), blockSize_(s.BlockSize), threshold_(s.BlockSize == 4 ? 3 : 4) {}

  size_t At(int32_t x, int32_t y) const { return static_cast<size_t>(y) * pitch_ + x; }
  uint8_t& Status(int32_t x, int32_t y) { return status_[At(x, y)]; }

  void Set(int32_t x, int32_t y, const int8_t v[4]) {
    for (int k = 0; k < 4; ++k) planes_[k][At(x, y)] = v[k];
  }
  void Copy(int32_t qx, int32_t qy, int32_t px, int32_t py) {
    for (int8_t* p : planes_) p[At(qx, qy)] = p[At(px, py)];
  }
  // Columns x0 .. x0 + n - 1 of row qy become those of row py.
  void CopyRow(int32_t x0, int32_t qy, int32_t py, int32_t n) {
    // Quad and cell rows are 2 to 16 bytes: fixed-size copies the compiler
    // turns into single moves.
    for (int8_t* p : planes_) {
      int8_t* d = p + At(x0, qy);
      const int8_t* s = p + At(x0, py);
      switch (n) {
        case 16: std::memcpy(d, s, 16); break;
        case 8: std::memcpy(d, s, 8); break;
        case 4: std::memcpy(d, s, 4); break;
        case 2: std::memcpy(d, s, 2); break;
        default: std::memcpy(d, s, n);
      }
    }
  }
  // Columns x0 .. x0 + n - 1 of row qy take the values of pixel (px, py).
  void Fill(int32_t x0, int32_t qy, int32_t n, int32_t px, int32_t py) {
    for (int8_t* p : planes_) std::memset(p + At(x0, qy), p[At(px, py)], n);
  }
  bool Similar(int32_t ax, int32_t ay, int32_t bx, int32_t by) const {
    for (const int8_t* p : planes_) {
      if (std::abs(p[At(ax, ay)] - p[At(bx, by)]) >= threshold_) return false;
    }
    return true;
  }
  bool Identical(int32_t ax, int32_t ay, int32_t bx, int32_t by) const {
    for (const int8_t* p : planes_) {
      if (p[At(ax, ay)] != p[At(bx, by)]) return false;
    }
    return true;
  }
  // (w1 * p1 + w2 * p2) / B rounded toward zero, w1 + w2 = B; a pixel that
  // carries a status keeps its value.
  void Interpolate(int32_t qx, int32_t qy, int32_t x1, int32_t y1, int32_t w1, int32_t x2,
                   int32_t y2, int32_t w2) {
    if (status_[At(qx, qy)] != 0) return;
    for (int8_t* p : planes_) {
      const int32_t v = w1 * p[At(x1, y1)] + w2 * p[At(x2, y2)];
      p[At(qx, qy)] = static_cast<int8_t>(v / blockSize_);
    }
  }

 private:
  int8_t* planes_[4];
  uint8_t* status_;
  int32_t pitch_, blockSize_, threshold_;
};

// Which edges of a quad join corners that may share a pair.
enum : uint32_t {
  SIMILAR_TOP = 1,
  SIMILAR_LEFT = 2,
  SIMILAR_RIGHT = 4,
  SIMILAR_BOTTOM = 8,
  SIMILAR_ALL = SIMILAR_TOP | SIMILAR_LEFT | SIMILAR_RIGHT | SIMILAR_BOTTOM,
  // A left or a right cell copies its corner when its three edges agree.
  SIMILAR_LEFT_CELL = SIMILAR_TOP | SIMILAR_LEFT | SIMILAR_BOTTOM,
  SIMILAR_RIGHT_CELL = SIMILAR_TOP | SIMILAR_RIGHT | SIMILAR_BOTTOM,
};

// The block grid of the intermediate frame (blocks of B = blockSize pixels)
// and where its centres lie.
struct CentreGrid {
  int32_t blockSize;
  int32_t half;
  int32_t cols, rows;
  int32_t alignedW, alignedH;     // the per-pixel planes' size
  int32_t lastCentreX, lastCentreY;  // the last centre column and row
};

// The B x B square from one block centre (TL) to the three centres right of
// and below it, with the corners' static marks as they stood at its start.
struct Quad {
  int32_t x0, y0;  // TL
  bool firstRow;   // no quad above has filled row 0
  bool staticTL, staticTR, staticBL, staticBR;
};

// The number of pixels of a record's Size; a zero side counts as 1.
int32_t SizeArea(uint16_t size) {
  static const int32_t kLog2[9] = {0, 2, 3, 0, 4, 0, 0, 0, 5};
  const int32_t widthIndex = (size & 0xFF) / 4, heightIndex = (size >> 8) / 4;
  return (1 << (widthIndex <= 8 ? kLog2[widthIndex] : 0)) *
         (1 << (heightIndex <= 8 ? kLog2[heightIndex] : 0));
}

// A settled zero pair that matches closer than 1 per pixel is static: the
// compositing then takes its block whole, without motion.
void MarkStaticPairs(MVBlockRecord* fwdBlocks, MVBlockRecord* bwdBlocks, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    MVBlockRecord& fwd = fwdBlocks[i];
    MVBlockRecord& bwd = bwdBlocks[i];
    if ((fwd.Flags & MV_FLAG_CELL_FINAL) && fwd.MvX == 0 && fwd.MvY == 0 && bwd.MvX == 0 &&
        bwd.MvY == 0 && static_cast<int32_t>(fwd.CellSad) < SizeArea(fwd.Size)) {
      fwd.Flags |= MV_FLAG_STATIC_MARKS;
      bwd.Flags |= MV_FLAG_STATIC_MARKS;
    }
  }
}

// Every block centre takes its block's pair; a static pair marks its centre.
void PlaceCentres(PixelField& pf, const CentreGrid& grid, const MVBlockRecord* fwdBlocks,
                  const MVBlockRecord* bwdBlocks) {
  for (int32_t r = 0; r < grid.rows; ++r) {
    for (int32_t c = 0; c < grid.cols; ++c) {
      const MVBlockRecord& fwd = fwdBlocks[r * grid.cols + c];
      const MVBlockRecord& bwd = bwdBlocks[r * grid.cols + c];
      const int8_t pair[4] = {static_cast<int8_t>(fwd.MvX), static_cast<int8_t>(fwd.MvY),
                              static_cast<int8_t>(bwd.MvX), static_cast<int8_t>(bwd.MvY)};
      const int32_t cx = c * grid.blockSize + grid.half, cy = r * grid.blockSize + grid.half;
      pf.Set(cx, cy, pair);
      if (bwd.Flags & MV_FLAG_STATIC) pf.Status(cx, cy) = MV_CELL_STATIC;
    }
  }
}

// Row 0 or row B of a quad: its left half takes the left corner's pair and its
// right half the right corner's.
void FillEdgeRowNearest(PixelField& pf, const CentreGrid& grid, const Quad& quad, int32_t row) {
  const int32_t blockSize = grid.blockSize, half = grid.half;
  pf.Fill(quad.x0 + 1, quad.y0 + row, half - 1, quad.x0, quad.y0 + row);
  pf.Fill(quad.x0 + half, quad.y0 + row, half, quad.x0 + blockSize, quad.y0 + row);
}

// Each quarter of the quad takes its corner's pair.
void NearestFill(PixelField& pf, const CentreGrid& grid, const Quad& quad) {
  const int32_t blockSize = grid.blockSize, half = grid.half, x0 = quad.x0, y0 = quad.y0;
  pf.Status(x0 + half, y0) = MV_CELL_UNIFORM;
  pf.Status(x0, y0 + half) = MV_CELL_UNIFORM;
  pf.Status(x0 + half, y0 + half) = MV_CELL_UNIFORM;
  if (quad.firstRow) FillEdgeRowNearest(pf, grid, quad, 0);
  for (int32_t y = 1; y < half; ++y) pf.CopyRow(x0, y0 + y, y0, blockSize);
  FillEdgeRowNearest(pf, grid, quad, blockSize);
  for (int32_t y = half; y < blockSize; ++y) pf.CopyRow(x0, y0 + y, y0 + blockSize, blockSize);
}

// An edge whose corners are similar, or that has a static corner, may be
// filled by copying.
uint32_t SimilarEdges(const PixelField& pf, const CentreGrid& grid, const Quad& quad) {
  const int32_t x0 = quad.x0, y0 = quad.y0;
  const int32_t x1 = x0 + grid.blockSize, y1 = y0 + grid.blockSize;  // TR's column, BL's row
  uint32_t edges = 0;
  if (quad.staticTL || quad.staticTR || pf.Similar(x0, y0, x1, y0)) edges |= SIMILAR_TOP;
  if (quad.staticTL || quad.staticBL || pf.Similar(x0, y0, x0, y1)) edges |= SIMILAR_LEFT;
  if (quad.staticTR || quad.staticBR || pf.Similar(x1, y0, x1, y1)) edges |= SIMILAR_RIGHT;
  if (quad.staticBL || quad.staticBR || pf.Similar(x0, y1, x1, y1)) edges |= SIMILAR_BOTTOM;
  return edges;
}

// Rows 0 (for the first quad row only) and B: copied where the edge is
// similar, else blended between the edge's two corners.
void BlendEdgeRows(PixelField& pf, const CentreGrid& grid, const Quad& quad, uint32_t edges) {
  const int32_t blockSize = grid.blockSize, x0 = quad.x0, y0 = quad.y0;
  const int32_t x1 = x0 + blockSize, y1 = y0 + blockSize;  // TR's column, BL's row
  if (quad.firstRow) {
    if (edges & SIMILAR_TOP) {
      FillEdgeRowNearest(pf, grid, quad, 0);
    } else {
      for (int32_t x = 1; x < blockSize; ++x) pf.Interpolate(x0 + x, y0, x0, y0, blockSize - x, x1, y0, x);
    }
  }
  if (edges & SIMILAR_BOTTOM) {
    FillEdgeRowNearest(pf, grid, quad, blockSize);
  } else {
    for (int32_t x = 1; x < blockSize; ++x) pf.Interpolate(x0 + x, y1, x0, y1, blockSize - x, x1, y1, x);
  }
}

// A cell whose corner is static, or whose three edges agree, copies its edge
// row down (top cells) or up (bottom cells) and is composed whole.
void FillCopyableCells(PixelField& pf, const CentreGrid& grid, const Quad& quad, uint32_t edges) {
  const int32_t blockSize = grid.blockSize, half = grid.half, x0 = quad.x0, y0 = quad.y0;
  struct Cell {
    int32_t dx, dy;
    bool staticCorner;
    uint32_t edges;
  };
  const Cell cells[4] = {{0, 0, quad.staticTL, SIMILAR_LEFT_CELL},
                         {half, 0, quad.staticTR, SIMILAR_RIGHT_CELL},
                         {0, half, quad.staticBL, SIMILAR_LEFT_CELL},
                         {half, half, quad.staticBR, SIMILAR_RIGHT_CELL}};
  for (const Cell& cell : cells) {
    if (!cell.staticCorner && (edges & cell.edges) != cell.edges) continue;
    pf.Status(x0 + cell.dx, y0 + cell.dy) = MV_CELL_UNIFORM;
    if (cell.dy == 0) {
      for (int32_t y = 1; y < half; ++y) pf.CopyRow(x0 + cell.dx, y0 + y, y0, half);
    } else {
      for (int32_t y = half; y < blockSize; ++y) pf.CopyRow(x0 + cell.dx, y0 + y, y0 + blockSize, half);
    }
  }
}

// Rows 1 .. B - 1. With top and bottom similar, the cell-edge columns blend
// from row 0 to row B and the columns between repeat them; otherwise each
// half copies its edge rows where its side edge is similar, else blends them.
void FillInterior(PixelField& pf, const CentreGrid& grid, const Quad& quad, uint32_t edges) {
  const int32_t blockSize = grid.blockSize, half = grid.half, x0 = quad.x0, y0 = quad.y0;
  if ((edges & SIMILAR_TOP) && (edges & SIMILAR_BOTTOM)) {
    for (int32_t x = 0; x < blockSize; ++x) {
      for (int32_t y = 1; y < blockSize; ++y) {
        if (x % half == 0) {
          pf.Interpolate(x0 + x, y0 + y, x0 + x, y0, blockSize - y, x0 + x, y0 + blockSize, y);
        } else if (pf.Status(x0 + x, y0 + y) == 0) {
          pf.Copy(x0 + x, y0 + y, x0 + x - 1, y0 + y);
        }
      }
    }
    return;
  }
  for (int32_t side = 0; side < 2; ++side) {
    const int32_t xs = side * half;
    if (edges & (side ? SIMILAR_RIGHT : SIMILAR_LEFT)) {
      for (int32_t y = 1; y < half; ++y) pf.CopyRow(x0 + xs, y0 + y, y0, half);
      for (int32_t y = half; y < blockSize; ++y) pf.CopyRow(x0 + xs, y0 + y, y0 + blockSize, half);
    } else {
      for (int32_t y = 1; y < blockSize; ++y) {
        for (int32_t x = xs; x < xs + half; ++x) {
          pf.Interpolate(x0 + x, y0 + y, x0 + x, y0, blockSize - y, x0 + x, y0 + blockSize, y);
        }
      }
    }
  }
}

// One quad: a block settled at twice the grid size or more, or four
// agreeing corners, fill by nearest corner; other quads blend where their
// corners differ. Static corners stay static.
void FillQuad(PixelField& pf, const CentreGrid& grid, const MVBlockRecord* bwdBlocks, int32_t r,
              int32_t c) {
  const int32_t blockSize = grid.blockSize;
  const int32_t x0 = c * blockSize + grid.half, y0 = r * blockSize + grid.half;
  const int32_t x1 = x0 + blockSize, y1 = y0 + blockSize;  // TR's column, BL's row
  const Quad quad{x0,
                  y0,
                  r == 0,
                  pf.Status(x0, y0) == MV_CELL_STATIC,
                  pf.Status(x1, y0) == MV_CELL_STATIC,
                  pf.Status(x0, y1) == MV_CELL_STATIC,
                  pf.Status(x1, y1) == MV_CELL_STATIC};

  if (r % 2 == 0 && c % 2 == 0 && bwdBlocks[r * grid.cols + c].CellWidth() >= 2 * blockSize) {
    pf.Status(x0, y0) = MV_CELL_UNIFORM_QUAD;
    NearestFill(pf, grid, quad);
  } else {
    const uint32_t edges = SimilarEdges(pf, grid, quad);
    if (edges == SIMILAR_ALL) {
      const bool same =
          pf.Identical(x0, y0, x1, y0) && pf.Identical(x0, y0, x0, y1) && pf.Identical(x0, y0, x1, y1);
      pf.Status(x0, y0) = same ? MV_CELL_UNIFORM_QUAD : MV_CELL_UNIFORM;
      NearestFill(pf, grid, quad);
    } else {
      BlendEdgeRows(pf, grid, quad, edges);
      FillCopyableCells(pf, grid, quad, edges);
      FillInterior(pf, grid, quad, edges);
    }
  }
  if (quad.staticTL) pf.Status(x0, y0) = MV_CELL_STATIC;
  if (quad.staticTR) pf.Status(x1, y0) = MV_CELL_STATIC;
  if (quad.staticBL) pf.Status(x0, y1) = MV_CELL_STATIC;
  if (quad.staticBR) pf.Status(x1, y1) = MV_CELL_STATIC;
}

// The last centre column has no quads to its right: each pair of centres on
// it is copied down where they agree (or one is static), else blended.
void FillLastCentreColumn(PixelField& pf, const CentreGrid& grid) {
  const int32_t blockSize = grid.blockSize, half = grid.half, x = grid.lastCentreX;
  for (int32_t r = 0; r + 1 < grid.rows; ++r) {
    const int32_t y0 = r * blockSize + half;
    const bool copy = pf.Status(x, y0) == MV_CELL_STATIC || pf.Status(x, y0 + blockSize) == MV_CELL_STATIC ||
                      pf.Similar(x, y0, x, y0 + blockSize);
    if (copy) {
      pf.Status(x, y0) = MV_CELL_UNIFORM;
      pf.Status(x, y0 + half) = MV_CELL_UNIFORM;
      for (int32_t y = 1; y < half; ++y) pf.Copy(x, y0 + y, x, y0);
      for (int32_t y = half; y < blockSize; ++y) pf.Copy(x, y0 + y, x, y0 + blockSize);
    } else {
      for (int32_t y = 1; y < blockSize; ++y) {
        pf.Interpolate(x, y0 + y, x, y0, blockSize - y, x, y0 + blockSize, y);
      }
    }
  }
}

// The columns left of the first centre and right of the last repeat them, out
// to the planes' aligned width.
void CopySideMargins(PixelField& pf, const CentreGrid& grid) {
  for (int32_t y = grid.half; y <= grid.alignedH - grid.half; ++y) {
    for (int32_t x = 0; x < grid.half; ++x) pf.Copy(x, y, grid.half, y);
    for (int32_t x = grid.lastCentreX + 1; x < grid.alignedW; ++x) pf.Copy(x, y, grid.lastCentreX, y);
  }
}

// The cells of column 0 between two neighbouring centre rows are composed
// whole where the two centres' margin copies agree.
void MarkLeftBorder(PixelField& pf, const CentreGrid& grid) {
  const int32_t blockSize = grid.blockSize, half = grid.half;
  for (int32_t r = 0; r + 1 < grid.rows; ++r) {
    if (pf.Similar(0, r * blockSize + half, 0, (r + 1) * blockSize + half)) {
      pf.Status(0, r * blockSize + half) = MV_CELL_UNIFORM;
      pf.Status(0, (r + 1) * blockSize) = MV_CELL_UNIFORM;
    }
  }
}

// The rows above the first centre row and below the last repeat them.
void CopyTopAndBottomMargins(PixelField& pf, const CentreGrid& grid) {
  const int32_t half = grid.half, lastY = grid.lastCentreY;
  for (int32_t y = 0; y < half; ++y) pf.CopyRow(0, y, half, grid.alignedW);
  for (int32_t y = lastY + 1; y <= lastY + half - 1; ++y) pf.CopyRow(0, y, lastY, grid.alignedW);
}

// The top row and the last cell row: their corners are composed whole, and
// so is each stretch between two agreeing neighbouring centres.
void MarkTopAndBottomBorders(PixelField& pf, const CentreGrid& grid) {
  const int32_t blockSize = grid.blockSize, half = grid.half;
  for (int32_t row : {0, grid.alignedH - half}) {
    pf.Status(0, row) = MV_CELL_UNIFORM;
    pf.Status(grid.lastCentreX, row) = MV_CELL_UNIFORM;
    for (int32_t c = 0; c + 1 < grid.cols; ++c) {
      if (pf.Similar(c * blockSize + half, row, (c + 1) * blockSize + half, row)) {
        pf.Status(c * blockSize + half, row) = MV_CELL_UNIFORM;
        pf.Status((c + 1) * blockSize, row) = MV_CELL_UNIFORM;
      }
    }
  }
}

}  // namespace

void MVInterpolate::CompensatePlanes(bool markStatic) {
  const int32_t half = BlockSize / 2;
  const CentreGrid grid{BlockSize,     half,          BlockCols,
                        BlockRows,     AlignedWidth,  AlignedHeight,
                        BlockCols * BlockSize - half, BlockRows * BlockSize - half};
  PixelField pf(*this);

  if (markStatic) MarkStaticPairs(FwdBlocks, BwdBlocks, BlockCols * BlockRows);
  // The vector stages' block statuses give way to the cell statuses.
  std::memset(StatusPlane, 0, static_cast<size_t>(AlignedWidth) * AlignedHeight);
  PlaceCentres(pf, grid, FwdBlocks, BwdBlocks);
  for (int32_t r = 0; r + 1 < BlockRows; ++r) {
    for (int32_t c = 0; c + 1 < BlockCols; ++c) FillQuad(pf, grid, BwdBlocks, r, c);
  }
  FillLastCentreColumn(pf, grid);
  CopySideMargins(pf, grid);
  MarkLeftBorder(pf, grid);
  CopyTopAndBottomMargins(pf, grid);
  MarkTopAndBottomBorders(pf, grid);
}

}  // namespace TalZorvex
