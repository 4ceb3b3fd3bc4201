// The engine end to end at 1920x1080 and the cost of handing one strategy's
// band jobs to the workers. The chain is driven directly so that one worker
// can be measured too (the engine object rounds a count of 1 up to 2).
#include <benchmark/benchmark.h>
#include <libyuv/convert.h>
#include <libyuv/convert_from.h>

#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "chain/strategy_chain.h"
#include "chain/strategy_factory.h"

namespace {

using namespace TalZorvex;

FormatDesc Planar(uint32_t w, uint32_t h) { return {w, w, h, w, h, FORMAT_PLANAR420}; }
FormatDesc Packed(uint32_t w, uint32_t h) { return {w, 2 * w, h, w, h, FORMAT_PACKED422}; }

struct Host {
  std::vector<uint8_t> y, u, v;
  explicit Host(const FormatDesc& f) : y(size_t{f.Pitch} * f.Height) {
    if (f.Format == FORMAT_PLANAR420) {
      u.resize(y.size() / 4);
      v.resize(y.size() / 4);
    }
    std::mt19937 rng(1);
    for (auto* p : {&y, &u, &v}) {
      for (uint8_t& b : *p) b = static_cast<uint8_t>(rng());
    }
  }
  PlaneSet Planes() {
    PlaneSet p = {};
    p.Y = y.data();
    p.U = u.empty() ? nullptr : u.data();
    p.V = v.empty() ? nullptr : v.data();
    return p;
  }
};

std::unique_ptr<CStrategyChain> MakeChain(uint32_t workers, const FormatDesc& src,
                                          const FormatDesc& dst, std::vector<uint32_t> features) {
  int32_t error = 0;
  auto chain = std::make_unique<CStrategyChain>(workers, &error);
  InitParams params = {};
  params.Source = src;
  params.Destination = dst;
  if (chain->Init(&params) != RESULT_OK) return nullptr;
  for (uint32_t feature : features) {
    ParamRecord on = {PARAM_MASK_ENABLED, 1, 0, 0};
    chain->SetParam(feature, &on);
  }
  return chain;
}

void RunFrames(benchmark::State& state, CStrategyChain* chain, Host& in, Host& out,
               int32_t wantAdd, int32_t wantGet) {
  for (auto _ : state) {
    PlaneSet ip = in.Planes(), op = out.Planes();
    const int32_t added = chain->AddFrame(&ip, 0, 1);
    const int32_t got = chain->GetFrame(&op, nullptr, nullptr);
    if (added != wantAdd || got != wantGet) {
      state.SkipWithError("unexpected result");
      break;
    }
    benchmark::DoNotOptimize(out.y.data());
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                             benchmark::Counter::kIsRate);
}

// Packed source to planar destination: the input converter writes the
// host's planes directly. Planar source to packed destination: the output
// converter writes the host's packed plane directly.
void BM_Engine1080p(benchmark::State& state) {
  const bool packedSource = state.range(0) == 0;
  const uint32_t workers = static_cast<uint32_t>(state.range(1));
  const FormatDesc src = packedSource ? Packed(1920, 1080) : Planar(1920, 1080);
  const FormatDesc dst = packedSource ? Planar(1920, 1080) : Packed(1920, 1080);
  auto chain = MakeChain(workers, src, dst, {FEATURE_RESERVED});
  if (!chain) {
    state.SkipWithError("no chain");
    return;
  }
  Host in(src), out(dst);
  state.SetLabel(packedSource ? "packed to planar" : "planar to packed");
  RunFrames(state, chain.get(), in, out, RESULT_QUEUED, RESULT_OK);
  state.SetBytesProcessed(state.iterations() * int64_t{1920} * 1080 * 2);
}
BENCHMARK(BM_Engine1080p)
    ->ArgNames({"packed_source", "workers"})
    ->ArgsProduct({{0, 1}, {1, 2, 4, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The bare conversions of the same pictures by libyuv on one thread: what
// the engine adds on top of them is its hand-off and bookkeeping.
void BM_Libyuv1080p(benchmark::State& state) {
  const bool packedSource = state.range(0) == 0;
  const FormatDesc packed = Packed(1920, 1080), planar = Planar(1920, 1080);
  Host p(packed), q(planar);
  for (auto _ : state) {
    if (packedSource) {
      libyuv::YUY2ToI420(p.y.data(), 3840, q.y.data(), 1920, q.u.data(), 960, q.v.data(), 960, 1920,
                         1080);
    } else {
      libyuv::I420ToYUY2(q.y.data(), 1920, q.u.data(), 960, q.v.data(), 960, p.y.data(), 3840, 1920,
                         1080);
    }
    benchmark::DoNotOptimize(p.y.data());
    benchmark::DoNotOptimize(q.y.data());
  }
  state.SetLabel(packedSource ? "packed to planar" : "planar to packed");
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                             benchmark::Counter::kIsRate);
  state.SetBytesProcessed(state.iterations() * int64_t{1920} * 1080 * 2);
}
BENCHMARK(BM_Libyuv1080p)
    ->ArgName("packed_source")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A strategy that does nothing but hand its source on, in place.
class HandOn : public IStrategy {
 public:
  explicit HandOn(uint32_t) {}
  int32_t Init(const InitParams*) override { return RESULT_OK; }
  int32_t Uninit() override { return RESULT_OK; }
  int32_t Process(uint32_t, FrameDesc* src, FrameDesc* dst, BandRect*, BandRect*,
                  uint32_t worker) override {
    if (worker == 0) *dst = *src;
    return RESULT_OK;
  }
};
IStrategy* MakeHandOn(uint32_t method) { return new HandOn(method); }

// The features whose single methods the no-op strategies stand in for.
constexpr uint32_t kHandOnFeatures[] = {FEATURE_DEBLOCK,      FEATURE_DELIGHT,   FEATURE_DENOISE,
                                        FEATURE_SHARPEN,      FEATURE_STABILIZE, FEATURE_FRAME_RATE_UP,
                                        FEATURE_STEREO_3D};
constexpr uint32_t kHandOnMethods[] = {METHOD_DEBLOCK,  METHOD_DELIGHT,       METHOD_DENOISE_TEMPORAL,
                                       METHOD_SHARPEN_ADAPTIVE, METHOD_STABILIZE, METHOD_FRAME_RATE_UP,
                                       METHOD_STEREO_3D};

// N no-op strategies on a tiny picture (64 x 256, room for 16 bands): the
// time per frame grows by one hand-off (two waits and two signals per
// worker) for each strategy, so (time(7) - time(1)) / 6 is the cost of one.
void BM_HandOff(benchmark::State& state) {
  const uint32_t strategies = static_cast<uint32_t>(state.range(0));
  const uint32_t workers = static_cast<uint32_t>(state.range(1));
  std::map<uint32_t, StrategyMaker> saved;
  for (uint32_t m : kHandOnMethods) saved[m] = ReplaceStrategyMakerForTesting(m, &MakeHandOn);
  {
    std::vector<uint32_t> features(kHandOnFeatures, kHandOnFeatures + strategies);
    const FormatDesc f = Planar(64, 256);
    auto chain = MakeChain(workers, f, f, features);
    if (!chain) {
      state.SkipWithError("no chain");
    } else {
      Host in(f), out(f);
      RunFrames(state, chain.get(), in, out, RESULT_QUEUED, strategies ? RESULT_OK : RESULT_FAILED);
    }
  }
  for (auto& [m, maker] : saved) ReplaceStrategyMakerForTesting(m, maker);
}
BENCHMARK(BM_HandOff)
    ->ArgNames({"strategies", "workers"})
    ->ArgsProduct({{0, 1, 7}, {1, 2, 4, 8}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace
