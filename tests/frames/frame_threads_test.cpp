// Several engines on several host threads at once, many frames each: every
// engine's pictures stay its own and every call's workers are idle again
// before the next call.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "chain/scoped_machine.h"
#include "frames/frame_fakes.h"
#include "frames/frame_helpers.h"

namespace zvframes {
namespace {

constexpr uint32_t W = 128, H = 64;
constexpr int kFrames = 120;

Script Band(uint32_t planes, uint8_t delta) {
  Script s;
  s.OutputPlanes = planes;
  s.Delta = delta;
  return s;
}

// Planar through deblocking (in place), the motion denoiser and the
// sharpener: each delivered picture is the input plus the three deltas.
void RunFilters(uint32_t seed, std::atomic<int>* failures) {
  Engine e(4);
  if (e.Init(Planar(W, H), Planar(W, H)) != RESULT_OK || e.Enable(FEATURE_DEBLOCK) != RESULT_OK ||
      e.Enable(FEATURE_DENOISE) != RESULT_OK || e.Enable(FEATURE_SHARPEN) != RESULT_OK) {
    ++*failures;
    return;
  }
  HostPicture in(Planar(W, H)), out(Planar(W, H));
  for (int f = 0; f < kFrames; ++f) {
    in.Randomise(seed + f);
    std::vector<uint8_t> original(in.Y.data(), in.Y.data() + in.Y.size());
    PlaneSet ip = in.Planes(), op = out.Planes();
    if (e->AddFrame(&ip, f, f + 1) != RESULT_OK || e->GetFrame(&op, nullptr, nullptr) != RESULT_OK) {
      ++*failures;
      continue;
    }
    for (size_t i = 0; i < original.size(); ++i) {
      if (out.Y.data()[i] != static_cast<uint8_t>(original[i] + 1 + 2 + 4)) {
        ++*failures;
        break;
      }
    }
  }
}

// Packed in, stabilised with a hold-back of three frames, packed out, then
// drained: every frame added comes out once, in order.
void RunStabiliser(uint32_t seed, std::atomic<int>* failures) {
  Engine e(6);
  if (e.Init(Packed(W, H), Packed(W, H)) != RESULT_OK || e.Enable(FEATURE_STABILIZE) != RESULT_OK) {
    ++*failures;
    return;
  }
  HostPicture in(Packed(W, H)), out(Packed(W, H));
  int delivered = 0;
  for (int f = 0; f < kFrames; ++f) {
    in.Randomise(seed + f);
    PlaneSet ip = in.Planes(), op = out.Planes();
    const int32_t added = e->AddFrame(&ip, 10 * f, 10 * f + 5);
    int64_t start = 0, stop = 0;
    const int32_t got = e->GetFrame(&op, &start, &stop);
    if (added != (f < 3 ? RESULT_NEED_INPUT : RESULT_OK)) ++*failures;
    if (got == RESULT_OK) {
      if (start != 10 * delivered) ++*failures;
      ++delivered;
    } else if (got != RESULT_INVALID_ARG) {  // a held-back frame reaches the output side empty
      ++*failures;
    }
  }
  for (;;) {
    PlaneSet op = out.Planes();
    int64_t start = TIMESTAMP_FLUSH, stop = 0;
    if (e->GetFrame(&op, &start, &stop) != RESULT_OK) break;
    if (start != 10 * delivered) ++*failures;
    ++delivered;
  }
  if (delivered != kFrames) ++*failures;
  if (!out.GuardsIntact()) ++*failures;
}

// Two host threads share one engine: the engine lock keeps every call whole,
// whatever order the calls of the two threads take.
void ShareEngine(IZorvexAccess* e, uint32_t seed, std::atomic<int>* failures) {
  HostPicture in(Planar(W, H)), out(Planar(W, H));
  for (int f = 0; f < kFrames; ++f) {
    in.Randomise(seed + f);
    PlaneSet ip = in.Planes(), op = out.Planes();
    const int32_t added = e->AddFrame(&ip, f, f + 1);
    const int32_t got = e->GetFrame(&op, nullptr, nullptr);
    if (added != RESULT_QUEUED) ++*failures;
    if (got != RESULT_OK && got != RESULT_MORE_OUTPUT && got != RESULT_NEED_INPUT &&
        got != RESULT_INVALID_ARG) {
      ++*failures;
    }
  }
  // The last frames may still be owed; the lock makes this call whole too.
  PlaneSet op = out.Planes();
  e->GetFrame(&op, nullptr, nullptr);
}

TEST(FrameThreads, EnginesOnSeveralHostThreads) {
  zvtest::ScopedMachine machine(zvtest::NormalMachine(8));
  Script stabiliser;
  stabiliser.What = Kind::Stabiliser;
  stabiliser.Delay = 3;
  Script rate;
  rate.What = Kind::FrameRate;
  ScopedFakes fakes({{METHOD_DEBLOCK, Band(0, 1)},
                     {METHOD_DENOISE_TEMPORAL, Band(3, 2)},
                     {METHOD_SHARPEN_ADAPTIVE, Band(OUTPUT_PLANE_LUMA, 4)},
                     {METHOD_STABILIZE, stabiliser},
                     {METHOD_FRAME_RATE_UP, rate}});
  Engine shared(4);
  ASSERT_EQ(shared.Init(Planar(W, H), Planar(W, H)), RESULT_OK);
  ASSERT_EQ(shared.Enable(FEATURE_FRAME_RATE_UP), RESULT_OK);

  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (uint32_t i = 0; i < 2; ++i) threads.emplace_back(RunFilters, 100 * i, &failures);
  for (uint32_t i = 0; i < 2; ++i) threads.emplace_back(RunStabiliser, 1000 + 100 * i, &failures);
  for (uint32_t i = 0; i < 2; ++i) threads.emplace_back(ShareEngine, shared.get(), 5000 + 100 * i, &failures);
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
}  // namespace zvframes
