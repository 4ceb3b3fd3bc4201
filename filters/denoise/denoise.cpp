/*
 * Denoises a picture band by band, with several workers calling Process on one object. Init must
 * succeed first, since it makes the own output picture and Process refuses to run without one. The
 * spatial path works from per-worker scratch and waits for nobody. In the temporal path worker 0
 * prepares the shared frame buffers and the motion field, stores its status and releases the
 * others through the gate; each worker then blends its own block rows. Reset only leaves a flag,
 * which that preparation acts on.
 */
#include "filters/denoise/denoise.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "chain/strategy_factory.h"
#include "filters/common/filter_param.h"
#include "filters/common/slice_kind.h"
#include "filters/denoise/spatial_kernels.h"
#include "filters/denoise/temporal_kernels.h"
#include "platform/memory.h"
#include "platform/sync.h"

namespace TalZorvex {

namespace {

constexpr uint32_t kSpatialRowStep = 8;    // spatial bands start on 8-row boundaries
constexpr uint32_t kTemporalRowStep = 16;  // temporal bands on block rows
constexpr uint32_t kScratchSpareRows = 32;
constexpr uint32_t kOnePassAbove = 128;    // strengths above it mix with the source itself
constexpr uint8_t kNeutralChroma = 128;

// A band's rows after rounding its edges down to step; the last band keeps
// the picture's bottom.
BandRows StepRows(const BandRows& band, uint32_t height, uint32_t step) {
  // The mask needs step to be a power of two. Neighbouring bands round their shared edge the same
  // way, so no row is done twice or lost: at height 100 and step 16, bands 20..50 and 50..100
  // become 16..48 and 48..100.
  const uint32_t first = band.Top & ~(step - 1);
  const uint32_t end = band.Bottom < height ? band.Bottom & ~(step - 1) : band.Bottom;
  return {first, std::max(first, end)};
}

// Where the spatial band lies. A side counts as a neighbour only where the
// picture holds the 8 rows that the weight map borrows there; elsewhere the
// side is treated as the picture's edge, so no kernel reads outside it.
SliceKind SpatialKind(const BandRows& rows, uint32_t height) {
  const bool above = rows.Top >= 8;
  const bool below = rows.Bottom < height && height - rows.Bottom >= 8;
  if (above) return below ? SLICE_MIDDLE : SLICE_BOTTOM;
  return below ? SLICE_TOP : SLICE_WHOLE;
}

// Bytes of a w x h 4:2:0 picture at pitch (chroma at pitch / 2), or 0 when it
// cannot be addressed.
size_t PictureBytes(uint64_t pitch, uint64_t height) {
  const uint64_t bytes = pitch * height * 3 / 2;
  return bytes > SIZE_MAX ? 0 : static_cast<size_t>(bytes);
}

template <typename T>
T* AllocCleared(size_t count) {
  // At least one element is asked for, so an empty picture still gets a pointer and null means
  // only that memory ran out.
  const size_t bytes = std::max<size_t>(count, 1) * sizeof(T);
  void* p = platform::AlignedAlloc(bytes);
  if (p) std::memset(p, 0, bytes);  // padding is never read uninitialised
  return static_cast<T*>(p);
}

template <typename T>
void Free(T*& p) {
  platform::AlignedFree(p);
  p = nullptr;
}

}  // namespace

constexpr uint32_t CYV12Denoise::kStrengths[5];

CYV12Denoise::CYV12Denoise(uint32_t method) : DenoiseMode(method) {
  if (method == METHOD_DENOISE_TEMPORAL) Strength = kStrengths[2];
}

CYV12Denoise::~CYV12Denoise() { Uninit(); }

uint8_t* CYV12Denoise::LoadOwnOutput() const { return platform::AtomicLoad(&OwnOutput); }
void CYV12Denoise::StoreOwnOutput(uint8_t* own) { platform::AtomicStore(&OwnOutput, own); }

int32_t CYV12Denoise::Init(const InitParams* params) {
  if (!params) {
    Uninit();
    return RESULT_INVALID_ARG;
  }
  Gate.Open();
  OutputPlanes = DenoiseMode == METHOD_DENOISE_TEMPORAL ? OUTPUT_PLANE_LUMA | OUTPUT_PLANE_CHROMA
                                                        : OUTPUT_PLANE_LUMA;
  const uint32_t w = params->Source.Width, h = params->Source.Height;
  const size_t bytes = PictureBytes(w, h);
  // A picture of the same byte count is kept even if the shape changed: 640 x 480 and 480 x 640
  // both take 460800 bytes, and Process lays out the planes from the current size.
  if (LoadOwnOutput() && OwnOutputBytes != bytes) {
    uint8_t* own = LoadOwnOutput();
    StoreOwnOutput(nullptr);
    platform::AlignedFree(own);
  }
  if (!LoadOwnOutput()) {
    // Zero bytes means either an empty picture, which is allowed, or one too large to address,
    // which is refused.
    const bool fits = bytes != 0 || uint64_t{w} * h == 0;
    uint8_t* own = fits ? AllocCleared<uint8_t>(bytes) : nullptr;
    if (!own || !Gate.Ready()) {
      // It is not stored in OwnOutput yet, so Uninit would not free it.
      platform::AlignedFree(own);
      Uninit();
      return RESULT_NO_MEMORY;
    }
    OwnOutputBytes = bytes;
    StoreOwnOutput(own);
  }
  InitWidth = w;
  InitHeight = h;
  return RESULT_OK;
}

// Frees the six buffers as one set. A null WorkFrame is what makes the next PrepareTemporalFrame
// allocate again and ask for a reset.
void CYV12Denoise::ReleaseTemporal() {
  Free(WorkFrame);
  Free(HistoryFrame);
  Free(PrefilterScratch);
  Free(MotionField);
  Free(MotionProjection);
  Free(VisitStamps);
  TemporalPitch = TemporalWidth = TemporalHeight = 0;
}

// Stops the gate before the buffers go, so a worker whose wait is refused returns without touching
// them.
int32_t CYV12Denoise::Uninit() {
  Gate.Stop();
  ResetPending = 0;
  FilterScratch.Release();
  WeightScratch.Release();
  ReleaseTemporal();
  uint8_t* own = LoadOwnOutput();
  StoreOwnOutput(nullptr);
  platform::AlignedFree(own);
  OwnOutputBytes = 0;
  return RESULT_OK;
}

int32_t CYV12Denoise::SetParam(const ParamRecord* record) {
  // The index picks the strength directly, so it must be 0..4; the spatial method ignores it.
  const int32_t result = ApplyFilterParam(*this, record, CachedLevel, [this](uint32_t index) {
    if (DenoiseMode == METHOD_DENOISE_TEMPORAL) Strength = kStrengths[index];
  });
  TraceHook(DenoiseMode, Level);
  return result;
}

int32_t CYV12Denoise::Reset() {
  ResetPending = 1;
  return RESULT_OK;
}

int32_t CYV12Denoise::Notify(uint32_t id, void* data) {
  // The id is tested as a bit mask, so a thread count is taken even when other bits are set.
  if ((id & NOTIFY_THREAD_COUNT) && data) Gate.SetWorkerCount(*static_cast<const uint32_t*>(data));
  return RESULT_OK;
}

int32_t CYV12Denoise::Process(uint32_t, FrameDesc* src, FrameDesc* dst, BandRect* srcBand,
                              BandRect* dstBand, uint32_t worker) {
  // Nothing is written on a refusal, so a drain's time stays in dst.
  if (!src || !src->Y || !dst || !LoadOwnOutput()) return RESULT_INVALID_ARG;
  const BandRect* band = OutputSide ? dstBand : srcBand;
  if (!band || worker >= kMaxWorkers || src->PitchY < src->Width) return RESULT_INVALID_ARG;
  if (src->Width != InitWidth || src->Height != InitHeight) {
    // Not the geometry the own picture was made for.
    PassThrough(*src, dst, worker);
    return RESULT_OK;
  }
  if (DenoiseMode == METHOD_DENOISE_TEMPORAL) return ProcessTemporal(*src, dst, *band, worker);
  return ProcessSpatial(*src, dst, *band, worker);
}

int32_t CYV12Denoise::ProcessSpatial(const FrameDesc& src, FrameDesc* dst, const BandRect& band,
                                     uint32_t worker) {
  const uint32_t w = src.Width, h = src.Height;
  const FramePlanes own = {LoadOwnOutput(), nullptr, nullptr, w, 0};
  const FramePlanes out = ResolveOutput(src, *dst, OUTPUT_PLANE_LUMA, own);
  CompleteDestination(src, dst, out, w, h, DenoiseMode, worker);

  const BandRows rows = StepRows(ClampBand(&band, h), h, kSpatialRowStep);
  const uint32_t n = rows.Count();
  if (n == 0) return RESULT_OK;
  const SliceKind kind = SpatialKind(rows, h);
  const bool preBlur = (src.Flags & (METHOD_DEBLOCK | METHOD_DEBLOCK_STRONG)) ==
                       (METHOD_DEBLOCK | METHOD_DEBLOCK_STRONG);

  const uint32_t pitch = ScratchPitch(src.PitchY);
  // The spare rows hold the map's 4 rows on each side of a middle band, or up to 7 of rounding
  // plus 4 above for the last one. The filter store is doubled for the pre-blur's n + 2 rows of
  // 16-bit sums: at n = 64 they take 132 x pitch bytes out of 192 x pitch.
  const size_t weightBytes = size_t{n + kScratchSpareRows} * pitch;
  uint8_t* filter = FilterScratch.Get(worker, 2 * weightBytes);
  uint8_t* weights = WeightScratch.Get(worker, weightBytes);
  if (!filter || !weights) return RESULT_NO_MEMORY;
  // The kernels expect cleared stores. With at most 8 rows or 8 columns the weight map returns at
  // once, and the blend then reads this zeroed map.
  std::memset(filter, 0, 2 * weightBytes);
  std::memset(weights, 0, weightBytes);

  const DenoiseSpatialKernels& k = kDenoiseSpatial_SSE2;
  const int32_t p = static_cast<int32_t>(pitch), sp = static_cast<int32_t>(src.PitchY);
  const uint8_t* source = src.Y + size_t{rows.Top} * src.PitchY;
  // For these two kinds the map begins one 4-row cell above the band, and the pre-blur reads the
  // last of those rows as the one before its first.
  uint8_t* bandWeights = weights + (kind == SLICE_MIDDLE || kind == SLICE_BOTTOM ? 4 * pitch : 0);
  // The order is fixed because the filter store is reused: activities first, then the pre-blur
  // sums, then the sigma output that the blend reads.
  k.WeightMap[kind](n, reinterpret_cast<uint32_t*>(filter), weights, source, w, sp, p, p);
  if (preBlur) k.PreBlur[kind](bandWeights, reinterpret_cast<int16_t*>(filter), w, n, p, p);
  k.Sigma[kind](source, filter, w, n, sp, p);
  k.Blend(out.Y + size_t{rows.Top} * out.PitchY, source, filter, bandWeights, w, n, sp,
          static_cast<int32_t>(out.PitchY), p, p);
  return RESULT_OK;
}

int32_t CYV12Denoise::PrepareTemporalFrame(const FrameDesc& src) {
  const uint32_t w = src.Width, h = src.Height, pitch = ScratchPitch(src.PitchY);
  // Only whole 16 x 16 blocks get motion: a 1920 x 1080 picture has 120 x 67 of them, leaving its
  // last 8 rows without.
  const uint32_t bw = w / 16, bh = h / 16;
  if (WorkFrame && (pitch != TemporalPitch || w != TemporalWidth || h != TemporalHeight)) {
    ReleaseTemporal();  // a new pitch: the buffers are made again for it
  }
  const size_t frameBytes = PictureBytes(pitch, h);
  if (!WorkFrame) {
    if (frameBytes == 0 && pitch && h) return RESULT_NO_MEMORY;
    WorkFrame = AllocCleared<uint8_t>(frameBytes);
    HistoryFrame = AllocCleared<uint8_t>(frameBytes);
    PrefilterScratch = AllocCleared<uint8_t>(size_t{pitch} * h);
    MotionField = AllocCleared<BlockMotionRecord>(size_t{bw} * bh);
    MotionProjection = AllocCleared<BlockMotionRecord>(size_t{bw} * bh);
    VisitStamps = AllocCleared<uint32_t>(size_t{w} * h);
    if (!WorkFrame || !HistoryFrame || !PrefilterScratch || !MotionField || !MotionProjection ||
        !VisitStamps) {
      ReleaseTemporal();
      return RESULT_NO_MEMORY;
    }
    TemporalPitch = pitch, TemporalWidth = w, TemporalHeight = h;
    ResetPending = 1;
  } else {
    // The previous frame's result becomes the history.
    std::swap(WorkFrame, HistoryFrame);
  }
  const size_t lumaBytes = size_t{pitch} * h;
  // This comes after the swap, so it clears the buffer about to be read as history. New buffers
  // need it too, because their zeroed chroma is not neutral and their projections are not yet
  // marked unreliable.
  if (ResetPending) {
    std::memset(HistoryFrame, 0, lumaBytes);
    std::memset(HistoryFrame + lumaBytes, kNeutralChroma, frameBytes - lumaBytes);
    std::memset(MotionField, 0, sizeof(BlockMotionRecord) * bw * bh);
    for (uint32_t i = 0; i < bw * bh; ++i) MotionProjection[i].Flags = BLOCK_MOTION_UNRELIABLE;
    ResetPending = 0;
  }
  const int32_t workPitch = static_cast<int32_t>(pitch);
  const ConstYv12Planes source = {src.Y, src.U, src.V, static_cast<int32_t>(src.PitchY),
                                  static_cast<int32_t>(src.PitchUV)};
  const Yv12Planes work = {WorkFrame, WorkFrame + lumaBytes, WorkFrame + lumaBytes + lumaBytes / 4, workPitch,
                           workPitch / 2};
  PrefilterFrame(source, work, PrefilterScratch, w, h, Strength);
  // Needed only when the blocks reach the picture's right edge, and possible only when the pitch
  // leaves a spare column. At width 1928 the blocks end at 1920, and column 1920 is real picture.
  if (w % 16 == 0 && pitch > w) {
    // The activity of the last block column reads one column past the
    // picture: the last column stands there.
    for (uint32_t y = 0; y < h; ++y) WorkFrame[size_t{y} * pitch + w] = WorkFrame[size_t{y} * pitch + w - 1];
  }
  EstimateFrameMotion({WorkFrame, workPitch, HistoryFrame, workPitch, 16 * bw, 16 * bh, MotionField, MotionProjection,
                       VisitStamps});
  return RESULT_OK;
}

int32_t CYV12Denoise::ProcessTemporal(const FrameDesc& src, FrameDesc* dst, const BandRect& band,
                                      uint32_t worker) {
  // Every worker gives the same answer here, so either nobody waits or
  // worker 0 releases them all.
  if (!src.U || !src.V || src.PitchUV < src.Width / 2) return RESULT_INVALID_ARG;
  if (worker >= Gate.WorkerCount()) return RESULT_INVALID_ARG;  // no event would release it
  const uint32_t w = src.Width, h = src.Height;
  uint8_t* own = LoadOwnOutput();
  const size_t lumaBytes = size_t{w} * h;
  const FramePlanes ownPlanes = {own, own + lumaBytes, own + lumaBytes + lumaBytes / 4, w, w / 2};
  const FramePlanes out = ResolveOutput(src, *dst, OUTPUT_PLANE_LUMA | OUTPUT_PLANE_CHROMA, ownPlanes);

  int32_t status = RESULT_OK;
  if (worker == 0) {
    CompleteDestination(src, dst, out, w, h, DenoiseMode, worker);
    status = PrepareTemporalFrame(src);
    // The status must be stored before the release, since the others read it as soon as they wake.
    // They are released on failure too, or they would go on waiting for this frame.
    platform::AtomicStore(&frameStatus_, static_cast<uint32_t>(status));
    Gate.ReleaseOthers();
  } else {
    if (!Gate.WaitForRelease(worker)) return RESULT_FAILED;  // stopped: the band stays untouched
    status = static_cast<int32_t>(platform::AtomicLoad(&frameStatus_));
  }
  if (status != RESULT_OK) return status;

  const BandRows rows = StepRows(ClampBand(&band, h), h, kTemporalRowStep);
  if (rows.Count() > 0) BlendTemporalBand(src, out, rows);
  return RESULT_OK;
}

// Blends the band in place in WorkFrame, then writes the strength mix to out, so the unmixed
// result is what becomes history at the next frame.
void CYV12Denoise::BlendTemporalBand(const FrameDesc& src, const FramePlanes& out, const BandRows& rows) {
  const uint32_t width = src.Width, pitch = TemporalPitch, bw = width / 16;
  const size_t planeUV = size_t{pitch} * src.Height;
  const FramePlanes workFrame = {WorkFrame, WorkFrame + planeUV, WorkFrame + planeUV + planeUV / 4, pitch,
                                 pitch / 2};
  const FramePlanes historyFrame = {HistoryFrame, HistoryFrame + planeUV, HistoryFrame + planeUV + planeUV / 4,
                                    pitch, pitch / 2};
  const Yv12Planes work = PlanesFromRow(workFrame, rows.Top);
  // Top is a multiple of 16, so Top / 16 rows of bw records precede the band's first. A last band
  // of 1040..1080 has 32 rows blended in blocks; its other 8 stay as prefiltered but still get the
  // strength mix below.
  TemporalBlendBlocks(work, PlanesFromRow(historyFrame, rows.Top), MotionField + size_t{rows.Top / 16} * bw,
                      16 * bw, rows.Count() & ~15u);

  // The base of the strength mix: the source luma after the single pass,
  // else the second pass's result; the chroma always the source's.
  ConstYv12Planes base = PlanesFromRow({src.Y, src.U, src.V, src.PitchY, src.PitchUV}, rows.Top);
  // Strengths 42, 64 and 128 start from the twice-filtered luma, whose pitch must be set with it;
  // 192 and 255 keep the source.
  if (Strength <= kOnePassAbove) {
    base.Y = PrefilterScratch + size_t{rows.Top} * pitch;
    base.PitchY = static_cast<int32_t>(pitch);
  }
  StrengthBlendSlice_SSE2({PlanesFromRow(out, rows.Top), work, base, width, rows.Count(), Strength});
}

}  // namespace TalZorvex
