// The scaler at 1280x720 -> 1920x1080 and 1920x1080 -> 1280x720 on 1 and 8
// of the engine's workers, next to FFmpeg's swscale (bicubic) and libyuv's
// I420Scale (bilinear, box) on one thread, all on the same textured picture.
#include <benchmark/benchmark.h>
#include <libyuv.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <vector>

#include "chain/band_jobs.h"
#include "chain/zorvex_thread.h"
#include "platform/sync.h"
#include "resize/resize_fixture.h"

namespace {

using namespace TalZorvex;
using namespace zvresize;

struct Pair {
  uint32_t sw, sh, dw, dh;
};
constexpr Pair kPairs[] = {{1280, 720, 1920, 1080}, {1920, 1080, 1280, 720}};

// A textured picture: smooth shapes with fine noise on top.
Picture Content(uint32_t w, uint32_t h) {
  Picture p = Smooth(w, h, 5);
  std::mt19937 rng(3);
  for (uint8_t& b : p.Store) b = static_cast<uint8_t>(std::min(255, b + static_cast<int>(rng() % 9)));
  return p;
}

void CountPixels(benchmark::State& state, const Pair& p) {
  state.SetItemsProcessed(state.iterations() * int64_t(p.dw) * p.dh);  // output pixels
}

// The engine's own workers running the scaler's bands, as the chain does.
void BM_Zorvex(benchmark::State& state, uint32_t method) {
  const Pair& p = kPairs[state.range(0)];
  const uint32_t workers = static_cast<uint32_t>(state.range(1));
  Picture src = Content(p.sw, p.sh);
  Scaler s(method, p.sw, p.sh, p.dw, p.dh);
  if (s.InitResult != RESULT_OK) {
    state.SkipWithError("sizes the method does not take");
    return;
  }
  std::vector<CZorvexThread*> threads;
  for (uint32_t i = 0; i < workers; ++i) {
    int32_t error = 0;
    threads.push_back(new CZorvexThread(i, &error));
    platform::SetEvent(threads.back()->ReadyEvent);
  }
  std::vector<BandRect> sb, db;
  CutBands(workers, p.sw, p.sh, p.dw, p.dh, &sb, &db);
  std::vector<int32_t> results(workers);
  for (auto _ : state) {
    FrameDesc in = src.Frame();
    FrameDesc out = {};
    RunBandJobs(threads.data(), workers, &s.Strategy, &in, &out, sb.data(), db.data(), results.data());
    benchmark::DoNotOptimize(out.Y);
  }
  for (CZorvexThread* t : threads) t->Release();
  CountPixels(state, p);
}

void BM_Swscale(benchmark::State& state) {
  const Pair& p = kPairs[state.range(0)];
  Picture src = Content(p.sw, p.sh), dst(p.dw, p.dh);
  SwsContext* ctx = sws_getContext(p.sw, p.sh, AV_PIX_FMT_YUV420P, p.dw, p.dh, AV_PIX_FMT_YUV420P,
                                   SWS_BICUBIC, nullptr, nullptr, nullptr);
  const uint8_t* in[3] = {src.Y(), src.U(), src.V()};
  const int inStride[3] = {int(src.Pitch), int(src.Pitch / 2), int(src.Pitch / 2)};
  uint8_t* out[3] = {dst.Y(), dst.U(), dst.V()};
  const int outStride[3] = {int(dst.Pitch), int(dst.Pitch / 2), int(dst.Pitch / 2)};
  for (auto _ : state) sws_scale(ctx, in, inStride, 0, p.sh, out, outStride);
  sws_freeContext(ctx);
  CountPixels(state, p);
}

void BM_LibyuvI420Scale(benchmark::State& state, libyuv::FilterMode mode) {
  const Pair& p = kPairs[state.range(0)];
  Picture src = Content(p.sw, p.sh), dst(p.dw, p.dh);
  for (auto _ : state) {
    libyuv::I420Scale(src.Y(), src.Pitch, src.U(), src.Pitch / 2, src.V(), src.Pitch / 2, p.sw, p.sh,
                      dst.Y(), dst.Pitch, dst.U(), dst.Pitch / 2, dst.V(), dst.Pitch / 2, p.dw, p.dh, mode);
  }
  CountPixels(state, p);
}

// range(0): 0 = 720p up to 1080p, 1 = 1080p down to 720p.
BENCHMARK_CAPTURE(BM_Zorvex, Cubic, METHOD_RESIZE)
    ->ArgNames({"pair", "workers"})
    ->ArgsProduct({{0, 1}, {1, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Swscale)->ArgName("pair")->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LibyuvI420Scale, Bilinear, libyuv::kFilterBilinear)
    ->ArgName("pair")->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LibyuvI420Scale, Box, libyuv::kFilterBox)
    ->ArgName("pair")->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

}  // namespace
