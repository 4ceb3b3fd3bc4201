// The clean-up set at 1920x1080 (FEATURE_CLEANUP: deblocking with the
// frame's quantiser table, strong deblocking, spatial denoising, edge
// anti-aliasing with its widening, adaptive sharpening) through the chain
// with 1 and 8 workers, and the same set with edge anti-aliasing left out
// of the chain (the difference is its share of the set's time; left out,
// the other filters' work is unchanged, while edge anti-aliasing alone in a
// chain would not widen). Then edge anti-aliasing's passes on one thread,
// portable against SSE2.
//
// The set runs on the last frame of ZV_DEBLOCK_CLIP (a 1080p MPEG-4 file, as
// bench/deblock/make_clips.sh writes it) with the decoder's table, in a build
// that has FFmpeg's libraries; otherwise on the photograph's stand-in with a
// table of quantiser 16 everywhere. The label says which.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cleanup/cleanup_chain.h"
#include "edgeaa/edge_fixture.h"
#if ZV_BENCH_DECODES
#include "deblock/deblock_av.h"
#endif

namespace {

using namespace TalZorvex;

constexpr uint32_t kW = 1920, kH = 1080;

const Luma& Picture() {
  static const Luma photo = Photo(kW, kH, 7);
  return photo;
}

// One 4:2:0 frame with its quantiser table, as a host hands it over.
struct SetFrame {
  std::string Name;
  std::vector<uint8_t> Y, U, V, Table;
  uint32_t TableKind = 0;
};

const SetFrame& CleanupFrame() {
  static const SetFrame frame = [] {
    SetFrame f;
#if ZV_BENCH_DECODES
    if (const char* path = std::getenv("ZV_DEBLOCK_CLIP")) {
      const zvdeblock::DecodedClip clip = zvdeblock::DecodeClip(path, 4);
      if (!clip.Frames.empty() && clip.Width == int(kW) && clip.Height == int(kH)) {
        const zvdeblock::DecodedFrame& d = clip.Frames.back();
        f.Name = path;
        f.Name = "decoded " + f.Name.substr(f.Name.find_last_of('/') + 1);
        f.Y = d.Y;
        f.U.resize(kW * kH / 4);
        f.V.resize(kW * kH / 4);
        for (uint32_t r = 0; r < kH / 2; ++r) {
          std::memcpy(&f.U[r * kW / 2], d.Frame->data[1] + r * d.Frame->linesize[1], kW / 2);
          std::memcpy(&f.V[r * kW / 2], d.Frame->data[2] + r * d.Frame->linesize[2], kW / 2);
        }
        f.Table = d.Table;
        f.TableKind = d.TableKind;
        return f;
      }
    }
#endif
    f.Name = "stand-in, quantiser 16";
    f.Y = Picture().Pixels;
    f.U.assign(kW * kH / 4, 128);
    f.V = f.U;
    f.Table.assign((kW / 16) * (kH / 16), 16);
    return f;
  }();
  return frame;
}

void BM_Cleanup1080p(benchmark::State& state) {
  const uint32_t workers = static_cast<uint32_t>(state.range(0));
  const bool edgeAA = state.range(1) != 0;
  const SetFrame& frame = CleanupFrame();
  state.SetLabel(frame.Name);
  // The chain makes its strategies at Init.
  const StrategyMaker edgeMaker = edgeAA ? nullptr : ReplaceStrategyMakerForTesting(METHOD_EDGE_AA, nullptr);
  CleanupChain chain(workers, kW, kH);
  if (!edgeAA) ReplaceStrategyMakerForTesting(METHOD_EDGE_AA, edgeMaker);
  if (!chain.Ok()) {
    state.SkipWithError("no chain");
    return;
  }
  chain.Table = &frame.Table;
  chain.TableKind = frame.TableKind;
  std::vector<uint8_t> y = frame.Y, u = frame.U, v = frame.V;
  std::vector<uint8_t> oy(y.size()), ou(u.size()), ov(u.size());
  int32_t firstAdd = 1, firstGet = 1;
  bool first = true;
  for (auto _ : state) {
    // The deblockers work in place: every frame starts from the decoder's.
    state.PauseTiming();
    std::memcpy(y.data(), frame.Y.data(), y.size());
    state.ResumeTiming();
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
  // The whole set must have run on the picture.
  const uint32_t set = edgeAA ? kCleanupSet : kCleanupSet & ~uint32_t{METHOD_EDGE_AA};
  if (!first && chain.RunningMethods() != set) state.SkipWithError("the chain does not run the whole clean-up set");
  if (!first && std::memcmp(oy.data(), frame.Y.data(), y.size()) == 0) state.SkipWithError("output unchanged");
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.SetItemsProcessed(state.iterations() * int64_t{kW} * kH);
}
BENCHMARK(BM_Cleanup1080p)
    ->ArgNames({"workers", "edge_aa"})
    ->ArgsProduct({{1, 8}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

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
