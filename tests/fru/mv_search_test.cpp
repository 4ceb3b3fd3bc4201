// The predictive block search on hand-made pairs: the penalty and the
// surcharges, the penalty weight's adaptation, the coarse and neighbour
// predictors, the search window, the no-match records and the 2x2 groups.
#include <gtest/gtest.h>

#include <cstdint>

#include "fru/fru_fixtures.h"
#include "temporal/fru/mv_estimator.h"

namespace TalZorvex {
namespace {

using fru_test::EstimatorPtr;
using fru_test::Picture;
using fru_test::Scene;

// An estimator whose two pyramids hold `older` and `newer`, set up for the
// forward search of level 0 (the older picture's blocks into the newer one).
class Search : public ::testing::Test {
 protected:
  void Prepare(const Picture& older, const Picture& newer, int32_t block, int32_t range = 32) {
    e_.reset(MVEstimator::Create(older.pitch, older.width, older.height, block, range));
    ASSERT_TRUE(e_);
    e_->PrevPyramid->Load(older.y.data(), older.u.data(), older.v.data(), older.pitch, older.pitch / 2);
    e_->CurPyramid->Load(newer.y.data(), newer.u.data(), newer.v.data(), newer.pitch, newer.pitch / 2);
    e_->SetupLevel(0, DIR_FORWARD, e_->PrevPyramid, e_->CurPyramid);
    prev_ = e_->PrevPyramid->Full;
    cur_ = e_->CurPyramid->Full;
  }
  // A fresh block: nothing tried, nothing found.
  void StartBlock() {
    ++e_->VisitStamp;
    e_->Best = {};
    e_->Best.Sad = e_->Best.CellSad = MV_NO_MATCH;
    e_->BestCost = MV_NO_MATCH;
    e_->Predictor = {};
  }
  // The 16x16 block at (x, y) of the older picture, matched into the newer.
  BlockMatchArgs Block(int32_t x, int32_t y) const { return {prev_, prev_, cur_, x, y, 16, 16}; }
  EstimatorPtr e_;
  const MVFrame* prev_ = nullptr;
  const MVFrame* cur_ = nullptr;
};

TEST_F(Search, PenaltyGrowsWithTheDistanceFromThePredictor) {
  Scene scene(160, 96, 1);
  Prepare(scene.View(128, 64, 10, 10), scene.View(128, 64, 7, 6), 16);  // content moves by (3, 4)
  StartBlock();
  e_->Lambda = 250;
  e_->TryCandidate(Block(16, 16), 3, 4);
  EXPECT_EQ(e_->Best.MvX, 3);
  EXPECT_EQ(e_->Best.MvY, 4);
  EXPECT_EQ(e_->Best.Sad, 0u);
  EXPECT_EQ(e_->BestCost, 24u);  // (25 x 250) >> 8
  // A tested vector costs nothing a second time, even when it would now win.
  e_->BestCost = 1000;
  e_->TryCandidate(Block(16, 16), 3, 4);
  EXPECT_EQ(e_->BestCost, 1000u);
}

TEST_F(Search, FixedCandidatesCarryASurchargeInsteadOfAPenalty) {
  Picture older(64, 64, 100), newer(64, 64, 101);  // cost 256 at the zero vector
  Prepare(older, newer, 16);
  StartBlock();
  e_->Lambda = 250;
  e_->TryFixedCandidate(Block(16, 16), 0, 0, e_->ZeroBias);
  EXPECT_EQ(e_->Best.Sad, 256u);
  EXPECT_EQ(e_->BestCost, 306u);  // 256 + (50 x 256) >> 8
  StartBlock();
  e_->TryFixedCandidate(Block(16, 16), 1, 0, 0);
  EXPECT_EQ(e_->BestCost, 256u);
}

TEST_F(Search, VectorsStayStrictlyInsideTheRange) {
  Scene scene(200, 64, 2);
  Prepare(scene.View(128, 32, 40, 0), scene.View(128, 32, 40, 0), 16, 32);
  struct Case {
    int32_t mx, my;
    bool tried;
  };
  // The dominant vector and the predictor may reach twice the range: the
  // window is tested before the visit table is read.
  const Case cases[] = {{31, 0, true}, {-31, 0, true}, {32, 0, false}, {0, -32, false},
                        {-64, -64, false}, {62, 62, false}};
  for (const Case& c : cases) {
    StartBlock();
    e_->TryCandidate(Block(32, 0), c.mx, c.my);
    e_->TryFixedCandidate(Block(32, 0), c.mx, c.my, 0);
    EXPECT_EQ(e_->BestCost == MV_NO_MATCH, !c.tried) << c.mx << "," << c.my;
  }
}

TEST_F(Search, PenaltyWeightFollowsThePredictorsCost) {
  Picture flat(64, 64);
  Prepare(flat, flat, 16);
  ASSERT_EQ(e_->SadRef, 6400);
  struct Case {
    uint32_t predictorSad;
    int32_t lambda;
  };
  // 250 x 6400 / 9600 = 166, then 166 x 6400 / 9600 = 110.
  const Case cases[] = {{0, 250}, {1, 250}, {6400, 110}, {12800, 62}};
  for (const Case& c : cases) {
    e_->Lambda = 250;
    e_->Predictor = {};
    e_->Predictor.Sad = c.predictorSad;
    e_->MedianPredictor = 0;
    e_->GatherNeighbourPredictors(1, 1, 16);
    EXPECT_EQ(e_->Lambda, c.lambda) << c.predictorSad;
  }
}

TEST_F(Search, CoarsePredictorIsTheBilinearMeanAtTheFineScale) {
  Picture flat(96, 96);
  Prepare(flat, flat, 16);
  const MVFrame* coarse = e_->PrevPyramid->Levels[1];  // 48 x 48: 3 x 3 cells
  ASSERT_EQ(coarse->BlockCols, 3);
  MVBlockRecord field[9] = {};
  auto set = [&](int32_t cx, int32_t cy, int16_t v, uint32_t sad) {
    field[cy * 3 + cx].MvX = field[cy * 3 + cx].MvY = v;
    field[cy * 3 + cx].Sad = sad;
  };
  set(0, 0, -3, 0), set(1, 1, 2, 160), set(2, 1, 4, 16), set(1, 2, 2, 16), set(2, 2, 4, 0);
  e_->CoarseField = field;
  struct Case {
    int32_t bx, by;
    int16_t predictor;            // both components
    int16_t c6, c7, c8, c9;       // doubled coarse vectors, both components
  };
  const Case cases[] = {
      {3, 3, 5, 4, 8, 4, 8},     // interior: C0 (1,1), C1 (2,1), C2 (1,2), C3 (2,2)
      {1, 1, -4, -6, 0, 0, 4},   // interior: -25 >> 3 rounds toward minus infinity
      {3, 5, 5, 4, 4, 8, 8},     // last fine row: C0 = C1 (1,2), C2 = C3 (2,2)
      {5, 2, 6, 8, 8, 0, 0},     // last fine column: C0 = C1 (2,1), C2 = C3 (2,0)
      {6, 6, 8, 8, 8, 8, 8},     // one past the grid, taken back: the corner (2,2)
  };
  for (const Case& c : cases) {
    e_->GatherCoarsePredictors(coarse, c.bx, c.by);
    EXPECT_EQ(e_->CoarsePredictor.MvX, c.predictor) << c.bx << "," << c.by;
    EXPECT_EQ(e_->CoarsePredictor.MvY, c.predictor) << c.bx << "," << c.by;
    const int16_t expected[4] = {c.c6, c.c7, c.c8, c.c9};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(e_->Candidates[6 + k].MvX, expected[k]) << k;
  }
  e_->GatherCoarsePredictors(coarse, 3, 3);
  EXPECT_EQ(e_->CoarsePredictor.Sad, (9u * 160 + 3 * 16 + 3 * 16 + 8) >> 4);
  e_->GatherCoarsePredictors(nullptr, 3, 3);
  EXPECT_EQ(e_->CoarsePredictor.MvX, 0);
  EXPECT_EQ(e_->Candidates[9].MvY, 0);
}

TEST_F(Search, MedianOfTopLeftAndTopRight) {
  Picture flat(64, 64);
  Prepare(flat, flat, 16);
  auto set = [&](int32_t bx, int32_t by, int16_t x, int16_t y, uint32_t sad) {
    MVBlockRecord& r = e_->Field[by * e_->LevelCols + bx];
    r.MvX = x, r.MvY = y, r.Sad = sad;
  };
  set(1, 0, 1, 5, 30), set(0, 1, 3, 2, 10), set(2, 0, 2, 9, 20);
  e_->GatherNeighbourPredictors(1, 1, 16);
  EXPECT_EQ(e_->Candidates[0].MvX, 2);
  EXPECT_EQ(e_->Candidates[0].MvY, 5);
  EXPECT_EQ(e_->Candidates[0].Sad, 20u);
  EXPECT_EQ(e_->Candidates[5].MvX, 1);  // no temporal field: a copy of the top
  // The median becomes the predictor only where the level asks for it.
  e_->MedianPredictor = 1;
  e_->GatherNeighbourPredictors(1, 1, 16);
  EXPECT_EQ(e_->Predictor.MvY, 5);
  // Without a left neighbour the median is the top record.
  e_->GatherNeighbourPredictors(0, 1, 16);
  EXPECT_EQ(e_->Candidates[0].MvX, 0);
}

TEST_F(Search, FirstCellOfALevelHasNoPenalty) {
  Scene scene(96, 96, 3);
  Prepare(scene.View(64, 64, 8, 8), scene.View(64, 64, 8, 8), 16);
  e_->SearchBlock(prev_, cur_, 0, 16, 16, nullptr);
  EXPECT_EQ(e_->Lambda, 0);
  e_->SearchBlock(prev_, cur_, 1, 16, 16, nullptr);
  EXPECT_EQ(e_->Lambda, 250);  // a predictor of no cost leaves the level's weight
}

// Blocks that reach past the picture keep the zero vector and no cost; the
// cell cost wraps as a signed quotient.
TEST_F(Search, UnmatchedBlocksRecordTheirScaledNoMatchCost) {
  struct Case {
    int32_t width, block, cell, w;
    uint32_t cellSad;
    uint16_t flags;
  };
  const Case cases[] = {
      {40, 16, 2, 16, 0xFFFFFFFF, MV_FLAG_FINAL},  // 16 x 16 cell past the edge
      {20, 8, 2, 8, 0xFFFFFF, MV_FLAG_FINAL},      // 8 x 8 cell
      {28, 8, 2, 16, 0x3FFFFF, 0},                 // double block: its cells are searched again
  };
  for (const Case& c : cases) {
    Scene scene(c.width, c.width, 4);
    Prepare(scene.View(c.width, c.width, 0, 0), scene.View(c.width, c.width, 0, 0), c.block);
    e_->SearchBlock(prev_, cur_, c.cell, c.w, c.w, nullptr);
    const MVBlockRecord& r = e_->Field[c.cell];
    EXPECT_EQ(r.MvX, 0);
    EXPECT_EQ(r.MvY, 0);
    EXPECT_EQ(r.Sad, MV_NO_MATCH);
    EXPECT_EQ(r.CellSad, c.cellSad) << c.width;
    EXPECT_EQ(r.Flags, c.flags) << c.width;
    EXPECT_EQ(r.Size, c.block | c.block << 8);
  }
}

// 8-pixel cells go in 2 x 2 groups: a good double match settles all four;
// groups cut by the grid's edge search their cells singly.
TEST_F(Search, DoubleBlocksSettleTheirGroup) {
  struct Case {
    int32_t size;
    bool related;
    uint32_t blocksSearched;
  };
  const Case cases[] = {
      {32, true, 4},    // 4 x 4 cells: four good groups
      {24, true, 6},    // 3 x 3 cells: one group, then five single cells
      {32, false, 20},  // unrelated pictures: every group reopens its cells
  };
  for (const Case& c : cases) {
    Scene a(c.size, c.size, 5), b(c.size, c.size, 6, false);
    Prepare(a.View(c.size, c.size, 0, 0), (c.related ? a : b).View(c.size, c.size, 0, 0), 8);
    e_->SearchBlocks(prev_, cur_, nullptr);
    EXPECT_EQ(e_->VisitStamp, c.blocksSearched) << c.size;
    if (c.related) {
      const MVBlockRecord& r = e_->Field[e_->LevelCols + 1];
      EXPECT_EQ(r.Flags, MV_FLAG_FINAL);
      EXPECT_EQ(r.CellSad, 0u);
    }
  }
  // A double block writes a quarter of its cost into each of its cells.
  Picture older(32, 32, 100), newer(32, 32, 102);
  Prepare(older, newer, 8);
  e_->SearchBlock(prev_, cur_, 0, 16, 16, nullptr);
  for (int32_t cell : {0, 1, 4, 5}) {
    EXPECT_EQ(e_->Field[cell].Sad, 512u);
    EXPECT_EQ(e_->Field[cell].CellSad, 128u);
    EXPECT_EQ(e_->Field[cell].Flags, MV_FLAG_FINAL);
  }
}

}  // namespace
}  // namespace TalZorvex
