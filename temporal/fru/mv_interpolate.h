// The motion-interpolation state of the frame-rate up-converter: the owned
// estimator, the intermediate frame's block vector pairs and statuses, the
// per-pixel vector planes, the candidate marks and the block sizes of the
// size tier. The up-converter strategy derives from it.
#pragma once

#include <cstdint>

#include "temporal/fru/mv_estimator.h"
#include "temporal/fru/mv_plane.h"

namespace TalZorvex {

// The block sizes and search range of a picture size.
struct MVSizeTier {
  int32_t SmallBlock;
  int32_t LargeBlock;
  int32_t Range;
};
MVSizeTier PickSizeTier(int32_t width, int32_t height);

// StatusPlane values of the vector stages, one per grid block.
enum : uint8_t {
  MV_BLOCK_OPEN = 0,  // no pair accepted: the next smaller size searches again
  MV_BLOCK_DONE = 1,  // pair accepted
  MV_BLOCK_WEAK = 3,  // pair accepted with a high cost: searched again smaller
};

class MVInterpolate {
 public:
  MVInterpolate() = default;
  MVInterpolate(const MVInterpolate&) = delete;
  MVInterpolate& operator=(const MVInterpolate&) = delete;
  ~MVInterpolate() { Uninit(); }

  // Frees what an earlier Init built, picks the size tier and builds the
  // estimator and every buffer, zero-filled. 0; -2 for a picture the
  // estimator cannot measure; -3 when an allocation fails (nothing is then
  // left allocated).
  int32_t Init(int32_t width, int32_t height, int32_t estimatorPitch, int32_t outputPitch);
  // Frees the estimator and every buffer; a second call does nothing.
  void Uninit();

  int32_t Width = 0;
  int32_t Height = 0;
  int32_t AlignedWidth = 0;   // Width rounded up to a multiple of 16
  int32_t AlignedHeight = 0;
  int32_t OutPitchY = 0;
  int32_t OutPitchUV = 0;
  int32_t BlockCols = 0;      // grid of the intermediate frame at BlockSize
  int32_t BlockRows = 0;
  MVEstimator* Estimator = nullptr;
  int8_t* FwdVecX = nullptr;  // per-pixel vectors, AlignedWidth x AlignedHeight each
  int8_t* FwdVecY = nullptr;
  int8_t* BwdVecX = nullptr;
  int8_t* BwdVecY = nullptr;
  MVBlockRecord* BwdBlocks = nullptr;  // one per SmallBlock grid block
  MVBlockRecord* FwdBlocks = nullptr;
  uint8_t* StatusPlane = nullptr;      // AlignedWidth x AlignedHeight
  int32_t* StampFwdX = nullptr;        // 2 x Range entries, indexed by component + Range
  int32_t* StampFwdY = nullptr;
  int32_t* StampBwdX = nullptr;
  int32_t* StampBwdY = nullptr;
  int32_t Stamp = 0;
  int32_t BlockSize = 0;
  int32_t MaxRefineBlock = 16;
  int32_t SmallBlock = 0;
  int32_t LargeBlock = 0;
  int32_t Range = 0;
  int32_t OutputsPerInput = 0;
  int32_t Mode = 0;
  int32_t RefineLeft = 0;
  int32_t RefineRight = 0;
  int32_t RefineTop = 0;
  int32_t RefineBottom = 0;
  int32_t GlobalX = 0;
  int32_t GlobalY = 0;
};

}  // namespace TalZorvex
