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
// -1 outside a grid of cells blocks.
int32_t CellOf(int32_t position, uint32_t cells) {
  const int32_t cell = position / 16;  // -15 .. -1 give 0
  return cell >= 0 && cell < static_cast<int32_t>(cells) ? cell : -1;
}

// The clusters of the fit set's vectors, strongest first, and how many
// blocks support each.
struct TranslationModes {
  float X[kModes] = {};
  float Y[kModes] = {};
  uint32_t Support[kModes] = {};
  int Found = 0;
};

struct ModeCentre {
  float X;
  float Y;
};

// Mean shift from (0, 0) with a radius that shrinks whenever the inlier
// count stops growing; the first pass takes every vector.
ModeCentre ShiftToMode(const std::vector<float>& vx, const std::vector<float>& vy) {
  float centreX = 0, centreY = 0, radius = kStartRadius;
  size_t previous = vx.size();
  while (radius > kEndRadius) {
    float sumX = 0, sumY = 0;
    size_t inliers = 0;
    const float radius2 = radius * radius;
    for (size_t k = 0; k < vx.size(); ++k) {
      const float dx = vx[k] - centreX, dy = vy[k] - centreY;
      if (dx * dx + dy * dy < radius2) {
        sumX += vx[k];
        sumY += vy[k];
        ++inliers;
      }
    }
    if (inliers > 0) {
      centreX = sumX / static_cast<float>(inliers);
      centreY = sumY / static_cast<float>(inliers);
    }
    if (inliers <= previous) {
      radius = kRadiusShrink * radius;
      previous = 0;
    } else {
      previous = inliers;
    }
  }
  return ModeCentre{centreX, centreY};
}

// Up to three modes of the vectors of the blocks in fitMask: each mode
// takes the blocks near it away from the next one's search.
TranslationModes FindModes(const int32_t (*vectors)[2], const uint8_t* fitMask, uint32_t blockCount) {
  TranslationModes modes;
  std::vector<uint8_t> available(fitMask, fitMask + blockCount);
  std::vector<float> vx, vy;
  for (; modes.Found < kModes; ++modes.Found) {
    vx.clear();
    vy.clear();
    for (uint32_t i = 0; i < blockCount; ++i) {
      if (!available[i]) continue;
      vx.push_back(static_cast<float>(vectors[i][0]));
      vy.push_back(static_cast<float>(vectors[i][1]));
    }
    if (vx.empty()) break;
    const ModeCentre centre = ShiftToMode(vx, vy);
    const int found = modes.Found;
    modes.X[found] = centre.X;
    modes.Y[found] = centre.Y;
    for (uint32_t i = 0; i < blockCount; ++i) {
      if (!available[i]) continue;
      const float dx = static_cast<float>(vectors[i][0]) - centre.X;
      const float dy = static_cast<float>(vectors[i][1]) - centre.Y;
      if (dx * dx + dy * dy < kSupportRadius2) {
        ++modes.Support[found];
        available[i] = 0;
      }
    }
  }
  return modes;
}

// The modes blended by support, modes far weaker than the first damped so
// that a few stray blocks barely pull the result; components below half a
// pixel are no motion.
void BlendModes(TranslationModes& modes, float* tx, float* ty) {
  const uint32_t dampBelow = modes.Support[0] / kDampShare;
  uint32_t total = 0;
  for (int j = 0; j < modes.Found; ++j) {
    uint32_t& support = modes.Support[j];
    if (support < dampBelow) {
      const double ratio = static_cast<double>(support) / dampBelow;
      support = static_cast<uint32_t>(support * ratio * ratio);
    }
    total += support;
  }
  float blendX = modes.X[0], blendY = modes.Y[0];
  if (total > 0) {
    blendX = blendY = 0;
    for (int j = 0; j < modes.Found; ++j) {
      const float weight = static_cast<float>(modes.Support[j]) / static_cast<float>(total);
      blendX += weight * modes.X[j];
      blendY += weight * modes.Y[j];
    }
  }
  *tx = std::fabs(blendX) < kLeastComponent ? 0.0f : blendX;
  *ty = std::fabs(blendY) < kLeastComponent ? 0.0f : blendY;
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
  // A refit takes the selection SelectFitBlocks has just made.
  const int32_t fitSet = refit ? FIT_SELECTION : ChooseDominantGroup();
  TranslationModes modes = FindModes(FitVectors, FitMask, BlockCount);
  if (modes.Found == 0) {
    *tx = *ty = 0;
    HavePrevFit = 0;
    return FIT_NO_VECTOR;
  }
  BlendModes(modes, tx, ty);
  // The next frame's grouping follows where this frame's blocks move.
  for (uint32_t i = 0; i < BlockCount; ++i) {
    PrevVectors[i][0] = FitVectors[i][0];
    PrevVectors[i][1] = FitVectors[i][1];
  }
  HavePrevFit = 1;
  return fitSet;
}

int32_t CDeShaky::ChooseDominantGroup() {
  const std::vector<uint8_t> selection(FitMask, FitMask + BlockCount);
  std::vector<uint8_t> marked(BlockCount, 0);
  if (HavePrevFit) MarkPreviousGroupTargets(marked.data());
  std::vector<uint32_t> label(BlockCount);
  const uint32_t labels = LabelAgreeingGroups(label.data());
  // With a previous fit, the group its blocks have moved into.
  uint32_t groupSize = KeepDominantGroup(label.data(), labels, marked.data(), HavePrevFit == 1);
  // The previous group is lost: every block votes.
  if (HavePrevFit == 1 && groupSize < BlockCount / 3) {
    HavePrevFit = 0;
    groupSize = KeepDominantGroup(label.data(), labels, marked.data(), false);
  }
  if (HavePrevFit == 1) return FIT_GUIDED_GROUP;
  if (groupSize >= BlockCount / 3) return static_cast<int32_t>(groupSize);
  // No group large enough: the selection is fitted after all, the dominant
  // group still remembered.
  for (uint32_t i = 0; i < BlockCount; ++i) FitMask[i] = selection[i];
  return FIT_SELECTION;
}

void CDeShaky::MarkPreviousGroupTargets(uint8_t* marked) const {
  for (uint32_t i = 0; i < BlockCount; ++i) {
    if (DominantMask[i] != 1) continue;
    const int32_t x = static_cast<int32_t>(i % BlockCols) * 16, y = static_cast<int32_t>(i / BlockCols) * 16;
    const int32_t col = CellOf(x + 8 + PrevVectors[i][0], BlockCols);
    const int32_t row = CellOf(y + 8 + PrevVectors[i][1], BlockRows);
    if (col >= 0 && row >= 0) marked[row * BlockCols + col] = 1;
  }
}

uint32_t CDeShaky::LabelAgreeingGroups(uint32_t* label) const {
  // One raster pass: a block joins the group of its nearest neighbour
  // already labelled when their vectors agree, else starts a group.
  uint32_t labels = 0;
  for (uint32_t i = 0; i < BlockCount; ++i) {
    const uint32_t col = i % BlockCols, row = i / BlockCols;
    int32_t bestDistance = -1;
    uint32_t bestLabel = 0;
    auto compare = [&](uint32_t j) {
      const int32_t distance =
          std::abs(FitVectors[i][0] - FitVectors[j][0]) + std::abs(FitVectors[i][1] - FitVectors[j][1]);
      if (bestDistance < 0 || distance < bestDistance) {
        bestDistance = distance;
        bestLabel = label[j];
      }
    };
    if (row > 0 && col > 0) compare(i - BlockCols - 1);
    if (row > 0) compare(i - BlockCols);
    if (row > 0 && col + 1 < BlockCols) compare(i - BlockCols + 1);
    if (col > 0) compare(i - 1);
    label[i] = bestDistance >= 0 && bestDistance <= kGroupDistance ? bestLabel : labels++;
  }
  return labels;
}

uint32_t CDeShaky::KeepDominantGroup(const uint32_t* label, uint32_t labels, const uint8_t* marked,
                                     bool onlyMarked) {
  // The label with the most votes, the lowest of equal ones.
  std::vector<uint32_t> votes(labels ? labels : 1, 0);
  for (uint32_t i = 0; i < BlockCount; ++i) {
    if (!onlyMarked || marked[i]) ++votes[label[i]];
  }
  uint32_t winner = 0;
  for (uint32_t l = 1; l < votes.size(); ++l) {
    if (votes[l] > votes[winner]) winner = l;
  }
  // The group becomes the fit set, whatever the selection held.
  uint32_t groupSize = 0;
  for (uint32_t i = 0; i < BlockCount; ++i) {
    const bool in = label[i] == winner;
    FitMask[i] = in;
    DominantMask[i] = in;
    groupSize += in;
  }
  return groupSize;
}

}  // namespace TalZorvex
