// The get-frame road: finishes the pending frame with the strategies from the
// split point on, lending the host's output planes to the strategies that
// write them last, and delivers the picture into the host's planes.
#include <algorithm>
#include <cstring>

#include "chain/band_jobs.h"
#include "chain/strategy_chain.h"
#include "platform/memory.h"

namespace TalZorvex {

namespace {

constexpr uint32_t kScalingMethods = METHOD_RESIZE | METHOD_RESIZE_2X | METHOD_RESIZE_2X_AVERAGE;
constexpr uint8_t kClearedLuma = 0;
constexpr uint8_t kClearedChroma = 128;

bool IsActive(const IStrategy* s) { return s && s->Enabled && s->Initialised; }

bool IsOutputConverter(const IStrategy* s) {
  return s->Method == METHOD_COLOR_CONVERT && s->OutputSide != 0;
}

// Copies the part of a srcW x srcH plane that fits a dstW x dstH plane and
// clears the rest of the destination, so that a picture of another size
// never writes outside the host's plane.
void CopyPlaneFitted(const uint8_t* src, uint32_t srcW, uint32_t srcH, uint32_t srcPitch,
                     uint8_t* dst, uint32_t dstW, uint32_t dstH, uint32_t dstPitch,
                     uint8_t cleared) {
  if (!src || !dst) return;
  const uint32_t w = std::min(srcW, dstW);
  const uint32_t h = std::min(srcH, dstH);
  CStrategyChain::CopyFramePlane(src, h, dst, static_cast<int32_t>(dstPitch),
                                 static_cast<int32_t>(srcPitch), w);
  if (w < dstW) {
    for (uint32_t r = 0; r < h; ++r) std::memset(dst + size_t{r} * dstPitch + w, cleared, dstW - w);
  }
  for (uint32_t r = h; r < dstH; ++r) std::memset(dst + size_t{r} * dstPitch, cleared, dstW);
}

// Lends the engine's own buffer to a host that gave no output planes.
int32_t LendOwnOutput(CStrategyChain& c, PlaneSet* out) {
  PlaneSet& own = c.OwnOutput;
  if (!own.Y) {
    const uint64_t lumaBytes = uint64_t{c.DstFmt->Pitch} * c.DstFmt->Height;
    const uint64_t bytes = lumaBytes * 3 / 2;
    if (bytes > UINT32_MAX || bytes > SIZE_MAX) return RESULT_NO_MEMORY;
    uint8_t* block = static_cast<uint8_t*>(platform::AlignedAlloc(static_cast<size_t>(bytes)));
    if (!block) return RESULT_NO_MEMORY;
    own.Y = block;
    own.U = block + lumaBytes;
    own.V = own.U + lumaBytes / 4;
    own.Aux[0] = static_cast<uint32_t>(bytes);
  }
  for (uint32_t i = 1; i < 5; ++i) own.Aux[i] = c.DefaultInput.Aux[i];
  *out = own;
  return RESULT_OK;
}

// Where a run of the get-frame road starts when the usual rules (the
// pending frame, a drain, a debt) do not decide it.
struct RoadStart {
  bool Fixed = false;   // the run starts at Slot
  uint32_t Slot = 0;
  // Slot holds a switched-off strategy, run with the drain marker for what
  // it still holds; Empty is set when it gave nothing.
  bool Drain = false;
  bool Empty = false;
};

// The part of GetFrame before its exit rules; returns the result and leaves
// the combined result of the strategy run last in *m.
int32_t RunGetFrame(CStrategyChain& c, PlaneSet* out, int64_t* start, int64_t* stop,
                    int32_t* m, RoadStart* from) {
  // A drain asked for while a frame is still pending finishes that frame
  // first: the strategies before the split point have already run on it.
  const bool pendingPicture = c.FramePending && c.Frame && c.Frame->Y;
  const bool flush = !from->Fixed && start && *start == TIMESTAMP_FLUSH && !pendingPicture;
  // A temporal strategy that answered 5 is asked for what it owes once the
  // pending frame is out, on a drain too.
  const uint32_t resumeSlot = c.ResumeSlot();
  const bool resume = !from->Fixed && !pendingPicture && resumeSlot < c.Count;
  if (!from->Fixed && !c.FramePending && !flush && !resume) return RESULT_NEED_INPUT;
  if (c.Threads == 0 || !c.SrcFmt || !c.DstFmt || !c.Frame || c.WorkersReady != c.Threads ||
      (c.ActiveCount > 0 && c.Executed >= c.ActiveCount) ||
      (c.Count > 0 && c.BeforeSplit >= c.Count)) {
    return RESULT_INVALID_ARG;
  }
  *m = c.LastAddResult == RESULT_MORE_OUTPUT ? RESULT_MORE_OUTPUT : RESULT_FAILED;
  if (!out) return RESULT_INVALID_ARG;
  if (!out->Y) {
    const int32_t lent = LendOwnOutput(c, out);
    if (lent < 0) return lent;
  }

  const FormatDesc& df = *c.DstFmt;
  const bool sizesEqual = c.SrcFmt->Width == df.Width && c.SrcFmt->Height == df.Height;
  const bool planarDst = df.Format == FORMAT_PLANAR420;
  const bool split3Equal = c.SplitMode == SPLIT_SIDE_BY_SIDE && sizesEqual;
  const uint32_t count = std::min(c.Count, kMaxStrategies);

  FrameDesc src = *c.Frame;
  FrameDesc dst = {};
  if (start) dst.Start = *start;
  // The switched-off strategy asked for what it holds runs too.
  auto runs = [&](uint32_t i) {
    const IStrategy* s = c.Strategies[i];
    return IsActive(s) || (from->Drain && i == from->Slot && s && s->Initialised);
  };
  if (from->Drain) {
    if (!runs(from->Slot)) {
      from->Empty = true;  // nothing there to hold a frame
      return RESULT_NEED_INPUT;
    }
    dst.Start = TIMESTAMP_FLUSH;
  }

  uint32_t slot = c.ActiveCount > 0 ? c.SplitIndex : c.Count;
  if (from->Fixed) {
    slot = from->Slot;
  } else if (resume) {
    slot = resumeSlot;
  } else if (flush) {
    slot = 0;
  }
  // A drain runs every active strategy again, whatever the add-frame road ran.
  const uint32_t executed = flush ? 0 : c.Executed;
  uint32_t remaining = c.ActiveCount > executed ? c.ActiveCount - executed : 0;
  if (resume || from->Fixed) {
    remaining = 0;
    for (uint32_t i = slot; i < count; ++i) remaining += runs(i) ? 1 : 0;
  }
  // A drain ends only when every temporal strategy is empty: one that has
  // nothing left does not keep the others from delivering theirs.
  bool drainTemporal = false, drainDelivered = false;

  // Pictures reach the destination's size at the first active scaler; only
  // strategies from there on (and the output converter, which writes the
  // destination format) may be lent the host's planes.
  uint32_t firstScaled = sizesEqual ? 0 : kMaxStrategies;
  for (uint32_t i = 0; i < count && firstScaled == kMaxStrategies; ++i) {
    if (IsActive(c.Strategies[i]) && (c.Strategies[i]->Method & kScalingMethods)) firstScaled = i;
  }

  int32_t results[kMaxWorkers];
  uint32_t k = 0;
  for (; slot < count; ++slot) {
    IStrategy* s = c.Strategies[slot];
    if (!runs(slot)) continue;
    int32_t r;
    if (c.CallbackFn && (s->NotifyMask & NOTIFY_SIDE_INFO)) {
      r = s->Notify(NOTIFY_SIDE_INFO, &c.FrameSideInfo);
      if (r < 0) return r;
    }

    // A plane is lent only where the strategy's output has the destination's
    // size, and never to a strategy that reads that same plane as its source.
    const bool destSized = slot >= firstScaled || IsOutputConverter(s);
    auto lendLuma = [&] {
      if (!destSized || !out->Y || src.Y == out->Y) return;
      dst.Y = out->Y;
      dst.Width = df.Width;
      dst.Height = df.Height;
      dst.PitchY = df.Pitch;
    };
    auto lendChroma = [&] {
      if (!destSized || !planarDst || !out->U || !out->V || src.U == out->U || src.V == out->V) {
        return;
      }
      dst.U = out->U;
      dst.V = out->V;
      dst.PitchUV = df.Pitch / 2;
    };
    if (k == 0 && remaining > 1) {
      if ((s->OutputPlanes & OUTPUT_PLANE_CHROMA) && !split3Equal) lendChroma();
    } else if (k == remaining - 1) {
      if ((s->OutputPlanes & OUTPUT_PLANE_LUMA) && !split3Equal) lendLuma();
      if ((s->OutputPlanes & OUTPUT_PLANE_CHROMA) && c.SplitMode != SPLIT_SIDE_BY_SIDE) {
        lendChroma();
      }
    }

    r = RunBandJobs(c.Workers, c.Threads, s, &src, &dst, c.SrcBands, c.DstBands, results);
    if (r < 0) return r;
    const bool temporal = (s->Method & METHOD_TEMPORAL_MASK) != 0;
    *m = MergeGetFrameResults(results, c.Threads, temporal);
    if (from->Drain && slot == from->Slot) {
      // Its drain gives a frame per call (a 5 only says that more follow)
      // and anything else once it is empty; the host's times stay.
      if (*m != RESULT_OK && *m != RESULT_MORE_OUTPUT) {
        from->Empty = true;
        return RESULT_NEED_INPUT;
      }
    } else {
      c.NoteTemporalResult(slot, s, *m);
    }
    if (flush && temporal) {
      drainTemporal = true;
      drainDelivered = drainDelivered || *m >= 0;
    }
    if (s->NotifyMask & NOTIFY_FRAME_DONE) {
      r = s->Notify(NOTIFY_FRAME_DONE, nullptr);
      if (r < 0) return r;
    }
    if (start) *start = dst.Start;
    if (stop) *stop = dst.Stop;
    if (*m >= 0) src = dst;
    // A strategy that had no input leaves nothing the next one should see,
    // not even planes lent to it.
    dst = FrameDesc{};
    if (start) dst.Start = *start;
    ++k;
    if (*m == RESULT_NEED_INPUT) return RESULT_NEED_INPUT;
    if (*m < 0 && *m != RESULT_INVALID_ARG && !(flush && temporal)) return *m;
  }
  if (drainTemporal && !drainDelivered) return RESULT_FAILED;
  // A frame is still owed further up the chain.
  if (*m == RESULT_OK && c.ResumeSlot() < count) *m = RESULT_MORE_OUTPUT;

  *c.Frame = src;

  // The split view needs the unprocessed source that matches the delivered
  // frame, which only the stabiliser keeps.
  bool view = false;
  FormatDesc geometry = {};
  PlaneSet source = {};
  if (sizesEqual && (c.SplitMode == SPLIT_HALF || c.SplitMode == SPLIT_SIDE_BY_SIDE) &&
      (*m == RESULT_OK || *m == RESULT_MORE_OUTPUT)) {
    for (uint32_t i = 0; i < count; ++i) {
      IStrategy* s = c.Strategies[i];
      if (!IsActive(s) || !(s->Method & METHOD_STABILIZE)) continue;
      view = s->GetSourceFrame(&geometry, &source, 1) == RESULT_OK && source.Y;
      break;
    }
  }

  // Copy-back of the planes that the strategies did not write in place. In
  // split mode 2 it comes before the view, so that the view is not covered.
  if (!(view && c.SplitMode == SPLIT_SIDE_BY_SIDE)) {
    if (!src.Y || src.Y != out->Y) {
      std::memset(out->Aux, 0, sizeof(out->Aux));
      if (planarDst) {
        CopyPlaneFitted(src.Y, src.Width, src.Height, src.PitchY, out->Y, df.Width, df.Height,
                        df.Pitch, kClearedLuma);
      }
    }
    if (planarDst && (!src.U || src.U != out->U || src.V != out->V)) {
      std::memset(out->Aux, 0, sizeof(out->Aux));
      if (src.Y) {
        CopyPlaneFitted(src.U, src.Width / 2, src.Height / 2, src.PitchUV, out->U, df.Width / 2,
                        df.Height / 2, df.Pitch / 2, kClearedChroma);
        CopyPlaneFitted(src.V, src.Width / 2, src.Height / 2, src.PitchUV, out->V, df.Width / 2,
                        df.Height / 2, df.Pitch / 2, kClearedChroma);
      }
    }
  }
  if (view) {
    std::memset(out->Aux, 0, sizeof(out->Aux));
    if (planarDst) {
      c.ComposeSplitView(0, geometry.Width, geometry.Height, source.Y, source.U, source.V,
                         geometry.Pitch, geometry.Pitch / 2, out);
    }
    if (c.SplitMode == SPLIT_SIDE_BY_SIDE) {
      if (src.Width) geometry.Width = src.Width;
      if (src.Height) geometry.Height = src.Height;
      if (src.PitchY) geometry.Pitch = src.PitchY;
      if (planarDst && src.Y) {
        c.ComposeSplitView(1, geometry.Width, geometry.Height, src.Y, src.U, src.V,
                           geometry.Pitch, src.PitchUV, out);
      }
    }
  }

  if (c.Status.PerformanceProfile && c.Status.Dump) {
    // The source dump is the input as it entered, kept by the add-frame road.
    c.Status.DumpSourceFrame();
    const uint8_t* outPlanes[3] = {out->Y, planarDst ? out->U : nullptr,
                                   planarDst ? out->V : nullptr};
    c.Status.DumpFrame(outPlanes, static_cast<int32_t>(df.Height), static_cast<int32_t>(df.Pitch),
                       1);
  }
  return *m;
}

}  // namespace

int32_t CStrategyChain::GetFrame(PlaneSet* output, int64_t* start, int64_t* stop) {
  // While a switched-off strategy holds frames, the pending frame waits for
  // its turn: frames held further down the chain than it has come are
  // older and come out first.
  if (DrainingSlots && FramePending && Frame && Frame->Y && !FrameWaits) {
    WaitingFrame = *Frame;
    WaitingSlot = ActiveCount > 0 ? SplitIndex : Count;
    FrameWaits = 1;
    Frame->Y = nullptr;
  }
  const int64_t askedStart = start ? *start : 0;
  const int64_t askedStop = stop ? *stop : 0;
  int32_t m = RESULT_FAILED;
  int32_t result = RESULT_NEED_INPUT;
  // Whatever stands furthest down the chain is oldest and comes out first:
  // what a switched-off strategy holds, what an active one owes, or the
  // waiting frame. A run in which a later strategy kept the frame back
  // (1) is followed by the next, so that nothing held is left behind a 1.
  for (;;) {
    const uint32_t none = kMaxStrategies;
    const uint32_t d = LastDrainingSlot();
    const uint32_t r = ResumeSlot();
    const uint32_t w = FrameWaits ? WaitingSlot : none;
    RoadStart from;
    if (d != none && (r == none || d > r) && (w == none || d >= w)) {
      from.Fixed = from.Drain = true;
      from.Slot = d;
      // The frame added last is out by now, or it waits: nothing else is
      // pending for the strategies to finish.
      FramePending = 0;
      Executed = 0;
    } else if (w != none && (r == none || w > r)) {
      *Frame = WaitingFrame;
      FrameWaits = 0;
      FramePending = 1;
      Executed = 0;
      from.Fixed = true;
      from.Slot = w;
    }
    if (start) *start = askedStart;
    if (stop) *stop = askedStop;
    m = RESULT_FAILED;
    result = RunGetFrame(*this, output, start, stop, &m, &from);
    // The picture has been handed on: a later call without a new frame
    // gives the strategies a source without one.
    if (Frame) Frame->Y = nullptr;
    if (from.Empty) {
      // Everything it held is out: it starts afresh, like any strategy
      // switched back on.
      DrainingSlots &= ~(1u << d);
      OwingSlots &= ~(1u << d);
      Strategies[d]->Reset();
      continue;
    }
    if (result != RESULT_NEED_INPUT || !(DrainingSlots || FrameWaits)) break;
  }
  // Held frames or a waiting frame are still to come.
  if (result == RESULT_OK && (DrainingSlots || FrameWaits)) result = RESULT_MORE_OUTPUT;
  if (m == RESULT_QUEUED) {
    FramePending = 1;
  } else if (result != RESULT_NEED_INPUT && result != RESULT_MORE_OUTPUT) {
    Executed = 0;
    FramePending = 0;
  }
  if (CallbackFn && CallbackUser) {
    result = CallbackFn(CALLBACK_RELEASE_SIDE_INFO, &FrameSideInfo, nullptr, nullptr);
  }
  if (Status.PerformanceProfile && result != RESULT_NEED_INPUT) {
    Status.FrameDone();
    const uint32_t count = Count < kMaxStrategies ? Count : kMaxStrategies;
    for (uint32_t i = 0; i < count; ++i) {
      IStrategy* s = Strategies[i];
      if (!IsActive(s)) continue;
      ParamRecord settings = {};
      if (s->GetParam(&settings) == RESULT_OK) Status.ReportMethod(i, &settings);
    }
  }
  return result;
}

}  // namespace TalZorvex
