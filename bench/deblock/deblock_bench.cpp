// The deblocker at 1920x1080 on 1 and 8 of the engine's workers, beside
// FFmpeg's deblock, pp7 and spp on one thread, all on the same decoded frame
// with its quantisers. The clip comes from ZV_DEBLOCK_CLIP (a 1080p MPEG-4
// file, as bench/deblock/make_clips.sh writes it).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "chain/band_jobs.h"
#include "chain/strategy_factory.h"
#include "chain/zorvex_thread.h"
#include "deblock/deblock_av.h"
#include "filters/deblock/yv12_deblock.h"
#include "platform/sync.h"

namespace {

using namespace TalZorvex;

// The clip is decoded once, at the first call, and shared by the benchmarks. Two frames are kept,
// though the decoder still reads the file to its end. Without the variable the clip is empty and
// the benchmarks report an error instead of running.
const zvdeblock::DecodedClip& Clip() {
  static zvdeblock::DecodedClip clip = [] {
    const char* path = std::getenv("ZV_DEBLOCK_CLIP");
    return path ? zvdeblock::DecodeClip(path, 2) : zvdeblock::DecodedClip();
  }();
  return clip;
}

// The chain's workers and bands for one strategy.
struct Workers {
  std::vector<CZorvexThread*> threads;
  std::vector<BandRect> bands;
  Workers(uint32_t count, uint32_t w, uint32_t h) {
    // Rounding down to even keeps a band from splitting two luma rows that share a chroma row.
    // With 1080 rows and 8 workers, 135 becomes 134, and the last band takes rows 938 to 1080, 142
    // in all.
    const uint32_t rows = (h / count) & ~1u;
    for (uint32_t i = 0; i < count; ++i) {
      int32_t err = 0;
      threads.push_back(new CZorvexThread(i, &err));
      platform::SetEvent(threads.back()->ReadyEvent);  // idle
      bands.push_back({0, i * rows, w, i + 1 == count ? h : (i + 1) * rows});
    }
  }
  ~Workers() {
    for (auto* t : threads) delete t;
  }
};

enum Path { kTableEdges, kTableEdgesDering, kTableDering, kFixed, kStrong };

void BM_Zorvex(benchmark::State& state, Path path) {
  const auto& clip = Clip();
  if (clip.Frames.empty()) {
    state.SkipWithError("set ZV_DEBLOCK_CLIP to a 1080p MPEG-4 clip");
    return;
  }
  const uint32_t w = uint32_t(clip.Width), h = uint32_t(clip.Height);
  const uint32_t workers = uint32_t(state.range(0));
  const auto& frame = clip.Frames.back();
  CYV12Deblock s(path == kStrong ? METHOD_DEBLOCK_STRONG : METHOD_DEBLOCK);
  s.Method = s.DeblockMethod;
  InitParams params = {};
  s.Init(&params);
  // Level 4 goes with kTableEdgesDering, 0 with kTableDering and 2 with the rest; kStrong differs
  // by its method, and kFixed by getting no table.
  ParamRecord level = {PARAM_MASK_LEVEL, 0, path == kTableEdgesDering ? 4u : path == kTableDering ? 0u : 2u, 0};
  s.SetParam(&level);
  FrameSideInfo info = {};
  info.TableKind = frame.TableKind;
  // The table is the shared clip's own memory, used again by later runs, so nothing may write
  // through this pointer.
  info.QuantTable = const_cast<uint8_t*>(frame.Table.data());
  info.QuantTableSize = uint32_t(frame.Table.size());
  if (path != kFixed) s.Notify(NOTIFY_SIDE_INFO_COPY, &info);
  Workers pool(workers, w, h);
  // Only the luma carries the picture; both chroma planes are flat grey at a quarter of its size.
  std::vector<uint8_t> y(frame.Y), u(y.size() / 4, 128), v(y.size() / 4, 128);
  std::vector<int32_t> results(workers);
  for (auto _ : state) {
    // Starts each pass from the unfiltered luma, so that no pass works on a picture an earlier one
    // has changed. The copy lies inside the timed loop and counts in the frame rate.
    std::memcpy(y.data(), frame.Y.data(), y.size());
    FrameDesc src = {y.data(), u.data(), v.data(), w, h, w, w / 2, 0, 0, 0};
    FrameDesc dst = {};
    RunBandJobs(pool.threads.data(), workers, &s, &src, &dst, pool.bands.data(), pool.bands.data(),
                results.data());
    benchmark::DoNotOptimize(y.data());
  }
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  s.Uninit();
}

void BM_Ffmpeg(benchmark::State& state, const char* filter) {
  const auto& clip = Clip();
  if (clip.Frames.empty()) {
    state.SkipWithError("set ZV_DEBLOCK_CLIP to a 1080p MPEG-4 clip");
    return;
  }
  zvdeblock::FfmpegFilter f(clip.Width, clip.Height, filter);
  if (!f.Ok()) {
    state.SkipWithError("filter did not start");
    return;
  }
  int64_t pts = 0;
  // The same frame goes in each time, so the rising pts is what makes it a new one to the graph.
  // The null output skips copying the luma out.
  for (auto _ : state) f.Run(clip.Frames.back().Frame, pts++, nullptr);
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// Arg is the worker count. Real time is needed because the filtering runs on the workers' threads,
// which the calling thread's processor time would not show.
BENCHMARK_CAPTURE(BM_Zorvex, table_edges, kTableEdges)->Arg(1)->Arg(8)->UseRealTime();
BENCHMARK_CAPTURE(BM_Zorvex, table_edges_dering, kTableEdgesDering)->Arg(1)->Arg(8)->UseRealTime();
BENCHMARK_CAPTURE(BM_Zorvex, table_dering, kTableDering)->Arg(1)->Arg(8)->UseRealTime();
BENCHMARK_CAPTURE(BM_Zorvex, fixed, kFixed)->Arg(1)->Arg(8)->UseRealTime();
BENCHMARK_CAPTURE(BM_Zorvex, strong, kStrong)->Arg(1)->Arg(8)->UseRealTime();
BENCHMARK_CAPTURE(BM_Ffmpeg, deblock, "deblock")->UseRealTime();
BENCHMARK_CAPTURE(BM_Ffmpeg, pp7, "pp7")->UseRealTime();
BENCHMARK_CAPTURE(BM_Ffmpeg, spp, "spp")->UseRealTime();

}  // namespace
