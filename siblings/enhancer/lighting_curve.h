// The lighting curve of one video: from each frame's luma histogram, a luma
// table that stretches the picture between robust dark and bright points
// toward the video range (16 to 235) with a gain capped by the strength,
// then lifts or tempers its mid-tones with a gamma chosen from the median;
// chroma gains that keep the saturation of what was lifted; and smoothing
// from frame to frame that jumps at a change of scene.
#pragma once

#include <cstdint>

namespace enhancer {

struct CurveSettings {
  int32_t Strength;      // 0 .. 100
  int32_t ChromaFactor;  // in 1/32
  bool Smooth;           // follow the picture gradually from frame to frame
};

struct CurveTables {
  uint8_t Luma[256];
  uint8_t Chroma[256];
  int32_t Gain[256];  // ENHANCER_GAIN_UNITY = 1.0
  int32_t ChromaFactor;
};

// The curve a single frame asks for, before smoothing: luma out per luma
// in (non-decreasing) and the chroma gain per luma value.
struct TargetCurve {
  double Luma[256];
  double Gain[256];
};
void ComputeTargetCurve(const uint32_t* bins, int32_t strength, TargetCurve* out);

class LightingCurve {
 public:
  // Forgets the frames seen: the next frame's curve is taken as it is.
  void Reset() { hasHistory_ = false; }
  void Next(const uint32_t* bins, const CurveSettings& settings, CurveTables* out);

 private:
  bool hasHistory_ = false;
  double luma_[256] = {};
  double gain_[256] = {};
  double coarse_[32] = {};  // the last frame's histogram in 32 bins, as shares
  double mean_ = 0.0;
};

}  // namespace enhancer
