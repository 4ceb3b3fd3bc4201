// The chain's denoiser. METHOD_DENOISE_SPATIAL smooths each band's luma
// with a sigma filter and puts the unfiltered picture back where the
// neighbourhood is busy; METHOD_DENOISE_TEMPORAL is a motion-compensated
// recursive filter on all three planes: worker 0 prefilters the frame and
// estimates a 16x16 motion field against the previous result, then every
// worker blends its band's blocks with the moved history and mixes the
// result with the input by strength.
#pragma once

#include <cstddef>
#include <cstdint>

#include "chain/strategy.h"
#include "filters/common/block_motion.h"
#include "filters/common/filter_frames.h"
#include "filters/common/worker_gate.h"
#include "filters/common/worker_scratch.h"

namespace TalZorvex {

class CYV12Denoise : public IStrategy {
 public:
  // method: METHOD_DENOISE_SPATIAL or METHOD_DENOISE_TEMPORAL.
  explicit CYV12Denoise(uint32_t method);
  ~CYV12Denoise() override;

  int32_t Init(const InitParams* params) override;
  int32_t Uninit() override;
  int32_t Process(uint32_t split, FrameDesc* src, FrameDesc* dst, BandRect* srcBand,
                  BandRect* dstBand, uint32_t worker) override;
  int32_t SetParam(const ParamRecord* record) override;
  int32_t Reset() override;
  int32_t Notify(uint32_t id, void* data) override;

  // The temporal strength of each level (level mod 5).
  static constexpr uint32_t kStrengths[5] = {42, 64, 128, 192, 255};

  uint32_t CachedLevel = 2;
  uint32_t Strength = 0;  // 0..255, temporal method: weight of the temporal result
  uint32_t DenoiseMode = 0;
  uint32_t ResetPending = 0;  // clear the history before the next temporal frame
  WorkerGate Gate;            // stop flag, worker count and the 16 events

  // The spatial method, per worker: activity, pre-blur sums and sigma output; weights.
  WorkerScratch FilterScratch;
  WorkerScratch WeightScratch;

  // The temporal method, whole frames at pitch TemporalPitch (Y, then U and V at
  // pitch / 2). WorkFrame holds this frame's prefiltered picture and then its
  // temporal result; HistoryFrame the previous result. The two are swapped
  // at the start of each frame, so no band's history is replaced while
  // another band may still read it.
  uint8_t* WorkFrame = nullptr;
  uint8_t* HistoryFrame = nullptr;
  uint8_t* PrefilterScratch = nullptr;  // the luma prefiltered twice
  BlockMotionRecord* MotionField = nullptr;
  BlockMotionRecord* MotionProjection = nullptr;
  uint32_t* VisitStamps = nullptr;
  uint32_t TemporalPitch = 0, TemporalWidth = 0, TemporalHeight = 0;

  // The own output picture: width x height luma at pitch = width, then U and
  // V at pitch width / 2, of the format given to Init.
  uint8_t* OwnOutput = nullptr;
  size_t OwnOutputBytes = 0;
  uint32_t InitWidth = 0, InitHeight = 0;

 private:
  int32_t ProcessSpatial(const FrameDesc& src, FrameDesc* dst, const BandRect& band,
                         uint32_t worker);
  int32_t ProcessTemporal(const FrameDesc& src, FrameDesc* dst, const BandRect& band,
                          uint32_t worker);
  // Worker 0 alone: buffers, history, prefilter and motion field.
  int32_t PrepareTemporalFrame(const FrameDesc& src);
  // The band's blocks blended with the history, then mixed with the base.
  void BlendTemporalBand(const FrameDesc& src, const FramePlanes& out, const BandRows& rows);
  void ReleaseTemporal();
  uint8_t* LoadOwnOutput() const;
  void StoreOwnOutput(uint8_t* own);

  uint32_t frameStatus_ = 0;  // worker 0's result for the frame, read after the release
};

}  // namespace TalZorvex
