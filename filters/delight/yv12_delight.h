// The lighting curve: worker 0 builds the frame's luma histogram and asks the
// enhancer library for the curve, then every worker maps its band through
// the library's tables.
#pragma once

#include <cstddef>
#include <cstdint>

#include "chain/strategy.h"
#include "filters/common/worker_gate.h"
#include "platform/module.h"
#include "siblings/enhancer/enhancer_library.h"

namespace TalZorvex {

// The strength the library gets for each level (level mod 5).
extern const int32_t kDelightStrength[5];

// The enhancer library as held by one strategy.
struct EnhancerLibrary {
  bool Loaded = false;  // the module is held and, once resolved, every entry was found
  platform::ModuleHandle Module = nullptr;
};

class CYV12Delight : public IStrategy {
 public:
  explicit CYV12Delight(uint32_t method);
  ~CYV12Delight() override;

  // 2 when the library is missing or cannot run here, -1 when it lacks an
  // entry point or refuses to start, -3 when memory runs out.
  int32_t Init(const InitParams* params) override;
  int32_t Uninit() override;
  int32_t Process(uint32_t split, FrameDesc* src, FrameDesc* dst, BandRect* srcBand,
                  BandRect* dstBand, uint32_t worker) override;
  int32_t SetParam(const ParamRecord* record) override;
  int32_t Reset() override;
  int32_t Notify(uint32_t id, void* data) override;

  VXE_InitEnhancerFn InitEnhancer = nullptr;
  VXE_UninitEnhancerFn UninitEnhancer = nullptr;
  VXE_ResetEnhancerFn ResetEnhancer = nullptr;
  VXE_VideoEnhancerFn VideoEnhancer = nullptr;
  EnhancerLibrary* Library = nullptr;
  uint32_t EnhancerHandle = 0;
  EnhancerParams* Params = nullptr;
  uint8_t* OwnFrame = nullptr;
  uint32_t CachedLevel = 2;
  // The stop flag, the worker count and the 16 worker events.
  WorkerGate Gate;

 private:
  void ReleaseLibrary();
  void FreeRecords();
  int32_t MakeRecords(uint32_t width, uint32_t height);
  void ApplyLevel(uint32_t index);

  uint32_t width_ = 0;
  uint32_t height_ = 0;
  size_t ownFrameBytes_ = 0;
  // Worker 0's answer for the frame, read by the others once released.
  int32_t frameResult_ = 0;
};

// Test hook: the function that loads the enhancer library (null: the
// ordinary sibling loader). Returns the loader it replaced.
using EnhancerLoader = platform::ModuleHandle (*)();
EnhancerLoader ReplaceEnhancerLoaderForTesting(EnhancerLoader loader);

}  // namespace TalZorvex
