// The strategy chain: the filters of one engine in their running order, the
// workers that run them band by band, and the state that the frame roads
// share between AddFrame and GetFrame.
#pragma once

#include <cstdint>

#include "chain/frame_records.h"
#include "chain/strategy.h"
#include "chain/strategy_factory.h"
#include "chain/tal_unknown.h"
#include "chain/zorvex_thread.h"
#include "zorvex.h"

#include "diag/zorvex_status.h"

namespace TalZorvex {

// The bit of a strategy slot in the chain's sets of slots (RunningSlots,
// OwingSlots, DrainingSlots): kMaxStrategies fits a 32-bit word.
constexpr uint32_t SlotBit(uint32_t slot) { return 1u << slot; }
static_assert(kMaxStrategies <= 32, "a set of slots is one 32-bit word");

class CStrategyChain : public CTalUnknown {
 public:
  // *error receives 0.
  CStrategyChain(uint32_t threads, int32_t* error);
  // Uninitialises everything, then closes the reporter.
  ~CStrategyChain() override;

  // Lifecycle (strategy_chain.cpp).
  int32_t Init(const InitParams* params);
  int32_t Uninit();
  int32_t Reset();

  // Frame roads (add_frame.cpp, get_frame.cpp).
  int32_t AddFrame(PlaneSet* input, int64_t start, int64_t stop);
  int32_t GetFrame(PlaneSet* output, int64_t* start, int64_t* stop);
  // Draws one side of the split view into the output planes: side 0 the
  // unprocessed source, 1 the processed picture; width and height are the
  // picture's, pitchY and pitchUV the strides of y and u, v.
  void ComposeSplitView(uint32_t side, uint32_t width, uint32_t height, const uint8_t* y,
                        const uint8_t* u, const uint8_t* v, uint32_t pitchY, uint32_t pitchUV,
                        PlaneSet* output);
  // Copies rows x bytesPerRow bytes between two planes; a null source copies
  // nothing.
  static void CopyFramePlane(const uint8_t* src, uint32_t rows, uint8_t* dst, int32_t dstPitch,
                             int32_t srcPitch, uint32_t bytesPerRow);

  // Feature parameters and configuration (chain_config.cpp).
  int32_t SetParam(uint32_t feature, const ParamRecord* record);
  int32_t GetParam(uint32_t feature, ParamRecord* out);
  // 1 when the change needs a configuration before the next frame.
  uint32_t ApplyFeature(uint32_t feature, uint32_t enable, uint32_t level, uint32_t extra);
  // 1 when method holds the method that answers the feature's read-back.
  static uint32_t FeatureCoversMethod(uint32_t feature, uint32_t method);
  // Resolves the rules between methods, initialises what was switched on and
  // finds the split point; called by AddFrame when Reconfigure is set.
  int32_t Configure();
  // A configuration that stops at a failing strategy still leaves the
  // counters describing the chain as it stands; returns result.
  int32_t EndConfigureEarly(int32_t result);
  // Sets SplitIndex, BeforeSplit and ActiveCount for active strategies.
  void FindSplitPoint(uint32_t active);

  // Control calls (chain_control.cpp).
  int32_t Control(uint32_t id, void* in, void* out);

  IStrategy* Strategies[kMaxStrategies] = {};
  uint32_t FeatureMask = 0;   // public feature bits switched on
  uint32_t ActiveCount = 0;   // strategies enabled and initialised after the last configuration
  uint32_t RunningSlots = 0;  // SlotBit(i): slot i ran after the last configuration
  uint32_t Executed = 0;      // strategies the add-frame road ran for the pending frame
  uint32_t BeforeSplit = 0;   // active strategies before the split point
  uint32_t SplitIndex = 0;    // slot of the split-point strategy
  uint32_t Count = 0;         // slots that BuildChain filled
  uint32_t MethodMask = 0;    // default method mask of the built chain
  FrameDesc* Frame = nullptr; // the pending frame
  uint32_t FramePending = 0;
  uint32_t Reconfigure = 0;   // configure at the next AddFrame
  uint32_t CopyInput = 0;     // AddFrame copies the input luma before the strategies run
  BandRect* SrcBands = nullptr;  // one source-size band per worker
  BandRect* DstBands = nullptr;  // one destination-size band per worker
  uint32_t Threads = 0;          // workers; Init may lower it for short pictures, for good
  ZorvexCallbackFn CallbackFn = nullptr;
  void* CallbackUser = nullptr;
  ::FrameSideInfo FrameSideInfo = {};  // filled per frame by the host callback
  InitParams* Params = nullptr;        // the chain's copy of the host's block
  FormatDesc* SrcFmt = nullptr;        // &Params->Source while Params exists
  FormatDesc* DstFmt = nullptr;        // &Params->Destination while Params exists
  uint8_t* InputCopy = nullptr;        // copy of the input luma
  uint32_t SplitMode = SPLIT_OFF;
  CZorvexThread* Workers[kMaxWorkers] = {};
  // Workers 0 to WorkersReady-1 were created, started and marked idle by the
  // last Init. The frame roads run only while it equals Threads: an Init
  // that failed while making workers leaves fewer, and nothing may wait on a
  // worker that does not exist or never started.
  uint32_t WorkersReady = 0;
  int32_t LastAddResult = 0;
  // SlotBit(i): the temporal strategy at slot i delivered a frame, said
  // another follows, and still owes it. Doublers can stand in series (the
  // frame-rate doubler, then 2D-to-3D), so several may owe at once.
  uint32_t OwingSlots = 0;
  // The slot the next GetFrame resumes at: the last owing strategy that
  // still runs, whose frame must come out before an earlier one makes a new
  // one; kMaxStrategies when none owes (one switched off since owes
  // nothing).
  uint32_t ResumeSlot() const {
    for (uint32_t i = kMaxStrategies; i-- > 0;) {
      const IStrategy* s = (OwingSlots & SlotBit(i)) ? Strategies[i] : nullptr;
      if (s && s->Enabled && s->Initialised) return i;
    }
    return kMaxStrategies;
  }
  // SlotBit(i): the temporal strategy at slot i was switched off while it ran.
  // What it still holds comes out first, as its own drain gives it, and
  // then it is reset; later frames pass it by.
  uint32_t DrainingSlots = 0;
  // The last slot of DrainingSlots; kMaxStrategies when none.
  uint32_t LastDrainingSlot() const {
    for (uint32_t i = kMaxStrategies; i-- > 0;) {
      if (DrainingSlots & SlotBit(i)) return i;
    }
    return kMaxStrategies;
  }
  // A pending frame that has not yet reached a switched-off strategy's slot
  // waits here until that strategy's held frames, which are older, are
  // out; GetFrame then runs it from WaitingSlot on. AddFrame stores a frame
  // here unprocessed while DrainingSlots is set.
  FrameDesc WaitingFrame = {};
  uint32_t WaitingSlot = 0;
  uint32_t FrameWaits = 0;
  // Keeps OwingSlots after a temporal strategy's merged result.
  void NoteTemporalResult(uint32_t slot, const IStrategy* s, int32_t merged) {
    if (!(s->Method & METHOD_TEMPORAL_MASK) || slot >= kMaxStrategies) return;
    if (merged == RESULT_MORE_OUTPUT) {
      OwingSlots |= SlotBit(slot);
    } else {
      OwingSlots &= ~SlotBit(slot);
    }
  }
  PlaneSet OwnOutput = {};     // output buffer lent to a host that gives none
  PlaneSet DefaultInput = {};  // used by AddFrame when the host's Y is null
  CZorvexStatus Status;  // performance reporter
};

}  // namespace TalZorvex
