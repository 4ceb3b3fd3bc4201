// The lighting curve next to FFmpeg's normalize and histeq, on the same
// clips in the same run: the tool's built-in clip (a textured scene that
// pans, a ball, sensor noise, camera shake) scaled to 1920x1080 and darkened
// to luma mostly 16 to 90, and its first frame held still with fresh noise
// in every frame. Each benchmark measures frames per second and reports, as
// counters, the luma median and spread (5th to 95th percentile) of its output
// on the dark clip, the median on the clip as it was made (well exposed) and
// the flicker on the still one (mean absolute change of the frame's mean
// luma from one frame to the next). FFmpeg's two filters
// work on RGB, so their graphs convert to it and back, as a user of them
// would run them.
#include <benchmark/benchmark.h>
#include <libyuv/scale.h>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/frame.h>
}

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "builtin_clip.h"
#include "chain/strategy_chain.h"
#include "filters/delight/enhancer_tables.h"

namespace {

using namespace TalZorvex;

// The chroma planes are half this size each way, so both dimensions must stay even; kFrames is
// also the length over which the quality figures are averaged.
constexpr uint32_t kW = 1920, kH = 1080, kFrames = 24;

// Planes are packed with no padding, so pitch equals width: 1920 for luma and 960 for chroma. The
// vectors hold 2073600 luma bytes and 518400 bytes for each chroma plane.
struct Frame420 {
  std::vector<uint8_t> y, u, v;
  Frame420() : y(kW * kH), u(kW * kH / 4), v(kW * kH / 4) {}
};

struct Clips {
  std::vector<Frame420> dark, still, well;
  Clips() : dark(kFrames), still(kFrames), well(kFrames) {
    zvtool::BuiltinClip clip;
    zvtool::Picture small;
    // The fixed seed gives the still clip the same noise on every run, so flicker figures can be
    // compared between filters and between runs.
    std::mt19937 rng(7);
    std::normal_distribution<double> noise(0.0, 2.0);
    for (uint32_t f = 0; f < kFrames; ++f) {
      // The index advances by two, so the 24 frames come from indices 0 to 46 and the scene moves
      // further between neighbours.
      clip.Render(f * 2, &small);
      Frame420& d = dark[f];
      libyuv::I420Scale(small.y(), small.pitch(), small.u(), small.chroma_pitch(), small.v(), small.chroma_pitch(),
                        small.width(), small.height(), d.y.data(), kW, d.u.data(), kW / 2, d.v.data(), kW / 2, kW,
                        kH, libyuv::kFilterBilinear);
      // This copy has to be taken before the loops below darken d in place.
      well[f] = d;
      // Maps 16..235 onto 16..90 and lifts anything below 16 to 16. Luma 235 gives 16 + 219 * 74 /
      // 219 = 90, 126 gives 16 + 37 = 53, and 255 gives 96, slightly over the usual range.
      for (uint8_t& p : d.y) p = static_cast<uint8_t>(16 + (p > 16 ? (p - 16) * 74 / 219 : 0));
      // Halves each chroma sample's distance from the neutral 128, so colour fades along with
      // luma: 200 becomes 164 and 60 becomes 94.
      for (auto* c : {&d.u, &d.v}) {
        for (uint8_t& p : *c) p = static_cast<uint8_t>(128 + (p - 128) / 2);
      }
    }
    // Runs after the loop above because it needs the finished dark[0]. The generator carries on
    // from frame to frame, so no frame restarts the noise sequence.
    for (uint32_t f = 0; f < kFrames; ++f) {
      still[f] = dark[0];
      // Only luma gets noise. The sum is a long and is clamped before the cast, since a value such
      // as -2 would otherwise wrap to 254.
      for (uint8_t& p : still[f].y) p = static_cast<uint8_t>(std::clamp(p + std::lround(noise(rng)), 0L, 255L));
    }
  }
};

// The clips are built on the first call and shared by all benchmarks. Callers fetch them before
// their timed loop, which keeps rendering and scaling out of the measurements.
const Clips& TheClips() {
  static const Clips clips;
  return clips;
}

// One frame through a filter: out receives the filtered picture.
class Filter {
 public:
  // Filters are deleted through unique_ptr<Filter>, so the destructor must be virtual for the
  // derived ones to release their engine or graph.
  virtual ~Filter() = default;
  // Returns false when no picture came out; the callers then stop the benchmark with an error
  // instead of reporting figures.
  virtual bool Run(const Frame420& in, Frame420* out) = 0;
};

class OurCurve : public Filter {
 public:
  // Sets up a chain with equal source and destination formats and switches on the one feature at
  // the given level. The outcome is kept in ok_, which Run checks before it touches the chain.
  OurCurve(uint32_t workers, uint32_t level) {
    int32_t error = 0;
    chain_ = std::make_unique<CStrategyChain>(workers, &error);
    InitParams params = {};
    params.Source = {kW, kW, kH, kW, kH, FORMAT_PLANAR420};
    params.Destination = params.Source;
    ParamRecord on = {PARAM_MASK_ENABLED | PARAM_MASK_LEVEL, 1, level, 0};
    ok_ = chain_->Init(&params) == RESULT_OK && chain_->SetParam(FEATURE_DELIGHT, &on) == RESULT_OK;
  }
  // Expects one picture out for each picture in: a frame is added and its result fetched at once,
  // so a chain that held frames back would make this return false. The const_casts are there
  // because PlaneSet takes writable pointers.
  bool Run(const Frame420& in, Frame420* out) override {
    PlaneSet src = {const_cast<uint8_t*>(in.y.data()), const_cast<uint8_t*>(in.u.data()),
                    const_cast<uint8_t*>(in.v.data()), {}};
    PlaneSet dst = {out->y.data(), out->u.data(), out->v.data(), {}};
    // Each frame starts where the last one stopped: 0 to 400000, then 400000 to 800000. t_ is
    // advanced before the calls because GetFrame receives the addresses of start and stop and may
    // overwrite them.
    int64_t start = t_, stop = t_ + 400000;
    t_ = stop;
    return ok_ && chain_->AddFrame(&src, start, stop) >= 0 && chain_->GetFrame(&dst, &start, &stop) == RESULT_OK;
  }

 private:
  std::unique_ptr<CStrategyChain> chain_;
  bool ok_ = false;
  int64_t t_ = 0;
};

class FfmpegFilter : public Filter {
 public:
  // Builds the graph buffer, filter, format, buffersink once, and allocates one input frame that
  // Run refills. Each step runs only if those before it succeeded, with the result kept in ok_.
  FfmpegFilter(const std::string& filter, int threads) : graph_(avfilter_graph_alloc()), in_(av_frame_alloc()), out_(av_frame_alloc()) {
    // The thread count has to be set before any filter is added to the graph.
    graph_->nb_threads = threads;
    // With a time base of 1/25, a pts that grows by one per frame describes a 25 fps clip.
    const std::string args = "video_size=" + std::to_string(kW) + "x" + std::to_string(kH) +
                             ":pix_fmt=yuv420p:time_base=1/25:pixel_aspect=1/1";
    ok_ = avfilter_graph_create_filter(&src_, avfilter_get_by_name("buffer"), "in", args.c_str(), nullptr, graph_) >= 0 &&
          avfilter_graph_create_filter(&sink_, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr, graph_) >= 0;
    // The names are seen from the parsed chain's surroundings: outputs is the open end of the
    // buffer source, which feeds the chain, and inputs is the open end of the sink, which the
    // chain feeds.
    AVFilterInOut* outputs = avfilter_inout_alloc();
    AVFilterInOut* inputs = avfilter_inout_alloc();
    outputs->name = av_strdup("in");
    outputs->filter_ctx = src_;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = sink_;
    // The closing format filter brings the picture back to planar 4:2:0, the layout that Run
    // copies out.
    const std::string chain = filter + ",format=yuv420p";
    ok_ = ok_ && avfilter_graph_parse_ptr(graph_, chain.c_str(), &inputs, &outputs, nullptr) >= 0 &&
          avfilter_graph_config(graph_, nullptr) >= 0;
    // Parsing updates both lists to hold whatever stayed unlinked, so they are freed here whether
    // it succeeded or not.
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    in_->format = AV_PIX_FMT_YUV420P;
    in_->width = kW;
    in_->height = kH;
    ok_ = ok_ && av_frame_get_buffer(in_, 32) >= 0;
  }
  ~FfmpegFilter() override {
    av_frame_free(&in_);
    av_frame_free(&out_);
    avfilter_graph_free(&graph_);
  }
  bool Run(const Frame420& in, Frame420* out) override {
    // The graph may still hold a reference to the buffers of the previous frame. This call gives
    // in_ buffers of its own in that case, so refilling it cannot alter a picture the filter still
    // reads.
    if (!ok_ || av_frame_make_writable(in_) < 0) return false;
    CopyIn(in.y.data(), kW, in_->data[0], in_->linesize[0], kW, kH);
    CopyIn(in.u.data(), kW / 2, in_->data[1], in_->linesize[1], kW / 2, kH / 2);
    CopyIn(in.v.data(), kW / 2, in_->data[2], in_->linesize[2], kW / 2, kH / 2);
    in_->pts = pts_++;
    // KEEP_REF leaves in_ usable after the call; without it the source would take over the
    // reference and leave the frame blank.
    if (av_buffersrc_add_frame_flags(src_, in_, AV_BUFFERSRC_FLAG_KEEP_REF) < 0) return false;
    // A filter that needs more input before it can deliver returns an error code here, which
    // counts as a failed frame.
    if (av_buffersink_get_frame(sink_, out_) < 0) return false;
    CopyIn(out_->data[0], out_->linesize[0], out->y.data(), kW, kW, kH);
    CopyIn(out_->data[1], out_->linesize[1], out->u.data(), kW / 2, kW / 2, kH / 2);
    CopyIn(out_->data[2], out_->linesize[2], out->v.data(), kW / 2, kW / 2, kH / 2);
    // Drops the filter's buffers so that out_ can receive the next frame.
    av_frame_unref(out_);
    return true;
  }

 private:
  // Copies row by row because FFmpeg's linesize may be wider than the picture. It serves both
  // directions, into in_ and out of out_.
  static void CopyIn(const uint8_t* src, int srcPitch, uint8_t* dst, int dstPitch, int w, int h) {
    for (int r = 0; r < h; ++r) std::copy(src + r * srcPitch, src + r * srcPitch + w, dst + r * dstPitch);
  }
  AVFilterGraph* graph_;
  AVFilterContext* src_ = nullptr;
  AVFilterContext* sink_ = nullptr;
  AVFrame* in_;
  AVFrame* out_;
  bool ok_ = false;
  int64_t pts_ = 0;
};

// Returns the smallest value at which the running count reaches share of the pixels. For {10, 20,
// 30, 40} and 0.5 the target is 2, reached at 20. An empty plane gives 0.
double Percentile(const std::vector<uint8_t>& y, double share) {
  uint64_t bins[256] = {};
  for (uint8_t p : y) ++bins[p];
  uint64_t below = 0;
  for (int v = 0; v < 256; ++v) {
    if ((below += bins[v]) >= share * y.size()) return v;
  }
  return 255;
}
double Mean(const std::vector<uint8_t>& y) {
  uint64_t sum = 0;
  for (uint8_t p : y) sum += p;
  return double(sum) / y.size();
}

// The quality figures of a fresh filter on both clips.
template <typename Make>
void Quality(benchmark::State& state, Make make) {
  const Clips& clips = TheClips();
  Frame420 out;
  double median = 0, spread = 0;
  // Each clip gets a newly made filter, so state that a filter keeps over time, such as smoothing,
  // does not leak from one clip into the figures of the next.
  std::unique_ptr<Filter> f = make();
  for (const Frame420& in : clips.dark) {
    if (!f->Run(in, &out)) return state.SkipWithError("a frame failed");
    median += Percentile(out.y, 0.5) / kFrames;
    spread += (Percentile(out.y, 0.95) - Percentile(out.y, 0.05)) / kFrames;
  }
  f = make();
  double flicker = 0, last = 0;
  for (uint32_t i = 0; i < kFrames; ++i) {
    if (!f->Run(clips.still[i], &out)) return state.SkipWithError("a frame failed");
    const double m = Mean(out.y);
    // The first frame has no predecessor, so 24 frames give 23 differences, hence the divisor
    // kFrames - 1.
    if (i) flicker += std::fabs(m - last) / (kFrames - 1);
    last = m;
  }
  f = make();
  double wellMedian = 0;
  for (const Frame420& in : clips.well) {
    if (!f->Run(in, &out)) return state.SkipWithError("a frame failed");
    wellMedian += Percentile(out.y, 0.5) / kFrames;
  }
  state.counters["median"] = median;
  state.counters["well_median"] = wellMedian;
  state.counters["spread"] = spread;
  state.counters["flicker"] = flicker;
}

// Times one filter over the dark clip, wrapping from frame 23 back to frame 0, and then has
// Quality make new filters outside the timed loop. Building the filter is not timed either.
template <typename Make>
void Measure(benchmark::State& state, Make make) {
  const Clips& clips = TheClips();
  std::unique_ptr<Filter> f = make();
  Frame420 out;
  uint32_t i = 0;
  for (auto _ : state) {
    if (!f->Run(clips.dark[i++ % kFrames], &out)) return state.SkipWithError("a frame failed");
    benchmark::DoNotOptimize(out.y.data());
  }
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  Quality(state, make);
}

// The baseline: a plain copy, whose counters describe the clips themselves and whose speed is the
// cost of moving a frame.
void BM_Source(benchmark::State& state) {
  struct Copy : Filter {
    bool Run(const Frame420& in, Frame420* out) override {
      *out = in;
      return true;
    }
  };
  Measure(state, [] { return std::make_unique<Copy>(); });
}

// Our curve: workers, level.
void BM_Zorvex(benchmark::State& state) {
  const uint32_t workers = uint32_t(state.range(0)), level = uint32_t(state.range(1));
  Measure(state, [=] { return std::make_unique<OurCurve>(workers, level); });
}

// The first argument is the thread count and the second the smoothing. Capturing by reference is
// sound because Measure calls the lambda only before it returns.
void BM_FfmpegNormalize(benchmark::State& state) {
  const int smoothing = int(state.range(1));
  Measure(state, [&] {
    return std::make_unique<FfmpegFilter>("normalize=smoothing=" + std::to_string(smoothing), int(state.range(0)));
  });
}

void BM_FfmpegHisteq(benchmark::State& state) {
  Measure(state, [&] { return std::make_unique<FfmpegFilter>("histeq", int(state.range(0))); });
}

// The table pass alone, one band of the whole frame on one thread.
void BM_ApplyEnhancerTables(benchmark::State& state) {
  const Frame420& in = TheClips().dark[0];
  Frame420 out;
  uint8_t block[512];
  int32_t gain[256];
  // Both halves of block are identity tables and gain is the same for every index, so the work
  // does not depend on a computed curve.
  for (int v = 0; v < 256; ++v) block[v] = block[256 + v] = static_cast<uint8_t>(v), gain[v] = 20000;
  EnhancerParams p = {nullptr, nullptr, 32, gain, block, block + 256};
  for (auto _ : state) {
    ApplyEnhancerTables({in.y.data(), in.u.data(), in.v.data(), kW, kW / 2},
                        {out.y.data(), out.u.data(), out.v.data(), kW, kW / 2}, kW, kH, &p);
    benchmark::ClobberMemory();
  }
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_LumaHistogram16(benchmark::State& state) {
  const Frame420& in = TheClips().dark[0];
  uint32_t bins[256];
  for (auto _ : state) {
    // Clearing is inside the timed loop, so every pass starts from empty bins and the reported
    // time includes it.
    std::fill(bins, bins + 256, 0u);
    LumaHistogram16(bins, kW, kH, in.y.data(), kW);
    benchmark::DoNotOptimize(bins);
  }
}

BENCHMARK(BM_Source)->Unit(benchmark::kMillisecond);
// Levels 0, 2 and 4 are compared on one worker, then level 2 on 4 and 16 workers. Real time is
// used because the CPU time of the calling thread would leave out what the workers do.
BENCHMARK(BM_Zorvex)->Args({1, 0})->Args({1, 2})->Args({1, 4})->Args({4, 2})->Args({16, 2})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FfmpegNormalize)->Args({1, 0})->Args({1, 10})->Args({16, 0})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FfmpegHisteq)->Args({1, 0})->Args({16, 0})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ApplyEnhancerTables)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LumaHistogram16)->Unit(benchmark::kMicrosecond);

}  // namespace
