// Edge anti-aliasing: smooths jagged luma edges along their own direction,
// one band per worker; chroma passes through by pointer. One of the four
// methods of the clean-up set.
#pragma once

#include <cstdint>

#include "chain/strategy.h"
#include "filters/common/worker_scratch.h"

namespace TalZorvex {

class CYV12EdgeAA : public IStrategy {
 public:
  explicit CYV12EdgeAA(uint32_t method);
  ~CYV12EdgeAA() override;

  int32_t Init(const InitParams* params) override;
  int32_t Uninit() override;
  int32_t Process(uint32_t split, FrameDesc* src, FrameDesc* dst, BandRect* srcBand,
                  BandRect* dstBand, uint32_t worker) override;

  uint8_t* DirectionTable = nullptr;  // 512 x 512 codes, built at every Init
  // Per-worker planes; they grow when a later frame's band or pitch needs
  // more than the first one did.
  WorkerScratch WeightMap, CodeMap, WorkA, WorkB;
  uint8_t* OwnLuma = nullptr;  // width x height, pitch width

 private:
  uint32_t Width_ = 0, Height_ = 0;
};

}  // namespace TalZorvex
