// Deblocking quality on real compressed video: each clip is decoded by
// libavcodec with its quantisers, run through the engine (FEATURE_DEBLOCK,
// the table handed over CONTROL_SET_CALLBACK / CALLBACK_GET_SIDE_INFO, or
// no table for the fixed filter) and through FFmpeg's spp, pp7 and deblock,
// all in the same run, and compared with the uncompressed source.
// With --cleanup the engine runs the clean-up set (FEATURE_CLEANUP, with and
// without the table) beside FFmpeg chains of a deblocker, hqdn3d and unsharp.
// The frame rate is that of the filter calls alone, the first frame (which
// sets the filters up) left out; the engine gets --threads workers (default
// 4, at least 2), FFmpeg's graphs as many threads for the filters that use
// them.
//
//   deblock_quality [--cleanup] [--threads N] SOURCE.yuv WIDTH HEIGHT CLIP...
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "deblock/deblock_av.h"
#include "zorvex.h"

namespace {

using zvdeblock::DecodedClip;
using zvdeblock::DecodedFrame;

// Works over the first n bytes, so both buffers must hold that many. Equal pictures would divide
// by zero and get 99 instead; a difference of 1 in every sample gives about 48.1 dB.
double Psnr(const std::vector<uint8_t>& a, const uint8_t* b, size_t n) {
  double se = 0;
  for (size_t i = 0; i < n; ++i) {
    const double d = double(a[i]) - double(b[i]);
    se += d * d;
  }
  return se == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * double(n) / se);
}

// Mean absolute step across 8x8 block boundaries and inside the blocks, both
// directions.
struct Gradients {
  double boundary = 0, inside = 0;
  size_t nb = 0, ni = 0;
  // Adds one frame to the running sums, so one object can cover a whole clip. A step belongs to a
  // boundary when its right or lower sample starts a block: columns 7 and 8 count as boundary, 8
  // and 9 as inside.
  void Add(const std::vector<uint8_t>& y, int w, int h) {
    for (int r = 0; r < h; ++r) {
      for (int c = 1; c < w; ++c) {
        const double d = std::abs(int(y[size_t(r) * w + c]) - int(y[size_t(r) * w + c - 1]));
        if (c % 8 == 0) {
          boundary += d;
          ++nb;
        } else {
          inside += d;
          ++ni;
        }
        // The first row has no row above it, so it adds horizontal steps only.
        if (r == 0) continue;
        const double v = std::abs(int(y[size_t(r) * w + c]) - int(y[size_t(r - 1) * w + c]));
        if (r % 8 == 0) {
          boundary += v;
          ++nb;
        } else {
          inside += v;
          ++ni;
        }
      }
    }
  }
  // Means of 6 across boundaries and 4 inside give 1.5; a value near 1 says that block edges stand
  // out no more than the rest. It needs steps of both kinds and some change inside the blocks, or
  // it divides by zero.
  double Ratio() const { return (boundary / double(nb)) / (inside / double(ni)); }
};

// The engine through its public interface, with the host's callback.
class ZorvexRun {
 public:
  // features: one or more FEATURE_* bits, each switched on at level.
  ZorvexRun(int w, int h, uint32_t features, uint32_t level, bool withTable, uint32_t threads)
      : w_(w), h_(h), withTable_(withTable) {
    // Both flags are set so that the engine reads both fields. It then rounds the thread count
    // itself: 1 runs as 2, 3 as 4, and anything above 16 as 16.
    ZorvexCreateParams p = {CREATE_VERSION_VALID | CREATE_THREADS_VALID, 1, threads};
    int32_t err = 0;
    e_ = ZorvexCreate(&p, &err);
    InitParams ip = {};
    ip.Source = {uint32_t(w), uint32_t(w), uint32_t(h), uint32_t(w), uint32_t(h), FORMAT_PLANAR420};
    ip.Destination = ip.Source;
    // ZorvexCreate can return an engine without a chain; Init fails on that one, so ok_ covers
    // both cases.
    ok_ = e_ && e_->Init(INIT_FLAG_ENGINE, &ip) == RESULT_OK;
    ParamRecord r = {PARAM_MASK_ENABLED | PARAM_MASK_LEVEL, 1, level, 0};
    // Visits the bits from the lowest up. The test for zero ends the loop once the shift drops the
    // top bit; zero is never above features, so without it the loop would not end when bit 31 is
    // set.
    for (uint32_t f = 1; f != 0 && f <= features; f <<= 1) {
      if (features & f) ok_ = ok_ && e_->SetParam(f, &r) == RESULT_OK;
    }
    if (withTable_) {
      // The object's own address goes in as the user pointer, so it must not move while the engine
      // lives; main keeps each one behind a unique_ptr for that.
      CallbackRecord cb = {&ZorvexRun::Callback, this};
      e_->Control(CONTROL_SET_CALLBACK, &cb, nullptr);
    }
    u_.resize(size_t(w / 2) * (h / 2));
    v_.resize(u_.size());
    outU_.resize(u_.size());
    outV_.resize(u_.size());
  }
  ~ZorvexRun() {
    if (e_) ZorvexFree(e_);
  }
  bool Ok() const { return ok_; }

  bool Run(const DecodedFrame& f, int64_t pts, std::vector<uint8_t>* y) {
    // The callback takes the table from current_, so this must be set before the engine is called
    // with the frame.
    current_ = &f;
    // The engine gets a copy, which keeps the clip's luma unchanged for the methods that run after
    // this one.
    std::vector<uint8_t> in = f.Y;
    // The decoder's rows lie linesize bytes apart, possibly with padding, so they are copied one
    // by one into planes of exactly w_ / 2 bytes per row.
    for (int r = 0; r < h_ / 2; ++r) {
      std::memcpy(&u_[size_t(r) * (w_ / 2)], f.Frame->data[1] + r * f.Frame->linesize[1], w_ / 2);
      std::memcpy(&v_[size_t(r) * (w_ / 2)], f.Frame->data[2] + r * f.Frame->linesize[2], w_ / 2);
    }
    y->resize(in.size());
    PlaneSet src = {in.data(), u_.data(), v_.data(), {}};
    PlaneSet dst = {y->data(), outU_.data(), outV_.data(), {}};
    if (e_->AddFrame(&src, pts, pts + 1) < 0) return false;
    int64_t start = 0, stop = 0;
    return e_->GetFrame(&dst, &start, &stop) >= 0;
  }

 private:
  // Static, because the engine holds a plain function pointer; the object comes back through user.
  // The second pointer is read as a FrameSideInfo for this one event only, and other events are
  // answered with RESULT_OK.
  static int32_t Callback(uint32_t event, void*, void* b, void* user) {
    if (event != CALLBACK_GET_SIDE_INFO) return RESULT_OK;
    auto* self = static_cast<ZorvexRun*>(user);
    auto* info = static_cast<FrameSideInfo*>(b);
    const DecodedFrame* f = self->current_;
    // A frame without quantisers leaves the record as the engine passed it.
    if (!f || f->Table.empty()) return RESULT_OK;
    info->TableKind = f->TableKind;
    // Lends the clip's memory without a copy. In main the clip is declared before the engines and
    // so outlives them.
    info->QuantTable = const_cast<uint8_t*>(f->Table.data());
    info->QuantTableSize = uint32_t(f->Table.size());
    return RESULT_OK;
  }

  IZorvexAccess* e_ = nullptr;
  int w_, h_;
  bool withTable_;
  bool ok_ = false;
  const DecodedFrame* current_ = nullptr;
  std::vector<uint8_t> u_, v_, outU_, outV_;
};

// Gives the decoded picture, the engine and the FFmpeg graphs one call shape, so that a single
// loop measures them all in the same way.
struct Method {
  std::string Name;
  std::function<bool(const DecodedFrame&, int64_t, std::vector<uint8_t>*)> Run;
};

}  // namespace

// Loads the source's luma, then takes the clips one by one: decode, build the list of methods, run
// each over the frames and print one table row per method. A clip that does not fit is skipped,
// while an engine or filter that fails ends the program with 1. Wrong usage gives 2.
int main(int argc, char** argv) {
  bool cleanup = false;
  uint32_t threads = 4;
  int arg = 1;
  for (; arg < argc && argv[arg][0] == '-' && argv[arg][1] == '-'; ++arg) {
    if (std::string(argv[arg]) == "--cleanup") {
      cleanup = true;
    } else if (std::string(argv[arg]) == "--threads" && arg + 1 < argc) {
      // atoi gives 0 for text that is no number, which becomes 1 here.
      threads = uint32_t(std::max(1, std::atoi(argv[++arg])));
    } else {
      break;
    }
  }
  if (argc - arg < 4) {
    std::fprintf(stderr, "usage: %s [--cleanup] [--threads N] SOURCE.yuv WIDTH HEIGHT CLIP...\n", argv[0]);
    return 2;
  }
  // Drops the options so that the source is argv[1] again: after "--threads 8" arg is 3, and both
  // move by 2.
  argv += arg - 1;
  argc -= arg - 1;
  const int w = std::atoi(argv[2]), h = std::atoi(argv[3]);
  // A 4:2:0 frame takes one and a half bytes per pixel: at 1920x1080 that is 3110400 bytes,
  // 2073600 of them luma.
  const size_t frameBytes = size_t(w) * h * 3 / 2, lumaBytes = size_t(w) * h;
  std::vector<uint8_t> source;
  if (FILE* f = std::fopen(argv[1], "rb")) {
    std::vector<uint8_t> buf(frameBytes);
    // Only whole frames count, so a cut-off tail is dropped. The chroma is read but not kept,
    // since the comparison is on luma alone.
    while (std::fread(buf.data(), 1, frameBytes, f) == frameBytes) {
      source.insert(source.end(), buf.begin(), buf.begin() + lumaBytes);
    }
    std::fclose(f);
  }
  const size_t sourceFrames = source.size() / lumaBytes;
  if (sourceFrames == 0) {
    std::fprintf(stderr, "no frames in %s\n", argv[1]);
    return 1;
  }
  {
    Gradients g;
    for (size_t i = 0; i < sourceFrames; ++i) {
      g.Add(std::vector<uint8_t>(source.begin() + i * lumaBytes, source.begin() + (i + 1) * lumaBytes), w, h);
    }
    std::printf("source %s: %zu frames, boundary/inside gradient ratio %.3f\n\n", argv[1], sourceFrames,
                g.Ratio());
  }
  std::printf("| clip | method | mean PSNR Y | mean gain dB | worst frame gain dB | frames that lose | "
              "boundary/inside ratio | ratio fall | fps |\n|---|---|---|---|---|---|---|---|---|\n");
  for (int c = 4; c < argc; ++c) {
    DecodedClip clip = zvdeblock::DecodeClip(argv[c]);
    // Psnr and Gradients index by the source's size, so a clip of another size must not reach
    // them. The other clips still run.
    if (clip.Frames.empty() || clip.Width != w || clip.Height != h) {
      std::fprintf(stderr, "%s: %s\n", argv[c], clip.Error.empty() ? "wrong size or empty" : clip.Error.c_str());
      continue;
    }
    // Frame i of the clip is compared with frame i of the source, so both must start at the same
    // picture; surplus frames on either side are left out.
    const size_t n = std::min(clip.Frames.size(), sourceFrames);
    std::string name = argv[c];
    name = name.substr(name.find_last_of('/') + 1);

    std::vector<std::unique_ptr<ZorvexRun>> engines;
    std::vector<std::unique_ptr<zvdeblock::FfmpegFilter>> filters;
    std::vector<Method> methods;
    // Must stay first and keep this name: the loop below takes from it the PSNR and ratio against
    // which the later methods are measured.
    methods.push_back({"decoded", [](const DecodedFrame& f, int64_t, std::vector<uint8_t>* y) {
                         *y = f.Y;
                         return true;
                       }});
    struct Ours {
      const char* name;
      uint32_t features, level;
      bool table;
    };
    const std::vector<Ours> ours =
        cleanup ? std::vector<Ours>{{"zorvex clean-up level 2", FEATURE_CLEANUP, 2, true},
                                    {"zorvex clean-up level 4", FEATURE_CLEANUP, 4, true},
                                    {"zorvex clean-up level 2, no table", FEATURE_CLEANUP, 2, false},
                                    {"zorvex deblock level 2 alone", FEATURE_DEBLOCK, 2, true},
                                    // Sharpening brings the spatial denoiser, and with deblocking
                                    // strong deblocking: the set without edge anti-aliasing.
                                    {"zorvex deblock + sharpen level 2 (the set without edge AA)",
                                     FEATURE_DEBLOCK | FEATURE_SHARPEN, 2, true},
                                    {"zorvex sharpen level 2 (spatial denoise + sharpen)", FEATURE_SHARPEN, 2,
                                     true}}
                : std::vector<Ours>{{"zorvex level 2 (edges)", FEATURE_DEBLOCK, 2, true},
                                    {"zorvex level 4 (edges + dering)", FEATURE_DEBLOCK, 4, true},
                                    {"zorvex level 0 (dering)", FEATURE_DEBLOCK, 0, true},
                                    {"zorvex fixed (no table)", FEATURE_DEBLOCK, 2, false}};
    for (const auto& o : ours) {
      // Each clip and setting gets a new engine, so nothing carries over from an earlier run.
      engines.push_back(std::make_unique<ZorvexRun>(w, h, o.features, o.level, o.table, threads));
      // The vector may move its unique_ptrs as it grows, but not the engines they own, so the
      // pointer captured below stays valid.
      ZorvexRun* e = engines.back().get();
      if (!e->Ok()) {
        std::fprintf(stderr, "engine failed to start\n");
        return 1;
      }
      methods.push_back({o.name, [e](const DecodedFrame& f, int64_t pts, std::vector<uint8_t>* y) {
                           return e->Run(f, pts, y);
                         }});
    }
    // This FFmpeg's spp and pp7 read only MPEG quantisers from the frame; for
    // H.264 they get the clip's QP fixed, as they would scale it (QP / 4).
    std::string forced;
    if (clip.Frames[0].TableKind == 5 && !clip.Frames[0].Table.empty()) {
      // Takes the first macroblock's QP in the first frame for the whole clip: 28 gives "=qp=7",
      // and the graph becomes "spp=qp=7". For other codecs the text stays empty and the filters
      // read the frame's own quantisers.
      forced = "=qp=" + std::to_string(clip.Frames[0].Table[0] >> 2);
    }
    // The hand-built clean-up chains: a deblocker, then hqdn3d and unsharp
    // at their defaults.
    const std::vector<std::string> graphs =
        cleanup ? std::vector<std::string>{"pp7" + forced + ",hqdn3d,unsharp", "spp" + forced + ",hqdn3d,unsharp",
                                           "deblock,hqdn3d,unsharp", "pp7" + forced}
                : std::vector<std::string>{"spp" + forced, "pp7" + forced, "deblock"};
    for (const std::string& desc : graphs) {
      filters.push_back(std::make_unique<zvdeblock::FfmpegFilter>(w, h, desc, int(threads)));
      zvdeblock::FfmpegFilter* f = filters.back().get();
      if (!f->Ok()) {
        std::fprintf(stderr, "filter %s failed\n", desc.c_str());
        return 1;
      }
      methods.push_back({std::string("ffmpeg ") + desc,
                         [f](const DecodedFrame& d, int64_t pts, std::vector<uint8_t>* y) {
                           return f->Run(d.Frame, pts, y);
                         }});
    }

    std::vector<double> decodedPsnr(n);
    double decodedRatio = 0;
    for (const Method& m : methods) {
      Gradients g;
      double sum = 0, sumGain = 0, worst = 1e9, seconds = 0;
      int losing = 0;
      for (size_t i = 0; i < n; ++i) {
        // Starts empty for each frame, so the time of every method includes allocating and filling
        // its output.
        std::vector<uint8_t> y;
        const auto before = std::chrono::steady_clock::now();
        const bool ran = m.Run(clip.Frames[i], int64_t(i), &y);
        // The clock is read before Psnr and Gradients run, which keeps the measuring itself out of
        // the frame rate.
        if (i > 0) seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
        if (!ran) {
          std::fprintf(stderr, "%s failed on frame %zu\n", m.Name.c_str(), i);
          return 1;
        }
        const double p = Psnr(y, source.data() + i * lumaBytes, lumaBytes);
        if (m.Name == "decoded") decodedPsnr[i] = p;
        // For the decoded row this is p minus itself, so its gains are 0 and no frame counts as
        // losing.
        const double gain = p - decodedPsnr[i];
        sum += p;
        sumGain += gain;
        worst = std::min(worst, gain);
        losing += gain < 0;
        g.Add(y, w, h);
      }
      if (m.Name == "decoded") decodedRatio = g.Ratio();
      // The fall is relative to the decoded clip: a ratio going from 1.50 to 1.20 prints 20.0 %,
      // and a rise prints a negative figure. The frame rate divides n - 1 frames by the time, as
      // the first was not timed; a clip of one frame prints 0.
      std::printf("| %s | %s | %.3f | %+.3f | %+.3f | %d | %.3f | %.1f %% | %.0f |\n", name.c_str(),
                  m.Name.c_str(), sum / double(n), sumGain / double(n), worst, losing, g.Ratio(),
                  100.0 * (1.0 - g.Ratio() / decodedRatio), seconds > 0 ? double(n - 1) / seconds : 0.0);
    }
  }
  return 0;
}
