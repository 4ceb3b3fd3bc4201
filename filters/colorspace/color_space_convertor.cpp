#include "filters/colorspace/color_space_convertor.h"

#include <algorithm>
#include <cstring>

#include "chain/strategy_factory.h"
#include "pixconv/pixel_conv.h"
#include "platform/memory.h"

namespace TalZorvex {

namespace {

// A packed 4:2:2 pixel pair with luma 0 and neutral chroma, as Y0 U Y1 V.
constexpr uint8_t kClearedPair[4] = {0, 128, 0, 128};

// Writes cleared pixel pairs over pairs [firstPair, pairs) of rows
// [firstRow, rows) of a packed picture.
void ClearPackedArea(uint8_t* picture, uint32_t pitch, uint32_t firstRow, uint32_t rows,
                     uint32_t firstPair, uint32_t pairs) {
  for (uint32_t r = firstRow; r < rows; ++r) {
    uint8_t* row = picture + static_cast<size_t>(r) * pitch;
    for (uint32_t p = firstPair; p < pairs; ++p) std::memcpy(row + 4 * p, kClearedPair, 4);
  }
}

}  // namespace

PlanarLayout PlanarLayoutForPacked(uint32_t width, uint32_t height, uint32_t packedPitch) {
  PlanarLayout layout = {};
  layout.PitchY = std::max(packedPitch >> 1, width);
  layout.PitchUV = layout.PitchY >> 1;
  const uint64_t lumaBytes = static_cast<uint64_t>(layout.PitchY) * height;
  const uint64_t chromaBytes = static_cast<uint64_t>(layout.PitchUV) * (height >> 1);
  const uint64_t total = lumaBytes + 2 * chromaBytes;
  if (total > static_cast<uint64_t>(SIZE_MAX)) return layout;
  layout.Fits = true;
  layout.OffsetU = static_cast<size_t>(lumaBytes);
  layout.OffsetV = static_cast<size_t>(lumaBytes + chromaBytes);
  layout.Bytes = static_cast<size_t>(total);
  return layout;
}

CColorSpaceConvertor::CColorSpaceConvertor(uint32_t method) {
  // The chain rewrites the base part once the object is placed.
  (void)method;
  InitPixelConv();
}

CColorSpaceConvertor::~CColorSpaceConvertor() { Uninit(); }

int32_t CColorSpaceConvertor::Init(const InitParams* params) {
  OutputPlanes = OUTPUT_PLANE_LUMA | OUTPUT_PLANE_CHROMA;
  if (!params) return RESULT_INVALID_ARG;
  if (OutputSide != 0) {
    SideFormat = &params->Destination;
    return SideFormat->Format == FORMAT_PACKED422 ? RESULT_OK : RESULT_UNSUPPORTED;
  }
  SideFormat = &params->Source;
  if (SideFormat->Format != FORMAT_PACKED422) return RESULT_UNSUPPORTED;
  const PlanarLayout layout =
      PlanarLayoutForPacked(SideFormat->Width, SideFormat->Height, SideFormat->Pitch);
  if (!layout.Fits) return RESULT_NO_MEMORY;
  if (PlanarBuffer && PlanarBufferBytes >= layout.Bytes) return RESULT_OK;
  Uninit();
  PlanarBuffer = static_cast<uint8_t*>(platform::AlignedAlloc(std::max<size_t>(layout.Bytes, 1)));
  if (!PlanarBuffer) return RESULT_NO_MEMORY;
  PlanarBufferBytes = layout.Bytes;
  return RESULT_OK;
}

int32_t CColorSpaceConvertor::Uninit() {
  platform::AlignedFree(PlanarBuffer);
  PlanarBuffer = nullptr;
  PlanarBufferBytes = 0;
  return RESULT_OK;
}

int32_t CColorSpaceConvertor::Process(uint32_t, FrameDesc* src, FrameDesc* dst, BandRect*,
                                      BandRect*, uint32_t worker) {
  if (worker != 0) return RESULT_OK;
  if (!src || !src->Y || !dst || !SideFormat) return RESULT_INVALID_ARG;
  return OutputSide != 0 ? ProcessOutput(src, dst) : ProcessInput(src, dst);
}

int32_t CColorSpaceConvertor::ProcessInput(const FrameDesc* src, FrameDesc* dst) {
  if (!PlanarBuffer) return RESULT_INVALID_ARG;
  const uint32_t w = SideFormat->Width;
  const uint32_t h = SideFormat->Height;
  const PlanarLayout layout = PlanarLayoutForPacked(w, h, SideFormat->Pitch);
  if (!layout.Fits || layout.Bytes > PlanarBufferBytes) return RESULT_INVALID_ARG;

  // Planes the engine lent (the host's own, at their pitches) are written
  // directly, which spares the engine copying the picture back; the others
  // come from the converter's buffer.
  if (!dst->Y) {
    dst->Y = PlanarBuffer;
    dst->PitchY = layout.PitchY;
  }
  if (!dst->U || !dst->V) {
    dst->U = PlanarBuffer + layout.OffsetU;
    dst->V = PlanarBuffer + layout.OffsetV;
    dst->PitchUV = layout.PitchUV;
  }
  dst->Width = w;
  dst->Height = h;
  dst->Flags = src->Flags | METHOD_COLOR_CONVERT;
  PixelConvTable[PCT_YUY2_TO_PLANAR420].PlainAs<PackedToPlanarFn>()(
      dst->Y, dst->U, dst->V, static_cast<int32_t>(dst->PitchY),
      static_cast<int32_t>(dst->PitchUV), src->Y, static_cast<int32_t>(src->PitchY), w,
      static_cast<int32_t>(h));
  dst->Start = src->Start;
  dst->Stop = src->Stop;
  return RESULT_OK;
}

int32_t CColorSpaceConvertor::ProcessOutput(const FrameDesc* src, FrameDesc* dst) {
  if (!dst->Y || !src->U || !src->V) return RESULT_INVALID_ARG;
  // Only the destination format's area is written: a picture that reaches
  // this end larger than the destination is cut to it, and the part of a
  // larger destination that the picture does not cover is cleared.
  const uint32_t pitch = SideFormat->Pitch;
  const uint32_t destPairs = std::min(SideFormat->Width, pitch >> 1) >> 1;
  const uint32_t destRows = SideFormat->Height;
  const uint32_t pairs = std::min(src->Width >> 1, destPairs);
  const uint32_t rows = std::min(src->Height, destRows);
  PixelConvTable[PCT_PLANAR420_TO_YUY2].PlainAs<PlanarToPackedFn>()(
      dst->Y, static_cast<int32_t>(pitch), src->Y, src->U, src->V,
      static_cast<int32_t>(src->PitchY), static_cast<int32_t>(src->PitchUV), 2 * pairs,
      static_cast<int32_t>(rows));
  if (pairs < destPairs) ClearPackedArea(dst->Y, pitch, 0, rows, pairs, destPairs);
  if (rows < destRows) ClearPackedArea(dst->Y, pitch, rows, destRows, 0, destPairs);
  dst->Start = src->Start;
  dst->Stop = src->Stop;
  return RESULT_OK;
}

}  // namespace TalZorvex
