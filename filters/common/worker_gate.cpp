/*
 * Holds workers back until worker 0 or the last arrival at a barrier signals their events. Both
 * kinds of wait go through WaitOwnEvent, which gives up once the stop flag is set. Open must run
 * before a stopped gate can be used again, as it clears the flag, the events and the barrier's
 * counts.
 */
#include "filters/common/worker_gate.h"

#include <algorithm>

#include "platform/sync.h"

namespace TalZorvex {

namespace {
constexpr uint32_t kPollMs = 5;
}

void WorkerGate::Open() {
  for (CEventHandle& e : events_) {
    if (e.Handle) platform::ResetEvent(e.Handle);
  }
  platform::AtomicStore(&arrived_, 0);
  platform::AtomicStore(&announced_, 0);
  platform::AtomicStore(&stop_, 0);
}

void WorkerGate::Stop() { platform::AtomicStore(&stop_, 1); }

bool WorkerGate::Stopped() const { return platform::AtomicLoad(&stop_) != 0; }

void WorkerGate::SetWorkerCount(uint32_t count) {
  count_ = std::clamp<uint32_t>(count, 1, kMaxWorkers);
}

bool WorkerGate::Ready() const {
  for (uint32_t i = 0; i < count_; ++i) {
    if (!events_[i].Handle) return false;
  }
  return true;
}

void WorkerGate::ReleaseOthers() {
  for (uint32_t i = 1; i < count_; ++i) platform::SetEvent(events_[i].Handle);
}

bool WorkerGate::WaitOwnEvent(uint32_t worker) {
  if (worker >= kMaxWorkers) return false;
  while (!Stopped()) {
    // The wait is cut into short polls because Stop sets only the flag and signals no event.
    if (platform::WaitForEvent(events_[worker].Handle, kPollMs)) return true;
  }
  return false;
}

bool WorkerGate::WaitForRelease(uint32_t worker) {
  if (worker == 0) return !Stopped();
  return WaitOwnEvent(worker);
}

bool WorkerGate::BandBarrier(uint32_t worker, bool lastBand) {
  if (worker >= kMaxWorkers) return false;
  if (lastBand) {
    // Worker 0 holding the last band is the only worker, so it has nobody to wait for.
    if (worker == 0) return !Stopped();
    platform::AtomicStore(&announced_, worker + 1);
  }
  // The last band stores the count before it arrives, so whoever brings the
  // arrivals to that count sees it and is the last to arrive.
  const uint32_t arrived = platform::InterlockedIncrement(&arrived_);
  const uint32_t count = platform::AtomicLoad(&announced_);
  // With three workers, worker 2 arriving first announces 3 but counts 1 and waits; the third
  // arrival matches 3 and releases the others.
  if (count != 0 && arrived == count) {
    // Cleared before anyone leaves, so the next barrier starts afresh.
    platform::AtomicStore(&arrived_, 0);
    platform::AtomicStore(&announced_, 0);
    for (uint32_t i = 0; i < count; ++i) {
      if (i != worker) platform::SetEvent(events_[i].Handle);
    }
    return !Stopped();
  }
  return WaitOwnEvent(worker);
}

}  // namespace TalZorvex
