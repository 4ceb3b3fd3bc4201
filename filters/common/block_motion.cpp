#include "filters/common/block_motion.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "filters/common/plane_kernels.h"

namespace TalZorvex {

namespace {

int32_t Magnitude(int32_t x, int32_t y) { return std::abs(x) + std::abs(y); }

// The candidate positions a block may match: wholly inside the whole-block
// area and at most kSearchRadius away.
struct SearchWindow {
  int32_t MinX, MaxX, MinY, MaxY;
  static SearchWindow Around(int32_t x, int32_t y, uint32_t width, uint32_t height) {
    return {std::max(x - kSearchRadius, 0), std::min(x + kSearchRadius, static_cast<int32_t>(width) - 16),
            std::max(y - kSearchRadius, 0), std::min(y + kSearchRadius, static_cast<int32_t>(height) - 16)};
  }
  bool Holds(int32_t px, int32_t py) const {
    return px >= MinX && px <= MaxX && py >= MinY && py <= MaxY;
  }
};

// The best position of one block so far and its difference.
struct BestMatch {
  uint32_t Sad;
  int32_t X, Y;
};

// Evaluates each position of one block's search once.
class BlockVisits {
 public:
  BlockVisits(const BlockMotionFrame& frame, const BlockSearch& search)
      : frame_(frame),
        block_(frame.Current + static_cast<intptr_t>(search.Y) * frame.CurrentPitch + search.X),
        window_(SearchWindow::Around(search.X, search.Y, frame.Width, frame.Height)),
        stamp_(search.Stamp) {}

  // False when the position lies outside the window or was visited.
  bool Visit(int32_t px, int32_t py, uint32_t* sad) const {
    if (!window_.Holds(px, py)) return false;
    uint32_t& entry = frame_.VisitStamps[static_cast<uint32_t>(px) + static_cast<uint32_t>(py) * frame_.Width];
    if (entry == stamp_) return false;
    entry = stamp_;
    *sad = Sad16x16Aligned_SSE2(block_, frame_.CurrentPitch,
                                frame_.History + static_cast<intptr_t>(py) * frame_.HistoryPitch + px,
                                frame_.HistoryPitch);
    return true;
  }

 private:
  const BlockMotionFrame& frame_;
  const uint8_t* block_;
  SearchWindow window_;
  uint32_t stamp_;
};

// The projection's vector joins the candidates where it is reliable and
// there is room.
void AddProjectedCandidate(const BlockMotionRecord& projected, BlockSearch& search) {
  if ((projected.Flags & BLOCK_MOTION_UNRELIABLE) || search.Count >= static_cast<int32_t>(kMaxCandidates))
    return;
  search.Candidates[search.Count][0] = projected.MvX;
  search.Candidates[search.Count][1] = projected.MvY;
  ++search.Count;
  search.MaxMagnitude = std::max(search.MaxMagnitude, Magnitude(projected.MvX, projected.MvY));
}

// The candidates are tried only when one of them is long enough to be worth
// a look; a short one is found by the step search anyway.
void TryCandidates(const BlockSearch& search, const BlockVisits& visits, BestMatch* best) {
  if (search.MaxMagnitude <= kCandidateMinMagnitude) return;
  uint32_t sad = 0;
  for (int32_t i = 0; i < search.Count; ++i) {
    const int32_t px = search.X + search.Candidates[i][0], py = search.Y + search.Candidates[i][1];
    if (visits.Visit(px, py, &sad) && sad < best->Sad) *best = {sad, px, py};
  }
}

// One-pixel steps down, left, right and up from the best position while one
// improves it; a difference below kZeroShortcutSad is taken at once.
void StepSearch(const BlockVisits& visits, BestMatch* best) {
  static constexpr int32_t kSteps[4][2] = {{0, 1}, {-1, 0}, {1, 0}, {0, -1}};
  uint32_t sad = 0;
  bool improved = true;
  while (improved) {
    improved = false;
    const int32_t cx = best->X, cy = best->Y;
    for (const auto& step : kSteps) {
      const int32_t px = cx + step[0], py = cy + step[1];
      if (!visits.Visit(px, py, &sad) || sad >= best->Sad) continue;
      *best = {sad, px, py};
      if (sad < kZeroShortcutSad) {
        improved = false;
        break;
      }
      improved = true;
    }
  }
}

}  // namespace

uint32_t BlockActivity16x16_C(const uint8_t* block, int32_t pitch) {
  uint32_t sum = 0;
  for (int y = 0; y < 15; ++y, block += pitch) {
    for (int x = 0; x < 16; ++x) {
      sum += static_cast<uint32_t>(std::abs(block[x + 1] - block[x]));
      sum += static_cast<uint32_t>(std::abs(block[x + pitch] - block[x]));
    }
  }
  return sum;
}

void SearchBlockMotion(const BlockMotionFrame& frame, BlockSearch& search) {
  BlockMotionRecord& record = frame.Field[search.Index];
  search.MvX = 0;
  search.MvY = 0;
  // A still neighbourhood and a block that barely changed in place: no search.
  if (search.MaxMagnitude == 0 && record.ZeroSad < kZeroShortcutSad) {
    record.BestSad = record.ZeroSad;
    return;
  }
  AddProjectedCandidate(frame.Projection[search.Index], search);
  const BlockVisits visits(frame, search);
  BestMatch best = {record.ZeroSad, search.X, search.Y};
  TryCandidates(search, visits, &best);
  StepSearch(visits, &best);
  search.MvX = best.X - search.X;
  search.MvY = best.Y - search.Y;
  record.BestSad = best.Sad;
  if (best.Sad > kUnreliableSad) record.Flags |= BLOCK_MOTION_UNRELIABLE;
}

void ProjectFrameMotion(const BlockMotionRecord* field, BlockMotionRecord* projection, uint32_t bw,
                        uint32_t bh) {
  const int32_t w = static_cast<int32_t>(bw), h = static_cast<int32_t>(bh);
  for (int32_t i = 0; i < w * h; ++i) projection[i].Flags = BLOCK_MOTION_UNRELIABLE;
  for (int32_t i = 0; i < w * h; ++i) {
    const BlockMotionRecord& r = field[i];
    if (r.Flags & BLOCK_MOTION_UNRELIABLE) continue;
    // Division truncates toward zero: -15 .. -1 land in row or column 0.
    const int32_t tx = (16 * (i % w) + 8 - r.MvX) / 16;
    const int32_t ty = (16 * (i / w) + 8 - r.MvY) / 16;
    if (tx < 0 || tx >= w || ty < 0 || ty >= h) continue;
    BlockMotionRecord& t = projection[ty * w + tx];
    if ((t.Flags & BLOCK_MOTION_UNRELIABLE) || r.BestSad < t.BestSad) {
      t.Flags = 0;
      t.MvX = r.MvX;
      t.MvY = r.MvY;
      t.BestSad = r.BestSad;
    }
  }
}

namespace {

const uint8_t* BlockAt(const uint8_t* plane, int32_t pitch, int32_t bx, int32_t by) {
  return plane + static_cast<intptr_t>(16 * by) * pitch + 16 * bx;
}

// Measures every block's ZeroSad and Activity and picks the seed, where the
// search starts: the most textured block that has not moved much, well
// inside the picture; the later one on a tie; the centre block when none
// qualifies.
int32_t MeasureBlocks(const BlockMotionFrame& frame, int32_t bw, int32_t bh) {
  int32_t seed = -1;
  uint32_t seedThreshold = kUnreliableSad;
  for (int32_t by = 0; by < bh; ++by) {
    for (int32_t bx = 0; bx < bw; ++bx) {
      BlockMotionRecord& r = frame.Field[by * bw + bx];
      const uint8_t* block = BlockAt(frame.Current, frame.CurrentPitch, bx, by);
      r.ZeroSad = Sad16x16Aligned_SSE2(block, frame.CurrentPitch,
                                       BlockAt(frame.History, frame.HistoryPitch, bx, by), frame.HistoryPitch);
      r.Activity = BlockActivity16x16_SSE2(block, frame.CurrentPitch);
      if (r.Activity >= seedThreshold && r.ZeroSad <= kSeedMaxZeroSad && bx >= 2 && bx < bw - 2 &&
          by >= 2 && by < bh - 2) {
        seed = by * bw + bx;
        seedThreshold = r.Activity;
      }
    }
  }
  return seed < 0 ? (bh / 2) * bw + bw / 2 : seed;
}

// Searches one block with the vectors of its searched neighbours (dx, dy)
// as candidates; the search's stamp is the block's own.
void SearchFromNeighbours(const BlockMotionFrame& frame, int32_t bw, int32_t bh, int32_t index,
                          uint32_t stamp, const int32_t (*neighbours)[2]) {
  const int32_t bx = index % bw, by = index / bw;
  BlockSearch search = {};
  search.X = 16 * bx;
  search.Y = 16 * by;
  search.Index = static_cast<uint32_t>(index);
  search.Stamp = stamp;
  frame.VisitStamps[static_cast<uint32_t>(search.X) + static_cast<uint32_t>(search.Y) * frame.Width] = stamp;
  for (int i = 0; i < 3; ++i) {
    const int32_t nx = bx + neighbours[i][0], ny = by + neighbours[i][1];
    if (nx < 0 || nx >= bw || ny < 0 || ny >= bh) continue;
    const BlockMotionRecord& n = frame.Field[ny * bw + nx];
    if (!(n.Flags & BLOCK_MOTION_SEARCHED)) continue;
    search.Candidates[search.Count][0] = n.MvX;
    search.Candidates[search.Count][1] = n.MvY;
    ++search.Count;
    search.MaxMagnitude = std::max(search.MaxMagnitude, Magnitude(n.MvX, n.MvY));
  }
  SearchBlockMotion(frame, search);
  BlockMotionRecord& r = frame.Field[index];
  r.MvX = search.MvX;
  r.MvY = search.MvY;
  r.Flags |= BLOCK_MOTION_SEARCHED;
}

}  // namespace

void EstimateFrameMotion(const BlockMotionFrame& frame) {
  const int32_t bw = static_cast<int32_t>(frame.Width / 16), bh = static_cast<int32_t>(frame.Height / 16);
  if (bw == 0 || bh == 0) return;
  const int32_t seed = MeasureBlocks(frame, bw, bh);

  std::memset(frame.VisitStamps, 0, sizeof(uint32_t) * frame.Width * frame.Height);
  for (int32_t i = 0; i < bw * bh; ++i) frame.Field[i].Flags = 0;

  // From the seed forward with the neighbours searched before (left, above,
  // above right), then back from it with those searched after.
  static constexpr int32_t kForward[3][2] = {{-1, 0}, {0, -1}, {1, -1}};
  static constexpr int32_t kBackward[3][2] = {{1, 0}, {0, 1}, {-1, 1}};
  uint32_t stamp = 0xFFFFFFFFu;  // -1; each block gets the next value down
  for (int32_t i = seed; i < bw * bh; ++i) SearchFromNeighbours(frame, bw, bh, i, --stamp, kForward);
  for (int32_t i = seed - 1; i >= 0; --i) SearchFromNeighbours(frame, bw, bh, i, --stamp, kBackward);

  ProjectFrameMotion(frame.Field, frame.Projection, frame.Width / 16, frame.Height / 16);
}

}  // namespace TalZorvex
