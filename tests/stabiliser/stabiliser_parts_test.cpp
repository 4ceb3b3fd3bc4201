// The stabiliser's pieces on their own: the ring, the shot test, the block
// search's steps, the translation fit and the path smoothing, with the
// worked examples.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "filters/common/plane_kernels.h"
#include "temporal/stabiliser/deshaky.h"

namespace TalZorvex {
namespace {

TEST(FrameRing, KeepsOrderAndCountsCircularly) {
  FrameRing ring;
  ASSERT_EQ(ring.Init(32, 16), RESULT_OK);
  EXPECT_EQ(ring.Count(), 0);
  EXPECT_EQ(ring.At(5).OutputDone, 2);
  int32_t i = -1;
  FrameRingSlot* first = ring.Reserve(&i);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(i, 0);
  EXPECT_EQ(ring.Head, 0);
  uint8_t* buffer = first->Y;
  for (int n = 1; n < 31; ++n) {
    ASSERT_NE(ring.Reserve(&i), nullptr);
    ring.Tail = i;
  }
  EXPECT_EQ(ring.Count(), 31);
  for (int n = 0; n < 20; ++n) ring.PopHead();
  for (int n = 0; n < 10; ++n) {
    ASSERT_NE(ring.Reserve(&i), nullptr);
    ring.Tail = i;
  }
  EXPECT_EQ(ring.Head, 20);
  EXPECT_EQ(ring.Tail, 8);
  EXPECT_EQ(ring.Count(), 21);  // tail - head + 33
  int32_t k = 8;
  EXPECT_NE(ring.Prev(&k), nullptr);
  EXPECT_EQ(k, 7);
  k = 0;
  EXPECT_NE(ring.Prev(&k), nullptr);
  EXPECT_EQ(k, 31);
  k = 20;
  EXPECT_EQ(ring.Prev(&k), nullptr);  // nothing before the head
  EXPECT_EQ(k, 20);
  k = 8;
  EXPECT_EQ(ring.Next(&k), nullptr);
  // Emptied, the ring hands out slot 0 with its old buffer.
  ring.Clear();
  EXPECT_EQ(ring.Reserve(&i), &ring.At(0));
  EXPECT_EQ(ring.At(0).Y, buffer);
  // A single frame stays when popped, marked not output.
  ring.At(0).OutputDone = 1;
  ring.PopHead();
  EXPECT_EQ(ring.Count(), 1);
  EXPECT_EQ(ring.At(0).OutputDone, 0);
}

TEST(DetectSceneCut, MeanDifferenceThenHistogram) {
  const struct {
    uint32_t w, h;
    uint8_t a, b;
    uint8_t cut;
  } rows[] = {
      {64, 32, 90, 90, 0},   {64, 32, 90, 126, 1},  {64, 32, 90, 125, 0},
      {1920, 1088, 0, 255, 1},  // the histogram product does not wrap
  };
  for (const auto& r : rows) {
    std::vector<uint8_t> a(size_t(r.w) * r.h, r.a), b(a.size(), r.b);
    EXPECT_EQ(DetectSceneCut(a.data(), b.data(), r.w, r.h), r.cut) << int(r.a) << " " << int(r.b);
  }
}

// The step search of block (1, 1) of a 64x64 picture, with no candidates:
// the current picture is flat; the reference is flat but for an inner patch
// that every position tried pays alike and a stripe on row 16 and one on
// row 17, from column 16 on. The first step down leaves the row-16 stripe
// behind, the second the row-17 one; a step aside or up saves at most one
// stripe pixel. A step pays 128, and the first one must also beat the
// position it leaves by 128: it needs a saving above 256, a later one only
// above 128.
TEST(StabiliserSearch, StepsPayAPenaltyAndTheFirstOneTwice) {
  struct Stripe {
    int32_t pixels, value;  // from column 16 on
  };
  const struct Row {
    const char* name;
    Stripe row16, row17;
    int32_t wantY;
    uint32_t wantExcess;  // BestSad above the inner patch's cost
  } rows[] = {
      {"a first step 200 lower is not taken", {10, 20}, {0, 0}, 0, 200},
      {"nor one exactly 256 lower", {16, 16}, {0, 0}, 0, 256},
      {"a first step 260 lower is", {13, 20}, {0, 0}, 1, 128},
      {"a later step 130 lower is taken", {15, 20}, {13, 10}, 2, 128},
      {"a later step 126 lower is not", {15, 20}, {14, 9}, 1, 126 + 128},
  };
  constexpr uint32_t kSide = 64, kInner = 12 * 14 * 10;  // rows 19-30, columns 17-30, 10 each
  for (const Row& r : rows) {
    CDeShaky s;
    InitParams p{};
    p.Source = FormatDesc{kSide, kSide, kSide, 0, 0, FORMAT_PLANAR420};
    ASSERT_EQ(s.Init(&p), RESULT_OK);
    uint8_t* cur = s.Ring.At(0).Y;
    uint8_t* ref = s.Ring.At(1).Y;
    std::fill(cur, cur + kSide * kSide, uint8_t{100});
    std::fill(ref, ref + kSide * kSide, uint8_t{100});
    for (uint32_t y = 19; y <= 30; ++y)
      for (uint32_t x = 17; x <= 30; ++x) ref[y * kSide + x] = 110;
    for (int32_t i = 0; i < r.row16.pixels; ++i) ref[16 * kSide + 16 + i] = uint8_t(100 + r.row16.value);
    for (int32_t i = 0; i < r.row17.pixels; ++i) ref[17 * kSide + 16 + i] = uint8_t(100 + r.row17.value);
    auto sad = [&](int32_t dx, int32_t dy) {
      return Sad16x16_C(cur + 16 * kSide + 16, kSide, ref + (16 + dy) * kSide + 16 + dx, kSide);
    };
    const uint32_t zero = sad(0, 0);
    ASSERT_EQ(zero, kInner + r.row16.pixels * r.row16.value + r.row17.pixels * r.row17.value) << r.name;
    ASSERT_EQ(sad(0, 2), kInner) << r.name;
    // As the sweep prepares a block: its zero difference measured, the zero
    // displacement visited, no neighbour candidate.
    const uint32_t index = 1 * 4 + 1;
    s.MotionField[index] = BlockMotionRecord{};
    s.MotionField[index].ZeroSad = zero;
    s.StampCounter = 1;
    s.VisitTable[32 * 64 + 32] = 1;
    s.CandidateCount = s.CandidateSpread = 0;
    int32_t mx = 99, my = 99;
    s.SearchBlock(ref, cur, 16, 16, index, &mx, &my);
    EXPECT_EQ(mx, 0) << r.name;
    EXPECT_EQ(my, r.wantY) << r.name;
    EXPECT_EQ(s.MotionField[index].BestSad, kInner + r.wantExcess) << r.name;
    EXPECT_EQ(s.MotionField[index].Flags & BLOCK_MOTION_UNRELIABLE, 0u) << r.name;
  }
}

TEST(SmoothPathComponent, WorkedExamples) {
  {  // A steady drift beyond the corridor ends just inside it.
    std::vector<float> v(30, 2.0f);
    v[0] = 0;
    SmoothPathComponent(v.data(), 30, 32);
    for (int i = 0; i < 30; ++i) EXPECT_NEAR(v[i], -1.1f * i, 1e-3) << i;
  }
  {  // One jump of 40 at point 15: pinned at 8.1, corrections jump too.
    std::vector<float> v(30, 0.0f);
    v[15] = 40;
    SmoothPathComponent(v.data(), 30, 32);
    for (int i = 0; i < 15; ++i) EXPECT_NEAR(v[i], 8.1f * i / 15, 1e-3) << i;
    for (int i = 15; i < 30; ++i) EXPECT_NEAR(v[i], -31.9f, 1e-3) << i;
  }
  {  // Motion inside the corridor: every frame held at the anchor.
    const float steps[] = {0, 3, -5, 4, 10, -2};
    std::vector<float> v(std::begin(steps), std::end(steps));
    SmoothPathComponent(v.data(), 6, 32);
    float p = 0;
    for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(v[i], -(p += steps[i]));
  }
  for (const auto& [n, m] : {std::pair{1, 32}, std::pair{5, 0}, std::pair{5, -3}}) {
    std::vector<float> v(n, 7.0f);
    SmoothPathComponent(v.data(), n, m);
    for (float c : v) EXPECT_EQ(c, 0.0f);
  }
}

TEST(SmoothPathComponent, NeverLeavesTheCorridor) {
  uint32_t s = 7;
  for (int trial = 0; trial < 200; ++trial) {
    const int n = 2 + trial % 29;
    std::vector<float> v(n);
    v[0] = 0;
    for (int i = 1; i < n; ++i) v[i] = float(int((s = s * 1103515245u + 12345u) >> 16) % 25 - 12);
    SmoothPathComponent(v.data(), n, 18);
    for (float c : v) EXPECT_LE(std::fabs(c), 18.0f);
  }
}

// The fit on a stabiliser set up for 320x320 (20x20 blocks) with a field
// written by the test.
class FitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitParams p{};
    p.Source = FormatDesc{320, 320, 320, 0, 0, FORMAT_PLANAR420};
    p.Destination = p.Source;
    ASSERT_EQ(s_.Init(&p), RESULT_OK);
  }
  void Field(int32_t x, int32_t y) {
    for (uint32_t i = 0; i < s_.BlockCount; ++i) s_.MotionField[i] = {BLOCK_MOTION_SEARCHED, x, y, 0, 0, 5000};
  }
  // A refit's fit set: the first n blocks at a, the next m at b.
  float RefitX(int n, int32_t a, int m, int32_t b) {
    for (uint32_t i = 0; i < s_.BlockCount; ++i) {
      s_.FitMask[i] = i < uint32_t(n + m);
      s_.FitVectors[i][0] = i < uint32_t(n) ? a : b;
      s_.FitVectors[i][1] = 0;
    }
    float tx = -1, ty = -1;
    EXPECT_EQ(s_.FitTranslation(&tx, &ty, 1), 1);
    EXPECT_EQ(ty, 0.0f);
    return tx;
  }
  CDeShaky s_;
};

TEST_F(FitTest, OneMotionEverywhere) {
  Field(3, -2);
  s_.SelectFitBlocks();
  float tx = 0, ty = 0;
  EXPECT_EQ(s_.FitTranslation(&tx, &ty, 0), int32_t(s_.BlockCount));
  EXPECT_FLOAT_EQ(tx, 3.0f);
  EXPECT_FLOAT_EQ(ty, -2.0f);
  // With the previous fit's guidance.
  s_.SelectFitBlocks();
  EXPECT_EQ(s_.FitTranslation(&tx, &ty, 0), 2);
  EXPECT_FLOAT_EQ(tx, 3.0f);
}

TEST_F(FitTest, ModesBlendBySupportAndWeakOnesAreDamped) {
  EXPECT_NEAR(RefitX(80, 2, 20, 10), 3.6f, 1e-4);
  EXPECT_NEAR(RefitX(90, 2, 10, 10), (90 * 2 + 3 * 10) / 93.0f, 1e-4);
}

TEST_F(FitTest, SelectionKeepsInnerReliableTexturedBlocks) {
  Field(1, 1);
  s_.MotionField[5 * 20 + 5].Flags |= BLOCK_MOTION_UNRELIABLE;
  s_.MotionField[6 * 20 + 6].Activity = 100;  // below the mean
  s_.SelectFitBlocks();
  uint32_t selected = 0;
  for (uint32_t i = 0; i < s_.BlockCount; ++i) selected += s_.FitMask[i];
  EXPECT_EQ(selected, 16u * 16 - 2);
  EXPECT_EQ(s_.FitMask[0], 0);
  EXPECT_EQ(s_.FitMask[2 * 20 + 2], 1);
  EXPECT_EQ(s_.FitMask[5 * 20 + 5], 0);
  EXPECT_EQ(s_.FitMask[6 * 20 + 6], 0);
}

TEST_F(FitTest, NoVectorGivesNoFit) {
  for (uint32_t i = 0; i < s_.BlockCount; ++i) s_.FitMask[i] = 0;
  s_.HavePrevFit = 1;
  float tx = 5, ty = 5;
  EXPECT_EQ(s_.FitTranslation(&tx, &ty, 1), 0);
  EXPECT_EQ(tx, 0.0f);
  EXPECT_EQ(ty, 0.0f);
  EXPECT_EQ(s_.HavePrevFit, 0u);
}

}  // namespace
}  // namespace TalZorvex
