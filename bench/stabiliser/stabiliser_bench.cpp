// The stabiliser at 1920x1080 in its steady state: one frame in, one out,
// the ring already full. Frames are crops of a textured still along a pan
// with hand-held shake, so the motion search and the fit do their real work.
// The chain is driven directly so that one worker can be measured; the
// public interface (which rounds a count up to an even one of at least 2)
// is measured beside it.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "chain/strategy_chain.h"
#include "stabiliser/shaky_clip.h"
#include "zorvex.h"

namespace {

using namespace TalZorvex;

constexpr uint32_t kW = 1920, kH = 1080;
constexpr int kClipFrames = 64;
constexpr int kFill = 29;

// A periodic path, so the clip can loop without a jump: a slow pan out and
// back with jitter in [-6, 6].
std::vector<Frame> MakeClip() {
  static const Still still(kW + 120, kH + 60, 3);
  std::vector<Frame> clip;
  uint32_t s = 777;
  for (int n = 0; n < kClipFrames; ++n) {
    const double phase = 2 * M_PI * n / kClipFrames;
    const int jx = int((s = s * 1103515245u + 12345u) >> 16) % 13 - 6;
    const int jy = int((s = s * 1103515245u + 12345u) >> 16) % 13 - 6;
    clip.emplace_back(kW, kH);
    clip.back().Crop(still, 60 + int(std::lround(40 * std::sin(phase))) + jx,
                     30 + int(std::lround(15 * std::sin(2 * phase))) + jy);
  }
  return clip;
}

const std::vector<Frame>& Clip() {
  static const std::vector<Frame> clip = MakeClip();
  return clip;
}

PlaneSet Planes(const Frame& f) {
  return PlaneSet{const_cast<uint8_t*>(f.Y.data()), const_cast<uint8_t*>(f.U.data()),
                  const_cast<uint8_t*>(f.V.data()), {}};
}

// Feeds frames until the ring is full, then times one frame in, one out.
template <typename Engine>
void Run(benchmark::State& state, Engine& engine) {
  const std::vector<Frame>& clip = Clip();
  Frame out(kW, kH);
  int64_t n = 0;
  auto step = [&]() -> int32_t {
    PlaneSet in = Planes(clip[n % kClipFrames]), o = Planes(out);
    const int64_t start = 1000 * (n + 1);
    ++n;
    if (engine.AddFrame(&in, start, start + 1000) < 0) return RESULT_FAILED;
    int64_t got = 0, stop = 0;
    return engine.GetFrame(&o, &got, &stop);
  };
  for (int i = 0; i < kFill; ++i) {
    if (step() != RESULT_NEED_INPUT) {
      state.SkipWithError("the ring filled early");
      return;
    }
  }
  for (auto _ : state) {
    if (step() != RESULT_OK) {
      state.SkipWithError("no frame delivered");
      break;
    }
    benchmark::DoNotOptimize(out.Y.data());
  }
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.SetBytesProcessed(state.iterations() * int64_t{kW} * kH * 3 / 2);
}

InitParams Formats() {
  InitParams params = {};
  params.Source = FormatDesc{kW, kW, kH, kW, kH, FORMAT_PLANAR420};
  params.Destination = params.Source;
  return params;
}

void BM_StabiliseChain1080p(benchmark::State& state) {
  int32_t error = 0;
  CStrategyChain chain(uint32_t(state.range(0)), &error);
  InitParams params = Formats();
  ParamRecord on = {PARAM_MASK_ENABLED, 1, 0, 0};
  if (error != RESULT_OK || chain.Init(&params) != RESULT_OK ||
      chain.SetParam(FEATURE_STABILIZE, &on) != RESULT_OK) {
    state.SkipWithError("no chain");
    return;
  }
  Run(state, chain);
}
BENCHMARK(BM_StabiliseChain1080p)->ArgName("workers")->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// Through ZorvexCreate, as a host drives it.
void BM_StabiliseEngine1080p(benchmark::State& state) {
  ZorvexCreateParams create{CREATE_VERSION_VALID | CREATE_THREADS_VALID, 1, uint32_t(state.range(0))};
  int32_t error = 0;
  std::unique_ptr<IZorvexAccess, int32_t (*)(IZorvexAccess*)> engine(ZorvexCreate(&create, &error), &ZorvexFree);
  InitParams params = Formats();
  ParamRecord on = {PARAM_MASK_ENABLED, 1, 0, 0};
  if (!engine || engine->Init(INIT_FLAG_ENGINE, &params) != RESULT_OK ||
      engine->SetParam(FEATURE_STABILIZE, &on) != RESULT_OK) {
    state.SkipWithError("no engine");
    return;
  }
  Run(state, *engine);
}
BENCHMARK(BM_StabiliseEngine1080p)->ArgName("workers")->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
