// The predictive block search that fills one vector field of one level:
// candidates from the spatial, temporal and coarser neighbours, a penalty for
// straying from the predictor, then a diamond refinement.
#include <algorithm>
#include <cstdint>

#include "temporal/fru/mv_estimator.h"

namespace TalZorvex {

namespace {

constexpr MVBlockRecord kZeroRecord = {};

// The smallest CellSad, taken as signed, of cells i - 1, i - cols and
// i - cols + 1: left, above and above right, except in the last column, where
// the third index is the first cell of the block's own row (searched
// already, so its record is set).
int32_t NeighbourCellSad(const MVBlockRecord* field, int32_t i, int32_t cols) {
  return std::min({static_cast<int32_t>(field[i - 1].CellSad),
                   static_cast<int32_t>(field[i - cols].CellSad),
                   static_cast<int32_t>(field[i - cols + 1].CellSad)});
}

int32_t Median3(int32_t a, int32_t b, int32_t c) {
  return a + b + c - std::min({a, b, c}) - std::max({a, b, c});
}

}  // namespace

void MVEstimator::SearchBlocks(const MVFrame* frame, const MVFrame* other, const MVFrame* coarse) {
  if (BlockH > 8) {
    for (int32_t i = 0; i < LevelBlocks; ++i) SearchBlock(frame, other, i, BlockW, BlockH, coarse);
    return;
  }
  // 8-pixel cells: one double-size match per 2x2 group first; the cells it
  // leaves open are searched one by one.
  for (int32_t gy = 0; gy < LevelRows; gy += 2) {
    for (int32_t gx = 0; gx < LevelCols; gx += 2) {
      const int32_t i = gy * LevelCols + gx;
      if (gx + 1 < LevelCols && gy + 1 < LevelRows) {
        SearchBlock(frame, other, i, 2 * BlockW, 2 * BlockH, coarse);
      }
      for (int32_t cy = gy; cy < std::min(gy + 2, LevelRows); ++cy) {
        for (int32_t cx = gx; cx < std::min(gx + 2, LevelCols); ++cx) {
          const int32_t ci = cy * LevelCols + cx;
          if (!(Field[ci].Flags & MV_FLAG_CELL_FINAL)) {
            SearchBlock(frame, other, ci, BlockW, BlockH, coarse);
          }
        }
      }
    }
  }
}

void MVEstimator::SearchBlock(const MVFrame* frame, const MVFrame* other, int32_t i, int32_t w,
                              int32_t h, const MVFrame* coarse) {
  const int32_t bx = i % LevelCols, by = i / LevelCols;
  const int32_t x = bx * BlockW, y = by * BlockH;
  const int32_t area = w * h;
  const BlockMatchArgs block = {frame, frame, other, x, y, w, h};
  ++VisitStamp;
  Best = kZeroRecord;
  Best.Sad = Best.CellSad = MV_NO_MATCH;
  BestCost = MV_NO_MATCH;
  Lambda = i == 0 ? 0 : LevelLambda;
  GatherCoarsePredictors(coarse, bx, by);
  Predictor = CoarsePredictor;
  GatherNeighbourPredictors(bx, by, w);

  bool settled = false;
  if (bx > 0 && by > 0 && SameMotionVector(Candidates[1], Candidates[2]) &&
      SameMotionVector(Candidates[2], Candidates[3])) {
    // The neighbourhood agrees: its vector alone may do.
    const int32_t scale = area / (BlockW * BlockH);
    const int32_t threshold = std::min(scale * NeighbourCellSad(Field, i, LevelCols) + area, 7 * area);
    TryCandidate(block, Candidates[1].MvX, Candidates[1].MvY);
    settled = static_cast<int32_t>(Best.CellSad) < threshold;
  }
  if (!settled) {
    TryFixedCandidate(block, 0, 0, ZeroBias);
    TryFixedCandidate(block, DominantX, DominantY, GlobalBias);
    TryFixedCandidate(block, Predictor.MvX, Predictor.MvY, 0);
    for (const MVBlockRecord& c : Candidates) TryCandidate(block, c.MvX, c.MvY);
    DiamondSearch(frame, other, i, w, h);
  }

  // A double block that matches badly leaves its cells to be searched singly.
  const uint16_t flags =
      (static_cast<int32_t>(Best.CellSad) > 20 * area && w != BlockW) ? 0 : MV_FLAG_FINAL;
  // Scaled to one cell modulo 2^32 and divided as signed: the no-match cost
  // of a 16x16 cell becomes -1.
  const int32_t scaled = static_cast<int32_t>(Best.CellSad * static_cast<uint32_t>(BlockW * BlockH));
  MVBlockRecord out = Best;
  out.Sad = Best.CellSad;
  out.CellSad = static_cast<uint32_t>(scaled / area);
  out.Size = static_cast<uint16_t>(BlockW | BlockH << 8);
  out.Flags = flags;
  for (int32_t cy = 0; cy < h / BlockH; ++cy) {
    for (int32_t cx = 0; cx < w / BlockW; ++cx) Field[i + cy * LevelCols + cx] = out;
  }
}

void MVEstimator::GatherCoarsePredictors(const MVFrame* coarse, int32_t bx, int32_t by) {
  if (!coarse || coarse->BlockCols <= 0 || coarse->BlockRows <= 0) {
    for (int k = 6; k < 10; ++k) Candidates[k] = kZeroRecord;
    CoarsePredictor = kZeroRecord;
    return;
  }
  const int32_t cc = coarse->BlockCols, cr = coarse->BlockRows;
  // The fine grid reaches at most one cell past twice the coarse one.
  bx = std::min(bx, 2 * cc - 1);
  by = std::min(by, 2 * cr - 1);
  const int32_t ox = (bx & 1) ? 1 : -1, oy = (by & 1) ? 1 : -1;
  const int32_t cx = bx / 2, cy = by / 2;
  const bool colEdge = bx == 0 || bx == 2 * cc - 1;
  const bool rowEdge = by == 0 || by >= 2 * cr - 1;
  int32_t cells[4][2] = {{cx, cy}, {cx + ox, cy}, {cx, cy + oy}, {cx + ox, cy + oy}};
  if (rowEdge && colEdge) {
    for (auto& c : cells) c[0] = cx, c[1] = cy;
  } else if (rowEdge) {
    cells[1][0] = cx;
    cells[2][0] = cells[3][0] = cx + ox, cells[2][1] = cells[3][1] = cy;
  } else if (colEdge) {
    cells[1][0] = cx;
    cells[2][0] = cells[3][0] = cx, cells[2][1] = cells[3][1] = cy + oy;
  }
  const MVBlockRecord* c[4];
  for (int k = 0; k < 4; ++k) {
    c[k] = &CoarseField[cells[k][1] * cc + cells[k][0]];
    Candidates[6 + k] = *c[k];
    Candidates[6 + k].MvX = static_cast<int16_t>(2 * c[k]->MvX);
    Candidates[6 + k].MvY = static_cast<int16_t>(2 * c[k]->MvY);
  }
  // Twice the bilinear mean of the vectors, at the fine scale already; the
  // plain mean of the costs.
  CoarsePredictor = kZeroRecord;
  CoarsePredictor.MvX =
      static_cast<int16_t>((9 * c[0]->MvX + 3 * c[1]->MvX + 3 * c[2]->MvX + c[3]->MvX) >> 3);
  CoarsePredictor.MvY =
      static_cast<int16_t>((9 * c[0]->MvY + 3 * c[1]->MvY + 3 * c[2]->MvY + c[3]->MvY) >> 3);
  CoarsePredictor.Sad = (9 * c[0]->Sad + 3 * c[1]->Sad + 3 * c[2]->Sad + c[3]->Sad + 8) >> 4;
}

void MVEstimator::GatherNeighbourPredictors(int32_t bx, int32_t by, int32_t w) {
  const int32_t i = by * LevelCols + bx;
  const int32_t right = bx + w / BlockW;
  Candidates[1] = by > 0 ? Field[i - LevelCols] : kZeroRecord;
  Candidates[2] = bx > 0 ? Field[i - 1] : kZeroRecord;
  Candidates[3] = (right < LevelCols && by > 0) ? Field[i - LevelCols + (right - bx)] : kZeroRecord;
  Candidates[4] = (bx > 0 && by > 0) ? Field[i - LevelCols - 1] : kZeroRecord;
  if (TemporalField) {
    Candidates[5] = kZeroRecord;
    Candidates[5].MvX = TemporalField[i].MvX;
    Candidates[5].MvY = TemporalField[i].MvY;
  } else {
    Candidates[5] = Candidates[1];
  }
  if (bx == 0) {
    Candidates[0] = Candidates[1];
  } else {
    const MVBlockRecord &t = Candidates[1], &l = Candidates[2], &tr = Candidates[3];
    Candidates[0] = kZeroRecord;
    Candidates[0].MvX = static_cast<int16_t>(Median3(t.MvX, l.MvX, tr.MvX));
    Candidates[0].MvY = static_cast<int16_t>(Median3(t.MvY, l.MvY, tr.MvY));
    Candidates[0].Sad = t.Sad + l.Sad + tr.Sad - std::min({t.Sad, l.Sad, tr.Sad}) -
                        std::max({t.Sad, l.Sad, tr.Sad});
  }
  if (MedianPredictor) Predictor = Candidates[0];
  // A predictor that matched badly weighs its penalty less.
  const int64_t ref = SadRef;
  const int64_t weakened = ref + (Predictor.Sad >> 1);
  Lambda = static_cast<int32_t>(((Lambda * ref) / weakened) * ref / weakened);
}

void MVEstimator::TryFixedCandidate(const BlockMatchArgs& block, int32_t mx, int32_t my,
                                    int32_t bias) {
  if (!InRange(mx, my)) return;
  uint32_t& mark = VisitedEntry(mx, my);
  if (mark == VisitStamp) return;
  mark = VisitStamp;
  uint32_t sum;
  const uint32_t cost = BlockMatchCost(block, mx, my, &sum, BestCost);
  const uint32_t total = cost + ((static_cast<uint32_t>(bias) * cost) >> 8);
  if (total < BestCost) {
    Best.MvX = static_cast<int16_t>(mx);
    Best.MvY = static_cast<int16_t>(my);
    Best.Sad = Best.CellSad = cost;
    BestCost = total;
  }
}

void MVEstimator::TryCandidate(const BlockMatchArgs& block, int32_t mx, int32_t my) {
  if (!InRange(mx, my)) return;
  uint32_t& mark = VisitedEntry(mx, my);
  if (mark == VisitStamp) return;
  mark = VisitStamp;
  const int32_t ex = mx - Predictor.MvX, ey = my - Predictor.MvY;
  const uint32_t penalty = static_cast<uint32_t>(((ex * ex + ey * ey) * Lambda) >> 8);
  if (BestCost < penalty) return;
  uint32_t sum;
  const uint32_t cost = BlockMatchCost(block, mx, my, &sum, BestCost - penalty);
  if (cost + penalty < BestCost) {
    Best.MvX = static_cast<int16_t>(mx);
    Best.MvY = static_cast<int16_t>(my);
    Best.Sad = Best.CellSad = cost;
    BestCost = cost + penalty;
  }
}

void MVEstimator::DiamondSearch(const MVFrame* frame, const MVFrame* other, int32_t i, int32_t w,
                                int32_t h) {
  const int32_t bx = i % LevelCols, by = i / LevelCols;
  const int32_t area = w * h;
  const BlockMatchArgs block = {frame, frame, other, bx * BlockW, by * BlockH, w, h};
  int32_t t1 = 2 * area, t2 = 4 * area;
  bool agree = false;
  if (bx > 0 && by > 0) {
    const int32_t neighbourCost =
        (area / (BlockW * BlockH)) * NeighbourCellSad(Field, i, LevelCols);
    t1 = std::clamp(neighbourCost, 2 * area, 4 * area);
    t2 = std::min(neighbourCost + area, 7 * area);
    agree = SameMotionVector(Candidates[1], Candidates[2]) &&
            SameMotionVector(Candidates[2], Candidates[3]);
  }
  const uint32_t s0 = Best.CellSad;
  if (s0 < static_cast<uint32_t>(area)) return;  // closer than 1 per pixel already
  bool once = false;
  if (TemporalField) {
    const bool temporalBest = SameMotionVector(Candidates[5], Best);
    once = agree && temporalBest;
    if (temporalBest && s0 < TemporalField[i].CellSad) return;
    if (static_cast<int32_t>(Best.CellSad) < t1) return;
  }
  // Repeats the pattern around the best vector while it moves, once only in
  // one-pass mode.
  const auto walk = [&](const int32_t (*offsets)[2], int count) {
    for (;;) {
      const int32_t cx = Best.MvX, cy = Best.MvY;
      for (int k = 0; k < count; ++k) {
        TryCandidate(block, cx + offsets[k][0], cy + offsets[k][1]);
      }
      if (once || (Best.MvX == cx && Best.MvY == cy)) return;
    }
  };
  static const int32_t kLarge[9][2] = {{0, 0}, {0, 2},  {-1, 1}, {-2, 0}, {-1, -1},
                                       {0, -2}, {1, -1}, {2, 0}, {1, 1}};
  static const int32_t kSmall[5][2] = {{0, 0}, {0, 1}, {-1, 0}, {0, -1}, {1, 0}};
  const bool smallFirst = static_cast<int32_t>(Best.CellSad) < 15 * area &&
                          ((Best.MvX == 0 && Best.MvY == 0) || t2 < 6 * area || agree);
  if (!smallFirst) walk(kLarge, 9);
  walk(kSmall, 5);
}

}  // namespace TalZorvex
