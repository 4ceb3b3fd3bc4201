#include "filters/common/filter_frames.h"

#include <algorithm>

#include "chain/strategy.h"

namespace TalZorvex {

namespace {

template <typename T>
T LoadShared(const T& field) {
  return __atomic_load_n(&field, __ATOMIC_RELAXED);
}

template <typename T>
void StoreShared(T& field, T value) {
  __atomic_store_n(&field, value, __ATOMIC_RELAXED);
}

// Fills a shared field that the chain left 0.
template <typename T>
void FillShared(T& field, T value) {
  if (LoadShared(field) == T{}) StoreShared(field, value);
}

}  // namespace

BandRows ClampBand(const BandRect* band, uint32_t height) {
  if (!band) return {0, 0};
  const uint32_t bottom = std::min(band->Bottom, height);
  return {std::min(band->Top, bottom), bottom};
}

void CopyTimes(const FrameDesc& src, FrameDesc* dst, uint32_t worker) {
  if (worker != 0 || !dst) return;
  dst->Start = src.Start;
  dst->Stop = src.Stop;
}

int32_t CheckFrames(const FrameDesc* src, FrameDesc* dst, uint32_t worker) {
  if (src && dst && src->Y) return RESULT_OK;
  if (src && dst) CopyTimes(*src, dst, worker);
  return RESULT_INVALID_ARG;
}

FramePlanes ResolveOutput(const FrameDesc& src, const FrameDesc& dst, uint32_t outputPlanes,
                          const FramePlanes& own) {
  FramePlanes out = {src.Y, src.U, src.V, src.PitchY, src.PitchUV};
  if (outputPlanes & OUTPUT_PLANE_LUMA) {
    uint8_t* lent = LoadShared(dst.Y);
    const uint32_t lentPitch = LoadShared(dst.PitchY);
    out.Y = lent ? lent : own.Y;
    out.PitchY = lent && lentPitch ? lentPitch : own.PitchY;
  }
  if (outputPlanes & OUTPUT_PLANE_CHROMA) {
    uint8_t* lentU = LoadShared(dst.U);
    uint8_t* lentV = LoadShared(dst.V);
    const uint32_t lentPitch = LoadShared(dst.PitchUV);
    out.U = lentU ? lentU : own.U;
    out.V = lentV ? lentV : own.V;
    out.PitchUV = (lentU || lentV) && lentPitch ? lentPitch : own.PitchUV;
  }
  return out;
}

void CompleteDestination(const FrameDesc& src, FrameDesc* dst, const FramePlanes& out,
                         uint32_t width, uint32_t height, uint32_t method, uint32_t worker) {
  if (!dst) return;
  FillShared(dst->Y, out.Y);
  FillShared(dst->U, out.U);
  FillShared(dst->V, out.V);
  FillShared(dst->PitchY, out.PitchY);
  FillShared(dst->PitchUV, out.PitchUV);
  if (worker != 0) return;
  FillShared(dst->Width, width);
  FillShared(dst->Height, height);
  dst->Flags = src.Flags | method;
  CopyTimes(src, dst, worker);
}

void PassThrough(const FrameDesc& src, FrameDesc* dst, uint32_t worker) {
  if (!dst) return;
  StoreShared(dst->Y, src.Y);
  StoreShared(dst->U, src.U);
  StoreShared(dst->V, src.V);
  StoreShared(dst->PitchY, src.PitchY);
  StoreShared(dst->PitchUV, src.PitchUV);
  if (worker != 0) return;
  dst->Width = src.Width;
  dst->Height = src.Height;
  dst->Flags = src.Flags;
  CopyTimes(src, dst, worker);
}

}  // namespace TalZorvex
