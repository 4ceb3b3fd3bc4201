// Sharpening a 1920x1080 picture through the chain with 1 and 8 workers,
// next to FFmpeg's unsharp on one thread, on the same blurred textured
// picture in the same run. The chain is driven directly so that one worker
// can be measured too (the engine object rounds a count of 1 up to 2).
#include <benchmark/benchmark.h>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "chain/strategy_chain.h"
#include "chain/strategy_factory.h"
#include "filters/sharpen/sharpen.h"
#include "filters/sharpen/sharpen_kernels.h"
#include "sharpen/textured_picture.h"

namespace {

using namespace TalZorvex;

constexpr uint32_t W = 1920, H = 1080;

const sharpen_test::Luma& Sharp() {
  static const sharpen_test::Luma p = sharpen_test::TexturedPicture(W, H);
  return p;
}
// The picture every benchmark sharpens: the textured picture blurred.
const sharpen_test::Luma& Picture() {
  static const sharpen_test::Luma p = sharpen_test::GaussianBlur(Sharp(), 1.0f);
  return p;
}

// How close a result came to the unblurred picture, beside the timings.
void Quality(benchmark::State& state, const sharpen_test::Luma& out) {
  state.counters["psnr_dB"] = sharpen_test::Psnr(out, Sharp());
  state.counters["rise_px"] = sharpen_test::EdgeRise(out);
}

struct Planes {
  std::vector<uint8_t> y, u, v;
  Planes() : y(Picture().Pixels), u(W * H / 4, 128), v(W * H / 4, 128) {}
  PlaneSet Set() { return {y.data(), u.data(), v.data(), {}}; }
};

// The star sharpener has no feature of its own at equal sizes: the fixed
// sharpener's slot makes it for the benchmark.
IStrategy* MakeStar(uint32_t) { return new CYV12Sharpen(METHOD_SHARPEN_STAR); }

struct MethodRow {
  const char* Name;
  uint32_t Feature;
  bool Star;
};
const MethodRow kMethods[] = {{"adaptive 0x80", FEATURE_SHARPEN, false},
                              {"star4 0x40", FEATURE_RESIZE_2X, true},
                              {"star3 0x100", FEATURE_RESIZE_2X, false}};

void BM_Sharpen1080p(benchmark::State& state) {
  const MethodRow& m = kMethods[state.range(0)];
  const uint32_t workers = static_cast<uint32_t>(state.range(1));
  // Adaptive sharpening brings the spatial denoiser; this measures the
  // sharpener alone.
  const StrategyMaker denoise = ReplaceStrategyMakerForTesting(METHOD_DENOISE_SPATIAL, nullptr);
  const StrategyMaker fixed =
      m.Star ? ReplaceStrategyMakerForTesting(METHOD_SHARPEN_FIXED, &MakeStar) : nullptr;
  {
    int32_t error = 0;
    CStrategyChain chain(workers, &error);
    InitParams params = {};
    params.Source = {W, W, H, W, H, FORMAT_PLANAR420};
    params.Destination = params.Source;
    ParamRecord on = {PARAM_MASK_ENABLED | PARAM_MASK_LEVEL, 1, 2, 0};
    if (chain.Init(&params) != RESULT_OK || chain.SetParam(m.Feature, &on) != RESULT_OK) {
      state.SkipWithError("no chain");
    } else {
      Planes in, out;
      for (auto _ : state) {
        PlaneSet ip = in.Set(), op = out.Set();
        if (chain.AddFrame(&ip, 0, 1) != RESULT_QUEUED || chain.GetFrame(&op, nullptr, nullptr) != RESULT_OK) {
          state.SkipWithError("frame failed");
          break;
        }
        benchmark::DoNotOptimize(out.y.data());
      }
      if (std::memcmp(out.y.data(), in.y.data(), out.y.size()) == 0) state.SkipWithError("nothing sharpened");
      Quality(state, {W, H, out.y});
    }
  }
  ReplaceStrategyMakerForTesting(METHOD_DENOISE_SPATIAL, denoise);
  if (m.Star) ReplaceStrategyMakerForTesting(METHOD_SHARPEN_FIXED, fixed);
  state.SetLabel(m.Name);
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Sharpen1080p)
    ->ArgNames({"method", "workers"})
    ->ArgsProduct({{0, 1, 2}, {1, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The kernels alone on the whole picture, one thread: what the chain's
// hand-off and the chroma copy-back add to the figures above.
void BM_SharpenKernel1080p(benchmark::State& state) {
  const uint8_t* src = Picture().Pixels.data();
  std::vector<uint8_t> dst(size_t{W} * H);
  std::vector<int16_t> scratch(size_t{H + 4} * W + 8);
  auto* words = reinterpret_cast<int16_t*>((reinterpret_cast<uintptr_t>(scratch.data()) + 15) & ~uintptr_t{15});
  const StarRows rows = StarRowsOf(0, H, H);
  for (auto _ : state) {
    switch (state.range(0)) {
      case 0:
        SharpenAdaptive_SSE2({dst.data(), W, src, W, W, H, words, W, 32, kAdaptiveWhole});
        break;
      case 1:
        SharpenStar4_SSE2(dst.data(), src, W, H, W, W, rows, 1.5f);
        break;
      default:
        SharpenStar3Aligned_SSE2(dst.data(), src, W, H, W, W, rows);
    }
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetLabel(kMethods[state.range(0)].Name);
}
BENCHMARK(BM_SharpenKernel1080p)->ArgName("method")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// FFmpeg's unsharp mask, luma only, on one thread: the 5x5 default and a
// 3x3 mask like the adaptive sharpener's blur.
void BM_FfmpegUnsharp1080p(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  AVFilterGraph* graph = avfilter_graph_alloc();
  graph->nb_threads = 1;
  AVFilterContext *src = nullptr, *sink = nullptr, *unsharp = nullptr;
  const std::string srcArgs = "video_size=1920x1080:pix_fmt=" + std::to_string(AV_PIX_FMT_YUV420P) +
                              ":time_base=1/25:pixel_aspect=1/1";
  const std::string args = "luma_msize_x=" + std::to_string(size) + ":luma_msize_y=" + std::to_string(size) +
                           ":luma_amount=1.0:chroma_amount=0";
  bool ok = avfilter_graph_create_filter(&src, avfilter_get_by_name("buffer"), "in", srcArgs.c_str(), nullptr,
                                         graph) >= 0 &&
            avfilter_graph_create_filter(&unsharp, avfilter_get_by_name("unsharp"), "unsharp", args.c_str(),
                                         nullptr, graph) >= 0 &&
            avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr,
                                         graph) >= 0 &&
            avfilter_link(src, 0, unsharp, 0) >= 0 && avfilter_link(unsharp, 0, sink, 0) >= 0 &&
            avfilter_graph_config(graph, nullptr) >= 0;
  AVFrame* in = av_frame_alloc();
  AVFrame* out = av_frame_alloc();
  in->width = W;
  in->height = H;
  in->format = AV_PIX_FMT_YUV420P;
  ok = ok && av_frame_get_buffer(in, 32) >= 0;
  if (!ok) {
    state.SkipWithError("no filter graph");
  } else {
    for (uint32_t y = 0; y < H; ++y) std::memcpy(in->data[0] + y * in->linesize[0], &Picture().Pixels[y * W], W);
    for (int p = 1; p < 3; ++p) {
      for (uint32_t y = 0; y < H / 2; ++y) std::memset(in->data[p] + y * in->linesize[p], 128, W / 2);
    }
    int64_t pts = 0;
    for (auto _ : state) {
      in->pts = pts++;
      if (av_buffersrc_add_frame_flags(src, in, AV_BUFFERSRC_FLAG_KEEP_REF) < 0 ||
          av_buffersink_get_frame(sink, out) < 0) {
        state.SkipWithError("frame failed");
        break;
      }
      benchmark::DoNotOptimize(out->data[0]);
      av_frame_unref(out);
    }
    in->pts = pts;
    if (av_buffersrc_add_frame_flags(src, in, AV_BUFFERSRC_FLAG_KEEP_REF) >= 0 &&
        av_buffersink_get_frame(sink, out) >= 0) {
      sharpen_test::Luma result{W, H, std::vector<uint8_t>(size_t{W} * H)};
      for (uint32_t y = 0; y < H; ++y) std::memcpy(&result.Pixels[y * W], out->data[0] + y * out->linesize[0], W);
      Quality(state, result);
      av_frame_unref(out);
    }
  }
  av_frame_free(&in);
  av_frame_free(&out);
  avfilter_graph_free(&graph);
  state.SetLabel(size == 5 ? "unsharp 5x5 (default size), 1 thread" : "unsharp 3x3, 1 thread");
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
// The blurred picture itself, for the quality counters.
void BM_Blurred(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Picture().Pixels.data());
  Quality(state, Picture());
}
BENCHMARK(BM_Blurred)->Iterations(1);

BENCHMARK(BM_FfmpegUnsharp1080p)->ArgName("msize")->Arg(5)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
