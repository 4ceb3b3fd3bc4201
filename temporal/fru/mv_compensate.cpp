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

constexpr uint16_t kStaticFlags = 0x84;  // 0x80 is the static mark

// The four per-pixel planes and the status plane, all AW wide.
class PixelField {
 public:
  PixelField(MVInterpolate& s)
      : planes_{s.FwdVecX, s.FwdVecY, s.BwdVecX, s.BwdVecY}, status_(s.StatusPlane),
        pitch_(s.AlignedWidth), B_(s.BlockSize), T_(s.BlockSize == 4 ? 3 : 4) {}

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
      if (std::abs(p[At(ax, ay)] - p[At(bx, by)]) >= T_) return false;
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
      p[At(qx, qy)] = static_cast<int8_t>(v / B_);
    }
  }

 private:
  int8_t* planes_[4];
  uint8_t* status_;
  int32_t pitch_, B_, T_;
};

enum : uint32_t {
  SIMILAR_TOP = 1,
  SIMILAR_LEFT = 2,
  SIMILAR_RIGHT = 4,
  SIMILAR_BOTTOM = 8,
};

int32_t SizeArea(uint16_t size) {
  static const int32_t kLog2[9] = {0, 2, 3, 0, 4, 0, 0, 0, 5};
  const int32_t w = (size & 0xFF) / 4, h = (size >> 8) / 4;
  return (1 << (w <= 8 ? kLog2[w] : 0)) * (1 << (h <= 8 ? kLog2[h] : 0));
}

}  // namespace

void MVInterpolate::CompensatePlanes(bool markStatic) {
  const int32_t B = BlockSize, half = B / 2;
  const int32_t cols = BlockCols, rows = BlockRows;
  const int32_t AW = AlignedWidth, AH = AlignedHeight;
  const int32_t X = cols * B - half, Y = rows * B - half;
  PixelField pf(*this);

  // 1. Static marks: a final zero pair that matches closer than 1 per pixel.
  if (markStatic) {
    for (int32_t i = 0; i < cols * rows; ++i) {
      MVBlockRecord& f = FwdBlocks[i];
      MVBlockRecord& b = BwdBlocks[i];
      if ((f.Flags & 1) && f.MvX == 0 && f.MvY == 0 && b.MvX == 0 && b.MvY == 0 &&
          static_cast<int32_t>(f.CellSad) < SizeArea(f.Size)) {
        f.Flags |= kStaticFlags;
        b.Flags |= kStaticFlags;
      }
    }
  }
  // 2.
  std::memset(StatusPlane, 0, static_cast<size_t>(AW) * AH);
  // 3. Centres.
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t c = 0; c < cols; ++c) {
      const MVBlockRecord& f = FwdBlocks[r * cols + c];
      const MVBlockRecord& b = BwdBlocks[r * cols + c];
      const int8_t v[4] = {static_cast<int8_t>(f.MvX), static_cast<int8_t>(f.MvY),
                           static_cast<int8_t>(b.MvX), static_cast<int8_t>(b.MvY)};
      const int32_t cx = c * B + half, cy = r * B + half;
      pf.Set(cx, cy, v);
      if (b.Flags & 0x80) pf.Status(cx, cy) = MV_CELL_STATIC;
    }
  }

  // 4. Quads between four centres.
  for (int32_t r = 0; r + 1 < rows; ++r) {
    for (int32_t c = 0; c + 1 < cols; ++c) {
      const int32_t x0 = c * B + half, y0 = r * B + half;  // TL
      const bool sTL = pf.Status(x0, y0) == MV_CELL_STATIC;
      const bool sTR = pf.Status(x0 + B, y0) == MV_CELL_STATIC;
      const bool sBL = pf.Status(x0, y0 + B) == MV_CELL_STATIC;
      const bool sBR = pf.Status(x0 + B, y0 + B) == MV_CELL_STATIC;

      // Each quarter takes its corner's pair.
      const auto nearest = [&] {
        pf.Status(x0 + half, y0) = MV_CELL_UNIFORM;
        pf.Status(x0, y0 + half) = MV_CELL_UNIFORM;
        pf.Status(x0 + half, y0 + half) = MV_CELL_UNIFORM;
        if (r == 0) {
          pf.Fill(x0 + 1, y0, half - 1, x0, y0);
          pf.Fill(x0 + half, y0, half, x0 + B, y0);
        }
        for (int32_t y = 1; y < half; ++y) pf.CopyRow(x0, y0 + y, y0, B);
        pf.Fill(x0 + 1, y0 + B, half - 1, x0, y0 + B);
        pf.Fill(x0 + half, y0 + B, half, x0 + B, y0 + B);
        for (int32_t y = half; y < B; ++y) pf.CopyRow(x0, y0 + y, y0 + B, B);
      };
      const auto edgeRow = [&](int32_t row) {  // row 0 or B, as the nearest fill does it
        pf.Fill(x0 + 1, y0 + row, half - 1, x0, y0 + row);
        pf.Fill(x0 + half, y0 + row, half, x0 + B, y0 + row);
      };

      if (r % 2 == 0 && c % 2 == 0 && (BwdBlocks[r * cols + c].Size & 0xFF) >= 2 * B) {
        pf.Status(x0, y0) = MV_CELL_UNIFORM_QUAD;
        nearest();
      } else {
        uint32_t flags = 0;
        if (sTL || sTR || pf.Similar(x0, y0, x0 + B, y0)) flags |= SIMILAR_TOP;
        if (sTL || sBL || pf.Similar(x0, y0, x0, y0 + B)) flags |= SIMILAR_LEFT;
        if (sTR || sBR || pf.Similar(x0 + B, y0, x0 + B, y0 + B)) flags |= SIMILAR_RIGHT;
        if (sBL || sBR || pf.Similar(x0, y0 + B, x0 + B, y0 + B)) flags |= SIMILAR_BOTTOM;
        if (flags == 15) {
          const bool same = pf.Identical(x0, y0, x0 + B, y0) && pf.Identical(x0, y0, x0, y0 + B) &&
                            pf.Identical(x0, y0, x0 + B, y0 + B);
          pf.Status(x0, y0) = same ? MV_CELL_UNIFORM_QUAD : MV_CELL_UNIFORM;
          nearest();
        } else {
          // Blended fill: rows 0 and B, then the cells that can copy, then
          // the interior.
          if (r == 0) {
            if (flags & SIMILAR_TOP) {
              edgeRow(0);
            } else {
              for (int32_t x = 1; x < B; ++x) pf.Interpolate(x0 + x, y0, x0, y0, B - x, x0 + B, y0, x);
            }
          }
          if (flags & SIMILAR_BOTTOM) {
            edgeRow(B);
          } else {
            for (int32_t x = 1; x < B; ++x) {
              pf.Interpolate(x0 + x, y0 + B, x0, y0 + B, B - x, x0 + B, y0 + B, x);
            }
          }
          struct Cell {
            int32_t dx, dy;
            bool corner;
            uint32_t mask;
          };
          const Cell cells[4] = {{0, 0, sTL, 11}, {half, 0, sTR, 13}, {0, half, sBL, 11}, {half, half, sBR, 13}};
          for (const Cell& cell : cells) {
            if (!cell.corner && (flags & cell.mask) != cell.mask) continue;
            pf.Status(x0 + cell.dx, y0 + cell.dy) = MV_CELL_UNIFORM;
            if (cell.dy == 0) {
              for (int32_t y = 1; y < half; ++y) pf.CopyRow(x0 + cell.dx, y0 + y, y0, half);
            } else {
              for (int32_t y = half; y < B; ++y) pf.CopyRow(x0 + cell.dx, y0 + y, y0 + B, half);
            }
          }
          if ((flags & SIMILAR_TOP) && (flags & SIMILAR_BOTTOM)) {
            for (int32_t x = 0; x < B; ++x) {
              for (int32_t y = 1; y < B; ++y) {
                if (x % half == 0) {
                  pf.Interpolate(x0 + x, y0 + y, x0 + x, y0, B - y, x0 + x, y0 + B, y);
                } else if (pf.Status(x0 + x, y0 + y) == 0) {
                  pf.Copy(x0 + x, y0 + y, x0 + x - 1, y0 + y);
                }
              }
            }
          } else {
            for (int32_t side = 0; side < 2; ++side) {
              const int32_t xs = side * half;
              if (flags & (side ? SIMILAR_RIGHT : SIMILAR_LEFT)) {
                for (int32_t y = 1; y < half; ++y) pf.CopyRow(x0 + xs, y0 + y, y0, half);
                for (int32_t y = half; y < B; ++y) pf.CopyRow(x0 + xs, y0 + y, y0 + B, half);
              } else {
                for (int32_t y = 1; y < B; ++y) {
                  for (int32_t x = xs; x < xs + half; ++x) {
                    pf.Interpolate(x0 + x, y0 + y, x0 + x, y0, B - y, x0 + x, y0 + B, y);
                  }
                }
              }
            }
          }
        }
      }
      // Static corners stay static.
      if (sTL) pf.Status(x0, y0) = MV_CELL_STATIC;
      if (sTR) pf.Status(x0 + B, y0) = MV_CELL_STATIC;
      if (sBL) pf.Status(x0, y0 + B) = MV_CELL_STATIC;
      if (sBR) pf.Status(x0 + B, y0 + B) = MV_CELL_STATIC;
    }
  }

  // 5. The last centre column.
  for (int32_t r = 0; r + 1 < rows; ++r) {
    const int32_t y0 = r * B + half;
    const bool copy = pf.Status(X, y0) == MV_CELL_STATIC || pf.Status(X, y0 + B) == MV_CELL_STATIC ||
                      pf.Similar(X, y0, X, y0 + B);
    if (copy) {
      pf.Status(X, y0) = MV_CELL_UNIFORM;
      pf.Status(X, y0 + half) = MV_CELL_UNIFORM;
      for (int32_t y = 1; y < half; ++y) pf.Copy(X, y0 + y, X, y0);
      for (int32_t y = half; y < B; ++y) pf.Copy(X, y0 + y, X, y0 + B);
    } else {
      for (int32_t y = 1; y < B; ++y) pf.Interpolate(X, y0 + y, X, y0, B - y, X, y0 + B, y);
    }
  }
  // 6. Side margins.
  for (int32_t y = half; y <= AH - half; ++y) {
    for (int32_t x = 0; x < half; ++x) pf.Copy(x, y, half, y);
    for (int32_t x = X + 1; x < AW; ++x) pf.Copy(x, y, X, y);
  }
  // 7. Left border marks.
  for (int32_t r = 0; r + 1 < rows; ++r) {
    if (pf.Similar(0, r * B + half, 0, (r + 1) * B + half)) {
      pf.Status(0, r * B + half) = MV_CELL_UNIFORM;
      pf.Status(0, (r + 1) * B) = MV_CELL_UNIFORM;
    }
  }
  // 8, 9. Top and bottom margins.
  for (int32_t y = 0; y < half; ++y) pf.CopyRow(0, y, half, AW);
  for (int32_t y = Y + 1; y <= Y + half - 1; ++y) pf.CopyRow(0, y, Y, AW);
  // 10, 11. Top and bottom border marks.
  for (int32_t row : {0, AH - half}) {
    pf.Status(0, row) = MV_CELL_UNIFORM;
    pf.Status(X, row) = MV_CELL_UNIFORM;
    for (int32_t c = 0; c + 1 < cols; ++c) {
      if (pf.Similar(c * B + half, row, (c + 1) * B + half, row)) {
        pf.Status(c * B + half, row) = MV_CELL_UNIFORM;
        pf.Status((c + 1) * B, row) = MV_CELL_UNIFORM;
      }
    }
  }
}

}  // namespace TalZorvex
