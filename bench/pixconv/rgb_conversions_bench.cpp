// RGB32 and RGB24 to Planar420 on every tier side by side with libyuv's
// ARGBToI420 and RGB24ToI420 (limited to SSE2, to SSSE3, and at its best),
// and the blend kernels of Planar420 and YUY2 to RGB32 next to plain SSE2
// kernels of the same output (for Planar420 the luma-alpha one, which sites
// chroma as the blend does).
// Frame sizes 1920x1080 and 720x576; the ratios of the times are what count.
#include <benchmark/benchmark.h>
#include <libyuv.h>

#include <vector>

#include "pixconv/bench_frames.h"
#include "pixconv/pixel_conv.h"
#include "pixconv/rgb_source.h"
#include "pixconv/yuv_to_rgb.h"
#include "pixconv/yuv_to_rgb_blend.h"

namespace {

using namespace pixconv_bench;

// ---- RGB to Planar420 -------------------------------------------------------------

void BM_RgbToPlanar420(benchmark::State& state, PackedToPlanarFn kernel, int rgbBytes) {
  Frames f(state.range(0), state.range(1), rgbBytes);
  for (auto _ : state) {
    kernel(f.y.data(), f.u.data(), f.v.data(), f.w, f.w / 2, f.rgb.data(), rgbBytes * f.w, f.w,
           f.h);
    benchmark::ClobberMemory();
  }
  f.Count(state);
}
BENCHMARK_CAPTURE(BM_RgbToPlanar420, RGB32_C, ConvRGB32ToPlanar420_C, 4)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_RgbToPlanar420, RGB32_MMX, ConvRGB32ToPlanar420_MMX, 4)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_RgbToPlanar420, RGB32_SSE2, ConvRGB32ToPlanar420_SSE2, 4)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_RgbToPlanar420, RGB24_C, ConvRGB24ToPlanar420_C, 3)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_RgbToPlanar420, RGB24_MMX, ConvRGB24ToPlanar420_MMX, 3)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_RgbToPlanar420, RGB24_SSE2, ConvRGB24ToPlanar420_SSE2, 3)->Apply(Sizes);

void BM_LibyuvToI420(benchmark::State& state, LibyuvLevel level, int rgbBytes) {
  Frames f(state.range(0), state.range(1), rgbBytes);
  SetLibyuvLevel(level);
  for (auto _ : state) {
    if (rgbBytes == 4) {
      libyuv::ARGBToI420(f.rgb.data(), 4 * f.w, f.y.data(), f.w, f.u.data(), f.w / 2, f.v.data(),
                         f.w / 2, f.w, f.h);
    } else {
      libyuv::RGB24ToI420(f.rgb.data(), 3 * f.w, f.y.data(), f.w, f.u.data(), f.w / 2, f.v.data(),
                          f.w / 2, f.w, f.h);
    }
    benchmark::ClobberMemory();
  }
  SetLibyuvLevel(kLibyuvBest);
  f.Count(state);
}
BENCHMARK_CAPTURE(BM_LibyuvToI420, ARGB_sse2, kLibyuvSse2, 4)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_LibyuvToI420, ARGB_ssse3, kLibyuvSsse3, 4)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_LibyuvToI420, ARGB_best, kLibyuvBest, 4)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_LibyuvToI420, RGB24_sse2, kLibyuvSse2, 3)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_LibyuvToI420, RGB24_ssse3, kLibyuvSsse3, 3)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_LibyuvToI420, RGB24_best, kLibyuvBest, 3)->Apply(Sizes);

// ---- Blend kernels against the plain ones --------------------------------------------

void BM_Planar420ToRGB32(benchmark::State& state, PlanarToPackedFn kernel) {
  Frames f(state.range(0), state.range(1), 4);
  for (auto _ : state) {
    kernel(f.rgb32.data(), 4 * f.w, f.y.data(), f.u.data(), f.v.data(), f.w, f.w / 2, f.w, f.h);
    benchmark::ClobberMemory();
  }
  f.Count(state);
}
BENCHMARK_CAPTURE(BM_Planar420ToRGB32, plain_LumaAlpha_SSE2, ConvPlanar420ToRGB32LumaAlpha_SSE2)
    ->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Planar420ToRGB32, Blend_C, ConvPlanar420ToRGB32Blend_C)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Planar420ToRGB32, Blend_MMX, ConvPlanar420ToRGB32Blend_MMX)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Planar420ToRGB32, Blend_SSE, ConvPlanar420ToRGB32Blend_SSE)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Planar420ToRGB32, Blend_SSE2, ConvPlanar420ToRGB32Blend_SSE2)->Apply(Sizes);

void BM_YUY2ToRGB32(benchmark::State& state, PackedToPackedFn kernel) {
  Frames f(state.range(0), state.range(1), 4);
  for (auto _ : state) {
    kernel(f.rgb32.data(), 4 * f.w, f.yuy2.data(), 2 * f.w, f.w, f.h);
    benchmark::ClobberMemory();
  }
  f.Count(state);
}
BENCHMARK_CAPTURE(BM_YUY2ToRGB32, plain_SSE2, ConvYUY2ToRGB32_SSE2)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_YUY2ToRGB32, Blend_C, ConvYUY2ToRGB32Blend_C)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_YUY2ToRGB32, Blend_MMX, ConvYUY2ToRGB32Blend_MMX)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_YUY2ToRGB32, Blend_SSE, ConvYUY2ToRGB32Blend_SSE)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_YUY2ToRGB32, Blend_SSE2, ConvYUY2ToRGB32Blend_SSE2)->Apply(Sizes);

}  // namespace
