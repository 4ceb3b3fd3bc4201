// The vector pairs of the intermediate frame: straight from the estimator's
// fields for small motion, else chosen block by block from 16x16 down to the
// small block size, with the per-size passes after each size and a fill of
// the border bands.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "temporal/fru/mv_interpolate.h"

namespace TalZorvex {

namespace {

// Match costs of 4x4 blocks weigh four times those of 8x8 and 16x16 blocks.
double AreaWeight(int32_t size) {
  static const double kWeights[3] = {16.0, 4.0, 1.0};
  return size < 16 ? kWeights[size / 4] : 1.0;
}

uint32_t Total(uint32_t returned, int32_t size, uint32_t neighbourTerm = 0) {
  return static_cast<uint32_t>(static_cast<double>(returned) * AreaWeight(size) + neighbourTerm);
}

int32_t Log2(int32_t v) {
  int32_t k = 0;
  while ((1 << (k + 1)) <= v) ++k;
  return k;
}

// a * num / den with the magnitude rounded up, alike for both signs, so that
// +v and -v land on mirrored positions.
int32_t ScaleRoundingUp(int32_t a, int32_t num, int32_t den) {
  const int32_t p = a * num;
  return p >= 0 ? (p + den - 1) / den : (p - den + 1) / den;
}

struct Vec {
  int32_t x, y;
};

bool NearZero(const MVBlockRecord& fwd, const MVBlockRecord& bwd) {
  return std::abs(bwd.MvX) + std::abs(fwd.MvX) < 2 && std::abs(bwd.MvY) + std::abs(fwd.MvY) < 2;
}

bool SamePair(const MVBlockRecord& f1, const MVBlockRecord& b1, const MVBlockRecord& f2,
              const MVBlockRecord& b2) {
  return f1.MvX == f2.MvX && f1.MvY == f2.MvY && b1.MvX == b2.MvX && b1.MvY == b2.MvY;
}

uint16_t SquareSize(int32_t s) { return static_cast<uint16_t>(s | s << 8); }

// Every grid block of the step x step square at (x, y), clipped to the grid,
// takes the pair (fwd, bwd) and the status.
void FillSquare(MVInterpolate& m, int32_t x, int32_t y, int32_t step, const MVBlockRecord& fwd,
                const MVBlockRecord& bwd, uint8_t status) {
  for (int32_t yy = y; yy < std::min(y + step, m.BlockRows); ++yy) {
    for (int32_t xx = x; xx < std::min(x + step, m.BlockCols); ++xx) {
      const int32_t q = yy * m.BlockCols + xx;
      m.FwdBlocks[q] = fwd;
      m.BwdBlocks[q] = bwd;
      m.StatusPlane[q] = status;
    }
  }
}

}  // namespace

// ---- Small motion: the fields, scaled -----------------------------------------

void MVInterpolate::InterpolateFromFields(int32_t phase, int32_t outputs) {
  const MVBlockRecord* fwd = PrevL0()->Forward;
  const MVBlockRecord* bwd = CurL0()->Backward;
  for (int32_t i = 0; i < BlockCols * BlockRows; ++i) {
    MVBlockRecord& f = FwdBlocks[i];
    MVBlockRecord& b = BwdBlocks[i];
    f.MvX = static_cast<int16_t>(fwd[i].MvX * phase / outputs);
    f.MvY = static_cast<int16_t>(fwd[i].MvY * phase / outputs);
    b.MvX = static_cast<int16_t>(ScaleRoundingUp(bwd[i].MvX, phase, outputs));
    b.MvY = static_cast<int16_t>(ScaleRoundingUp(bwd[i].MvY, phase, outputs));
    f.Flags = b.Flags = MV_FLAG_FINAL;
    f.Size = b.Size = static_cast<uint16_t>(BlockSize);
  }
  // These records carry no match cost of their own to call a block static by.
  CompensatePlanes(false);
}

// ---- Normal motion: the projected search --------------------------------------

void MVInterpolate::InterpolateProjected(int32_t phase, int32_t outputs) {
  const int32_t B = BlockSize, logB = Log2(B);
  MVFrame* prev = PrevL0();
  MVFrame* cur = CurL0();
  const MVEstimator& e = *Estimator;
  const MVRect border = BorderRect();

  // 1. Blocks that the dominant motion uncovers are left to the bands.
  RefineLeft = RefineTop = 0;
  RefineRight = BlockCols;
  RefineBottom = BlockRows;
  if (e.DominantFound) {
    const int32_t lim = std::min(B / 2, 3);
    GlobalX = e.DominantX * phase / outputs;
    GlobalY = e.DominantY * phase / outputs;
    const int32_t gx = std::abs(GlobalX), gy = std::abs(GlobalY);
    if (gx > lim) {
      RefineLeft = (gx + B - 1 + border.Left) >> logB;
      RefineRight = BlockCols - ((AlignedWidth - border.Right + B - 1 + gx) >> logB);
    }
    if (gy > lim) {
      RefineTop = (gy + B - 1 + border.Top) >> logB;
      RefineBottom = BlockRows - ((AlignedHeight - border.Bottom + B - 1 + gy) >> logB);
    }
  }
  // Kept inside the grid, so that the bands stay in their rows.
  RefineLeft = std::clamp(RefineLeft, 0, BlockCols);
  RefineRight = std::clamp(RefineRight, RefineLeft, BlockCols);
  RefineTop = std::clamp(RefineTop, 0, BlockRows);
  RefineBottom = std::clamp(RefineBottom, RefineTop, BlockRows);

  // 2. Nothing of an earlier frame takes part.
  const size_t blocks = static_cast<size_t>(BlockCols) * BlockRows;
  std::memset(StatusPlane, 0, blocks);
  std::memset(FwdBlocks, 0, blocks * sizeof(MVBlockRecord));
  std::memset(BwdBlocks, 0, blocks * sizeof(MVBlockRecord));
  Stamp = 0;
  for (int32_t* t : {StampFwdX, StampFwdY, StampBwdX, StampBwdY}) {
    std::memset(t, 0, sizeof(int32_t) * 2 * Range);
  }

  // 3-5. Every size from 16 down to the small block, chroma included.
  prev->ChromaMatch = cur->ChromaMatch = 1;
  for (int32_t S = MaxRefineBlock; S >= B; S /= 2) {
    const int32_t step = S / B;
    int32_t yLast = -1, xLast = -1;
    for (int32_t y = (RefineTop / step) * step; y + step <= RefineBottom; y += step) {
      for (int32_t x = (RefineLeft / step) * step; x + step <= RefineRight; x += step) {
        if (StatusPlane[y * BlockCols + x] != MV_BLOCK_DONE) {
          RefineBlockBidirectional(prev, cur, x, y, phase, outputs, S);
        }
        yLast = y, xLast = x;
      }
    }
    if (yLast >= 0) {
      for (int32_t y = yLast - step; y >= RefineTop; y -= step) {
        for (int32_t x = xLast - step; x >= RefineLeft; x -= step) {
          CheckBlockCandidates(prev, cur, x, y, S);
        }
      }
    }
    if (S != B) SmoothVectorField(S);
    SettleBlockSize(phase, outputs, S);
  }
  prev->ChromaMatch = cur->ChromaMatch = 0;

  // 6. Border bands repeat the rectangle's edge pairs, except where both
  // estimator fields call the area still.
  const int32_t EB = e.BlockW, ecols = prev->BlockCols;
  const uint32_t stillCost = static_cast<uint32_t>(3 * EB * EB);
  const auto fill = [&](int32_t x, int32_t y, int32_t from, uint8_t staticStatus) {
    const int32_t b = y * BlockCols + x;
    const int32_t ei = ((B * y + B / 2) / EB) * ecols + (B * x + B / 2) / EB;
    const MVBlockRecord& ef = prev->Forward[ei];
    const MVBlockRecord& eb = cur->Backward[ei];
    const bool still = ef.MvX == 0 && ef.MvY == 0 && eb.MvX == 0 && eb.MvY == 0 &&
                       ef.CellSad <= stillCost && eb.CellSad <= stillCost;
    if (still) {
      FwdBlocks[b].MvX = FwdBlocks[b].MvY = BwdBlocks[b].MvX = BwdBlocks[b].MvY = 0;
      StatusPlane[b] = staticStatus;
    } else {
      FwdBlocks[b] = FwdBlocks[from];
      BwdBlocks[b] = BwdBlocks[from];
      StatusPlane[b] = MV_BLOCK_DONE;
    }
    FwdBlocks[b].Size = BwdBlocks[b].Size = SquareSize(B);
    FwdBlocks[b].Flags = BwdBlocks[b].Flags = MV_FLAG_FINAL;
  };
  // A band next to an empty rectangle has nothing to copy: it keeps its
  // own (cleared) pair.
  const auto source = [&](int32_t b, int32_t from) { return RefineLeft < RefineRight && RefineTop < RefineBottom ? from : b; };
  for (int32_t y = RefineTop - 1; y >= 0; --y) {
    for (int32_t x = 0; x < BlockCols; ++x) {
      const int32_t b = y * BlockCols + x;
      fill(x, y, source(b, b + BlockCols), MV_BLOCK_DONE);
    }
  }
  for (int32_t y = RefineBottom; y < BlockRows; ++y) {
    for (int32_t x = 0; x < BlockCols; ++x) {
      const int32_t b = y * BlockCols + x;
      fill(x, y, source(b, b - BlockCols), MV_BLOCK_DONE);
    }
  }
  for (int32_t y = RefineTop; y < RefineBottom; ++y) {
    for (int32_t x = RefineLeft - 1; x >= 0; --x) {
      const int32_t b = y * BlockCols + x;
      fill(x, y, source(b, b + 1), MV_BLOCK_OPEN);
    }
    for (int32_t x = RefineRight; x < BlockCols; ++x) {
      const int32_t b = y * BlockCols + x;
      fill(x, y, source(b, b - 1), MV_BLOCK_OPEN);
    }
  }
  CompensatePlanes();
}

uint32_t MVInterpolate::NeighbourVectorCost(int32_t x, int32_t y, int16_t fwdX, int16_t fwdY,
                                            int16_t bwdX, int16_t bwdY, int32_t size) const {
  // Settled neighbours only: an open block's pair means nothing yet.
  const int32_t step = size / BlockSize;
  const uint32_t cap = static_cast<uint32_t>(2 * size * size);
  uint32_t sum = 0;
  for (int32_t dy = -step; dy <= step; dy += step) {
    for (int32_t dx = -step; dx <= step; dx += step) {
      const int32_t nx = x + dx, ny = y + dy;
      if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx >= BlockCols || ny >= BlockRows) continue;
      const int32_t n = ny * BlockCols + nx;
      if (StatusPlane[n] != MV_BLOCK_DONE) continue;
      const int32_t a = fwdX - FwdBlocks[n].MvX, b = fwdY - FwdBlocks[n].MvY;
      const int32_t c = bwdX - BwdBlocks[n].MvX, d = bwdY - BwdBlocks[n].MvY;
      sum += static_cast<uint32_t>(a * a + b * b + c * c + d * d);
      if (sum >= cap) return cap;
    }
  }
  return sum;
}

void MVInterpolate::RefineBlockBidirectional(const MVFrame* prev, const MVFrame* cur, int32_t x,
                                             int32_t y, int32_t phase, int32_t outputs,
                                             int32_t S) {
  const int32_t B = BlockSize, step = S / B;
  const int32_t b = y * BlockCols + x;
  const int32_t px = x * B, py = y * B, area = S * S;
  const int32_t EB = Estimator->BlockW, logEB = Log2(EB), R2 = Range / 2;
  const int32_t ecols = prev->BlockCols, erows = prev->BlockRows;
  MVBlockRecord& fwd = FwdBlocks[b];
  MVBlockRecord& bwd = BwdBlocks[b];
  uint8_t& status = StatusPlane[b];

  ++Stamp;
  uint32_t best = MV_NO_MATCH;
  fwd.CellSad = bwd.CellSad = MV_NO_MATCH;
  uint16_t flags = MV_FLAG_CHECKED;

  // A pair counts as tried once each of its components was.
  const auto inTable = [&](int32_t c) { return c > -Range && c < Range; };
  const auto marked = [&](Vec f, Vec a) {
    return inTable(f.x) && inTable(f.y) && inTable(a.x) && inTable(a.y) &&
           StampFwdX[f.x + Range] == Stamp && StampFwdY[f.y + Range] == Stamp &&
           StampBwdX[a.x + Range] == Stamp && StampBwdY[a.y + Range] == Stamp;
  };
  const auto mark = [&](Vec f, Vec a) {
    if (!(inTable(f.x) && inTable(f.y) && inTable(a.x) && inTable(a.y))) return;
    StampFwdX[f.x + Range] = StampFwdY[f.y + Range] = Stamp;
    StampBwdX[a.x + Range] = StampBwdY[a.y + Range] = Stamp;
  };
  const auto store = [&](Vec f, Vec a, uint32_t cost, uint32_t total) {
    fwd.MvX = static_cast<int16_t>(f.x), fwd.MvY = static_cast<int16_t>(f.y);
    bwd.MvX = static_cast<int16_t>(a.x), bwd.MvY = static_cast<int16_t>(a.y);
    fwd.CellSad = bwd.CellSad = cost;
    fwd.Sad = bwd.Sad = total;
    status = MV_BLOCK_DONE;
    best = total;
  };

  const int32_t c0 = std::max(0, (px - R2 - EB + 1) >> logEB);
  const int32_t c1 = std::min(ecols, (px + R2 + EB - 1) >> logEB);
  const int32_t r0 = std::max(0, (py - R2 - EB + 1) >> logEB);
  const int32_t r1 = std::min(erows, (py + R2 + EB - 1) >> logEB);

  bool finished = false;
  // The co-located estimator pair, where no large motion is near.
  if (S == EB) {
    const int32_t e = (py / EB) * ecols + px / EB;
    bool applies = (prev->Forward[e].Size & 0xFF) == S && (cur->Backward[e].Size & 0xFF) == S;
    for (int32_t r = r0; r < r1 && applies; ++r) {
      for (int32_t c = c0; c < c1; ++c) {
        if ((prev->Forward[r * ecols + c].Flags | cur->Backward[r * ecols + c].Flags) & MV_FLAG_LARGE_MOVE) {
          applies = false;
          break;
        }
      }
    }
    if ((prev->Forward[e].Flags | cur->Backward[e].Flags) & MV_FLAG_LARGE_MOVE) applies = false;
    if (applies) {
      const Vec v{prev->Forward[e].MvX, prev->Forward[e].MvY};
      const Vec d{v.x * phase / outputs, v.y * phase / outputs};
      const Vec f{v.x - d.x, v.y - d.y}, a{-d.x, -d.y};
      uint32_t cost;
      const uint32_t ret = BlockMatchCost({prev, prev, cur, px - d.x, py - d.y, S, S}, v.x, v.y, &cost, MV_NO_LIMIT);
      store(f, a, cost, Total(ret, S, NeighbourVectorCost(x, y, f.x, f.y, a.x, a.y, S)));
      flags = 0;
      if (cost < static_cast<uint32_t>(25 * area)) {
        finished = true;
      } else {
        mark(f, a);
      }
    }
  }

  // The settled neighbours' pairs; of equal totals the last one wins.
  if (!finished) {
    for (int32_t dy = -step; dy <= step; dy += step) {
      if ((dy < 0 && y - step < 0) || (dy > 0 && y + step >= BlockRows)) continue;
      for (int32_t dx = -step; dx <= step; dx += step) {
        if ((dx < 0 && x - step < 0) || (dx > 0 && x + step >= BlockCols)) continue;
        const int32_t n = b + dy * BlockCols + dx;
        if (StatusPlane[n] != MV_BLOCK_DONE) continue;
        const Vec f{FwdBlocks[n].MvX, FwdBlocks[n].MvY}, a{BwdBlocks[n].MvX, BwdBlocks[n].MvY};
        if (marked(f, a)) continue;
        mark(f, a);
        uint32_t cost;
        const uint32_t ret = BlockMatchCost({prev, prev, cur, px + a.x, py + a.y, S, S}, f.x - a.x, f.y - a.y, &cost, best);
        const uint32_t total = Total(ret, S);
        if (total <= best) {
          fwd = FwdBlocks[n];
          bwd = BwdBlocks[n];
          fwd.CellSad = bwd.CellSad = cost;
          fwd.Sad = bwd.Sad = total;
          best = total;
          status = MV_BLOCK_DONE;
        }
      }
    }
    if (status == MV_BLOCK_DONE && fwd.CellSad < static_cast<uint32_t>(3 * area)) finished = true;
  }

  // The estimator blocks of both fields that move onto this block.
  if (!finished) {
    const uint32_t poorForward = static_cast<uint32_t>(60 * EB * EB);
    const auto lands = [&](int32_t ex, int32_t ey, Vec m) {
      for (int32_t j = 0; j * S < EB; ++j) {
        for (int32_t i = 0; i * S < EB; ++i) {
          const int32_t qx = ex * EB + m.x + i * S, qy = ey * EB + m.y + j * S;
          if (qx >= px && qx < px + S && qy >= py && qy < py + S) return true;
        }
      }
      return false;
    };
    for (int32_t sweep = 0; sweep < 2; ++sweep) {
      for (int32_t r = r0; r < r1; ++r) {
        for (int32_t c = c0; c < c1; ++c) {
          const int32_t e = r * ecols + c;
          if (prev->Forward[e].CellSad > poorForward && status != MV_BLOCK_OPEN) continue;
          Vec f, a, m;
          uint32_t cost, ret;
          if (sweep == 0) {
            const Vec v{prev->Forward[e].MvX, prev->Forward[e].MvY};
            m = {v.x * phase / outputs, v.y * phase / outputs};
            if (!lands(c, r, m)) continue;
            a = {-m.x, -m.y};
            f = {v.x - m.x, v.y - m.y};
            if (marked(f, a)) continue;
            mark(f, a);
            ret = BlockMatchCost({prev, prev, cur, px - m.x, py - m.y, S, S}, v.x, v.y, &cost, MV_NO_LIMIT);
          } else {
            const Vec u{cur->Backward[e].MvX, cur->Backward[e].MvY};
            const int32_t s = outputs - phase;
            m = {ScaleRoundingUp(u.x, s, outputs), ScaleRoundingUp(u.y, s, outputs)};
            if (!lands(c, r, m)) continue;
            f = {-m.x, -m.y};
            a = {u.x - m.x, u.y - m.y};
            if (marked(f, a)) continue;
            mark(f, a);
            ret = BlockMatchCost({cur, cur, prev, px - m.x, py - m.y, S, S}, u.x, u.y, &cost, MV_NO_LIMIT);
          }
          const uint32_t total = Total(ret, S, NeighbourVectorCost(x, y, f.x, f.y, a.x, a.y, S));
          const bool replacesStill = NearZero(fwd, bwd) && fwd.CellSad < static_cast<uint32_t>(4 * area) &&
                                     cost < static_cast<uint32_t>(25 * area);
          if (total < best || replacesStill) store(f, a, cost, total);
        }
      }
    }
  }

  // Grading.
  fwd.Size = bwd.Size = SquareSize(S);
  if (best < MV_NO_MATCH) {
    const uint32_t c = fwd.CellSad;
    if (c >= static_cast<uint32_t>(100 * area)) {
      status = MV_BLOCK_WEAK;
    } else if (c >= static_cast<uint32_t>(25 * area) && S > B) {
      status = MV_BLOCK_OPEN;
      return;
    }
    fwd.Flags = bwd.Flags = flags;
    return;
  }
  // Nothing usable: the whole square is searched again at smaller sizes.
  MVBlockRecord f = fwd, a = bwd;
  f.Flags = a.Flags = 0;
  FillSquare(*this, x, y, step, f, a, MV_BLOCK_OPEN);
}

// ---- The per-size passes ------------------------------------------------------

void MVInterpolate::CheckBlockCandidates(const MVFrame* prev, const MVFrame* cur, int32_t x,
                                         int32_t y, int32_t S) {
  const int32_t B = BlockSize, step = S / B;
  const int32_t b = y * BlockCols + x;
  const int32_t px = x * B, py = y * B, area = S * S;
  MVBlockRecord& fwd = FwdBlocks[b];
  MVBlockRecord& bwd = BwdBlocks[b];
  uint8_t& status = StatusPlane[b];
  if (status != MV_BLOCK_DONE || (fwd.Size & 0xFF) != S) return;

  if (fwd.Flags & MV_FLAG_CHECKED) {
    uint32_t best = fwd.CellSad;
    const int32_t right = x + step < BlockCols ? b + step : -1;
    const int32_t below = y + step < BlockRows ? b + step * BlockCols : -1;
    for (int32_t n : {right, below}) {
      if (n < 0 || StatusPlane[n] == MV_BLOCK_OPEN) continue;
      const MVBlockRecord& nf = FwdBlocks[n];
      const MVBlockRecord& nb = BwdBlocks[n];
      if ((NearZero(nf, nb) && !NearZero(fwd, bwd)) || SamePair(nf, nb, fwd, bwd)) continue;
      uint32_t cost;
      const uint32_t ret = BlockMatchCost({prev, prev, cur, px + nb.MvX, py + nb.MvY, S, S},
                                          nf.MvX - nb.MvX, nf.MvY - nb.MvY, &cost, best);
      const uint32_t total = Total(ret, S);
      if (total <= best) {
        fwd = nf;
        bwd = nb;
        fwd.CellSad = bwd.CellSad = cost;
        fwd.Sad = bwd.Sad = total;
        best = total;
        status = MV_BLOCK_DONE;
      }
    }
  }

  if (status == MV_BLOCK_DONE) {
    const uint32_t c = fwd.CellSad;
    if (c >= static_cast<uint32_t>(50 * area)) {
      status = MV_BLOCK_WEAK;
    } else if (c >= static_cast<uint32_t>(25 * area) && S > B) {
      status = MV_BLOCK_OPEN;
      return;
    }
  }

  // The settled pair covers its whole square.
  fwd.Size = bwd.Size = SquareSize(S);
  MVBlockRecord f = fwd, a = bwd;
  f.Flags = a.Flags = 1;
  FillSquare(*this, x, y, step, f, a, status);
  FwdBlocks[b].Flags |= 0x40;
  BwdBlocks[b].Flags |= 0x40;
}

void MVInterpolate::SmoothVectorField(int32_t S) {
  const int32_t step = S / BlockSize;
  for (int32_t y = 0; y + step <= BlockRows; y += step) {
    for (int32_t x = 0; x + step <= BlockCols; x += step) {
      const int32_t b = y * BlockCols + x;
      if (StatusPlane[b] != MV_BLOCK_DONE || (FwdBlocks[b].Size & 0xFF) != S) continue;
      int32_t nb[8], k = 0;
      for (int32_t dy = -step; dy <= step; dy += step) {
        for (int32_t dx = -step; dx <= step; dx += step) {
          const int32_t nx = x + dx, ny = y + dy;
          if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx >= BlockCols || ny >= BlockRows) continue;
          const int32_t n = ny * BlockCols + nx;
          if (StatusPlane[n] == MV_BLOCK_DONE) nb[k++] = n;
        }
      }
      const auto reopen = [&] {
        for (int32_t yy = y; yy < y + step; ++yy) {
          for (int32_t xx = x; xx < x + step; ++xx) {
            const int32_t q = yy * BlockCols + xx;
            StatusPlane[q] = MV_BLOCK_OPEN;
            FwdBlocks[q].Flags = BwdBlocks[q].Flags = 0;
          }
        }
      };
      // A match far worse than the best neighbour's.
      const uint32_t c = FwdBlocks[b].CellSad;
      if (c > static_cast<uint32_t>(10 * S * S)) {
        uint32_t m = MV_NO_MATCH;
        for (int32_t i = 0; i < k; ++i) m = std::min(m, FwdBlocks[nb[i]].CellSad);
        m = std::min(m, c);
        if (c > 2 * m) {
          reopen();
          continue;
        }
      }
      // A pair that a neighbour shares stays.
      bool agrees = false;
      for (int32_t i = 0; i < k && !agrees; ++i) {
        agrees = (FwdBlocks[nb[i]].MvX == FwdBlocks[b].MvX && FwdBlocks[nb[i]].MvY == FwdBlocks[b].MvY) ||
                 (BwdBlocks[nb[i]].MvX == BwdBlocks[b].MvX && BwdBlocks[nb[i]].MvY == BwdBlocks[b].MvY);
      }
      if (agrees) continue;
      // Farther from the neighbourhood's mean than its neighbours lie.
      const auto deviates = [&](const MVBlockRecord* recs) {
        const int32_t n = k + 1;
        int32_t sx = recs[b].MvX, sy = recs[b].MvY;
        for (int32_t i = 0; i < k; ++i) sx += recs[nb[i]].MvX, sy += recs[nb[i]].MvY;
        const int32_t d0 = std::abs(sx - n * recs[b].MvX) + std::abs(sy - n * recs[b].MvY);
        int32_t d = 0;
        for (int32_t i = 0; i < k; ++i) {
          d += std::abs(sx - n * recs[nb[i]].MvX) + std::abs(sy - n * recs[nb[i]].MvY);
        }
        return d < k * d0;
      };
      if (deviates(FwdBlocks) || deviates(BwdBlocks)) reopen();
    }
  }
}

void MVInterpolate::SettleBlockSize(int32_t phase, int32_t outputs, int32_t S) {
  const int32_t B = BlockSize, step = S / B;
  const MVFrame* prev = PrevL0();
  const MVFrame* cur = CurL0();
  const int32_t EB = Estimator->BlockW;
  for (int32_t y = 0; y + step <= BlockRows; y += step) {
    for (int32_t x = 0; x + step <= BlockCols; x += step) {
      const int32_t b = y * BlockCols + x;
      MVBlockRecord& fwd = FwdBlocks[b];
      MVBlockRecord& bwd = BwdBlocks[b];
      if ((fwd.Size & 0xFF) != S) continue;
      const uint8_t status = StatusPlane[b];
      if (status == MV_BLOCK_DONE) {
        // One pixel from standing still is still.
        bool changed = false;
        if (std::abs(fwd.MvX) + std::abs(bwd.MvX) == 1) fwd.MvX = bwd.MvX = 0, changed = true;
        if (std::abs(fwd.MvY) + std::abs(bwd.MvY) == 1) fwd.MvY = bwd.MvY = 0, changed = true;
        if (!changed) continue;
        for (int32_t yy = y; yy < y + step; ++yy) {
          for (int32_t xx = x; xx < x + step; ++xx) {
            FwdBlocks[yy * BlockCols + xx] = fwd;
            BwdBlocks[yy * BlockCols + xx] = bwd;
          }
        }
      } else if ((status == MV_BLOCK_OPEN || status == MV_BLOCK_WEAK) && S == B) {
        const int32_t e = ((B * y + B / 2) / EB) * prev->BlockCols + (B * x + B / 2) / EB;
        fwd.MvX = static_cast<int16_t>(prev->Forward[e].MvX * (outputs - phase) / outputs);
        fwd.MvY = static_cast<int16_t>(prev->Forward[e].MvY * (outputs - phase) / outputs);
        bwd.MvX = static_cast<int16_t>(cur->Backward[e].MvX * phase / outputs);
        bwd.MvY = static_cast<int16_t>(cur->Backward[e].MvY * phase / outputs);
        StatusPlane[b] = MV_BLOCK_DONE;
      }
    }
  }
}

}  // namespace TalZorvex
