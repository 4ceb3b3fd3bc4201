// The interface of every filter that the chain runs, and its base part.
#pragma once

#include <cstdint>

#include "chain/frame_records.h"
#include "chain/tal_unknown.h"
#include "zorvex.h"

namespace TalZorvex {

// The most worker threads, and so bands, a chain runs; a strategy's
// per-worker state has this many slots.
constexpr uint32_t kMaxWorkers = 16;

// The fields that every strategy shares with the chain.
struct IStrategyBase {
  uint32_t Method = 0;        // the method bit this object serves
  uint32_t Position = 0;      // index in the chain's strategy array
  uint32_t Enabled = 0;       // nonzero: switched on
  uint32_t Level = 2;         // the host's level (unsigned)
  uint32_t Extra = 0;         // the host's extra value
  uint32_t OutputPlanes = 0;  // OUTPUT_PLANE_* bits it writes; 0: works in place
  uint32_t Format = FORMAT_PLANAR420;
  uint32_t Initialised = 0;   // nonzero after a successful Init
  uint32_t NotifyMask = 0;    // NOTIFY_* ids the chain sends
  uint32_t OutputSide = 0;    // 0: works on the source band, 1: the destination band
};

// OutputPlanes bits.
enum : uint32_t {
  OUTPUT_PLANE_LUMA = 0x1,
  OUTPUT_PLANE_CHROMA = 0x2,
};

class IStrategy : public CTalUnknown, public IStrategyBase {
 public:
  ~IStrategy() override = default;

  virtual int32_t Init(const InitParams* params) = 0;
  virtual int32_t Uninit() = 0;
  // Called on every worker at once, each with its own bands and index.
  virtual int32_t Process(uint32_t split, FrameDesc* src, FrameDesc* dst, BandRect* srcBand,
                          BandRect* dstBand, uint32_t worker) = 0;

  // Defaults, used wherever a strategy has nothing of its own.
  virtual int32_t SetParam(const ParamRecord* record);
  virtual int32_t GetParam(ParamRecord* out);
  virtual int32_t Reset();
  virtual int32_t Notify(uint32_t id, void* data);
  virtual int32_t GetSourceFrame(FormatDesc* geometryOut, PlaneSet* planesOut, uint32_t full);
  virtual int32_t GetInfo(const InitParams* params, ValidRect* out);
};

// A trace point: any number of words in, no effect.
template <typename... Words>
inline void TraceHook(Words...) {}

}  // namespace TalZorvex
