// The frame-wide step on worker 0 and the barrier among the workers, on real
// threads: the others start their bands only after worker 0's step, every
// frame; a stop ends every wait, so Uninit never leaves a worker hanging.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "filters/common/worker_gate.h"

namespace {

using namespace TalZorvex;

// Runs body(worker) on count threads at once and joins them.
template <typename Body>
void OnWorkers(uint32_t count, Body body) {
  std::vector<std::thread> threads;
  for (uint32_t i = 0; i < count; ++i) threads.emplace_back(body, i);
  for (auto& t : threads) t.join();
}

TEST(WorkerGate, OthersStartAfterWorkerZerosStepEveryFrame) {
  for (uint32_t count : {1u, 2u, 5u, 16u}) {
    WorkerGate gate;
    gate.SetWorkerCount(count);
    ASSERT_TRUE(gate.Ready());
    gate.Open();
    std::atomic<int> frameStep{-1};
    std::atomic<int> late{0};
    for (int frame = 0; frame < 50; ++frame) {
      OnWorkers(count, [&](uint32_t w) {
        if (w == 0) {
          std::this_thread::sleep_for(std::chrono::microseconds(frame % 7 == 0 ? 2000 : 0));
          frameStep.store(frame);
          gate.ReleaseOthers();
        }
        if (!gate.WaitForRelease(w) || frameStep.load() != frame) ++late;
      });
    }
    EXPECT_EQ(late.load(), 0) << count << " workers";
  }
}

TEST(WorkerGate, BarrierHoldsEveryoneUntilAllArrive) {
  constexpr uint32_t kCount = 6;
  WorkerGate gate;
  gate.SetWorkerCount(kCount);
  gate.Open();
  std::atomic<uint32_t> done[kCount] = {};
  std::atomic<int> early{0};
  for (uint32_t frame = 1; frame <= 40; ++frame) {
    // The step on worker 0, a phase per band, then
    // a phase that may start only when every band finished the first.
    OnWorkers(kCount, [&](uint32_t w) {
      if (w == 0) gate.ReleaseOthers();
      ASSERT_TRUE(gate.WaitForRelease(w));
      if (w == frame % kCount) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      done[w].store(frame);
      ASSERT_TRUE(gate.BandBarrier(w, w == kCount - 1));
      for (uint32_t i = 0; i < kCount; ++i) {
        if (done[i].load() != frame) ++early;
      }
    });
  }
  EXPECT_EQ(early.load(), 0);
}

TEST(WorkerGate, StopEndsEveryWaitAndOpenStartsAfresh) {
  constexpr uint32_t kCount = 4;
  WorkerGate gate;
  gate.SetWorkerCount(kCount);
  gate.Open();
  std::atomic<int> released{0}, waiting{0};
  // Worker 0 never releases (a frame cut short) and one worker never reaches
  // the barrier: both kinds of wait must end when the stop flag is set.
  std::thread stopper([&] {
    while (waiting.load() < static_cast<int>(kCount) - 1) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    gate.Stop();
  });
  OnWorkers(kCount, [&](uint32_t w) {
    if (w == 0) {
      ++waiting;
      if (gate.BandBarrier(w, false)) ++released;
      return;
    }
    if (w == 1) {
      ++waiting;
      if (gate.WaitForRelease(w)) ++released;
      return;
    }
    if (w == 2) {
      ++waiting;
      if (gate.BandBarrier(w, false)) ++released;
    }
  });
  stopper.join();
  EXPECT_EQ(released.load(), 0) << "a stopped wait leaves the band untouched";
  EXPECT_TRUE(gate.Stopped());
  EXPECT_FALSE(gate.WaitForRelease(0)) << "worker 0 too sees the stop";

  // Init again: no token or count of the stopped frame survives.
  gate.Open();
  std::atomic<int> ok{0};
  OnWorkers(kCount, [&](uint32_t w) {
    if (w == 0) gate.ReleaseOthers();
    if (gate.WaitForRelease(w) && gate.BandBarrier(w, w == kCount - 1)) ++ok;
  });
  EXPECT_EQ(ok.load(), static_cast<int>(kCount));
}

TEST(WorkerGate, CountIsHeldBetweenOneAndSixteen) {
  WorkerGate gate;
  EXPECT_EQ(gate.WorkerCount(), 1u);
  gate.SetWorkerCount(0);
  EXPECT_EQ(gate.WorkerCount(), 1u);
  gate.SetWorkerCount(40);
  EXPECT_EQ(gate.WorkerCount(), 16u);
  gate.SetWorkerCount(1);
  gate.Open();
  EXPECT_TRUE(gate.BandBarrier(0, true)) << "a single worker never waits";
  EXPECT_FALSE(gate.WaitForRelease(16)) << "no event past the sixteenth";
}

}  // namespace
