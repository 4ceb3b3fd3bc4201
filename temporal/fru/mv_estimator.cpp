/*
 * Estimates block motion between successive pictures in both time directions and grades how far
 * the result can be relied on. Each EstimateFrame call measures the dark border, swaps the two
 * pyramids so the last picture becomes the previous one, then works from the coarsest level down.
 * At each level both fields are searched and checked against each other before the next finer
 * level takes them as its starting point. Smoothing, classification and the dominant vector follow
 * on the full-size fields. The steps communicate through members such as Field, CoarseField,
 * TemporalField and DominantX/Y, so their order matters.
 */
#include "temporal/fru/mv_estimator.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace TalZorvex {

namespace {

constexpr int32_t kDarkCentre = 20;  // a sample is dark within 25 of it: 0 to 45
constexpr int32_t kDarkSpread = 25;
constexpr int32_t kEdgeStep = 15;    // a larger step between neighbours marks an edge
constexpr int32_t kBorderSlack = 2;  // a stored side moves only by more than this
constexpr int32_t kLargeMove = 4;    // components beyond this set MV_FLAG_LARGE_MOVE

bool IsDark(uint8_t p) { return std::abs(p - kDarkCentre) <= kDarkSpread; }

// One row or one column of the picture, walked from its first sample.
struct Line {
  const uint8_t* first;
  // 1 for a row and the pitch for a column, so the same tests serve both directions.
  intptr_t step;
  int32_t length;
  uint8_t operator[](int32_t k) const { return first[k * step]; }
};

bool AllDark(const Line& line) {
  for (int32_t k = 0; k < line.length; ++k) {
    if (!IsDark(line[k])) return false;
  }
  return true;
}

// A line that is dark over a quarter of its length from either end.
bool IsPartialBorder(const Line& line, int32_t quarter) {
  int32_t run = 0;
  while (run < line.length && IsDark(line[run])) ++run;
  // A fully dark line returns here, so the scan from the far end runs only when some sample is
  // lit.
  if (run >= quarter) return true;
  int32_t lastLit = line.length - 1;
  while (lastLit >= 0 && IsDark(line[lastLit])) --lastLit;
  return line.length - lastLit >= quarter;
}

// A line that steps sharply to its inner neighbour in at least a quarter of
// its samples.
bool IsEdgeLine(const Line& line, const Line& inner, int32_t quarter) {
  int32_t count = 0;
  for (int32_t k = 0; k < line.length; ++k) {
    if (std::abs(inner[k] - line[k]) > kEdgeStep) ++count;
  }
  return count >= quarter;
}

// The border lines from one edge: full dark lines up to fullLimit, then up
// to two partly dark lines, then up to two edge lines. lineAt(depth) is the
// line at that distance from the edge; no line at count or beyond is read.
template <typename LineAt>
int32_t FullBorderLines(LineAt lineAt, int32_t count, int32_t fullLimit) {
  int32_t depth = 0;
  while (depth < fullLimit && depth < count && AllDark(lineAt(depth))) ++depth;
  return depth;
}

// Continues from the depth that FullBorderLines reached. Each phase is capped at two lines counted
// from where the one before it stopped, so at most four lines are added.
template <typename LineAt>
int32_t RefineBorderLines(LineAt lineAt, int32_t count, int32_t depth, int32_t quarter) {
  const int32_t afterFull = depth;
  while (depth < afterFull + 2 && depth < count && IsPartialBorder(lineAt(depth), quarter)) ++depth;
  const int32_t afterPartial = depth;
  // The edge test also reads the line one deeper, hence the bound on depth + 1.
  while (depth < afterPartial + 2 && depth + 1 < count &&
         IsEdgeLine(lineAt(depth), lineAt(depth + 1), quarter)) {
    ++depth;
  }
  return depth;
}

// Rounds toward minus infinity.
int32_t FloorDiv(int32_t a, int32_t b) {
  // C++ division truncates toward zero, so -3 / 8 is 0 with remainder -3, and the correction makes
  // it -1. Without it, a position just left of or above the grid would land in its first column or
  // row.
  const int32_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

MVBlockRecord*& FieldOf(MVFrame* f, int32_t direction) {
  return direction == DIR_FORWARD ? f->Forward : f->Backward;
}

// The records themselves stay. With the marks cleared, SetupLevel gives the next search no
// temporal field.
void ClearValidMarks(MVPyramid* p) {
  for (int32_t k = 0; k < p->LevelCount; ++k) p->Levels[k]->ForwardValid = p->Levels[k]->BackwardValid = 0;
}

}  // namespace

// Limits that grow with the number of blocks in one field. For 11 x 9 blocks the products 9.9,
// 5.94 and 7.92 become 9, 5 and 7.
MotionThresholds ModeThresholds(int32_t blockCols, int32_t blockRows) {
  // In double, in this order: (cols * k) * rows, truncated.
  auto count = [&](double k) { return static_cast<int32_t>((blockCols * k) * blockRows); };
  return {count(0.1), count(0.06), count(0.08)};
}

// ---- Construction -------------------------------------------------------------

MVEstimator* MVEstimator::Create(int32_t pitch, int32_t width, int32_t height, int32_t blockSize,
                                 int32_t range) {
  // Unusable arguments give null before anything is allocated. The upper limit on range keeps the
  // search window at 255 x 255 entries or fewer.
  if (width < 2 || height < 2 || (blockSize != 8 && blockSize != 16) || range < 1 || range > 127) {
    return nullptr;
  }
  MVEstimator* e = new (std::nothrow) MVEstimator;
  if (!e) return nullptr;
  e->Width = width;
  e->Height = height;
  e->SourcePitch = pitch;
  e->PadX = e->PadY = e->BlockW = e->BlockH = blockSize;
  e->Range = range;
  // One entry for each vector with both components in -range..range: range 7 gives 15 x 15 = 225.
  const size_t window = static_cast<size_t>(2 * range + 1) * (2 * range + 1);
  e->PrevPyramid = new (std::nothrow) MVPyramid;
  e->CurPyramid = new (std::nothrow) MVPyramid;
  e->Visited = new (std::nothrow) uint32_t[window]();
  e->Histogram_ = new (std::nothrow) int32_t[window]();
  // The && chain stops at the first failure, so neither Allocate is called through a null pointer.
  bool ok = e->PrevPyramid && e->CurPyramid && e->Visited && e->Histogram_ &&
            e->PrevPyramid->Allocate(width, height, blockSize, blockSize, range, blockSize) &&
            e->CurPyramid->Allocate(width, height, blockSize, blockSize, range, blockSize);
  if (ok) {
    // Sized from the block count of the full-size level, so this has to wait until the pyramids
    // are allocated.
    e->FieldCopy_ = new (std::nothrow) MVBlockRecord[e->CurPyramid->Full->BlockCount]();
    ok = e->FieldCopy_ != nullptr;
  }
  if (!ok) {
    // The destructor frees whatever was obtained. FieldCopy_ must start out null for this, as a
    // failure above arrives here before it is assigned.
    Destroy(e);
    return nullptr;
  }
  return e;
}

MVEstimator::~MVEstimator() {
  // The estimator owns both pyramids and the three arrays. Swapping the pyramids between frames
  // does not matter here, because both are deleted.
  delete PrevPyramid;
  delete CurPyramid;
  delete[] Visited;
  delete[] Histogram_;
  delete[] FieldCopy_;
}

void MVEstimator::Destroy(MVEstimator* estimator) { delete estimator; }

// Makes the next EstimateFrame start a new sequence: it only loads its picture, measures the
// border afresh and leaves no earlier field to predict from.
void MVEstimator::Reset() {
  FirstFrame = 1;
  BorderValid = 0;
  ClearValidMarks(PrevPyramid);
  ClearValidMarks(CurPyramid);
}

// ---- The frame flow -----------------------------------------------------------

int32_t MVEstimator::EstimateFrame(const uint8_t* y, int32_t pitch, const uint8_t* u,
                                   const uint8_t* v, int32_t chromaPitch) {
  SourcePitch = pitch;
  DetectBlackBorders(y, pitch);
  if (FirstFrame) {
    // There is nothing to compare with yet. The picture goes into CurPyramid so that the swap in
    // the next call makes it the previous one.
    CurPyramid->Load(y, u, v, pitch, chromaPitch);
    FirstFrame = 0;
    return MV_MODE_FIRST_FRAME;
  }
  // The older picture's pyramid is reused for the new one. The swap also puts each direction's
  // field from the last pair in the pyramid where SetupLevel looks for TemporalField.
  std::swap(PrevPyramid, CurPyramid);
  CurPyramid->Load(y, u, v, pitch, chromaPitch);
  // Both directions must exist before they can be cross-checked, and the check must finish before
  // the next level down, which reads this level's corrected field through CoarseField.
  for (int32_t level = LevelCount - 1; level >= 0; --level) {
    EstimateLevel(level, DIR_BACKWARD, CurPyramid, PrevPyramid);
    EstimateLevel(level, DIR_FORWARD, PrevPyramid, CurPyramid);
    CrossCheckDirections(level, PrevPyramid, CurPyramid, DIR_FORWARD);
    CrossCheckDirections(level, CurPyramid, PrevPyramid, DIR_BACKWARD);
  }
  SmoothField(DIR_FORWARD, PrevPyramid, CurPyramid);
  SmoothField(DIR_BACKWARD, CurPyramid, PrevPyramid);
  const int32_t mode = ClassifyMotion(PrevPyramid, CurPyramid);
  // Vectors found across a cut say nothing about the new scene, so the next pair must not use them
  // as temporal predictors.
  if (mode == MV_MODE_SCENE_CUT) {
    ClearValidMarks(PrevPyramid);
    ClearValidMarks(CurPyramid);
  }
  // FindDominantVector takes its vectors from CoarseField, not from the frame passed to it, so the
  // two must be set to match.
  CoarseField = PrevPyramid->Full->Forward;
  bool found = FindDominantVector(PrevPyramid->Full);
  if (!found) {
    CoarseField = CurPyramid->Full->Backward;
    found = FindDominantVector(CurPyramid->Full);
    // Backward vectors point the opposite way. Negating them expresses the result in the forward
    // sense, whether or not the second attempt succeeded.
    DominantX = static_cast<int16_t>(-DominantX);
    DominantY = static_cast<int16_t>(-DominantY);
  }
  DominantFound = found ? 1 : 0;
  // FindDominantVector speaks at twice its field's scale.
  DominantX = static_cast<int16_t>(DominantX / 2);
  // Truncates toward zero: a mean of 2.7 comes back as 5 and ends as 2.
  DominantY = static_cast<int16_t>(DominantY / 2);
  return mode;
}

// Measures the picture inside the dark borders as a rectangle with inclusive sides. The first
// usable measurement is stored whole and later ones can only widen it. An early return leaves the
// stored rectangle and BorderValid as they were.
void MVEstimator::DetectBlackBorders(const uint8_t* y, int32_t pitch) {
  const int32_t width = Width, height = Height;
  const auto row = [&](int32_t r) { return Line{y + intptr_t{r} * pitch, 1, width}; };
  const auto col = [&](int32_t c) { return Line{y + c, pitch, height}; };
  const auto fromTop = [&](int32_t d) { return row(d); };
  const auto fromBottom = [&](int32_t d) { return row(height - 1 - d); };
  const auto fromLeft = [&](int32_t d) { return col(d); };
  const auto fromRight = [&](int32_t d) { return col(width - 1 - d); };

  // The full-line scans stop at the stored rectangle once there is one.
  const bool stored = BorderValid != 0;
  int32_t top = FullBorderLines(fromTop, height, stored ? BorderTop : height);
  if (top >= height - 2) return;  // dark all over: nothing to measure
  top = RefineBorderLines(fromTop, height, top, width / 4);
  int32_t bottomDepth =
      FullBorderLines(fromBottom, height, stored ? height - BorderBottom : height);
  bottomDepth = RefineBorderLines(fromBottom, height, bottomDepth, width / 4);
  int32_t left = FullBorderLines(fromLeft, width, stored ? BorderLeft : width);
  left = RefineBorderLines(fromLeft, width, left, height / 4);
  int32_t rightDepth = FullBorderLines(fromRight, width, stored ? width - BorderRight : width);
  rightDepth = RefineBorderLines(fromRight, width, rightDepth, height / 4);
  // Depths count border lines, while the stored sides are the last positions inside: height 480
  // with 40 border rows gives bottom 439.
  const int32_t bottom = height - 1 - bottomDepth, right = width - 1 - rightDepth;

  // A rectangle that would turn inside out measures nothing.
  if (std::max(top, 1) > bottom || std::max(left, 1) > right) return;
  // With BorderBottom at 439, a measured 441 changes nothing and 442 is taken.
  if (!stored) {
    BorderLeft = left, BorderTop = top, BorderRight = right, BorderBottom = bottom;
  } else {
    // Only outward, and only by more than the slack.
    if (top + kBorderSlack < BorderTop) BorderTop = top;
    if (bottom > BorderBottom + kBorderSlack) BorderBottom = bottom;
    if (left + kBorderSlack < BorderLeft) BorderLeft = left;
    if (right > BorderRight + kBorderSlack) BorderRight = right;
  }
  // Top and left are kept at 1 or more. The inside-out test above already allows for this with its
  // max(…, 1), so the raise cannot push a side past its opposite.
  if (BorderTop == 0) BorderTop = 1;
  if (BorderLeft == 0) BorderLeft = 1;
  BorderValid = 1;
}

// Points the search state at one level and direction. It must run before FindDominantVector and
// SearchBlocks, because the fields and counters they depend on are set here.
void MVEstimator::SetupLevel(int32_t level, int32_t direction, MVPyramid* a, MVPyramid* b) {
  MVFrame* f = a->Levels[level];
  MVFrame* g = b->Levels[level];
  const bool forward = direction == DIR_FORWARD;
  Field = FieldOf(f, direction);
  // The other pyramid's field of the same direction dates from the previous frame pair, and is
  // used only if its mark is still set.
  TemporalField = (forward ? g->ForwardValid : g->BackwardValid) ? FieldOf(g, direction) : nullptr;
  CoarseField = level + 1 < LevelCount ? FieldOf(a->Levels[level + 1], direction) : nullptr;
  (forward ? f->ForwardValid : f->BackwardValid) = 1;
  MedianPredictor = level == MedianLevel - 1 ? 1 : 0;
  ZeroBias = GlobalBias = 50;
  VisitStamp = 0;
  // Cleared together with VisitStamp, so no entry from an earlier search can equal a stamp value
  // that is used again.
  std::memset(Visited, 0, sizeof(uint32_t) * (2 * Range + 1) * (2 * Range + 1));
  // Doubles with each coarser level: 250, 500, 1000.
  LevelLambda = Lambda = 250 << level;
  SadRef = 25 * BlockW * BlockH;
  LevelCols = f->BlockCols;
  LevelRows = f->BlockRows;
  LevelBlocks = f->BlockCount;
  // Also clears the flags of the last use. TemporalField lies in the other pyramid and is
  // untouched.
  std::memset(Field, 0, sizeof(MVBlockRecord) * LevelBlocks);
}

void MVEstimator::EstimateLevel(int32_t level, int32_t direction, MVPyramid* a, MVPyramid* b) {
  SetupLevel(level, direction, a, b);
  if (level == LevelCount - 1) {
    // No coarser field exists here, so the dominant candidate is the zero vector.
    DominantX = DominantY = 0;
    SearchBlocks(a->Levels[level], b->Levels[level], nullptr);
  } else {
    // Only the vector it leaves matters: the dominant candidate of this level.
    FindDominantVector(a->Levels[level + 1]);
    SearchBlocks(a->Levels[level], b->Levels[level], a->Levels[level + 1]);
  }
}

// Offers each source vector, reversed, to the target blocks that its displaced cell touches. A
// target already holding the mirror vector is confirmed, and another adopts it only if it matches
// better. Targets change in place, so later source blocks see the updated vectors.
void MVEstimator::CrossCheckDirections(int32_t level, MVPyramid* a, MVPyramid* b,
                                       int32_t direction) {
  MVFrame* fa = a->Levels[level];
  MVFrame* fb = b->Levels[level];
  MVBlockRecord* target = FieldOf(fa, direction);
  MVBlockRecord* source = FieldOf(fb, direction == DIR_FORWARD ? DIR_BACKWARD : DIR_FORWARD);
  const int32_t cols = fa->BlockCols, rows = fa->BlockRows;
  const int32_t area = BlockW * BlockH;
  for (int32_t si = 0; si < cols * rows; ++si) {
    MVBlockRecord& s = source[si];
    const int32_t x = (si % cols) * BlockW, y = (si / cols) * BlockH;
    const int32_t sx = s.MvX, sy = s.MvY;
    const int32_t w = s.CellWidth(), h = s.CellHeight();
    // The cell's four corners and its centre pick the target blocks. With 8-wide blocks, x = 16,
    // sx = -3 and w = 8, the cell spans 13 to 20 and touches columns 1 and 2. Repeated blocks do
    // no harm.
    const int32_t left = FloorDiv(x + sx, BlockW), right = FloorDiv(x + sx + w - 1, BlockW);
    const int32_t top = FloorDiv(y + sy, BlockH), bottom = FloorDiv(y + sy + h - 1, BlockH);
    const int32_t cells[5][2] = {{left, top},
                                 {right, top},
                                 {left, bottom},
                                 {right, bottom},
                                 {FloorDiv(x + w / 2 + sx, BlockW), FloorDiv(y + h / 2 + sy, BlockH)}};
    for (const auto& cell : cells) {
      if (cell[0] < 0 || cell[0] >= cols || cell[1] < 0 || cell[1] >= rows) continue;
      MVBlockRecord& t = target[cell[1] * cols + cell[0]];
      if (t.MvX == -sx && t.MvY == -sy) {
        t.Flags |= MV_FLAG_CHECKED;
        s.Flags |= MV_FLAG_CHECKED;
        continue;
      }
      const int32_t sCell = static_cast<int32_t>(s.CellSad), tCell = static_cast<int32_t>(t.CellSad);
      // A rematch is tried only if the source matches well or the target is much worse. For 8 x 8
      // blocks that means a source below 192, or a target more than 640 above it.
      if (sCell >= 3 * area && !(tCell > sCell + 10 * area)) continue;
      uint32_t cost;
      const BlockMatchArgs block = {fa, fa, fb, cell[0] * BlockW, cell[1] * BlockH, t.CellWidth(),
                                    t.CellHeight()};
      const uint32_t rematch = BlockMatchCost(block, -sx, -sy, &cost, t.CellSad);
      // Strictly better, so a tie keeps the target's own vector.
      if (rematch < t.CellSad) {
        t.MvX = static_cast<int16_t>(-sx);
        t.MvY = static_cast<int16_t>(-sy);
        t.Sad = t.CellSad = rematch;
        t.Flags |= MV_FLAG_CHECKED;
        s.Flags |= MV_FLAG_CHECKED;
      }
    }
  }
}

// Replaces an unconfirmed vector with the neighbour's vector that lies closest to all eight
// neighbours, if that one fits in better than its own. Outermost blocks lack eight neighbours and
// stay as they are.
void MVEstimator::SmoothField(int32_t direction, MVPyramid* p, MVPyramid* q) {
  MVFrame* fp = p->Full;
  MVFrame* fq = q->Full;
  MVBlockRecord* field = FieldOf(fp, direction);
  const int32_t cols = fp->BlockCols, rows = fp->BlockRows;
  const int32_t area = BlockW * BlockH;
  const MVBlockRecord* copy = FieldCopy_;
  // Decisions read this copy, so a block already replaced does not influence the ones after it.
  std::memcpy(FieldCopy_, field, sizeof(MVBlockRecord) * fp->BlockCount);
  static const int32_t kNeighbours[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0},
                                            {1, 0},   {-1, 1}, {0, 1},  {1, 1}};
  for (int32_t by = 1; by < rows - 1; ++by) {
    for (int32_t bx = 1; bx < cols - 1; ++bx) {
      const int32_t i = by * cols + bx;
      const MVBlockRecord& own = copy[i];
      if (own.Flags & MV_FLAG_CHECKED) continue;
      if (own.Sad < static_cast<uint32_t>(2 * area) && std::abs(own.MvX) < 2 && std::abs(own.MvY) < 2) continue;
      // How far a vector lies from the eight neighbours' vectors.
      const auto spread = [&](const MVBlockRecord& v) {
        int32_t sum = 0;
        for (const auto& n : kNeighbours) {
          const MVBlockRecord& neighbour = copy[i + n[1] * cols + n[0]];
          sum += std::abs(v.MvX - neighbour.MvX) + std::abs(v.MvY - neighbour.MvY);
        }
        return sum;
      };
      // Starting from the block's own spread means a neighbour must be strictly closer. If all
      // neighbours hold (2, 0) and the block holds (10, 0), its spread is 64 against 0 and it
      // takes (2, 0).
      int32_t best = spread(own);
      const MVBlockRecord* chosen = nullptr;
      for (const auto& n : kNeighbours) {
        const MVBlockRecord& cand = copy[i + n[1] * cols + n[0]];
        const int32_t candSpread = spread(cand);
        if (candSpread < best) best = candSpread, chosen = &cand;
      }
      if (!chosen) continue;
      MVBlockRecord& out = field[i];
      out.MvX = chosen->MvX;
      out.MvY = chosen->MvY;
      out.Size = chosen->Size;
      // A confirmed neighbour passes on its MV_FLAG_CHECKED, so ClassifyMotion skips the mirror
      // test for this block too.
      out.Flags = chosen->Flags;
      uint32_t cost;
      const BlockMatchArgs block = {fp, fp, fq, bx * BlockW, by * BlockH, BlockW, BlockH};
      // Measured without a limit because the vector is kept even if it matches worse.
      // ClassifyMotion reads the new value.
      out.Sad = out.CellSad = BlockMatchCost(block, out.MvX, out.MvY, &cost, MV_NO_LIMIT);
    }
  }
}

int32_t MVEstimator::ClassifyMotion(MVPyramid* older, MVPyramid* newer) {
  const MVFrame* f = older->Full;
  MVBlockRecord* fw = f->Forward;
  MVBlockRecord* bw = newer->Full->Backward;
  // Left by the last SetupLevel call, so the finest level must have been estimated last.
  const int32_t cols = LevelCols, rows = LevelRows;
  const int32_t area = BlockW * BlockH;
  const MotionThresholds th = ModeThresholds(f->BlockCols, f->BlockRows);
  int32_t n40 = 0, n25 = 0, largeMoves = 0;
  // Per field: records that match poorly or leave the grid, and records
  // that disagree with their mirror in the other field.
  struct Counts {
    int32_t Poor = 0, Mismatched = 0;
  } cBw, cFw;

  // Each condition that holds adds one.
  const auto count = [&](MVBlockRecord& rec, int32_t bx, int32_t by, const MVBlockRecord* other,
                         Counts& c) {
    const int32_t cell = static_cast<int32_t>(rec.CellSad);
    const int32_t mx = rec.MvX, my = rec.MvY;
    if (cell > 40 * area) ++n40;
    if (cell > 25 * area) ++n25;
    if (cell > 9 * area) ++c.Poor;
    // The block that the displaced centre falls in: for 8-wide blocks, bx = 2 and mx = 5 give 25 /
    // 8 = 3.
    const int32_t mcol = (bx * BlockW + BlockW / 2 + mx) / BlockW;
    const int32_t mrow = (by * BlockH + BlockH / 2 + my) / BlockH;
    if (mcol < 0 || mcol >= cols || mrow < 0 || mrow >= rows) {
      ++c.Poor;
      ++c.Mismatched;
    } else if (!(rec.Flags & MV_FLAG_CHECKED)) {
      const MVBlockRecord& m = other[mrow * cols + mcol];
      // Mirrored vectors sum to about zero: 6 against -2 leaves 4 and passes, 6 against -1 leaves
      // 5 and does not.
      const bool inconsistent = std::abs(m.MvX + mx) > kLargeMove || std::abs(m.MvY + my) > kLargeMove;
      if (inconsistent && cell > 25 * area) ++c.Poor;
      if (inconsistent && cell > 9 * area) ++c.Mismatched;
    }
    if (std::abs(mx) > kLargeMove || std::abs(my) > kLargeMove) {
      rec.Flags |= MV_FLAG_LARGE_MOVE;
      ++largeMoves;
    }
  };
  for (int32_t i = 0; i < cols * rows; ++i) {
    count(bw[i], i % cols, i / cols, fw, cBw);
    count(fw[i], i % cols, i / cols, bw, cFw);
  }
  // The gravest verdict is tested first. n40 and n25 pool both fields, while the limits derive
  // from one field's block count.
  if (n40 > th.T1) return MV_MODE_SCENE_CUT;
  if (n25 > th.T2) return MV_MODE_UNRELIABLE;
  const bool manyBad = cBw.Poor > th.T3 || cFw.Poor > th.T3;
  // A field disagrees when its mismatches exceed a third of its poor count: with 30 poor, 11
  // mismatches do and 10 do not.
  const bool disagree = (cBw.Mismatched > 0 && cBw.Poor < 3 * cBw.Mismatched) ||
                        (cFw.Mismatched > 0 && cFw.Poor < 3 * cFw.Mismatched);
  if (manyBad && disagree) return MV_MODE_UNRELIABLE;
  return largeMoves > 0 ? MV_MODE_NORMAL : MV_MODE_SMALL_MOTION;
}

// Finds the vector that most moving blocks share, at twice the scale of CoarseField, which suits
// the next finer level. The result says whether over a third of all blocks back it; DominantX and
// DominantY are written either way.
bool MVEstimator::FindDominantVector(const MVFrame* f) {
  const int32_t blocks = f->BlockCount, range = f->Range, side = 2 * range + 1;
  const MVBlockRecord* field = CoarseField;
  // The range of f must not exceed the one given to Create, which sized this table.
  std::memset(Histogram_, 0, sizeof(int32_t) * side * side);
  int32_t zeros = 0;
  for (int32_t i = 0; i < blocks; ++i) {
    const int32_t mx = field[i].MvX, my = field[i].MvY;
    if (mx == 0 && my == 0) {
      ++zeros;
    } else if (std::abs(mx) <= range && std::abs(my) <= range) {
      // With range 7, the vector (2, -1) goes to bin 6 * 15 + 9 = 99, and the division and
      // remainder below turn 99 back into it.
      ++Histogram_[(my + range) * side + (mx + range)];
    }
  }
  int32_t peak = 0;  // ties go to the lowest bin
  for (int32_t bin = 1; bin < side * side; ++bin) {
    if (Histogram_[bin] > Histogram_[peak]) peak = bin;
  }
  const int32_t px = peak % side - range, py = peak / side - range, peakCount = Histogram_[peak];
  // Still blocks are left out of this majority: with 100 blocks, 40 of them still, the peak needs
  // more than 30.
  if (peakCount > (blocks - zeros) / 2) {
    DominantX = static_cast<int16_t>(2 * px);
    DominantY = static_cast<int16_t>(2 * py);
    return peakCount > blocks / 3;
  }
  // No clear peak: the mean of the vectors near it.
  int32_t nearCount = 0, sumX = 0, sumY = 0;
  for (int32_t i = 0; i < blocks; ++i) {
    const int32_t mx = field[i].MvX, my = field[i].MvY;
    if (std::abs(mx - px) < 3 && std::abs(my - py) < 3) ++nearCount, sumX += mx, sumY += my;
  }
  if (nearCount > 0) {
    // Doubling before the division keeps half steps: a sum of 10 over 4 vectors gives 5, not 4.
    DominantX = static_cast<int16_t>(2.0 * sumX / nearCount);
    DominantY = static_cast<int16_t>(2.0 * sumY / nearCount);
  } else {
    DominantX = static_cast<int16_t>(2 * px);
    DominantY = static_cast<int16_t>(2 * py);
  }
  return nearCount > blocks / 3;
}

}  // namespace TalZorvex
