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

uint16_t SquareSize(int32_t size) { return static_cast<uint16_t>(size | size << 8); }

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

// Grid block b takes the whole pair of grid block n with the match cost and
// total of its own trial, and counts as done.
void AdoptPair(MVInterpolate& m, int32_t b, int32_t n, uint32_t cost, uint32_t total) {
  m.FwdBlocks[b] = m.FwdBlocks[n];
  m.BwdBlocks[b] = m.BwdBlocks[n];
  m.FwdBlocks[b].CellSad = m.BwdBlocks[b].CellSad = cost;
  m.FwdBlocks[b].Sad = m.BwdBlocks[b].Sad = total;
  m.StatusPlane[b] = MV_BLOCK_DONE;
}

// The estimator cell under the centre of grid block (x, y).
int32_t CentreCell(const MVInterpolate& m, int32_t x, int32_t y) {
  const int32_t blockSize = m.BlockSize, cellSize = m.Estimator->BlockW;
  return ((blockSize * y + blockSize / 2) / cellSize) * m.PrevL0()->BlockCols +
         (blockSize * x + blockSize / 2) / cellSize;
}

// ---- The steps of InterpolateProjected ------------------------------------------

// The rectangle of grid blocks that are searched; the blocks that the
// dominant motion uncovers are left to the border bands.
void SetRefineRectangle(MVInterpolate& m, int32_t phase, int32_t outputs) {
  const int32_t blockSize = m.BlockSize, blockShift = Log2(blockSize);
  const MVEstimator& e = *m.Estimator;
  const MVRect border = m.BorderRect();
  m.RefineLeft = m.RefineTop = 0;
  m.RefineRight = m.BlockCols;
  m.RefineBottom = m.BlockRows;
  if (e.DominantFound) {
    const int32_t lim = std::min(blockSize / 2, 3);
    m.GlobalX = e.DominantX * phase / outputs;
    m.GlobalY = e.DominantY * phase / outputs;
    const int32_t gx = std::abs(m.GlobalX), gy = std::abs(m.GlobalY);
    if (gx > lim) {
      m.RefineLeft = (gx + blockSize - 1 + border.Left) >> blockShift;
      m.RefineRight =
          m.BlockCols - ((m.AlignedWidth - border.Right + blockSize - 1 + gx) >> blockShift);
    }
    if (gy > lim) {
      m.RefineTop = (gy + blockSize - 1 + border.Top) >> blockShift;
      m.RefineBottom =
          m.BlockRows - ((m.AlignedHeight - border.Bottom + blockSize - 1 + gy) >> blockShift);
    }
  }
  // Kept inside the grid, so that the bands stay in their rows.
  m.RefineLeft = std::clamp(m.RefineLeft, 0, m.BlockCols);
  m.RefineRight = std::clamp(m.RefineRight, m.RefineLeft, m.BlockCols);
  m.RefineTop = std::clamp(m.RefineTop, 0, m.BlockRows);
  m.RefineBottom = std::clamp(m.RefineBottom, m.RefineTop, m.BlockRows);
}

// Nothing of an earlier frame takes part: statuses, pairs and candidate
// marks start cleared.
void ClearPairs(MVInterpolate& m) {
  const size_t blocks = static_cast<size_t>(m.BlockCols) * m.BlockRows;
  std::memset(m.StatusPlane, 0, blocks);
  std::memset(m.FwdBlocks, 0, blocks * sizeof(MVBlockRecord));
  std::memset(m.BwdBlocks, 0, blocks * sizeof(MVBlockRecord));
  m.Stamp = 0;
  for (int32_t* table : {m.StampFwdX, m.StampFwdY, m.StampBwdX, m.StampBwdY}) {
    std::memset(table, 0, sizeof(int32_t) * 2 * m.Range);
  }
}

// One block size: every block of the rectangle not yet done is refined in
// raster order, then offered its neighbours' pairs in reverse order (all but
// the last row and column the first walk visited); then the passes that
// settle the size before the next smaller one.
void RefineBlockSize(MVInterpolate& m, const MVFrame* prev, const MVFrame* cur, int32_t phase,
                     int32_t outputs, int32_t size) {
  const int32_t step = size / m.BlockSize;
  int32_t yLast = -1, xLast = -1;
  for (int32_t y = (m.RefineTop / step) * step; y + step <= m.RefineBottom; y += step) {
    for (int32_t x = (m.RefineLeft / step) * step; x + step <= m.RefineRight; x += step) {
      if (m.StatusPlane[y * m.BlockCols + x] != MV_BLOCK_DONE) {
        m.RefineBlockBidirectional(prev, cur, x, y, phase, outputs, size);
      }
      yLast = y, xLast = x;
    }
  }
  if (yLast >= 0) {
    for (int32_t y = yLast - step; y >= m.RefineTop; y -= step) {
      for (int32_t x = xLast - step; x >= m.RefineLeft; x -= step) {
        m.CheckBlockCandidates(prev, cur, x, y, size);
      }
    }
  }
  if (size != m.BlockSize) m.SmoothVectorField(size);
  m.SettleBlockSize(phase, outputs, size);
}

// A border-band block stands still when both estimator fields call the cell
// under its centre still.
bool BandBlockIsStill(const MVInterpolate& m, int32_t x, int32_t y) {
  const int32_t cellSize = m.Estimator->BlockW;
  const uint32_t stillCost = static_cast<uint32_t>(3 * cellSize * cellSize);
  const int32_t cell = CentreCell(m, x, y);
  const MVBlockRecord& ef = m.PrevL0()->Forward[cell];
  const MVBlockRecord& eb = m.CurL0()->Backward[cell];
  return ef.MvX == 0 && ef.MvY == 0 && eb.MvX == 0 && eb.MvY == 0 && ef.CellSad <= stillCost &&
         eb.CellSad <= stillCost;
}

// A band block keeps a still pair (with stillStatus) or copies the pair of
// grid block `from`, its neighbour toward the rectangle; either way final.
void FillBandBlock(MVInterpolate& m, int32_t x, int32_t y, int32_t from, uint8_t stillStatus) {
  const int32_t b = y * m.BlockCols + x;
  MVBlockRecord& fwd = m.FwdBlocks[b];
  MVBlockRecord& bwd = m.BwdBlocks[b];
  if (BandBlockIsStill(m, x, y)) {
    fwd.MvX = fwd.MvY = bwd.MvX = bwd.MvY = 0;
    m.StatusPlane[b] = stillStatus;
  } else {
    fwd = m.FwdBlocks[from];
    bwd = m.BwdBlocks[from];
    m.StatusPlane[b] = MV_BLOCK_DONE;
  }
  fwd.Size = bwd.Size = SquareSize(m.BlockSize);
  fwd.Flags = bwd.Flags = MV_FLAG_FINAL;
}

// The bands outside the rectangle repeat its edge pairs, working outward,
// except where both estimator fields call the area still: top, bottom, then
// the sides.
void FillBorderBands(MVInterpolate& m) {
  const int32_t cols = m.BlockCols;
  // A band next to an empty rectangle has nothing to copy: it keeps its
  // own (cleared) pair.
  const bool rectangle = m.RefineLeft < m.RefineRight && m.RefineTop < m.RefineBottom;
  const auto source = [&](int32_t b, int32_t from) { return rectangle ? from : b; };
  for (int32_t y = m.RefineTop - 1; y >= 0; --y) {
    for (int32_t x = 0; x < cols; ++x) {
      const int32_t b = y * cols + x;
      FillBandBlock(m, x, y, source(b, b + cols), MV_BLOCK_DONE);
    }
  }
  for (int32_t y = m.RefineBottom; y < m.BlockRows; ++y) {
    for (int32_t x = 0; x < cols; ++x) {
      const int32_t b = y * cols + x;
      FillBandBlock(m, x, y, source(b, b - cols), MV_BLOCK_DONE);
    }
  }
  for (int32_t y = m.RefineTop; y < m.RefineBottom; ++y) {
    for (int32_t x = m.RefineLeft - 1; x >= 0; --x) {
      const int32_t b = y * cols + x;
      FillBandBlock(m, x, y, source(b, b + 1), MV_BLOCK_OPEN);
    }
    for (int32_t x = m.RefineRight; x < cols; ++x) {
      const int32_t b = y * cols + x;
      FillBandBlock(m, x, y, source(b, b - 1), MV_BLOCK_OPEN);
    }
  }
}

// ---- The steps of RefineBlockBidirectional --------------------------------------

// The block whose pair RefineBlockBidirectional chooses, and how its search
// stands.
struct PairSearch {
  const MVFrame* Prev;
  const MVFrame* Cur;
  int32_t X, Y;            // grid position
  int32_t Index;           // its top-left grid block, which holds its pair
  int32_t PixelX, PixelY;  // its top-left pixel
  int32_t Size, Step, Area;
  int32_t Phase, Outputs;
  int32_t CellSize;        // side of an estimator cell
  // The estimator cells whose moved blocks may land on the block: columns
  // FirstCol to EndCol and rows FirstRow to EndRow, the ends exclusive.
  int32_t FirstCol, EndCol, FirstRow, EndRow;
  uint32_t Best;           // the lowest total accepted so far
  uint16_t Flags;          // what a pair graded done carries
};

PairSearch StartPairSearch(MVInterpolate& m, const MVFrame* prev, const MVFrame* cur, int32_t x,
                           int32_t y, int32_t phase, int32_t outputs, int32_t size) {
  PairSearch s;
  s.Prev = prev, s.Cur = cur;
  s.X = x, s.Y = y;
  s.Index = y * m.BlockCols + x;
  s.PixelX = x * m.BlockSize, s.PixelY = y * m.BlockSize;
  s.Size = size, s.Step = size / m.BlockSize, s.Area = size * size;
  s.Phase = phase, s.Outputs = outputs;
  // Only the estimator cells within half the range, plus one cell, of the
  // block's corner are looked at.
  const int32_t cellSize = m.Estimator->BlockW, cellShift = Log2(cellSize), reach = m.Range / 2;
  s.CellSize = cellSize;
  s.FirstCol = std::max(0, (s.PixelX - reach - cellSize + 1) >> cellShift);
  s.EndCol = std::min(prev->BlockCols, (s.PixelX + reach + cellSize - 1) >> cellShift);
  s.FirstRow = std::max(0, (s.PixelY - reach - cellSize + 1) >> cellShift);
  s.EndRow = std::min(prev->BlockRows, (s.PixelY + reach + cellSize - 1) >> cellShift);
  // Each block starts a new generation of candidate marks.
  ++m.Stamp;
  s.Best = MV_NO_MATCH;
  m.FwdBlocks[s.Index].CellSad = m.BwdBlocks[s.Index].CellSad = MV_NO_MATCH;
  s.Flags = MV_FLAG_CHECKED;
  return s;
}

// A pair counts as tried once each of its components was; components
// outside the mark tables are never marked.
inline bool InMarkTable(const MVInterpolate& m, int32_t component) {
  return component > -m.Range && component < m.Range;
}

inline bool PairMarked(const MVInterpolate& m, Vec fwd, Vec bwd) {
  const int32_t range = m.Range, stamp = m.Stamp;
  return InMarkTable(m, fwd.x) && InMarkTable(m, fwd.y) && InMarkTable(m, bwd.x) &&
         InMarkTable(m, bwd.y) && m.StampFwdX[fwd.x + range] == stamp &&
         m.StampFwdY[fwd.y + range] == stamp && m.StampBwdX[bwd.x + range] == stamp &&
         m.StampBwdY[bwd.y + range] == stamp;
}

inline void MarkPair(MVInterpolate& m, Vec fwd, Vec bwd) {
  if (!(InMarkTable(m, fwd.x) && InMarkTable(m, fwd.y) && InMarkTable(m, bwd.x) &&
        InMarkTable(m, bwd.y))) {
    return;
  }
  const int32_t range = m.Range;
  m.StampFwdX[fwd.x + range] = m.StampFwdY[fwd.y + range] = m.Stamp;
  m.StampBwdX[bwd.x + range] = m.StampBwdY[bwd.y + range] = m.Stamp;
}

// The block takes the pair (fwd, bwd) with its match cost and total.
inline void StorePair(MVInterpolate& m, PairSearch& s, Vec fwd, Vec bwd, uint32_t cost,
                      uint32_t total) {
  MVBlockRecord& f = m.FwdBlocks[s.Index];
  MVBlockRecord& b = m.BwdBlocks[s.Index];
  f.MvX = static_cast<int16_t>(fwd.x), f.MvY = static_cast<int16_t>(fwd.y);
  b.MvX = static_cast<int16_t>(bwd.x), b.MvY = static_cast<int16_t>(bwd.y);
  f.CellSad = b.CellSad = cost;
  f.Sad = b.Sad = total;
  m.StatusPlane[s.Index] = MV_BLOCK_DONE;
  s.Best = total;
}

inline uint32_t NeighbourTerm(const MVInterpolate& m, const PairSearch& s, Vec fwd, Vec bwd) {
  return m.NeighbourVectorCost(s.X, s.Y, static_cast<int16_t>(fwd.x), static_cast<int16_t>(fwd.y),
                               static_cast<int16_t>(bwd.x), static_cast<int16_t>(bwd.y), s.Size);
}

// The co-located estimator pair applies only where both fields hold a
// vector of this size for the cell and no large motion is near.
bool ColocatedPairApplies(const PairSearch& s, int32_t cell) {
  const MVBlockRecord* forward = s.Prev->Forward;
  const MVBlockRecord* backward = s.Cur->Backward;
  if (forward[cell].CellWidth() != s.Size || backward[cell].CellWidth() != s.Size) return false;
  const int32_t cols = s.Prev->BlockCols;
  for (int32_t row = s.FirstRow; row < s.EndRow; ++row) {
    for (int32_t col = s.FirstCol; col < s.EndCol; ++col) {
      const int32_t nearby = row * cols + col;
      if ((forward[nearby].Flags | backward[nearby].Flags) & MV_FLAG_LARGE_MOVE) return false;
    }
  }
  return !((forward[cell].Flags | backward[cell].Flags) & MV_FLAG_LARGE_MOVE);
}

// The estimator's own vector of the block's cell, split at the phase; only
// for blocks of the estimator's size. True when it matches well enough to
// end the block's search.
bool TryColocatedPair(MVInterpolate& m, PairSearch& s) {
  if (s.Size != s.CellSize) return false;
  const int32_t cell = (s.PixelY / s.CellSize) * s.Prev->BlockCols + s.PixelX / s.CellSize;
  if (!ColocatedPairApplies(s, cell)) return false;
  // The cell moves by v * phase / outputs from the previous frame to the
  // intermediate one.
  const Vec v{s.Prev->Forward[cell].MvX, s.Prev->Forward[cell].MvY};
  const Vec moved{v.x * s.Phase / s.Outputs, v.y * s.Phase / s.Outputs};
  const Vec fwd{v.x - moved.x, v.y - moved.y}, bwd{-moved.x, -moved.y};
  const BlockMatchArgs block = {s.Prev, s.Prev, s.Cur, s.PixelX - moved.x, s.PixelY - moved.y,
                                s.Size, s.Size};
  uint32_t cost;
  const uint32_t returned = BlockMatchCost(block, v.x, v.y, &cost, MV_NO_LIMIT);
  StorePair(m, s, fwd, bwd, cost, Total(returned, s.Size, NeighbourTerm(m, s, fwd, bwd)));
  // Chosen without the candidate search: its neighbours' pairs are not
  // offered to it later.
  s.Flags = 0;
  if (cost < static_cast<uint32_t>(25 * s.Area)) return true;
  MarkPair(m, fwd, bwd);
  return false;
}

// The pairs of the done neighbours one step away, the block itself
// included; of equal totals the last one wins. True when the block ends
// done with a match good enough to skip the projection.
bool TryNeighbourPairs(MVInterpolate& m, PairSearch& s) {
  const int32_t step = s.Step;
  for (int32_t dy = -step; dy <= step; dy += step) {
    if ((dy < 0 && s.Y - step < 0) || (dy > 0 && s.Y + step >= m.BlockRows)) continue;
    for (int32_t dx = -step; dx <= step; dx += step) {
      if ((dx < 0 && s.X - step < 0) || (dx > 0 && s.X + step >= m.BlockCols)) continue;
      const int32_t n = s.Index + dy * m.BlockCols + dx;
      if (m.StatusPlane[n] != MV_BLOCK_DONE) continue;
      const Vec fwd{m.FwdBlocks[n].MvX, m.FwdBlocks[n].MvY};
      const Vec bwd{m.BwdBlocks[n].MvX, m.BwdBlocks[n].MvY};
      if (PairMarked(m, fwd, bwd)) continue;
      MarkPair(m, fwd, bwd);
      const BlockMatchArgs block = {s.Prev, s.Prev, s.Cur, s.PixelX + bwd.x, s.PixelY + bwd.y,
                                    s.Size, s.Size};
      uint32_t cost;
      const uint32_t returned = BlockMatchCost(block, fwd.x - bwd.x, fwd.y - bwd.y, &cost, s.Best);
      const uint32_t total = Total(returned, s.Size);
      if (total <= s.Best) {
        AdoptPair(m, s.Index, n, cost, total);
        s.Best = total;
      }
    }
  }
  return m.StatusPlane[s.Index] == MV_BLOCK_DONE &&
         m.FwdBlocks[s.Index].CellSad < static_cast<uint32_t>(3 * s.Area);
}

// Along one axis: true when one of start, start + size, start + 2 size, ...
// (the block-sized steps within a cell of start) lies in [first, first + size).
inline bool StepLandsIn(int32_t start, int32_t cellSize, int32_t size, int32_t first) {
  for (int32_t offset = 0; offset < cellSize; offset += size) {
    if (start + offset >= first && start + offset < first + size) return true;
  }
  return false;
}

// True when estimator cell (col, row), moved by `moved`, has one of its
// block-sized parts start inside the block; the two axes are independent.
inline bool LandsOnBlock(const PairSearch& s, int32_t col, int32_t row, Vec moved) {
  return StepLandsIn(col * s.CellSize + moved.x, s.CellSize, s.Size, s.PixelX) &&
         StepLandsIn(row * s.CellSize + moved.y, s.CellSize, s.Size, s.PixelY);
}

// A candidate pair from one estimator cell, with what its match returned.
struct ProjectedPair {
  Vec Fwd, Bwd;
  uint32_t Cost;
  uint32_t Returned;
};

// The forward vector v of estimator cell (col, row) moves the cell by
// v * phase / outputs to the intermediate frame. False when the cell misses
// the block or its pair was tried.
bool ProjectForwardCell(MVInterpolate& m, const PairSearch& s, int32_t col, int32_t row,
                        ProjectedPair& pair) {
  const MVBlockRecord& rec = s.Prev->Forward[row * s.Prev->BlockCols + col];
  const Vec v{rec.MvX, rec.MvY};
  const Vec moved{v.x * s.Phase / s.Outputs, v.y * s.Phase / s.Outputs};
  if (!LandsOnBlock(s, col, row, moved)) return false;
  pair.Bwd = {-moved.x, -moved.y};
  pair.Fwd = {v.x - moved.x, v.y - moved.y};
  if (PairMarked(m, pair.Fwd, pair.Bwd)) return false;
  MarkPair(m, pair.Fwd, pair.Bwd);
  const BlockMatchArgs block = {s.Prev, s.Prev, s.Cur, s.PixelX - moved.x, s.PixelY - moved.y,
                                s.Size, s.Size};
  pair.Returned = BlockMatchCost(block, v.x, v.y, &pair.Cost, MV_NO_LIMIT);
  return true;
}

// The backward vector u of estimator cell (col, row) moves the cell by
// u * (outputs - phase) / outputs, the magnitude rounded up. False when the
// cell misses the block or its pair was tried.
bool ProjectBackwardCell(MVInterpolate& m, const PairSearch& s, int32_t col, int32_t row,
                         ProjectedPair& pair) {
  const MVBlockRecord& rec = s.Cur->Backward[row * s.Prev->BlockCols + col];
  const Vec u{rec.MvX, rec.MvY};
  const int32_t rest = s.Outputs - s.Phase;
  const Vec moved{ScaleRoundingUp(u.x, rest, s.Outputs), ScaleRoundingUp(u.y, rest, s.Outputs)};
  if (!LandsOnBlock(s, col, row, moved)) return false;
  pair.Fwd = {-moved.x, -moved.y};
  pair.Bwd = {u.x - moved.x, u.y - moved.y};
  if (PairMarked(m, pair.Fwd, pair.Bwd)) return false;
  MarkPair(m, pair.Fwd, pair.Bwd);
  const BlockMatchArgs block = {s.Cur, s.Cur, s.Prev, s.PixelX - moved.x, s.PixelY - moved.y,
                                s.Size, s.Size};
  pair.Returned = BlockMatchCost(block, u.x, u.y, &pair.Cost, MV_NO_LIMIT);
  return true;
}

// The estimator cells of both fields that move onto the block, forward
// field first; of equal totals the first one wins. A cell whose forward
// match is poor serves only a block that has no pair yet.
void TryProjectedPairs(MVInterpolate& m, PairSearch& s) {
  const uint32_t poorForward = static_cast<uint32_t>(60 * s.CellSize * s.CellSize);
  const int32_t cols = s.Prev->BlockCols;
  const MVBlockRecord& fwd = m.FwdBlocks[s.Index];
  const MVBlockRecord& bwd = m.BwdBlocks[s.Index];
  for (int32_t sweep = 0; sweep < 2; ++sweep) {
    for (int32_t row = s.FirstRow; row < s.EndRow; ++row) {
      for (int32_t col = s.FirstCol; col < s.EndCol; ++col) {
        if (s.Prev->Forward[row * cols + col].CellSad > poorForward &&
            m.StatusPlane[s.Index] != MV_BLOCK_OPEN) {
          continue;
        }
        ProjectedPair pair;
        const bool tried = sweep == 0 ? ProjectForwardCell(m, s, col, row, pair)
                                      : ProjectBackwardCell(m, s, col, row, pair);
        if (!tried) continue;
        const uint32_t total =
            Total(pair.Returned, s.Size, NeighbourTerm(m, s, pair.Fwd, pair.Bwd));
        // A good match may displace a pair that stands nearly still.
        const bool replacesStill = NearZero(fwd, bwd) &&
                                   fwd.CellSad < static_cast<uint32_t>(4 * s.Area) &&
                                   pair.Cost < static_cast<uint32_t>(25 * s.Area);
        if (total < s.Best || replacesStill) StorePair(m, s, pair.Fwd, pair.Bwd, pair.Cost, total);
      }
    }
  }
}

// A block with a pair is graded by its match cost: weak when it is very
// high, open for the next size when it is high and a smaller size remains.
// A block without any usable pair opens its whole square, so that every
// smaller size searches its parts again.
void GradeRefinedBlock(MVInterpolate& m, const PairSearch& s) {
  MVBlockRecord& fwd = m.FwdBlocks[s.Index];
  MVBlockRecord& bwd = m.BwdBlocks[s.Index];
  uint8_t& status = m.StatusPlane[s.Index];
  fwd.Size = bwd.Size = SquareSize(s.Size);
  if (s.Best < MV_NO_MATCH) {
    const uint32_t cost = fwd.CellSad;
    if (cost >= static_cast<uint32_t>(100 * s.Area)) {
      status = MV_BLOCK_WEAK;
    } else if (cost >= static_cast<uint32_t>(25 * s.Area) && s.Size > m.BlockSize) {
      status = MV_BLOCK_OPEN;
      return;
    }
    fwd.Flags = bwd.Flags = s.Flags;
    return;
  }
  MVBlockRecord openFwd = fwd, openBwd = bwd;
  openFwd.Flags = openBwd.Flags = 0;
  FillSquare(m, s.X, s.Y, s.Step, openFwd, openBwd, MV_BLOCK_OPEN);
}

// ---- The steps of SmoothVectorField ---------------------------------------------

// Every grid block of the square at (x, y) is searched again at the next
// size.
void ReopenSquare(MVInterpolate& m, int32_t x, int32_t y, int32_t step) {
  for (int32_t yy = y; yy < y + step; ++yy) {
    for (int32_t xx = x; xx < x + step; ++xx) {
      const int32_t q = yy * m.BlockCols + xx;
      m.StatusPlane[q] = MV_BLOCK_OPEN;
      m.FwdBlocks[q].Flags = m.BwdBlocks[q].Flags = 0;
    }
  }
}

// True when the vector of block b lies farther from the mean of it and its
// neighbours than the neighbours do on average.
bool DeviatesFromNeighbours(const MVBlockRecord* recs, int32_t b, const int32_t* neighbours,
                            int32_t count) {
  const int32_t members = count + 1;
  int32_t sumX = recs[b].MvX, sumY = recs[b].MvY;
  for (int32_t i = 0; i < count; ++i) {
    sumX += recs[neighbours[i]].MvX, sumY += recs[neighbours[i]].MvY;
  }
  const int32_t own =
      std::abs(sumX - members * recs[b].MvX) + std::abs(sumY - members * recs[b].MvY);
  int32_t theirs = 0;
  for (int32_t i = 0; i < count; ++i) {
    theirs += std::abs(sumX - members * recs[neighbours[i]].MvX) +
              std::abs(sumY - members * recs[neighbours[i]].MvY);
  }
  return theirs < count * own;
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
  SetRefineRectangle(*this, phase, outputs);
  ClearPairs(*this);
  // Every size from 16 down to the small block, chroma included in every
  // match cost of this stage.
  MVFrame* prev = PrevL0();
  MVFrame* cur = CurL0();
  prev->ChromaMatch = cur->ChromaMatch = 1;
  for (int32_t size = MaxRefineBlock; size >= BlockSize; size /= 2) {
    RefineBlockSize(*this, prev, cur, phase, outputs, size);
  }
  prev->ChromaMatch = cur->ChromaMatch = 0;
  FillBorderBands(*this);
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
      const int32_t dfx = fwdX - FwdBlocks[n].MvX, dfy = fwdY - FwdBlocks[n].MvY;
      const int32_t dbx = bwdX - BwdBlocks[n].MvX, dby = bwdY - BwdBlocks[n].MvY;
      sum += static_cast<uint32_t>(dfx * dfx + dfy * dfy + dbx * dbx + dby * dby);
      if (sum >= cap) return cap;
    }
  }
  return sum;
}

void MVInterpolate::RefineBlockBidirectional(const MVFrame* prev, const MVFrame* cur, int32_t x,
                                             int32_t y, int32_t phase, int32_t outputs,
                                             int32_t size) {
  PairSearch search = StartPairSearch(*this, prev, cur, x, y, phase, outputs, size);
  // Each source of candidates is tried only while the ones before it leave
  // the block without a good match.
  const bool settled = TryColocatedPair(*this, search) || TryNeighbourPairs(*this, search);
  if (!settled) TryProjectedPairs(*this, search);
  GradeRefinedBlock(*this, search);
}

// ---- The per-size passes ------------------------------------------------------

void MVInterpolate::CheckBlockCandidates(const MVFrame* prev, const MVFrame* cur, int32_t x,
                                         int32_t y, int32_t size) {
  const int32_t step = size / BlockSize;
  const int32_t b = y * BlockCols + x;
  const int32_t px = x * BlockSize, py = y * BlockSize, area = size * size;
  MVBlockRecord& fwd = FwdBlocks[b];
  MVBlockRecord& bwd = BwdBlocks[b];
  uint8_t& status = StatusPlane[b];
  if (status != MV_BLOCK_DONE || fwd.CellWidth() != size) return;

  // A pair from the candidate search is offered the right and lower
  // neighbours' pairs.
  if (fwd.Flags & MV_FLAG_CHECKED) {
    uint32_t best = fwd.CellSad;
    const int32_t right = x + step < BlockCols ? b + step : -1;
    const int32_t below = y + step < BlockRows ? b + step * BlockCols : -1;
    for (int32_t n : {right, below}) {
      if (n < 0 || StatusPlane[n] == MV_BLOCK_OPEN) continue;
      const MVBlockRecord& nf = FwdBlocks[n];
      const MVBlockRecord& nb = BwdBlocks[n];
      if ((NearZero(nf, nb) && !NearZero(fwd, bwd)) || SamePair(nf, nb, fwd, bwd)) continue;
      const BlockMatchArgs block = {prev, prev, cur, px + nb.MvX, py + nb.MvY, size, size};
      uint32_t cost;
      const uint32_t returned =
          BlockMatchCost(block, nf.MvX - nb.MvX, nf.MvY - nb.MvY, &cost, best);
      const uint32_t total = Total(returned, size);
      if (total <= best) {
        AdoptPair(*this, b, n, cost, total);
        best = total;
      }
    }
  }

  // Grading by the match cost.
  if (status == MV_BLOCK_DONE) {
    const uint32_t cost = fwd.CellSad;
    if (cost >= static_cast<uint32_t>(50 * area)) {
      status = MV_BLOCK_WEAK;
    } else if (cost >= static_cast<uint32_t>(25 * area) && size > BlockSize) {
      status = MV_BLOCK_OPEN;
      return;
    }
  }

  // The settled pair covers its whole square: each copy is final for its own
  // cell, the block itself for the square.
  fwd.Size = bwd.Size = SquareSize(size);
  MVBlockRecord f = fwd, a = bwd;
  f.Flags = a.Flags = MV_FLAG_CELL_FINAL;
  FillSquare(*this, x, y, step, f, a, status);
  FwdBlocks[b].Flags = BwdBlocks[b].Flags = MV_FLAG_FINAL;
}

void MVInterpolate::SmoothVectorField(int32_t size) {
  const int32_t step = size / BlockSize;
  for (int32_t y = 0; y + step <= BlockRows; y += step) {
    for (int32_t x = 0; x + step <= BlockCols; x += step) {
      const int32_t b = y * BlockCols + x;
      if (StatusPlane[b] != MV_BLOCK_DONE || FwdBlocks[b].CellWidth() != size) continue;
      int32_t neighbours[8], count = 0;
      for (int32_t dy = -step; dy <= step; dy += step) {
        for (int32_t dx = -step; dx <= step; dx += step) {
          const int32_t nx = x + dx, ny = y + dy;
          if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx >= BlockCols || ny >= BlockRows) continue;
          const int32_t n = ny * BlockCols + nx;
          if (StatusPlane[n] == MV_BLOCK_DONE) neighbours[count++] = n;
        }
      }
      // A match far worse than the best neighbour's.
      const uint32_t cost = FwdBlocks[b].CellSad;
      if (cost > static_cast<uint32_t>(10 * size * size)) {
        uint32_t lowest = MV_NO_MATCH;
        for (int32_t i = 0; i < count; ++i) {
          lowest = std::min(lowest, FwdBlocks[neighbours[i]].CellSad);
        }
        lowest = std::min(lowest, cost);
        if (cost > 2 * lowest) {
          ReopenSquare(*this, x, y, step);
          continue;
        }
      }
      // A pair that a neighbour shares stays.
      bool agrees = false;
      for (int32_t i = 0; i < count && !agrees; ++i) {
        const int32_t n = neighbours[i];
        agrees = (FwdBlocks[n].MvX == FwdBlocks[b].MvX && FwdBlocks[n].MvY == FwdBlocks[b].MvY) ||
                 (BwdBlocks[n].MvX == BwdBlocks[b].MvX && BwdBlocks[n].MvY == BwdBlocks[b].MvY);
      }
      if (agrees) continue;
      if (DeviatesFromNeighbours(FwdBlocks, b, neighbours, count) ||
          DeviatesFromNeighbours(BwdBlocks, b, neighbours, count)) {
        ReopenSquare(*this, x, y, step);
      }
    }
  }
}

void MVInterpolate::SettleBlockSize(int32_t phase, int32_t outputs, int32_t size) {
  const int32_t step = size / BlockSize;
  const MVFrame* prev = PrevL0();
  const MVFrame* cur = CurL0();
  for (int32_t y = 0; y + step <= BlockRows; y += step) {
    for (int32_t x = 0; x + step <= BlockCols; x += step) {
      const int32_t b = y * BlockCols + x;
      MVBlockRecord& fwd = FwdBlocks[b];
      MVBlockRecord& bwd = BwdBlocks[b];
      if (fwd.CellWidth() != size) continue;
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
      } else if ((status == MV_BLOCK_OPEN || status == MV_BLOCK_WEAK) && size == BlockSize) {
        // Still unsettled at the smallest size: the estimator's vectors of
        // the cell under the centre, split at the phase.
        const int32_t cell = CentreCell(*this, x, y);
        fwd.MvX = static_cast<int16_t>(prev->Forward[cell].MvX * (outputs - phase) / outputs);
        fwd.MvY = static_cast<int16_t>(prev->Forward[cell].MvY * (outputs - phase) / outputs);
        bwd.MvX = static_cast<int16_t>(cur->Backward[cell].MvX * phase / outputs);
        bwd.MvY = static_cast<int16_t>(cur->Backward[cell].MvY * phase / outputs);
        StatusPlane[b] = MV_BLOCK_DONE;
      }
    }
  }
}

}  // namespace TalZorvex
