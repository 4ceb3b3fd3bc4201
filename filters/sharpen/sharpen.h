// The sharpener: luma only, one object per sharpening method. It writes the
// luma plane (its own, or the one the chain lends it) and hands the source
// chroma planes on by pointer.
#pragma once

#include <cstdint>

#include "chain/strategy.h"
#include "filters/common/worker_scratch.h"

namespace TalZorvex {

class CYV12Sharpen : public IStrategy {
 public:
  // method: METHOD_SHARPEN_STAR, METHOD_SHARPEN_ADAPTIVE or
  // METHOD_SHARPEN_FIXED; it selects the kernel and the strength table.
  explicit CYV12Sharpen(uint32_t method);
  ~CYV12Sharpen() override;

  int32_t Init(const InitParams* params) override;
  int32_t Uninit() override;
  int32_t Process(uint32_t split, FrameDesc* src, FrameDesc* dst, BandRect* srcBand,
                  BandRect* dstBand, uint32_t worker) override;
  int32_t SetParam(const ParamRecord* record) override;

  uint32_t CachedLevel = 2;  // level index that Strength was read for
  float Strength = 1.5f;
  // The area Init chose: the picture's size, each side rounded up to even.
  struct {
    int32_t Left, Top, Right, Bottom;
  } Region = {};
  WorkerScratch Scratch;  // adaptive method: 16-bit work rows per worker
  uint8_t* OwnLuma = nullptr;
  uint32_t SharpenMethod;

 private:
  bool FitsInitialised(const FrameDesc& src) const;
  int32_t SharpenBand(const FrameDesc& src, uint8_t* dstY, uint32_t dstPitch, uint32_t top,
                      uint32_t bottom, uint32_t worker);

  // The picture's own size; the region may be one column or row larger.
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  uint64_t ownBytes_ = 0;
};

}  // namespace TalZorvex
