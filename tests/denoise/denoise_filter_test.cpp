// The denoiser as the chain runs it: on 1, 2 and 16 workers at once, its
// quality on noisy pictures, its refusals, its history across frames and
// Reset, and Uninit while workers wait; then through the engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "chain/strategy_factory.h"
#include "filters/denoise/denoise.h"
#include "filters/denoise/temporal_kernels.h"
#include "denoise/denoise_test_util.h"
#include "frames/frame_helpers.h"

namespace TalZorvex {
namespace {

using namespace denoise_test;

// A denoiser initialised for w x h with n workers.
struct Denoiser {
  CYV12Denoise s;
  Denoiser(uint32_t method, uint32_t w, uint32_t h, uint32_t workers, uint32_t level = 2) : s(method) {
    s.Method = method;
    s.Level = level;
    s.Notify(NOTIFY_THREAD_COUNT, &workers);
    InitParams params = {};
    params.Source = {w, w, h, w, h, FORMAT_PLANAR420};
    params.Destination = params.Source;
    EXPECT_EQ(s.Init(&params), 0);
    EXPECT_EQ(s.SetParam(nullptr), 0);
  }
};

// The output picture of one frame (the own planes, copied at pitch w).
Picture RunFrame(Denoiser& d, Picture& in, uint32_t workers, uint32_t flags = 0) {
  FrameDesc src = in.Desc();
  src.Flags = flags;
  src.Start = 10, src.Stop = 20;
  FrameDesc dst = {};
  for (int32_t r : RunBands(d.s, &src, &dst, workers)) EXPECT_EQ(r, 0);
  Picture out(in.W, in.H);
  EXPECT_EQ(dst.Width, in.W);
  EXPECT_EQ(dst.Flags, flags | d.s.DenoiseMode);
  EXPECT_EQ(dst.Start, 10);
  for (uint32_t y = 0; y < in.H; ++y) std::memcpy(&out.Y[size_t{y} * in.W], dst.Y + size_t{y} * dst.PitchY, in.W);
  for (uint32_t y = 0; y < in.H / 2; ++y) {
    std::memcpy(&out.U[size_t{y} * out.PitchUV()], dst.U + size_t{y} * dst.PitchUV, in.W / 2);
    std::memcpy(&out.V[size_t{y} * out.PitchUV()], dst.V + size_t{y} * dst.PitchUV, in.W / 2);
  }
  return out;
}

TEST(DenoiseFilter, SameBytesOnOneTwoAndSixteenWorkers) {
  // Odd sizes on both sides and a pitch wider than the picture.
  const uint32_t w = 200, h = 16 * 16 + 11, pitch = 216;
  const Texture texture(w + 40, h + 40);
  struct Case { uint32_t method; uint32_t flags; uint32_t level; };
  const Case cases[] = {{METHOD_DENOISE_SPATIAL, 0, 2},
                        {METHOD_DENOISE_SPATIAL, METHOD_DEBLOCK | METHOD_DEBLOCK_STRONG, 2},
                        {METHOD_DENOISE_TEMPORAL, 0, 2},
                        {METHOD_DENOISE_TEMPORAL, 0, 4}};
  for (const Case& c : cases) {
    std::vector<std::vector<Picture>> outputs;
    for (uint32_t workers : {1u, 2u, 16u}) {
      Denoiser d(c.method, w, h, workers, c.level);
      std::vector<Picture> frames;
      for (uint32_t f = 0; f < 4; ++f) {
        Picture in = AddNoise(texture.Window(w, h, 3 * f, 2 * f, pitch), 6, 100 + f);
        frames.push_back(RunFrame(d, in, workers, c.flags));
      }
      outputs.push_back(std::move(frames));
    }
    for (size_t n = 1; n < outputs.size(); ++n)
      for (size_t f = 0; f < 4; ++f) {
        EXPECT_EQ(outputs[n][f].Y, outputs[0][f].Y) << "method " << c.method << " flags " << c.flags << " frame " << f;
        EXPECT_EQ(outputs[n][f].U, outputs[0][f].U);
        EXPECT_EQ(outputs[n][f].V, outputs[0][f].V);
      }
  }
}

TEST(DenoiseFilter, SpatialOnASmoothPicture) {
  const uint32_t w = 192, h = 128;
  const Picture clean = Smooth(w, h);
  // The weight map is pre-blurred only after both deblocking methods ran.
  constexpr uint32_t kBothDeblockers = METHOD_DEBLOCK | METHOD_DEBLOCK_STRONG;
  struct Row { double sigma; double minGain; uint32_t flags; };
  const Row rows[] = {{3, 3.0, 0}, {8, -0.2, 0}, {3, 3.0, METHOD_DEBLOCK}, {3, 3.0, METHOD_DEBLOCK_STRONG},
                      {3, 3.0, kBothDeblockers}};
  for (const Row& r : rows) {
    Denoiser d(METHOD_DENOISE_SPATIAL, w, h, 2);
    Picture noisy = AddNoise(clean, r.sigma, 5);
    const Picture out = RunFrame(d, noisy, 2, r.flags);
    const double before = LumaPsnr(clean, noisy.Y.data(), w), after = LumaPsnr(clean, out.Y.data(), w);
    EXPECT_GE(after - before, r.minGain) << "sigma " << r.sigma << " flags " << r.flags << ": " << before << " -> "
                                         << after;
    // The chroma is handed on.
    EXPECT_EQ(out.U, noisy.U);
    const Picture plain = RunFrame(d, noisy, 2, 0);
    EXPECT_EQ(out.Y != plain.Y, r.flags == kBothDeblockers) << "flags " << r.flags;
  }
  Denoiser d(METHOD_DENOISE_SPATIAL, w, h, 2);
  Picture same = clean;
  const Picture out = RunFrame(d, same, 2);
  EXPECT_GT(LumaPsnr(clean, out.Y.data(), w), 50.0);
}

// The temporal method on a noisy textured sequence: static, or panned by a
// whole-pixel step per frame.
TEST(DenoiseFilter, TemporalOnStillAndPannedTexture) {
  const uint32_t w = 192, h = 128, frames = 5;
  const Texture texture(w + 64, h + 64);
  struct Row { int dx, dy; double sigma, minGain; };
  const Row rows[] = {{0, 0, 6, 1.5}, {2, 1, 6, 1.0}, {5, -3, 6, 1.0}, {12, 0, 6, 1.0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "pan (" << r.dx << ", " << r.dy << ")");
    Denoiser temporal(METHOD_DENOISE_TEMPORAL, w, h, 2);
    double gain = 0;
    for (uint32_t f = 0; f < frames; ++f) {
      // The picture moves by (dx, dy): the window moves the other way.
      const uint32_t ox = static_cast<uint32_t>(8 + 48 - r.dx * static_cast<int>(f));
      const uint32_t oy = static_cast<uint32_t>(32 - r.dy * static_cast<int>(f));
      const Picture clean = texture.Window(w, h, ox, oy);
      Picture noisy = AddNoise(clean, r.sigma, 40 + f);
      const Picture out = RunFrame(temporal, noisy, 2);
      gain = LumaPsnr(clean, out.Y.data(), w, 16) - LumaPsnr(clean, noisy.Y.data(), w, 16);
      if (f + 1 < frames) continue;
      EXPECT_GE(gain, r.minGain);
      // The block field holds the true vector (the match lies where the
      // picture came from) in most blocks.
      const uint32_t bw = w / 16, bh = h / 16;
      uint32_t found = 0;
      for (uint32_t i = 0; i < bw * bh; ++i) {
        const BlockMotionRecord& m = temporal.s.MotionField[i];
        EXPECT_LE(m.BestSad, m.ZeroSad);
        EXPECT_LE(std::abs(m.MvX), 31);
        EXPECT_LE(std::abs(m.MvY), 31);
        found += m.MvX == -r.dx && m.MvY == -r.dy;
      }
      EXPECT_GT(2 * found, bw * bh) << found << " of " << bw * bh;
      if (r.dx == 0 && r.dy == 0) {
        Denoiser spatial(METHOD_DENOISE_SPATIAL, w, h, 2);
        const Picture s = RunFrame(spatial, noisy, 2);
        EXPECT_GT(LumaPsnr(clean, out.Y.data(), w, 16), LumaPsnr(clean, s.Y.data(), w, 16));
      }
    }
  }
}

TEST(DenoiseFilter, RefusalsWriteNothing) {
  for (uint32_t method : {METHOD_DENOISE_SPATIAL, METHOD_DENOISE_TEMPORAL}) {
    CYV12Denoise fresh(method);
    Picture in = Smooth(64, 32);
    FrameDesc src = in.Desc();
    src.Start = 5;
    BandRect band = {0, 0, 64, 32};
    const FrameDesc marker = {nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, -1000000000LL, 0};
    FrameDesc dst = marker;
    // Before Init, and on a drain (no source picture) after it.
    EXPECT_EQ(fresh.Process(1, &src, &dst, &band, &band, 0), RESULT_INVALID_ARG);
    EXPECT_EQ(std::memcmp(&dst, &marker, sizeof dst), 0);
    Denoiser d(method, 64, 32, 1);
    FrameDesc drain = {};
    EXPECT_EQ(d.s.Process(1, &drain, &dst, &band, &band, 0), RESULT_INVALID_ARG);
    EXPECT_EQ(d.s.Process(1, nullptr, &dst, &band, &band, 0), RESULT_INVALID_ARG);
    EXPECT_EQ(std::memcmp(&dst, &marker, sizeof dst), 0);
    EXPECT_EQ(d.s.Process(1, &src, nullptr, &band, &band, 0), RESULT_INVALID_ARG);
    EXPECT_EQ(d.s.Init(nullptr), RESULT_INVALID_ARG);
    EXPECT_EQ(d.s.Process(1, &src, &dst, &band, &band, 0), RESULT_INVALID_ARG);
    EXPECT_EQ(std::memcmp(&dst, &marker, sizeof dst), 0);
  }
}

// The history: a Reset makes the next frame's output that of a denoiser
// that has seen no frame.
TEST(DenoiseFilter, ResetStartsFromAClearedHistory) {
  const uint32_t w = 96, h = 64;
  const Texture texture(w + 16, h + 16);
  Denoiser a(METHOD_DENOISE_TEMPORAL, w, h, 2), fresh(METHOD_DENOISE_TEMPORAL, w, h, 2);
  for (uint32_t f = 0; f < 3; ++f) {
    Picture in = AddNoise(texture.Window(w, h, f, 0), 5, f);
    RunFrame(a, in, 2);
  }
  Picture in = AddNoise(texture.Window(w, h, 3, 0), 5, 9);
  const Picture continued = RunFrame(a, in, 2);
  EXPECT_EQ(a.s.Reset(), 0);
  const Picture afterReset = RunFrame(a, in, 2);
  const Picture first = RunFrame(fresh, in, 2);
  EXPECT_EQ(afterReset.Y, first.Y);
  EXPECT_EQ(afterReset.U, first.U);
  EXPECT_NE(continued.Y, first.Y);
}

// The first frame after Init: its prefiltered picture, whole blocks blended
// with a history of black luma and grey chroma along the frame's own motion
// field, mixed with the base by the strength. A picture without a whole block
// is the strength mix of the prefiltered picture alone; a dark flat one
// matches the black history in place, so its chroma (129) is drawn to the
// grey 128 of the history.
TEST(DenoiseFilter, FirstFrameBlendsAgainstABlackAndGreyHistory) {
  struct Row { uint32_t w, h, level; bool darkFlat; };
  const Row rows[] = {{40, 12, 2, false}, {12, 40, 2, false}, {40, 12, 4, false}, {48, 32, 4, true}};
  for (const Row& r : rows) {
    Denoiser d(METHOD_DENOISE_TEMPORAL, r.w, r.h, 1, r.level);
    Picture in = AddNoise(Smooth(r.w, r.h), 4, 3);
    if (r.darkFlat) {
      std::fill(in.Y.begin(), in.Y.end(), 1);
      std::fill(in.U.begin(), in.U.end(), 129);
      std::fill(in.V.begin(), in.V.end(), 129);
    }
    const Picture out = RunFrame(d, in, 1);
    const uint32_t p = ScratchPitch(r.w);
    std::vector<uint8_t> work(p * r.h * 3 / 2), scratch(p * r.h), history(p * r.h * 3 / 2, 128);
    std::fill(history.begin(), history.begin() + p * r.h, 0);
    const int32_t wp = static_cast<int32_t>(p);
    const Yv12Planes workPlanes = {work.data(), work.data() + p * r.h, work.data() + p * r.h * 5 / 4, wp, wp / 2};
    PrefilterFrame({in.Y.data(), in.U.data(), in.V.data(), static_cast<int32_t>(r.w), static_cast<int32_t>(r.w / 2)},
                   workPlanes, scratch.data(), r.w, r.h, d.s.Strength);
    TemporalBlendBlocks(workPlanes,
                        {history.data(), history.data() + p * r.h, history.data() + p * r.h * 5 / 4, wp, wp / 2},
                        d.s.MotionField, r.w & ~15u, r.h & ~15u);
    Picture want(r.w, r.h);
    const bool sourceBase = d.s.Strength > 128;
    const int32_t pw = static_cast<int32_t>(r.w);
    StrengthBlendSlice_C({{want.Y.data(), want.U.data(), want.V.data(), pw, pw / 2}, workPlanes,
                          {sourceBase ? in.Y.data() : scratch.data(), in.U.data(), in.V.data(), sourceBase ? pw : wp,
                           pw / 2},
                          r.w, r.h, d.s.Strength});
    EXPECT_EQ(out.Y, want.Y) << r.w << "x" << r.h;
    EXPECT_EQ(out.U, want.U) << r.w << "x" << r.h;
    EXPECT_EQ(out.V, want.V) << r.w << "x" << r.h;
    if (r.darkFlat) {
      EXPECT_EQ(out.U[(r.h / 4) * (r.w / 2) + r.w / 4], 128);
    }
  }
}

TEST(DenoiseFilter, UninitReleasesWaitingWorkers) {
  const uint32_t w = 64, h = 64;
  Denoiser d(METHOD_DENOISE_TEMPORAL, w, h, 4);
  Picture in = Smooth(w, h);
  FrameDesc src = in.Desc();
  FrameDesc dst = {};
  std::vector<BandRect> bands = Bands(w, h, 4);
  // Workers 1 to 3 wait for a worker 0 that never comes.
  std::atomic<int> done{0};
  std::vector<int32_t> results(4, 99);
  std::vector<std::thread> threads;
  for (uint32_t i = 1; i < 4; ++i)
    threads.emplace_back([&, i] {
      results[i] = d.s.Process(1, &src, &dst, &bands[i], &bands[i], i);
      ++done;
    });
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(done.load(), 0);
  EXPECT_EQ(d.s.Uninit(), 0);
  for (auto& t : threads) t.join();
  for (uint32_t i = 1; i < 4; ++i) EXPECT_EQ(results[i], RESULT_FAILED);
  EXPECT_EQ(dst.Y, nullptr);
  // A worker the count does not cover would never be released: refused.
  Denoiser two(METHOD_DENOISE_TEMPORAL, w, h, 2);
  EXPECT_EQ(two.s.Process(1, &src, &dst, &bands[2], &bands[2], 2), RESULT_INVALID_ARG);
}

// Through the engine: the public denoise feature runs the temporal method
// on the engine's workers; the clean-up set brings the spatial one.
TEST(DenoiseFilter, ThroughTheEngine) {
  const uint32_t w = 320, h = 240;
  const Texture texture(w, h);
  struct Row { uint32_t feature; uint32_t method; };
  for (const Row& r : {Row{FEATURE_DENOISE, METHOD_DENOISE_TEMPORAL}, Row{FEATURE_CLEANUP, METHOD_DENOISE_SPATIAL}}) {
    // The clean-up set's other filters left out, so that its output is the
    // spatial denoiser's alone.
    std::vector<std::pair<uint32_t, StrategyMaker>> leftOut;
    if (r.feature == FEATURE_CLEANUP) {
      for (uint32_t m : {METHOD_DEBLOCK, METHOD_EDGE_AA, METHOD_SHARPEN_ADAPTIVE})
        leftOut.emplace_back(m, ReplaceStrategyMakerForTesting(m, nullptr));
    }
    struct Restore {
      std::vector<std::pair<uint32_t, StrategyMaker>>& makers;
      ~Restore() {
        for (auto& [m, maker] : makers) ReplaceStrategyMakerForTesting(m, maker);
      }
    } restore{leftOut};
    zvframes::Engine e(4);
    ASSERT_EQ(e.Init(zvframes::Planar(w, h), zvframes::Planar(w, h)), 0);
    ASSERT_EQ(e.Enable(r.feature, 2), 0);
    Denoiser direct(r.method, w, h, 1);
    for (int f = 0; f < 3; ++f) {
      Picture in = AddNoise(texture.Window(w, h, 0, 0), 6, 70 + f);
      PlaneSet planes = {};
      planes.Y = in.Y.data(), planes.U = in.U.data(), planes.V = in.V.data();
      const int32_t added = e->AddFrame(&planes, 100 * f, 100 * f + 100);
      ASSERT_TRUE(added == RESULT_OK || added == RESULT_QUEUED) << added;
      zvframes::HostPicture out(zvframes::Planar(w, h));
      PlaneSet outPlanes = out.Planes();
      int64_t start = 0, stop = 0;
      ASSERT_EQ(e->GetFrame(&outPlanes, &start, &stop), 0);
      EXPECT_EQ(start, 100 * f);
      const Picture want = RunFrame(direct, in, 1);
      EXPECT_EQ(std::memcmp(out.Y.data(), want.Y.data(), w * h), 0) << "feature " << r.feature << " frame " << f;
      EXPECT_TRUE(out.GuardsIntact());
    }
  }
}

}  // namespace
}  // namespace TalZorvex
