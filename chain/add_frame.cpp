// The add-frame road: wraps the host's picture, runs the strategies before
// the split point and stores the result as the pending frame.
#include <algorithm>
#include <cstring>

#include "chain/band_jobs.h"
#include "chain/strategy_chain.h"
#include "pixconv/pixel_conv.h"
#include "platform/memory.h"
#include "platform/system_info.h"

namespace TalZorvex {

void CStrategyChain::CopyFramePlane(const uint8_t* src, uint32_t rows, uint8_t* dst,
                                    int32_t dstPitch, int32_t srcPitch, uint32_t bytesPerRow) {
  if (!src) return;
  PixelConvTable[PCT_COPY_PLANE].PlainAs<PackedToPackedFn>()(dst, dstPitch, src, srcPitch,
                                                             bytesPerRow,
                                                             static_cast<int32_t>(rows));
}

namespace {

// Takes the default input when the host gives no picture; false when there
// is none either.
bool TakeInputPicture(const CStrategyChain& c, PlaneSet* input) {
  if (!input) return false;
  if (!input->Y) *input = c.DefaultInput;
  return input->Y != nullptr;
}

// Initialised, with strategies built and every worker ready.
bool ChainReadyForFrames(const CStrategyChain& c) {
  return c.Threads != 0 && c.Count != 0 && c.SrcFmt && c.DstFmt && c.Frame &&
         c.WorkersReady == c.Threads;
}

// The host's picture and times as the first strategy's source.
FrameDesc WrapInput(const PlaneSet& input, const FormatDesc& sf, int64_t start, int64_t stop) {
  FrameDesc src = {};
  src.Y = input.Y;
  // A packed picture has no chroma planes: whatever the host left in U and V
  // is never read.
  if (sf.Format != FORMAT_PACKED422) {
    src.U = input.U;
    src.V = input.V;
  }
  src.Width = sf.Width;
  src.Height = sf.Height;
  src.PitchY = sf.Pitch;
  src.PitchUV = sf.Pitch >> 1;
  src.Start = start;
  src.Stop = stop;
  return src;
}

// A first strategy that works in place gets a copy of the input luma, so
// that the host's picture stays as it gave it. Returns the copy, or null
// when it could not be allocated (the strategies then see no picture).
uint8_t* CopyInputLuma(CStrategyChain& c, const PlaneSet& input) {
  const FormatDesc& sf = *c.SrcFmt;
  if (!c.InputCopy) {
    c.InputCopy = static_cast<uint8_t*>(
        platform::AlignedAlloc(static_cast<size_t>(sf.Height) * sf.Pitch));
  }
  // A packed picture has no separate luma: its whole rows are the plane.
  const uint32_t rowBytes = sf.Format == FORMAT_PACKED422 ? 2 * sf.Width : sf.Width;
  if (c.InputCopy) {
    CStrategyChain::CopyFramePlane(input.Y, sf.Height, c.InputCopy,
                                   static_cast<int32_t>(sf.Pitch),
                                   static_cast<int32_t>(sf.Pitch), std::min(rowBytes, sf.Pitch));
  }
  return c.InputCopy;
}

// Asks the host's callback for the frame's side information; returns its
// answer.
int32_t AskForSideInfo(CStrategyChain& c, int64_t* start) {
  std::memset(&c.FrameSideInfo, 0, sizeof(c.FrameSideInfo));
  return c.CallbackFn(CALLBACK_GET_SIDE_INFO, start, &c.FrameSideInfo, c.CallbackUser);
}

// A switched-off strategy still holds older frames: this one waits,
// unprocessed, and the get-frame road runs the whole chain on it once they
// are out.
void WaitBehindDrain(CStrategyChain& c, const FrameDesc& src) {
  c.Executed = 0;
  c.Frame->Y = nullptr;
  c.WaitingFrame = src;
  c.WaitingSlot = 0;
  c.FrameWaits = 1;
}

// Runs the strategies before the split point on every worker, one band
// each, and stores what the last one made as the pending frame. result is
// the road's result so far, which stands should no strategy run.
int32_t RunBeforeSplit(CStrategyChain& c, FrameDesc src, int32_t result) {
  FrameDesc dst = {};
  int32_t results[kMaxWorkers];
  c.Executed = 0;
  // This frame replaces the pending one from here on, and its run may
  // overwrite the buffers that one points into: should the run not reach
  // the split point, nothing is left to finish.
  c.Frame->Y = nullptr;
  for (uint32_t i = 0; i < c.Count && i < kMaxStrategies; ++i) {
    if (c.Executed >= c.BeforeSplit) {
      *c.Frame = src;
      return RESULT_OK;
    }
    IStrategy* s = c.Strategies[i];
    if (!s || !s->Enabled || !s->Initialised) continue;

    if (c.CallbackFn && (s->NotifyMask & NOTIFY_SIDE_INFO)) {
      result = s->Notify(NOTIFY_SIDE_INFO, &c.FrameSideInfo);
      if (result < 0) return result;
    }
    result = RunBandJobs(c.Workers, c.Threads, s, &src, &dst, c.SrcBands, c.DstBands, results);
    if (result < 0) return result;
    result = MergeAddFrameResults(results, c.Threads);
    c.NoteTemporalResult(i, s, result);
    // Held back, the frame goes no further.
    if (result < 0 || result == RESULT_NEED_INPUT) return result;
    if (s->NotifyMask & NOTIFY_FRAME_DONE) {
      result = s->Notify(NOTIFY_FRAME_DONE, nullptr);
      if (result < 0) return result;
    }
    src = dst;
    dst = FrameDesc{};
    ++c.Executed;
  }
  *c.Frame = src;
  return result;
}

// The part of AddFrame before its exit rules; returns the road's result.
int32_t RunAddFrame(CStrategyChain& c, PlaneSet* input, int64_t start, int64_t stop) {
  if (!TakeInputPicture(c, input)) return RESULT_INVALID_ARG;
  if (!ChainReadyForFrames(c)) return RESULT_INVALID_ARG;
  const FormatDesc& sf = *c.SrcFmt;
  // Kept before any strategy works on the planes in place.
  if (c.Status.PerformanceProfile && c.Status.Dump) {
    c.Status.KeepSourcePicture(input, sf.Height, sf.Pitch, sf.Format);
  }
  FrameDesc src = WrapInput(*input, sf, start, stop);

  int32_t result = RESULT_FAILED;
  if (c.Reconfigure) {
    c.CopyInput = 0;
    c.Reconfigure = 0;
    result = c.Configure();
    if (result < 0) return RESULT_FAILED;
  }
  if (c.CopyInput == 1) src.Y = CopyInputLuma(c, *input);
  if (c.CallbackFn && c.CallbackUser) result = AskForSideInfo(c, &start);

  c.FrameWaits = 0;  // this frame replaces any pending one
  if (c.DrainingSlots) {
    WaitBehindDrain(c, src);
    return RESULT_QUEUED;
  }
  if (c.BeforeSplit == 0) {
    c.Executed = 0;  // nothing has run on this frame, whatever ran on the last
    *c.Frame = src;
    return RESULT_QUEUED;
  }
  return RunBeforeSplit(c, src, result);
}

}  // namespace

int32_t CStrategyChain::AddFrame(PlaneSet* input, int64_t start, int64_t stop) {
  if (Status.PerformanceProfile) {
    Status.AddStamp = platform::QueryCounter();
    if (Status.FirstStamp == 0) Status.FirstStamp = Status.AddStamp;
  }
  const int32_t result = RunAddFrame(*this, input, start, stop);
  FramePending = 1;
  LastAddResult = result;
  if (result < 0 && CallbackFn && CallbackUser) {
    return CallbackFn(CALLBACK_RELEASE_SIDE_INFO, &FrameSideInfo, nullptr, nullptr);
  }
  return result;
}

}  // namespace TalZorvex
