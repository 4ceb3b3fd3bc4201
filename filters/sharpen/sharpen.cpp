#include "filters/sharpen/sharpen.h"

#include <cstring>

#include "chain/strategy_factory.h"
#include "filters/common/filter_frames.h"
#include "filters/common/filter_param.h"
#include "filters/sharpen/sharpen_kernels.h"
#include "platform/memory.h"

namespace TalZorvex {

namespace {

// Strength by level index, for the star methods and for the adaptive one.
constexpr float kStarStrength[kLevelCount] = {0.4f, 0.8f, 1.5f, 1.8f, 2.2f};
constexpr float kAdaptiveStrength[kLevelCount] = {16.0f, 24.0f, 32.0f, 40.0f, 48.0f};

uint32_t RoundUpEven(uint32_t v) { return v + (v & 1u); }

}  // namespace

CYV12Sharpen::CYV12Sharpen(uint32_t method)
    : Strength(method == METHOD_SHARPEN_ADAPTIVE ? kAdaptiveStrength[2] : kStarStrength[2]),
      SharpenMethod(method) {}

CYV12Sharpen::~CYV12Sharpen() { Uninit(); }

int32_t CYV12Sharpen::Init(const InitParams* params) {
  if (!params) {
    Uninit();
    return RESULT_INVALID_ARG;
  }
  OutputPlanes = OUTPUT_PLANE_LUMA;
  const FormatDesc& f = OutputSide ? params->Destination : params->Source;
  const uint32_t w = RoundUpEven(f.Width), h = RoundUpEven(f.Height);
  const uint64_t bytes = uint64_t{w} * h;
  if (w > INT32_MAX || h > INT32_MAX || bytes > SIZE_MAX) {
    Uninit();
    return RESULT_NO_MEMORY;
  }
  // A later Init keeps the plane it has, unless the picture no longer fits.
  if (OwnLuma && bytes > ownBytes_) {
    platform::AlignedFree(OwnLuma);
    OwnLuma = nullptr;
  }
  if (!OwnLuma) {
    OwnLuma = static_cast<uint8_t*>(platform::AlignedAlloc(static_cast<size_t>(bytes ? bytes : 1)));
    if (!OwnLuma) {
      Uninit();
      return RESULT_NO_MEMORY;
    }
    ownBytes_ = bytes;
  }
  Region = {0, 0, static_cast<int32_t>(w), static_cast<int32_t>(h)};
  width_ = f.Width;
  height_ = f.Height;
  return RESULT_OK;
}

int32_t CYV12Sharpen::Uninit() {
  Scratch.Release();
  platform::AlignedFree(OwnLuma);
  OwnLuma = nullptr;
  ownBytes_ = 0;
  return RESULT_OK;
}

int32_t CYV12Sharpen::SetParam(const ParamRecord* record) {
  const float* table = SharpenMethod == METHOD_SHARPEN_ADAPTIVE ? kAdaptiveStrength : kStarStrength;
  return ApplyFilterParam(*this, record, CachedLevel,
                          [&](uint32_t index) { Strength = table[index]; });
}

bool CYV12Sharpen::FitsInitialised(const FrameDesc& src) const {
  return src.Width == width_ && src.Height == height_ && src.PitchY >= width_;
}

int32_t CYV12Sharpen::Process(uint32_t, FrameDesc* src, FrameDesc* dst, BandRect* srcBand,
                              BandRect* dstBand, uint32_t worker) {
  if (CheckFrames(src, dst, worker) != RESULT_OK) return RESULT_INVALID_ARG;
  if (!OwnLuma) {
    CopyTimes(*src, dst, worker);
    return RESULT_INVALID_ARG;
  }
  // A frame of another size than Init's (sizes that differ with no scaler
  // running) would take the kernels outside the frames: it goes on as it is.
  if (!FitsInitialised(*src)) {
    PassThrough(*src, dst, worker);
    return RESULT_OK;
  }
  // The chain lends a luma plane of the destination's size and pitch, Init's
  // own; one that is not is refused before anything is written, so every
  // worker sees the record as the chain left it and answers alike.
  const FrameSize handed = HandedSize(*dst);
  if ((handed.Width && handed.Width != width_) || (handed.Height && handed.Height != height_)) {
    return RESULT_INVALID_ARG;
  }
  // The own plane's rows are the picture's width apart.
  const FramePlanes own = {OwnLuma, nullptr, nullptr, width_, 0};
  const FramePlanes out = ResolveOutput(*src, *dst, OUTPUT_PLANE_LUMA, own);
  if (out.PitchY < width_) return RESULT_INVALID_ARG;
  CompleteDestination(*src, dst, out, width_, height_, Method, worker);
  const BandRows band = ClampBand(OutputSide ? dstBand : srcBand, height_);
  return SharpenBand(*src, out.Y, out.PitchY, band.Top, band.Bottom, worker);
}

int32_t CYV12Sharpen::SharpenBand(const FrameDesc& src, uint8_t* dstY, uint32_t dstPitch,
                                  uint32_t top, uint32_t bottom, uint32_t worker) {
  const uint32_t rows = bottom - top;
  if (rows == 0) return RESULT_OK;
  // The frame has Init's size, so the filtered area starts at column 0; an
  // odd width is filtered up to its own last column, never the region's
  // extra one, so nothing reaches past a row.
  const uint32_t w = width_;
  const int32_t sp = static_cast<int32_t>(src.PitchY), dp = static_cast<int32_t>(dstPitch);
  const uint8_t* s = src.Y + size_t{top} * src.PitchY;
  uint8_t* d = dstY + size_t{top} * dstPitch;

  switch (SharpenMethod) {
    case METHOD_SHARPEN_STAR:
      SharpenStar4_SSE2(d, s, w, rows, sp, dp, StarRowsOf(top, bottom, height_), Strength);
      return RESULT_OK;
    case METHOD_SHARPEN_FIXED:
      if (w % 16 == 0 && top == 0) {
        SharpenStar3Aligned_SSE2(d, s, w, rows, sp, dp, StarRowsOf(top, bottom, height_));
      } else {
        SharpenStar3_SSE2(d, s, w, rows, sp, dp, StarRowsOf(top, bottom, height_));
      }
      return RESULT_OK;
    case METHOD_SHARPEN_ADAPTIVE: {
      const uint32_t pitchWords = ScratchPitch(src.PitchY);
      auto* scratch = reinterpret_cast<int16_t*>(
          Scratch.Get(worker, size_t{2} * (rows + 4) * pitchWords));
      if (!scratch) {
        // The band still gets a picture, and the host hears why it is not
        // sharpened.
        for (uint32_t r = 0; r < rows; ++r) {
          std::memcpy(d + size_t{r} * dstPitch, s + size_t{r} * src.PitchY, w);
        }
        return RESULT_NO_MEMORY;
      }
      SharpenAdaptive_SSE2({d, dp, s, sp, w, rows, scratch, pitchWords, static_cast<int32_t>(Strength),
                            AdaptiveHaloOf(top, bottom, height_)});
      return RESULT_OK;
    }
    default:
      return RESULT_INVALID_ARG;
  }
}

}  // namespace TalZorvex
