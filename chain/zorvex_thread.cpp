#include "chain/zorvex_thread.h"

namespace TalZorvex {

namespace {
// An idle worker polls its start event this often, so that it notices a stop
// request without a job.
constexpr uint32_t kIdlePollMs = 5;
constexpr uint32_t kExitWaitMs = 3000;
}  // namespace

CZorvexThread::CZorvexThread(uint32_t index, int32_t* error) {
  StartEvent = platform::CreateAutoResetEvent();
  ReadyEvent = platform::CreateAutoResetEvent();
  ExitEvent = platform::CreateAutoResetEvent();
  Running = 1;
  Index = index;
  platform::ResetEvent(ExitEvent);
  platform::ResetEvent(StartEvent);
  platform::ResetEvent(ReadyEvent);
  // A worker without its events could never be driven: treat it as one whose
  // thread did not start.
  if (StartEvent && ReadyEvent && ExitEvent) Thread = platform::StartThread(&ThreadProc, this, &ThreadId);
  if (error) *error = Thread ? 0 : -1;
}

CZorvexThread::~CZorvexThread() {
  if (Thread) {
    platform::AtomicStore(&Running, 0);
    platform::WaitForEvent(ExitEvent, kExitWaitMs);
    platform::JoinThread(Thread);
    Thread = nullptr;
  }
  platform::DestroyEvent(ExitEvent);
  platform::DestroyEvent(ReadyEvent);
  platform::DestroyEvent(StartEvent);
  ExitEvent = ReadyEvent = StartEvent = nullptr;
}

int32_t CZorvexThread::PostJob(IStrategy* strategy, FrameDesc* src, FrameDesc* dst,
                               BandRect* srcBand, BandRect* dstBand) {
  if (!strategy || !src || !dst || !srcBand || !dstBand) return RESULT_INVALID_ARG;
  // Without its thread the job would never be done, and the ready token
  // that the road waits for never given back.
  if (!Thread) return RESULT_FAILED;
  Strategy = strategy;
  Src = src;
  Dst = dst;
  SrcBand = srcBand;
  DstBand = dstBand;
  SplitMode = SPLIT_OFF;
  platform::SetEvent(StartEvent);
  return RESULT_OK;
}

uint32_t CZorvexThread::ThreadProc(void* arg) {
  CZorvexThread* self = static_cast<CZorvexThread*>(arg);
  while (platform::AtomicLoad(&self->Running)) {
    if (!platform::WaitForEvent(self->StartEvent, kIdlePollMs)) continue;
    if (self->Strategy) {
      self->Result = self->Strategy->Process(self->SplitMode, self->Src, self->Dst, self->SrcBand,
                                             self->DstBand, self->Index);
    }
    platform::SetEvent(self->ReadyEvent);
  }
  platform::SetEvent(self->ExitEvent);
  return 0;
}

}  // namespace TalZorvex
