#include <benchmark/benchmark.h>
#include <libyuv/planar_functions.h>
#include <libyuv/scale.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "filters/common/plane_kernels.h"
#include "fru/fru_fixtures.h"
#include "temporal/fru/fru_strategy.h"
#include "temporal/fru/mv_kernels.h"

namespace {

using namespace TalZorvex;

// The doubler for w x h planar 4:2:0 pictures; false, with the benchmark
// told, when it refuses them.
bool InitDoubler(CYV12FRU& fru, int32_t w, int32_t h, benchmark::State& state) {
  InitParams params = {};
  params.Destination = {static_cast<uint32_t>(w), static_cast<uint32_t>(w), static_cast<uint32_t>(h), 0, 0, FORMAT_PLANAR420};
  if (fru.Init(&params) == RESULT_OK) return true;
  state.SkipWithError("Init failed");
  return false;
}

// One input and its owed follow-up per iteration, on a textured pan: two
// output frames, one of them interpolated.
void BM_DoublingStep(benchmark::State& state) {
  const int32_t w = static_cast<int32_t>(state.range(0)), h = static_cast<int32_t>(state.range(1));
  const int32_t vx = 6, vy = -2;
  fru_test::Scene scene(w + 16 * 12, h + 16 * 12, 1);
  std::vector<fru_test::Picture> pics;
  for (int k = 0; k < 16; ++k) pics.push_back(scene.View(w, h, 96 - vx * (k - 8), 96 - vy * (k - 8)));
  CYV12FRU fru;
  if (!InitDoubler(fru, w, h, state)) return;
  std::vector<uint8_t> out(static_cast<size_t>(w) * h * 3 / 2);
  int64_t t = 0;
  size_t k = 0;
  const auto call = [&](fru_test::Picture* p) {
    FrameDesc src = {}, dst = {};
    if (p) {
      src.Y = p->y.data(), src.U = p->u.data(), src.V = p->v.data();
      src.Width = static_cast<uint32_t>(w), src.Height = static_cast<uint32_t>(h);
      src.PitchY = static_cast<uint32_t>(p->pitch), src.PitchUV = static_cast<uint32_t>(p->pitch / 2);
      src.Start = t, src.Stop = t + 400000;
      t += 400000;
    }
    dst.Y = out.data(), dst.U = out.data() + w * h, dst.V = dst.U + w * h / 4;
    dst.PitchY = static_cast<uint32_t>(w), dst.PitchUV = static_cast<uint32_t>(w / 2);
    return fru.Process(1, &src, &dst, nullptr, nullptr, 0);
  };
  call(&pics[k++]);
  call(&pics[k++]);
  for (auto _ : state) {
    // Back and forth along the pan, so that every pair moves.
    fru_test::Picture* p = &pics[k % 16 < 8 ? k % 8 : 15 - k % 8];
    ++k;
    int32_t r = call(p);
    while (r == RESULT_MORE_OUTPUT) r = call(nullptr);
    benchmark::DoNotOptimize(r);
  }
  state.counters["out_fps"] = benchmark::Counter(2.0 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DoublingStep)->Args({1920, 1080})->Args({720, 576})->Unit(benchmark::kMillisecond)->UseRealTime();

// The last two stages of an interpolated output on their own, once the first
// two inputs of a pan have been taken and their intermediate frame rendered:
// spreading the block pairs to per-pixel vectors, and with compose set, the
// compositing of the picture from them as well.
void BM_InterpolatedPicture(benchmark::State& state) {
  const int32_t w = static_cast<int32_t>(state.range(0)), h = static_cast<int32_t>(state.range(1));
  const bool compose = state.range(2) != 0;
  fru_test::Scene scene(w + 64, h + 64, 1);
  fru_test::Picture first = scene.View(w, h, 40, 34), second = scene.View(w, h, 34, 36);
  CYV12FRU fru;
  if (!InitDoubler(fru, w, h, state)) return;
  std::vector<uint8_t> out(static_cast<size_t>(w) * h * 3 / 2);
  for (fru_test::Picture* p : {&first, &second}) {
    FrameDesc src = {}, dst = {};
    src.Y = p->y.data(), src.U = p->u.data(), src.V = p->v.data();
    src.Width = static_cast<uint32_t>(w), src.Height = static_cast<uint32_t>(h);
    src.PitchY = static_cast<uint32_t>(p->pitch), src.PitchUV = static_cast<uint32_t>(p->pitch / 2);
    dst.Y = out.data(), dst.U = out.data() + w * h, dst.V = dst.U + w * h / 4;
    dst.PitchY = static_cast<uint32_t>(w), dst.PitchUV = static_cast<uint32_t>(w / 2);
    fru.Process(1, &src, &dst, nullptr, nullptr, 0);
  }
  if (fru.Mode != MV_MODE_NORMAL && fru.Mode != MV_MODE_SMALL_MOTION) {
    state.SkipWithError("the pair is not interpolated");
    return;
  }
  uint8_t* outU = out.data() + w * h;
  for (auto _ : state) {
    fru.CompensatePlanes();
    if (compose) fru.ComposeOutput(out.data(), outU, outU + w * h / 4);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_InterpolatedPicture)
    ->ArgNames({"w", "h", "compose"})
    ->Args({1920, 1080, 0})
    ->Args({1920, 1080, 1})
    ->Args({720, 576, 0})
    ->Args({720, 576, 1})
    ->Unit(benchmark::kMicrosecond);

std::vector<uint8_t> Noise(size_t n) {
  std::mt19937 rng(2);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

template <uint32_t (*Sad)(const uint8_t*, const uint8_t*, int32_t)>
void BM_Sad(benchmark::State& state) {
  const auto a = Noise(64 * 64), b = Noise(64 * 64);
  uint32_t sum = 0;
  for (auto _ : state) {
    for (int o = 0; o < 16; ++o) sum += Sad(a.data() + o * 65, b.data() + o * 67 + 1, 64);
    benchmark::DoNotOptimize(sum);
  }
}
uint32_t Sad16_C(const uint8_t* a, const uint8_t* b, int32_t s) { return Sad16x16_C(a, s, b, s); }
BENCHMARK(BM_Sad<Sad16_C>)->Name("Sad16x16_C");
BENCHMARK(BM_Sad<Sad16x16_SSE2>)->Name("Sad16x16_SSE2");
BENCHMARK(BM_Sad<Sad8x8_C>)->Name("Sad8x8_C");
BENCHMARK(BM_Sad<Sad8x8_SSE>)->Name("Sad8x8_SSE");

// The half-size level of a 1080p luma plane.
template <void (*Row)(uint8_t*, const uint8_t*, const uint8_t*, int32_t)>
void BM_Downsample(benchmark::State& state) {
  const auto src = Noise(1920 * 1080);
  std::vector<uint8_t> dst(960 * 540);
  for (auto _ : state) {
    for (int y = 0; y < 540; ++y) Row(dst.data() + y * 960, src.data() + 2 * y * 1920, src.data() + (2 * y + 1) * 1920, 960);
    benchmark::DoNotOptimize(dst.data());
  }
}
BENCHMARK(BM_Downsample<Downsample2xRow_C>)->Name("Downsample2x_C");
BENCHMARK(BM_Downsample<Downsample2xRow_SSE2>)->Name("Downsample2x_SSE2");

void BM_LibyuvHalfBox(benchmark::State& state) {
  const auto src = Noise(1920 * 1080);
  std::vector<uint8_t> dst(960 * 540);
  for (auto _ : state) {
    libyuv::ScalePlane(src.data(), 1920, 1920, 1080, dst.data(), 960, 960, 540, libyuv::kFilterBox);
    benchmark::DoNotOptimize(dst.data());
  }
}
BENCHMARK(BM_LibyuvHalfBox)->Name("Downsample2x_libyuv_box");

// The compositing's chroma mean over both 1080p chroma planes, in areas of
// 4 x 4 and 8 x 8 samples as whole blocks and cells use it, and as one area;
// beside libyuv's half-way interpolation of two planes (the same rounded-up
// mean), run on both planes.
template <void (*Mean)(const ChromaMeanArgs&)>
void BM_ChromaMean(benchmark::State& state) {
  const int32_t w = 960, h = 540, tile = static_cast<int32_t>(state.range(0));
  const auto pu = Noise(w * h), pv = Noise(w * h + 1), cu = Noise(w * h + 2), cv = Noise(w * h + 3);
  std::vector<uint8_t> ou(w * h), ov(w * h);
  for (auto _ : state) {
    for (int32_t y = 0; y < h; y += tile) {
      for (int32_t x = 0; x < w; x += tile) {
        const int32_t o = y * w + x;
        Mean({ou.data() + o, ov.data() + o, w, pu.data() + o, pv.data() + o, cu.data() + o, cv.data() + o, w,
              std::min(tile, w - x), std::min(tile, h - y)});
      }
    }
    benchmark::DoNotOptimize(ou.data());
    benchmark::DoNotOptimize(ov.data());
  }
}
BENCHMARK(BM_ChromaMean<AverageChromaUp_C>)->Name("AverageChromaUp_C")->Arg(4)->Arg(8)->Arg(960);
BENCHMARK(BM_ChromaMean<AverageChromaUp_SSE2>)->Name("AverageChromaUp_SSE2")->Arg(4)->Arg(8)->Arg(960);

void BM_LibyuvHalfway(benchmark::State& state) {
  const int32_t w = 960, h = 540;
  const auto pu = Noise(w * h), pv = Noise(w * h + 1), cu = Noise(w * h + 2), cv = Noise(w * h + 3);
  std::vector<uint8_t> ou(w * h), ov(w * h);
  for (auto _ : state) {
    libyuv::InterpolatePlane(pu.data(), w, cu.data(), w, ou.data(), w, w, h, 128);
    libyuv::InterpolatePlane(pv.data(), w, cv.data(), w, ov.data(), w, w, h, 128);
    benchmark::DoNotOptimize(ou.data());
    benchmark::DoNotOptimize(ov.data());
  }
}
BENCHMARK(BM_LibyuvHalfway)->Name("AverageChromaUp_libyuv_interpolate");

}  // namespace
