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

struct Planes {
  const MVPlane& y;
  const MVPlane& u;
  const MVPlane& v;
};

uint8_t Luma(int32_t wN, uint8_t n, int32_t wP, uint8_t p) {
  return static_cast<uint8_t>((wN * n + wP * p) >> 3);
}

}  // namespace

void MVInterpolate::ComposeOutput(uint8_t* outY, uint8_t* outU, uint8_t* outV) {
  const int32_t W = Width, H = Height, B = BlockSize, half = B / 2, AW = AlignedWidth;
  const int32_t cw = W / 2, ch = H / 2;  // no chroma past a (W/2) x (H/2) plane
  const MVRect rect = BorderRect();
  const MVFrame* prevF = PrevL0();
  const MVFrame* curF = CurL0();
  const Planes P{prevF->PlaneY, prevF->PlaneU, prevF->PlaneV};
  const Planes N{curF->PlaneY, curF->PlaneU, curF->PlaneV};
  const int32_t lp = P.y.Pitch, cp = P.u.Pitch;
  const uint8_t* pY = P.y.Buffer + P.y.Origin;
  const uint8_t* nY = N.y.Buffer + N.y.Origin;
  const uint8_t* pU = P.u.Buffer + P.u.Origin;
  const uint8_t* pV = P.v.Buffer + P.v.Origin;
  const uint8_t* nU = N.u.Buffer + N.u.Origin;
  const uint8_t* nV = N.v.Buffer + N.v.Origin;

  const auto cellInside = [&](int32_t x, int32_t y, int32_t w, int32_t h) {
    return x >= rect.Left && x + w <= rect.Right && y >= rect.Top && y + h <= rect.Bottom;
  };
  const auto pixelInside = [&](int32_t x, int32_t y) {
    return x >= rect.Left && x <= rect.Right && y >= rect.Top && y <= rect.Bottom;
  };
  const auto at = [&](int32_t x, int32_t y) { return static_cast<size_t>(y) * AW + x; };

  // One frame's w x h area displaced by (dx, dy), luma and chroma.
  const auto copyFrom = [&](const uint8_t* sy, const uint8_t* su, const uint8_t* sv, int32_t x,
                            int32_t y, int32_t w, int32_t h, int32_t dx, int32_t dy) {
    for (int32_t j = 0; j < h; ++j) {
      std::copy_n(sy + (y + dy + j) * lp + x + dx, w, outY + (y + j) * OutPitchY + x);
    }
    const int32_t cx = (x + dx) / 2, cy = (y + dy) / 2;
    for (int32_t j = 0; j < h / 2 && y / 2 + j < ch; ++j) {
      const int32_t n = std::min(w / 2, cw - x / 2);
      std::copy_n(su + (cy + j) * cp + cx, n, outU + (y / 2 + j) * OutPitchUV + x / 2);
      std::copy_n(sv + (cy + j) * cp + cx, n, outV + (y / 2 + j) * OutPitchUV + x / 2);
    }
  };
  const auto blend = [&](int32_t x, int32_t y, int32_t w, int32_t h, int32_t ax, int32_t ay,
                         int32_t fx, int32_t fy) {
    for (int32_t j = 0; j < h; ++j) {
      BlendRow53_SSE2(outY + (y + j) * OutPitchY + x, nY + (y + j + fy) * lp + x + fx,
                      pY + (y + j + ay) * lp + x + ax, w);
    }
    // Whole cells of 8 and 16 rows round their chroma mean up; cells of
    // fewer rows round it down.
    const int32_t pcx = (x + ax) / 2, pcy = (y + ay) / 2, ncx = (x + fx) / 2, ncy = (y + fy) / 2;
    const int32_t rows = std::min(h / 2, ch - y / 2), cols = std::min(w / 2, cw - x / 2);
    const ptrdiff_t o = static_cast<ptrdiff_t>(y / 2) * OutPitchUV + x / 2;
    const ptrdiff_t po = static_cast<ptrdiff_t>(pcy) * cp + pcx, no = static_cast<ptrdiff_t>(ncy) * cp + ncx;
    if (h == 8 || h == 16) {
      if (rows > 0) {
        AverageChromaUp_SSE2({outU + o, outV + o, OutPitchUV, pU + po, pV + po, nU + no, nV + no, cp, cols, rows});
      }
      return;
    }
    for (int32_t j = 0; j < rows; ++j) {
      for (int32_t i = 0; i < cols; ++i) {
        const ptrdiff_t oj = o + static_cast<ptrdiff_t>(j) * OutPitchUV + i, sj = static_cast<ptrdiff_t>(j) * cp + i;
        outU[oj] = static_cast<uint8_t>((pU[po + sj] + nU[no + sj]) >> 1);
        outV[oj] = static_cast<uint8_t>((pV[po + sj] + nV[no + sj]) >> 1);
      }
    }
  };

  const int32_t c = Range / 2;
  for (int32_t y = 0; y < H; y += half) {
    for (int32_t x = 0; x < W; x += half) {
      const uint8_t s = StatusPlane[at(x, y)];
      if (s == MV_CELL_COMPOSED) continue;
      int32_t h = std::min(half, H - y), w = std::min(half, W - x);
      int32_t ax = BwdVecX[at(x, y)], ay = BwdVecY[at(x, y)];
      int32_t fx = FwdVecX[at(x, y)], fy = FwdVecY[at(x, y)];
      const bool moving = ax != 0 || ay != 0 || fx != 0 || fy != 0;
      const bool inside = cellInside(x, y, w, h);

      if (s != MV_CELL_PIXELWISE && (inside || !moving)) {
        // Whole cell with the origin's pair.
        const bool outA = !cellInside(x + ax, y + ay, w, h);
        const bool outF = !cellInside(x + fx, y + fy, w, h);
        if (outA && !outF) {
          copyFrom(nY, nU, nV, x, y, w, h, fx, fy);
          continue;
        }
        if (outF && !outA) {
          copyFrom(pY, pU, pV, x, y, w, h, ax, ay);
          continue;
        }
        if (outA && outF) ax = ay = fx = fy = 0;
        const bool staticBlock = x % B == 0 && y % B == 0 && x + half < W && y + half < H &&
                                 StatusPlane[at(x + half, y + half)] == MV_CELL_STATIC;
        if ((s == MV_CELL_UNIFORM_QUAD || staticBlock) && y + ay + B <= rect.Bottom &&
            x + ax + B <= rect.Right && y + fy + B <= rect.Bottom && x + fx + B <= rect.Right &&
            x + B <= W && y + B <= H) {
          w = h = B;
          for (int32_t k : {at(x, y), at(x + half, y), at(x, y + half), at(x + half, y + half)}) {
            StatusPlane[k] = MV_CELL_COMPOSED;
          }
        }
        blend(x, y, w, h, ax, ay, fx, fy);
        continue;
      }

      // Pixel by pixel, each with its own pair; near the rectangle's edge a
      // fetch that would leave it falls back to the other frame or to no
      // motion.
      const bool checks = !(x >= rect.Left + c + 1 && x + w <= rect.Right - c - 1 &&
                            y >= rect.Top + c + 1 && y + h <= rect.Bottom - c - 1);
      for (int32_t py = y; py < y + h; ++py) {
        for (int32_t px = x; px < x + w; ++px) {
          const size_t k = at(px, py);
          int32_t a_x = px + BwdVecX[k], a_y = py + BwdVecY[k];
          int32_t f_x = px + FwdVecX[k], f_y = py + FwdVecY[k];
          int32_t wN = 5, wP = 3, cN = 1, cP = 1;
          if (checks) {
            const bool aOut = !pixelInside(a_x, a_y), fOut = !pixelInside(f_x, f_y);
            if (!pixelInside(px, py) || (aOut && fOut)) {
              a_x = f_x = px, a_y = f_y = py;
            } else if (aOut) {
              a_x = px, a_y = py, wN = 8, wP = 0, cN = 2, cP = 0;
            } else if (fOut) {
              f_x = px, f_y = py, wN = 0, wP = 8, cN = 0, cP = 2;
            }
          }
          outY[py * OutPitchY + px] = Luma(wN, nY[f_y * lp + f_x], wP, pY[a_y * lp + a_x]);
          if ((px | py) & 1 || px / 2 >= cw || py / 2 >= ch) continue;
          const size_t o = static_cast<size_t>(py / 2) * OutPitchUV + px / 2;
          const size_t po = static_cast<size_t>(a_y / 2) * cp + a_x / 2;
          const size_t no = static_cast<size_t>(f_y / 2) * cp + f_x / 2;
          outU[o] = static_cast<uint8_t>((cN * nU[no] + cP * pU[po]) >> 1);
          outV[o] = static_cast<uint8_t>((cN * nV[no] + cP * pV[po]) >> 1);
        }
      }
    }
  }
}

}  // namespace TalZorvex
