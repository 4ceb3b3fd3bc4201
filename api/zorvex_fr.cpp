/*
 * Puts a lock and an exception barrier between the host and the strategy chain. The constructor
 * checks the processor, settles the worker count and builds the chain, and the calls then forward
 * to it under the lock. AddFrame and GetFrame raise RoadsRunning while the chain works, and Init,
 * Uninit and Reset refuse while it is not zero, which covers a callback that calls in again on the
 * same thread.
 */
#include "api/zorvex_fr.h"

#include <new>

#include "api/no_throw.h"
#include "chain/processor_probe.h"

namespace TalZorvex {

namespace {
constexpr uint32_t kMinThreads = 2;
constexpr uint32_t kMaxThreads = 16;
}  // namespace

// Rounding comes before the bounds: 5 gives 6, and 17 gives 18, which is then held at 16. Both
// bounds are even, so the result is even too.
uint32_t NormaliseThreadCount(uint32_t threads) {
  if (threads & 1) threads += 1;
  if (threads <= kMinThreads) return kMinThreads;
  if (threads >= kMaxThreads) return kMaxThreads;
  return threads;
}

CZorvexFr::CZorvexFr(uint32_t threads, int32_t* error) : Threads(threads) {
  int32_t code = RESULT_OK;
  if (!HasMmxSseSse2()) {
    code = RESULT_UNSUPPORTED;
  } else {
    if (Threads == 0) Threads = GetProcessorCount();
    if (Threads == 0) {
      code = RESULT_UNSUPPORTED;
    } else {
      Threads = NormaliseThreadCount(Threads);
      code = NoThrow([&] {
        int32_t chainCode = RESULT_OK;
        // The chain reports its own failure through chainCode and stays allocated then; only a
        // failed allocation leaves Chain null.
        Chain = new (std::nothrow) CStrategyChain(Threads, &chainCode);
        return Chain ? chainCode : RESULT_NO_MEMORY;
      });
    }
  }
  if (error) *error = code;
}

CZorvexFr::~CZorvexFr() {
  delete Chain;
  Chain = nullptr;
}

int32_t CZorvexFr::Init(uint32_t flags, InitParams* params) {
  if (!Chain) return RESULT_FAILED;
  // A second Init replaces the first one's state; the lock is free between
  // the two steps.
  const int32_t cleared = Uninit(flags);
  if (cleared < 0) return cleared;
  platform::ScopedLock hold(Lock);
  // Without the engine flag Uninit has done nothing above, so a refused Init leaves the earlier
  // state in place.
  if (!(flags & INIT_FLAG_ENGINE)) return RESULT_FAILED;
  if (RoadsRunning) return RESULT_INVALID_ARG;
  return NoThrow([&] { return Chain->Init(params); });
}

int32_t CZorvexFr::Uninit(uint32_t flags) {
  if (!Chain) return RESULT_OK;
  platform::ScopedLock hold(Lock);
  if (!(flags & INIT_FLAG_ENGINE)) return RESULT_OK;
  if (RoadsRunning) return RESULT_INVALID_ARG;
  Chain->Uninit();
  return RESULT_OK;
}

int32_t CZorvexFr::Reset(uint32_t) {
  platform::ScopedLock hold(Lock);
  if (!Chain) return RESULT_OK;
  if (RoadsRunning) return RESULT_INVALID_ARG;
  return NoThrow([&] { return Chain->Reset(); });
}

int32_t CZorvexFr::AddFrame(PlaneSet* input, int64_t start, int64_t stop) {
  platform::ScopedLock hold(Lock);
  if (!Chain) return RESULT_FAILED;
  // NoThrow turns an exception into a result code, so the matching decrement is reached on failure
  // too; a count left raised would block Init, Uninit and Reset for good.
  ++RoadsRunning;
  const int32_t result = NoThrow([&] { return Chain->AddFrame(input, start, stop); });
  --RoadsRunning;
  return result;
}

int32_t CZorvexFr::GetFrame(PlaneSet* output, int64_t* start, int64_t* stop) {
  platform::ScopedLock hold(Lock);
  if (!Chain) return RESULT_FAILED;
  ++RoadsRunning;
  const int32_t result = NoThrow([&] { return Chain->GetFrame(output, start, stop); });
  --RoadsRunning;
  return result;
}

int32_t CZorvexFr::GetParam(uint32_t feature, ParamRecord* out) {
  platform::ScopedLock hold(Lock);
  return Chain ? NoThrow([&] { return Chain->GetParam(feature, out); }) : RESULT_FAILED;
}

int32_t CZorvexFr::SetParam(uint32_t feature, ParamRecord* in) {
  platform::ScopedLock hold(Lock);
  return Chain ? NoThrow([&] { return Chain->SetParam(feature, in); }) : RESULT_FAILED;
}

int32_t CZorvexFr::Control(uint32_t id, void* in, void* out) {
  platform::ScopedLock hold(Lock);
  return Chain ? NoThrow([&] { return Chain->Control(id, in, out); }) : RESULT_OK;
}

}  // namespace TalZorvex
