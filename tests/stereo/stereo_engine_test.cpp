// 2D-to-3D through the engine's public interface, with our stereo library
// in the data/ folder beside the program.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "siblings/stereo/stereo_library.h"
#include "zorvex.h"

namespace {

constexpr uint32_t kW = 128, kH = 64;

struct Picture {
  std::vector<uint8_t> y = std::vector<uint8_t>(kW * kH), u = std::vector<uint8_t>(kW * kH / 4, 128),
                       v = std::vector<uint8_t>(kW * kH / 4, 128);
  PlaneSet Planes() { return PlaneSet{y.data(), u.data(), v.data(), {}}; }
};

Picture Ramp(uint32_t n) {
  Picture p;
  for (uint32_t r = 0; r < kH; ++r)
    for (uint32_t c = 0; c < kW; ++c) p.y[r * kW + c] = static_cast<uint8_t>((c * 7 + r * 3 + n * 5) & 0xff);
  return p;
}

class StereoEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    ZorvexCreateParams create{CREATE_VERSION_VALID | CREATE_THREADS_VALID, 1, 4};
    int32_t code = -1;
    engine_ = ZorvexCreate(&create, &code);
    ASSERT_NE(engine_, nullptr);
    InitParams init{};
    init.Source = FormatDesc{kW, kW, kH, 0, 0, FORMAT_PLANAR420};
    init.Destination = init.Source;
    ASSERT_EQ(engine_->Init(INIT_FLAG_ENGINE, &init), RESULT_OK);
  }
  void TearDown() override { ZorvexFree(engine_); }
  void SwitchOn(uint32_t ratio, uint32_t algorithm) {
    ParamRecord on{PARAM_MASK_ENABLED | PARAM_MASK_LEVEL | PARAM_MASK_EXTRA, 1, ratio, algorithm};
    ASSERT_EQ(engine_->SetParam(FEATURE_STEREO_3D, &on), RESULT_OK);
  }
  IZorvexAccess* engine_ = nullptr;
};

TEST(StereoCaps, OfferedWithTheLibraryBeside) {
  ZorvexCaps caps{};
  EXPECT_EQ(ZorvexGetCaps(CAPS_KIND_FEATURES, FEATURE_STEREO_3D, &caps), RESULT_OK);
}

TEST_F(StereoEngine, EachInputGivesTwoViewsWithPairedTimes) {
  SwitchOn(100, 1);  // the constant shift: the second view is the first moved by W/32
  const uint32_t d = kW / 32;
  for (uint32_t n = 0; n < 6; ++n) {
    Picture in = Ramp(n), first, second;
    PlaneSet planes = in.Planes();
    // Nothing runs before the converter, which is the split point: 4.
    ASSERT_EQ(engine_->AddFrame(&planes, n * 1000, n * 1000 + 1000), RESULT_QUEUED);
    PlaneSet out = first.Planes();
    int64_t s1 = 0, e1 = 0, s2 = 0, e2 = 0;
    ASSERT_EQ(engine_->GetFrame(&out, &s1, &e1), RESULT_MORE_OUTPUT) << n;
    out = second.Planes();
    ASSERT_EQ(engine_->GetFrame(&out, &s2, &e2), RESULT_OK) << n;
    EXPECT_EQ(s1, static_cast<int64_t>(n * 1000));
    EXPECT_EQ(e1, static_cast<int64_t>(n * 1000 + 1000));
    EXPECT_EQ(s2, s1);
    EXPECT_EQ(e2, e1);
    EXPECT_EQ(first.y, in.y);
    for (uint32_t r = 0; r < kH; ++r)
      for (uint32_t c = 0; c < kW; ++c)
        ASSERT_EQ(second.y[r * kW + c], in.y[r * kW + std::min(c + d, kW - 1)]) << r << "," << c;
  }
}

TEST_F(StereoEngine, ManyFramesOfDepthCuesLeaveNothingBehind) {
  SwitchOn(80, 0);
  Picture out;
  uint32_t views = 0;
  for (uint32_t n = 0; n < 1000; ++n) {
    Picture in = Ramp(n);
    PlaneSet planes = in.Planes();
    ASSERT_EQ(engine_->AddFrame(&planes, n, n + 1), RESULT_QUEUED);
    for (;;) {
      PlaneSet o = out.Planes();
      int64_t s = 0, e = 0;
      const int32_t r = engine_->GetFrame(&o, &s, &e);
      ASSERT_GE(r, 0);
      if (r == RESULT_OK || r == RESULT_MORE_OUTPUT) ++views;
      if (r != RESULT_MORE_OUTPUT) break;
    }
  }
  EXPECT_EQ(views, 2000u);
}

// Every algorithm gives both views of every frame, the look-ahead the last
// pair at the drain, and the views carry the frame's times as the host gave
// them, however extreme (nothing in the path may compute with them).
TEST_F(StereoEngine, EveryAlgorithmGivesBothViewsOfEveryFrameWithItsTimes) {
  const struct {
    int64_t start, stop;
  } times[] = {
      {0, 333667},
      {INT64_MAX - 1, INT64_MAX},
      {INT64_MAX, INT64_MIN},  // stop below start
      {INT64_MIN, INT64_MAX},
      {500, -500},
      {TIMESTAMP_FLUSH - 1, TIMESTAMP_FLUSH},
      {TIMESTAMP_FLUSH, TIMESTAMP_FLUSH + 1},  // a frame, not a drain: it has a picture
      {TIMESTAMP_FLUSH + 1, TIMESTAMP_FLUSH + 2},
      {-1, 0},
  };
  const size_t n = sizeof times / sizeof times[0];
  for (uint32_t algorithm = 0; algorithm < 3; ++algorithm) {
    TearDown();
    SetUp();
    SwitchOn(60, algorithm);
    std::vector<std::pair<int64_t, int64_t>> views;
    // Fetches until the engine has nothing more without new input; the
    // first call starts at start (the drain time asks for a drain).
    auto fetch = [&](int64_t start) {
      for (;;) {
        Picture out;
        PlaneSet o = out.Planes();
        int64_t s = start, e = 0;
        const int32_t r = engine_->GetFrame(&o, &s, &e);
        if (r == RESULT_OK || r == RESULT_MORE_OUTPUT) views.emplace_back(s, e);
        if (r != RESULT_MORE_OUTPUT) return r;
        start = 0;
      }
    };
    for (size_t i = 0; i < n; ++i) {
      Picture in = Ramp(static_cast<uint32_t>(i));
      PlaneSet planes = in.Planes();
      ASSERT_EQ(engine_->AddFrame(&planes, times[i].start, times[i].stop), RESULT_QUEUED);
      ASSERT_GE(fetch(times[i].start), 0) << "algorithm " << algorithm << ", frame " << i;
    }
    EXPECT_EQ(fetch(TIMESTAMP_FLUSH), algorithm == STEREO_ALGO_LOOK_AHEAD ? RESULT_OK : RESULT_FAILED);
    EXPECT_EQ(fetch(TIMESTAMP_FLUSH), RESULT_FAILED) << "nothing is left";
    ASSERT_EQ(views.size(), 2 * n) << "algorithm " << algorithm;
    for (size_t v = 0; v < views.size(); ++v) {
      EXPECT_EQ(views[v].first, times[v / 2].start) << "algorithm " << algorithm << ", view " << v;
      EXPECT_EQ(views[v].second, times[v / 2].stop) << "algorithm " << algorithm << ", view " << v;
    }
  }
}

}  // namespace

namespace {

// With a packed destination the output converter runs after the converter
// and writes the chroma, so the views are made on the add-frame road; each
// input still gives both views, with paired times.
TEST(StereoEnginePacked, EachInputGivesTwoViews) {
  ZorvexCreateParams create{CREATE_VERSION_VALID | CREATE_THREADS_VALID, 1, 4};
  int32_t code = -1;
  IZorvexAccess* engine = ZorvexCreate(&create, &code);
  ASSERT_NE(engine, nullptr);
  InitParams init{};
  init.Source = FormatDesc{kW, kW, kH, 0, 0, FORMAT_PLANAR420};
  init.Destination = FormatDesc{kW, 2 * kW, kH, 0, 0, FORMAT_PACKED422};
  ASSERT_EQ(engine->Init(INIT_FLAG_ENGINE, &init), RESULT_OK);
  ParamRecord on{PARAM_MASK_ENABLED | PARAM_MASK_LEVEL | PARAM_MASK_EXTRA, 1, 100, 1};
  ASSERT_EQ(engine->SetParam(FEATURE_STEREO_3D, &on), RESULT_OK);
  std::vector<uint8_t> packed(2 * kW * kH);
  for (uint32_t n = 0; n < 5; ++n) {
    Picture in = Ramp(n);
    PlaneSet planes = in.Planes();
    ASSERT_GE(engine->AddFrame(&planes, n * 1000, n * 1000 + 1000), 0);
    std::vector<int64_t> starts;
    for (;;) {
      PlaneSet out{packed.data(), nullptr, nullptr, {}};
      int64_t s = 0, e = 0;
      const int32_t r = engine->GetFrame(&out, &s, &e);
      ASSERT_GE(r, 0) << n;
      if (r == RESULT_OK || r == RESULT_MORE_OUTPUT) starts.push_back(s);
      if (r != RESULT_MORE_OUTPUT) break;
    }
    ASSERT_EQ(starts.size(), 2u) << n;
    EXPECT_EQ(starts[0], int64_t(n * 1000));
    EXPECT_EQ(starts[1], int64_t(n * 1000));
  }
  ZorvexFree(engine);
}

}  // namespace
