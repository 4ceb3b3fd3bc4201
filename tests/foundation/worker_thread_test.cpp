#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "chain/band_jobs.h"
#include "chain/zorvex_thread.h"
#include "platform/thread.h"

namespace TalZorvex {
namespace {

using Clock = std::chrono::steady_clock;

// Records every Process call and, optionally, holds each one until all
// workers are inside at the same time.
class RecordingStrategy : public IStrategy {
 public:
  struct Call {
    uint32_t split;
    BandRect* srcBand;
    BandRect* dstBand;
    uint32_t worker;
  };

  explicit RecordingStrategy(uint32_t workers, int32_t result = 0)
      : calls_(workers), result_(result), workers_(workers) {}

  int32_t Init(const InitParams*) override { return 0; }
  int32_t Uninit() override { return 0; }
  int32_t Process(uint32_t split, FrameDesc*, FrameDesc*, BandRect* srcBand, BandRect* dstBand,
                  uint32_t worker) override {
    calls_[worker] = Call{split, srcBand, dstBand, worker};
    count_.fetch_add(1);
    // Every worker waits here until all have arrived: the job only finishes
    // if the calls really overlap.
    inside_.fetch_add(1);
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (inside_.load() < workers_ && Clock::now() < deadline) std::this_thread::yield();
    if (inside_.load() >= workers_) overlapped_.fetch_add(1);
    if (sleepMs_) std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs_));
    finished_.fetch_add(1);
    return result_ + static_cast<int32_t>(worker);
  }

  std::vector<Call> calls_;
  std::atomic<int> count_{0};
  std::atomic<uint32_t> inside_{0};
  std::atomic<uint32_t> overlapped_{0};
  std::atomic<uint32_t> finished_{0};
  int32_t result_;
  uint32_t workers_;
  int sleepMs_ = 0;
};

struct Workers {
  explicit Workers(uint32_t n) : bands(2 * n) {
    for (uint32_t i = 0; i < n; ++i) {
      int32_t error = 99;
      threads.emplace_back(new CZorvexThread(i, &error));
      EXPECT_EQ(error, 0);
      platform::SetEvent(threads.back()->ReadyEvent);  // idle
    }
  }
  // Both hand-off passes of a frame road for one strategy.
  void RunJob(IStrategy* s) {
    for (size_t i = 0; i < threads.size(); ++i) {
      platform::WaitForEvent(threads[i]->ReadyEvent, platform::kWaitForever);
      ASSERT_EQ(threads[i]->PostJob(s, &src, &dst, &bands[2 * i], &bands[2 * i + 1]), 0);
    }
    for (auto& t : threads) platform::WaitForEvent(t->ReadyEvent, platform::kWaitForever);
    for (auto& t : threads) platform::SetEvent(t->ReadyEvent);
  }
  std::vector<std::unique_ptr<CZorvexThread>> threads;
  std::vector<BandRect> bands;
  FrameDesc src{};
  FrameDesc dst{};
};

TEST(WorkerThread, JobRunsOnAllWorkersAtOnceWithOwnBands) {
  constexpr uint32_t kWorkers = 4;
  Workers w(kWorkers);
  RecordingStrategy s(kWorkers, 100);
  w.RunJob(&s);
  EXPECT_EQ(s.count_.load(), 4);
  EXPECT_EQ(s.overlapped_.load(), kWorkers);
  for (uint32_t i = 0; i < kWorkers; ++i) {
    EXPECT_EQ(s.calls_[i].split, SPLIT_OFF);
    EXPECT_EQ(s.calls_[i].worker, i);
    EXPECT_EQ(s.calls_[i].srcBand, &w.bands[2 * i]);
    EXPECT_EQ(s.calls_[i].dstBand, &w.bands[2 * i + 1]);
    EXPECT_EQ(w.threads[i]->Result, 100 + static_cast<int32_t>(i));
  }
  // The same workers take the next job.
  RecordingStrategy next(kWorkers, -3);
  w.RunJob(&next);
  EXPECT_EQ(w.threads[3]->Result, 0);
  EXPECT_EQ(w.threads[0]->Result, -3);
}

TEST(WorkerThread, PostJobRefusesAnyNullArgument) {
  Workers w(1);
  RecordingStrategy s(1);
  CZorvexThread& t = *w.threads[0];
  FrameDesc f{};
  BandRect b{};
  EXPECT_EQ(t.PostJob(nullptr, &f, &f, &b, &b), RESULT_INVALID_ARG);
  EXPECT_EQ(t.PostJob(&s, nullptr, &f, &b, &b), RESULT_INVALID_ARG);
  EXPECT_EQ(t.PostJob(&s, &f, nullptr, &b, &b), RESULT_INVALID_ARG);
  EXPECT_EQ(t.PostJob(&s, &f, &f, nullptr, &b), RESULT_INVALID_ARG);
  EXPECT_EQ(t.PostJob(&s, &f, &f, &b, nullptr), RESULT_INVALID_ARG);
  EXPECT_EQ(t.Strategy, nullptr);
  // The idle token is still there and no job ran.
  EXPECT_TRUE(platform::WaitForEvent(t.ReadyEvent, 0));
  EXPECT_FALSE(platform::WaitForEvent(t.ReadyEvent, 50));
  EXPECT_EQ(s.count_.load(), 0);
}

TEST(WorkerThread, IdleWorkerStopsPromptly) {
  int32_t error = 1;
  auto* t = new CZorvexThread(0, &error);
  ASSERT_EQ(error, 0);
  const auto begin = Clock::now();
  delete t;
  // An idle worker polls every 5 ms; far less than the 3 s the stop allows.
  EXPECT_LT(Clock::now() - begin, std::chrono::milliseconds(1000));
}

// Each stop is asked for just after a job, when the worker is about to begin
// an idle wait: ten stops take at most about ten polls of 5 ms. The bound is
// six times that; a poll twenty times longer takes well over it.
TEST(WorkerThread, TenIdleStopsTakeAboutTenPolls) {
  constexpr int kStops = 10;
  RecordingStrategy s(1);
  FrameDesc f{};
  BandRect b{};
  Clock::duration stopping{};
  for (int i = 0; i < kStops; ++i) {
    int32_t error = 1;
    auto* t = new CZorvexThread(0, &error);
    ASSERT_EQ(error, 0);
    ASSERT_EQ(t->PostJob(&s, &f, &f, &b, &b), 0);
    platform::WaitForEvent(t->ReadyEvent, platform::kWaitForever);
    const auto begin = Clock::now();
    delete t;
    stopping += Clock::now() - begin;
  }
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(stopping).count(), 300);
}

TEST(WorkerThread, DestructionWaitsForTheRunningJob) {
  int32_t error = 1;
  auto* t = new CZorvexThread(0, &error);
  ASSERT_EQ(error, 0);
  RecordingStrategy s(1);
  s.sleepMs_ = 200;
  FrameDesc f{};
  BandRect b{};
  ASSERT_EQ(t->PostJob(&s, &f, &f, &b, &b), 0);
  while (s.count_.load() == 0) std::this_thread::yield();
  delete t;
  // The destructor returned only after Process had run to its end.
  EXPECT_EQ(s.finished_.load(), 1u);
}

TEST(WorkerThread, ThreadThatCannotStartIsReported) {
  platform::SetThreadStartRefusedForTesting(true);
  int32_t error = 0;
  auto* t = new CZorvexThread(3, &error);
  platform::SetThreadStartRefusedForTesting(false);
  EXPECT_EQ(error, -1);
  EXPECT_EQ(t->Thread, nullptr);
  EXPECT_EQ(t->Index, 3u);
  delete t;
}

// A post that fails on a middle worker (one whose thread never started)
// stops the hand-off there: the workers before it finish their jobs, the
// workers after it get none, every worker is idle again and the failure is
// what the hand-off returns.
TEST(WorkerThread, BandJobsThatFailPartWayLeaveEveryWorkerIdle) {
  constexpr uint32_t kWorkers = 4, kRefused = 2;
  std::vector<std::unique_ptr<CZorvexThread>> threads;
  for (uint32_t i = 0; i < kWorkers; ++i) {
    platform::SetThreadStartRefusedForTesting(i == kRefused);
    int32_t error = 0;
    threads.emplace_back(new CZorvexThread(i, &error));
    platform::SetThreadStartRefusedForTesting(false);
    EXPECT_EQ(error, i == kRefused ? -1 : 0);
    platform::SetEvent(threads.back()->ReadyEvent);  // idle
  }
  CZorvexThread* workers[kWorkers];
  for (uint32_t i = 0; i < kWorkers; ++i) workers[i] = threads[i].get();
  std::vector<BandRect> srcBands(kWorkers), dstBands(kWorkers);
  FrameDesc src{}, dst{};
  int32_t results[kWorkers] = {-9, -9, -9, -9};

  RecordingStrategy s(kRefused, 10);  // only the first two workers run
  EXPECT_EQ(RunBandJobs(workers, kWorkers, &s, &src, &dst, srcBands.data(), dstBands.data(),
                        results),
            RESULT_FAILED);
  EXPECT_EQ(s.finished_.load(), kRefused);
  const std::vector<int32_t> want = {10, 11, 0, 0};
  EXPECT_EQ(std::vector<int32_t>(results, results + kWorkers), want);
  for (uint32_t i = 0; i < kWorkers; ++i) {
    EXPECT_TRUE(platform::WaitForEvent(workers[i]->ReadyEvent, 0)) << i;  // the idle token
    platform::SetEvent(workers[i]->ReadyEvent);
  }
  // The workers that ran take the next hand-off at once.
  RecordingStrategy next(kRefused, 20);
  EXPECT_EQ(RunBandJobs(workers, kRefused, &next, &src, &dst, srcBands.data(), dstBands.data(),
                        results),
            RESULT_OK);
  EXPECT_EQ(results[1], 21);
}

}  // namespace
}  // namespace TalZorvex
