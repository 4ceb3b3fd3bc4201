// Edge anti-aliasing at 1920x1080 on a photograph's stand-in: the clean-up
// feature through the chain with 1 and 8 workers (edge anti-aliasing is the
// only clean-up filter this build has), and each pass on one thread,
// portable against SSE2. The chain is driven directly so that one worker can
// be measured too (the engine object rounds a count of 1 up to 2).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "chain/strategy_chain.h"
#include "edgeaa/edge_fixture.h"

namespace {

using namespace TalZorvex;

constexpr uint32_t kW = 1920, kH = 1080;

const Luma& Picture() {
  static const Luma photo = Photo(kW, kH, 7);
  return photo;
}

void BM_CleanupEdgeAA1080p(benchmark::State& state) {
  const uint32_t workers = static_cast<uint32_t>(state.range(0));
  int32_t error = 0;
  auto chain = std::make_unique<CStrategyChain>(workers, &error);
  InitParams params = {};
  params.Source = {kW, kW, kH, kW, kH, FORMAT_PLANAR420};
  params.Destination = params.Source;
  ParamRecord on = {PARAM_MASK_ENABLED, 1, 0, 0};
  if (chain->Init(&params) != RESULT_OK || chain->SetParam(FEATURE_CLEANUP, &on) != RESULT_OK) {
    state.SkipWithError("no chain");
    return;
  }
  std::vector<uint8_t> y = Picture().Pixels, u(kW * kH / 4, 128), v(u);
  std::vector<uint8_t> oy(y.size()), ou(u.size()), ov(u.size());
  int32_t firstAdd = 1, firstGet = 1;
  bool first = true;
  for (auto _ : state) {
    PlaneSet in = {}, out = {};
    in.Y = y.data(), in.U = u.data(), in.V = v.data();
    out.Y = oy.data(), out.U = ou.data(), out.V = ov.data();
    const int32_t added = chain->AddFrame(&in, 0, 1);
    const int32_t got = chain->GetFrame(&out, nullptr, nullptr);
    if (first) firstAdd = added, firstGet = got, first = false;
    if (added < 0 || got < 0 || added != firstAdd || got != firstGet) {
      state.SkipWithError("unexpected result");
      break;
    }
    benchmark::DoNotOptimize(oy.data());
  }
  // The picture must have been filtered, not passed through.
  if (!first && std::memcmp(oy.data(), y.data(), y.size()) == 0) state.SkipWithError("output unchanged");
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.SetItemsProcessed(state.iterations() * int64_t{kW} * kH);
}
BENCHMARK(BM_CleanupEdgeAA1080p)->ArgName("workers")->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

const EdgeTier& TierOf(benchmark::State& state) {
  const EdgeTier& tier = kEdgeTiers[state.range(0)];
  state.SetLabel(tier.Name);
  return tier;
}

EdgeDirectionArgs DirectionArgs(BandWork& w) {
  return {Picture().Pixels.data(), int32_t(kW), kW, EdgeWindow::For(int32_t(kH), 0, 0), w.Codes.data(),
          reinterpret_cast<int16_t*>(w.A.data()), reinterpret_cast<int16_t*>(w.B.data()), w.Pitch, Table()};
}

void BM_EdgeDirection1080p(benchmark::State& state) {
  const EdgeTier& tier = TierOf(state);
  BandWork w(kH, kW);
  const EdgeDirectionArgs args = DirectionArgs(w);
  for (auto _ : state) {
    tier.Direction(args);
    benchmark::DoNotOptimize(w.Codes.data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t{kW} * kH);
}
BENCHMARK(BM_EdgeDirection1080p)->ArgName("sse2")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The smoothing rewrites the codes, so each run starts from a fresh copy of
// the direction pass's; the copy is not timed.
void BM_EdgeSmooth1080p(benchmark::State& state) {
  const EdgeTier& tier = TierOf(state);
  const bool widen = state.range(1) != 0;
  BandWork w(kH, kW);
  kEdgeTiers[0].Direction(DirectionArgs(w));
  const std::vector<uint8_t> codes = w.Codes;
  Luma out(kW, kH);
  const EdgeSmoothArgs args = {Picture().Pixels.data(), int32_t(kW), out.Pixels.data(), int32_t(kW), kW,
                               EdgeWindow::For(int32_t(kH), 0, 0), w.Codes.data(), w.Weights.data(), w.A.data(),
                               w.B.data(), w.Pitch, widen};
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(w.Codes.data(), codes.data(), codes.size());
    state.ResumeTiming();
    tier.Smooth(args);
    benchmark::DoNotOptimize(out.Pixels.data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t{kW} * kH);
}
BENCHMARK(BM_EdgeSmooth1080p)
    ->ArgNames({"sse2", "widen"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
