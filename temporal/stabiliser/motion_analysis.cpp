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
int32_t ProjectedCell(int32_t c) {
  if (c < -1) return -1;
  return c < 0 ? 0 : c / 16;
}

}  // namespace

uint8_t DetectSceneCut(const uint8_t* a, const uint8_t* b, uint32_t w, uint32_t h) {
  uint64_t sum = 0;
  for (uint32_t y = 0; y < h; y += kSampleStep)
    for (uint32_t x = 0; x < w; x += kSampleStep) sum += std::abs(a[size_t{y} * w + x] - b[size_t{y} * w + x]);
  const uint64_t area = uint64_t{w} * h;
  const uint64_t d = 16 * sum / area;
  if (d <= kCutMinDifference) return 0;
  uint32_t ha[256] = {}, hb[256] = {};
  for (uint32_t y = 0; y < h; y += kSampleStep)
    for (uint32_t x = 0; x < w; x += kSampleStep) {
      ++ha[a[size_t{y} * w + x]];
      ++hb[b[size_t{y} * w + x]];
    }
  uint64_t s = 0;
  for (int v = 0; v < 256; ++v) s += ha[v] > hb[v] ? ha[v] - hb[v] : hb[v] - ha[v];
  return s * d * kCutHistogramScale / area > kCutHistogramLimit ? 1 : 0;
}

void CDeShaky::EstimateBlockMotion(const FrameRingSlot& reference, const FrameRingSlot& current) {
  const int32_t pitch = static_cast<int32_t>(AlignedWidth);
  const uint8_t* ref = reference.Y;
  const uint8_t* cur = current.Y;
  // 1. Zero-motion difference and texture of every block; the seed is the
  // most textured still block away from the borders.
  uint32_t threshold = kUnreliableSad;
  for (uint32_t row = 0; row < BlockRows; ++row)
    for (uint32_t col = 0; col < BlockCols; ++col) {
      BlockMotionRecord& b = MotionField[row * BlockCols + col];
      const size_t offset = size_t{row} * 16 * AlignedWidth + col * 16;
      b.ZeroSad = BlockDifference(cur + offset, pitch, ref + offset, pitch);
      b.Activity = BlockActivity16x16_SSE2(cur + offset, pitch);
      if (b.Activity >= threshold && b.ZeroSad <= kSeedMaxZeroSad && col >= kSeedBorder &&
          col + kSeedBorder < BlockCols && row >= kSeedBorder && row + kSeedBorder < BlockRows) {
        SeedCol = col;
        SeedRow = row;
        threshold = b.Activity;
      }
    }
  // 2. A fresh stamp per block makes the table's entries from earlier
  // blocks stale without clearing it.
  StampCounter = 0;
  std::memset(VisitTable, 0, sizeof(uint32_t) * (4 * SearchRange * SearchRange + 1));
  for (uint32_t i = 0; i < BlockCount; ++i) MotionField[i].Flags = 0;

  auto searched = [&](uint32_t col, uint32_t row) -> const BlockMotionRecord* {
    const BlockMotionRecord& r = MotionField[row * BlockCols + col];
    return (r.Flags & BLOCK_MOTION_SEARCHED) ? &r : nullptr;
  };
  auto visit = [&](uint32_t col, uint32_t row, bool forward) {
    ++StampCounter;
    VisitTable[VisitEntry(0, 0)] = StampCounter;
    CandidateCount = 0;
    CandidateSpread = 0;
    auto add = [&](const BlockMotionRecord* r) {
      if (!r) return;
      CandidateList[CandidateCount][0] = r->MvX;
      CandidateList[CandidateCount][1] = r->MvY;
      ++CandidateCount;
      CandidateSpread = std::max(CandidateSpread, std::abs(r->MvX) + std::abs(r->MvY));
    };
    if (forward) {
      if (col > 0) add(searched(col - 1, row));
      if (row > 0) add(searched(col, row - 1));
      if (row > 0 && col + 1 < BlockCols) add(searched(col + 1, row - 1));
    } else {
      if (col + 1 < BlockCols) add(searched(col + 1, row));
      if (row + 1 < BlockRows) add(searched(col, row + 1));
      if (row + 1 < BlockRows && col > 0) add(searched(col - 1, row + 1));
    }
    const uint32_t index = row * BlockCols + col;
    int32_t mx = 0, my = 0;
    SearchBlock(ref, cur, static_cast<int32_t>(col * 16), static_cast<int32_t>(row * 16), index, &mx, &my);
    MotionField[index].MvX = mx;
    MotionField[index].MvY = my;
    MotionField[index].Flags |= BLOCK_MOTION_SEARCHED;
  };
  // 3, 4. Forward from the seed, then backward from the block before it.
  const uint32_t seed = SeedRow * BlockCols + SeedCol;
  for (uint32_t i = seed; i < BlockCount; ++i) visit(i % BlockCols, i / BlockCols, true);
  for (uint32_t i = seed; i-- > 0;) visit(i % BlockCols, i / BlockCols, false);

  // 6. Each block's centre carried one frame further along its motion
  // lands on the block it predicts in the next frame.
  for (uint32_t i = 0; i < BlockCount; ++i) MotionProjection[i].Flags = BLOCK_MOTION_UNRELIABLE;
  for (uint32_t i = 0; i < BlockCount; ++i) {
    const BlockMotionRecord& s = MotionField[i];
    if (s.Flags & BLOCK_MOTION_UNRELIABLE) continue;
    const int32_t x = static_cast<int32_t>(i % BlockCols) * 16, y = static_cast<int32_t>(i / BlockCols) * 16;
    const int32_t tc = ProjectedCell(x + 8 - s.MvX), tr = ProjectedCell(y + 8 - s.MvY);
    if (tc < 0 || tr < 0 || tc >= static_cast<int32_t>(BlockCols) || tr >= static_cast<int32_t>(BlockRows)) continue;
    BlockMotionRecord& t = MotionProjection[tr * BlockCols + tc];
    if ((t.Flags & BLOCK_MOTION_UNRELIABLE) || s.BestSad < t.BestSad) {
      t.Flags = 0;
      t.MvX = s.MvX;
      t.MvY = s.MvY;
      t.BestSad = s.BestSad;
    }
  }
}

void CDeShaky::SearchBlock(const uint8_t* reference, const uint8_t* current, int32_t x, int32_t y,
                           uint32_t index, int32_t* outX, int32_t* outY) {
  BlockMotionRecord& rec = MotionField[index];
  const int32_t pitch = static_cast<int32_t>(AlignedWidth);
  const uint8_t* block = current + size_t(y) * AlignedWidth + x;
  const uint32_t z = rec.ZeroSad;
  // 1. A still block among still neighbours.
  if (CandidateSpread <= 0 && z < kZeroShortcutSad) {
    *outX = *outY = 0;
    rec.BestSad = z;
    return;
  }
  // 2. The motion projected from the previous frame.
  const BlockMotionRecord& projected = MotionProjection[index];
  if (!(projected.Flags & BLOCK_MOTION_UNRELIABLE) && CandidateCount < 4) {
    CandidateList[CandidateCount][0] = projected.MvX;
    CandidateList[CandidateCount][1] = projected.MvY;
    ++CandidateCount;
    CandidateSpread = std::max(CandidateSpread, std::abs(projected.MvX) + std::abs(projected.MvY));
  }
  // 3. Every match lies inside the aligned area.
  const int32_t minX = std::max(0, x - kSearchRadius), maxX = std::min(x + kSearchRadius, pitch - 16);
  const int32_t minY = std::max(0, y - kSearchRadius),
                maxY = std::min(y + kSearchRadius, static_cast<int32_t>(AlignedHeight) - 16);
  auto inside = [&](int32_t px, int32_t py) { return px >= minX && px <= maxX && py >= minY && py <= maxY; };
  auto cost = [&](int32_t px, int32_t py) {
    return BlockDifference(block, pitch, reference + size_t(py) * AlignedWidth + px, pitch);
  };
  auto fresh = [&](int32_t px, int32_t py) {
    uint32_t& stamp = VisitTable[VisitEntry(px - x, py - y)];
    if (stamp == StampCounter) return false;
    stamp = StampCounter;
    return true;
  };
  // 4, 5. The candidates, no early acceptance.
  int32_t bx = x, by = y;
  uint32_t best = z;
  if (CandidateSpread > kCandidateMinMagnitude && CandidateCount > 0) {
    for (int32_t i = 0; i < CandidateCount; ++i) {
      const int32_t px = x + CandidateList[i][0], py = y + CandidateList[i][1];
      if (!inside(px, py) || !fresh(px, py)) continue;
      const uint32_t d = cost(px, py);
      if (d < best) {
        best = d;
        bx = px;
        by = py;
      }
    }
  }
  // 6. Step search: a step must beat the position it leaves by more than
  // the penalty, the first one by more than twice the penalty.
  static constexpr int32_t kSteps[4][2] = {{0, 1}, {-1, 0}, {1, 0}, {0, -1}};
  for (;;) {
    const uint32_t e = best;
    uint32_t threshold = best > kStepPenalty ? best - kStepPenalty : best;
    bool moved = false;
    int32_t nx = 0, ny = 0;
    for (const auto& step : kSteps) {
      const int32_t px = bx + step[0], py = by + step[1];
      if (!inside(px, py) || !fresh(px, py)) continue;
      const uint32_t s = cost(px, py) + kStepPenalty;
      if (s >= threshold) continue;
      if (s < kZeroShortcutSad) {
        *outX = px - x;
        *outY = py - y;
        rec.BestSad = s;
        return;
      }
      threshold = s;
      nx = px;
      ny = py;
      moved = true;
    }
    if (!moved) {
      rec.BestSad = e;
      if (e > kUnreliableSad) rec.Flags |= BLOCK_MOTION_UNRELIABLE;
      break;
    }
    bx = nx;
    by = ny;
    best = threshold;
  }
  *outX = bx - x;
  *outY = by - y;
}

}  // namespace TalZorvex
