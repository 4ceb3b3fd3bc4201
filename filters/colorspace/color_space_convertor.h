// The converter at the two ends of the chain: a packed 4:2:2 (YUY2) source
// becomes the planar 4:2:0 picture the chain works on, and the chain's planar
// result becomes a packed 4:2:2 destination.
#pragma once

#include <cstddef>
#include <cstdint>

#include "chain/strategy.h"

namespace TalZorvex {

class CColorSpaceConvertor : public IStrategy {
 public:
  explicit CColorSpaceConvertor(uint32_t method);
  ~CColorSpaceConvertor() override;

  // OutputSide 0 makes this the input side, 1 the output side.
  int32_t Init(const InitParams* params) override;
  int32_t Uninit() override;
  // The whole frame is converted on worker 0; the other workers return 0.
  int32_t Process(uint32_t split, FrameDesc* src, FrameDesc* dst, BandRect* srcBand,
                  BandRect* dstBand, uint32_t worker) override;

  // Input side only: the planar picture handed on to the chain.
  uint8_t* PlanarBuffer = nullptr;
  // The format of this converter's side, inside the chain's InitParams.
  const FormatDesc* SideFormat = nullptr;
  size_t PlanarBufferBytes = 0;

 private:
  int32_t ProcessInput(const FrameDesc* src, FrameDesc* dst);
  int32_t ProcessOutput(const FrameDesc* src, FrameDesc* dst);
};

// The planar layout the input side writes for a packed picture of this width,
// height and pitch (bytes): luma rows at pitchY, both chroma planes at
// pitchUV, U at offsetU and V at offsetV from the buffer start, bytes in all.
// The pitches are half and a quarter of the packed pitch, but never less than
// a row, so no plane overlaps another or leaves the buffer. Fits is false
// when the picture is too large to address.
struct PlanarLayout {
  bool Fits;
  uint32_t PitchY;
  uint32_t PitchUV;
  size_t OffsetU;
  size_t OffsetV;
  size_t Bytes;
};
PlanarLayout PlanarLayoutForPacked(uint32_t width, uint32_t height, uint32_t packedPitch);

}  // namespace TalZorvex
