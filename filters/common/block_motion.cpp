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
  bool Holds(int32_t px, int32_t py) const {
    return px >= MinX && px <= MaxX && py >= MinY && py <= MaxY;
  }
};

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

void SearchBlockMotion(const uint8_t* history, const uint8_t* current, BlockMotionRecord* field,
                       const BlockMotionRecord* projection, uint32_t* visitStamps, uint32_t wb,
                       uint32_t hb, int32_t currentPitch, int32_t historyPitch, int32_t x, int32_t y,
                       uint32_t index, int32_t* mvX, int32_t* mvY, int32_t* maxMagnitude,
                       int32_t* count, uint32_t stamp, int32_t (*candidates)[2]) {
  BlockMotionRecord& record = field[index];
  const uint8_t* block = current + static_cast<intptr_t>(y) * currentPitch + x;
  *mvX = 0;
  *mvY = 0;
  if (*maxMagnitude == 0 && record.ZeroSad < kZeroShortcutSad) {
    record.BestSad = record.ZeroSad;
    return;
  }
  const BlockMotionRecord& projected = projection[index];
  if (!(projected.Flags & BLOCK_MOTION_UNRELIABLE) && *count < static_cast<int32_t>(kMaxCandidates)) {
    candidates[*count][0] = projected.MvX;
    candidates[*count][1] = projected.MvY;
    ++*count;
    *maxMagnitude = std::max(*maxMagnitude, Magnitude(projected.MvX, projected.MvY));
  }
  const SearchWindow window = {std::max(x - kSearchRadius, 0),
                               std::min(x + kSearchRadius, static_cast<int32_t>(wb) - 16),
                               std::max(y - kSearchRadius, 0),
                               std::min(y + kSearchRadius, static_cast<int32_t>(hb) - 16)};
  uint32_t best = record.ZeroSad;
  int32_t bestX = x, bestY = y;

  // Evaluates a position once per block: false when outside the window or
  // already visited.
  auto visit = [&](int32_t px, int32_t py, uint32_t* sad) {
    if (!window.Holds(px, py)) return false;
    uint32_t& entry = visitStamps[static_cast<uint32_t>(px) + static_cast<uint32_t>(py) * wb];
    if (entry == stamp) return false;
    entry = stamp;
    *sad = Sad16x16Aligned_SSE2(block, currentPitch,
                                history + static_cast<intptr_t>(py) * historyPitch + px, historyPitch);
    return true;
  };

  uint32_t sad = 0;
  if (*maxMagnitude > kCandidateMinMagnitude) {
    for (int32_t i = 0; i < *count; ++i) {
      const int32_t px = x + candidates[i][0], py = y + candidates[i][1];
      if (visit(px, py, &sad) && sad < best) best = sad, bestX = px, bestY = py;
    }
  }

  static constexpr int32_t kSteps[4][2] = {{0, 1}, {-1, 0}, {1, 0}, {0, -1}};
  bool improved = true;
  while (improved) {
    improved = false;
    const int32_t cx = bestX, cy = bestY;
    for (const auto& step : kSteps) {
      const int32_t px = cx + step[0], py = cy + step[1];
      if (!visit(px, py, &sad) || sad >= best) continue;
      best = sad, bestX = px, bestY = py;
      if (sad < kZeroShortcutSad) {
        improved = false;
        break;
      }
      improved = true;
    }
  }
  *mvX = bestX - x;
  *mvY = bestY - y;
  record.BestSad = best;
  if (best > kUnreliableSad) record.Flags |= BLOCK_MOTION_UNRELIABLE;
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

void EstimateFrameMotion(const uint8_t* current, BlockMotionRecord* field, const uint8_t* history,
                         BlockMotionRecord* projection, uint32_t* visitStamps, uint32_t wb,
                         uint32_t hb, int32_t currentPitch, int32_t historyPitch) {
  const int32_t bw = static_cast<int32_t>(wb / 16), bh = static_cast<int32_t>(hb / 16);
  if (bw == 0 || bh == 0) return;
  auto blockAt = [](const uint8_t* plane, int32_t pitch, int32_t bx, int32_t by) {
    return plane + static_cast<intptr_t>(16 * by) * pitch + 16 * bx;
  };

  // Measure, and pick the seed: the most textured block that has not moved
  // much, well inside the picture; the later one on a tie.
  int32_t seed = -1;
  uint32_t seedThreshold = kUnreliableSad;
  for (int32_t by = 0; by < bh; ++by) {
    for (int32_t bx = 0; bx < bw; ++bx) {
      BlockMotionRecord& r = field[by * bw + bx];
      const uint8_t* block = blockAt(current, currentPitch, bx, by);
      r.ZeroSad = Sad16x16Aligned_SSE2(block, currentPitch, blockAt(history, historyPitch, bx, by),
                                       historyPitch);
      r.Activity = BlockActivity16x16_SSE2(block, currentPitch);
      if (r.Activity >= seedThreshold && r.ZeroSad <= kSeedMaxZeroSad && bx >= 2 && bx < bw - 2 &&
          by >= 2 && by < bh - 2) {
        seed = by * bw + bx;
        seedThreshold = r.Activity;
      }
    }
  }
  if (seed < 0) seed = (bh / 2) * bw + bw / 2;

  std::memset(visitStamps, 0, sizeof(uint32_t) * wb * hb);
  for (int32_t i = 0; i < bw * bh; ++i) field[i].Flags = 0;

  uint32_t stamp = 0xFFFFFFFFu;  // -1; each block gets the next value down
  // Searches one block with the searched ones among neighbours (dx, dy).
  auto search = [&](int32_t index, const int32_t (*neighbours)[2]) {
    const int32_t bx = index % bw, by = index / bw;
    const int32_t x = 16 * bx, y = 16 * by;
    --stamp;
    visitStamps[static_cast<uint32_t>(x) + static_cast<uint32_t>(y) * wb] = stamp;
    int32_t candidates[kMaxCandidates][2];
    int32_t count = 0, maxMagnitude = 0;
    for (int i = 0; i < 3; ++i) {
      const int32_t nx = bx + neighbours[i][0], ny = by + neighbours[i][1];
      if (nx < 0 || nx >= bw || ny < 0 || ny >= bh) continue;
      const BlockMotionRecord& n = field[ny * bw + nx];
      if (!(n.Flags & BLOCK_MOTION_SEARCHED)) continue;
      candidates[count][0] = n.MvX;
      candidates[count][1] = n.MvY;
      ++count;
      maxMagnitude = std::max(maxMagnitude, Magnitude(n.MvX, n.MvY));
    }
    int32_t mvX = 0, mvY = 0;
    SearchBlockMotion(history, current, field, projection, visitStamps, wb, hb, currentPitch,
                      historyPitch, x, y, static_cast<uint32_t>(index), &mvX, &mvY, &maxMagnitude,
                      &count, stamp, candidates);
    BlockMotionRecord& r = field[index];
    r.MvX = mvX;
    r.MvY = mvY;
    r.Flags |= BLOCK_MOTION_SEARCHED;
  };
  static constexpr int32_t kForward[3][2] = {{-1, 0}, {0, -1}, {1, -1}};
  static constexpr int32_t kBackward[3][2] = {{1, 0}, {0, 1}, {-1, 1}};
  for (int32_t i = seed; i < bw * bh; ++i) search(i, kForward);
  for (int32_t i = seed - 1; i >= 0; --i) search(i, kBackward);

  ProjectFrameMotion(field, projection, wb / 16, hb / 16);
}

}  // namespace TalZorvex
