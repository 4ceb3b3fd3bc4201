// The default method mask, the factory and the fixed chain order, with fake
// strategies in place of the filter classes.
#include <gtest/gtest.h>

#include <vector>

#include "chain/strategy_chain.h"
#include "chain/strategy_factory.h"
#include "fake_strategy.h"
#include "scoped_machine.h"

namespace {

using namespace TalZorvex;
using zvtest::AtomMachine;
using zvtest::NormalMachine;
using zvtest::ScopedMachine;

FormatDesc Fmt(uint32_t w, uint32_t h, uint32_t format = FORMAT_PLANAR420) {
  return FormatDesc{w, format == FORMAT_PACKED422 ? 2 * w : w, h, 0, 0, format};
}

// The default mask starts from all 32 bits, including bits that belong to no method, so expected
// values are written as this value minus what is cleared.
constexpr uint32_t kAll = 0xFFFFFFFFu;
constexpr uint32_t kNoScalers = METHOD_RESIZE | METHOD_RESIZE_2X | METHOD_RESIZE_2X_AVERAGE;
// Taken out when the destination is not exactly twice the source in both directions; the general
// resizer then stays.
constexpr uint32_t kNo2x = METHOD_RESIZE_2X | METHOD_RESIZE_2X_AVERAGE;

// The pixel limits are strict and measured on the source: 720x576 is exactly 414720 pixels and
// loses nothing on two processors, while 1280x720 is 921600 and loses 0x6. The low-power 320x240
// source keeps METHOD_EDGE_AA although its destination of 640x480 is above the lower limit.
TEST(DefaultMethodMask, Table) {
  MachineDescription noCpuid = NormalMachine(8);
  // Without CPUID the mask is empty, even for a size that is otherwise accepted.
  noCpuid.CpuidAvailable = 0;
  struct Row {
    const char* name;
    MachineDescription machine;
    FormatDesc src, dst;
    uint32_t mask;
  } rows[] = {
      {"same size", NormalMachine(8), Fmt(1920, 1080), Fmt(1920, 1080), kAll & ~METHOD_LOGO & ~kNoScalers},
      {"exact 2x", NormalMachine(8), Fmt(640, 360), Fmt(1280, 720), kAll & ~METHOD_LOGO},
      {"2x in width only", NormalMachine(8), Fmt(640, 360), Fmt(1280, 360), kAll & ~METHOD_LOGO & ~kNo2x},
      {"other sizes", NormalMachine(8), Fmt(720, 480), Fmt(1920, 1080), kAll & ~METHOD_LOGO & ~kNo2x},
      {"source too narrow", NormalMachine(8), Fmt(63, 480), Fmt(640, 480), 0},
      {"source too low", NormalMachine(8), Fmt(640, 31), Fmt(640, 480), 0},
      {"destination too narrow", NormalMachine(8), Fmt(640, 480), Fmt(63, 480), 0},
      {"destination too low", NormalMachine(8), Fmt(640, 480), Fmt(640, 31), 0},
      {"smallest picture", NormalMachine(8), Fmt(64, 32), Fmt(64, 32), kAll & ~METHOD_LOGO & ~kNoScalers},
      {"no cpuid", noCpuid, Fmt(640, 480), Fmt(640, 480), 0},
      // Low-power: 480x360 is not above 172800 pixels, 640x480 is, 1280x720
      // is above 414720.
      {"low-power small", AtomMachine(2), Fmt(480, 360), Fmt(480, 360),
       kAll & ~METHOD_LOGO & ~kNoScalers & ~0x64Cu},
      {"low-power 640x480", AtomMachine(2), Fmt(640, 480), Fmt(640, 480),
       kAll & ~METHOD_LOGO & ~kNoScalers & ~0x64Cu & ~METHOD_EDGE_AA},
      {"low-power 720p", AtomMachine(2), Fmt(1280, 720), Fmt(1280, 720),
       kAll & ~METHOD_LOGO & ~kNoScalers & ~0x64Cu & ~0x32u},
      {"low-power exact 2x", AtomMachine(2), Fmt(320, 240), Fmt(640, 480), kAll & ~METHOD_LOGO & ~0x64Cu},
      {"two processors, 720p", NormalMachine(2), Fmt(1280, 720), Fmt(1280, 720),
       kAll & ~METHOD_LOGO & ~kNoScalers & ~0x6u},
      {"four processors, 720p", NormalMachine(4), Fmt(1280, 720), Fmt(1280, 720),
       kAll & ~METHOD_LOGO & ~kNoScalers},
      {"two processors, 720x576 (not above)", NormalMachine(2), Fmt(720, 576), Fmt(720, 576),
       kAll & ~METHOD_LOGO & ~kNoScalers},
  };
  for (const Row& r : rows) {
    // Lives for one pass of the loop, so each row is judged on its own machine and the previous
    // description is back before the next.
    ScopedMachine machine(r.machine);
    EXPECT_EQ(DefaultMethodMask(&r.src, &r.dst), r.mask) << r.name;
  }
  // A machine that would allow methods, so the zeros below can come only from the null formats.
  ScopedMachine machine(NormalMachine(8));
  const FormatDesc f = Fmt(640, 480);
  EXPECT_EQ(DefaultMethodMask(nullptr, &f), 0u);
  EXPECT_EQ(DefaultMethodMask(&f, nullptr), 0u);
}

// Owns the strategies that BuildChain or AddStrategy puts into slots_. They are released before
// each new build and once more at the end of the test, while the fake factory is still in place.
class FactoryTest : public ::testing::Test {
 protected:
  std::vector<uint32_t> Build(const FormatDesc& src, const FormatDesc& dst) {
    // Lets a test call Build repeatedly, as the order table does, without leaking the strategies
    // of the row before.
    Release();
    // A value no chain can have, so that BuildChain has to write the count itself, also when it is
    // zero.
    count_ = 0xDEAD;
    EXPECT_EQ(BuildChain(&src, &dst, slots_, &count_, &mask_), RESULT_OK);
    std::vector<uint32_t> methods;
    for (uint32_t i = 0; i < kMaxStrategies; ++i) {
      if (!slots_[i]) continue;
      EXPECT_EQ(slots_[i]->Position, i);
      // Together with the size check after the loop, this proves that the filled slots run from 0
      // to count_ - 1 without a gap.
      EXPECT_LT(i, count_) << "every filled slot lies below the count";
      methods.push_back(slots_[i]->Method);
    }
    EXPECT_EQ(methods.size(), count_);
    return methods;
  }
  void Release() {
    // The loop variable is a reference to the slot, so the null below is stored in the array and a
    // second Release does nothing.
    for (IStrategy*& s : slots_) {
      if (s) s->Release();
      s = nullptr;
    }
  }
  void TearDown() override { Release(); }

  zvtest::ScopedFakeFactory fakes_;
  IStrategy* slots_[kMaxStrategies] = {};
  uint32_t count_ = 0;
  uint32_t mask_ = 0;
};

constexpr uint32_t kConv = METHOD_COLOR_CONVERT;

// Takes the list by value, so the shared full2x list stays unchanged while a converter is put at
// the front, the back or both.
std::vector<uint32_t> WithConverters(bool input, std::vector<uint32_t> methods, bool output) {
  if (input) methods.insert(methods.begin(), kConv);
  if (output) methods.push_back(kConv);
  return methods;
}

// The order is fixed and not that of the bit values: 0x8000 comes first, 0x2 and 0x4 come before
// 0x1, and 0x20000 comes before 0x10000. Methods the mask leaves out are skipped without
// disturbing the rest. A converter appears for each packed side, unless the mask is empty, as for
// the 32x32 source.
TEST_F(FactoryTest, ChainOrderTable) {
  const FormatDesc p1080 = Fmt(1920, 1080), p360 = Fmt(640, 360), p720 = Fmt(1280, 720);
  const FormatDesc y360 = Fmt(640, 360, FORMAT_PACKED422), y720 = Fmt(1280, 720, FORMAT_PACKED422);
  const FormatDesc y480 = Fmt(720, 480, FORMAT_PACKED422), y1080 = Fmt(1920, 1080, FORMAT_PACKED422);
  const FormatDesc p480 = Fmt(640, 480);
  // All fifteen methods of an exact doubling: the twelve that run at any size, and the three
  // resizers 0x200, 0x800 and 0x1000 between 0x20 and 0x40.
  const std::vector<uint32_t> full2x = {0x8000, 0x2,   0x4,   0x1,   0x8,   0x10,  0x20,   0x200,
                                        0x800,  0x1000, 0x40, 0x80, 0x100, 0x20000, 0x10000};
  struct Row {
    const char* name;
    MachineDescription machine;
    FormatDesc src, dst;
    std::vector<uint32_t> methods;
  } rows[] = {
      {"same size, planar", NormalMachine(8), p1080, p1080,
       {0x8000, 0x2, 0x4, 0x1, 0x8, 0x10, 0x20, 0x40, 0x80, 0x100, 0x20000, 0x10000}},
      {"exact 2x, planar", NormalMachine(8), p360, p720, full2x},
      // Every row has a slot: a packed side keeps its converter and loses
      // nothing else.
      {"exact 2x, packed source", NormalMachine(8), y360, p720, WithConverters(true, full2x, false)},
      {"exact 2x, packed destination", NormalMachine(8), p360, y720, WithConverters(false, full2x, true)},
      {"exact 2x, both packed", NormalMachine(8), y360, y720, WithConverters(true, full2x, true)},
      {"other sizes, both packed", NormalMachine(8), y480, y1080,
       {kConv, 0x8000, 0x2, 0x4, 0x1, 0x8, 0x10, 0x20, 0x200, 0x40, 0x80, 0x100, 0x20000, 0x10000, kConv}},
      {"same size, packed destination", NormalMachine(8), p1080, y1080,
       {0x8000, 0x2, 0x4, 0x1, 0x8, 0x10, 0x20, 0x40, 0x80, 0x100, 0x20000, 0x10000, kConv}},
      {"low-power 640x480", AtomMachine(2), p480, p480, {0x8000, 0x2, 0x1, 0x10, 0x80, 0x100, 0x20000, 0x10000}},
      {"two processors, 720p", NormalMachine(2), p720, p720,
       {0x8000, 0x1, 0x8, 0x10, 0x20, 0x40, 0x80, 0x100, 0x20000, 0x10000}},
      {"too small: not even a converter", NormalMachine(8), Fmt(32, 32, FORMAT_PACKED422), y360, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ScopedMachine machine(r.machine);
    EXPECT_EQ(Build(r.src, r.dst), r.methods);
    // The mask handed back must be the one computed for the same formats on the same machine, not
    // one reduced to the strategies actually built.
    EXPECT_EQ(mask_, DefaultMethodMask(&r.src, &r.dst));
  }
}

TEST_F(FactoryTest, BasePartOfEveryStrategy) {
  ScopedMachine machine(NormalMachine(8));
  const std::vector<uint32_t> methods = Build(Fmt(720, 480, FORMAT_PACKED422), Fmt(1920, 1080, FORMAT_PACKED422));
  // Thirteen filters, one resizer among them, and a converter at each end, since both sides are
  // packed.
  ASSERT_EQ(methods.size(), 15u);
  for (uint32_t i = 0; i < count_; ++i) {
    const IStrategy* s = slots_[i];
    SCOPED_TRACE(s->Method);
    const bool converter = s->Method == kConv;
    // Converters are enabled from the start; every other strategy starts disabled.
    EXPECT_EQ(s->Enabled, converter ? 1u : 0u);
    EXPECT_EQ(s->Level, 0u);  // the constructor's 2 is overwritten
    EXPECT_EQ(s->Extra, 0u);
    EXPECT_EQ(s->OutputPlanes, 0u);
    EXPECT_EQ(s->Format, FORMAT_PLANAR420);
    EXPECT_EQ(s->Initialised, 0u);
    // Methods 0x1 and 0x10 ask for the thread count, 0x2 asks for the side information, and the
    // others ask for nothing.
    const uint32_t notify = (s->Method == 0x1 || s->Method == 0x10) ? NOTIFY_THREAD_COUNT
                            : s->Method == 0x2                       ? NOTIFY_SIDE_INFO
                                                                     : 0u;
    EXPECT_EQ(s->NotifyMask, notify);
    // The bits 0x1 to 0x20 work at the source size. Both converters have the same method, so the
    // position tells them apart: slot 0 belongs to the source and the last to the destination.
    // 0x8000 counts as output side although it runs early.
    const bool sourceSide = (s->Method & 0x3F) != 0 || (converter && i == 0);
    EXPECT_EQ(s->OutputSide, sourceSide ? 0u : 1u);
    // The cast is valid because the fixture's factory makes every strategy here a FakeStrategy. It
    // compares the method the maker was asked for with the one the strategy now carries.
    EXPECT_EQ(static_cast<const zvtest::FakeStrategy*>(s)->ClassMethod, s->Method);
  }
}

TEST_F(FactoryTest, MissingClassesLeaveGaps) {
  ScopedMachine machine(NormalMachine(8));
  // A class that is not there (or whose allocation fails) takes no position.
  const StrategyMaker deblock = ReplaceStrategyMakerForTesting(METHOD_DEBLOCK, nullptr);
  // The call returns the maker it replaces, here the fixture's fake, which is kept to be put back
  // below.
  const StrategyMaker stab = ReplaceStrategyMakerForTesting(METHOD_STABILIZE, nullptr);
  // The ten strategies left move up into slots 0 to 9, which Build checks. A non-fatal check is
  // used, so the makers are put back even when it fails.
  EXPECT_EQ(Build(Fmt(640, 480), Fmt(640, 480)),
            (std::vector<uint32_t>{0x4, 0x1, 0x8, 0x10, 0x20, 0x40, 0x80, 0x100, 0x20000, 0x10000}));
  ReplaceStrategyMakerForTesting(METHOD_DEBLOCK, deblock);
  ReplaceStrategyMakerForTesting(METHOD_STABILIZE, stab);
}

TEST_F(FactoryTest, AddStrategyRefusals) {
  // kMaxStrategies is one past the last slot, so this is the first position that must be refused.
  EXPECT_EQ(AddStrategy(slots_, METHOD_DEBLOCK, 0, kMaxStrategies, 0), RESULT_INVALID_ARG);
  EXPECT_EQ(AddStrategy(slots_, 0, 0, 0, 0), RESULT_INVALID_ARG);
  EXPECT_EQ(AddStrategy(slots_, METHOD_RESERVED, 0, 0, 0), RESULT_INVALID_ARG);
  // METHOD_LOGO has a class (tests/logo); only the default mask keeps it out of every chain.
  EXPECT_EQ(AddStrategy(slots_, METHOD_DEBLOCK | METHOD_DELIGHT, 0, 0, 0), RESULT_INVALID_ARG);
  EXPECT_EQ(AddStrategy(slots_, 0x40000, 0, 0, 0), RESULT_INVALID_ARG);
  // Fakes log their destruction but not their construction, so an empty log shows that no refused
  // call made a strategy and then threw it away.
  EXPECT_EQ(zvtest::g_calls.size(), 0u) << "nothing was created";
  const uint32_t last = kMaxStrategies - 1;
  ASSERT_EQ(AddStrategy(slots_, METHOD_DEBLOCK, 0, last, 0), RESULT_OK);
  IStrategy* first = slots_[last];
  // A taken slot is refused and keeps its strategy. Overwriting it would lose the only pointer
  // through which TearDown releases it.
  EXPECT_EQ(AddStrategy(slots_, METHOD_DELIGHT, 0, last, 0), RESULT_INVALID_ARG);
  EXPECT_EQ(slots_[last], first);
  // Two method bits at once name no class, so the factory returns null.
  EXPECT_EQ(CreateStrategy(0x3), nullptr);
}

}  // namespace
