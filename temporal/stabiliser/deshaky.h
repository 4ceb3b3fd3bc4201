// The stabiliser: buffers 30 frames, measures each frame's global
// translation against the one before it, smooths the camera path inside the
// crop margins and outputs each frame, 29 inputs late, shifted by its
// correction with replicated borders.
#pragma once

#include <cstdint>

#include "chain/strategy.h"
#include "filters/common/block_motion.h"
#include "temporal/stabiliser/frame_ring.h"

namespace TalZorvex {

// Corridors of the path smoothing: the distance of a pinned point or of
// the end target from the corridor's edge.
constexpr float kCorridorInset = 0.1f;

// Replaces points per-frame steps by as many corrections that keep the
// smoothed path within margin of the measured one: a straight line from the
// anchor to the window's end, bent where it would leave the corridor.
void SmoothPathComponent(float* values, int32_t points, int32_t margin);

// 1 when two luma planes of pitch width (the aligned sizes) belong to
// different shots.
uint8_t DetectSceneCut(const uint8_t* a, const uint8_t* b, uint32_t width, uint32_t height);

// How CDeShaky::FitTranslation chose its fit set; any other result is the
// size of the dominant group chosen without the previous fit's guidance.
enum : int32_t {
  FIT_NO_VECTOR = 0,     // nothing to fit: the translation is (0, 0)
  FIT_SELECTION = 1,     // SelectFitBlocks' selection: a refit, or no group large enough
  FIT_GUIDED_GROUP = 2,  // the dominant group that continues the previous fit's
};

class CDeShaky : public IStrategy {
 public:
  CDeShaky();
  ~CDeShaky() override;

  int32_t Init(const InitParams* params) override;
  int32_t Uninit() override;
  int32_t Process(uint32_t split, FrameDesc* src, FrameDesc* dst, BandRect* srcBand,
                  BandRect* dstBand, uint32_t worker) override;
  int32_t SetParam(const ParamRecord* record) override;
  int32_t Reset() override;
  int32_t GetSourceFrame(FormatDesc* geometryOut, PlaneSet* planesOut, uint32_t full) override;
  int32_t GetInfo(const InitParams* params, ValidRect* out) override;

  // Motion analysis of the newest frame against its reference.
  void EstimateBlockMotion(const FrameRingSlot& reference, const FrameRingSlot& current);
  void SearchBlock(const uint8_t* reference, const uint8_t* current, int32_t x, int32_t y,
                   uint32_t index, int32_t* outX, int32_t* outY);
  // The translation fit.
  void SelectFitBlocks();
  int32_t FitTranslation(float* tx, float* ty, uint32_t refit);
  // Path smoothing and output.
  void SmoothTranslationPath(FrameRingSlot& slot, int32_t index);
  int32_t RenderShifted(FrameRingSlot& slot, uint8_t* dY, uint8_t* dU, uint8_t* dV);
  void ShiftLuma(const uint8_t* src, uint8_t* dst, float sx, float sy) const;
  void ShiftChroma(const uint8_t* src, uint8_t* dst, float sx, float sy) const;

  uint32_t MarginY() const { return AlignedWidth ? AlignedHeight * MarginX / AlignedWidth : 0; }

  FrameRing Ring;
  BlockMotionRecord* MotionField = nullptr;
  BlockMotionRecord* MotionProjection = nullptr;
  int32_t (*FitVectors)[2] = nullptr;
  int32_t (*PrevVectors)[2] = nullptr;
  uint8_t* OwnOutput = nullptr;
  uint32_t Width = 0;
  uint32_t Height = 0;
  int32_t OutPitchY = 0;
  int32_t OutPitchUV = 0;
  uint32_t AlignedWidth = 0;
  uint32_t AlignedHeight = 0;
  uint32_t BlockCols = 0;
  uint32_t BlockRows = 0;
  uint32_t BlockCount = 0;
  uint32_t WindowLength = 0;
  uint32_t* VisitTable = nullptr;
  uint32_t SeedCol = 0;
  uint32_t SeedRow = 0;
  int32_t CandidateList[4][2] = {};
  uint32_t StampCounter = 0;
  int32_t CandidateCount = 0;
  int32_t CandidateSpread = 0;
  int32_t SearchRange = 0;
  uint32_t MarginX = 0;
  uint8_t* FitMask = nullptr;
  uint32_t* DominantMask = nullptr;
  uint32_t HavePrevFit = 0;
  // The newest frame's path has been smoothed for the drain.
  bool TailSmoothed = false;

 private:
  // Which neighbours of a block a sweep of the motion analysis has passed.
  enum class Sweep { Forward, Backward };

  // Steps of the motion analysis.
  void MeasureBlocksAndSeed(const uint8_t* reference, const uint8_t* current);
  void RestartBlockSearch();
  void SearchFieldBlock(const uint8_t* reference, const uint8_t* current, uint32_t index, Sweep sweep);
  void GatherNeighbourCandidates(uint32_t col, uint32_t row, Sweep sweep);
  void AppendCandidate(const BlockMotionRecord& record);
  void ProjectMotionField();
  // Steps of the translation fit.
  int32_t ChooseDominantGroup();
  void MarkPreviousGroupTargets(uint8_t* marked) const;
  uint32_t LabelAgreeingGroups(uint32_t* label) const;
  uint32_t KeepDominantGroup(const uint32_t* label, uint32_t labels, const uint8_t* marked, bool onlyMarked);

  // Outputs a slot into the destination with its times; RenderShifted's
  // result.
  int32_t Deliver(FrameRingSlot& slot, FrameDesc* dst);
  // The frame step on worker 0, and its steps.
  int32_t Step(const FrameDesc* src, FrameDesc* dst);
  int32_t PrepareDestination(FrameDesc* dst);
  int32_t TakeInput(const FrameDesc& src, FrameDesc* dst);
  FrameRingSlot* BufferInput(const FrameDesc& src, int32_t* tail);
  // Sets the frame's SceneCut; the frame to measure it against (none for the
  // first frame).
  const FrameRingSlot* PlaceInShot(FrameRingSlot& frame, int32_t index);
  void MeasureTranslation(const FrameRingSlot& reference, FrameRingSlot& frame);
  int32_t SmoothAndDeliver(int32_t tail, FrameDesc* dst);
  int32_t DrainOne(FrameDesc* dst);
  void FreeBuffers();
};

}  // namespace TalZorvex
