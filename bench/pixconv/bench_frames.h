// bench_frames.h: what the conversion benchmarks share
// (#include "pixconv/bench_frames.h"): the frames they convert, the frame
// sizes they run, and the instruction-set level libyuv is held to.
#pragma once

#include <benchmark/benchmark.h>
#include <libyuv.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "pixconv/pixel_conv.h"

namespace pixconv_bench {

// libyuv limited to SSE2, to SSSE3 (its narrowest vector code for many
// conversions), or at its best on this machine.
enum LibyuvLevel { kLibyuvSse2, kLibyuvSsse3, kLibyuvBest };

inline void SetLibyuvLevel(LibyuvLevel level) {
  const int sse2 = libyuv::kCpuInitialized | libyuv::kCpuHasX86 | libyuv::kCpuHasSSE2;
  libyuv::MaskCpuFlags(level == kLibyuvSse2    ? sse2
                       : level == kLibyuvSsse3 ? sse2 | libyuv::kCpuHasSSSE3
                                               : -1);
}

inline std::vector<uint8_t> Random(size_t size) {
  std::vector<uint8_t> v(size);
  std::mt19937 rng(1);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

// One frame of the benchmark's size in each layout: planar 4:2:0, YUY2,
// RGB32 (output only) and, when rgbBytes is given, a random RGB source of
// that many bytes a pixel.
struct Frames {
  int w, h;
  std::vector<uint8_t> rgb, y, u, v, yuy2, rgb32;
  Frames(int width, int height, int rgbBytes = 0)
      : w(width),
        h(height),
        rgb(Random(size_t(w) * rgbBytes * h)),
        y(Random(size_t(w) * h)),
        u(Random(size_t(w / 2) * (h / 2))),
        v(Random(size_t(w / 2) * (h / 2))),
        yuy2(Random(size_t(w) * 2 * h)),
        rgb32(size_t(w) * 4 * h) {
    InitPixelConv();  // the lookup tables of the tails
  }
  int64_t PlanarBytes() const { return int64_t(w) * h * 3 / 2; }
  void Count(benchmark::State& state) const {
    state.SetItemsProcessed(state.iterations() * int64_t(w) * h);  // pixels
  }
};

// 1920x1080 and 720x576. The fastest repetition is the one least disturbed
// by the rest of the machine: run with --benchmark_repetitions=N for "min".
inline void Sizes(benchmark::internal::Benchmark* b) {
  b->Args({1920, 1080})->Args({720, 576});
  b->ComputeStatistics("min", [](const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
  });
}

}  // namespace pixconv_bench
