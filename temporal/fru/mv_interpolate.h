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

// StatusPlane values of the compositing, one per cell origin.
enum : uint8_t {
  MV_CELL_PIXELWISE = 0,     // each pixel with its own pair
  MV_CELL_STATIC = 1,        // the centre of a static block
  MV_CELL_UNIFORM = 3,       // the whole cell with its origin's pair
  MV_CELL_UNIFORM_QUAD = 4,  // the block from this centre carries one pair
  MV_CELL_COMPOSED = 5,      // already written by a whole-block step
};

// The border rectangle the compositing follows vectors inside (inclusive).
struct MVRect {
  int32_t Left, Top, Right, Bottom;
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

  // Writes output `phase` of the newest pair: a copy, a blend or an
  // interpolated picture, as Mode says. 0.
  int32_t RenderPhase(int32_t phase, uint8_t* y, uint8_t* u, uint8_t* v);
  // The fallback of an unreliable pair: luma 5:3 (current : previous),
  // chroma the truncated mean.
  void BlendFrames(uint8_t* y, uint8_t* u, uint8_t* v);

  // ---- The intermediate frame's vector pairs ----
  void InterpolateFromFields(int32_t phase, int32_t outputs);
  void InterpolateProjected(int32_t phase, int32_t outputs);
  void RefineBlockBidirectional(const MVFrame* prev, const MVFrame* cur, int32_t x, int32_t y,
                                int32_t phase, int32_t outputs, int32_t size);
  uint32_t NeighbourVectorCost(int32_t x, int32_t y, int16_t fwdX, int16_t fwdY, int16_t bwdX,
                               int16_t bwdY, int32_t size) const;
  void CheckBlockCandidates(const MVFrame* prev, const MVFrame* cur, int32_t x, int32_t y,
                            int32_t size);
  void SmoothVectorField(int32_t size);
  void SettleBlockSize(int32_t phase, int32_t outputs, int32_t size);
  // Spreads the block pairs to the per-pixel planes and the cell statuses;
  // markStatic lets zero pairs of low cost become static centres.
  void CompensatePlanes(bool markStatic = true);
  // Builds the intermediate picture from the per-pixel planes.
  void ComposeOutput(uint8_t* y, uint8_t* u, uint8_t* v);

  // The rectangle vectors are followed inside: the estimator's dark-border
  // rectangle, or the whole picture while none has been measured.
  MVRect BorderRect() const;
  MVFrame* PrevL0() const { return Estimator->PrevPyramid->Full; }
  MVFrame* CurL0() const { return Estimator->CurPyramid->Full; }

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
