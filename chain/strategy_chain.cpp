#include "chain/strategy_chain.h"

#include <cstring>
#include <new>

#include "diag/debug_profile.h"
#include "pixconv/pixel_conv.h"
#include "platform/memory.h"
#include "platform/sync.h"

namespace TalZorvex {

namespace {

// Bands are never cut thinner than this, so short pictures get fewer
// workers.
constexpr uint32_t kMinBandRows = 16;
// The largest picture, in bytes, that the chain takes: every buffer size and
// stride derived from a format then fits a signed 32-bit number.
constexpr uint64_t kMaxPictureBytes = 0x7FFFFFFF;

// A format the chain can work with: nothing zero that the band split or the
// buffers divide by or are sized from, rows that fit their pitch, and a
// picture whose size fits 32 bits.
bool FormatAcceptable(const FormatDesc& f) {
  if (f.Width == 0 || f.Height == 0) return false;
  const bool packed = f.Format == FORMAT_PACKED422;
  const uint64_t rowBytes = packed ? 2ull * f.Width : f.Width;
  if (f.Pitch < rowBytes) return false;
  const uint64_t lumaBytes = uint64_t{f.Pitch} * f.Height;
  return (packed ? lumaBytes : lumaBytes * 3 / 2) <= kMaxPictureBytes;
}

template <typename T>
T* AllocZeroed(size_t count) {
  void* p = platform::AlignedAlloc(sizeof(T) * count);
  if (p) std::memset(p, 0, sizeof(T) * count);
  return static_cast<T*>(p);
}

}  // namespace

CStrategyChain::CStrategyChain(uint32_t threads, int32_t* error) : Threads(threads) {
  InitPixelConv();
  if (error) *error = RESULT_OK;
  if (ReadDebugProfile(this) == 1 && Status.PerformanceProfile) {
    Status.Open();
    Status.ReportGeneral(Threads);
  }
}

CStrategyChain::~CStrategyChain() {
  Uninit();
  // The reporter's own destructor closes once more.
  if (Status.PerformanceProfile) Status.Close();
}

int32_t CStrategyChain::Init(const InitParams* params) {
  if (!params || Threads == 0 || Threads > kMaxWorkers) return RESULT_INVALID_ARG;
  if (!FormatAcceptable(params->Source) || !FormatAcceptable(params->Destination)) {
    return RESULT_INVALID_ARG;
  }
  // Always start from the constructed state, as the engine's own Uninit
  // before every Init guarantees; a direct second Init leaks nothing.
  Uninit();

  Frame = AllocZeroed<FrameDesc>(1);
  if (!Frame) return RESULT_INVALID_ARG;
  Params = AllocZeroed<InitParams>(1);
  if (!Params) return RESULT_INVALID_ARG;
  *Params = *params;
  SrcFmt = &Params->Source;
  DstFmt = &Params->Destination;

  const int32_t built = BuildChain(SrcFmt, DstFmt, Strategies, &Count, &MethodMask);
  if (built < 0) return built;

  SrcBands = AllocZeroed<BandRect>(Threads);
  DstBands = AllocZeroed<BandRect>(Threads);
  if (!SrcBands || !DstBands) return RESULT_NO_MEMORY;

  // Band split: every band but the last equally high and even, the last
  // taking the remaining rows; the destination bands follow the source's.
  const uint32_t srcW = SrcFmt->Width, srcH = SrcFmt->Height;
  const uint32_t dstW = DstFmt->Width, dstH = DstFmt->Height;
  uint32_t bands = Threads;
  uint32_t bandH = srcH / bands;
  if (bandH < kMinBandRows) {
    bands = (srcH / kMinBandRows) & ~1u;
    if (bands <= 1) bands = 1;
    bandH = srcH / bands;
    Threads = bands;  // stays lowered for later Inits of this chain
  }
  bandH &= ~1u;
  const uint32_t dstBandH = static_cast<uint32_t>(uint64_t{bandH} * dstH / srcH) & ~1u;

  for (uint32_t i = 0; i < bands; ++i) {
    const bool last = i + 1 == bands;
    SrcBands[i] = {0, i * bandH, srcW, last ? srcH : i * bandH + bandH};
    DstBands[i] = {0, i * dstBandH, dstW, last ? dstH : i * dstBandH + dstBandH};
    int32_t error = RESULT_OK;
    CZorvexThread* worker = new (std::nothrow) CZorvexThread(i, &error);
    if (!worker) return RESULT_NO_MEMORY;
    Workers[i] = worker;
    // Idle, also when its thread did not start: a hand-off then finds the
    // token and is refused by PostJob instead of waiting for ever.
    platform::SetEvent(worker->ReadyEvent);
    if (error < 0) return error;
    WorkersReady = i + 1;
  }
  return RESULT_OK;
}

int32_t CStrategyChain::Uninit() {
  FeatureMask = ActiveCount = Executed = BeforeSplit = SplitIndex = RunningSlots = 0;
  Count = MethodMask = FramePending = Reconfigure = CopyInput = 0;
  OwingSlots = DrainingSlots = FrameWaits = 0;
  WorkersReady = 0;
  // Every worker is stopped and joined before any strategy it may call is
  // released.
  for (CZorvexThread*& worker : Workers) {
    delete worker;
    worker = nullptr;
  }
  for (IStrategy*& s : Strategies) {
    if (s) s->Release();
    s = nullptr;
  }
  platform::AlignedFree(OwnOutput.Y);
  OwnOutput = PlaneSet{};
  platform::AlignedFree(Frame);
  Frame = nullptr;
  platform::AlignedFree(Params);
  Params = nullptr;
  SrcFmt = DstFmt = nullptr;
  platform::AlignedFree(SrcBands);
  SrcBands = nullptr;
  platform::AlignedFree(DstBands);
  DstBands = nullptr;
  platform::AlignedFree(InputCopy);
  InputCopy = nullptr;
  return RESULT_OK;
}

int32_t CStrategyChain::Reset() {
  int32_t result = RESULT_OK;
  const uint32_t slots = Count < kMaxStrategies ? Count : kMaxStrategies;
  for (uint32_t i = 0; i < slots; ++i) {
    IStrategy* s = Strategies[i];
    const bool draining = (DrainingSlots & SlotBit(i)) != 0;
    if (s && (s->Enabled || draining) && s->Initialised) result = s->Reset();
  }
  // A reset strategy owes nothing, and one switched off holds nothing more;
  // a frame waiting behind them runs at the next GetFrame.
  OwingSlots = DrainingSlots = 0;
  return result;
}

}  // namespace TalZorvex
