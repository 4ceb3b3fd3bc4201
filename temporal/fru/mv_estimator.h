// The frame-rate up-converter's hierarchical motion estimator: for each new
// picture, block vector fields in both directions at full and half size
// against the picture before it, a dominant vector, the rectangle inside a
// dark border, and a verdict (the motion mode) on the pair.
#pragma once

#include <cstdint>

#include "temporal/fru/mv_plane.h"

namespace TalZorvex {

// The estimator's verdict on a pair, the result of EstimateFrame.
enum : int32_t {
  MV_MODE_FIRST_FRAME = -1,  // first picture of a sequence: only loaded
  MV_MODE_NORMAL = 0,        // some vector component lies beyond +-4
  MV_MODE_SCENE_CUT = 1,     // the two pictures are unrelated
  MV_MODE_UNRELIABLE = 2,    // too many bad matches, or the directions disagree
  MV_MODE_SMALL_MOTION = 3,  // no vector component beyond +-4
};

// Direction argument of the level operations.
enum : int32_t {
  DIR_BACKWARD = 0,  // the Backward fields
  DIR_FORWARD = 1,   // the Forward fields
};

// The mode thresholds of a block grid: counts of bad records above which a
// pair is a scene cut (T1), unreliable by its costs (T2) or by disagreement
// of the directions (T3).
struct MotionThresholds {
  int32_t T1;
  int32_t T2;
  int32_t T3;
};
MotionThresholds ModeThresholds(int32_t blockCols, int32_t blockRows);

class MVEstimator {
 public:
  // Builds an estimator for pictures of width x height (each at least 2)
  // with blocks of blockSize (8 or 16) and search range `range`; null when
  // the size is unusable or an allocation fails. Every buffer is allocated
  // and filled here, so estimating a frame allocates nothing.
  static MVEstimator* Create(int32_t pitch, int32_t width, int32_t height, int32_t blockSize,
                             int32_t range);
  // Frees the pyramids, the tables and the estimator; null does nothing.
  static void Destroy(MVEstimator* estimator);

  // Back to the constructed state, keeping the buffers: the next picture
  // starts a new sequence.
  void Reset();

  // Measures the next picture against the one before it and returns the
  // motion mode. The chroma planes are read at chromaPitch: half the luma
  // pitch in the engine's own pictures, but a source may carry its own.
  int32_t EstimateFrame(const uint8_t* y, int32_t pitch, const uint8_t* u, const uint8_t* v,
                        int32_t chromaPitch);

  // ---- The frame flow ----
  void DetectBlackBorders(const uint8_t* y, int32_t pitch);
  void SetupLevel(int32_t level, int32_t direction, MVPyramid* a, MVPyramid* b);
  void EstimateLevel(int32_t level, int32_t direction, MVPyramid* a, MVPyramid* b);
  void CrossCheckDirections(int32_t level, MVPyramid* a, MVPyramid* b, int32_t direction);
  void SmoothField(int32_t direction, MVPyramid* p, MVPyramid* q);
  int32_t ClassifyMotion(MVPyramid* older, MVPyramid* newer);
  bool FindDominantVector(const MVFrame* f);

  // ---- The predictive search of one field ----
  void SearchBlocks(const MVFrame* frame, const MVFrame* other, const MVFrame* coarse);
  void SearchBlock(const MVFrame* frame, const MVFrame* other, int32_t i, int32_t w, int32_t h,
                   const MVFrame* coarse);
  void GatherCoarsePredictors(const MVFrame* coarse, int32_t bx, int32_t by);
  void GatherNeighbourPredictors(int32_t bx, int32_t by, int32_t w);
  // The block being searched is `block`: its frame, the other frame, its
  // pixel origin and its size.
  void TryCandidate(const BlockMatchArgs& block, int32_t mx, int32_t my);
  // One of the fixed candidates (zero, dominant, predictor): no penalty, a
  // surcharge of bias / 256 of its cost instead.
  void TryFixedCandidate(const BlockMatchArgs& block, int32_t mx, int32_t my, int32_t bias);
  void DiamondSearch(const MVFrame* frame, const MVFrame* other, int32_t i, int32_t w, int32_t h);
  static bool SameMotionVector(const MVBlockRecord& a, const MVBlockRecord& b) {
    return a.MvX == b.MvX && a.MvY == b.MvY;
  }

  // True when (mx, my) lies inside the search window, which the Visited
  // table covers; the range is tested before the table is read.
  bool InRange(int32_t mx, int32_t my) const {
    return mx > -Range && mx < Range && my > -Range && my < Range;
  }
  uint32_t& VisitedEntry(int32_t mx, int32_t my) {
    return Visited[(my + Range) * (2 * Range + 1) + (mx + Range)];
  }

  MVEstimator(const MVEstimator&) = delete;
  MVEstimator& operator=(const MVEstimator&) = delete;

  MVPyramid* PrevPyramid = nullptr;  // the older picture of the pair
  MVPyramid* CurPyramid = nullptr;   // the newest picture
  int32_t LevelCount = MVPyramid::kLevelCount;
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t SourcePitch = 0;
  int32_t PadX = 0;
  int32_t PadY = 0;
  uint8_t FirstFrame = 1;
  int32_t LevelCols = 0;  // grid of the level being processed
  int32_t LevelRows = 0;
  int32_t LevelBlocks = 0;
  int32_t BlockW = 0;
  int32_t BlockH = 0;
  uint8_t MedianPredictor = 0;
  // The coarsest level takes the spatial median as its predictor: its coarse
  // predictor would only pull every vector toward zero.
  int32_t MedianLevel = MVPyramid::kLevelCount;
  int32_t Range = 0;
  uint32_t BestCost = MV_NO_MATCH;
  MVBlockRecord Best = {};
  MVBlockRecord* Field = nullptr;
  MVBlockRecord* TemporalField = nullptr;
  MVBlockRecord* CoarseField = nullptr;
  int16_t DominantX = 0;
  int16_t DominantY = 0;
  MVBlockRecord Candidates[10] = {};
  MVBlockRecord CoarsePredictor = {};
  MVBlockRecord Predictor = {};
  uint32_t* Visited = nullptr;  // (2R + 1)^2 stamps, row MvY + R, column MvX + R
  uint32_t VisitStamp = 0;
  int32_t ZeroBias = 50;
  int32_t GlobalBias = 50;
  int32_t LevelLambda = 0;
  int32_t Lambda = 0;
  int32_t SadRef = 0;
  int32_t BorderLeft = 0;    // first picture column inside the dark border
  int32_t BorderTop = 0;
  int32_t BorderRight = 0;   // last picture column inside it (inclusive)
  int32_t BorderBottom = 0;
  uint8_t BorderValid = 0;
  uint8_t DominantFound = 0;

 private:
  MVEstimator() = default;
  ~MVEstimator();

  // Work arrays of FindDominantVector and SmoothField, sized at creation.
  int32_t* Histogram_ = nullptr;       // (2R + 1)^2 bins
  MVBlockRecord* FieldCopy_ = nullptr; // one level-0 field
};

}  // namespace TalZorvex
