// Feature parameters and the configuration of the chain, with fake
// strategies that record what the chain asks of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "chain/strategy_chain.h"
#include "fake_strategy.h"
#include "scoped_machine.h"

namespace {

using namespace TalZorvex;
using zvtest::Call;
using zvtest::Op;

FormatDesc Fmt(uint32_t w, uint32_t h) { return FormatDesc{w, w, h, 0, 0, FORMAT_PLANAR420}; }

// The fields are Mask, Enabled, Level and Extra. A mask bit says whether its field counts, so with
// all three set a switched-on strategy ends up with Level 3 and Extra 9.
constexpr ParamRecord kOn = {PARAM_MASK_ENABLED | PARAM_MASK_LEVEL | PARAM_MASK_EXTRA, 1, 3, 9};
// Without the enable bit in the mask, SetParam takes a record as a switch-off.
constexpr ParamRecord kOff = {0, 0, 0, 0};

// A test starts the chain, sets features, calls Configure, then compares the chain's fields and
// the call log zvtest::g_calls with what it expects. Members are destroyed in reverse order, so
// chain_ goes first, while the fake factory and the machine description are still in place; keep
// chain_ declared last.
class ConfigTest : public ::testing::Test {
 protected:
  // Builds a new chain and clears the log, so that later checks see just the calls made after
  // Init. An ASSERT that fails here leaves this helper but not the test that called it, which
  // would go on with a chain that did not start.
  void Start(const FormatDesc& src, const FormatDesc& dst, uint32_t threads = 4) {
    params_ = InitParams{};
    params_.Source = src;
    params_.Destination = dst;
    chain_ = std::make_unique<CStrategyChain>(threads, nullptr);
    ASSERT_EQ(chain_->Init(&params_), RESULT_OK);
    zvtest::g_calls.clear();
  }
  void StartSameSize() { Start(Fmt(640, 480), Fmt(640, 480)); }
  void Start2x() { Start(Fmt(640, 360), Fmt(1280, 720)); }

  // Returns null when the chain was built without that method. The callers dereference the result
  // unchecked, so they may ask just for strategies that their formats put in the chain.
  IStrategy* Find(uint32_t method) {
    for (uint32_t i = 0; i < chain_->Count; ++i) {
      if (chain_->Strategies[i]->Method == method) return chain_->Strategies[i];
    }
    return nullptr;
  }
  // The methods whose strategies are switched on, in chain order.
  std::vector<uint32_t> Enabled() {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < chain_->Count; ++i) {
      if (chain_->Strategies[i]->Enabled) out.push_back(chain_->Strategies[i]->Method);
    }
    return out;
  }
  int32_t Set(uint32_t feature, const ParamRecord& r) { return chain_->SetParam(feature, &r); }

  zvtest::ScopedMachine machine_{zvtest::NormalMachine(8)};
  zvtest::ScopedFakeFactory fakes_;
  InitParams params_{};
  std::unique_ptr<CStrategyChain> chain_;
};

using Methods = std::vector<uint32_t>;

// Features on, then one configuration: what runs, and where the chain
// splits between the two frame roads.
TEST_F(ConfigTest, RulesAndSplitPointTable) {
  struct Row {
    const char* name;
    bool exact2x;
    bool lowPower;
    std::vector<uint32_t> features;
    Methods enabled;
    // splitIndex is a position in the whole chain, switched-off strategies included, and
    // beforeSplit counts the running ones ahead of it. With deblocking and lighting, the lighting
    // curve sits at index 3 with one running strategy before it, which gives 2, 1, 3. Rows without
    // a split point have 0 in both. copyInput is 1 in the rows whose first running strategy is the
    // deblocker, 0x2, which works in place.
    uint32_t active, beforeSplit, splitIndex, copyInput;
  } rows[] = {
      {"nothing", false, false, {FEATURE_RESERVED}, {}, 0, 0, 0, 0},
      {"deblock: in place, first", false, false, {FEATURE_DEBLOCK}, {0x2}, 1, 0, 0, 1},
      {"deblock and lighting", false, false, {FEATURE_DEBLOCK, FEATURE_DELIGHT}, {0x2, 0x1}, 2, 1, 3, 1},
      {"sharpen brings the spatial denoiser", false, false, {FEATURE_SHARPEN}, {0x8, 0x80}, 2, 0, 0, 0},
      {"sharpen with the temporal denoiser", false, false, {FEATURE_SHARPEN, FEATURE_DENOISE}, {0x10, 0x80},
       2, 0, 5, 0},
      {"clean-up brings strong deblocking", false, false, {FEATURE_CLEANUP}, {0x2, 0x4, 0x8, 0x20, 0x80}, 5, 0,
       0, 1},
      {"clean-up with denoise", false, false, {FEATURE_CLEANUP, FEATURE_DENOISE},
       {0x2, 0x4, 0x10, 0x20, 0x80}, 5, 2, 5, 1},
      {"stabiliser first", false, false, {FEATURE_DEBLOCK, FEATURE_STABILIZE}, {0x8000, 0x2}, 2, 0, 0, 0},
      {"temporal strategies split late", false, false,
       {FEATURE_DELIGHT, FEATURE_FRAME_RATE_UP, FEATURE_STEREO_3D}, {0x1, 0x20000, 0x10000}, 3, 2, 11, 0},
      {"scaling on the same size means the fixed sharpener", false, false, {FEATURE_RESIZE}, {0x100}, 1, 0, 0,
       0},
      {"exact 2x: the general scaler by itself", true, false, {FEATURE_RESERVED}, {0x200}, 1, 0, 7, 0},
      {"exact 2x: resize", true, false, {FEATURE_RESIZE}, {0x200, 0x40}, 2, 0, 7, 0},
      {"exact 2x: averaging wins", true, false, {FEATURE_RESIZE_2X, FEATURE_RESIZE_2X_AVERAGE},
       {0x1000, 0x100}, 2, 0, 9, 0},
      {"exact 2x: fixed sharpener over adaptive", true, false, {FEATURE_CLEANUP, FEATURE_RESIZE_2X},
       {0x2, 0x4, 0x8, 0x20, 0x800, 0x100}, 6, 4, 8, 1},
      {"exact 2x: star sharpener gives way to adaptive", true, false, {FEATURE_RESIZE, FEATURE_SHARPEN},
       {0x8, 0x200, 0x80}, 3, 1, 7, 0},
      {"exact 2x, low-power: the 2x scaler by itself", true, true, {FEATURE_RESERVED}, {0x800}, 1, 0, 4, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Must be in place before the chain is built: the same 2x formats end up with scaler 0x200 on
    // the normal machine and 0x800 on the low-power one.
    zvtest::ScopedMachine machine(r.lowPower ? zvtest::AtomMachine(4) : zvtest::NormalMachine(8));
    if (r.exact2x) {
      Start2x();
    } else {
      StartSameSize();
    }
    // FEATURE_RESERVED serves the rows without a real feature: it switches on no strategy but
    // still raises Reconfigure, which the next check relies on.
    for (uint32_t f : r.features) ASSERT_EQ(Set(f, kOn), RESULT_OK);
    ASSERT_EQ(chain_->Reconfigure, 1u);
    // Configure settles conflicts between features. In the averaging row both 2x scalers, 0x800
    // and 0x1000, are on after the Set calls, and just 0x1000 is left afterwards. On a 2x chain
    // with no scaling feature it switches a scaler on by itself.
    EXPECT_EQ(chain_->Configure(), RESULT_OK);
    EXPECT_EQ(Enabled(), r.enabled);
    EXPECT_EQ(chain_->ActiveCount, r.active);
    EXPECT_EQ(chain_->BeforeSplit, r.beforeSplit);
    EXPECT_EQ(chain_->SplitIndex, r.splitIndex);
    EXPECT_EQ(chain_->CopyInput, r.copyInput);
    // Every strategy that runs was initialised once and given its settings.
    std::vector<uint32_t> inits = zvtest::MethodsCalled(Op::Init);
    // The chain is new in each round, so no strategy has an earlier Init, and the Init calls must
    // equal the enabled list in the same order.
    EXPECT_EQ(inits, r.enabled);
    for (uint32_t m : r.enabled) {
      EXPECT_EQ(Find(m)->Initialised, 1u);
      EXPECT_NE(std::find(zvtest::g_calls.begin(), zvtest::g_calls.end(), Call{m, Op::SetParam, 0, 1}),
                zvtest::g_calls.end());
    }
    // Ends the chain before this round's machine goes out of scope; otherwise it would live on
    // until the next Start replaces it.
    chain_.reset();
  }
}

TEST_F(ConfigTest, InitSequenceOfOneStrategy) {
  // Six workers can be told apart from the default of 4 and the machine's 8. The features below
  // are set in the reverse of chain order, which shows that Configure follows the chain.
  Start(Fmt(640, 480), Fmt(640, 480), 6);
  ASSERT_EQ(Set(FEATURE_DENOISE, kOn), RESULT_OK);
  ASSERT_EQ(Set(FEATURE_DEBLOCK, kOn), RESULT_OK);
  ASSERT_EQ(chain_->Configure(), RESULT_OK);
  // The worker count goes to the strategies that ask for it, before Init;
  // Init gets the chain's own copy of the formats.
  const std::vector<Call> expected = {
      {METHOD_DEBLOCK, Op::Init, 0, 0},
      {METHOD_DEBLOCK, Op::SetParam, 0, 1},
      {METHOD_DENOISE_TEMPORAL, Op::Notify, NOTIFY_THREAD_COUNT, 6},
      {METHOD_DENOISE_TEMPORAL, Op::Init, 0, 0},
      {METHOD_DENOISE_TEMPORAL, Op::SetParam, 0, 1},
  };
  EXPECT_EQ(zvtest::g_calls, expected);
  EXPECT_EQ(static_cast<zvtest::FakeStrategy*>(Find(METHOD_DEBLOCK))->LastParams, chain_->Params);
  EXPECT_EQ(Find(METHOD_DEBLOCK)->Level, 3u);
  EXPECT_EQ(Find(METHOD_DEBLOCK)->Extra, 9u);

  // A later configuration initialises nothing again; a strategy switched
  // off keeps its Init.
  zvtest::g_calls.clear();
  ASSERT_EQ(Set(FEATURE_DEBLOCK, kOff), RESULT_OK);
  ASSERT_EQ(chain_->Configure(), RESULT_OK);
  // The deblocker is off and gets no call. The denoiser, already initialised, gets its settings
  // but neither the worker count nor Init again.
  EXPECT_EQ(zvtest::g_calls, (std::vector<Call>{{METHOD_DENOISE_TEMPORAL, Op::SetParam, 0, 1}}));
  EXPECT_EQ(Find(METHOD_DEBLOCK)->Initialised, 1u);
  zvtest::g_calls.clear();
  ASSERT_EQ(Set(FEATURE_DEBLOCK, kOn), RESULT_OK);
  ASSERT_EQ(chain_->Configure(), RESULT_OK);
  EXPECT_TRUE(zvtest::MethodsCalled(Op::Init).empty());
  EXPECT_EQ(zvtest::MethodsCalled(Op::SetParam), (Methods{METHOD_DEBLOCK, METHOD_DENOISE_TEMPORAL}));
}

TEST_F(ConfigTest, CleanUpWithDenoiseOverTwoConfigurations) {
  StartSameSize();
  Set(FEATURE_CLEANUP, kOn);
  Set(FEATURE_DENOISE, kOn);
  ASSERT_EQ(chain_->Configure(), RESULT_OK);
  // The temporal denoiser, 0x10, has displaced the spatial one, 0x8, but strong deblocking, 0x4,
  // still runs in this round.
  EXPECT_EQ(Enabled(), (Methods{0x2, 0x4, 0x10, 0x20, 0x80}));
  // Nothing switches the spatial denoiser on again, so strong deblocking
  // goes off at the next configuration.
  ASSERT_EQ(chain_->Configure(), RESULT_OK);
  // 0x4 is gone although no feature changed in between: the result of Configure also depends on
  // the flags that the previous round left.
  EXPECT_EQ(Enabled(), (Methods{0x2, 0x10, 0x20, 0x80}));
  EXPECT_EQ(chain_->ActiveCount, 4u);
}

TEST_F(ConfigTest, UnavailableStrategyIsRetriedAtEveryConfiguration) {
  StartSameSize();
  // Unlike RESULT_NO_MEMORY in the next test, this Init result leaves the strategy switched on
  // with Initialised at 0, so that a later Configure tries it again.
  zvtest::g_behaviour[METHOD_DELIGHT].InitResult = RESULT_UNAVAILABLE;
  Set(FEATURE_DEBLOCK, kOn);
  Set(FEATURE_DELIGHT, kOn);
  // The last call of the configuration was the lighting curve's Init.
  EXPECT_EQ(chain_->Configure(), RESULT_UNAVAILABLE);
  IStrategy* delight = Find(METHOD_DELIGHT);
  EXPECT_EQ(delight->Enabled, 1u);
  EXPECT_EQ(delight->Initialised, 0u);
  // An enabled strategy counts once it is initialised, so the deblocker is counted alone. Without
  // the lighting curve there is no split point either.
  EXPECT_EQ(chain_->ActiveCount, 1u);
  EXPECT_EQ(chain_->BeforeSplit, 0u);
  EXPECT_EQ(chain_->SplitIndex, 0u);
  // Read back as switched on, although it never runs.
  ParamRecord r = {};
  EXPECT_EQ(chain_->GetParam(FEATURE_DELIGHT, &r), RESULT_OK);
  EXPECT_EQ(r.Mask, 7u);
  EXPECT_EQ(r.Enabled, 1u);
  EXPECT_EQ(r.Level, 3u);

  zvtest::g_calls.clear();
  EXPECT_EQ(chain_->Configure(), RESULT_UNAVAILABLE);
  EXPECT_EQ(zvtest::MethodsCalled(Op::Notify), Methods{METHOD_DELIGHT});
  EXPECT_EQ(zvtest::MethodsCalled(Op::Init), Methods{METHOD_DELIGHT});

  zvtest::g_behaviour[METHOD_DELIGHT].InitResult = RESULT_OK;
  EXPECT_EQ(chain_->Configure(), RESULT_OK);
  EXPECT_EQ(delight->Initialised, 1u);
  EXPECT_EQ(chain_->ActiveCount, 2u);
  EXPECT_EQ(chain_->SplitIndex, 3u);
  EXPECT_EQ(chain_->BeforeSplit, 1u);
}

TEST_F(ConfigTest, FailingInitEndsTheConfigurationConsistently) {
  StartSameSize();
  Set(FEATURE_DELIGHT, kOn);
  ASSERT_EQ(chain_->Configure(), RESULT_OK);
  // The nonzero counters matter for the second half of the test: if the failing round left them
  // stale, they would still show 3 and 1 there.
  ASSERT_EQ(chain_->SplitIndex, 3u);
  ASSERT_EQ(chain_->ActiveCount, 1u);

  // Now the lighting curve goes off, deblocking and denoising come on, and
  // the deblocker fails to start.
  Set(FEATURE_DELIGHT, kOff);
  Set(FEATURE_DEBLOCK, kOn);
  Set(FEATURE_DENOISE, kOn);
  zvtest::g_behaviour[METHOD_DEBLOCK].InitResult = RESULT_NO_MEMORY;
  zvtest::g_calls.clear();
  EXPECT_EQ(chain_->Configure(), RESULT_NO_MEMORY);
  // A failed Init is answered with Uninit on the same strategy, and the walk along the chain stops
  // there.
  EXPECT_EQ(zvtest::g_calls, (std::vector<Call>{{METHOD_DEBLOCK, Op::Init, 0, 0}, {METHOD_DEBLOCK, Op::Uninit, 0, 0}}));
  EXPECT_EQ(Find(METHOD_DEBLOCK)->Enabled, 0u);
  // The denoiser after it was not visited: enabled, not initialised.
  EXPECT_EQ(Find(METHOD_DENOISE_TEMPORAL)->Enabled, 1u);
  EXPECT_EQ(Find(METHOD_DENOISE_TEMPORAL)->Initialised, 0u);
  // The counters no longer name the lighting curve, which is off.
  EXPECT_EQ(chain_->ActiveCount, 0u);
  EXPECT_EQ(chain_->BeforeSplit, 0u);
  EXPECT_EQ(chain_->SplitIndex, 0u);
  EXPECT_EQ(chain_->Reconfigure, 1u) << "Configure itself does not touch the request";
}

TEST_F(ConfigTest, FailingNotifyAndSetParam) {
  StartSameSize();
  zvtest::g_behaviour[METHOD_DELIGHT].NotifyResult = -1;
  Set(FEATURE_DEBLOCK, kOn);
  Set(FEATURE_DELIGHT, kOn);
  // The lighting curve refuses the worker count, which is sent before Init, so Configure returns
  // that -1 without reaching Init.
  EXPECT_EQ(chain_->Configure(), -1);
  EXPECT_EQ(Find(METHOD_DELIGHT)->Enabled, 1u) << "a refused notification does not switch it off";
  EXPECT_TRUE(std::count(zvtest::g_calls.begin(), zvtest::g_calls.end(), Call{METHOD_DELIGHT, Op::Init, 0, 0}) == 0);
  EXPECT_EQ(chain_->ActiveCount, 1u);  // the deblocker, initialised before

  zvtest::g_behaviour[METHOD_DELIGHT].NotifyResult = 0;
  // The deblocker is initialised already and now refuses its settings. That switches it off, but
  // the walk goes on to the lighting curve, whose RESULT_OK replaces the 1.
  zvtest::g_behaviour[METHOD_DEBLOCK].SetParamResult = 1;
  chain_->CopyInput = 0;  // as the add-frame road does before configuring
  EXPECT_EQ(chain_->Configure(), RESULT_OK);  // the last call, the lighting curve's SetParam
  EXPECT_EQ(Enabled(), Methods{METHOD_DELIGHT});
  EXPECT_EQ(chain_->ActiveCount, 1u);
  EXPECT_EQ(chain_->CopyInput, 0u);
  zvtest::g_behaviour[METHOD_DELIGHT].SetParamResult = 4;
  // No later strategy overwrites the 4, so it becomes the result although the walk was completed.
  EXPECT_EQ(chain_->Configure(), 4) << "a refused setting switches off but does not fail";
  EXPECT_TRUE(Enabled().empty());
  EXPECT_EQ(chain_->ActiveCount, 0u);
}

TEST_F(ConfigTest, SetParamRecords) {
  // Before Init there is nothing to switch, so a set is refused, while a read reports success and
  // leaves the record alone. The result of GetParam therefore does not tell whether anything was
  // written.
  CStrategyChain uninitialised(4, nullptr);
  EXPECT_EQ(uninitialised.SetParam(FEATURE_DEBLOCK, &kOn), RESULT_INVALID_ARG);
  ParamRecord untouched = {11, 12, 13, 14};
  EXPECT_EQ(uninitialised.GetParam(FEATURE_DEBLOCK, &untouched), RESULT_OK);
  EXPECT_EQ(untouched.Mask, 11u);

  StartSameSize();
  EXPECT_EQ(chain_->SetParam(FEATURE_DEBLOCK, nullptr), RESULT_INVALID_ARG);
  EXPECT_EQ(chain_->GetParam(FEATURE_DEBLOCK, nullptr), RESULT_INVALID_ARG);
  // Off when it was never on: nothing changes.
  EXPECT_EQ(Set(FEATURE_DEBLOCK, kOff), RESULT_OK);
  EXPECT_EQ(chain_->Reconfigure, 0u);

  // Extra holds 77, but its mask bit is missing, so the 77 must not reach the strategy.
  const ParamRecord onLevel2 = {PARAM_MASK_ENABLED | PARAM_MASK_LEVEL, 1, 2, 77};
  EXPECT_EQ(Set(FEATURE_DEBLOCK, onLevel2), RESULT_OK);
  IStrategy* deblock = Find(METHOD_DEBLOCK);
  EXPECT_EQ(deblock->Enabled, 1u);
  EXPECT_EQ(deblock->Level, 2u);
  EXPECT_EQ(deblock->Extra, 0u) << "no extra bit: extra 0";
  EXPECT_EQ(chain_->Reconfigure, 1u);
  EXPECT_EQ(chain_->FeatureMask, uint32_t{FEATURE_DEBLOCK});
  chain_->Reconfigure = 0;
  EXPECT_EQ(Set(FEATURE_DEBLOCK, onLevel2), RESULT_OK);
  EXPECT_EQ(chain_->Reconfigure, 1u) << "every switch-on asks again";

  ParamRecord r = {};
  EXPECT_EQ(chain_->GetParam(FEATURE_DEBLOCK, &r), RESULT_OK);
  EXPECT_EQ(r.Mask, 7u);
  EXPECT_EQ(r.Enabled, 1u);
  EXPECT_EQ(r.Level, 2u);
  EXPECT_EQ(r.Extra, 0u);

  // A record without the enable bit switches the feature off.
  chain_->Reconfigure = 0;
  // The Enabled field is 1, but without its mask bit it does not count. The level of 4 is not
  // stored either.
  EXPECT_EQ(Set(FEATURE_DEBLOCK, ParamRecord{PARAM_MASK_LEVEL, 1, 4, 0}), RESULT_OK);
  EXPECT_EQ(deblock->Enabled, 0u);
  EXPECT_EQ(deblock->Level, 2u) << "switching off keeps the level";
  EXPECT_EQ(chain_->FeatureMask, 0u);
  EXPECT_EQ(chain_->Reconfigure, 1u);
  r = ParamRecord{5, 6, 7, 8};
  EXPECT_EQ(chain_->GetParam(FEATURE_DEBLOCK, &r), RESULT_OK);
  EXPECT_EQ(r.Mask, 5u) << "a switched-off feature leaves the record as it was";
}

TEST_F(ConfigTest, FeaturesWithoutStrategiesAndSharedMethods) {
  StartSameSize();
  // The reserved feature enables nothing and is not recorded, yet asks for
  // a configuration.
  EXPECT_EQ(chain_->ApplyFeature(FEATURE_RESERVED, 1, 0, 0), 1u);
  EXPECT_EQ(chain_->FeatureMask, 0u);
  EXPECT_TRUE(Enabled().empty());
  EXPECT_EQ(chain_->ApplyFeature(0, 1, 0, 0), 1u);
  // Features are matched as whole values, so two bits together match none of them and enable
  // nothing.
  EXPECT_EQ(chain_->ApplyFeature(FEATURE_DEBLOCK | FEATURE_DELIGHT, 1, 0, 0), 1u);
  EXPECT_TRUE(Enabled().empty());

  // Same size: no general scaler, so scaling is taken as exact 2x scaling.
  EXPECT_EQ(chain_->ApplyFeature(FEATURE_RESIZE, 1, 1, 0), 1u);
  EXPECT_EQ(chain_->FeatureMask, uint32_t{FEATURE_RESIZE_2X});
  EXPECT_EQ(Enabled(), Methods{METHOD_SHARPEN_FIXED});
  ParamRecord r = {5, 5, 5, 5};
  EXPECT_EQ(chain_->GetParam(FEATURE_RESIZE, &r), RESULT_OK);
  EXPECT_EQ(r.Mask, 5u) << "its read-back method, the star sharpener, is off";
  EXPECT_EQ(chain_->GetParam(FEATURE_RESIZE_2X, &r), RESULT_OK);
  EXPECT_EQ(r.Mask, 7u);
  // The switch-off is translated in the same way as the switch-on, so it clears FEATURE_RESIZE_2X
  // from the record.
  EXPECT_EQ(chain_->ApplyFeature(FEATURE_RESIZE, 0, 0, 0), 1u);
  EXPECT_TRUE(Enabled().empty());
  EXPECT_EQ(chain_->FeatureMask, 0u);

  // A feature value of several bits reads nothing.
  chain_->ApplyFeature(FEATURE_DEBLOCK, 1, 1, 0);
  r = {5, 5, 5, 5};
  EXPECT_EQ(chain_->GetParam(FEATURE_DEBLOCK | FEATURE_SHARPEN, &r), RESULT_OK);
  EXPECT_EQ(r.Mask, 5u);
}

// A value that names no single feature switches nothing, so it must not
// drop the features it overlaps from the record either: they still switch
// off afterwards.
TEST_F(ConfigTest, SeveralFeatureBitsLeaveTheSwitchedOnFeaturesAlone) {
  StartSameSize();
  ASSERT_EQ(Set(FEATURE_DEBLOCK, kOn), RESULT_OK);
  chain_->Reconfigure = 0;
  // Reports RESULT_OK without raising Reconfigure, so the result does not show that the value
  // matched nothing.
  EXPECT_EQ(Set(FEATURE_DEBLOCK | FEATURE_DELIGHT, kOff), RESULT_OK);
  EXPECT_EQ(chain_->FeatureMask, uint32_t{FEATURE_DEBLOCK});
  EXPECT_EQ(chain_->Reconfigure, 0u);
  EXPECT_EQ(Set(FEATURE_DEBLOCK | FEATURE_DELIGHT, kOn), RESULT_OK);
  EXPECT_EQ(chain_->FeatureMask, uint32_t{FEATURE_DEBLOCK});
  EXPECT_EQ(Set(FEATURE_DEBLOCK, kOff), RESULT_OK);
  EXPECT_TRUE(Enabled().empty());
  EXPECT_EQ(chain_->FeatureMask, 0u);
}

TEST_F(ConfigTest, TwoScalingFeaturesShareTheFixedSharpener) {
  Start2x();
  EXPECT_EQ(chain_->ApplyFeature(FEATURE_RESIZE_2X, 1, 1, 0), 1u);
  EXPECT_EQ(chain_->ApplyFeature(FEATURE_RESIZE_2X_AVERAGE, 1, 1, 0), 1u);
  EXPECT_EQ(Enabled(), (Methods{0x800, 0x1000, 0x100}));
  EXPECT_EQ(chain_->ApplyFeature(FEATURE_RESIZE_2X, 0, 0, 0), 1u);
  // Switching a feature off takes its shared methods along: 0x100 goes with 0x800, while averaging
  // stays in FeatureMask.
  EXPECT_EQ(Enabled(), Methods{0x1000});
  EXPECT_EQ(chain_->FeatureMask, uint32_t{FEATURE_RESIZE_2X_AVERAGE});
  // With the general scaler there, scaling is itself.
  EXPECT_EQ(chain_->ApplyFeature(FEATURE_RESIZE, 1, 1, 0), 1u);
  EXPECT_EQ(chain_->FeatureMask, uint32_t{FEATURE_RESIZE_2X_AVERAGE | FEATURE_RESIZE});
  // Scaling adds the general scaler, 0x200, and the star sharpener, 0x40. The averaging scaler,
  // 0x1000, is still on beside them, because choosing between scalers is left to Configure, which
  // is not called here.
  EXPECT_EQ(Enabled(), (Methods{0x200, 0x1000, 0x40}));
}

TEST_F(ConfigTest, FeatureCoversMethod) {
  // A feature is looked up by its read-back method, not by all the methods it switches on:
  // clean-up answers to the adaptive sharpener but not to the deblocker.
  EXPECT_EQ(CStrategyChain::FeatureCoversMethod(FEATURE_CLEANUP, METHOD_SHARPEN_ADAPTIVE), 1u);
  EXPECT_EQ(CStrategyChain::FeatureCoversMethod(FEATURE_CLEANUP, METHOD_DEBLOCK), 0u);
  // The second argument is a bit mask in which one matching bit is enough; here the star sharpener
  // matches.
  EXPECT_EQ(CStrategyChain::FeatureCoversMethod(FEATURE_RESIZE, METHOD_SHARPEN_STAR | METHOD_RESIZE), 1u);
  EXPECT_EQ(CStrategyChain::FeatureCoversMethod(FEATURE_RESIZE, METHOD_RESIZE), 0u);
  EXPECT_EQ(CStrategyChain::FeatureCoversMethod(0, METHOD_RESIZE), 0u);
  EXPECT_EQ(CStrategyChain::FeatureCoversMethod(0x1000, 0xFFFFFFFF), 0u);
}

}  // namespace
