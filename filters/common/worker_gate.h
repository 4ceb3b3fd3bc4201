// The frame-wide step on worker 0: worker 0 does the work that needs the
// whole frame alone, then releases the other workers, which wait for it on
// events of their own and poll the strategy's stop flag every 5 ms so that
// Uninit never leaves one waiting. The same events serve a barrier, for a
// step that may start only once every worker has finished the one before.
#pragma once

#include <cstdint>

#include "chain/module_services.h"
#include "filters/common/worker_scratch.h"

namespace TalZorvex {

class WorkerGate {
 public:
  WorkerGate() = default;
  WorkerGate(const WorkerGate&) = delete;
  WorkerGate& operator=(const WorkerGate&) = delete;

  // Init: clears the stop flag and any token left from a frame that stopped.
  void Open();
  // Uninit: sets the stop flag; every waiting worker gives up its band.
  void Stop();
  bool Stopped() const;

  // From NOTIFY_THREAD_COUNT; held between 1 and 16.
  void SetWorkerCount(uint32_t count);
  uint32_t WorkerCount() const { return count_; }
  // The events exist (a strategy whose events could not be made cannot run).
  bool Ready() const;

  // Worker 0, once its frame-wide step is done, on every path.
  void ReleaseOthers();
  // Workers 1 .. count - 1: true once worker 0 released them, false when the
  // stop flag ended the wait (the band is then left untouched). Worker 0
  // returns true at once.
  bool WaitForRelease(uint32_t worker);

  // A barrier that needs no worker count: the chain's bands run down the
  // picture in worker order, so the worker whose band ends the picture is the
  // last one and announces the count as it arrives. Every worker of the frame
  // calls it at the same point; true when all have arrived, false when the
  // stop flag ended the wait.
  bool BandBarrier(uint32_t worker, bool lastBand);

 private:
  bool WaitOwnEvent(uint32_t worker);

  CEventHandle events_[kMaxWorkers];
  uint32_t stop_ = 0;
  uint32_t count_ = 1;
  uint32_t arrived_ = 0;
  uint32_t announced_ = 0;  // BandBarrier's count; 0 until the last band arrives
};

}  // namespace TalZorvex
