#include "temporal/fru/fru_strategy.h"

#include <cstring>
#include <limits>

#include "chain/strategy_factory.h"
#include "platform/memory.h"

namespace TalZorvex {

namespace {

constexpr int64_t kTimeMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kTimeMin = std::numeric_limits<int64_t>::min();

// (stop - start) / parts truncated toward zero, as if in unbounded integers:
// a host may pass any two times, and their difference need not fit 64 bits.
// The magnitude is taken in unsigned arithmetic; the quotient fits whenever
// parts is 2 or more, and is held at the range otherwise.
int64_t SpanShare(int64_t start, int64_t stop, uint32_t parts) {
  const bool forward = stop >= start;
  const uint64_t span = forward ? static_cast<uint64_t>(stop) - static_cast<uint64_t>(start)
                                : static_cast<uint64_t>(start) - static_cast<uint64_t>(stop);
  const uint64_t share = span / parts;
  constexpr uint64_t kMaxShare = static_cast<uint64_t>(kTimeMax);
  if (forward) return share > kMaxShare ? kTimeMax : static_cast<int64_t>(share);
  return share > kMaxShare ? kTimeMin : -static_cast<int64_t>(share);
}

// time + offset, held at the ends of the range instead of wrapping. The
// outputs add a half span to that span's own start, which stays inside the
// span; the hold keeps any other sum from wrapping.
int64_t AddTime(int64_t time, int64_t offset) {
  if (offset > 0 && time > kTimeMax - offset) return kTimeMax;
  if (offset < 0 && time < kTimeMin - offset) return kTimeMin;
  return time + offset;
}

}  // namespace

CYV12FRU::CYV12FRU() { Method = METHOD_FRAME_RATE_UP; }

CYV12FRU::~CYV12FRU() { FreeOwnFrame(); }

void CYV12FRU::FreeOwnFrame() {
  platform::AlignedFree(OwnFrame);
  OwnFrame = nullptr;
}

int32_t CYV12FRU::Init(const InitParams* params) {
  OutputPlanes = OUTPUT_PLANE_LUMA | OUTPUT_PLANE_CHROMA;
  if (!params) {
    Uninit();
    return RESULT_INVALID_ARG;
  }
  const FormatDesc& dest = params->Destination;
  if (dest.Width > 0x7FFF || dest.Height > 0x7FFF) {
    Uninit();
    return RESULT_INVALID_ARG;
  }
  const int32_t pitch = static_cast<int32_t>(dest.Pitch);
  // A new estimator expects a first picture, so the output sequence starts
  // over too; otherwise its first output would repeat a picture never loaded.
  Owed = Phase = 0;
  OutputCount = 0;
  return MVInterpolate::Init(static_cast<int32_t>(dest.Width), static_cast<int32_t>(dest.Height), pitch, pitch);
}

int32_t CYV12FRU::Uninit() {
  MVInterpolate::Uninit();
  FreeOwnFrame();
  return RESULT_OK;
}

int32_t CYV12FRU::SetParam(const ParamRecord* record) {
  if (!record) return RESULT_OK;
  if (record->Mask & PARAM_MASK_LEVEL) Level = static_cast<uint32_t>(record->Level);
  if (record->Mask & PARAM_MASK_EXTRA) Extra = static_cast<uint32_t>(record->Extra);
  return RESULT_OK;
}

void CYV12FRU::RestartSequence() {
  Owed = Phase = 0;
  OutputCount = 0;
  if (Estimator) Estimator->Reset();
}

int32_t CYV12FRU::Reset() {
  RestartSequence();
  return RESULT_OK;
}

int32_t CYV12FRU::Notify(uint32_t, void*) { return RESULT_OK; }

// Fields the caller left 0 come from the source; the flags say this
// strategy produced the frame.
void CYV12FRU::CompleteDestination(const FrameDesc& src, FrameDesc& dst) const {
  if (dst.Width == 0) dst.Width = src.Width;
  if (dst.Height == 0) dst.Height = src.Height;
  if (dst.PitchY == 0) dst.PitchY = src.Width;
  if (dst.PitchUV == 0) dst.PitchUV = src.PitchUV;
  dst.Flags = src.Flags | Method;
}

// Planes the caller did not lend are taken from the own frame, allocated on
// first need and cleared on every such call; the record then has the
// machinery's size.
int32_t CYV12FRU::LendOwnFrame(FrameDesc& dst) {
  const uint32_t lumaBytes = static_cast<uint32_t>(Width) * static_cast<uint32_t>(Height);
  const uint32_t frameBytes = lumaBytes * 3 / 2;
  if (!OwnFrame) {
    OwnFrame = static_cast<uint8_t*>(platform::AlignedAlloc(frameBytes ? frameBytes : 1));
    if (!OwnFrame) return RESULT_NO_MEMORY;
  }
  std::memset(OwnFrame, 0, frameBytes);
  if (!dst.Y) {
    dst.Y = OwnFrame;
    dst.PitchY = static_cast<uint32_t>(Width);
  }
  if (!dst.U) {
    dst.U = OwnFrame + lumaBytes;
    dst.V = dst.U + static_cast<int32_t>(lumaBytes) / 4;
    dst.PitchUV = static_cast<uint32_t>(Width / 2);
  }
  dst.Width = static_cast<uint32_t>(Width);
  dst.Height = static_cast<uint32_t>(Height);
  return RESULT_OK;
}

// Analyses a new input against the one before it and opens its outputs.
int32_t CYV12FRU::TakeInput(const FrameDesc& src) {
  // A picture smaller than the initialised size is not read past its planes.
  if (src.Width < static_cast<uint32_t>(Width) || src.Height < static_cast<uint32_t>(Height) ||
      src.PitchY < static_cast<uint32_t>(Width) || !src.U || !src.V) {
    return RESULT_INVALID_ARG;
  }
  const uint32_t chromaPitch = src.PitchUV ? src.PitchUV : src.PitchY / 2;
  if (chromaPitch < static_cast<uint32_t>(Width / 2)) return RESULT_INVALID_ARG;
  PrevStart = CurStart;
  PrevStop = CurStop;
  Mode = Estimator->EstimateFrame(src.Y, static_cast<int32_t>(src.PitchY), src.U, src.V,
                                  static_cast<int32_t>(chromaPitch));
  OutputsPerInput = Mode < 0 ? 1 : 2;
  Owed = static_cast<uint32_t>(OutputsPerInput);
  Phase = 0;
  CurStart = src.Start;
  CurStop = src.Stop;
  if (OutputCount == 0) LastStop = src.Start;
  return RESULT_OK;
}

// Each output starts where the last one stopped. The first covers half of its
// input; a copy of the newest input (the drain's) ends with it, the
// intermediate frame ends where the newest input starts, and a copy of the
// input before it covers its share of that input's span.
void CYV12FRU::TimeOutput(FrameDesc& dst) {
  dst.Start = LastStop;
  if (OutputCount == 0) {
    dst.Stop = AddTime(LastStop, SpanShare(CurStart, CurStop, 2));
  } else if (Phase > Owed) {
    dst.Stop = CurStop;
  } else if (Phase == Owed) {
    dst.Stop = CurStart;
  } else {
    dst.Stop = AddTime(LastStop, SpanShare(PrevStart, PrevStop, Owed));
  }
  LastStop = dst.Stop;
}

int32_t CYV12FRU::Process(uint32_t, FrameDesc* src, FrameDesc* dst, BandRect*, BandRect*,
                          uint32_t worker) {
  if (!src || !dst) return RESULT_INVALID_ARG;
  if (worker != 0) return RESULT_OK;
  if (!Estimator) return RESULT_FAILED;  // never initialised, or Init failed

  CompleteDestination(*src, *dst);
  if (!dst->Y || !dst->U) {
    const int32_t lent = LendOwnFrame(*dst);
    if (lent != RESULT_OK) return lent;
  }
  // Output planes narrower than the picture would be written past their rows.
  if (dst->PitchY < static_cast<uint32_t>(Width) || dst->PitchUV < static_cast<uint32_t>(Width / 2)) {
    return RESULT_INVALID_ARG;
  }
  OutPitchY = static_cast<int32_t>(dst->PitchY);
  OutPitchUV = static_cast<int32_t>(dst->PitchUV);

  // A picture offered while an output is still owed is neither analysed nor
  // kept.
  if (Owed <= Phase && src->Y) {
    const int32_t taken = TakeInput(*src);
    if (taken != RESULT_OK) return taken;
  }
  // With nothing owed, only a drain of a sequence that still owes its newest
  // input goes on: it delivers that input whole.
  bool draining = false;
  if (Owed <= Phase) {
    if (Owed == 0 || dst->Start != TIMESTAMP_FLUSH) return RESULT_FAILED;
    draining = true;
  }
  // The first two outputs of a sequence have no earlier frame to repeat.
  if (OutputCount < 2) ++Phase;
  RenderPhase(static_cast<int32_t>(Phase), dst->Y, dst->U, dst->V);
  ++Phase;
  TimeOutput(*dst);

  ++OutputCount;
  if (Phase < Owed) return RESULT_MORE_OUTPUT;
  if (Phase > Owed) Owed = 0;
  // The drain delivered the newest input whole: the next input starts a new
  // sequence instead of repeating it with times that run backwards.
  if (draining) RestartSequence();
  return RESULT_OK;
}

}  // namespace TalZorvex
