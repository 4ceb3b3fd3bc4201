#include "chain/band_jobs.h"

#include <algorithm>

#include "chain/strategy_factory.h"
#include "platform/sync.h"

namespace TalZorvex {

namespace {

constexpr uint32_t kMaxBandJobs = 16;

// The part of band that lies inside a width x height picture.
BandRect ClampedBand(const BandRect& band, uint32_t width, uint32_t height) {
  return {std::min(band.Left, width), std::min(band.Top, height), std::min(band.Right, width),
          std::min(band.Bottom, height)};
}

}  // namespace

int32_t RunBandJobs(CZorvexThread* const* workers, uint32_t count, IStrategy* s, FrameDesc* src,
                    FrameDesc* dst, BandRect* srcBands, BandRect* dstBands, int32_t* results) {
  if (count > kMaxBandJobs) count = kMaxBandJobs;
  // The bands are cut for the source and destination sizes, but a strategy
  // may receive a picture of the other size (a destination-side strategy
  // with no scaler before it): no band it is given lies outside the picture.
  // A scaler's destination bands are bands of the picture it makes, not of
  // the one it receives: they stay as cut.
  BandRect srcBand[kMaxBandJobs], dstBand[kMaxBandJobs];
  const bool sized = src && src->Y && src->Width && src->Height;
  const bool scaler = s && (s->Method & METHOD_SCALING_MASK);
  for (uint32_t t = 0; t < count; ++t) {
    srcBand[t] = sized ? ClampedBand(srcBands[t], src->Width, src->Height) : srcBands[t];
    dstBand[t] = sized && !scaler ? ClampedBand(dstBands[t], src->Width, src->Height) : dstBands[t];
  }
  // Each worker's ready event holds one token while it is idle: taking it
  // reserves the worker, its job gives it back when done.
  int32_t posted = RESULT_OK;
  uint32_t started = 0;
  for (; started < count; ++started) {
    CZorvexThread* w = workers[started];
    platform::WaitForEvent(w->ReadyEvent, platform::kWaitForever);
    posted = w->PostJob(s, src, dst, &srcBand[started], &dstBand[started]);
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
    const int32_t result = results[t];
    if (temporal) {
      if (result < 0 || (merged >= 0 && result > merged)) merged = result;
    } else {
      if (result < 0) return result;
      merged = result;
    }
  }
  return merged;
}

}  // namespace TalZorvex
