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
  for (uint8_t& b : p.Store)
    b = static_cast<uint8_t>(std::min(255, b + static_cast<int>(rng() % 9)));
  return p;
}

void CountPixels(benchmark::State& state, const Pair& p) {
  state.SetItemsProcessed(state.iterations() * int64_t(p.dw) * p.dh);  // output pixels
}

// A scaler under test: src into dst at their sizes.
using ScaleFn = void (*)(Picture& src, Picture& dst, uint32_t mode);

// Quality beside speed: the luma PSNR of the picture scaled to the pair's
// destination size and back to its own with the same scaler.
void ReportRoundTrip(benchmark::State& state, const Pair& p, ScaleFn scale, uint32_t mode) {
  Picture src = Content(p.sw, p.sh), there(p.dw, p.dh), back(p.sw, p.sh);
  scale(src, there, mode);
  scale(there, back, mode);
  state.counters["psnr_round_trip"] = Psnr(back, src);
}

void ZorvexScale(Picture& src, Picture& dst, uint32_t method) {
  dst = Scale(method, src, dst.Width, dst.Height, 1);
}
void SwscaleScale(Picture& src, Picture& dst, uint32_t flags) {
  SwsContext* ctx = sws_getContext(src.Width, src.Height, AV_PIX_FMT_YUV420P, dst.Width, dst.Height,
                                   AV_PIX_FMT_YUV420P, flags, nullptr, nullptr, nullptr);
  const uint8_t* in[3] = {src.Y(), src.U(), src.V()};
  const int inStride[3] = {int(src.Pitch), int(src.Pitch / 2), int(src.Pitch / 2)};
  uint8_t* out[3] = {dst.Y(), dst.U(), dst.V()};
  const int outStride[3] = {int(dst.Pitch), int(dst.Pitch / 2), int(dst.Pitch / 2)};
  sws_scale(ctx, in, inStride, 0, src.Height, out, outStride);
  sws_freeContext(ctx);
}
void LibyuvScale(Picture& src, Picture& dst, uint32_t mode) {
  libyuv::I420Scale(src.Y(), src.Pitch, src.U(), src.Pitch / 2, src.V(), src.Pitch / 2, src.Width,
                    src.Height, dst.Y(), dst.Pitch, dst.U(), dst.Pitch / 2, dst.V(), dst.Pitch / 2,
                    dst.Width, dst.Height, static_cast<libyuv::FilterMode>(mode));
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
    RunBandJobs(threads.data(), workers, &s.Strategy, &in, &out, sb.data(), db.data(),
                results.data());
    benchmark::DoNotOptimize(out.Y);
  }
  for (CZorvexThread* t : threads) t->Release();
  CountPixels(state, p);
  ReportRoundTrip(state, p, ZorvexScale, method);
}

void BM_Swscale(benchmark::State& state) {
  const Pair& p = kPairs[state.range(0)];
  Picture src = Content(p.sw, p.sh), dst(p.dw, p.dh);
  for (auto _ : state) SwscaleScale(src, dst, SWS_BICUBIC);
  CountPixels(state, p);
  ReportRoundTrip(state, p, SwscaleScale, SWS_BICUBIC);
}

void BM_LibyuvI420Scale(benchmark::State& state, libyuv::FilterMode mode) {
  const Pair& p = kPairs[state.range(0)];
  Picture src = Content(p.sw, p.sh), dst(p.dw, p.dh);
  for (auto _ : state) LibyuvScale(src, dst, mode);
  CountPixels(state, p);
  ReportRoundTrip(state, p, LibyuvScale, mode);
}

// The fastest repetition is the one least disturbed by the rest of the
// machine: run with --benchmark_repetitions=N for "min".
void Fastest(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->ComputeStatistics("min", [](const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
  });
}

// range(0): 0 = 720p up to 1080p, 1 = 1080p down to 720p.
BENCHMARK_CAPTURE(BM_Zorvex, Cubic, METHOD_RESIZE)
    ->ArgNames({"pair", "workers"})
    ->ArgsProduct({{0, 1}, {1, 8}})
    ->UseRealTime()
    ->Apply(Fastest);
BENCHMARK(BM_Swscale)->ArgName("pair")->DenseRange(0, 1)->Apply(Fastest);
BENCHMARK_CAPTURE(BM_LibyuvI420Scale, Bilinear, libyuv::kFilterBilinear)
    ->ArgName("pair")
    ->DenseRange(0, 1)
    ->Apply(Fastest);
BENCHMARK_CAPTURE(BM_LibyuvI420Scale, Box, libyuv::kFilterBox)
    ->ArgName("pair")
    ->DenseRange(0, 1)
    ->Apply(Fastest);

}  // namespace
