/*
 * Runs luma edge smoothing on one band of a picture per call. Init builds the direction table and
 * a luma plane of the picture's size, and Process needs that plane to run. Process turns the band
 * into a window with extra rows, takes the worker's scratch planes, then runs the direction pass,
 * whose codes the smoothing pass reads and rewrites.
 */
#include "filters/edgeaa/edge_aa.h"

#include <cstring>

#include "chain/strategy_factory.h"
#include "filters/common/filter_frames.h"
#include "filters/edgeaa/edge_passes.h"
#include "filters/edgeaa/edge_rows.h"
#include "platform/memory.h"

namespace TalZorvex {

CYV12EdgeAA::CYV12EdgeAA(uint32_t) {}

CYV12EdgeAA::~CYV12EdgeAA() { Uninit(); }

int32_t CYV12EdgeAA::Init(const InitParams* params) {
  if (!params) {
    Uninit();
    return RESULT_INVALID_ARG;
  }
  OutputPlanes = OUTPUT_PLANE_LUMA;
  if (!DirectionTable) {
    DirectionTable = static_cast<uint8_t*>(platform::AlignedAlloc(kDirectionTableSide * kDirectionTableSide));
    if (!DirectionTable) {
      Uninit();
      return RESULT_NO_MEMORY;
    }
  }
  BuildDirectionTable(DirectionTable);
  // The size is recorded only together with the plane it describes, so a repeated Init keeps both
  // until Uninit frees the plane.
  if (!OwnLuma) {
    Width_ = params->Source.Width;
    Height_ = params->Source.Height;
    OwnLuma = static_cast<uint8_t*>(platform::AlignedAlloc(size_t{Width_} * Height_ + 1));
    if (!OwnLuma) {
      Uninit();
      return RESULT_NO_MEMORY;
    }
  }
  return RESULT_OK;
}

int32_t CYV12EdgeAA::Uninit() {
  WeightMap.Release();
  CodeMap.Release();
  WorkA.Release();
  WorkB.Release();
  platform::AlignedFree(DirectionTable);
  // Null makes the next Init allocate again; a null OwnLuma also makes Process refuse frames.
  DirectionTable = nullptr;
  platform::AlignedFree(OwnLuma);
  OwnLuma = nullptr;
  return RESULT_OK;
}

int32_t CYV12EdgeAA::Process(uint32_t, FrameDesc* src, FrameDesc* dst, BandRect* srcBand,
                             BandRect* dstBand, uint32_t worker) {
  // Nothing is written on a refusal, so a drain's time stays for the
  // strategies after this one.
  if (!src || !src->Y || !dst || !OwnLuma) return RESULT_INVALID_ARG;
  // A picture of another size than the own plane's is handed on untouched.
  if (src->Width != Width_ || src->Height != Height_) {
    PassThrough(*src, dst, worker);
    return RESULT_OK;
  }
  const FramePlanes own = {OwnLuma, nullptr, nullptr, Width_, 0};
  const FramePlanes out = ResolveOutput(*src, *dst, OUTPUT_PLANE_LUMA, own);
  CompleteDestination(*src, dst, out, src->Width, src->Height, Method, worker);

  const BandRows band = ClampBand(OutputSide ? dstBand : srcBand, src->Height);
  if (band.Count() == 0) return RESULT_OK;
  // With 480 rows and a band of rows 100 to 199, the window adds 8 rows on each side: 116 code
  // rows, and 118 rows per plane.
  const EdgeWindow window = EdgeWindow::For(int32_t(band.Count()), int32_t(band.Top),
                                            int32_t(src->Height - band.Bottom));
  const bool widen = (src->Flags & METHOD_DEBLOCK) && (src->Flags & METHOD_DENOISE_SPATIAL);
  const uint32_t pitch = ScratchPitch(src->PitchY);
  const size_t rows = band.Count() + kEdgePlaneRowsPast;
  uint8_t* codes = CodeMap.Get(worker, rows * pitch);
  uint8_t* weights = WeightMap.Get(worker, rows * pitch);
  // Twice the size because the direction pass stores 16-bit sums and differences here. The
  // smoothing pass then reuses both planes as byte maps, so the passes cannot overlap.
  uint8_t* workA = WorkA.Get(worker, 2 * rows * pitch);
  uint8_t* workB = WorkB.Get(worker, 2 * rows * pitch);
  // The passes step back from this pointer, up to 9 rows above the band: 8 of window and one for
  // the gradients. It must therefore point into the whole picture.
  const uint8_t* in = src->Y + size_t{band.Top} * src->PitchY;
  uint8_t* to = out.Y + size_t{band.Top} * out.PitchY;
  if (!codes || !weights || !workA || !workB || !DirectionTable) {
    // Without its planes the band goes through unfiltered.
    for (uint32_t r = 0; r < band.Count(); ++r)
      std::memcpy(to + size_t{r} * out.PitchY, in + size_t{r} * src->PitchY, src->Width);
    return RESULT_OK;
  }
  EdgeDirection_SSE2({in, int32_t(src->PitchY), src->Width, window, codes, reinterpret_cast<int16_t*>(workA),
                 reinterpret_cast<int16_t*>(workB), pitch, DirectionTable});
  EdgeSmooth_SSE2({in, int32_t(src->PitchY), to, int32_t(out.PitchY), src->Width, window, codes, weights, workA,
              workB, pitch, widen});
  return RESULT_OK;
}

}  // namespace TalZorvex
