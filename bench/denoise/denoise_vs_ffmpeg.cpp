// The denoiser next to FFmpeg's denoisers on the same clips, in one run: a
// textured still at 1280x720, static and panned by (3, -2) pixels a frame,
// with Gaussian noise of sigma 4, 8 and 12. Each benchmark runs one filter
// over one clip; "psnr" is the mean luma PSNR of its output frames against
// the clean clip, "psnr_in" that of the noisy input, and items per second
// the frame rate of the frame loop alone (making the engine or the filter
// graph is not timed). The engine runs on 8 workers; FFmpeg's graph gets 8
// threads for the filters that use them.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "denoise/denoise_test_util.h"
#include "zorvex.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

namespace {

using denoise_test::Picture;

constexpr uint32_t kW = 1280, kH = 720, kFrames = 12, kThreads = 8;
// The pan and kFrames together are limited by the margin of the texture in GetClip.
constexpr int kPanX = 3, kPanY = -2;

// Clean[f] and Noisy[f] show the same picture, so a filter's output f can be scored against
// Clean[f].
struct Clip {
  std::vector<Picture> Clean, Noisy;
};

// Builds a clip on first use and then returns the stored one. Entries of a std::map do not move
// when others are added, so the references stay valid.
const Clip& GetClip(bool panned, double sigma) {
  static std::map<std::pair<bool, int>, Clip> clips;
  // The 64 extra pixels each way leave room for the pan. At step 11 the window starts at x = 48 -
  // 33 = 15 and y = 8 + 22 = 30, still inside. With this pan x reaches 0 at step 16, so more than
  // 17 frames would make it negative.
  static const denoise_test::Texture texture(kW + 64, kH + 64, 11);
  // Sigma is cut to a whole number for the key, so 8.0 and 8.5 would share one clip. A new key
  // yields an empty clip, which the next line takes as not built yet.
  Clip& c = clips[{panned, static_cast<int>(sigma)}];
  if (c.Clean.empty()) {
    for (uint32_t f = 0; f < kFrames; ++f) {
      const int step = panned ? static_cast<int>(f) : 0;
      // The picture moves by the pan: the window moves the other way.
      c.Clean.push_back(texture.Window(kW, kH, static_cast<uint32_t>(48 - kPanX * step),
                                       static_cast<uint32_t>(8 - kPanY * step)));
      // The seed changes with the frame, so even the still clip has independent noise in each
      // picture, which is what temporal filters average out.
      c.Noisy.push_back(denoise_test::AddNoise(c.Clean.back(), sigma, 1000 + f));
    }
  }
  return c;
}

double FramePsnr(const Clip& clip, const std::vector<Picture>& out, size_t f) {
  return denoise_test::LumaPsnr(clip.Clean[f], out[f].Y.data(), out[f].Pitch);
}
// Averages the decibel values of the frames, not their errors: 30 and 40 dB give 35. When the
// frame counts differ, pictures cannot be paired, and the result is 0.
double MeanPsnr(const Clip& clip, const std::vector<Picture>& out) {
  if (out.size() != clip.Clean.size()) return 0;
  double sum = 0;
  for (size_t f = 0; f < out.size(); ++f) sum += FramePsnr(clip, out, f);
  return sum / out.size();
}

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// The engine with one feature switched on; every frame in and out.
std::vector<Picture> RunEngine(uint32_t feature, const Clip& clip, double* seconds) {
  // The flags say which of the fields that follow are filled in, here the version and the thread
  // count.
  ZorvexCreateParams create = {CREATE_VERSION_VALID | CREATE_THREADS_VALID, 1, kThreads};
  int32_t code = 0;
  IZorvexAccess* e = ZorvexCreate(&create, &code);
  std::vector<Picture> out;
  if (!e) return out;
  InitParams params = {};
  params.Source = {kW, kW, kH, kW, kH, FORMAT_PLANAR420};
  params.Destination = params.Source;
  ParamRecord on = {PARAM_MASK_ENABLED | PARAM_MASK_LEVEL, 1, 2, 0};
  out.reserve(kFrames);
  // The output pictures are allocated before the clock starts, so the loop writes into memory that
  // already exists.
  for (uint32_t f = 0; f < kFrames; ++f) out.emplace_back(kW, kH);
  if (e->Init(INIT_FLAG_ENGINE, &params) == 0 && e->SetParam(feature, &on) == 0) {
    const Clock::time_point start = Clock::now();
    uint32_t f = 0;
    for (; f < kFrames; ++f) {
      Picture& in = const_cast<Picture&>(clip.Noisy[f]);
      PlaneSet planes = {};
      planes.Y = in.Y.data(), planes.U = in.U.data(), planes.V = in.V.data();
      // Each frame is added and its result fetched before the next goes in. Time stamps simply
      // count frames: frame f lasts from f to f + 1.
      if (e->AddFrame(&planes, f, f + 1) < 0) break;
      PlaneSet o = {};
      o.Y = out[f].Y.data(), o.U = out[f].U.data(), o.V = out[f].V.data();
      int64_t t0 = 0, t1 = 0;
      if (e->GetFrame(&o, &t0, &t1) != 0) break;
    }
    *seconds = Seconds(start);
    // A break leaves f at the number of frames completed, so trimming drops the unfilled pictures
    // and the caller can see that some are missing.
    out.resize(f);
  }
  ZorvexFree(e);
  return out;
}

// One FFmpeg filter graph over the clip; outputs in input order.
std::vector<Picture> RunFfmpeg(const std::string& filter, const Clip& clip, double* seconds) {
  std::vector<Picture> out;
  AVFilterGraph* graph = avfilter_graph_alloc();
  // Has to be set before the first filter is created in the graph.
  graph->nb_threads = kThreads;
  AVFilterContext *src = nullptr, *sink = nullptr;
  char args[160];
  snprintf(args, sizeof args, "video_size=%ux%u:pix_fmt=%d:time_base=1/25:pixel_aspect=1/1", kW, kH,
           AV_PIX_FMT_YUV420P);
  // outputs stands for the source's open output, which feeds the parsed chain, and inputs for the
  // sink's open input at its end; their names match FFmpeg's default labels.
  AVFilterInOut* outputs = avfilter_inout_alloc();
  AVFilterInOut* inputs = avfilter_inout_alloc();
  bool ok = avfilter_graph_create_filter(&src, avfilter_get_by_name("buffer"), "in", args, nullptr, graph) >= 0 &&
            avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr, graph) >= 0;
  if (ok) {
    outputs->name = av_strdup("in"), outputs->filter_ctx = src, outputs->pad_idx = 0, outputs->next = nullptr;
    inputs->name = av_strdup("out"), inputs->filter_ctx = sink, inputs->pad_idx = 0, inputs->next = nullptr;
    const std::string chain = filter + ",format=yuv420p";
    ok = avfilter_graph_parse_ptr(graph, chain.c_str(), &inputs, &outputs, nullptr) >= 0 &&
         avfilter_graph_config(graph, nullptr) >= 0;
  }
  // Parsing replaces the lists with what was left unlinked, so they are freed on success and on
  // failure alike.
  avfilter_inout_free(&inputs);
  avfilter_inout_free(&outputs);
  AVFrame* frame = av_frame_alloc();
  // Takes every frame that is ready, which may be none or several, and stops when the sink wants
  // more input or has reached the end. Rows are copied one at a time because FFmpeg may pad them.
  auto drain = [&] {
    while (av_buffersink_get_frame(sink, frame) >= 0) {
      out.emplace_back(kW, kH);
      Picture& p = out.back();
      for (uint32_t y = 0; y < kH; ++y) memcpy(&p.Y[y * kW], frame->data[0] + y * frame->linesize[0], kW);
      for (uint32_t y = 0; y < kH / 2; ++y) {
        memcpy(&p.U[y * kW / 2], frame->data[1] + y * frame->linesize[1], kW / 2);
        memcpy(&p.V[y * kW / 2], frame->data[2] + y * frame->linesize[2], kW / 2);
      }
      av_frame_unref(frame);
    }
  };
  const Clock::time_point start = Clock::now();
  for (uint32_t f = 0; ok && f < kFrames; ++f) {
    // A new frame is made for each input because the buffer source takes over its reference, which
    // a delaying filter may keep for a while. av_frame_free then releases only what is left of the
    // frame here.
    AVFrame* in = av_frame_alloc();
    in->format = AV_PIX_FMT_YUV420P, in->width = kW, in->height = kH, in->pts = f;
    av_frame_get_buffer(in, 32);
    const Picture& n = clip.Noisy[f];
    for (uint32_t y = 0; y < kH; ++y) memcpy(in->data[0] + y * in->linesize[0], &n.Y[y * kW], kW);
    for (uint32_t y = 0; y < kH / 2; ++y) {
      memcpy(in->data[1] + y * in->linesize[1], &n.U[y * kW / 2], kW / 2);
      memcpy(in->data[2] + y * in->linesize[2], &n.V[y * kW / 2], kW / 2);
    }
    ok = av_buffersrc_add_frame(src, in) >= 0;
    av_frame_free(&in);
    drain();
  }
  // A null frame marks the end of the stream, so filters that look ahead, such as atadenoise,
  // release the frames they still hold. Without it the output would be short and the benchmark
  // would report an error.
  if (ok && av_buffersrc_add_frame(src, nullptr) >= 0) drain();
  *seconds = Seconds(start);
  av_frame_free(&frame);
  avfilter_graph_free(&graph);
  return out;
}

// A non-null ffmpeg string decides for FFmpeg; otherwise the engine runs with the given feature.
struct Filter {
  const char* name;
  uint32_t feature;     // engine feature, or 0
  const char* ffmpeg;   // FFmpeg filter, or null; %d stands for sigma
};
// The start of the name also has an effect: entries beginning with nlmeans run for a single
// iteration.
constexpr Filter kFilters[] = {
    {"zorvex_temporal", FEATURE_DENOISE, nullptr},
    {"zorvex_spatial(cleanup)", FEATURE_CLEANUP, nullptr},
    {"hqdn3d", 0, "hqdn3d"},
    {"hqdn3d_strong", 0, "hqdn3d=8:6:12:9"},
    {"atadenoise", 0, "atadenoise"},
    {"nlmeans", 0, "nlmeans"},
    {"nlmeans_s=sigma", 0, "nlmeans=s=%d"},
};

void BM_Denoise(benchmark::State& state, Filter filter, bool panned, double sigma) {
  const Clip& clip = GetClip(panned, sigma);
  std::vector<Picture> out;
  for (auto _ : state) {
    double seconds = 0;
    if (filter.ffmpeg) {
      char graph[64];
      // The table string is the format itself: nlmeans=s=%d becomes nlmeans=s=8 for sigma 8, and
      // strings without %d ignore the extra argument. A literal percent sign in the table would
      // have to be doubled.
      snprintf(graph, sizeof graph, filter.ffmpeg, static_cast<int>(sigma));
      out = RunFfmpeg(graph, clip, &seconds);
    } else {
      out = RunEngine(filter.feature, clip, &seconds);
    }
    // Reports only the time of the frame loop; this works together with UseManualTime at
    // registration.
    state.SetIterationTime(seconds);
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
  // The scores come from the last iteration's output, since each iteration replaces out.
  state.counters["psnr"] = MeanPsnr(clip, out);
  state.counters["psnr_in"] = MeanPsnr(clip, clip.Noisy);
  // The last frame is scored on its own because a temporal filter has the most history behind it
  // there.
  if (out.size() == kFrames) state.counters["psnr_last"] = FramePsnr(clip, out, kFrames - 1);
  if (out.size() != kFrames) state.SkipWithError("the filter did not deliver every frame");
}

// The initializer of this constant registers the benchmarks before main runs: 2 motions, 3 sigmas
// and 7 filters make 42, with names such as hqdn3d/pan/sigma8.
const int kRegistered = [] {
  for (bool panned : {false, true})
    for (double sigma : {4.0, 8.0, 12.0})
      for (const Filter& f : kFilters) {
        const std::string name = std::string(f.name) + (panned ? "/pan" : "/still") + "/sigma" +
                                 std::to_string(static_cast<int>(sigma));
        // The filter record is passed by value, so each benchmark has its own copy. nlmeans runs
        // once and the others three times, instead of a count the library picks.
        benchmark::RegisterBenchmark(name.c_str(), BM_Denoise, f, panned, sigma)
            ->Iterations(std::string(f.name).rfind("nlmeans", 0) == 0 ? 1 : 3)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
      }
  return 0;
}();

}  // namespace
