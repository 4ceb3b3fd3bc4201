// The estimator's frame flow: the dark-border rectangle, the mode
// thresholds and decision, the dominant vector, and whole sequences: pans,
// still pictures, splices, resets, odd sizes and near-black openings.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fru/fru_fixtures.h"
#include "temporal/fru/mv_estimator.h"
#include "temporal/fru/mv_interpolate.h"

namespace TalZorvex {
namespace {

using fru_test::EstimatorPtr;
using fru_test::Picture;
using fru_test::Scene;

EstimatorPtr Make(int32_t w, int32_t h, int32_t block = 16, int32_t range = 48) {
  return EstimatorPtr(MVEstimator::Create(w, w, h, block, range));
}

int32_t Estimate(MVEstimator* e, const Picture& p) {
  return e->EstimateFrame(p.y.data(), p.pitch, p.u.data(), p.v.data(), p.pitch / 2);
}

struct Rect {
  int32_t l, t, r, b;
  bool operator==(const Rect& o) const { return l == o.l && t == o.t && r == o.r && b == o.b; }
};
std::ostream& operator<<(std::ostream& os, const Rect& r) {
  return os << "(" << r.l << "," << r.t << "," << r.r << "," << r.b << ")";
}
Rect Border(const MVEstimator& e) { return {e.BorderLeft, e.BorderTop, e.BorderRight, e.BorderBottom}; }

// 720 x 576 with dark bars of `top` and `bottom` rows and `side` columns on
// both sides, the rest flat grey.
Picture Letterbox(int32_t top, int32_t bottom, int32_t side = 0, uint8_t dark = 16) {
  Picture p(720, 576, 128);
  p.FillRows(0, top, dark);
  p.FillRows(576 - bottom, bottom, dark);
  for (int32_t y = 0; y < 576; ++y) {
    for (int32_t x = 0; x < side; ++x) p.Y(x, y) = p.Y(719 - x, y) = dark;
  }
  return p;
}

TEST(MotionBorders, FirstMeasurement) {
  struct Case {
    const char* name;
    Picture picture;
    Rect expected;
  };
  Picture steps = Letterbox(10, 0);
  std::fill_n(&steps.Y(0, 10), 200, 16);  // partly dark: a quarter of the row and more
  steps.FillRows(12, 564, 160);           // an edge below row 11
  const Case cases[] = {
      {"letterbox", Letterbox(72, 72), {1, 72, 719, 503}},
      {"dark at 45", Letterbox(72, 72, 0, 45), {1, 72, 719, 503}},
      {"not dark at 46", Letterbox(72, 72, 0, 46), {1, 1, 719, 575}},
      {"no border", Picture(720, 576, 128), {1, 1, 719, 575}},
      {"pillarbox", Letterbox(0, 0, 100), {100, 1, 619, 575}},
      {"partial and edge rows", steps, {1, 12, 719, 575}},
  };
  for (const Case& c : cases) {
    auto e = Make(720, 576);
    e->DetectBlackBorders(c.picture.y.data(), c.picture.pitch);
    EXPECT_EQ(e->BorderValid, 1) << c.name;
    EXPECT_EQ(Border(*e), c.expected) << c.name;
  }
}

TEST(MotionBorders, DarkPicturesMeasureNothing) {
  Picture black(720, 576, 16);
  Picture almost = black;
  almost.FillRows(574, 2, 128);  // dark down to row H - 2
  // The scans stop inside the picture: the last rows half dark, and nothing
  // read below them (the picture ends at its last byte).
  Picture edge(720, 576, 16, 0);
  for (int32_t y = 573; y < 576; ++y) std::fill_n(&edge.Y(360, y), 360, 200);
  for (const Picture* p : {&black, &almost, &edge}) {
    auto e = Make(720, 576);
    e->DetectBlackBorders(p->y.data(), p->pitch);
    EXPECT_EQ(e->BorderValid, 0);
  }
  // Once a rectangle is stored, the scans stop at it; a black picture then
  // moves no side by more than the slack.
  auto e = Make(720, 576);
  const Picture box = Letterbox(72, 72);
  e->DetectBlackBorders(box.y.data(), box.pitch);
  e->DetectBlackBorders(black.y.data(), black.pitch);
  EXPECT_EQ(Border(*e), (Rect{1, 72, 719, 503}));
}

TEST(MotionBorders, StoredSidesMoveOutwardByMoreThanTwo) {
  struct Case {
    int32_t top, bottom;
    Rect expected;
  };
  const Case cases[] = {
      {71, 70, {1, 72, 719, 503}},  // 1 and 2 rows thinner: unchanged
      {69, 72, {1, 69, 719, 503}},  // 3 rows thinner: the side moves
      {72, 60, {1, 72, 719, 515}},
      {90, 90, {1, 72, 719, 503}},  // thicker: unchanged
  };
  for (const Case& c : cases) {
    auto e = Make(720, 576);
    const Picture first = Letterbox(72, 72), next = Letterbox(c.top, c.bottom);
    e->DetectBlackBorders(first.y.data(), first.pitch);
    e->DetectBlackBorders(next.y.data(), next.pitch);
    EXPECT_EQ(Border(*e), c.expected) << c.top << "/" << c.bottom;
  }
}

TEST(MotionModes, ThresholdsInDoublePrecision) {
  struct Case {
    int32_t cols, rows;
    MotionThresholds expected;
  };
  const Case cases[] = {{120, 68, {816, 489, 652}}, {45, 36, {162, 97, 129}}, {4, 4, {1, 0, 1}}};
  for (const Case& c : cases) {
    const MotionThresholds t = ModeThresholds(c.cols, c.rows);
    EXPECT_EQ(t.T1, c.expected.T1) << c.cols;
    EXPECT_EQ(t.T2, c.expected.T2) << c.cols;
    EXPECT_EQ(t.T3, c.expected.T3) << c.cols;
  }
  auto hd = Make(1920, 1080, 16, 64);
  EXPECT_EQ(hd->CurPyramid->Full->BlockCols, 120);
  EXPECT_EQ(hd->CurPyramid->Full->BlockRows, 68);
}

// ClassifyMotion on hand-made level-0 fields of a 4 x 4 grid (T1 1, T2 0,
// T3 1). Records are confirmed (0x10) unless a case says otherwise.
TEST(MotionModes, DecisionFromTheTwoFields) {
  struct Rec {
    bool backward;
    int32_t cell;
    int16_t x, y;
    uint32_t cellSadPerPixel;
    bool checked;
  };
  struct Case {
    const char* name;
    std::vector<Rec> recs;
    int32_t mode;
  };
  const Case cases[] = {
      {"still", {}, MV_MODE_SMALL_MOTION},
      {"small vectors", {{false, 5, 4, -4, 0, true}, {true, 6, -4, 4, 0, true}}, MV_MODE_SMALL_MOTION},
      {"one large vector", {{false, 5, 5, 0, 0, true}}, MV_MODE_NORMAL},
      {"two very bad blocks", {{false, 0, 0, 0, 41, true}, {true, 9, 0, 0, 41, true}}, MV_MODE_SCENE_CUT},
      {"one bad block", {{true, 3, 0, 0, 26, true}}, MV_MODE_UNRELIABLE},
      // Mirrors left of the grid count against both directions...
      {"mirrors outside", {{true, 0, -24, 0, 0, false}, {true, 4, -24, 0, 0, false}}, MV_MODE_UNRELIABLE},
      // ...but a centre less than a block beyond the edge still maps to column 0.
      {"mirrors at column 0", {{true, 0, -16, 0, 0, false}, {true, 4, -16, 0, 0, false}}, MV_MODE_NORMAL},
  };
  for (const Case& c : cases) {
    auto e = Make(64, 64, 16, 32);
    e->LevelCols = e->LevelRows = 4;
    MVBlockRecord* fw = e->PrevPyramid->Full->Forward;
    MVBlockRecord* bw = e->CurPyramid->Full->Backward;
    for (int32_t i = 0; i < 16; ++i) {
      fw[i] = bw[i] = MVBlockRecord{0, 0, 0, 0, 16 | 16 << 8, MV_FLAG_CHECKED};
    }
    for (const Rec& r : c.recs) {
      MVBlockRecord& rec = (r.backward ? bw : fw)[r.cell];
      rec.MvX = r.x, rec.MvY = r.y;
      rec.Sad = rec.CellSad = r.cellSadPerPixel * 256;
      rec.Flags = r.checked ? MV_FLAG_CHECKED : 0;
    }
    EXPECT_EQ(e->ClassifyMotion(e->PrevPyramid, e->CurPyramid), c.mode) << c.name;
    for (const Rec& r : c.recs) {
      const MVBlockRecord& rec = (r.backward ? bw : fw)[r.cell];
      const bool large = std::abs(r.x) > 4 || std::abs(r.y) > 4;
      EXPECT_EQ((rec.Flags & MV_FLAG_LARGE_MOVE) != 0, large) << c.name;
    }
  }
}

TEST(MotionModes, DominantVector) {
  struct Group {
    int32_t count;
    int16_t x, y;
  };
  struct Case {
    const char* name;
    std::vector<Group> groups;  // the rest of the 16 records are zero vectors
    int16_t x, y;
    bool found;
  };
  const Case cases[] = {
      // More than half the nonzero vectors: the peak unchanged, doubled.
      {"peak", {{9, 3, 1}, {2, -5, 2}}, 6, 2, true},
      // Else the mean of everything near the peak, zero vectors included.
      {"mean", {{4, 2, 0}, {3, 3, 0}, {2, -10, 0}}, 2, 0, true},
      {"still", {}, 0, 0, false},
  };
  for (const Case& c : cases) {
    auto e = Make(64, 64, 16, 32);
    MVBlockRecord field[16] = {};
    int32_t i = 0;
    for (const Group& g : c.groups) {
      for (int32_t k = 0; k < g.count; ++k, ++i) field[i].MvX = g.x, field[i].MvY = g.y;
    }
    e->CoarseField = field;
    const bool found = e->FindDominantVector(e->CurPyramid->Full);
    EXPECT_EQ(found, c.found) << c.name;
    if (c.found) {
      EXPECT_EQ(e->DominantX, c.x) << c.name;
      EXPECT_EQ(e->DominantY, c.y) << c.name;
    }
  }
}

TEST(MotionSequence, ConstructedResetAndFirstPicture) {
  auto e = Make(720, 576, 16, 48);
  for (size_t k = 0; k < 97 * 97; ++k) ASSERT_EQ(e->Visited[k], 0u);
  Scene scene(760, 616, 7);
  EXPECT_EQ(Estimate(e.get(), scene.View(720, 576, 20, 20)), MV_MODE_FIRST_FRAME);
  EXPECT_EQ(e->BorderValid, 1);  // the first picture is measured too
  const int32_t mode = Estimate(e.get(), scene.View(720, 576, 18, 20));
  EXPECT_GE(mode, MV_MODE_NORMAL);
  EXPECT_LE(mode, MV_MODE_SMALL_MOTION);
  EXPECT_EQ(e->PrevPyramid->Full->ForwardValid, 1);
  EXPECT_EQ(e->CurPyramid->Levels[1]->BackwardValid, 1);
  e->Reset();
  EXPECT_EQ(e->BorderValid, 0);
  for (MVPyramid* p : {e->PrevPyramid, e->CurPyramid}) {
    for (MVFrame* f : p->Levels) EXPECT_EQ(f->ForwardValid | f->BackwardValid, 0);
  }
  EXPECT_EQ(Estimate(e.get(), scene.View(720, 576, 16, 20)), MV_MODE_FIRST_FRAME);
}

TEST(MotionSequence, IdenticalPicturesGiveZeroFields) {
  auto e = Make(720, 576, 16, 48);
  Scene scene(720, 576, 8);
  const Picture p = scene.View(720, 576, 0, 0);
  Estimate(e.get(), p);
  EXPECT_EQ(Estimate(e.get(), p), MV_MODE_SMALL_MOTION);
  const MVFrame* older = e->PrevPyramid->Full;
  const MVFrame* newer = e->CurPyramid->Full;
  for (int32_t i = 0; i < older->BlockCount; ++i) {
    for (const MVBlockRecord& r : {older->Forward[i], newer->Backward[i]}) {
      ASSERT_EQ(r.MvX | r.MvY, 0) << "cell " << i;
      EXPECT_EQ(r.Flags & MV_FLAG_LARGE_MOVE, 0);
    }
  }
  EXPECT_EQ(e->DominantFound, 0);
}

TEST(MotionSequence, PansGiveTheirVectorInsideThePicture) {
  struct Case {
    int32_t width, height, block, range, vx, vy;
    bool normal;  // few enough edge blocks lose their match for the pair to be normal
  };
  const Case cases[] = {
      {352, 288, 16, 48, 6, -4, false}, {352, 288, 16, 48, -7, 3, false},
      {352, 288, 16, 48, 1, 2, false},  {200, 152, 8, 32, -4, -6, false},
      {200, 152, 8, 32, 5, 9, false},   {720, 576, 16, 48, -12, 0, true},
      {720, 576, 16, 48, 3, -9, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " pan " << c.vx << "," << c.vy);
    auto e = Make(c.width, c.height, c.block, c.range);
    Scene scene(c.width + 80, c.height + 80, 9);
    for (int32_t k = 0; k < 3; ++k) {
      // The content moves by (vx, vy) from each picture to the next.
      const int32_t mode = Estimate(e.get(), scene.View(c.width, c.height, 40 - k * c.vx, 40 - k * c.vy));
      if (k == 0) continue;
      if (c.normal) {
        EXPECT_EQ(mode, MV_MODE_NORMAL) << "pair " << k;
      }
      const MVFrame* older = e->PrevPyramid->Full;
      const MVFrame* newer = e->CurPyramid->Full;
      const int32_t b = c.block;
      for (int32_t by = 1; by < older->BlockRows - 1; ++by) {
        for (int32_t bx = 1; bx < older->BlockCols - 1; ++bx) {
          const int32_t x = bx * b, y = by * b;
          const int32_t i = by * older->BlockCols + bx;
          if (x + c.vx >= 0 && x + b + c.vx <= c.width && y + c.vy >= 0 && y + b + c.vy <= c.height) {
            EXPECT_EQ(older->Forward[i].MvX, c.vx) << "forward cell " << bx << "," << by;
            EXPECT_EQ(older->Forward[i].MvY, c.vy) << "forward cell " << bx << "," << by;
          }
          if (x - c.vx >= 0 && x + b - c.vx <= c.width && y - c.vy >= 0 && y + b - c.vy <= c.height) {
            EXPECT_EQ(newer->Backward[i].MvX, -c.vx) << "backward cell " << bx << "," << by;
            EXPECT_EQ(newer->Backward[i].MvY, -c.vy) << "backward cell " << bx << "," << by;
          }
        }
      }
      EXPECT_EQ(e->DominantFound, 1);
      EXPECT_EQ(e->DominantX, c.vx);
      EXPECT_EQ(e->DominantY, c.vy);
    }
  }
}

TEST(MotionSequence, SpliceIsASceneCut) {
  auto e = Make(720, 576, 16, 48);
  Scene a(720, 576, 10), b(720, 576, 11, false);
  Estimate(e.get(), a.View(720, 576, 0, 0));
  Estimate(e.get(), a.View(720, 576, 0, 0));
  EXPECT_EQ(Estimate(e.get(), b.View(720, 576, 0, 0)), MV_MODE_SCENE_CUT);
  // The next pair searches without the fields of the old clip.
  for (MVPyramid* p : {e->PrevPyramid, e->CurPyramid}) {
    for (MVFrame* f : p->Levels) EXPECT_EQ(f->ForwardValid | f->BackwardValid, 0);
  }
  e->SetupLevel(0, DIR_BACKWARD, e->CurPyramid, e->PrevPyramid);
  EXPECT_EQ(e->TemporalField, nullptr);
}

// Odd sizes of every tier through the interpolation state, opening with a
// near-black picture that measures no border, then a textured pan with a
// scene change: every result is a mode, and nothing is read or written
// outside the buffers.
TEST(MotionSequence, OddSizesAndNearBlackOpenings) {
  struct Size {
    int32_t w, h;
  };
  const Size sizes[] = {{2, 2}, {3, 5}, {17, 9}, {33, 17}, {101, 75}, {161, 321}, {321, 243}, {641, 333}};
  for (const Size& s : sizes) {
    SCOPED_TRACE(::testing::Message() << s.w << "x" << s.h);
    MVInterpolate state;
    ASSERT_EQ(state.Init(s.w, s.h, s.w, s.w), 0);
    Scene scene(s.w + 40, s.h + 40, 12), other(s.w + 40, s.h + 40, 13, false);
    Picture dark(s.w, s.h, 12);
    dark.FillRows(s.h - 1, 1, 60);
    EXPECT_EQ(Estimate(state.Estimator, dark), MV_MODE_FIRST_FRAME);
    EXPECT_EQ(state.Estimator->BorderValid, 0);
    for (int32_t k = 0; k < 4; ++k) {
      const Picture p = (k == 2 ? other : scene).View(s.w, s.h, 20 - 3 * k, 20 + k);
      const int32_t mode = Estimate(state.Estimator, p);
      EXPECT_GE(mode, MV_MODE_NORMAL);
      EXPECT_LE(mode, MV_MODE_SMALL_MOTION);
    }
  }
}

}  // namespace
}  // namespace TalZorvex
