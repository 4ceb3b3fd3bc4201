/*
 * Checks what a strategy inherits from IStrategy when its class supplies only Init, Uninit and
 * Process: the starting field values, the reference count and the default answers of the other
 * operations. Each test builds its own BareStrategy, so no state passes from one test to the next.
 * Deletion is seen through a flag that belongs to the test and is set by the destructor, because
 * the object itself can't be read once it is gone.
 */
#include <gtest/gtest.h>

#include "chain/strategy.h"

namespace TalZorvex {
namespace {

// The smallest strategy: only what every class must provide.
class BareStrategy : public IStrategy {
 public:
  explicit BareStrategy(bool* destroyed = nullptr) : destroyed_(destroyed) {}
  ~BareStrategy() override {
    if (destroyed_) *destroyed_ = true;
  }
  int32_t Init(const InitParams*) override { return 0; }
  int32_t Uninit() override { return 0; }
  int32_t Process(uint32_t, FrameDesc*, FrameDesc*, BandRect*, BandRect*, uint32_t) override { return 0; }

 private:
  bool* destroyed_;
};

TEST(StrategyBase, ConstructedBasePart) {
  BareStrategy s;
  EXPECT_EQ(s.RefCount, 1u);
  EXPECT_EQ(s.Level, 2u);
  EXPECT_EQ(s.Format, FORMAT_PLANAR420);
  // The fields are OR-ed together, so the result is 0 only if every one of them is 0; a failure
  // doesn't tell which field was set.
  EXPECT_EQ(s.Method | s.Position | s.Enabled | s.Extra | s.OutputPlanes | s.Initialised |
                s.NotifyMask | s.OutputSide,
            0u);
}

TEST(StrategyBase, AddRefAndReleaseCountAndDestroyAtZero) {
  bool destroyed = false;
  // On the heap because the last Release deletes it. The count starts at 1 for the creator, so two
  // AddRef calls need three Release calls, and the test must not delete s itself.
  auto* s = new BareStrategy(&destroyed);
  EXPECT_EQ(s->AddRef(), 2u);
  EXPECT_EQ(s->AddRef(), 3u);
  EXPECT_EQ(s->Release(), 2u);
  EXPECT_EQ(s->Release(), 1u);
  EXPECT_FALSE(destroyed);
  EXPECT_EQ(s->Release(), 0u);
  EXPECT_TRUE(destroyed);
}

struct SetParamCase {
  uint32_t mask;
  uint32_t expectLevel;
  uint32_t expectExtra;
};

TEST(StrategyBase, DefaultOperations) {
  // SetParam copies only the fields its mask names; the enable bit is the
  // chain's business.
  const SetParamCase cases[] = {
      {0x0, 2, 0}, {PARAM_MASK_ENABLED, 2, 0}, {PARAM_MASK_LEVEL, 9, 0},
      {PARAM_MASK_EXTRA, 2, 77}, {0x7, 9, 77},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mask);
    BareStrategy s;
    // The record carries 1, 9 and 77 in every case, so only the mask decides what arrives: with
    // PARAM_MASK_LEVEL alone Level becomes 9 while Extra keeps its 0.
    ParamRecord in{c.mask, 1, 9, 77};
    EXPECT_EQ(s.SetParam(&in), 0);
    EXPECT_EQ(s.Level, c.expectLevel);
    EXPECT_EQ(s.Extra, c.expectExtra);
    EXPECT_EQ(s.Enabled, 0u);
    EXPECT_EQ(s.SetParam(nullptr), 0);
    EXPECT_EQ(s.Level, c.expectLevel);
  }

  BareStrategy s;
  s.Enabled = 1;
  s.Level = 4;
  s.Extra = 5;
  // The odd mask shows that GetParam ignores the mask passed in: it is overwritten with 7, all
  // three bits, and all three values are filled in.
  ParamRecord out{0xdead, 0, 0, 0};
  EXPECT_EQ(s.GetParam(&out), 0);
  EXPECT_EQ(out.Mask, 7u);
  EXPECT_EQ(out.Enabled, 1u);
  EXPECT_EQ(out.Level, 4u);
  EXPECT_EQ(out.Extra, 5u);
  EXPECT_EQ(s.GetParam(nullptr), 0);

  EXPECT_EQ(s.Reset(), 0);
  EXPECT_EQ(s.Notify(NOTIFY_THREAD_COUNT, nullptr), 0);

  FormatDesc geometry{1, 2, 3, 4, 5, 6};
  PlaneSet planes{};
  // The default answers 0 yet writes neither output, so a 0 alone doesn't mean that planes were
  // supplied.
  EXPECT_EQ(s.GetSourceFrame(&geometry, &planes, 1), 0);
  EXPECT_EQ(geometry.Width, 1u);
  EXPECT_EQ(planes.Y, nullptr);

  InitParams params{};
  params.Destination.Width = 1280;
  params.Destination.Height = 720;
  // The nines make a write visible: after the two refused calls Top must still be 9.
  ValidRect rect{9, 9, 9, 9};
  EXPECT_EQ(s.GetInfo(nullptr, &rect), -1);
  EXPECT_EQ(s.GetInfo(&params, nullptr), -1);
  EXPECT_EQ(rect.Top, 9u);
  EXPECT_EQ(s.GetInfo(&params, &rect), 0);
  EXPECT_EQ(rect.Top, 0u);
  EXPECT_EQ(rect.Left, 0u);
  // The rectangle covers the whole destination, with Bottom and Right equal to its height and
  // width.
  EXPECT_EQ(rect.Bottom, 720u);
  EXPECT_EQ(rect.Right, 1280u);
}

}  // namespace
}  // namespace TalZorvex
