// Our enhancer library through its four entry points, loaded the way the
// engine loads it: instances and handles, the curve's promises (a table that
// never decreases, a lift that grows with the strength, little change to a
// well-exposed picture, a steady table on a steady scene, a jump at a new
// scene) and instances used from several threads at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

#include "platform/module.h"
#include "siblings/enhancer/enhancer_library.h"

namespace {

class Library {
 public:
  Library() : module_(platform::LoadModule(ZV_ENHANCER_LIBRARY)) {
    if (!module_) return;
    init = reinterpret_cast<VXE_InitEnhancerFn>(platform::ResolveSymbol(module_, "VXE_InitEnhancer"));
    uninit = reinterpret_cast<VXE_UninitEnhancerFn>(platform::ResolveSymbol(module_, "VXE_UninitEnhancer"));
    reset = reinterpret_cast<VXE_ResetEnhancerFn>(platform::ResolveSymbol(module_, "VXE_ResetEnhancer"));
    video = reinterpret_cast<VXE_VideoEnhancerFn>(platform::ResolveSymbol(module_, "VXE_VideoEnhancer"));
  }
  ~Library() { platform::FreeModule(module_); }
  bool Complete() const { return init && uninit && reset && video; }
  VXE_InitEnhancerFn init = nullptr;
  VXE_UninitEnhancerFn uninit = nullptr;
  VXE_ResetEnhancerFn reset = nullptr;
  VXE_VideoEnhancerFn video = nullptr;

 private:
  platform::ModuleHandle module_;
};

Library& Lib() {
  static Library library;
  return library;
}

using Histogram = std::vector<uint32_t>;

// One frame's exchange, as the engine lays it out.
struct Exchange {
  EnhancerControl control = {50, 32, 0, 1};
  uint32_t bins[256] = {};
  EnhancerHistogram histogram = {256, bins, 0};
  int32_t gain[256] = {};
  uint8_t block[512] = {};
  EnhancerParams params = {&control, &histogram, 0, gain, block, block + 256};
  const uint8_t* Luma() const { return block; }
  std::vector<uint8_t> Table() const { return {block, block + 256}; }
};

// An instance of the library, with the frames it was given.
class Enhancer {
 public:
  explicit Enhancer(int32_t strength = 50) {
    exchange.control.Strength = strength;
    EXPECT_EQ(Lib().init(ENHANCER_MODE_VIDEO, &handle, 640, 360, ENHANCER_INTERFACE_REVISION), ENHANCER_OK);
  }
  ~Enhancer() {
    if (handle) Lib().uninit(&handle);
  }
  int32_t Frame(const Histogram& h) {
    std::copy(h.begin(), h.end(), exchange.bins);
    return Lib().video(handle, 0, 0, &exchange.params);
  }
  uint32_t handle = 0;
  Exchange exchange;
};

// The histogram of group means of a picture of n groups, each value drawn.
template <typename Draw>
Histogram Sampled(uint32_t seed, uint32_t n, Draw draw) {
  std::mt19937 rng(seed);
  Histogram h(256, 0);
  for (uint32_t i = 0; i < n; ++i) ++h[std::clamp(draw(rng), 0, 255)];
  return h;
}
// Luma mostly 16 to 90, median near 53.
Histogram Dark(uint32_t seed) {
  return Sampled(seed, 14400, [](std::mt19937& r) { return 16 + int(r() % 75 + r() % 75) / 2; });
}
// Spread over the video range.
Histogram WellExposed(uint32_t seed) {
  return Sampled(seed, 14400, [](std::mt19937& r) { return 18 + int(r() % 216 + r() % 216) / 2; });
}
Histogram Bright(uint32_t seed) {
  return Sampled(seed, 14400, [](std::mt19937& r) { return 150 + int(r() % 90); });
}

// The value below which half the samples lie, after the table.
double Median(const Histogram& h, const uint8_t* table) {
  Histogram out(256, 0);
  uint64_t total = 0;
  for (int v = 0; v < 256; ++v) out[table[v]] += h[v], total += h[v];
  uint64_t below = 0;
  for (int v = 0; v < 256; ++v) {
    if ((below += out[v]) * 2 >= total) return v;
  }
  return 255;
}
double Median(const Histogram& h) {
  uint8_t identity[256];
  for (int v = 0; v < 256; ++v) identity[v] = static_cast<uint8_t>(v);
  return Median(h, identity);
}

TEST(EnhancerLibrary, ExportsTheFourEntryPoints) { ASSERT_TRUE(Lib().Complete()); }

TEST(EnhancerLibrary, InstancesAndHandles) {
  ASSERT_TRUE(Lib().Complete());
  uint32_t h = 0;
  EXPECT_EQ(Lib().init(0, nullptr, 640, 360, 9), ENHANCER_BAD_ARGUMENT);
  EXPECT_EQ(Lib().init(0, &h, 0, 360, 9), ENHANCER_BAD_ARGUMENT);
  EXPECT_EQ(Lib().init(1, &h, 640, 360, 9), ENHANCER_BAD_ARGUMENT);
  EXPECT_EQ(Lib().init(0, &h, 640, 360, 8), ENHANCER_BAD_ARGUMENT) << "another record layout";
  EXPECT_EQ(h, 0u);

  // The table fills up, and an ended instance's handle stays refused when
  // its slot has a new owner.
  std::vector<uint32_t> handles;
  for (uint32_t id; Lib().init(0, &(id = 0), 64, 32, 9) == ENHANCER_OK;) handles.push_back(id);
  EXPECT_EQ(handles.size(), 64u);
  EXPECT_EQ(Lib().init(0, &h, 64, 32, 9), ENHANCER_NO_ROOM);
  uint32_t ended = handles[10], copy = ended;
  EXPECT_EQ(Lib().uninit(&ended), ENHANCER_OK);
  EXPECT_EQ(ended, 0u);
  EXPECT_EQ(Lib().init(0, &h, 64, 32, 9), ENHANCER_OK);
  EXPECT_NE(h, copy);
  Exchange e;
  EXPECT_EQ(Lib().video(copy, 0, 0, &e.params), ENHANCER_BAD_HANDLE);
  EXPECT_EQ(Lib().reset(copy), ENHANCER_BAD_HANDLE);
  EXPECT_EQ(Lib().uninit(&copy), ENHANCER_BAD_HANDLE);
  EXPECT_EQ(Lib().video(h, 0, 0, &e.params), ENHANCER_OK);
  EXPECT_EQ(Lib().reset(h), ENHANCER_OK);
  EXPECT_EQ(Lib().uninit(&h), ENHANCER_OK);
  for (uint32_t& id : handles) {
    if (id != handles[10]) {
      EXPECT_EQ(Lib().uninit(&id), ENHANCER_OK);
    }
  }
  uint32_t zero = 0;
  EXPECT_EQ(Lib().uninit(&zero), ENHANCER_BAD_HANDLE);
  EXPECT_EQ(Lib().uninit(nullptr), ENHANCER_BAD_ARGUMENT);
}

TEST(EnhancerLibrary, IncompleteExchangeIsRefusedUntouched) {
  ASSERT_TRUE(Lib().Complete());
  Enhancer en;
  auto refused = [&](void (*spoil)(Exchange&)) {
    Exchange e;
    spoil(e);
    std::fill(e.block, e.block + 512, 0xAB);
    return Lib().video(en.handle, 0, 0, &e.params) != ENHANCER_OK && e.block[0] == 0xAB && e.block[511] == 0xAB;
  };
  EXPECT_TRUE(refused([](Exchange& e) { e.params.Control = nullptr; }));
  EXPECT_TRUE(refused([](Exchange& e) { e.params.Histogram = nullptr; }));
  EXPECT_TRUE(refused([](Exchange& e) { e.histogram.Bins = nullptr; }));
  EXPECT_TRUE(refused([](Exchange& e) { e.histogram.BinCount = 255; }));
  EXPECT_TRUE(refused([](Exchange& e) { e.params.ChromaGain = nullptr; }));
  EXPECT_TRUE(refused([](Exchange& e) { e.params.ChromaLut = nullptr; }));
  EXPECT_NE(Lib().video(en.handle, 0, 0, nullptr), ENHANCER_OK);
}

// Every table from every kind of histogram, strength and history never
// decreases; the chroma table is the identity and the gains are sane.
TEST(EnhancerLibrary, TablesNeverDecrease) {
  ASSERT_TRUE(Lib().Complete());
  std::mt19937 rng(5);
  std::vector<Histogram> shapes = {Histogram(256, 0), Dark(1), WellExposed(2), Bright(3)};
  for (int v : {0, 16, 128, 235, 255}) {
    shapes.push_back(Histogram(256, 0));
    shapes.back()[v] = 1000;  // one value only
  }
  shapes.push_back(Histogram(256, 0));
  shapes.back()[0] = shapes.back()[255] = 500;  // both ends
  for (int i = 0; i < 20; ++i) {
    Histogram h(256);
    for (uint32_t& n : h) n = rng() % 4 ? 0 : rng() % 3000;
    shapes.push_back(h);
  }
  for (int32_t strength : {0, 20, 35, 50, 65, 80, 100, -5, 300}) {
    Enhancer en(strength);
    for (int frame = 0; frame < 2 * int(shapes.size()); ++frame) {
      ASSERT_EQ(en.Frame(shapes[rng() % shapes.size()]), ENHANCER_OK);
      const Exchange& e = en.exchange;
      for (int v = 1; v < 256; ++v) ASSERT_LE(e.block[v - 1], e.block[v]) << strength << " at " << v;
      for (int v = 0; v < 256; ++v) {
        ASSERT_EQ(e.params.ChromaLut[v], v);
        ASSERT_GT(e.gain[v], ENHANCER_GAIN_UNITY / 2);
        ASSERT_LE(e.gain[v], ENHANCER_GAIN_UNITY * 2);
      }
      ASSERT_EQ(e.params.ChromaFactor, ENHANCER_CHROMA_FACTOR_UNITY);
    }
  }
  // An empty histogram is the identity.
  Enhancer en;
  ASSERT_EQ(en.Frame(Histogram(256, 0)), ENHANCER_OK);
  for (int v = 0; v < 256; ++v) ASSERT_EQ(en.exchange.block[v], v);
}

// The levels' strengths: a dark picture is lifted, by more the stronger the
// setting; a well-exposed one hardly changes at the weakest.
TEST(EnhancerLibrary, LiftGrowsWithTheStrength) {
  ASSERT_TRUE(Lib().Complete());
  const Histogram dark = Dark(7), good = WellExposed(8);
  double last = Median(dark);
  for (int32_t strength : {20, 35, 50, 65, 80}) {
    Enhancer en(strength);
    ASSERT_EQ(en.Frame(dark), ENHANCER_OK);
    const double m = Median(dark, en.exchange.Luma());
    EXPECT_GT(m, last) << strength;
    if (strength == 50) {
      EXPECT_GE(m - Median(dark), 20.0);
    }
    last = m;
  }
  Enhancer weakest(20);
  ASSERT_EQ(weakest.Frame(good), ENHANCER_OK);
  EXPECT_LE(std::fabs(Median(good, weakest.exchange.Luma()) - Median(good)), 3.0);
  for (int v = 16; v <= 235; ++v) EXPECT_LE(std::abs(weakest.exchange.block[v] - v), 8) << v;
  // No lift at all.
  Enhancer none(0);
  ASSERT_EQ(none.Frame(good), ENHANCER_OK);
  for (int v = 16; v <= 235; ++v) EXPECT_LE(std::abs(none.exchange.block[v] - v), 2) << v;
}

// A steady scene with fresh noise in every frame: once settled, no entry of
// the table moves by more than 1 from one frame to the next.
TEST(EnhancerLibrary, SteadySceneGivesASteadyTable) {
  ASSERT_TRUE(Lib().Complete());
  for (int32_t strength : {20, 50, 80}) {
    Enhancer en(strength);
    std::vector<uint8_t> last;
    for (uint32_t frame = 0; frame < 80; ++frame) {
      std::normal_distribution<double> noise(0.0, 4.0);
      const Histogram h = Sampled(frame, 14400, [&noise](std::mt19937& r) {
        return 20 + int(r() % 60) + int(std::lround(noise(r)));  // the scene, plus this frame's noise
      });
      ASSERT_EQ(en.Frame(h), ENHANCER_OK);
      const std::vector<uint8_t> table = en.exchange.Table();
      if (frame >= 24) {
        for (int v = 0; v < 256; ++v) ASSERT_LE(std::abs(table[v] - last[v]), 1) << "frame " << frame << " at " << v;
      }
      last = table;
    }
  }
}

// A new scene takes its own curve at once, as does the first frame after a
// reset; a small change of the same scene is followed gradually.
TEST(EnhancerLibrary, NewSceneAndResetJump) {
  ASSERT_TRUE(Lib().Complete());
  auto firstTable = [](const Histogram& h) {
    Enhancer fresh;
    EXPECT_EQ(fresh.Frame(h), ENHANCER_OK);
    return fresh.exchange.Table();
  };
  Enhancer en;
  for (uint32_t f = 0; f < 30; ++f) ASSERT_EQ(en.Frame(Dark(f)), ENHANCER_OK);
  const Histogram slightly = Sampled(99, 14400, [](std::mt19937& r) { return 22 + int(r() % 75 + r() % 75) / 2; });
  ASSERT_EQ(en.Frame(slightly), ENHANCER_OK);
  EXPECT_NE(en.exchange.Table(), firstTable(slightly)) << "followed gradually";
  ASSERT_EQ(en.Frame(Bright(1)), ENHANCER_OK);
  EXPECT_EQ(en.exchange.Table(), firstTable(Bright(1))) << "a new scene";
  ASSERT_EQ(en.Frame(Dark(3)), ENHANCER_OK);
  ASSERT_EQ(Lib().reset(en.handle), ENHANCER_OK);
  ASSERT_EQ(en.Frame(slightly), ENHANCER_OK);
  EXPECT_EQ(en.exchange.Table(), firstTable(slightly)) << "after a reset";
  // Without smoothing every frame takes its own curve.
  en.exchange.control.Param3 = 0;
  for (uint32_t f = 0; f < 3; ++f) ASSERT_EQ(en.Frame(Dark(f)), ENHANCER_OK);
  EXPECT_EQ(en.exchange.Table(), firstTable(Dark(2)));
}

// Instances on several threads at once give what one alone gives.
TEST(EnhancerLibrary, InstancesOnManyThreads) {
  ASSERT_TRUE(Lib().Complete());
  auto run = [](std::vector<uint8_t>* out) {
    Enhancer en;
    for (uint32_t f = 0; f < 60; ++f) {
      if (en.Frame(f % 20 < 10 ? Dark(f) : Bright(f)) != ENHANCER_OK) return;
      const std::vector<uint8_t> t = en.exchange.Table();
      out->insert(out->end(), t.begin(), t.end());
    }
  };
  std::vector<uint8_t> alone;
  run(&alone);
  std::vector<std::vector<uint8_t>> outs(8);
  std::vector<std::thread> threads;
  for (auto& o : outs) threads.emplace_back(run, &o);
  for (auto& t : threads) t.join();
  for (const auto& o : outs) EXPECT_TRUE(o == alone);
}

}  // namespace
