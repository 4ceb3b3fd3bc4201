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
bool IsPartialBorder(const Line& line, int32_t q) {
  int32_t run = 0;
  while (run < line.length && IsDark(line[run])) ++run;
  if (run >= q) return true;
  int32_t lastLit = line.length - 1;
  while (lastLit >= 0 && IsDark(line[lastLit])) --lastLit;
  return line.length - lastLit >= q;
}

// A line that steps sharply to its inner neighbour in at least q samples.
bool IsEdgeLine(const Line& line, const Line& inner, int32_t q) {
  int32_t count = 0;
  for (int32_t k = 0; k < line.length; ++k) {
    if (std::abs(inner[k] - line[k]) > kEdgeStep) ++count;
  }
  return count >= q;
}

// The border lines from one edge: full dark lines up to fullLimit, then up
// to two partly dark lines, then up to two edge lines. lineAt(d) is the line
// at distance d from the edge; no line at count or beyond is read.
template <typename LineAt>
int32_t FullBorderLines(LineAt lineAt, int32_t count, int32_t fullLimit) {
  int32_t d = 0;
  while (d < fullLimit && d < count && AllDark(lineAt(d))) ++d;
  return d;
}

template <typename LineAt>
int32_t RefineBorderLines(LineAt lineAt, int32_t count, int32_t d, int32_t q) {
  const int32_t d1 = d;
  while (d < d1 + 2 && d < count && IsPartialBorder(lineAt(d), q)) ++d;
  const int32_t d2 = d;
  while (d < d2 + 2 && d + 1 < count && IsEdgeLine(lineAt(d), lineAt(d + 1), q)) ++d;
  return d;
}

// Rounds toward minus infinity.
int32_t FloorDiv(int32_t a, int32_t b) {
  const int32_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

MVBlockRecord*& FieldOf(MVFrame* f, int32_t direction) {
  return direction == DIR_FORWARD ? f->Forward : f->Backward;
}

void ClearValidMarks(MVPyramid* p) {
  for (int32_t k = 0; k < p->LevelCount; ++k) p->Levels[k]->ForwardValid = p->Levels[k]->BackwardValid = 0;
}

}  // namespace

MotionThresholds ModeThresholds(int32_t blockCols, int32_t blockRows) {
  // In double, in this order: (cols * k) * rows, truncated.
  auto count = [&](double k) { return static_cast<int32_t>((blockCols * k) * blockRows); };
  return {count(0.1), count(0.06), count(0.08)};
}

// ---- Construction -------------------------------------------------------------

MVEstimator* MVEstimator::Create(int32_t pitch, int32_t width, int32_t height, int32_t blockSize,
                                 int32_t range) {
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
  const size_t window = static_cast<size_t>(2 * range + 1) * (2 * range + 1);
  e->PrevPyramid = new (std::nothrow) MVPyramid;
  e->CurPyramid = new (std::nothrow) MVPyramid;
  e->Visited = new (std::nothrow) uint32_t[window]();
  e->Histogram_ = new (std::nothrow) int32_t[window]();
  bool ok = e->PrevPyramid && e->CurPyramid && e->Visited && e->Histogram_ &&
            e->PrevPyramid->Allocate(width, height, blockSize, blockSize, range, blockSize) &&
            e->CurPyramid->Allocate(width, height, blockSize, blockSize, range, blockSize);
  if (ok) {
    e->FieldCopy_ = new (std::nothrow) MVBlockRecord[e->CurPyramid->Full->BlockCount]();
    ok = e->FieldCopy_ != nullptr;
  }
  if (!ok) {
    Destroy(e);
    return nullptr;
  }
  return e;
}

MVEstimator::~MVEstimator() {
  delete PrevPyramid;
  delete CurPyramid;
  delete[] Visited;
  delete[] Histogram_;
  delete[] FieldCopy_;
}

void MVEstimator::Destroy(MVEstimator* estimator) { delete estimator; }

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
    CurPyramid->Load(y, u, v, pitch, chromaPitch);
    FirstFrame = 0;
    return MV_MODE_FIRST_FRAME;
  }
  std::swap(PrevPyramid, CurPyramid);
  CurPyramid->Load(y, u, v, pitch, chromaPitch);
  for (int32_t level = LevelCount - 1; level >= 0; --level) {
    EstimateLevel(level, DIR_BACKWARD, CurPyramid, PrevPyramid);
    EstimateLevel(level, DIR_FORWARD, PrevPyramid, CurPyramid);
    CrossCheckDirections(level, PrevPyramid, CurPyramid, DIR_FORWARD);
    CrossCheckDirections(level, CurPyramid, PrevPyramid, DIR_BACKWARD);
  }
  SmoothField(DIR_FORWARD, PrevPyramid, CurPyramid);
  SmoothField(DIR_BACKWARD, CurPyramid, PrevPyramid);
  const int32_t mode = ClassifyMotion(PrevPyramid, CurPyramid);
  if (mode == MV_MODE_SCENE_CUT) {
    ClearValidMarks(PrevPyramid);
    ClearValidMarks(CurPyramid);
  }
  CoarseField = PrevPyramid->Full->Forward;
  bool found = FindDominantVector(PrevPyramid->Full);
  if (!found) {
    CoarseField = CurPyramid->Full->Backward;
    found = FindDominantVector(CurPyramid->Full);
    DominantX = static_cast<int16_t>(-DominantX);
    DominantY = static_cast<int16_t>(-DominantY);
  }
  DominantFound = found ? 1 : 0;
  // FindDominantVector speaks at twice its field's scale.
  DominantX = static_cast<int16_t>(DominantX / 2);
  DominantY = static_cast<int16_t>(DominantY / 2);
  return mode;
}

void MVEstimator::DetectBlackBorders(const uint8_t* y, int32_t pitch) {
  const int32_t W = Width, H = Height;
  const auto row = [&](int32_t r) { return Line{y + intptr_t{r} * pitch, 1, W}; };
  const auto col = [&](int32_t c) { return Line{y + c, pitch, H}; };
  const auto top = [&](int32_t d) { return row(d); };
  const auto bottom = [&](int32_t d) { return row(H - 1 - d); };
  const auto left = [&](int32_t d) { return col(d); };
  const auto right = [&](int32_t d) { return col(W - 1 - d); };

  // The full-line scans stop at the stored rectangle once there is one.
  const bool stored = BorderValid != 0;
  int32_t t = FullBorderLines(top, H, stored ? BorderTop : H);
  if (t >= H - 2) return;  // dark all over: nothing to measure
  t = RefineBorderLines(top, H, t, W / 4);
  int32_t db = FullBorderLines(bottom, H, stored ? H - BorderBottom : H);
  db = RefineBorderLines(bottom, H, db, W / 4);
  int32_t l = FullBorderLines(left, W, stored ? BorderLeft : W);
  l = RefineBorderLines(left, W, l, H / 4);
  int32_t dr = FullBorderLines(right, W, stored ? W - BorderRight : W);
  dr = RefineBorderLines(right, W, dr, H / 4);
  const int32_t b = H - 1 - db, r = W - 1 - dr;

  // A rectangle that would turn inside out measures nothing.
  if (std::max(t, 1) > b || std::max(l, 1) > r) return;
  if (!stored) {
    BorderLeft = l, BorderTop = t, BorderRight = r, BorderBottom = b;
  } else {
    // Only outward, and only by more than the slack.
    if (t + kBorderSlack < BorderTop) BorderTop = t;
    if (b > BorderBottom + kBorderSlack) BorderBottom = b;
    if (l + kBorderSlack < BorderLeft) BorderLeft = l;
    if (r > BorderRight + kBorderSlack) BorderRight = r;
  }
  if (BorderTop == 0) BorderTop = 1;
  if (BorderLeft == 0) BorderLeft = 1;
  BorderValid = 1;
}

void MVEstimator::SetupLevel(int32_t level, int32_t direction, MVPyramid* a, MVPyramid* b) {
  MVFrame* f = a->Levels[level];
  MVFrame* g = b->Levels[level];
  const bool forward = direction == DIR_FORWARD;
  Field = FieldOf(f, direction);
  TemporalField = (forward ? g->ForwardValid : g->BackwardValid) ? FieldOf(g, direction) : nullptr;
  CoarseField = level + 1 < LevelCount ? FieldOf(a->Levels[level + 1], direction) : nullptr;
  (forward ? f->ForwardValid : f->BackwardValid) = 1;
  MedianPredictor = level == MedianLevel - 1 ? 1 : 0;
  ZeroBias = GlobalBias = 50;
  VisitStamp = 0;
  std::memset(Visited, 0, sizeof(uint32_t) * (2 * Range + 1) * (2 * Range + 1));
  LevelLambda = Lambda = 250 << level;
  SadRef = 25 * BlockW * BlockH;
  LevelCols = f->BlockCols;
  LevelRows = f->BlockRows;
  LevelBlocks = f->BlockCount;
  std::memset(Field, 0, sizeof(MVBlockRecord) * LevelBlocks);
}

void MVEstimator::EstimateLevel(int32_t level, int32_t direction, MVPyramid* a, MVPyramid* b) {
  SetupLevel(level, direction, a, b);
  if (level == LevelCount - 1) {
    DominantX = DominantY = 0;
    SearchBlocks(a->Levels[level], b->Levels[level], nullptr);
  } else {
    // Only the vector it leaves matters: the dominant candidate of this level.
    FindDominantVector(a->Levels[level + 1]);
    SearchBlocks(a->Levels[level], b->Levels[level], a->Levels[level + 1]);
  }
}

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
    const int32_t w = s.Size & 0xFF, h = s.Size >> 8;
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
      if (sCell >= 3 * area && !(tCell > sCell + 10 * area)) continue;
      uint32_t cost;
      const uint32_t c = BlockMatchCost(fa, fa, fb, cell[0] * BlockW, cell[1] * BlockH, -sx, -sy,
                                        t.Size & 0xFF, t.Size >> 8, &cost, t.CellSad);
      if (c < t.CellSad) {
        t.MvX = static_cast<int16_t>(-sx);
        t.MvY = static_cast<int16_t>(-sy);
        t.Sad = t.CellSad = c;
        t.Flags |= MV_FLAG_CHECKED;
        s.Flags |= MV_FLAG_CHECKED;
      }
    }
  }
}

void MVEstimator::SmoothField(int32_t direction, MVPyramid* p, MVPyramid* q) {
  MVFrame* fp = p->Full;
  MVFrame* fq = q->Full;
  MVBlockRecord* field = FieldOf(fp, direction);
  const int32_t cols = fp->BlockCols, rows = fp->BlockRows;
  const int32_t area = BlockW * BlockH;
  const MVBlockRecord* copy = FieldCopy_;
  std::memcpy(FieldCopy_, field, sizeof(MVBlockRecord) * fp->BlockCount);
  static const int32_t kNeighbours[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0},
                                            {1, 0},   {-1, 1}, {0, 1},  {1, 1}};
  for (int32_t by = 1; by < rows - 1; ++by) {
    for (int32_t bx = 1; bx < cols - 1; ++bx) {
      const int32_t i = by * cols + bx;
      const MVBlockRecord& own = copy[i];
      if (own.Flags & MV_FLAG_CHECKED) continue;
      if (own.Sad < static_cast<uint32_t>(2 * area) && std::abs(own.MvX) < 2 && std::abs(own.MvY) < 2) continue;
      const auto score = [&](const MVBlockRecord& v) {
        int32_t d = 0;
        for (const auto& n : kNeighbours) {
          const MVBlockRecord& r = copy[i + n[1] * cols + n[0]];
          d += std::abs(v.MvX - r.MvX) + std::abs(v.MvY - r.MvY);
        }
        return d;
      };
      int32_t best = score(own);
      const MVBlockRecord* chosen = nullptr;
      for (const auto& n : kNeighbours) {
        const MVBlockRecord& cand = copy[i + n[1] * cols + n[0]];
        const int32_t d = score(cand);
        if (d < best) best = d, chosen = &cand;
      }
      if (!chosen) continue;
      MVBlockRecord& out = field[i];
      out.MvX = chosen->MvX;
      out.MvY = chosen->MvY;
      out.Size = chosen->Size;
      out.Flags = chosen->Flags;
      uint32_t cost;
      out.Sad = out.CellSad = BlockMatchCost(fp, fp, fq, bx * BlockW, by * BlockH, out.MvX, out.MvY,
                                             BlockW, BlockH, &cost, 0x7FFFFFFF);
    }
  }
}

int32_t MVEstimator::ClassifyMotion(MVPyramid* older, MVPyramid* newer) {
  const MVFrame* f = older->Full;
  MVBlockRecord* fw = f->Forward;
  MVBlockRecord* bw = newer->Full->Backward;
  const int32_t cols = LevelCols, rows = LevelRows;
  const int32_t a = BlockW * BlockH;
  const MotionThresholds th = ModeThresholds(f->BlockCols, f->BlockRows);
  int32_t n40 = 0, n25 = 0, z = 0;
  struct Counts {
    int32_t X = 0, Y = 0;
  } cBw, cFw;

  // Each condition that holds adds one.
  const auto count = [&](MVBlockRecord& rec, int32_t bx, int32_t by, const MVBlockRecord* other,
                         Counts& c) {
    const int32_t cell = static_cast<int32_t>(rec.CellSad);
    const int32_t mx = rec.MvX, my = rec.MvY;
    if (cell > 40 * a) ++n40;
    if (cell > 25 * a) ++n25;
    if (cell > 9 * a) ++c.X;
    const int32_t mcol = (bx * BlockW + BlockW / 2 + mx) / BlockW;
    const int32_t mrow = (by * BlockH + BlockH / 2 + my) / BlockH;
    if (mcol < 0 || mcol >= cols || mrow < 0 || mrow >= rows) {
      ++c.X;
      ++c.Y;
    } else if (!(rec.Flags & MV_FLAG_CHECKED)) {
      const MVBlockRecord& m = other[mrow * cols + mcol];
      const bool inconsistent = std::abs(m.MvX + mx) > kLargeMove || std::abs(m.MvY + my) > kLargeMove;
      if (inconsistent && cell > 25 * a) ++c.X;
      if (inconsistent && cell > 9 * a) ++c.Y;
    }
    if (std::abs(mx) > kLargeMove || std::abs(my) > kLargeMove) {
      rec.Flags |= MV_FLAG_LARGE_MOVE;
      ++z;
    }
  };
  for (int32_t i = 0; i < cols * rows; ++i) {
    count(bw[i], i % cols, i / cols, fw, cBw);
    count(fw[i], i % cols, i / cols, bw, cFw);
  }
  if (n40 > th.T1) return MV_MODE_SCENE_CUT;
  if (n25 > th.T2) return MV_MODE_UNRELIABLE;
  const bool manyBad = cBw.X > th.T3 || cFw.X > th.T3;
  const bool disagree = (cBw.Y > 0 && cBw.X < 3 * cBw.Y) || (cFw.Y > 0 && cFw.X < 3 * cFw.Y);
  if (manyBad && disagree) return MV_MODE_UNRELIABLE;
  return z > 0 ? MV_MODE_NORMAL : MV_MODE_SMALL_MOTION;
}

bool MVEstimator::FindDominantVector(const MVFrame* f) {
  const int32_t n = f->BlockCount, R = f->Range, side = 2 * R + 1;
  const MVBlockRecord* field = CoarseField;
  std::memset(Histogram_, 0, sizeof(int32_t) * side * side);
  int32_t zeros = 0;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t x = field[i].MvX, y = field[i].MvY;
    if (x == 0 && y == 0) {
      ++zeros;
    } else if (std::abs(x) <= R && std::abs(y) <= R) {
      ++Histogram_[(y + R) * side + (x + R)];
    }
  }
  int32_t peak = 0;  // ties go to the lowest bin
  for (int32_t bin = 1; bin < side * side; ++bin) {
    if (Histogram_[bin] > Histogram_[peak]) peak = bin;
  }
  const int32_t px = peak % side - R, py = peak / side - R, peakCount = Histogram_[peak];
  if (peakCount > (n - zeros) / 2) {
    DominantX = static_cast<int16_t>(2 * px);
    DominantY = static_cast<int16_t>(2 * py);
    return peakCount > n / 3;
  }
  int32_t c = 0, sumX = 0, sumY = 0;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t x = field[i].MvX, y = field[i].MvY;
    if (std::abs(x - px) < 3 && std::abs(y - py) < 3) ++c, sumX += x, sumY += y;
  }
  if (c > 0) {
    DominantX = static_cast<int16_t>(2.0 * sumX / c);
    DominantY = static_cast<int16_t>(2.0 * sumY / c);
  } else {
    DominantX = static_cast<int16_t>(2 * px);
    DominantY = static_cast<int16_t>(2 * py);
  }
  return c > n / 3;
}

}  // namespace TalZorvex
