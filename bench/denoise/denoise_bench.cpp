// The denoiser's vector kernels against their portable twins, and one whole
// frame of each method on one worker, at 1920x1080 and 720x576.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "denoise/denoise_test_util.h"
#include "filters/common/block_motion.h"
#include "filters/common/worker_scratch.h"
#include "filters/denoise/denoise.h"
#include "filters/denoise/spatial_kernels.h"
#include "filters/denoise/temporal_kernels.h"
#include "chain/strategy_factory.h"

namespace {

using namespace TalZorvex;
using denoise_test::Picture;

// Builds the noisy picture for a size once and keeps it. The key is unique while the height stays
// below 65536. A new size can make the vector reallocate, which invalidates references handed out
// earlier, so a benchmark should hold only the one it asked for last.
const Picture& Noisy(uint32_t w, uint32_t h) {
  static std::vector<std::pair<uint32_t, Picture>> cache;
  for (auto& c : cache)
    if (c.first == w * 65536 + h) return c.second;
  const denoise_test::Texture t(w, h);
  cache.emplace_back(w * 65536 + h, denoise_test::AddNoise(t.Window(w, h, 0, 0), 6, 1));
  return cache.back().second;
}

// One iteration is one frame, so items per second reads as frames per second. Bytes count luma
// only, 2073600 for a 1920x1080 frame, computed in 64 bits so that long runs do not overflow.
void SetSize(benchmark::State& state, uint32_t w, uint32_t h) {
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * int64_t{w} * h);
}

// The spatial kernels over a whole frame as one band.
void BM_SpatialFrame(benchmark::State& state, const DenoiseSpatialKernels* k) {
  const uint32_t w = static_cast<uint32_t>(state.range(0)), h = static_cast<uint32_t>(state.range(1));
  const Picture& in = Noisy(w, h);
  const uint32_t p = ScratchPitch(w);
  // The scratch buffers have 32 rows more than the picture and use the scratch pitch, while out is
  // packed at the picture's width.
  std::vector<uint8_t> filter(2 * size_t{h + 32} * p), weights(size_t{h + 32} * p), out(size_t{w} * h);
  for (auto _ : state) {
    // Both buffers are zeroed inside the timed loop, so every iteration starts from the same state
    // and the clearing is part of the figure.
    std::fill(filter.begin(), filter.end(), 0);
    std::fill(weights.begin(), weights.end(), 0);
    // The order matters: WeightMap and Sigma work on the scratch buffers first, and Blend then
    // takes them together with the source to write out.
    k->WeightMap[SLICE_WHOLE](h, reinterpret_cast<uint32_t*>(filter.data()), weights.data(), in.Y.data(), w, w, p, p);
    k->Sigma[SLICE_WHOLE](in.Y.data(), filter.data(), w, h, w, p);
    k->Blend(out.data(), in.Y.data(), filter.data(), weights.data(), w, h, w, w, p, p);
    benchmark::DoNotOptimize(out.data());
  }
  SetSize(state, w, h);
}

// The parameter type is taken from the portable version, so a vector twin compiles here only if
// its signature matches.
void BM_PrefilterPass(benchmark::State& state, decltype(&PrefilterLumaPass_C) pass) {
  const uint32_t w = static_cast<uint32_t>(state.range(0)), h = static_cast<uint32_t>(state.range(1));
  const Picture& in = Noisy(w, h);
  const uint32_t p = ScratchPitch(w);
  std::vector<uint8_t> out(size_t{p} * h);
  for (auto _ : state) {
    pass(out.data(), p, w, h, 6, in.Y.data(), w);
    benchmark::DoNotOptimize(out.data());
  }
  SetSize(state, w, h);
}

void BM_StrengthBlend(benchmark::State& state, StrengthBlendSliceFn fn) {
  const uint32_t w = static_cast<uint32_t>(state.range(0)), h = static_cast<uint32_t>(state.range(1));
  const Picture& in = Noisy(w, h);
  Picture out(w, h);
  for (auto _ : state) {
    const int32_t pitch = static_cast<int32_t>(w);
    // The same noisy picture serves as both sources, so this measures speed only. The chroma pitch
    // is half the luma pitch, which needs an even width.
    fn({{out.Y.data(), out.U.data(), out.V.data(), pitch, pitch / 2},
        {in.Y.data(), in.U.data(), in.V.data(), pitch, pitch / 2},
        {in.Y.data(), in.U.data(), in.V.data(), pitch, pitch / 2}, w, h, 128});
    benchmark::DoNotOptimize(out.Y.data());
  }
  SetSize(state, w, h);
}

void BM_BlockActivity16x16(benchmark::State& state, uint32_t (*fn)(const uint8_t*, int32_t)) {
  const Picture& in = Noisy(1920, 1080);
  std::vector<uint8_t> plane(in.Y);
  uint32_t sum = 0;
  for (auto _ : state) {
    // Visits 67 rows of 16 lines, 1072 in all, leaving the last 8 lines of the frame out. The
    // strict test on x ends at 1888, so there are 119 blocks per row.
    for (uint32_t y = 0; y + 16 <= 1072; y += 16)
      for (uint32_t x = 0; x + 16 < 1920; x += 16) sum += fn(plane.data() + y * 1920 + x, 1920);
    // Using the sum keeps the calls from being optimized away; its value may wrap, which does no
    // harm.
    benchmark::DoNotOptimize(sum);
  }
  // Must match the loop bounds above: 119 * 67 = 7973 blocks per iteration, which makes items per
  // second a block rate.
  state.SetItemsProcessed(state.iterations() * 119 * 67);
}

// One frame of a method on one worker, the frame-wide step included.
void BM_Method(benchmark::State& state, uint32_t method) {
  const uint32_t w = static_cast<uint32_t>(state.range(0)), h = static_cast<uint32_t>(state.range(1));
  // A private copy, so the cached picture the other benchmarks share stays as it was made.
  Picture in = Noisy(w, h);
  CYV12Denoise d(method);
  uint32_t one = 1;
  // The worker count is announced before Init, so the denoiser knows it when it is set up.
  d.Notify(NOTIFY_THREAD_COUNT, &one);
  InitParams params = {};
  params.Source = {w, w, h, w, h, FORMAT_PLANAR420};
  d.Init(&params);
  d.SetParam(nullptr);
  BandRect band = {0, 0, w, h};
  for (auto _ : state) {
    // The same picture goes through one denoiser object in every iteration, so a method that looks
    // at earlier frames sees a still scene.
    FrameDesc src = in.Desc(), dst = {};
    benchmark::DoNotOptimize(d.Process(1, &src, &dst, &band, &band, 0));
  }
  SetSize(state, w, h);
}

// Worker 0's frame-wide step, which the other workers wait for: the
// prefilter (three passes at the default strength) and the motion search
// against the previous frame's result.
void BM_FrameWideStep(benchmark::State& state, bool motion) {
  const uint32_t w = static_cast<uint32_t>(state.range(0)), h = static_cast<uint32_t>(state.range(1));
  const Picture& in = Noisy(w, h);
  // The same clean picture as in, but with noise from seed 2 instead of 1, so the true motion
  // between the two is zero.
  const Picture previous = denoise_test::AddNoise(denoise_test::Texture(w, h).Window(w, h, 0, 0), 6, 2);
  // Only whole 16x16 blocks count: 1920x1080 gives 120 by 67 and 720x576 gives 45 by 36.
  const uint32_t p = ScratchPitch(w), bw = w / 16, bh = h / 16;
  // work holds three planes in a row: luma takes p * h bytes, U starts there, and V follows a
  // quarter of that later, at p * h * 5 / 4.
  std::vector<uint8_t> work(size_t{p} * h * 3 / 2 + 16), history(size_t{p} * h + 16), scratch(size_t{p} * h);
  // Copied by rows because the picture is packed at w while the history uses the scratch pitch p.
  for (uint32_t y = 0; y < h; ++y) std::memcpy(&history[size_t{y} * p], &previous.Y[size_t{y} * w], w);
  std::vector<BlockMotionRecord> field(bw * bh), projection(bw * bh);
  // There is no field from an earlier frame to project, so each record is flagged unreliable
  // before the search receives it.
  for (auto& r : projection) r.Flags = BLOCK_MOTION_UNRELIABLE;
  std::vector<uint32_t> stamps(size_t{w} * h);
  for (auto _ : state) {
    const int32_t sp = static_cast<int32_t>(w), wp = static_cast<int32_t>(p);
    PrefilterFrame({in.Y.data(), in.U.data(), in.V.data(), sp, sp / 2},
                   {work.data(), work.data() + p * h, work.data() + p * h * 5 / 4, wp, wp / 2}, scratch.data(), w, h,
                   128);
    // The search reads the prefiltered luma in work, so it has to follow PrefilterFrame. It covers
    // whole blocks only, 1072 of 1080 lines. The difference between the two registered variants is
    // the cost of the search.
    if (motion)
      EstimateFrameMotion({work.data(), wp, history.data(), wp, 16 * bw, 16 * bh, field.data(), projection.data(),
                           stamps.data()});
    benchmark::DoNotOptimize(field.data());
  }
  SetSize(state, w, h);
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->Args({1920, 1080})->Args({720, 576})->Unit(benchmark::kMicrosecond);
}

BENCHMARK_CAPTURE(BM_SpatialFrame, C, &kDenoiseSpatial_C)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_SpatialFrame, SSE2, &kDenoiseSpatial_SSE2)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_PrefilterPass, C, PrefilterLumaPass_C)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_PrefilterPass, SSE2, PrefilterLumaPass_SSE2)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_StrengthBlend, C, StrengthBlendSlice_C)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_StrengthBlend, SSE2, StrengthBlendSlice_SSE2)->Apply(Sizes);
// Takes no sizes, since the frame and the block loop are fixed at 1920x1080.
BENCHMARK_CAPTURE(BM_BlockActivity16x16, C, BlockActivity16x16_C)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_BlockActivity16x16, SSE2, BlockActivity16x16_SSE2)->Unit(benchmark::kMicrosecond);
// This step is also measured at 1280x720, in addition to the two common sizes.
BENCHMARK_CAPTURE(BM_FrameWideStep, Prefilter, false)->Apply(Sizes)->Args({1280, 720});
BENCHMARK_CAPTURE(BM_FrameWideStep, PrefilterAndMotion, true)->Apply(Sizes)->Args({1280, 720});
BENCHMARK_CAPTURE(BM_Method, Spatial, METHOD_DENOISE_SPATIAL)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Method, Temporal, METHOD_DENOISE_TEMPORAL)->Apply(Sizes);

}  // namespace
