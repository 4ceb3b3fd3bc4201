// The interpolation's stages on hand-made block pairs: the phase scaling,
// the refinement rectangle, the per-size passes, the spread to per-pixel
// vectors and the compositing rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "temporal/fru/mv_interpolate.h"

namespace TalZorvex {
namespace {

MVBlockRecord Rec(int16_t x, int16_t y, uint32_t cellSad = 1000, uint16_t size = 8 | 8 << 8,
                  uint16_t flags = MV_FLAG_FINAL) {
  return MVBlockRecord{x, y, cellSad, cellSad, size, flags};
}

// A state of the given size whose two pictures are loaded, flat unless a
// test fills them.
class Stages : public ::testing::Test {
 protected:
  // U of each picture holds its chroma value, V 255 minus it.
  void Start(int32_t w, int32_t h, uint8_t prevLuma = 100, uint8_t curLuma = 100, uint8_t prevChroma = 128,
             uint8_t curChroma = 128) {
    ASSERT_EQ(s_.Init(w, h, w, w), 0);
    std::vector<uint8_t> p(static_cast<size_t>(w) * h, prevLuma), c(p.size(), curLuma);
    const size_t chroma = static_cast<size_t>(w / 2) * (h / 2);
    std::vector<uint8_t> pu(chroma, prevChroma), pv(chroma, 255 - prevChroma);
    std::vector<uint8_t> cu(chroma, curChroma), cv(chroma, 255 - curChroma);
    s_.Estimator->PrevPyramid->Load(p.data(), pu.data(), pv.data(), w, w / 2);
    s_.Estimator->CurPyramid->Load(c.data(), cu.data(), cv.data(), w, w / 2);
  }
  void Grid(int32_t block) {
    s_.BlockSize = block;
    s_.BlockCols = (s_.Width + block - 1) / block;
    s_.BlockRows = (s_.Height + block - 1) / block;
  }
  void SetPair(int32_t bx, int32_t by, const MVBlockRecord& fwd, const MVBlockRecord& bwd) {
    s_.FwdBlocks[by * s_.BlockCols + bx] = fwd;
    s_.BwdBlocks[by * s_.BlockCols + bx] = bwd;
  }
  int8_t FwdX(int32_t x, int32_t y) const { return s_.FwdVecX[y * s_.AlignedWidth + x]; }
  uint8_t Status(int32_t x, int32_t y) const { return s_.StatusPlane[y * s_.AlignedWidth + x]; }
  MVInterpolate s_;
};

TEST_F(Stages, FieldVectorsScaledToTheMidpoint) {
  Start(64, 64);
  Grid(8);  // the estimator's grid
  struct Case {
    int16_t forward, fwdHalf, backward, bwdHalf;
  };
  // Toward the previous picture the magnitude rounds up for both signs.
  const Case cases[] = {{3, 1, 3, 2}, {-3, -1, -3, -2}, {2, 1, 2, 1}, {-2, -1, -2, -1}, {0, 0, 0, 0}};
  for (const Case& c : cases) {
    s_.PrevL0()->Forward[9] = Rec(c.forward, 0);
    s_.CurL0()->Backward[9] = Rec(0, c.backward);
    s_.InterpolateFromFields(1, 2);
    EXPECT_EQ(s_.FwdBlocks[9].MvX, c.fwdHalf) << c.forward;
    EXPECT_EQ(s_.BwdBlocks[9].MvY, c.bwdHalf) << c.backward;
    EXPECT_EQ(s_.FwdBlocks[9].Flags, MV_FLAG_FINAL);
  }
}

TEST_F(Stages, RefinementRectangleLeavesBandsForTheDominantMotion) {
  Start(720, 320);
  Grid(s_.SmallBlock);
  ASSERT_EQ(s_.BlockCols, 90);
  MVEstimator& e = *s_.Estimator;
  e.BorderValid = 1;
  e.BorderLeft = 0, e.BorderRight = 720, e.BorderTop = 0, e.BorderBottom = 320;
  e.DominantFound = 1;
  e.DominantX = 16, e.DominantY = 4;  // 8 and 2 at the midpoint; 2 is within the limit of 3
  s_.InterpolateProjected(1, 2);
  EXPECT_EQ(s_.RefineLeft, 1);
  EXPECT_EQ(s_.RefineRight, 89);
  EXPECT_EQ(s_.RefineTop, 0);
  EXPECT_EQ(s_.RefineBottom, s_.BlockRows);
  // A dark opening (no border measured) and a motion larger than the picture
  // keep the rectangle inside the grid.
  e.BorderValid = 0;
  e.DominantX = 2000;
  s_.InterpolateProjected(1, 2);
  EXPECT_GE(s_.RefineLeft, 0);
  EXPECT_LE(s_.RefineLeft, s_.RefineRight);
  EXPECT_LE(s_.RefineRight, s_.BlockCols);
}

TEST_F(Stages, SmoothingReopensABlockFarWorseThanItsNeighbours) {
  struct Case {
    uint32_t neighbourCost;
    bool shared;  // the neighbour carries the block's own pair
    uint8_t status;
  };
  const Case cases[] = {
      {1400, false, MV_BLOCK_OPEN},  // 3000 > 2 x 1400
      {1500, true, MV_BLOCK_DONE},   // not by its cost, and a neighbour agrees
  };
  for (const Case& c : cases) {
    Start(64, 64);
    Grid(8);  // 16x16 blocks are 2 x 2 grid blocks
    std::memset(s_.StatusPlane, MV_BLOCK_DONE, 64);
    for (int32_t by = 0; by < 8; by += 2) {
      for (int32_t bx = 0; bx < 8; bx += 2) {
        const int16_t v = c.shared ? 3 : static_cast<int16_t>(bx);
        SetPair(bx, by, Rec(v, 0, c.neighbourCost, 16 | 16 << 8), Rec(static_cast<int16_t>(-v), 0, c.neighbourCost, 16 | 16 << 8));
      }
    }
    SetPair(2, 2, Rec(3, 0, 3000, 16 | 16 << 8), Rec(-3, 0, 3000, 16 | 16 << 8));
    s_.SmoothVectorField(16);
    EXPECT_EQ(s_.StatusPlane[2 * 8 + 2], c.status) << c.neighbourCost;
    EXPECT_EQ(s_.StatusPlane[3 * 8 + 3], c.status) << "the whole square";
  }
}

TEST_F(Stages, SettlingSnapsNearStillPairsAndFillsOpenBlocks) {
  Start(64, 64);
  Grid(8);
  struct Case {
    int16_t fwd, bwd;
    int16_t fwdAfter, bwdAfter;
  };
  const Case cases[] = {{1, 0, 0, 0}, {0, -1, 0, 0}, {1, -1, 1, -1}, {2, 0, 2, 0}};
  for (const Case& c : cases) {
    SetPair(1, 1, Rec(c.fwd, 0), Rec(c.bwd, 0));
    s_.StatusPlane[9] = MV_BLOCK_DONE;
    s_.SettleBlockSize(1, 2, 8);
    EXPECT_EQ(s_.FwdBlocks[9].MvX, c.fwdAfter) << c.fwd << "/" << c.bwd;
    EXPECT_EQ(s_.BwdBlocks[9].MvX, c.bwdAfter) << c.fwd << "/" << c.bwd;
  }
  // An open block at the smallest size takes the estimator's vectors, halved.
  s_.PrevL0()->Forward[9] = Rec(5, 0);
  s_.CurL0()->Backward[9] = Rec(-5, 0);
  SetPair(1, 1, Rec(0, 0), Rec(0, 0));
  s_.StatusPlane[9] = MV_BLOCK_OPEN;
  s_.SettleBlockSize(1, 2, 8);
  EXPECT_EQ(s_.FwdBlocks[9].MvX, 2);
  EXPECT_EQ(s_.BwdBlocks[9].MvX, -2);
  EXPECT_EQ(s_.StatusPlane[9], MV_BLOCK_DONE);
}

// On pictures where every pair matches alike, each settled neighbour's pair
// ties with the best so far, and the later one in scan order (rows, then
// columns) wins.
TEST_F(Stages, NeighbourCandidatesOfEqualCostTheLaterWins) {
  struct Offset {
    int32_t dx, dy;
  };
  struct Case {
    Offset first, later;
  };
  const Case cases[] = {
      {{-1, 0}, {1, 0}},   // left, then right
      {{0, -1}, {-1, 1}},  // above, then below left
      {{1, -1}, {-1, 0}},  // above right, then left
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "(" << c.first.dx << "," << c.first.dy << ") then (" << c.later.dx << ","
                                      << c.later.dy << ")");
    Start(64, 64);
    Grid(s_.SmallBlock);  // 4x4 blocks; the estimator's are 8x8, so no co-located pair
    ASSERT_EQ(s_.SmallBlock, 4);
    ASSERT_NE(s_.Estimator->BlockW, 4);
    const int32_t x = 4, y = 4, b = y * s_.BlockCols + x;
    SetPair(x + c.first.dx, y + c.first.dy, Rec(1, 0), Rec(-1, 0));
    SetPair(x + c.later.dx, y + c.later.dy, Rec(0, 2), Rec(0, -2));
    s_.StatusPlane[b + c.first.dy * s_.BlockCols + c.first.dx] = MV_BLOCK_DONE;
    s_.StatusPlane[b + c.later.dy * s_.BlockCols + c.later.dx] = MV_BLOCK_DONE;
    s_.RefineBlockBidirectional(s_.PrevL0(), s_.CurL0(), x, y, 1, 2, 4);
    EXPECT_EQ(s_.StatusPlane[b], MV_BLOCK_DONE);
    EXPECT_EQ(s_.FwdBlocks[b].MvX, 0);
    EXPECT_EQ(s_.FwdBlocks[b].MvY, 2);
    EXPECT_EQ(s_.BwdBlocks[b].MvY, -2);
    EXPECT_EQ(s_.FwdBlocks[b].CellSad, 0u);
  }
}

// ---- Per-pixel vectors --------------------------------------------------------

TEST_F(Stages, StaticCentresNeedACostBelowTheArea) {
  for (uint32_t cost : {64u, 63u}) {
    Start(32, 32);
    Grid(8);
    for (int32_t i = 0; i < 16; ++i) SetPair(i % 4, i / 4, Rec(0, 0, cost), Rec(0, 0, cost));
    s_.CompensatePlanes();
    EXPECT_EQ(Status(12, 12) == MV_CELL_STATIC, cost == 63) << cost;
  }
}

TEST_F(Stages, EqualCornersCarryOnePairOverTheQuad) {
  Start(32, 32);
  Grid(8);
  for (int32_t i = 0; i < 16; ++i) SetPair(i % 4, i / 4, Rec(3, -2), Rec(-1, 1));
  s_.CompensatePlanes();
  EXPECT_EQ(Status(4, 4), MV_CELL_UNIFORM_QUAD);
  EXPECT_EQ(Status(8, 4), MV_CELL_UNIFORM);
  EXPECT_EQ(Status(4, 8), MV_CELL_UNIFORM);
  EXPECT_EQ(Status(8, 8), MV_CELL_UNIFORM);
  for (int32_t y = 0; y < 32; ++y) {
    for (int32_t x = 0; x < 32; ++x) {
      const size_t k = static_cast<size_t>(y) * 32 + x;
      ASSERT_EQ(s_.FwdVecX[k], 3) << x << "," << y;
      ASSERT_EQ(s_.FwdVecY[k], -2);
      ASSERT_EQ(s_.BwdVecX[k], -1);
      ASSERT_EQ(s_.BwdVecY[k], 1);
    }
  }
}

TEST_F(Stages, DifferingCentresAreInterpolatedTowardZero) {
  struct Case {
    int32_t block;
    int16_t left, right;  // FwdVecX of the left and right block columns
    int32_t x;            // offset from the left centre, on its row
    int8_t expected;
  };
  const Case cases[] = {
      {8, 0, 3, 2, 0},    // differ by T - 1: copied from the nearer centre
      {8, 0, 3, 5, 3},
      {8, 0, 4, 2, 1},    // differ by T: (6 * 0 + 2 * 4) / 8
      {8, 0, -4, 1, 0},   // -4 / 8 rounds toward zero
      {4, -3, 0, 1, -2},  // B = 4 has T = 3: (3 * -3 + 1 * 0) / 4
      {4, -3, 0, 3, 0},   // (1 * -3 + 3 * 0) / 4
  };
  for (const Case& c : cases) {
    Start(4 * c.block, 4 * c.block);
    Grid(c.block);
    for (int32_t by = 0; by < 4; ++by) {
      for (int32_t bx = 0; bx < 4; ++bx) {
        // Pairs chosen at the grid's own size: no larger block to copy.
        const uint16_t size = static_cast<uint16_t>(c.block | c.block << 8);
        SetPair(bx, by, Rec(bx == 0 ? c.left : c.right, 0, 1000, size), Rec(0, 0, 1000, size));
      }
    }
    s_.CompensatePlanes();
    const int32_t half = c.block / 2;
    EXPECT_EQ(FwdX(half + c.x, half), c.expected) << c.block << ": " << c.left << " to " << c.right << " at " << c.x;
  }
}

// ---- Compositing --------------------------------------------------------------

TEST_F(Stages, WholeCellsBlendAndCopy) {
  // Luma blends 5:3 and never passes 255. The chroma mean of a whole cell or
  // block rounds up when it is 8 or 16 rows high and down when it is 4; the
  // per-pixel path rounds it down.
  struct Case {
    const char* what;
    int32_t block;
    uint8_t status;  // of every cell; a whole block is tried from (16, 16)
    bool wholeBlock;
    uint8_t u, v;  // at chroma (10, 10), of previous 10 and current 11 (V: 245 and 244)
  };
  const Case cases[] = {
      {"cell of 8 rows (blocks of 16)", 16, MV_CELL_UNIFORM, false, 11, 245},
      {"cell of 4 rows (blocks of 8)", 8, MV_CELL_UNIFORM, false, 10, 244},
      {"whole 8x8 block", 8, MV_CELL_UNIFORM, true, 11, 245},
      {"whole 16x16 block", 16, MV_CELL_UNIFORM, true, 11, 245},
      {"pixel by pixel", 8, MV_CELL_PIXELWISE, false, 10, 244},
  };
  std::vector<uint8_t> y(64 * 64), u(32 * 32), v(32 * 32);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start(64, 64, 255, 255, 10, 11);
    Grid(c.block);
    // Still vectors everywhere.
    std::memset(s_.StatusPlane, c.status, static_cast<size_t>(s_.AlignedWidth) * s_.AlignedHeight);
    if (c.wholeBlock) s_.StatusPlane[16 * s_.AlignedWidth + 16] = MV_CELL_UNIFORM_QUAD;
    s_.OutPitchY = 64, s_.OutPitchUV = 32;
    std::fill(u.begin(), u.end(), 0);
    std::fill(v.begin(), v.end(), 0);
    s_.ComposeOutput(y.data(), u.data(), v.data());
    EXPECT_EQ(y[20 * 64 + 20], 255);  // (5 x 255 + 3 x 255) >> 3
    EXPECT_EQ(Status(16 + c.block / 2, 16 + c.block / 2) == MV_CELL_COMPOSED, c.wholeBlock);
    EXPECT_EQ(u[10 * 32 + 10], c.u);
    EXPECT_EQ(v[10 * 32 + 10], c.v);
  }

  // A uniform cell whose previous-frame fetch leaves the rectangle copies
  // the current picture, luma and chroma.
  Start(64, 64, 10, 200, 30, 90);
  Grid(8);
  for (int32_t i = 0; i < 64; ++i) SetPair(i % 8, i / 8, Rec(2, 0), Rec(-60, 0));
  s_.CompensatePlanes(false);
  s_.Estimator->BorderValid = 1;
  s_.Estimator->BorderLeft = s_.Estimator->BorderTop = 1;
  s_.Estimator->BorderRight = s_.Estimator->BorderBottom = 63;
  s_.ComposeOutput(y.data(), u.data(), v.data());
  EXPECT_EQ(Status(20, 20), MV_CELL_UNIFORM_QUAD);
  EXPECT_EQ(y[20 * 64 + 20], 200);
  EXPECT_EQ(y[40 * 64 + 12], 200);
  EXPECT_EQ(u[10 * 32 + 10], 90);
  EXPECT_EQ(v[20 * 32 + 6], 255 - 90);
}

}  // namespace
}  // namespace TalZorvex
