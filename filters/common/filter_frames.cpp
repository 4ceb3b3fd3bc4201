/*
 * Settles which planes a band writes and completes the destination record that the workers of a
 * frame share. ResolveOutput chooses between lent and own planes, and CompleteDestination later
 * stores that choice only where the record still holds 0, so lent values survive. PassThrough
 * takes the other path and replaces the record with the source's values.
 */
#include "filters/common/filter_frames.h"

#include <algorithm>

#include "chain/strategy.h"
#include "platform/sync.h"

namespace TalZorvex {

namespace {

// Fills a shared field that the chain left 0.
template <typename T>
void FillShared(T& field, T value) {
  // The load and the store are separate steps, so two workers may both find 0 and both store; this
  // works because they bring the same value.
  if (platform::AtomicLoad(&field) == T{}) platform::AtomicStore(&field, value);
}

}  // namespace

Yv12Planes PlanesFromRow(const FramePlanes& planes, uint32_t top) {
  // With top 6 and pitches 64 and 32 the luma starts 384 bytes in and the chroma 96.
  const size_t luma = size_t{top} * planes.PitchY, chroma = size_t{top / 2} * planes.PitchUV;
  return {planes.Y + luma, planes.U + chroma, planes.V + chroma, static_cast<int32_t>(planes.PitchY),
          static_cast<int32_t>(planes.PitchUV)};
}

BandRows ClampBand(const BandRect* band, uint32_t height) {
  if (!band) return {0, 0};
  const uint32_t bottom = std::min(band->Bottom, height);
  // Top is clamped against the clamped bottom, so Count() cannot wrap for an ordered or an
  // inverted band: rows 96 to 144 in a picture of 80 give 80 to 80, no rows.
  return {std::min(band->Top, bottom), bottom};
}

void CopyTimes(const FrameDesc& src, FrameDesc* dst, uint32_t worker) {
  if (worker != 0 || !dst) return;
  dst->Start = src.Start;
  dst->Stop = src.Stop;
}

int32_t CheckFrames(const FrameDesc* src, FrameDesc* dst, uint32_t) {
  return src && dst && src->Y ? RESULT_OK : RESULT_INVALID_ARG;
}

FrameSize HandedSize(const FrameDesc& dst) {
  return {platform::AtomicLoad(&dst.Width), platform::AtomicLoad(&dst.Height)};
}

FramePlanes ResolveOutput(const FrameDesc& src, const FrameDesc& dst, uint32_t outputPlanes,
                          const FramePlanes& own) {
  FramePlanes out = {src.Y, src.U, src.V, src.PitchY, src.PitchUV};
  if (outputPlanes & OUTPUT_PLANE_LUMA) {
    uint8_t* lent = platform::AtomicLoad(&dst.Y);
    const uint32_t lentPitch = platform::AtomicLoad(&dst.PitchY);
    out.Y = lent ? lent : own.Y;
    // A peer may have stored its own Y but not yet PitchY; the 0 read here then falls back to the
    // same own pitch.
    out.PitchY = lent && lentPitch ? lentPitch : own.PitchY;
  }
  if (outputPlanes & OUTPUT_PLANE_CHROMA) {
    uint8_t* lentU = platform::AtomicLoad(&dst.U);
    uint8_t* lentV = platform::AtomicLoad(&dst.V);
    const uint32_t lentPitch = platform::AtomicLoad(&dst.PitchUV);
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
  FillShared(dst->Width, width);
  FillShared(dst->Height, height);
  if (worker != 0) return;
  dst->Flags = src.Flags | method;
  CopyTimes(src, dst, worker);
}

void PassThrough(const FrameDesc& src, FrameDesc* dst, uint32_t worker) {
  if (!dst) return;
  // Unlike FillShared these stores are unconditional, so planes the chain lent are replaced as
  // well and no pixels are copied.
  platform::AtomicStore(&dst->Y, src.Y);
  platform::AtomicStore(&dst->U, src.U);
  platform::AtomicStore(&dst->V, src.V);
  platform::AtomicStore(&dst->PitchY, src.PitchY);
  platform::AtomicStore(&dst->PitchUV, src.PitchUV);
  platform::AtomicStore(&dst->Width, src.Width);
  platform::AtomicStore(&dst->Height, src.Height);
  if (worker != 0) return;
  dst->Flags = src.Flags;
  CopyTimes(src, dst, worker);
}

}  // namespace TalZorvex
