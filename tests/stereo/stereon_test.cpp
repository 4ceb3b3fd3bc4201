// The 2D-to-3D converter against a scripted stereo library, driven the way
// the chain drives it. Built three times, each program in a folder of its
// own whose data/ subfolder holds the scripted library, a copy without
// PL_SetAlgo, or nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "chain/module_services.h"
#include "platform/module.h"
#include "scripted_plenar.h"
#include "temporal/stereo/stereon.h"

namespace TalZorvex {
namespace {

constexpr uint32_t kW = 64, kH = 32;

InitParams Params() {
  InitParams p{};
  p.Source = FormatDesc{kW, kW, kH, 0, 0, FORMAT_PLANAR420};
  p.Destination = p.Source;
  return p;
}

// A planar picture with its own planes and a record naming them.
struct Frame {
  std::vector<uint8_t> y = std::vector<uint8_t>(kW * kH, 50), u = std::vector<uint8_t>(kW * kH / 4, 60),
                       v = std::vector<uint8_t>(kW * kH / 4, 70);
  FrameDesc Desc(int64_t start) {
    return FrameDesc{y.data(), u.data(), v.data(), kW, kH, kW, kW / 2, 0, start, start + 10};
  }
};

#if defined(ZV_STEREO_SCRIPTED)

PlenarScript* Script() {
  static PlenarScript* script = [] {
    platform::ModuleHandle m = platform::LoadModule(GetThisModuleFolder() + "data/libPlenar.so");
    return reinterpret_cast<PlenarScript* (*)()>(platform::ResolveSymbol(m, "ScriptedPlenar"))();
  }();
  return script;
}

class StereonScripted : public ::testing::Test {
 protected:
  void SetUp() override {
    *Script() = PlenarScript{};
    s_.Level = 0;  // as the chain leaves a strategy it adds
    ASSERT_EQ(s_.Init(&params_), RESULT_OK);
    ASSERT_EQ(s_.SetParam(nullptr), RESULT_OK);
  }
  // One call as a worker whose bands start at row 0 makes it.
  int32_t Run(FrameDesc* src, FrameDesc* dst) {
    BandRect band{0, 0, kW, kH};
    return s_.Process(1, src, dst, &band, &band, 0);
  }
  // Every sample of the output planes holds the view's value for its plane.
  void ExpectView(uint8_t y, uint8_t u, uint8_t v) {
    const struct {
      const std::vector<uint8_t>& plane;
      uint8_t value;
      const char* name;
    } planes[] = {{out_.y, y, "Y"}, {out_.u, u, "U"}, {out_.v, v, "V"}};
    for (const auto& p : planes)
      EXPECT_EQ(std::count(p.plane.begin(), p.plane.end(), p.value), std::ptrdiff_t(p.plane.size())) << p.name;
  }
  InitParams params_ = Params();
  CStereon s_;
  Frame in_, out_;
};

TEST_F(StereonScripted, DeliversEachPairAsTwoFramesWithTheLibrarysTimes) {
  Script()->Answers[0] = 1;  // the library holds the first frame
  for (int i = 1; i < 64; ++i) Script()->Answers[i] = 2;
  FrameDesc src = in_.Desc(1000), dst = out_.Desc(0);
  dst.Start = 0;
  EXPECT_EQ(Run(&src, &dst), RESULT_NEED_INPUT);
  EXPECT_EQ(dst.Start, 0);  // the destination is left as it was

  for (int64_t t = 2000; t <= 4000; t += 1000) {
    src = in_.Desc(t);
    dst = out_.Desc(0);
    ASSERT_EQ(Run(&src, &dst), RESULT_MORE_OUTPUT);
    ExpectView(10, 110, 115);
    EXPECT_EQ(dst.Start, t + 1);
    EXPECT_EQ(dst.Stop, t + 2);
    // The next call delivers the second view, whatever its source holds; a
    // picture offered with it never reaches the library.
    const int32_t added = Script()->Added;
    src = in_.Desc(t + 500);
    dst = out_.Desc(0);
    ASSERT_EQ(Run(&src, &dst), RESULT_OK);
    EXPECT_EQ(Script()->Added, added);
    ExpectView(20, 120, 125);
    EXPECT_EQ(dst.Start, t + 1);
    EXPECT_EQ(dst.Stop, t + 2);
  }
  // A drain with nothing pending: -2 and the drain time stays.
  FrameDesc drain{}, dst2{};
  dst2.Start = TIMESTAMP_FLUSH;
  EXPECT_EQ(Run(&drain, &dst2), RESULT_INVALID_ARG);
  EXPECT_EQ(dst2.Start, TIMESTAMP_FLUSH);
  EXPECT_EQ(dst2.Y, nullptr);
}

// At the end of the stream the library may still hold a frame (the
// look-ahead holds one): the drain gets its pair out, as two views, before
// it answers that nothing is left.
TEST_F(StereonScripted, DrainGivesThePairOfTheFrameTheLibraryHolds) {
  Script()->Answers[0] = 1;
  Script()->HeldPairs = 1;
  FrameDesc src = in_.Desc(1000), dst = out_.Desc(0);
  ASSERT_EQ(Run(&src, &dst), RESULT_NEED_INPUT);
  // A call without a picture that is no drain asks the library nothing.
  FrameDesc none{}, idle{};
  EXPECT_EQ(Run(&none, &idle), RESULT_INVALID_ARG);
  EXPECT_EQ(Script()->EndGets, 0);

  FrameDesc drain{};
  dst = out_.Desc(0);
  dst.Start = TIMESTAMP_FLUSH;
  ASSERT_EQ(Run(&drain, &dst), RESULT_MORE_OUTPUT);
  ExpectView(10, 110, 115);
  EXPECT_EQ(dst.Start, 1001);
  EXPECT_EQ(dst.Stop, 1002);
  dst = out_.Desc(0);
  ASSERT_EQ(Run(&drain, &dst), RESULT_OK);
  ExpectView(20, 120, 125);
  EXPECT_EQ(dst.Start, 1001);
  EXPECT_EQ(dst.Stop, 1002);

  // Nothing held: -2, and the destination keeps the drain time.
  FrameDesc empty{};
  empty.Start = TIMESTAMP_FLUSH;
  EXPECT_EQ(Run(&drain, &empty), RESULT_INVALID_ARG);
  EXPECT_EQ(empty.Start, TIMESTAMP_FLUSH);
  EXPECT_EQ(empty.Y, nullptr);
  EXPECT_EQ(Script()->EndGets, 2);
  EXPECT_EQ(Script()->Added, 1) << "a drain hands the library no frame";
}

TEST_F(StereonScripted, OtherWorkersAndMissingRecordsTouchNothing) {
  FrameDesc src = in_.Desc(1), dst = out_.Desc(0);
  BandRect top{0, 0, kW, 16}, lower{0, 16, kW, kH};
  EXPECT_EQ(s_.Process(1, &src, &dst, &lower, &lower, 1), RESULT_OK);
  EXPECT_EQ(Script()->Added, 0);
  EXPECT_EQ(s_.Process(1, nullptr, &dst, &top, &top, 0), RESULT_INVALID_ARG);
  EXPECT_EQ(s_.Process(1, &src, nullptr, &top, &top, 0), RESULT_INVALID_ARG);
  EXPECT_EQ(s_.Process(1, &src, &dst, nullptr, &top, 0), RESULT_INVALID_ARG);
  // A picture of another size than the one the library was told of.
  src.Width = kW + 16;
  EXPECT_EQ(s_.Process(1, &src, &dst, &top, &top, 0), RESULT_INVALID_ARG);
  EXPECT_EQ(Script()->Added, 0);
}

TEST_F(StereonScripted, RefreshFlagEverySixteenthFrameAcrossReset) {
  for (int i = 0; i < 64; ++i) Script()->Answers[i] = 1;
  for (int n = 0; n < 20; ++n) {
    if (n == 5) {
      EXPECT_EQ(s_.Reset(), RESULT_OK);
    }
    FrameDesc src = in_.Desc(n), dst = out_.Desc(0);
    ASSERT_EQ(Run(&src, &dst), RESULT_NEED_INPUT);
  }
  EXPECT_EQ(Script()->Flushes, 1);
  for (int n = 0; n < 20; ++n) EXPECT_EQ(Script()->Refresh[n], n == 0 || n == 16 ? 1 : 0) << n;
}

TEST_F(StereonScripted, PassesLevelAndExtraOnlyWhenTheyChange) {
  // Init handed over the constructor's 50 and 0; the null SetParam after it
  // the chain's level 0.
  ASSERT_EQ(Script()->RatioCalls, 2);
  EXPECT_EQ(Script()->Ratios[0], 50);
  EXPECT_EQ(Script()->Ratios[1], 0);
  EXPECT_EQ(Script()->AlgoCalls, 1);
  s_.Level = 70;
  s_.SetParam(nullptr);
  s_.SetParam(nullptr);
  EXPECT_EQ(Script()->RatioCalls, 3);
  EXPECT_EQ(Script()->Ratios[2], 70);
  ParamRecord r{PARAM_MASK_EXTRA, 0, 0, 1};
  s_.SetParam(&r);
  s_.SetParam(&r);
  EXPECT_EQ(Script()->AlgoCalls, 2);
  EXPECT_EQ(Script()->Algorithms[1], 1);
  ParamRecord back{};
  s_.GetParam(&back);
  EXPECT_EQ(back.Level, 70u);
  EXPECT_EQ(back.Extra, 1u);
}

TEST_F(StereonScripted, ResetKeepsAPendingSecondView) {
  for (int i = 0; i < 64; ++i) Script()->Answers[i] = 2;
  FrameDesc src = in_.Desc(100), dst = out_.Desc(0);
  ASSERT_EQ(Run(&src, &dst), RESULT_MORE_OUTPUT);
  s_.Reset();
  FrameDesc none{};
  dst = out_.Desc(0);
  EXPECT_EQ(Run(&none, &dst), RESULT_OK);
  ExpectView(20, 120, 125);
}

TEST_F(StereonScripted, ReleasesTheLibraryOnUninitAndFailedInit) {
  EXPECT_EQ(s_.Uninit(), RESULT_OK);
  EXPECT_EQ(Script()->Releases, 1);
  EXPECT_EQ(s_.StereoHandle, 0);
  FrameDesc src = in_.Desc(1), dst = out_.Desc(0);
  EXPECT_EQ(Run(&src, &dst), RESULT_INVALID_ARG);
  Script()->InitResult = 3;
  EXPECT_EQ(s_.Init(&params_), RESULT_FAILED);
  EXPECT_EQ(s_.Init(nullptr), RESULT_INVALID_ARG);
}

#elif defined(ZV_STEREO_PARTIAL)

TEST(StereonPartial, AMissingEntryPointFailsInit) {
  CStereon s;
  InitParams p = Params();
  EXPECT_EQ(s.Init(&p), RESULT_FAILED);
  EXPECT_EQ(s.Uninit(), RESULT_OK);
}

#else  // no stereo library

TEST(StereonAbsent, InitAnswersUnavailable) {
  CStereon s;
  InitParams p = Params();
  EXPECT_EQ(s.Init(&p), RESULT_UNAVAILABLE);
  Frame in;
  FrameDesc src = in.Desc(1), dst{};
  BandRect band{0, 0, kW, kH};
  EXPECT_EQ(s.Process(1, &src, &dst, &band, &band, 0), RESULT_INVALID_ARG);
}

#endif

}  // namespace
}  // namespace TalZorvex
