// The clean-up feature through the chain, with a quantiser table per frame
// as a host hands it over: deblocking (strong deblocking joins), spatial
// denoising, edge anti-aliasing and adaptive sharpening run together, the
// edge anti-aliasing gets frames flagged by both deblocking and spatial
// denoising and so widens, and the whole set gives the same bytes on any
// number of workers.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <new>
#include <random>
#include <vector>

#include "cleanup_chain.h"
#include "deblock/deblock_pictures.h"
#include "edgeaa/edge_fixture.h"
#include "filters/edgeaa/edge_aa.h"
#include "platform/sync.h"

namespace TalZorvex {
namespace {

constexpr uint32_t kW = 352, kH = 288;  // 16 bands of 18 rows: band edges off the 8x8 grid
constexpr int kFrames = 3;

// The edge anti-aliasing as the chain runs it, keeping what worker 0 saw of
// the last frame: its flags, its input luma and where it wrote.
struct SeenByEdgeAA {
  std::atomic<uint32_t> Flags{0};
  std::vector<uint8_t> Input;
  std::atomic<const uint8_t*> Output{nullptr};
  std::atomic<uint32_t> OutputPitch{0};
};
SeenByEdgeAA g_seen;

class WatchedEdgeAA : public CYV12EdgeAA {
 public:
  using CYV12EdgeAA::CYV12EdgeAA;
  int32_t Process(uint32_t split, FrameDesc* src, FrameDesc* dst, BandRect* srcBand, BandRect* dstBand,
                  uint32_t worker) override {
    // The source is read-only while the bands run, so worker 0 may copy all of it.
    if (worker == 0 && src && src->Y) {
      g_seen.Flags = src->Flags;
      g_seen.Input.resize(size_t{kW} * kH);
      for (uint32_t r = 0; r < kH; ++r) std::memcpy(&g_seen.Input[size_t{r} * kW], src->Y + size_t{r} * src->PitchY, kW);
    }
    const int32_t result = CYV12EdgeAA::Process(split, src, dst, srcBand, dstBand, worker);
    if (worker == 0 && dst) {
      g_seen.Output = platform::AtomicLoad(&dst->Y);
      g_seen.OutputPitch = platform::AtomicLoad(&dst->PitchY);
    }
    return result;
  }
};
IStrategy* MakeWatched(uint32_t method) { return new (std::nothrow) WatchedEdgeAA(method); }

// Compressed-looking frames: a photograph's stand-in with a level step per
// 8x8 block and a little noise, chroma with block steps of its own.
struct Frame {
  std::vector<uint8_t> Y, U, V, Table;
};
Frame MakeFrame(int index) {
  Frame f;
  f.Y = Photo(kW, kH, 11 + index).Pixels;
  f.U.resize(kW * kH / 4);
  f.V.resize(kW * kH / 4);
  std::mt19937 rng(97 + index);
  std::vector<int> step((kW / 8) * (kH / 8));
  for (int& s : step) s = int(rng() % 13) - 6;
  for (uint32_t y = 0; y < kH; ++y)
    for (uint32_t x = 0; x < kW; ++x) {
      const int v = f.Y[y * kW + x] + step[(y / 8) * (kW / 8) + x / 8] + int(rng() % 5) - 2;
      f.Y[y * kW + x] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
    }
  for (uint32_t y = 0; y < kH / 2; ++y)
    for (uint32_t x = 0; x < kW / 2; ++x) {
      const int s = step[(y / 4) * (kW / 8) + x / 4];
      f.U[y * (kW / 2) + x] = uint8_t(110 + x / 8 + s);
      f.V[y * (kW / 2) + x] = uint8_t(150 - y / 8 - s);
    }
  f.Table = zvdeblock::RandomTable((kW / 16) * (kH / 16), 31, 5 + index);
  return f;
}

struct CleanupRun {
  std::vector<Frame> Out;
  uint32_t Methods = 0;  // the methods that ran
};

// The frames through a chain of `workers` workers with FEATURE_CLEANUP on;
// after each frame the edge anti-aliasing's input and output are checked
// against the widening pass run on the whole frame.
CleanupRun Cleanup(uint32_t workers, const std::vector<Frame>& in) {
  CleanupRun run;
  CleanupChain chain(workers, kW, kH);
  EXPECT_TRUE(chain.Ok());
  EXPECT_EQ(chain->Threads, workers);
  for (int i = 0; i < kFrames; ++i) {
    Frame copy = in[i], out;  // the deblockers work in place
    chain.Table = &copy.Table;
    out.Y.resize(copy.Y.size()), out.U.resize(copy.U.size()), out.V.resize(copy.V.size());
    PlaneSet src = {copy.Y.data(), copy.U.data(), copy.V.data(), {}};
    PlaneSet dst = {out.Y.data(), out.U.data(), out.V.data(), {}};
    g_seen.Flags = 0;
    g_seen.Output = nullptr;
    EXPECT_GE(chain->AddFrame(&src, 10 * i, 10 * i + 10), 0);
    int64_t start = 0, stop = 0;
    EXPECT_EQ(chain->GetFrame(&dst, &start, &stop), RESULT_OK);
    EXPECT_EQ(start, 10 * i);

    EXPECT_EQ(g_seen.Flags.load(), METHOD_DEBLOCK | METHOD_DEBLOCK_STRONG | METHOD_DENOISE_SPATIAL) << "frame " << i;
    const uint8_t* edgeOut = g_seen.Output.load();
    if (edgeOut) {
      Luma seenIn(kW, kH);
      seenIn.Pixels = g_seen.Input;
      const Luma widened = RunBands(seenIn, 1, true), plain = RunBands(seenIn, 1, false);
      bool same = true, samePlain = true;
      for (uint32_t r = 0; r < kH; ++r) {
        same &= std::memcmp(edgeOut + size_t{r} * g_seen.OutputPitch, &widened.Pixels[size_t{r} * kW], kW) == 0;
        samePlain &= std::memcmp(edgeOut + size_t{r} * g_seen.OutputPitch, &plain.Pixels[size_t{r} * kW], kW) == 0;
      }
      EXPECT_TRUE(same) << "frame " << i << ": the edge anti-aliasing's output is not the widened pass";
      EXPECT_FALSE(samePlain) << "frame " << i << ": the output is the unwidened pass's";
    } else {
      ADD_FAILURE() << "frame " << i << ": the edge anti-aliasing did not run";
    }
    run.Out.push_back(std::move(out));
  }
  run.Methods = chain.RunningMethods();
  return run;
}

TEST(Cleanup, TheWholeSetRunsWithWideningAndAnyWorkerCountGivesTheSameBytes) {
  const StrategyMaker real = ReplaceStrategyMakerForTesting(METHOD_EDGE_AA, &MakeWatched);
  struct Restore {
    StrategyMaker maker;
    ~Restore() { ReplaceStrategyMakerForTesting(METHOD_EDGE_AA, maker); }
  } restore{real};
  std::vector<Frame> in;
  for (int i = 0; i < kFrames; ++i) in.push_back(MakeFrame(i));

  const CleanupRun one = Cleanup(1, in);
  EXPECT_EQ(one.Methods, kCleanupSet);
  for (int i = 0; i < kFrames; ++i) EXPECT_NE(one.Out[i].Y, in[i].Y) << "frame " << i << " came through unchanged";
  for (uint32_t workers : {2u, 16u}) {
    const CleanupRun many = Cleanup(workers, in);
    for (int i = 0; i < kFrames; ++i) {
      EXPECT_EQ(many.Out[i].Y, one.Out[i].Y) << workers << " workers, frame " << i << ": luma";
      EXPECT_EQ(many.Out[i].U, one.Out[i].U) << workers << " workers, frame " << i << ": U";
      EXPECT_EQ(many.Out[i].V, one.Out[i].V) << workers << " workers, frame " << i << ": V";
    }
  }
}

}  // namespace
}  // namespace TalZorvex
