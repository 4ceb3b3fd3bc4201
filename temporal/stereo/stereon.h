// The 2D-to-3D converter: hands each frame to the stereo library and
// delivers the two views it returns as two output frames, the first at once
// (result 5) and the second on the next call. A drain gets out the pair of a
// frame the library still holds.
#pragma once

#include <cstdint>

#include "chain/strategy.h"
#include "platform/module.h"
#include "siblings/stereo/stereo_library.h"

namespace TalZorvex {

// The loaded stereo library.
struct StereoLibraryRef {
  uint8_t Loaded = 0;  // 1 while loaded and every entry point so far was found
  platform::ModuleHandle Module = nullptr;
};

class CStereon : public IStrategy {
 public:
  CStereon();
  ~CStereon() override;

  int32_t Init(const InitParams* params) override;
  int32_t Uninit() override;
  int32_t Process(uint32_t split, FrameDesc* src, FrameDesc* dst, BandRect* srcBand,
                  BandRect* dstBand, uint32_t worker) override;
  int32_t SetParam(const ParamRecord* record) override;
  int32_t Reset() override;

  StereoLibraryRef* Library = nullptr;
  int32_t StereoHandle = 0;
  uint8_t* SecondView = nullptr;  // destination width x height x 2 bytes
  int32_t DepthRatio = 50;
  int32_t Algorithm = STEREO_ALGO_DEPTH_CUES;
  uint32_t FramesAdded = 0;
  uint32_t ViewToggle = 0;  // odd: a second view is pending
  int64_t SavedStart = 0;
  int64_t SavedStop = 0;

  PL_InitFn PL_Init = nullptr;
  PL_ReleaseFn PL_Release = nullptr;
  PL_SetInfoFn PL_SetInfo = nullptr;
  PL_SetDepthRatioFn PL_SetDepthRatio = nullptr;
  PL_FlushFn PL_Flush = nullptr;
  PL_AddFrameFn PL_AddFrame = nullptr;
  PL_GetFrameFn PL_GetFrame = nullptr;
  PL_SetAlgoFn PL_SetAlgo = nullptr;

 private:
  // The planes the views go to: the destination's where the chain lent
  // them, else this strategy's own (a packed destination's converter runs
  // after it and lends nothing).
  void OutputPlanesFor(const FrameDesc& dst, uint8_t** planes, int32_t* pitches) const;
  // Names the planes the views went to in the destination record.
  void CompleteDestination(FrameDesc* dst, uint8_t* const* planes, const int32_t* pitches) const;
  // The second view's planes in SecondView, at the destination's size.
  void SecondViewPlanes(uint8_t** planes, int32_t* pitches) const;
  // The pending second view into the destination: 0.
  int32_t DeliverSecondView(FrameDesc* dst);
  // Hands a frame with its times to the library: 0, -1 refused, -3.
  int32_t AddToLibrary(const FrameDesc& src);
  // Asks the library for a pair: 5 with the first view in the destination
  // and the second kept, noPair when it has none, -1 on its failure.
  int32_t TakePair(FrameDesc* dst, int32_t noPair);

  uint32_t Width_ = 0, Height_ = 0;  // the destination's
  uint8_t* OwnOutput_ = nullptr;     // width x height x 3 / 2 bytes
};

}  // namespace TalZorvex
