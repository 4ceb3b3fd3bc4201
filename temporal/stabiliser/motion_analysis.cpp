// The stabiliser's shot test and block motion field.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "filters/common/plane_kernels.h"
#include "temporal/stabiliser/deshaky.h"

namespace TalZorvex {

namespace {

constexpr uint32_t kSampleStep = 4;
constexpr uint32_t kCutMinDifference = 35;
constexpr uint64_t kCutHistogramScale = 1600;
constexpr uint64_t kCutHistogramLimit = 1800;
// The block search shares the denoiser's limits (kUnreliableSad,
// kSeedMaxZeroSad, kZeroShortcutSad, kSearchRadius, kCandidateMinMagnitude);
// its own step search adds a penalty per step.
constexpr uint32_t kSeedBorder = 2;
constexpr uint32_t kStepPenalty = 0x80;

// The visit-table entry of a displacement, -32 <= dx, dy <= 31.
uint32_t VisitEntry(int32_t dx, int32_t dy) { return static_cast<uint32_t>((dy + 32) * 64 + (dx + 32)); }

// The difference of a step-search position, computed in place.
uint32_t BlockDifference(const uint8_t* a, int32_t aPitch, const uint8_t* b, int32_t bPitch) {
  return Sad16x16Aligned_SSE2(a, aPitch, b, bPitch);
}

// Column (or row) of the block a projected centre falls in: -1 counts as 0,
// anything further left (or up) falls outside (-1 returned).
int32_t ProjectedCell(int32_t centre) {
  if (centre < -1) return -1;
  return centre < 0 ? 0 : centre / 16;
}

// A reference position tried for a block (its top-left pixel) and its cost.
struct SearchPosition {
  int32_t X;
  int32_t Y;
  uint32_t Cost;
};

// The search of one block: the window its matches stay in, so that every
// match lies inside the aligned area, and the visit stamps that keep it from
// measuring a displacement twice.
struct WindowSearch {
  const uint8_t* Block;      // the current block, 16-byte aligned
  const uint8_t* Reference;  // the reference plane
  int32_t Pitch;
  int32_t X, Y;  // the block's top-left pixel
  int32_t MinX, MaxX, MinY, MaxY;
  uint32_t* VisitTable;
  uint32_t Stamp;

  bool Inside(int32_t px, int32_t py) const { return px >= MinX && px <= MaxX && py >= MinY && py <= MaxY; }
  // Stamps the position's displacement; false when it was tried before.
  bool Fresh(int32_t px, int32_t py) const {
    uint32_t& stamp = VisitTable[VisitEntry(px - X, py - Y)];
    if (stamp == Stamp) return false;
    stamp = Stamp;
    return true;
  }
  uint32_t Cost(int32_t px, int32_t py) const {
    return BlockDifference(Block, Pitch, Reference + size_t(py) * size_t(Pitch) + px, Pitch);
  }
};

// The best of the candidate vectors and the start, each measured once; a
// candidate good enough is not accepted early, as the step search follows.
SearchPosition BestCandidate(const WindowSearch& search, const int32_t (*candidates)[2], int32_t count,
                             SearchPosition best) {
  for (int32_t i = 0; i < count; ++i) {
    const int32_t px = search.X + candidates[i][0], py = search.Y + candidates[i][1];
    if (!search.Inside(px, py) || !search.Fresh(px, py)) continue;
    const uint32_t cost = search.Cost(px, py);
    if (cost < best.Cost) best = SearchPosition{px, py, cost};
  }
  return best;
}

enum class StepEnd {
  Moved,     // best moved to a neighbour: another round follows
  Settled,   // no neighbour beats best
  Accepted,  // a neighbour below kZeroShortcutSad ends the search at once
};

// One round of the step search around best. Each neighbour pays the penalty
// and must come in below best's cost less the penalty: the first step beats
// the start by more than twice the penalty, a later one the position it
// leaves (whose cost holds its own penalty) by more than the penalty.
StepEnd TakeStep(const WindowSearch& search, SearchPosition& best) {
  static constexpr int32_t kSteps[4][2] = {{0, 1}, {-1, 0}, {1, 0}, {0, -1}};
  uint32_t threshold = best.Cost > kStepPenalty ? best.Cost - kStepPenalty : best.Cost;
  bool moved = false;
  SearchPosition next{};
  for (const auto& step : kSteps) {
    const int32_t px = best.X + step[0], py = best.Y + step[1];
    if (!search.Inside(px, py) || !search.Fresh(px, py)) continue;
    const uint32_t cost = search.Cost(px, py) + kStepPenalty;
    if (cost >= threshold) continue;
    if (cost < kZeroShortcutSad) {
      best = SearchPosition{px, py, cost};
      return StepEnd::Accepted;
    }
    threshold = cost;
    next = SearchPosition{px, py, cost};
    moved = true;
  }
  if (!moved) return StepEnd::Settled;
  best = next;
  return StepEnd::Moved;
}

}  // namespace

uint8_t DetectSceneCut(const uint8_t* a, const uint8_t* b, uint32_t width, uint32_t height) {
  uint64_t sum = 0;
  for (uint32_t y = 0; y < height; y += kSampleStep)
    for (uint32_t x = 0; x < width; x += kSampleStep)
      sum += std::abs(a[size_t{y} * width + x] - b[size_t{y} * width + x]);
  const uint64_t area = uint64_t{width} * height;
  // The samples are a sixteenth of the pixels: this is the mean difference.
  const uint64_t meanDifference = 16 * sum / area;
  if (meanDifference <= kCutMinDifference) return 0;
  // Then the grey-level histograms: a cut when their difference, weighted
  // by the mean difference, is large for the picture's area.
  uint32_t histogramA[256] = {}, histogramB[256] = {};
  for (uint32_t y = 0; y < height; y += kSampleStep)
    for (uint32_t x = 0; x < width; x += kSampleStep) {
      ++histogramA[a[size_t{y} * width + x]];
      ++histogramB[b[size_t{y} * width + x]];
    }
  uint64_t histogramDifference = 0;
  for (int level = 0; level < 256; ++level)
    histogramDifference += histogramA[level] > histogramB[level] ? histogramA[level] - histogramB[level]
                                                                 : histogramB[level] - histogramA[level];
  return histogramDifference * meanDifference * kCutHistogramScale / area > kCutHistogramLimit ? 1 : 0;
}

void CDeShaky::EstimateBlockMotion(const FrameRingSlot& reference, const FrameRingSlot& current) {
  MeasureBlocksAndSeed(reference.Y, current.Y);
  RestartBlockSearch();
  // Forward from the seed, then backward from the block before it, so that
  // every block but the seed has a searched neighbour to borrow from.
  const uint32_t seed = SeedRow * BlockCols + SeedCol;
  for (uint32_t i = seed; i < BlockCount; ++i) SearchFieldBlock(reference.Y, current.Y, i, Sweep::Forward);
  for (uint32_t i = seed; i-- > 0;) SearchFieldBlock(reference.Y, current.Y, i, Sweep::Backward);
  ProjectMotionField();
}

void CDeShaky::MeasureBlocksAndSeed(const uint8_t* reference, const uint8_t* current) {
  const int32_t pitch = static_cast<int32_t>(AlignedWidth);
  // A seed is at least this textured, and any later seed at least as
  // textured as the one before it.
  uint32_t seedActivity = kUnreliableSad;
  for (uint32_t row = 0; row < BlockRows; ++row)
    for (uint32_t col = 0; col < BlockCols; ++col) {
      BlockMotionRecord& block = MotionField[row * BlockCols + col];
      const size_t offset = size_t{row} * 16 * AlignedWidth + col * 16;
      block.ZeroSad = BlockDifference(current + offset, pitch, reference + offset, pitch);
      block.Activity = BlockActivity16x16_SSE2(current + offset, pitch);
      if (block.Activity >= seedActivity && block.ZeroSad <= kSeedMaxZeroSad && col >= kSeedBorder &&
          col + kSeedBorder < BlockCols && row >= kSeedBorder && row + kSeedBorder < BlockRows) {
        SeedCol = col;
        SeedRow = row;
        seedActivity = block.Activity;
      }
    }
}

void CDeShaky::RestartBlockSearch() {
  // One clear per frame: a fresh stamp per block then makes the entries of
  // earlier blocks stale without clearing the table again.
  StampCounter = 0;
  std::memset(VisitTable, 0, sizeof(uint32_t) * (4 * SearchRange * SearchRange + 1));
  for (uint32_t i = 0; i < BlockCount; ++i) MotionField[i].Flags = 0;
}

void CDeShaky::SearchFieldBlock(const uint8_t* reference, const uint8_t* current, uint32_t index,
                                Sweep sweep) {
  const uint32_t col = index % BlockCols, row = index / BlockCols;
  // The block's own position costs its ZeroSad, known already.
  ++StampCounter;
  VisitTable[VisitEntry(0, 0)] = StampCounter;
  GatherNeighbourCandidates(col, row, sweep);
  int32_t mvX = 0, mvY = 0;
  SearchBlock(reference, current, static_cast<int32_t>(col * 16), static_cast<int32_t>(row * 16), index, &mvX,
              &mvY);
  MotionField[index].MvX = mvX;
  MotionField[index].MvY = mvY;
  MotionField[index].Flags |= BLOCK_MOTION_SEARCHED;
}

void CDeShaky::GatherNeighbourCandidates(uint32_t col, uint32_t row, Sweep sweep) {
  CandidateCount = 0;
  CandidateSpread = 0;
  const uint32_t index = row * BlockCols + col;
  auto addIfSearched = [&](uint32_t neighbour) {
    if (MotionField[neighbour].Flags & BLOCK_MOTION_SEARCHED) AppendCandidate(MotionField[neighbour]);
  };
  // The neighbours the sweep has passed already.
  if (sweep == Sweep::Forward) {
    if (col > 0) addIfSearched(index - 1);
    if (row > 0) addIfSearched(index - BlockCols);
    if (row > 0 && col + 1 < BlockCols) addIfSearched(index - BlockCols + 1);
  } else {
    if (col + 1 < BlockCols) addIfSearched(index + 1);
    if (row + 1 < BlockRows) addIfSearched(index + BlockCols);
    if (row + 1 < BlockRows && col > 0) addIfSearched(index + BlockCols - 1);
  }
}

void CDeShaky::AppendCandidate(const BlockMotionRecord& record) {
  CandidateList[CandidateCount][0] = record.MvX;
  CandidateList[CandidateCount][1] = record.MvY;
  ++CandidateCount;
  CandidateSpread = std::max(CandidateSpread, std::abs(record.MvX) + std::abs(record.MvY));
}

void CDeShaky::ProjectMotionField() {
  // Each block's centre carried one frame further along its motion lands on
  // the block it predicts in the next frame; of several, the best match
  // wins, of equal ones the earlier block.
  for (uint32_t i = 0; i < BlockCount; ++i) MotionProjection[i].Flags = BLOCK_MOTION_UNRELIABLE;
  for (uint32_t i = 0; i < BlockCount; ++i) {
    const BlockMotionRecord& source = MotionField[i];
    if (source.Flags & BLOCK_MOTION_UNRELIABLE) continue;
    const int32_t x = static_cast<int32_t>(i % BlockCols) * 16, y = static_cast<int32_t>(i / BlockCols) * 16;
    const int32_t targetCol = ProjectedCell(x + 8 - source.MvX), targetRow = ProjectedCell(y + 8 - source.MvY);
    if (targetCol < 0 || targetRow < 0 || targetCol >= static_cast<int32_t>(BlockCols) ||
        targetRow >= static_cast<int32_t>(BlockRows))
      continue;
    BlockMotionRecord& target = MotionProjection[targetRow * BlockCols + targetCol];
    if ((target.Flags & BLOCK_MOTION_UNRELIABLE) || source.BestSad < target.BestSad) {
      target.Flags = 0;  // something landed here
      target.MvX = source.MvX;
      target.MvY = source.MvY;
      target.BestSad = source.BestSad;
    }
  }
}

void CDeShaky::SearchBlock(const uint8_t* reference, const uint8_t* current, int32_t x, int32_t y,
                           uint32_t index, int32_t* outX, int32_t* outY) {
  BlockMotionRecord& record = MotionField[index];
  const uint32_t zeroCost = record.ZeroSad;
  // A still block among still neighbours stays still without a search.
  if (CandidateSpread <= 0 && zeroCost < kZeroShortcutSad) {
    *outX = *outY = 0;
    record.BestSad = zeroCost;
    return;
  }
  // The motion projected from the previous frame is one more candidate.
  const BlockMotionRecord& projected = MotionProjection[index];
  if (!(projected.Flags & BLOCK_MOTION_UNRELIABLE) && CandidateCount < static_cast<int32_t>(kMaxCandidates))
    AppendCandidate(projected);
  const int32_t pitch = static_cast<int32_t>(AlignedWidth);
  const WindowSearch search{current + size_t(y) * AlignedWidth + x,
                           reference,
                           pitch,
                           x,
                           y,
                           std::max(0, x - kSearchRadius),
                           std::min(x + kSearchRadius, pitch - 16),
                           std::max(0, y - kSearchRadius),
                           std::min(y + kSearchRadius, static_cast<int32_t>(AlignedHeight) - 16),
                           VisitTable,
                           StampCounter};
  // Candidates count only when some of them move enough to matter.
  SearchPosition best{x, y, zeroCost};
  if (CandidateSpread > kCandidateMinMagnitude && CandidateCount > 0)
    best = BestCandidate(search, CandidateList, CandidateCount, best);
  StepEnd end;
  do {
    end = TakeStep(search, best);
  } while (end == StepEnd::Moved);
  record.BestSad = best.Cost;
  if (end == StepEnd::Settled && best.Cost > kUnreliableSad) record.Flags |= BLOCK_MOTION_UNRELIABLE;
  *outX = best.X - x;
  *outY = best.Y - y;
}

}  // namespace TalZorvex
