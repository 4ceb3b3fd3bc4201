#include "temporal/fru/mv_interpolate.h"

#include <cstddef>
#include <new>

#include "zorvex.h"

namespace TalZorvex {

namespace {

template <typename T>
bool AllocateZeroed(T*& p, size_t count) {
  p = new (std::nothrow) T[count]();
  return p != nullptr;
}

template <typename T>
void FreeArray(T*& p) {
  delete[] p;
  p = nullptr;
}

}  // namespace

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
  BlockCols = (width + SmallBlock - 1) / SmallBlock;
  BlockRows = (height + SmallBlock - 1) / SmallBlock;
  Estimator = MVEstimator::Create(estimatorPitch, width, height, LargeBlock, Range);
  if (!Estimator) return width < 2 || height < 2 ? RESULT_INVALID_ARG : RESULT_NO_MEMORY;
  const size_t plane = static_cast<size_t>(AlignedWidth) * AlignedHeight;
  const size_t blocks = static_cast<size_t>(BlockCols) * BlockRows;
  const size_t stamps = static_cast<size_t>(2) * Range;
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
