// The chain's Init, band split, Uninit, Reset and destruction, with fake
// strategies and real workers.
#include <gtest/gtest.h>

#include <vector>

#include "chain/strategy_chain.h"
#include "fake_strategy.h"
#include "platform/thread.h"
#include "scoped_machine.h"

namespace {

using namespace TalZorvex;
using zvtest::Op;

// The pitch is the smallest that fits a row: w bytes for planar, 2 * w for packed, so 720 packed
// pixels give 1440. The refusal test goes one byte below these values.
FormatDesc Fmt(uint32_t w, uint32_t h, uint32_t format = FORMAT_PLANAR420) {
  return FormatDesc{w, format == FORMAT_PACKED422 ? 2 * w : w, h, 0, 0, format};
}

InitParams Params(const FormatDesc& src, const FormatDesc& dst) {
  InitParams p = {};
  p.Source = src;
  p.Destination = dst;
  // Each trailer word gets its own value, 100 to 106, so a copy that drops or shifts words would
  // show.
  for (uint32_t i = 0; i < 7; ++i) p.Trailer[i] = 100 + i;
  return p;
}

// The described eight-processor machine makes the default method mask, and so the strategy count,
// independent of the computer running the test. A chain local to a test body is destroyed before
// these members, so its strategies are still fakes when they are released.
class ChainTest : public ::testing::Test {
 protected:
  zvtest::ScopedMachine machine_{zvtest::NormalMachine(8)};
  zvtest::ScopedFakeFactory fakes_;
};

struct Band {
  uint32_t top, bottom;
  bool operator==(const Band& o) const { return top == o.top && bottom == o.bottom; }
};
// Lets a failed comparison print bands as edges, such as 0-270, instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Band& b) { return os << b.top << "-" << b.bottom; }

// Checks that each band spans the full width and returns just the vertical edges, which the tests
// compare as a whole. The array must hold at least n bands.
std::vector<Band> Bands(const BandRect* bands, uint32_t n, uint32_t width) {
  std::vector<Band> out;
  for (uint32_t i = 0; i < n; ++i) {
    EXPECT_EQ(bands[i].Left, 0u);
    EXPECT_EQ(bands[i].Right, width);
    out.push_back({bands[i].Top, bands[i].Bottom});
  }
  return out;
}

// Bands of equal height h from 0, the last one ending at end.
std::vector<Band> Even(uint32_t n, uint32_t h, uint32_t end) {
  std::vector<Band> out;
  // The last band ends at end and not at a multiple of h: Even(4, 120, 481) gives 0-120, 120-240,
  // 240-360 and 360-481.
  for (uint32_t i = 0; i < n; ++i) out.push_back({i * h, i + 1 == n ? end : i * h + h});
  return out;
}

// The expected counts follow the source height, with at least 16 rows to a band: 100 rows allow 6
// bands although 16 workers are given, and 31 rows allow one. Source and destination are split
// separately into the same number of bands. For 1080 destination rows and 8 bands, 135 becomes 134
// and the last band is 938-1080.
TEST_F(ChainTest, BandSplitTable) {
  struct Row {
    uint32_t w, h, dw, dh, given, used;
    std::vector<Band> src, dst;
  } rows[] = {
      {1920, 1080, 1920, 1080, 4, 4, Even(4, 270, 1080), Even(4, 270, 1080)},
      {720, 480, 1920, 1080, 8, 8, Even(8, 60, 480), Even(8, 134, 1080)},
      {720, 576, 1280, 720, 6, 6, Even(6, 96, 576), Even(6, 120, 720)},
      {640, 481, 640, 481, 4, 4, Even(4, 120, 481), Even(4, 120, 481)},
      {352, 100, 352, 100, 16, 6, Even(6, 16, 100), Even(6, 16, 100)},
      {176, 20, 352, 40, 2, 1, {{0, 20}}, {{0, 40}}},
      {176, 31, 176, 31, 16, 1, {{0, 31}}, {{0, 31}}},
      {176, 32, 176, 32, 16, 2, Even(2, 16, 32), Even(2, 16, 32)},
      // An odd band height is made even and the last band takes the rest.
      {640, 484, 640, 484, 4, 4, Even(4, 120, 484), Even(4, 120, 484)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.w << "x" << r.h << " to " << r.dw << "x" << r.dh << ", " << r.given);
    // Starts at a value that is not RESULT_OK, so the check below proves that the constructor
    // wrote it.
    int32_t error = -99;
    CStrategyChain chain(r.given, &error);
    EXPECT_EQ(error, RESULT_OK);
    const InitParams p = Params(Fmt(r.w, r.h), Fmt(r.dw, r.dh));
    ASSERT_EQ(chain.Init(&p), RESULT_OK);
    // Init overwrites the requested count with the count it could use, and that many workers must
    // be ready.
    EXPECT_EQ(chain.Threads, r.used);
    EXPECT_EQ(chain.WorkersReady, r.used);
    EXPECT_EQ(Bands(chain.SrcBands, r.used, r.w), r.src);
    EXPECT_EQ(Bands(chain.DstBands, r.used, r.dw), r.dst);
    // Goes through all kMaxWorkers slots, not just the used ones, so a worker started beyond the
    // lowered count is caught too.
    for (uint32_t i = 0; i < kMaxWorkers; ++i) {
      ASSERT_EQ(chain.Workers[i] != nullptr, i < r.used) << i;
      if (chain.Workers[i]) {
        EXPECT_EQ(chain.Workers[i]->Index, i);
      }
    }
  }
}

// Init lowers Threads itself and Uninit does not put the old count back. The 16 asked for become 6
// at 100 rows, so the later 1080 rows are split into 6 bands of 180 although their height would
// allow more.
TEST_F(ChainTest, LoweredWorkerCountStaysLowered) {
  CStrategyChain chain(16, nullptr);
  const InitParams small = Params(Fmt(352, 100), Fmt(352, 100));
  ASSERT_EQ(chain.Init(&small), RESULT_OK);
  EXPECT_EQ(chain.Threads, 6u);
  ASSERT_EQ(chain.Uninit(), RESULT_OK);
  EXPECT_EQ(chain.Threads, 6u);
  const InitParams large = Params(Fmt(1920, 1080), Fmt(1920, 1080));
  ASSERT_EQ(chain.Init(&large), RESULT_OK);
  EXPECT_EQ(chain.Threads, 6u);
  EXPECT_EQ(Bands(chain.SrcBands, 6, 1920), Even(6, 180, 1080));
  EXPECT_EQ(chain.Workers[6], nullptr);
}

TEST_F(ChainTest, InitCopiesTheFormatsAndInitialisesNoStrategy) {
  CStrategyChain chain(4, nullptr);
  InitParams p = Params(Fmt(720, 480, FORMAT_PACKED422), Fmt(1280, 720));
  ASSERT_EQ(chain.Init(&p), RESULT_OK);
  // Changing the caller's block after Init shows whether the chain kept a copy or a pointer to it.
  p.Source.Width = 1;  // the host's block is the host's
  ASSERT_NE(chain.Params, nullptr);
  EXPECT_EQ(chain.Params->Source.Width, 720u);
  EXPECT_EQ(chain.Params->Trailer[6], 106u);
  // Both format pointers point into the chain's own copy, so they are valid just as long as Params
  // is.
  EXPECT_EQ(chain.SrcFmt, &chain.Params->Source);
  EXPECT_EQ(chain.DstFmt, &chain.Params->Destination);
  // Twelve filters run at any size, the change of size adds one resizer, and the packed source
  // adds one converter at the front. The planar destination needs none.
  EXPECT_EQ(chain.Count, 14u);
  EXPECT_EQ(chain.MethodMask, DefaultMethodMask(chain.SrcFmt, chain.DstFmt));
  ASSERT_NE(chain.Frame, nullptr);
  EXPECT_EQ(chain.Frame->Y, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(chain.Frame) % 16, 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(chain.Params) % 16, 0u);
  // The OR is zero only if each of the four fields is zero.
  EXPECT_EQ(chain.FeatureMask | chain.ActiveCount | chain.BeforeSplit | chain.Reconfigure, 0u);
  // Init of the chain creates the strategies but neither initialises nor notifies them, so right
  // after it the log holds no such call.
  EXPECT_TRUE(zvtest::MethodsCalled(Op::Init).empty());
  EXPECT_TRUE(zvtest::MethodsCalled(Op::Notify).empty());
}

TEST_F(ChainTest, UninitReleasesEverythingAndKeepsHostSettings) {
  CStrategyChain chain(4, nullptr);
  // Reset and Uninit must both succeed on a chain that was never initialised, when there are no
  // strategies, workers or buffers.
  EXPECT_EQ(chain.Reset(), RESULT_OK);  // before Init
  EXPECT_EQ(chain.Uninit(), RESULT_OK);
  const InitParams p = Params(Fmt(640, 480), Fmt(640, 480));
  ASSERT_EQ(chain.Init(&p), RESULT_OK);
  const uint32_t built = chain.Count;
  int user = 0;
  // A lambda without captures converts to the plain function pointer the record holds. The address
  // of user is a recognisable value to look for after Uninit.
  const CallbackRecord cb = {[](uint32_t, void*, void*, void*) { return 0; }, &user};
  ASSERT_EQ(chain.Control(CONTROL_SET_CALLBACK, const_cast<CallbackRecord*>(&cb), nullptr), RESULT_OK);
  uint32_t mode = SPLIT_HALF;
  chain.Control(CONTROL_SET_SPLIT_MODE, &mode, nullptr);
  // These fields are set by hand to non-zero values, so that the checks after Uninit can tell a
  // field that was cleared from one that was left alone.
  chain.LastAddResult = 4;
  chain.FramePending = 1;
  chain.Reconfigure = 1;
  chain.CopyInput = 1;

  EXPECT_EQ(chain.Uninit(), RESULT_OK);
  // The count has to be saved before Uninit, which zeroes Count. One logged destruction per built
  // strategy means that none was leaked.
  EXPECT_EQ(zvtest::MethodsCalled(Op::Destroy).size(), built);
  EXPECT_TRUE(zvtest::MethodsCalled(Op::Uninit).empty()) << "strategies are released, not uninitialised";
  for (IStrategy* s : chain.Strategies) EXPECT_EQ(s, nullptr);
  for (CZorvexThread* w : chain.Workers) EXPECT_EQ(w, nullptr);
  EXPECT_EQ(chain.Params, nullptr);
  EXPECT_EQ(chain.SrcFmt, nullptr);
  EXPECT_EQ(chain.DstFmt, nullptr);
  EXPECT_EQ(chain.Frame, nullptr);
  EXPECT_EQ(chain.SrcBands, nullptr);
  EXPECT_EQ(chain.DstBands, nullptr);
  EXPECT_EQ(chain.Count | chain.MethodMask | chain.FramePending | chain.Reconfigure | chain.CopyInput |
                chain.WorkersReady,
            0u);
  // What the host chose outlives Uninit: the callback with its user pointer and the split mode.
  // The last add result and the worker count stay as well.
  EXPECT_EQ(chain.CallbackFn, cb.Fn);
  EXPECT_EQ(chain.CallbackUser, &user);
  EXPECT_EQ(chain.SplitMode, uint32_t{SPLIT_HALF});
  EXPECT_EQ(chain.LastAddResult, 4);
  EXPECT_EQ(chain.Threads, 4u);
  // A second Uninit in a row finds nothing left to release and still succeeds.
  EXPECT_EQ(chain.Uninit(), RESULT_OK);
}

TEST_F(ChainTest, ResetReachesEnabledInitialisedStrategies) {
  CStrategyChain chain(2, nullptr);
  const InitParams p = Params(Fmt(640, 480), Fmt(640, 480));
  ASSERT_EQ(chain.Init(&p), RESULT_OK);
  EXPECT_EQ(chain.Reset(), RESULT_OK);
  // Freshly built strategies are neither enabled nor initialised, so the first Reset succeeds
  // without calling any of them.
  EXPECT_TRUE(zvtest::MethodsCalled(Op::Reset).empty());
  // The positions follow the fixed chain order for a planar picture of unchanged size, and the two
  // assertions below guard against a change in that order.
  IStrategy* deblock = chain.Strategies[1];
  IStrategy* delight = chain.Strategies[3];
  ASSERT_EQ(deblock->Method, METHOD_DEBLOCK);
  ASSERT_EQ(delight->Method, METHOD_DELIGHT);
  deblock->Enabled = deblock->Initialised = 1;
  delight->Enabled = 1;  // not initialised: skipped
  chain.Strategies[4]->Initialised = 1;  // not enabled: skipped
  zvtest::g_behaviour[METHOD_DEBLOCK].ResetResult = -7;
  // The chain hands on the failure code of the strategy, and the log shows that the one with both
  // flags set was the only one called.
  EXPECT_EQ(chain.Reset(), -7);
  EXPECT_EQ(zvtest::MethodsCalled(Op::Reset), std::vector<uint32_t>{METHOD_DEBLOCK});
  EXPECT_EQ(chain.FramePending, 0u);
}

TEST_F(ChainTest, RefusedInitLeavesTheChainAsItWas) {
  CStrategyChain chain(4, nullptr);
  EXPECT_EQ(chain.Init(nullptr), RESULT_INVALID_ARG);
  auto with = [](FormatDesc src, FormatDesc dst) { return Params(src, dst); };
  FormatDesc zeroW = Fmt(640, 480), zeroH = Fmt(640, 480), narrowPitch = Fmt(640, 480);
  zeroW.Width = 0;
  zeroH.Height = 0;
  narrowPitch.Pitch = 639;
  FormatDesc packedPitch = Fmt(640, 480, FORMAT_PACKED422);
  // A packed row of 640 pixels needs 1280 bytes, so this is one byte short.
  packedPitch.Pitch = 1279;
  FormatDesc huge = Fmt(65536, 32768);  // 3 GiB of planar picture
  FormatDesc hugePitch = Fmt(64, 64);
  // The picture itself is small here; it is the pitch of 2 GiB a row that must be refused.
  hugePitch.Pitch = 0x80000000u;
  // Doubled in 32 bits, this width wraps to 0, and a pitch of 0 would then look wide enough. The
  // check has to be made in wider arithmetic to refuse it.
  FormatDesc wide = Fmt(0x80000000u, 32, FORMAT_PACKED422);  // 2 x width does not fit 32 bits
  wide.Pitch = 0;
  const FormatDesc ok = Fmt(640, 480);
  const InitParams refused[] = {
      with(zeroW, ok),       with(ok, zeroW),       with(zeroH, ok),
      with(ok, zeroH),       with(narrowPitch, ok), with(ok, narrowPitch),
      with(packedPitch, ok), with(ok, packedPitch), with(huge, ok),
      with(ok, huge),        with(hugePitch, ok),   with(wide, ok),
  };
  // The same chain takes every refused block in turn, so anything a refused Init left behind would
  // show in the next checks.
  for (const InitParams& p : refused) {
    EXPECT_EQ(chain.Init(&p), RESULT_INVALID_ARG) << p.Source.Width << "x" << p.Source.Height;
    EXPECT_EQ(chain.Params, nullptr);
    EXPECT_EQ(chain.Workers[0], nullptr);
  }
  // The widest rows fit exactly.
  const InitParams exact = with(Fmt(640, 480, FORMAT_PACKED422), ok);
  EXPECT_EQ(chain.Init(&exact), RESULT_OK);

  // A worker count outside the range is turned down by Init, even with valid formats: 0 and 17
  // fail, while 16 is accepted in the band table.
  CStrategyChain noWorkers(0, nullptr);
  EXPECT_EQ(noWorkers.Init(&exact), RESULT_INVALID_ARG);
  CStrategyChain tooMany(17, nullptr);
  EXPECT_EQ(tooMany.Init(&exact), RESULT_INVALID_ARG);
}

TEST_F(ChainTest, WorkerThatDoesNotStart) {
  CStrategyChain chain(4, nullptr);
  const InitParams p = Params(Fmt(640, 480), Fmt(640, 480));
  platform::SetThreadStartRefusedForTesting(true);
  const int32_t result = chain.Init(&p);
  // Lifted before the first check, because an assertion that returned early would leave thread
  // starts refused for the tests that follow.
  platform::SetThreadStartRefusedForTesting(false);
  EXPECT_EQ(result, RESULT_FAILED);
  // The worker is kept (for Uninit to clean up) but counts as not ready, so
  // the frame roads never wait on it.
  ASSERT_NE(chain.Workers[0], nullptr);
  // Init stops at the first worker that fails, so the second is not even created.
  EXPECT_EQ(chain.Workers[1], nullptr);
  EXPECT_EQ(chain.WorkersReady, 0u);
  EXPECT_EQ(chain.Threads, 4u);
  // The strategies were built before the workers, and a failed start does not remove them; Uninit
  // does.
  EXPECT_GT(chain.Count, 0u);
  EXPECT_EQ(chain.Uninit(), RESULT_OK);
  EXPECT_EQ(chain.Workers[0], nullptr);
  // The next Init works normally.
  ASSERT_EQ(chain.Init(&p), RESULT_OK);
  EXPECT_EQ(chain.WorkersReady, 4u);
}

TEST_F(ChainTest, SecondInitWithoutUninitLeaksNothing) {
  CStrategyChain chain(2, nullptr);
  const InitParams a = Params(Fmt(640, 480), Fmt(640, 480));
  const InitParams b = Params(Fmt(320, 240), Fmt(640, 480));
  ASSERT_EQ(chain.Init(&a), RESULT_OK);
  const uint32_t first = chain.Count;
  ASSERT_EQ(chain.Init(&b), RESULT_OK);
  // The second Init releases what the first one built: the log holds as many destructions as the
  // first chain had strategies, while the new ones are still alive.
  EXPECT_EQ(zvtest::MethodsCalled(Op::Destroy).size(), first);
  EXPECT_EQ(chain.SrcFmt->Width, 320u);
}

TEST_F(ChainTest, DestructionStopsWorkersAndReleasesStrategies) {
  // Kept outside the inner block, because the chain and its Count are gone when the log is
  // checked.
  uint32_t built = 0;
  {
    CStrategyChain chain(8, nullptr);
    const InitParams p = Params(Fmt(1920, 1080), Fmt(1920, 1080));
    ASSERT_EQ(chain.Init(&p), RESULT_OK);
    built = chain.Count;
  }
  EXPECT_EQ(zvtest::MethodsCalled(Op::Destroy).size(), built);
}

}  // namespace
