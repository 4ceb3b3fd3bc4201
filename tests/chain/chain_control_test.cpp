// The chain's control calls.
#include <gtest/gtest.h>

#include <vector>

#include "chain/strategy_chain.h"
#include "fake_strategy.h"
#include "scoped_machine.h"

// Stands outside the unnamed namespace because EXPECT_EQ finds operators by argument-dependent
// lookup, which searches the namespace of the type itself.
inline bool operator==(const ValidRect& a, const ValidRect& b) {
  return a.Top == b.Top && a.Left == b.Left && a.Bottom == b.Bottom && a.Right == b.Right;
}
inline std::ostream& operator<<(std::ostream& os, const ValidRect& r) {
  return os << "{" << r.Top << ", " << r.Left << ", " << r.Bottom << ", " << r.Right << "}";
}

namespace {

using namespace TalZorvex;
using zvtest::Call;
using zvtest::Op;

FormatDesc Fmt(uint32_t w, uint32_t h) { return FormatDesc{w, w, h, 0, 0, FORMAT_PLANAR420}; }

// The chain is a plain member, so it exists before Init and tests can make control calls on it in
// that state. machine_ and fakes_ are declared first so that they are set up before the chain and
// outlast it.
class ControlTest : public ::testing::Test {
 protected:
  void Init(const FormatDesc& src, const FormatDesc& dst) {
    InitParams p = {};
    p.Source = src;
    p.Destination = dst;
    ASSERT_EQ(chain_.Init(&p), RESULT_OK);
    zvtest::g_calls.clear();
  }
  IStrategy* Find(uint32_t method) {
    for (uint32_t i = 0; i < chain_.Count; ++i) {
      if (chain_.Strategies[i]->Method == method) return chain_.Strategies[i];
    }
    return nullptr;
  }
  // The ones are a marker: if Control succeeded without writing, the caller's comparison would
  // fail on {1, 1, 1, 1}.
  ValidRect Valid() {
    ValidRect r = {1, 1, 1, 1};
    EXPECT_EQ(chain_.Control(CONTROL_GET_VALID_RECT, nullptr, &r), RESULT_OK);
    return r;
  }

  zvtest::ScopedMachine machine_{zvtest::NormalMachine(8)};
  zvtest::ScopedFakeFactory fakes_;
  CStrategyChain chain_{4, nullptr};
};

TEST_F(ControlTest, SideInfoReachesTheFirstDeblockerAndFrameRateConverterWhileOff) {
  FrameSideInfo info = {};
  EXPECT_EQ(chain_.Control(CONTROL_SET_SIDE_INFO, &info, nullptr), RESULT_OK);  // before Init
  EXPECT_TRUE(zvtest::g_calls.empty());

  Init(Fmt(640, 480), Fmt(640, 480));
  zvtest::g_behaviour[METHOD_DEBLOCK].NotifyResult = -1;  // ignored
  EXPECT_EQ(chain_.Control(CONTROL_SET_SIDE_INFO, &info, nullptr), RESULT_OK);
  // The log holds both receivers in chain order although neither is enabled, and the -1 from the
  // deblocker does not keep the frame-rate converter from being told.
  EXPECT_EQ(zvtest::g_calls, (std::vector<Call>{{METHOD_DEBLOCK, Op::Notify, NOTIFY_SIDE_INFO_COPY, 0},
                                                {METHOD_FRAME_RATE_UP, Op::Notify, NOTIFY_SIDE_INFO_COPY, 0}}));
  EXPECT_EQ(zvtest::g_behaviour[METHOD_DEBLOCK].LastNotifyData, &info);
  EXPECT_EQ(Find(METHOD_DEBLOCK)->Enabled, 0u);

  zvtest::g_calls.clear();
  EXPECT_EQ(chain_.Control(CONTROL_SET_SIDE_INFO, nullptr, nullptr), RESULT_OK);
  EXPECT_TRUE(zvtest::g_calls.empty());
}

TEST_F(ControlTest, SideInfoWithoutReceivers) {
  // Must come before Init, which builds the strategies: with a null maker the method is left out
  // of the chain. The previous maker is returned and put back at the end.
  const StrategyMaker deblock = ReplaceStrategyMakerForTesting(METHOD_DEBLOCK, nullptr);
  const StrategyMaker fru = ReplaceStrategyMakerForTesting(METHOD_FRAME_RATE_UP, nullptr);
  Init(Fmt(640, 480), Fmt(640, 480));
  FrameSideInfo info = {};
  EXPECT_EQ(chain_.Control(CONTROL_SET_SIDE_INFO, &info, nullptr), RESULT_OK);
  EXPECT_TRUE(zvtest::g_calls.empty()) << "strong deblocking is never told";
  ReplaceStrategyMakerForTesting(METHOD_DEBLOCK, deblock);
  ReplaceStrategyMakerForTesting(METHOD_FRAME_RATE_UP, fru);
}

TEST_F(ControlTest, HostSettingsSurviveUninitAndInit) {
  int user = 0;
  auto fn = [](uint32_t, void*, void*, void*) -> int32_t { return 0; };
  CallbackRecord cb = {fn, &user};
  uint8_t plane[16];
  // The plane addresses and the Aux numbers differ from one another, so that a mixed-up field
  // would show. The plane bytes themselves are not read here.
  PlaneSet input = {plane, plane + 1, plane + 2, {1, 2, 3, 4, 5}};
  uint32_t mode = 7;  // stored unchecked
  EXPECT_EQ(chain_.Control(CONTROL_SET_CALLBACK, &cb, nullptr), RESULT_OK);
  EXPECT_EQ(chain_.Control(CONTROL_SET_DEFAULT_INPUT, &input, nullptr), RESULT_OK);
  EXPECT_EQ(chain_.Control(CONTROL_SET_SPLIT_MODE, &mode, nullptr), RESULT_OK);
  // Null records change nothing.
  EXPECT_EQ(chain_.Control(CONTROL_SET_CALLBACK, nullptr, nullptr), RESULT_OK);
  EXPECT_EQ(chain_.Control(CONTROL_SET_DEFAULT_INPUT, nullptr, nullptr), RESULT_OK);
  EXPECT_EQ(chain_.Control(CONTROL_SET_SPLIT_MODE, nullptr, nullptr), RESULT_OK);
  // The first round shows that Init keeps the settings made before it, the second that Uninit kept
  // them too.
  for (int round = 0; round < 2; ++round) {
    Init(Fmt(640, 480), Fmt(640, 480));
    EXPECT_EQ(chain_.CallbackFn, cb.Fn);
    EXPECT_EQ(chain_.CallbackUser, &user);
    EXPECT_EQ(chain_.DefaultInput.Y, plane);
    EXPECT_EQ(chain_.DefaultInput.V, plane + 2);
    EXPECT_EQ(chain_.DefaultInput.Aux[4], 5u);
    EXPECT_EQ(chain_.SplitMode, 7u);
    EXPECT_EQ(chain_.Uninit(), RESULT_OK);
  }
  // A null user value is stored as it is (the roads then call nobody).
  cb.User = nullptr;
  EXPECT_EQ(chain_.Control(CONTROL_SET_CALLBACK, &cb, nullptr), RESULT_OK);
  EXPECT_EQ(chain_.CallbackFn, cb.Fn);
  EXPECT_EQ(chain_.CallbackUser, nullptr);
}

TEST_F(ControlTest, UnknownIdsDoNothing) {
  Init(Fmt(640, 480), Fmt(640, 480));
  // Holds a mode other than SPLIT_OFF, so an id wrongly taken for the split mode would show in the
  // check below.
  uint32_t word = SPLIT_HALF;
  for (uint32_t id : {0u, 0x1000000u, 0x1000006u, 0xFFFFFFFFu}) {
    EXPECT_EQ(chain_.Control(id, &word, &word), RESULT_OK);
  }
  EXPECT_EQ(chain_.SplitMode, uint32_t{SPLIT_OFF});
  EXPECT_TRUE(zvtest::g_calls.empty());
}

TEST_F(ControlTest, ValidRectangle) {
  ValidRect r = {1, 2, 3, 4};
  EXPECT_EQ(chain_.Control(CONTROL_GET_VALID_RECT, nullptr, &r), RESULT_FAILED);
  EXPECT_EQ(r.Top, 1u);

  Init(Fmt(640, 480), Fmt(720, 576));
  EXPECT_EQ(chain_.Control(CONTROL_GET_VALID_RECT, nullptr, nullptr), RESULT_OK);
  // Everything off: the whole destination.
  EXPECT_EQ(Valid(), (ValidRect{0, 0, 576, 720}));
  EXPECT_TRUE(zvtest::g_calls.empty());

  // The enabled strategies narrow it, initialised or not; a strategy that
  // leaves its answer unwritten narrows nothing.
  zvtest::g_behaviour[METHOD_STABILIZE].OwnValidRect = true;
  zvtest::g_behaviour[METHOD_STABILIZE].Rect = {24, 32, 552, 688};
  zvtest::g_behaviour[METHOD_DEBLOCK].OwnValidRect = true;
  zvtest::g_behaviour[METHOD_DEBLOCK].Rect = {0, 40, 600, 700};
  // Enabled is set directly, without SetParam or Configure, which leaves these strategies
  // uninitialised.
  Find(METHOD_STABILIZE)->Enabled = 1;
  Find(METHOD_DEBLOCK)->Enabled = 1;
  Find(METHOD_DELIGHT)->Enabled = 1;
  // The result takes the largest top and left and the smallest bottom and right, starting from {0,
  // 0, 576, 720}. Left is 40 rather than 32, bottom 552 rather than 600, and right 688 rather than
  // 700.
  EXPECT_EQ(Valid(), (ValidRect{24, 40, 552, 688}));
  // Switched-off strategies are not asked. The lighting curve is asked, but it was given no
  // rectangle of its own and so changes nothing above.
  EXPECT_EQ(zvtest::MethodsCalled(Op::GetInfo),
            (std::vector<uint32_t>{METHOD_STABILIZE, METHOD_DEBLOCK, METHOD_DELIGHT}));

  // Uninit takes the chain back to the state in which the rectangle cannot be read.
  chain_.Uninit();
  EXPECT_EQ(chain_.Control(CONTROL_GET_VALID_RECT, nullptr, &r), RESULT_FAILED);
}

}  // namespace
