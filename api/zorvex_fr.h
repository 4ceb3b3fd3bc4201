// The engine object behind IZorvexAccess: one strategy chain and the lock
// that serialises the host's calls on it.
#pragma once

#include <cstdint>

#include "chain/strategy_chain.h"
#include "platform/sync.h"
#include "zorvex.h"

namespace TalZorvex {

// The worker count an engine runs with: odd counts rounded up, then held
// between 2 and 16 (unsigned arithmetic, so 0xFFFFFFFF wraps to 0 and gives 2).
uint32_t NormaliseThreadCount(uint32_t threads);

class CZorvexFr : public IZorvexAccess {
 public:
  // threads 0 means one worker per processor. *error receives 0, -4 for a
  // processor without MMX, SSE and SSE2 or without a processor count, -3
  // when the chain cannot be allocated; the object then has no chain and
  // answers every call as an engine without one.
  CZorvexFr(uint32_t threads, int32_t* error);
  ~CZorvexFr() override;

  int32_t Init(uint32_t flags, InitParams* params) override;
  int32_t Uninit(uint32_t flags) override;
  int32_t Reset(uint32_t ignored) override;
  int32_t AddFrame(PlaneSet* input, int64_t start, int64_t stop) override;
  int32_t GetFrame(PlaneSet* output, int64_t* start, int64_t* stop) override;
  int32_t GetParam(uint32_t feature, ParamRecord* out) override;
  int32_t SetParam(uint32_t feature, ParamRecord* in) override;
  int32_t Control(uint32_t id, void* in, void* out) override;

  CStrategyChain* Chain = nullptr;
  uint32_t Threads = 0;
  platform::CriticalSection Lock;
  // Frame roads running on the thread that holds the lock. The lock lets
  // the host callback call in again; while a road runs, the calls that
  // would tear down or reset the chain under it are refused with -2.
  uint32_t RoadsRunning = 0;
};

}  // namespace TalZorvex
