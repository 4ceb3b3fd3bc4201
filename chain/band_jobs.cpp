#include "chain/band_jobs.h"

#include "platform/sync.h"

namespace TalZorvex {

int32_t RunBandJobs(CZorvexThread* const* workers, uint32_t count, IStrategy* s, FrameDesc* src,
                    FrameDesc* dst, BandRect* srcBands, BandRect* dstBands, int32_t* results) {
  // Each worker's ready event holds one token while it is idle: taking it
  // reserves the worker, its job gives it back when done.
  int32_t posted = RESULT_OK;
  uint32_t started = 0;
  for (; started < count; ++started) {
    CZorvexThread* w = workers[started];
    platform::WaitForEvent(w->ReadyEvent, platform::kWaitForever);
    posted = w->PostJob(s, src, dst, &srcBands[started], &dstBands[started]);
    if (posted < 0) break;
  }
  for (uint32_t t = 0; t < count; ++t) {
    if (t < started) {
      platform::WaitForEvent(workers[t]->ReadyEvent, platform::kWaitForever);
      results[t] = workers[t]->Result;
    } else {
      results[t] = RESULT_OK;
    }
  }
  for (uint32_t t = 0; t < count; ++t) platform::SetEvent(workers[t]->ReadyEvent);
  return posted;
}

int32_t MergeAddFrameResults(const int32_t* results, uint32_t count) {
  int32_t merged = RESULT_OK;
  for (uint32_t t = 0; t < count; ++t) {
    if (results[t] < 0) return results[t];
    if (results[t] > merged) merged = results[t];
  }
  return merged;
}

int32_t MergeGetFrameResults(const int32_t* results, uint32_t count, bool temporal) {
  int32_t merged = RESULT_OK;
  for (uint32_t t = 0; t < count; ++t) {
    const int32_t r = results[t];
    if (temporal) {
      if (r < 0 || (merged >= 0 && r > merged)) merged = r;
    } else {
      if (r < 0) return r;
      merged = r;
    }
  }
  return merged;
}

}  // namespace TalZorvex
