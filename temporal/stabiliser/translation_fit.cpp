// The stabiliser's global translation: the blocks fit to take part, the
// dominant group of agreeing vectors, and up to three modes of their
// vectors blended by support.
#include <cmath>
#include <cstdlib>
#include <vector>

#include "temporal/stabiliser/deshaky.h"

namespace TalZorvex {

namespace {

constexpr uint32_t kBorderBlocks = 2;
constexpr int32_t kGroupDistance = 2;
constexpr int kModes = 3;
constexpr float kStartRadius = 256.0f;
constexpr float kRadiusShrink = 0.8f;
constexpr float kEndRadius = 1.0f;
constexpr float kSupportRadius2 = 16.0f;
constexpr uint32_t kDampShare = 5;
constexpr float kLeastComponent = 0.5f;

// The block a position falls in along one axis, truncating toward zero, or
// -1 outside a grid of n.
int32_t CellOf(int32_t v, uint32_t n) {
  const int32_t c = v / 16;  // -15 .. -1 give 0
  return c >= 0 && c < static_cast<int32_t>(n) ? c : -1;
}

}  // namespace

void CDeShaky::SelectFitBlocks() {
  uint64_t sum = 0;
  uint32_t count = 0;
  const bool inner = BlockCols > 2 * kBorderBlocks && BlockRows > 2 * kBorderBlocks;
  for (uint32_t i = 0; i < BlockCount; ++i) {
    const uint32_t col = i % BlockCols, row = i / BlockCols;
    FitVectors[i][0] = MotionField[i].MvX;
    FitVectors[i][1] = MotionField[i].MvY;
    FitMask[i] = inner && col >= kBorderBlocks && col + kBorderBlocks < BlockCols && row >= kBorderBlocks &&
                 row + kBorderBlocks < BlockRows;
    if (FitMask[i] && (MotionField[i].Flags & BLOCK_MOTION_UNRELIABLE)) FitMask[i] = 0;
    if (FitMask[i]) {
      sum += MotionField[i].Activity;
      ++count;
    }
  }
  const uint64_t mean = count ? sum / count : 0;
  for (uint32_t i = 0; i < BlockCount; ++i) {
    if (FitMask[i] && MotionField[i].Activity < mean) FitMask[i] = 0;
  }
}

int32_t CDeShaky::FitTranslation(float* tx, float* ty, uint32_t refit) {
  int32_t result = 1;
  if (!refit) {
    const std::vector<uint8_t> selection(FitMask, FitMask + BlockCount);
    // 1. Where the last dominant group's blocks have moved to.
    std::vector<uint8_t> marked(BlockCount, 0);
    if (HavePrevFit) {
      for (uint32_t i = 0; i < BlockCount; ++i) {
        if (DominantMask[i] != 1) continue;
        const int32_t x = static_cast<int32_t>(i % BlockCols) * 16, y = static_cast<int32_t>(i / BlockCols) * 16;
        const int32_t c = CellOf(x + 8 + PrevVectors[i][0], BlockCols);
        const int32_t r = CellOf(y + 8 + PrevVectors[i][1], BlockRows);
        if (c >= 0 && r >= 0) marked[r * BlockCols + c] = 1;
      }
    }
    // 2. One raster pass: a block joins the nearest agreeing neighbour's group.
    std::vector<uint32_t> label(BlockCount);
    uint32_t labels = 0;
    for (uint32_t i = 0; i < BlockCount; ++i) {
      const uint32_t col = i % BlockCols, row = i / BlockCols;
      int32_t bestDistance = -1;
      uint32_t bestLabel = 0;
      auto compare = [&](uint32_t j) {
        const int32_t d = std::abs(FitVectors[i][0] - FitVectors[j][0]) + std::abs(FitVectors[i][1] - FitVectors[j][1]);
        if (bestDistance < 0 || d < bestDistance) {
          bestDistance = d;
          bestLabel = label[j];
        }
      };
      if (row > 0 && col > 0) compare(i - BlockCols - 1);
      if (row > 0) compare(i - BlockCols);
      if (row > 0 && col + 1 < BlockCols) compare(i - BlockCols + 1);
      if (col > 0) compare(i - 1);
      label[i] = bestDistance >= 0 && bestDistance <= kGroupDistance ? bestLabel : labels++;
    }
    auto dominant = [&](bool onlyMarked) {
      // 3, 4. The label with the most votes, the lowest of equal ones.
      std::vector<uint32_t> votes(labels ? labels : 1, 0);
      for (uint32_t i = 0; i < BlockCount; ++i) {
        if (!onlyMarked || marked[i]) ++votes[label[i]];
      }
      uint32_t winner = 0;
      for (uint32_t l = 1; l < votes.size(); ++l) {
        if (votes[l] > votes[winner]) winner = l;
      }
      // 5. The group becomes the fit set.
      uint32_t g = 0;
      for (uint32_t i = 0; i < BlockCount; ++i) {
        const bool in = label[i] == winner;
        FitMask[i] = in;
        DominantMask[i] = in;
        g += in;
      }
      return g;
    };
    uint32_t g = dominant(HavePrevFit == 1);
    // 6. The previous group is lost: every block votes.
    if (HavePrevFit == 1 && g < BlockCount / 3) {
      HavePrevFit = 0;
      g = dominant(false);
    }
    // 7.
    if (HavePrevFit == 1) {
      result = 2;
    } else if (g >= BlockCount / 3) {
      result = static_cast<int32_t>(g);
    } else {
      for (uint32_t i = 0; i < BlockCount; ++i) FitMask[i] = selection[i];
      result = 1;
    }
  }

  // Stage B: up to three modes by mean shift with a shrinking radius.
  std::vector<uint8_t> available(FitMask, FitMask + BlockCount);
  float modeX[kModes] = {}, modeY[kModes] = {};
  uint32_t support[kModes] = {};
  int found = 0;
  std::vector<float> vx, vy;
  for (; found < kModes; ++found) {
    vx.clear();
    vy.clear();
    for (uint32_t i = 0; i < BlockCount; ++i) {
      if (!available[i]) continue;
      vx.push_back(static_cast<float>(FitVectors[i][0]));
      vy.push_back(static_cast<float>(FitVectors[i][1]));
    }
    if (vx.empty()) break;
    float mx = 0, my = 0, r = kStartRadius;
    size_t previous = vx.size();
    while (r > kEndRadius) {
      float sx = 0, sy = 0;
      size_t c = 0;
      const float r2 = r * r;
      for (size_t k = 0; k < vx.size(); ++k) {
        const float dx = vx[k] - mx, dy = vy[k] - my;
        if (dx * dx + dy * dy < r2) {
          sx += vx[k];
          sy += vy[k];
          ++c;
        }
      }
      if (c > 0) {
        mx = sx / static_cast<float>(c);
        my = sy / static_cast<float>(c);
      }
      if (c <= previous) {
        r = kRadiusShrink * r;
        previous = 0;
      } else {
        previous = c;
      }
    }
    modeX[found] = mx;
    modeY[found] = my;
    for (uint32_t i = 0; i < BlockCount; ++i) {
      if (!available[i]) continue;
      const float dx = static_cast<float>(FitVectors[i][0]) - mx, dy = static_cast<float>(FitVectors[i][1]) - my;
      if (dx * dx + dy * dy < kSupportRadius2) {
        ++support[found];
        available[i] = 0;
      }
    }
  }
  if (found == 0) {
    *tx = *ty = 0;
    HavePrevFit = 0;
    return 0;
  }

  // Stage C: modes far weaker than the first are damped, then blended.
  const uint32_t q = support[0] / kDampShare;
  uint32_t total = 0;
  for (int j = 0; j < found; ++j) {
    if (support[j] < q) {
      const double ratio = static_cast<double>(support[j]) / q;
      support[j] = static_cast<uint32_t>(support[j] * ratio * ratio);
    }
    total += support[j];
  }
  float x = modeX[0], y = modeY[0];
  if (total > 0) {
    x = y = 0;
    for (int j = 0; j < found; ++j) {
      const float w = static_cast<float>(support[j]) / static_cast<float>(total);
      x += w * modeX[j];
      y += w * modeY[j];
    }
  }
  *tx = std::fabs(x) < kLeastComponent ? 0.0f : x;
  *ty = std::fabs(y) < kLeastComponent ? 0.0f : y;
  for (uint32_t i = 0; i < BlockCount; ++i) {
    PrevVectors[i][0] = FitVectors[i][0];
    PrevVectors[i][1] = FitVectors[i][1];
  }
  HavePrevFit = 1;
  return result;
}

}  // namespace TalZorvex
