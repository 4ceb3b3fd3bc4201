// The frame-rate up-converter: every input gives a copy of the input before
// it and the frame between the two, made by motion-compensated
// interpolation, a blend or a repeat as the estimator judges the pair. The
// output runs one input behind; 5 says another output follows without input.
#pragma once

#include <cstdint>

#include "chain/strategy.h"
#include "temporal/fru/mv_interpolate.h"

namespace TalZorvex {

class CYV12FRU : public IStrategy, public MVInterpolate {
 public:
  CYV12FRU();
  ~CYV12FRU() override;

  // Builds the machinery at the destination size; -2 for a null block or an
  // unusable size, -3 when an allocation fails.
  int32_t Init(const InitParams* params) override;
  int32_t Uninit() override;
  // The whole frame on worker 0; the other workers return 0.
  int32_t Process(uint32_t split, FrameDesc* src, FrameDesc* dst, BandRect* srcBand,
                  BandRect* dstBand, uint32_t worker) override;
  int32_t SetParam(const ParamRecord* record) override;
  // The next input starts a new sequence.
  int32_t Reset() override;
  int32_t Notify(uint32_t id, void* data) override;

  uint32_t Phase = 0;  // the next output of the newest input
  uint32_t Owed = 0;   // outputs owed for the newest input; 0 once drained
  int64_t PrevStart = 0;
  int64_t PrevStop = 0;
  int64_t CurStart = 0;
  int64_t CurStop = 0;
  int64_t LastStop = 0;  // the next output's start
  int32_t OutputCount = 0;
  uint8_t* OwnFrame = nullptr;  // Width x Height x 3/2, when no planes are lent

 private:
  void FreeOwnFrame();
  void RestartSequence();
  // The steps of Process.
  void CompleteDestination(const FrameDesc& src, FrameDesc& dst) const;
  int32_t LendOwnFrame(FrameDesc& dst);
  int32_t TakeInput(const FrameDesc& src);
  void TimeOutput(FrameDesc& dst);
};

}  // namespace TalZorvex
