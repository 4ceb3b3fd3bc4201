// The SSE2 Planar420 and YUY2 to RGB32 kernels side by side with libyuv's
// I420ToARGB and YUY2ToARGB, limited to SSE2 (where libyuv has no vector
// code for these and runs its portable rows), to SSSE3 (its narrowest vector
// code) and at its best on this machine. Frame sizes 1920x1080 and 720x576;
// the ratio of the times is what counts.
#include <benchmark/benchmark.h>
#include <libyuv.h>

#include "pixconv/bench_frames.h"
#include "pixconv/yuv_to_rgb.h"

namespace {

using namespace pixconv_bench;

// One conversion of the frames per iteration, libyuv at `level`.
template <class Convert>
void Run(benchmark::State& state, LibyuvLevel level, Convert convert) {
  Frames f(state.range(0), state.range(1));
  SetLibyuvLevel(level);
  for (auto _ : state) {
    convert(f);
    benchmark::ClobberMemory();
  }
  SetLibyuvLevel(kLibyuvBest);
  f.Count(state);
}

// ---- Planar420 to RGB32 --------------------------------------------------------------

void BM_Planar420ToRGB32_SSE2(benchmark::State& state) {
  Run(state, kLibyuvBest, [](Frames& f) {
    ConvPlanar420ToRGB32_SSE2(f.rgb32.data(), 4 * f.w, f.y.data(), f.u.data(), f.v.data(), f.w,
                              f.w / 2, f.w, f.h);
  });
}
BENCHMARK(BM_Planar420ToRGB32_SSE2)->Apply(Sizes);

void BM_LibyuvI420ToARGB(benchmark::State& state, LibyuvLevel level) {
  Run(state, level, [](Frames& f) {
    libyuv::I420ToARGB(f.y.data(), f.w, f.u.data(), f.w / 2, f.v.data(), f.w / 2, f.rgb32.data(),
                       4 * f.w, f.w, f.h);
  });
}
BENCHMARK_CAPTURE(BM_LibyuvI420ToARGB, sse2, kLibyuvSse2)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_LibyuvI420ToARGB, ssse3, kLibyuvSsse3)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_LibyuvI420ToARGB, best, kLibyuvBest)->Apply(Sizes);

// ---- YUY2 to RGB32 ----------------------------------------------------------------------

void BM_YUY2ToRGB32_SSE2(benchmark::State& state) {
  Run(state, kLibyuvBest, [](Frames& f) {
    ConvYUY2ToRGB32_SSE2(f.rgb32.data(), 4 * f.w, f.yuy2.data(), 2 * f.w, f.w, f.h);
  });
}
BENCHMARK(BM_YUY2ToRGB32_SSE2)->Apply(Sizes);

void BM_LibyuvYUY2ToARGB(benchmark::State& state, LibyuvLevel level) {
  Run(state, level, [](Frames& f) {
    libyuv::YUY2ToARGB(f.yuy2.data(), 2 * f.w, f.rgb32.data(), 4 * f.w, f.w, f.h);
  });
}
BENCHMARK_CAPTURE(BM_LibyuvYUY2ToARGB, sse2, kLibyuvSse2)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_LibyuvYUY2ToARGB, ssse3, kLibyuvSsse3)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_LibyuvYUY2ToARGB, best, kLibyuvBest)->Apply(Sizes);

}  // namespace
