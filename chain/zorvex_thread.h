// One worker: runs a strategy's Process on its own band when signalled.
#pragma once

#include <cstdint>

#include "chain/frame_records.h"
#include "chain/strategy.h"
#include "chain/tal_unknown.h"
#include "platform/sync.h"
#include "platform/thread.h"

namespace TalZorvex {

class CZorvexThread : public CTalUnknown {
 public:
  // *error receives 0, or -1 when the thread could not be started (the
  // object exists all the same and can be destroyed normally).
  CZorvexThread(uint32_t index, int32_t* error);
  ~CZorvexThread() override;

  // Stores the job and starts it; -2 (nothing stored) when any argument is
  // null, -1 (nothing stored) when the worker's thread never started.
  int32_t PostJob(IStrategy* strategy, FrameDesc* src, FrameDesc* dst, BandRect* srcBand,
                  BandRect* dstBand);

  platform::Event* StartEvent = nullptr;
  // The idle token: set while the worker is idle or has just finished.
  platform::Event* ReadyEvent = nullptr;
  platform::Event* ExitEvent = nullptr;
  int32_t Result = 0;
  IStrategy* Strategy = nullptr;
  FrameDesc* Src = nullptr;
  FrameDesc* Dst = nullptr;
  BandRect* SrcBand = nullptr;
  BandRect* DstBand = nullptr;
  uint32_t SplitMode = 0;
  platform::Thread* Thread = nullptr;
  uint32_t ThreadId = 0;
  uint32_t Index = 0;
  uint32_t Running = 0;  // read and written atomically

 private:
  static uint32_t ThreadProc(void* self);
};

}  // namespace TalZorvex
