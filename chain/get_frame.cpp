// The get-frame road: finishes the pending frame with the strategies from the
// split point on, lending the host's output planes to the strategies that
// write them last, and delivers the picture into the host's planes.
#include <algorithm>
#include <cstring>
#include <optional>

#include "chain/band_jobs.h"
#include "chain/strategy_chain.h"
#include "platform/memory.h"

namespace TalZorvex {

namespace {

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
  const uint32_t copyW = std::min(srcW, dstW);
  const uint32_t copyH = std::min(srcH, dstH);
  CStrategyChain::CopyFramePlane(src, copyH, dst, static_cast<int32_t>(dstPitch),
                                 static_cast<int32_t>(srcPitch), copyW);
  if (copyW < dstW) {
    for (uint32_t row = 0; row < copyH; ++row) {
      std::memset(dst + size_t{row} * dstPitch + copyW, cleared, dstW - copyW);
    }
  }
  for (uint32_t row = copyH; row < dstH; ++row) {
    std::memset(dst + size_t{row} * dstPitch, cleared, dstW);
  }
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

// One run of the get-frame road: the host's request, what the run decides
// before its first strategy, and the pictures it hands from one strategy to
// the next.
struct GetFrameRun {
  PlaneSet* Out = nullptr;
  int64_t* Start = nullptr;
  int64_t* Stop = nullptr;
  RoadStart* From = nullptr;
  int32_t* Merged = nullptr;  // the combined result of the strategy run last

  bool Flush = false;   // a drain: every active strategy gives up what it holds
  bool Resume = false;  // the run resumes at a strategy that owes a frame
  uint32_t ResumeSlot = kMaxStrategies;
  bool SizesEqual = false;
  bool PlanarDst = false;
  bool SideBySideEqual = false;  // the side-by-side view of equal sizes: nothing is lent
  uint32_t Count = 0;            // slots the run walks
  uint32_t FirstSlot = 0;
  uint32_t Remaining = 0;        // strategies the run is to run
  // Pictures have the destination's size from this slot on.
  uint32_t FirstScaled = kMaxStrategies;

  FrameDesc Src = {};
  FrameDesc Dst = {};
  uint32_t Ran = 0;  // strategies run so far
  // A drain ends only when every temporal strategy is empty: one that has
  // nothing left does not keep the others from delivering theirs.
  bool DrainTemporal = false;
  bool DrainDelivered = false;
};

// The unprocessed source that the split view shows beside the picture.
struct SplitViewSource {
  FormatDesc Geometry = {};
  PlaneSet Planes = {};
};

// Every active strategy runs, and the switched-off one asked for what it
// still holds.
bool RunsInThisCall(const CStrategyChain& c, const RoadStart& from, uint32_t slot) {
  const IStrategy* s = c.Strategies[slot];
  return IsActive(s) || (from.Drain && slot == from.Slot && s && s->Initialised);
}

// Decides whether the run drains the chain or resumes at a strategy that
// owes a frame; a run from a fixed slot does neither.
void DecideRunKind(const CStrategyChain& c, GetFrameRun* run) {
  // A drain asked for while a frame is still pending finishes that frame
  // first: the strategies before the split point have already run on it.
  const bool pendingPicture = c.FramePending && c.Frame && c.Frame->Y;
  const bool fixed = run->From->Fixed;
  run->Flush = !fixed && run->Start && *run->Start == TIMESTAMP_FLUSH && !pendingPicture;
  // A temporal strategy that delivered a frame and said another follows is
  // asked for what it owes once the pending frame is out, on a drain too.
  run->ResumeSlot = c.ResumeSlot();
  run->Resume = !fixed && !pendingPicture && run->ResumeSlot < c.Count;
}

// Initialised, every worker ready, and the counters of the pending frame in
// line with the configuration.
bool ChainReadyToFinish(const CStrategyChain& c) {
  return c.Threads != 0 && c.SrcFmt && c.DstFmt && c.Frame && c.WorkersReady == c.Threads &&
         !(c.ActiveCount > 0 && c.Executed >= c.ActiveCount) &&
         !(c.Count > 0 && c.BeforeSplit >= c.Count);
}

// Pictures reach the destination's size at the first active scaler; only
// strategies from there on (and the output converter, which writes the
// destination format) may be lent the host's planes.
uint32_t FirstScaledSlot(const CStrategyChain& c, bool sizesEqual, uint32_t count) {
  if (sizesEqual) return 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (IsActive(c.Strategies[i]) && (c.Strategies[i]->Method & METHOD_SCALING_MASK)) return i;
  }
  return kMaxStrategies;
}

// Plans the strategies' run: the pictures it starts from, its first slot,
// how many strategies it runs and where pictures take the destination's
// size.
void PlanRun(const CStrategyChain& c, GetFrameRun* run) {
  const FormatDesc& df = *c.DstFmt;
  const RoadStart& from = *run->From;
  run->SizesEqual = c.SrcFmt->Width == df.Width && c.SrcFmt->Height == df.Height;
  run->PlanarDst = df.Format == FORMAT_PLANAR420;
  run->SideBySideEqual = c.SplitMode == SPLIT_SIDE_BY_SIDE && run->SizesEqual;
  run->Count = std::min(c.Count, kMaxStrategies);

  run->Src = *c.Frame;
  run->Dst = {};
  if (run->Start) run->Dst.Start = *run->Start;
  if (from.Drain) run->Dst.Start = TIMESTAMP_FLUSH;

  run->FirstSlot = c.ActiveCount > 0 ? c.SplitIndex : c.Count;
  if (from.Fixed) {
    run->FirstSlot = from.Slot;
  } else if (run->Resume) {
    run->FirstSlot = run->ResumeSlot;
  } else if (run->Flush) {
    run->FirstSlot = 0;
  }
  // A drain runs every active strategy again, whatever the add-frame road ran.
  const uint32_t executed = run->Flush ? 0 : c.Executed;
  run->Remaining = c.ActiveCount > executed ? c.ActiveCount - executed : 0;
  if (run->Resume || from.Fixed) {
    run->Remaining = 0;
    for (uint32_t i = run->FirstSlot; i < run->Count; ++i) {
      run->Remaining += RunsInThisCall(c, from, i) ? 1 : 0;
    }
  }
  run->FirstScaled = FirstScaledSlot(c, run->SizesEqual, run->Count);
}

// The host's luma plane as the strategy's destination, unless the strategy
// reads that same plane as its source.
void LendLuma(const PlaneSet& out, const FormatDesc& df, const FrameDesc& src, FrameDesc* dst) {
  if (!out.Y || src.Y == out.Y) return;
  dst->Y = out.Y;
  dst->Width = df.Width;
  dst->Height = df.Height;
  dst->PitchY = df.Pitch;
}

// The host's chroma planes likewise; a packed destination has none.
void LendChroma(const PlaneSet& out, const FormatDesc& df, bool planarDst, const FrameDesc& src,
                FrameDesc* dst) {
  if (!planarDst || !out.U || !out.V || src.U == out.U || src.V == out.V) return;
  dst->U = out.U;
  dst->V = out.V;
  dst->PitchUV = df.Pitch / 2;
}

// Lends the host's output planes to the strategies that write them last, so
// that they write straight into them: the chroma to the first of several
// strategies, luma and chroma to the last one. A plane is lent only where
// the strategy's output has the destination's size.
void LendOutputPlanes(const CStrategyChain& c, const IStrategy& s, uint32_t slot,
                      GetFrameRun* run) {
  if (slot < run->FirstScaled && !IsOutputConverter(&s)) return;
  const PlaneSet& out = *run->Out;
  const FormatDesc& df = *c.DstFmt;
  const bool writesLuma = (s.OutputPlanes & OUTPUT_PLANE_LUMA) != 0;
  const bool writesChroma = (s.OutputPlanes & OUTPUT_PLANE_CHROMA) != 0;
  if (run->Ran == 0 && run->Remaining > 1) {
    if (writesChroma && !run->SideBySideEqual) {
      LendChroma(out, df, run->PlanarDst, run->Src, &run->Dst);
    }
  } else if (run->Ran == run->Remaining - 1) {
    if (writesLuma && !run->SideBySideEqual) LendLuma(out, df, run->Src, &run->Dst);
    if (writesChroma && c.SplitMode != SPLIT_SIDE_BY_SIDE) {
      LendChroma(out, df, run->PlanarDst, run->Src, &run->Dst);
    }
  }
}

// Writes the strategy's times back to the host and makes its picture the
// next strategy's source; a strategy that failed leaves the source as it
// was.
void HandPictureOn(GetFrameRun* run) {
  if (run->Start) *run->Start = run->Dst.Start;
  if (run->Stop) *run->Stop = run->Dst.Stop;
  if (*run->Merged >= 0) run->Src = run->Dst;
  // A strategy that had no input leaves nothing the next one should see,
  // not even planes lent to it.
  run->Dst = FrameDesc{};
  if (run->Start) run->Dst.Start = *run->Start;
  ++run->Ran;
}

// Runs the strategy at slot on every worker, one band each, and hands its
// picture on. Returns the result that ends the road with it, or nothing to
// go on with the next slot.
std::optional<int32_t> RunStrategy(CStrategyChain& c, uint32_t slot, GetFrameRun* run) {
  IStrategy* s = c.Strategies[slot];
  RoadStart& from = *run->From;
  int32_t& merged = *run->Merged;
  if (c.CallbackFn && (s->NotifyMask & NOTIFY_SIDE_INFO)) {
    const int32_t notified = s->Notify(NOTIFY_SIDE_INFO, &c.FrameSideInfo);
    if (notified < 0) return notified;
  }
  LendOutputPlanes(c, *s, slot, run);

  int32_t results[kMaxWorkers];
  const int32_t posted =
      RunBandJobs(c.Workers, c.Threads, s, &run->Src, &run->Dst, c.SrcBands, c.DstBands, results);
  if (posted < 0) return posted;
  const bool temporal = (s->Method & METHOD_TEMPORAL_MASK) != 0;
  merged = MergeGetFrameResults(results, c.Threads, temporal);
  if (from.Drain && slot == from.Slot) {
    // Its drain gives a frame per call (more output only says that more
    // follow) and anything else once it is empty; the host's times stay.
    if (merged != RESULT_OK && merged != RESULT_MORE_OUTPUT) {
      from.Empty = true;
      return RESULT_NEED_INPUT;
    }
  } else {
    c.NoteTemporalResult(slot, s, merged);
  }
  if (run->Flush && temporal) {
    run->DrainTemporal = true;
    run->DrainDelivered = run->DrainDelivered || merged >= 0;
  }
  if (s->NotifyMask & NOTIFY_FRAME_DONE) {
    const int32_t notified = s->Notify(NOTIFY_FRAME_DONE, nullptr);
    if (notified < 0) return notified;
  }
  HandPictureOn(run);

  if (merged == RESULT_NEED_INPUT) return RESULT_NEED_INPUT;
  // A strategy without an input picture is passed over, and so, on a
  // drain, is a temporal strategy with nothing left.
  if (merged < 0 && merged != RESULT_INVALID_ARG && !(run->Flush && temporal)) return merged;
  return std::nullopt;
}

// The split view needs the unprocessed source that matches the delivered
// frame, which only the stabiliser keeps; false when no view is drawn.
bool FindSplitViewSource(const CStrategyChain& c, const GetFrameRun& run, SplitViewSource* view) {
  const bool splitAsked = c.SplitMode == SPLIT_HALF || c.SplitMode == SPLIT_SIDE_BY_SIDE;
  const bool delivered = *run.Merged == RESULT_OK || *run.Merged == RESULT_MORE_OUTPUT;
  if (!run.SizesEqual || !splitAsked || !delivered) return false;
  for (uint32_t i = 0; i < run.Count; ++i) {
    IStrategy* s = c.Strategies[i];
    if (!IsActive(s) || !(s->Method & METHOD_STABILIZE)) continue;
    return s->GetSourceFrame(&view->Geometry, &view->Planes, 1) == RESULT_OK && view->Planes.Y;
  }
  return false;
}

// Copies into the host's planes what the strategies did not write there in
// place, fitted to the destination's size.
void CopyBackPlanes(const CStrategyChain& c, const GetFrameRun& run) {
  const FrameDesc& src = run.Src;
  PlaneSet* out = run.Out;
  const FormatDesc& df = *c.DstFmt;
  if (!src.Y || src.Y != out->Y) {
    std::memset(out->Aux, 0, sizeof(out->Aux));
    if (run.PlanarDst) {
      CopyPlaneFitted(src.Y, src.Width, src.Height, src.PitchY, out->Y, df.Width, df.Height,
                      df.Pitch, kClearedLuma);
    }
  }
  if (run.PlanarDst && (!src.U || src.U != out->U || src.V != out->V)) {
    std::memset(out->Aux, 0, sizeof(out->Aux));
    if (src.Y) {
      CopyPlaneFitted(src.U, src.Width / 2, src.Height / 2, src.PitchUV, out->U, df.Width / 2,
                      df.Height / 2, df.Pitch / 2, kClearedChroma);
      CopyPlaneFitted(src.V, src.Width / 2, src.Height / 2, src.PitchUV, out->V, df.Width / 2,
                      df.Height / 2, df.Pitch / 2, kClearedChroma);
    }
  }
}

// Draws the unprocessed source into the host's planes and, side by side,
// the processed picture beside it.
void DrawSplitView(CStrategyChain& c, const GetFrameRun& run, SplitViewSource* view) {
  const FrameDesc& src = run.Src;
  PlaneSet* out = run.Out;
  FormatDesc& geometry = view->Geometry;
  const PlaneSet& source = view->Planes;
  std::memset(out->Aux, 0, sizeof(out->Aux));
  if (run.PlanarDst) {
    c.ComposeSplitView(0, geometry.Width, geometry.Height, source.Y, source.U, source.V,
                       geometry.Pitch, geometry.Pitch / 2, out);
  }
  if (c.SplitMode != SPLIT_SIDE_BY_SIDE) return;
  if (src.Width) geometry.Width = src.Width;
  if (src.Height) geometry.Height = src.Height;
  if (src.PitchY) geometry.Pitch = src.PitchY;
  if (run.PlanarDst && src.Y) {
    c.ComposeSplitView(1, geometry.Width, geometry.Height, src.Y, src.U, src.V, geometry.Pitch,
                       src.PitchUV, out);
  }
}

// Puts the final picture into the host's planes: the split view where one
// is asked for, and every plane that no strategy wrote there in place.
void DeliverPicture(CStrategyChain& c, const GetFrameRun& run) {
  SplitViewSource view;
  const bool drawView = FindSplitViewSource(c, run, &view);
  // Side by side, the view covers the whole picture. In the half view the
  // copy-back comes first, so that it does not cover the view.
  if (!(drawView && c.SplitMode == SPLIT_SIDE_BY_SIDE)) CopyBackPlanes(c, run);
  if (drawView) DrawSplitView(c, run, &view);
}

// The developer's dumps: the input as it entered, kept by the add-frame
// road, and the picture delivered.
void DumpFrames(CStrategyChain& c, const PlaneSet& out, bool planarDst) {
  const FormatDesc& df = *c.DstFmt;
  c.Status.DumpSourceFrame();
  const uint8_t* outPlanes[3] = {out.Y, planarDst ? out.U : nullptr, planarDst ? out.V : nullptr};
  c.Status.DumpFrame(outPlanes, static_cast<int32_t>(df.Height), static_cast<int32_t>(df.Pitch),
                     1);
}

// One run of the road, before GetFrame's exit rules: returns the result and
// leaves the combined result of the strategy run last in *merged.
int32_t RunGetFrame(CStrategyChain& c, PlaneSet* out, int64_t* start, int64_t* stop,
                    int32_t* merged, RoadStart* from) {
  GetFrameRun run;
  run.Out = out;
  run.Start = start;
  run.Stop = stop;
  run.From = from;
  run.Merged = merged;
  DecideRunKind(c, &run);
  if (!from->Fixed && !c.FramePending && !run.Flush && !run.Resume) return RESULT_NEED_INPUT;
  if (!ChainReadyToFinish(c)) return RESULT_INVALID_ARG;
  // Should no strategy run, the road fails, unless the last AddFrame said
  // more output is pending.
  *merged = c.LastAddResult == RESULT_MORE_OUTPUT ? RESULT_MORE_OUTPUT : RESULT_FAILED;
  if (!out) return RESULT_INVALID_ARG;
  if (!out->Y) {
    const int32_t lent = LendOwnOutput(c, out);
    if (lent < 0) return lent;
  }
  if (from->Drain && !RunsInThisCall(c, *from, from->Slot)) {
    from->Empty = true;  // nothing there to hold a frame
    return RESULT_NEED_INPUT;
  }

  PlanRun(c, &run);
  for (uint32_t slot = run.FirstSlot; slot < run.Count; ++slot) {
    if (!RunsInThisCall(c, *from, slot)) continue;
    if (const std::optional<int32_t> end = RunStrategy(c, slot, &run)) return *end;
  }
  if (run.DrainTemporal && !run.DrainDelivered) return RESULT_FAILED;
  // A frame is still owed further up the chain.
  if (*merged == RESULT_OK && c.ResumeSlot() < run.Count) *merged = RESULT_MORE_OUTPUT;

  *c.Frame = run.Src;
  DeliverPicture(c, run);
  if (c.Status.PerformanceProfile && c.Status.Dump) DumpFrames(c, *out, run.PlanarDst);
  return *merged;
}

// While a switched-off strategy holds frames, the pending frame waits for
// its turn: frames held further down the chain than it has come are older
// and come out first.
void ParkPendingFrame(CStrategyChain& c) {
  if (!c.DrainingSlots || !c.FramePending || !c.Frame || !c.Frame->Y || c.FrameWaits) return;
  c.WaitingFrame = *c.Frame;
  c.WaitingSlot = c.ActiveCount > 0 ? c.SplitIndex : c.Count;
  c.FrameWaits = 1;
  c.Frame->Y = nullptr;
}

// Whatever stands furthest down the chain is oldest and comes out first:
// what a switched-off strategy holds, what an active one owes, or the
// waiting frame.
RoadStart ChooseRoadStart(CStrategyChain& c) {
  const uint32_t none = kMaxStrategies;
  const uint32_t draining = c.LastDrainingSlot();
  const uint32_t owing = c.ResumeSlot();
  const uint32_t waiting = c.FrameWaits ? c.WaitingSlot : none;
  RoadStart from;
  if (draining != none && (owing == none || draining > owing) &&
      (waiting == none || draining >= waiting)) {
    from.Fixed = from.Drain = true;
    from.Slot = draining;
    // The frame added last is out by now, or it waits: nothing else is
    // pending for the strategies to finish.
    c.FramePending = 0;
    c.Executed = 0;
  } else if (waiting != none && (owing == none || waiting > owing)) {
    *c.Frame = c.WaitingFrame;
    c.FrameWaits = 0;
    c.FramePending = 1;
    c.Executed = 0;
    from.Fixed = true;
    from.Slot = waiting;
  }
  return from;
}

// Runs the road from the oldest thing held on. A run in which a later
// strategy kept the frame back is followed by the next, so that nothing
// held is left behind it; a switched-off strategy found empty starts
// afresh, like any strategy switched back on.
int32_t RunOldestFirst(CStrategyChain& c, PlaneSet* out, int64_t* start, int64_t* stop,
                       int32_t* merged) {
  const int64_t askedStart = start ? *start : 0;
  const int64_t askedStop = stop ? *stop : 0;
  for (;;) {
    RoadStart from = ChooseRoadStart(c);
    if (start) *start = askedStart;
    if (stop) *stop = askedStop;
    *merged = RESULT_FAILED;
    const int32_t result = RunGetFrame(c, out, start, stop, merged, &from);
    // The picture has been handed on: a later call without a new frame
    // gives the strategies a source without one.
    if (c.Frame) c.Frame->Y = nullptr;
    if (from.Empty) {
      c.DrainingSlots &= ~SlotBit(from.Slot);
      c.OwingSlots &= ~SlotBit(from.Slot);
      c.Strategies[from.Slot]->Reset();
      continue;
    }
    if (result != RESULT_NEED_INPUT || !(c.DrainingSlots || c.FrameWaits)) return result;
  }
}

// A frame still held back, or one that said more follow, stays pending;
// anything else finishes it.
void SettlePendingFrame(CStrategyChain& c, int32_t merged, int32_t result) {
  if (merged == RESULT_QUEUED) {
    c.FramePending = 1;
  } else if (result != RESULT_NEED_INPUT && result != RESULT_MORE_OUTPUT) {
    c.Executed = 0;
    c.FramePending = 0;
  }
}

// The monitor's frame count and every active strategy's settings.
void ReportToMonitor(CStrategyChain& c) {
  c.Status.FrameDone();
  const uint32_t count = std::min(c.Count, kMaxStrategies);
  for (uint32_t i = 0; i < count; ++i) {
    IStrategy* s = c.Strategies[i];
    if (!IsActive(s)) continue;
    ParamRecord settings = {};
    if (s->GetParam(&settings) == RESULT_OK) c.Status.ReportMethod(i, &settings);
  }
}

}  // namespace

int32_t CStrategyChain::GetFrame(PlaneSet* output, int64_t* start, int64_t* stop) {
  ParkPendingFrame(*this);
  int32_t merged = RESULT_FAILED;
  int32_t result = RunOldestFirst(*this, output, start, stop, &merged);
  // Held frames or a waiting frame are still to come.
  if (result == RESULT_OK && (DrainingSlots || FrameWaits)) result = RESULT_MORE_OUTPUT;
  SettlePendingFrame(*this, merged, result);
  if (CallbackFn && CallbackUser) {
    result = CallbackFn(CALLBACK_RELEASE_SIDE_INFO, &FrameSideInfo, nullptr, nullptr);
  }
  if (Status.PerformanceProfile && result != RESULT_NEED_INPUT) ReportToMonitor(*this);
  return result;
}

}  // namespace TalZorvex
