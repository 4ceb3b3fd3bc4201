// The lighting curve through the engine as a host loads it, from a copy of
// the shared library in a folder of the test's own, with and without the
// enhancer library beside it; and the tool's --delight on such a copy.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>
#include <vector>

#include "chain/engine_copy.h"
#include "zorvex.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kWidth = 320, kHeight = 180;

// An under-exposed clip: a texture with luma mostly 16 to 90, panning, with
// a little noise and some colour.
void DarkFrame(uint32_t index, std::vector<uint8_t>* picture) {
  picture->resize(kWidth * kHeight * 3 / 2);
  std::mt19937 rng(index);
  uint8_t* y = picture->data();
  for (uint32_t r = 0; r < kHeight; ++r) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      const double u = (x + 2.0 * index) / 11.0, v = r / 7.0;
      const double t = 0.5 + 0.25 * std::sin(u) * std::cos(v) + 0.25 * std::sin(0.37 * u + 0.23 * v);
      y[r * kWidth + x] = static_cast<uint8_t>(std::clamp(16.0 + 74.0 * t + (rng() % 5) - 2.0, 0.0, 255.0));
    }
  }
  uint8_t* c = y + kWidth * kHeight;
  for (uint32_t i = 0; i < kWidth * kHeight / 2; ++i) c[i] = static_cast<uint8_t>(i < kWidth * kHeight / 4 ? 118 : 140);
}

double LumaMedian(const uint8_t* y) {
  std::vector<uint8_t> v(y, y + kWidth * kHeight);
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

// The engine copy with the enhancer beside it or not.
class EngineCopy : public zvtest::EngineCopy {
 public:
  explicit EngineCopy(bool withEnhancer) : zvtest::EngineCopy("delight") {
    if (withEnhancer) Place(ZV_ENHANCER_LIBRARY, "libTalEnhancer.so");
    Load();
  }
  bool Loaded() { return Load(); }

  // The clip through an engine with the lighting curve at level (or
  // switched on and off again), into planar 4:2:0 or packed 4:2:2; the last
  // output frame, or empty on a failure (reported).
  std::vector<uint8_t> Run(uint32_t threads, uint32_t level, uint32_t frames, std::vector<uint8_t>* lastInput,
                           bool packed = false, bool delight = true) {
    ZorvexCreateParams p = {CREATE_THREADS_VALID, 1, threads};
    int32_t code = 0;
    IZorvexAccess* e = create(&p, &code);
    if (!e) {
      ADD_FAILURE() << "create: " << code;
      return {};
    }
    InitParams init = {};
    init.Source = {kWidth, kWidth, kHeight, kWidth, kHeight, FORMAT_PLANAR420};
    init.Destination = init.Source;
    if (packed) init.Destination = {kWidth, 2 * kWidth, kHeight, kWidth, kHeight, FORMAT_PACKED422};
    std::vector<uint8_t> in, out(kWidth * kHeight * (packed ? 2 : 3) / (packed ? 1 : 2));
    bool ok = e->Init(INIT_FLAG_ENGINE, &init) == RESULT_OK;
    ParamRecord on = {PARAM_MASK_ENABLED | PARAM_MASK_LEVEL, 1, level, 0}, off = {PARAM_MASK_ENABLED, 0, 0, 0};
    ok = ok && e->SetParam(FEATURE_DELIGHT, &on) == RESULT_OK;
    if (!delight) ok = ok && e->SetParam(FEATURE_DELIGHT, &off) == RESULT_OK;
    EXPECT_TRUE(ok);
    for (uint32_t f = 0; ok && f < frames; ++f) {
      DarkFrame(f, &in);
      PlaneSet src = {in.data(), in.data() + kWidth * kHeight, in.data() + kWidth * kHeight * 5 / 4, {}};
      PlaneSet dst = {out.data(), packed ? nullptr : out.data() + kWidth * kHeight,
                      packed ? nullptr : out.data() + kWidth * kHeight * 5 / 4, {}};
      int64_t start = f * 400000, stop = start + 400000;
      const int32_t added = e->AddFrame(&src, start, stop);
      ok = added >= 0;
      EXPECT_GE(added, 0) << "frame " << f;
      const int32_t got = ok ? e->GetFrame(&dst, &start, &stop) : RESULT_FAILED;
      EXPECT_EQ(got, RESULT_OK) << "frame " << f;
      ok = got == RESULT_OK;
    }
    e->Uninit(INIT_FLAG_ENGINE);
    free(e);
    if (lastInput) *lastInput = in;
    return ok ? out : std::vector<uint8_t>{};
  }

};

// Without the library the query refuses the feature, and frames pass
// through the rest of the chain (here the output converter) as if it had
// never been asked for: the strategy stays uninitialised and is skipped.
TEST(DelightEngine, WithoutTheLibraryFramesPassTheRestOfTheChain) {
  EngineCopy engine(false);
  ASSERT_TRUE(engine.Loaded());
  EXPECT_EQ(engine.Caps(FEATURE_DELIGHT), RESULT_UNSUPPORTED);
  EXPECT_EQ(engine.Caps(FEATURE_DELIGHT | FEATURE_SHARPEN), RESULT_UNSUPPORTED);
  EXPECT_EQ(engine.Caps(FEATURE_SHARPEN), RESULT_OK);
  const std::vector<uint8_t> asked = engine.Run(2, 2, 4, nullptr, true);
  ASSERT_FALSE(asked.empty());
  EXPECT_TRUE(asked == engine.Run(2, 2, 4, nullptr, true, false));
}

// With it: a dark clip's median rises by at least 20 at level 2, by more at
// every higher level, and the same bytes come out of 2 and 16 workers.
TEST(DelightEngine, UnderExposedClipIsLifted) {
  EngineCopy engine(true);
  ASSERT_TRUE(engine.Loaded());
  EXPECT_EQ(engine.Caps(FEATURE_DELIGHT), RESULT_OK);
  std::vector<uint8_t> in;
  double last = 0;
  for (uint32_t level = 0; level < 5; ++level) {
    const std::vector<uint8_t> out = engine.Run(2, level, 12, &in);
    ASSERT_FALSE(out.empty());
    const double before = LumaMedian(in.data()), after = LumaMedian(out.data());
    if (level == 2) {
      EXPECT_GE(after - before, 20.0) << before << " -> " << after;
    }
    EXPECT_GT(after, last) << "level " << level;
    last = after;
  }
  EXPECT_TRUE(engine.Run(2, 3, 6, nullptr) == engine.Run(16, 3, 6, nullptr));
}

// The tool's --delight on the real build, and on a copy of the engine
// without the library, where it is refused with the reason and code 3.
TEST(DelightTool, RunsAndIsRefusedWithoutTheLibrary) {
  EngineCopy bare(false);
  const EngineCopy::ToolRun built = bare.Tool("--delight 3 --frames 5", false);
  EXPECT_EQ(built.exit, 0) << built.err;
  EXPECT_GT(fs::file_size(bare.Folder() / "out.y4m"), 5u * 640 * 360 * 3 / 2);

  const EngineCopy::ToolRun copy = bare.Tool("--delight 3 --frames 5");
  EXPECT_EQ(copy.exit, 3);
  EXPECT_EQ(copy.err,
            "zorvex: --delight is not available here: its enhancer library (libTalEnhancer.so) is not beside "
            "libzorvex.so (capability query: code -4)\n");
}

}  // namespace
