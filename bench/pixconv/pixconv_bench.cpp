// The engine's three table entries (plane copy, YUY2 to planar 4:2:0, planar
// 4:2:0 to YUY2) side by side with their peers: memcpy, and libyuv limited to
// SSE2 and at its best on this machine. Frame sizes 1920x1080 and 720x576.
#include <benchmark/benchmark.h>
#include <libyuv.h>

#include <cstring>
#include <vector>

#include "pixconv/bench_frames.h"
#include "pixconv/copy_kernels.h"
#include "pixconv/packed422_to_planar420.h"
#include "pixconv/planar420_to_packed422.h"

namespace {

using namespace pixconv_bench;

// ---- Plane copy ---------------------------------------------------------------

void BM_CopyPlane_SSE2(benchmark::State& state) {
  // The buffers are filled here, before the timed loop, so neither the random fill nor the table
  // set-up in the Frames constructor counts towards the result.
  Frames f(state.range(0), state.range(1));
  std::vector<uint8_t> dst(f.y.size());
  for (auto _ : state) {
    // Both pitches equal the width, so the rows lie back to back with no padding, the same layout
    // the single memcpy below relies on.
    CopyPlane_SSE2(dst.data(), f.w, f.y.data(), f.w, f.w, f.h);
    benchmark::ClobberMemory();
  }
  // A copied byte counts once, not once read and once written: 1920x1080 gives 2,073,600 bytes per
  // iteration.
  state.SetBytesProcessed(state.iterations() * int64_t(f.y.size()));
}
BENCHMARK(BM_CopyPlane_SSE2)->Apply(Sizes);

void BM_CopyPlane_C(benchmark::State& state) {
  Frames f(state.range(0), state.range(1));
  std::vector<uint8_t> dst(f.y.size());
  for (auto _ : state) {
    CopyPlane_C(dst.data(), f.w, f.y.data(), f.w, f.w, f.h);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * int64_t(f.y.size()));
}
BENCHMARK(BM_CopyPlane_C)->Apply(Sizes);

// The whole plane as one memcpy: the bound for a plane without padding.
void BM_Memcpy(benchmark::State& state) {
  Frames f(state.range(0), state.range(1));
  std::vector<uint8_t> dst(f.y.size());
  for (auto _ : state) {
    std::memcpy(dst.data(), f.y.data(), f.y.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * int64_t(f.y.size()));
}
BENCHMARK(BM_Memcpy)->Apply(Sizes);

// ---- YUY2 to planar 4:2:0 ------------------------------------------------------

void BM_ConvYUY2ToPlanar420_SSE2(benchmark::State& state) {
  Frames f(state.range(0), state.range(1));
  for (auto _ : state) {
    // The planes of f serve as the destination and lose their random content; the YUY2 source is
    // only read, so each iteration converts the same picture. At width 1920 the pitches are 1920
    // for luma, 960 for chroma and 3840 for YUY2.
    ConvYUY2ToPlanar420_SSE2(f.y.data(), f.u.data(), f.v.data(), f.w, f.w / 2, f.yuy2.data(),
                             f.w * 2, f.w, f.h);
    benchmark::ClobberMemory();
  }
  // The rate counts the planar side, 3/2 bytes a pixel (3,110,400 at 1920x1080), not the 2 bytes a
  // pixel of YUY2. The opposite direction counts the same way, so the rates of both compare
  // directly.
  state.SetBytesProcessed(state.iterations() * f.PlanarBytes());
}
BENCHMARK(BM_ConvYUY2ToPlanar420_SSE2)->Apply(Sizes);

void BM_LibyuvYUY2ToI420(benchmark::State& state, LibyuvLevel level) {
  Frames f(state.range(0), state.range(1));
  // The CPU mask is global to libyuv, not tied to this benchmark, so it is set before the loop and
  // lifted after it.
  SetLibyuvLevel(level);
  for (auto _ : state) {
    libyuv::YUY2ToI420(f.yuy2.data(), f.w * 2, f.y.data(), f.w, f.u.data(), f.w / 2, f.v.data(),
                       f.w / 2, f.w, f.h);
    benchmark::ClobberMemory();
  }
  // Without this, libyuv calls in benchmarks that run later in the process would stay held to the
  // narrower level.
  SetLibyuvLevel(kLibyuvBest);
  state.SetBytesProcessed(state.iterations() * f.PlanarBytes());
}
BENCHMARK_CAPTURE(BM_LibyuvYUY2ToI420, SSE2, kLibyuvSse2)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_LibyuvYUY2ToI420, Best, kLibyuvBest)->Apply(Sizes);

// ---- Planar 4:2:0 to YUY2 ------------------------------------------------------

void BM_ConvPlanar420ToYUY2_SSE2(benchmark::State& state) {
  Frames f(state.range(0), state.range(1));
  for (auto _ : state) {
    ConvPlanar420ToYUY2_SSE2(f.yuy2.data(), f.w * 2, f.y.data(), f.u.data(), f.v.data(), f.w,
                             f.w / 2, f.w, f.h);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * f.PlanarBytes());
}
BENCHMARK(BM_ConvPlanar420ToYUY2_SSE2)->Apply(Sizes);

// The repeating conversion of the same tier, for the cost of interpolation.
void BM_ConvPlanar420ToUYVY_SSE2(benchmark::State& state) {
  Frames f(state.range(0), state.range(1));
  for (auto _ : state) {
    // The YUY2 buffer takes the UYVY output: both formats use 2 bytes a pixel and differ only in
    // byte order.
    ConvPlanar420ToUYVY_SSE2(f.yuy2.data(), f.w * 2, f.y.data(), f.u.data(), f.v.data(), f.w,
                             f.w / 2, f.w, f.h);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * f.PlanarBytes());
}
BENCHMARK(BM_ConvPlanar420ToUYVY_SSE2)->Apply(Sizes);

void BM_LibyuvI420ToYUY2(benchmark::State& state, LibyuvLevel level) {
  Frames f(state.range(0), state.range(1));
  SetLibyuvLevel(level);
  for (auto _ : state) {
    // libyuv takes its sources first and the destination last, the reverse of the engine's
    // kernels.
    libyuv::I420ToYUY2(f.y.data(), f.w, f.u.data(), f.w / 2, f.v.data(), f.w / 2, f.yuy2.data(),
                       f.w * 2, f.w, f.h);
    benchmark::ClobberMemory();
  }
  SetLibyuvLevel(kLibyuvBest);
  state.SetBytesProcessed(state.iterations() * f.PlanarBytes());
}
BENCHMARK_CAPTURE(BM_LibyuvI420ToYUY2, SSE2, kLibyuvSse2)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_LibyuvI420ToYUY2, Best, kLibyuvBest)->Apply(Sizes);

}  // namespace
