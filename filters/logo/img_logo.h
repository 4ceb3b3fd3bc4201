// The logo overlay: blends the built-in logo, scaled to the picture width,
// into the upper right corner of every frame, in place. The factory builds
// it for its method; the chain's order never asks for it.
#pragma once

#include <cstdint>

#include "chain/strategy.h"

namespace TalZorvex {

// The rectangle the logo is placed in.
struct LogoRegion {
  int32_t Left;
  int32_t Top;
  int32_t Right;
  int32_t Bottom;
};

class CImgLogo : public IStrategy {
 public:
  explicit CImgLogo(uint32_t method);
  ~CImgLogo() override;

  // Takes the region from the destination size and builds the logo picture
  // for it, before any worker reads it.
  int32_t Init(const InitParams* params) override;
  int32_t Uninit() override;
  // Each worker draws the rows of the logo that lie in its own band.
  int32_t Process(uint32_t split, FrameDesc* src, FrameDesc* dst, BandRect* srcBand,
                  BandRect* dstBand, uint32_t worker) override;

  uint32_t Active = 0;
  uint32_t LogoWidth;
  uint32_t LogoHeight;
  float Alpha = 0.3f;  // the frame's weight in the blend
  float CachedScale = -1.0f;
  uint8_t* LogoPlanes = nullptr;  // Y, then Cb, then Cr, at the logo's size
  LogoRegion Region = {};

  // Where the logo's top-left pixel lies in a region of this size.
  void Placement(int32_t regionWidth, int32_t regionHeight, int32_t* x, int32_t* y) const;

 private:
  // False when the logo picture could not be built.
  bool BuildFor(float scale);
};

}  // namespace TalZorvex
