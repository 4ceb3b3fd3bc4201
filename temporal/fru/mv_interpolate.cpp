/*
 * Builds and frees the interpolation buffers and writes the output pictures of a pair. Init sizes
 * everything from the picture dimensions and has to succeed before RenderPhase, which reads the
 * estimator's two full-size pictures. RenderPhase chooses by phase and Mode between copying one
 * picture, mixing both, or filling the per-pixel vector planes and composing from them; Mode and
 * OutputsPerInput must already describe the current pair. Uninit doubles as the cleanup for a
 * repeated or failed Init.
 */
#include "temporal/fru/mv_interpolate.h"

#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <new>

#include "filters/common/plane_kernels.h"
#include "zorvex.h"

namespace TalZorvex {

namespace {

template <typename T>
bool AllocateZeroed(T*& p, size_t count) {
  // The trailing parentheses zero the elements, and nothrow turns a failed allocation into a null
  // for the caller to test.
  p = new (std::nothrow) T[count]();
  return p != nullptr;
}

template <typename T>
void FreeArray(T*& p) {
  delete[] p;
  p = nullptr;
}

}  // namespace

// Either dimension can trigger a test and the first match wins: 1920x300 gets the smallest tier,
// 1280x720 the range of 64, 720x576 the last line.
MVSizeTier PickSizeTier(int32_t width, int32_t height) {
  if (width < 320 || height < 320) return {4, 8, 32};
  if (width >= 1000 || height >= 1000) return {8, 16, 64};
  return {8, 16, 48};
}

int32_t MVInterpolate::Init(int32_t width, int32_t height, int32_t estimatorPitch,
                            int32_t outputPitch) {
  Uninit();
  OutPitchY = outputPitch;
  OutPitchUV = outputPitch / 2;
  Width = width;
  Height = height;
  const MVSizeTier tier = PickSizeTier(width, height);
  SmallBlock = tier.SmallBlock;
  LargeBlock = tier.LargeBlock;
  Range = tier.Range;
  MaxRefineBlock = 16;
  AlignedWidth = (width + 15) & ~15;
  AlignedHeight = (height + 15) & ~15;
  BlockSize = SmallBlock;
  // Sized for the small block, the finer grid, so the block arrays also hold the coarser grid
  // RenderPhase may switch to: 1080 rows make 135 blocks of 8 but 68 of 16.
  BlockCols = (width + SmallBlock - 1) / SmallBlock;
  BlockRows = (height + SmallBlock - 1) / SmallBlock;
  Estimator = MVEstimator::Create(estimatorPitch, width, height, LargeBlock, Range);
  if (!Estimator) return width < 2 || height < 2 ? RESULT_INVALID_ARG : RESULT_NO_MEMORY;
  const size_t plane = static_cast<size_t>(AlignedWidth) * AlignedHeight;
  const size_t blocks = static_cast<size_t>(BlockCols) * BlockRows;
  // Components strictly inside the range index entries 1 to 2 * Range - 1.
  const size_t stamps = static_cast<size_t>(2) * Range;
  // The chain stops at the first failure; pointers not reached are still null from the Uninit
  // above, so the cleanup can free them all.
  const bool ok = AllocateZeroed(FwdVecX, plane) && AllocateZeroed(FwdVecY, plane) &&
                  AllocateZeroed(BwdVecX, plane) && AllocateZeroed(BwdVecY, plane) &&
                  AllocateZeroed(StatusPlane, plane) && AllocateZeroed(BwdBlocks, blocks) &&
                  AllocateZeroed(FwdBlocks, blocks) && AllocateZeroed(StampFwdX, stamps) &&
                  AllocateZeroed(StampFwdY, stamps) && AllocateZeroed(StampBwdX, stamps) &&
                  AllocateZeroed(StampBwdY, stamps);
  if (!ok) {
    Uninit();
    return RESULT_NO_MEMORY;
  }
  return RESULT_OK;
}

void MVInterpolate::Uninit() {
  MVEstimator::Destroy(Estimator);
  Estimator = nullptr;
  FreeArray(FwdVecX);
  FreeArray(FwdVecY);
  FreeArray(BwdVecX);
  FreeArray(BwdVecY);
  FreeArray(BwdBlocks);
  FreeArray(FwdBlocks);
  FreeArray(StatusPlane);
  FreeArray(StampFwdX);
  FreeArray(StampFwdY);
  FreeArray(StampBwdX);
  FreeArray(StampBwdY);
}

}  // namespace TalZorvex

namespace TalZorvex {

namespace {

// A level-0 picture at its origin into the output planes.
void CopyFrame(const MVFrame* f, int32_t w, int32_t h, uint8_t* y, int32_t pitchY, uint8_t* u,
               uint8_t* v, int32_t pitchUV) {
  // This call takes the source pitch before the destination pitch.
  CopyPlaneDirect_SSE2(y, f->PlaneY.Pitch, pitchY, f->PlaneY.At(0, 0), static_cast<uint32_t>(w), h);
  CopyPlaneDirect_SSE2(u, f->PlaneU.Pitch, pitchUV, f->PlaneU.At(0, 0), static_cast<uint32_t>(w / 2), h / 2);
  CopyPlaneDirect_SSE2(v, f->PlaneU.Pitch, pitchUV, f->PlaneV.At(0, 0), static_cast<uint32_t>(w / 2), h / 2);
}

}  // namespace

int32_t MVInterpolate::RenderPhase(int32_t phase, uint8_t* y, uint8_t* u, uint8_t* v) {
  // Tested before the scene cut, so the last phase shows the newer picture even then, while the
  // phases before it repeat the older one.
  if (phase == OutputsPerInput) {
    CopyFrame(CurL0(), Width, Height, y, OutPitchY, u, v, OutPitchUV);
  } else if (Mode == MV_MODE_SCENE_CUT || phase == 0) {
    CopyFrame(PrevL0(), Width, Height, y, OutPitchY, u, v, OutPitchUV);
  } else if (Mode == MV_MODE_UNRELIABLE) {
    BlendFrames(y, u, v);
  } else {
    const size_t plane = static_cast<size_t>(AlignedWidth) * AlignedHeight;
    for (int8_t* p : {FwdVecX, FwdVecY, BwdVecX, BwdVecY}) std::memset(p, 0, plane);
    // Of the positive modes only small motion gets here. The grid has to follow the block size.
    BlockSize = Mode > 0 ? LargeBlock : SmallBlock;
    BlockCols = (Width + BlockSize - 1) / BlockSize;
    BlockRows = (Height + BlockSize - 1) / BlockSize;
    if (Mode > 0) {
      InterpolateFromFields(phase, OutputsPerInput);
    } else {
      InterpolateProjected(phase, OutputsPerInput);
    }
    ComposeOutput(y, u, v);
  }
  return 0;
}

void MVInterpolate::BlendFrames(uint8_t* y, uint8_t* u, uint8_t* v) {
  const MVFrame* p = PrevL0();
  const MVFrame* c = CurL0();
  for (int32_t r = 0; r < Height; ++r) {
    const uint8_t* pr = p->PlaneY.At(0, r);
    const uint8_t* cr = c->PlaneY.At(0, r);
    uint8_t* o = y + r * OutPitchY;
    // The weights add up to 8, so the result fits a byte: current 100 over previous 60 gives 680
    // >> 3 = 85.
    for (int32_t x = 0; x < Width; ++x) o[x] = static_cast<uint8_t>((5 * cr[x] + 3 * pr[x]) >> 3);
  }
  // Chroma of the even rows and columns, never past a (W/2) x (H/2) plane.
  for (int32_t r = 0; r < Height / 2; ++r) {
    const uint8_t *pu = p->PlaneU.At(0, r), *pv = p->PlaneV.At(0, r);
    const uint8_t *cu = c->PlaneU.At(0, r), *cv = c->PlaneV.At(0, r);
    uint8_t* ou = u + r * OutPitchUV;
    uint8_t* ov = v + r * OutPitchUV;
    for (int32_t x = 0; x < Width / 2; ++x) {
      ou[x] = static_cast<uint8_t>((pu[x] + cu[x]) >> 1);
      ov[x] = static_cast<uint8_t>((pv[x] + cv[x]) >> 1);
    }
  }
}

}  // namespace TalZorvex
