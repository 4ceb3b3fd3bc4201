// The stereo library's picture work: a depth map from cues in the picture,
// smoothed in space and time, and the second view built from the first by
// inverse warping, so that every output sample has a source and no view has
// holes.
#pragma once

#include <cstdint>
#include <vector>

namespace plenar {

// One planar 4:2:0 picture with tight rows.
struct Picture {
  int32_t Width = 0, Height = 0;
  std::vector<uint8_t> Y, U, V;
  void Resize(int32_t width, int32_t height);
  // Copies a picture given as planes with their own pitches.
  void Load(const uint8_t* const* planes, const int32_t* pitches);
};

// Depth in 1/256 (0 far, 256 near) per 16x16 block.
class DepthMap {
 public:
  static constexpr int32_t kBlock = 16;
  static constexpr int32_t kNear = 256;

  // The raw cue depth of a picture: lower in the frame is nearer, and so is
  // detailed texture (what is in focus usually stands in front). refresh
  // re-measures how much detail counts as "much", which is otherwise held
  // so that the depth of a steady scene does not breathe.
  void Measure(const Picture& picture, bool refresh);
  // Blends the raw depth of the last Measure into the smoothed depth: the
  // first frame after a reset takes it whole, later ones a quarter of the
  // change, so that depth never jumps from one frame to the next.
  void Follow();
  // The smoothed depth as the average of two raw depths (the look-ahead
  // algorithm's centred smoothing): raw of the last Measure and earlier.
  void FollowCentred(const std::vector<int32_t>& earlierRaw);
  void Reset() { valid_ = false; }

  const std::vector<int32_t>& Raw() const { return raw_; }
  // Smoothed depth at block (bx, by).
  int32_t At(int32_t bx, int32_t by) const { return smooth_[by * cols_ + bx]; }
  int32_t Cols() const { return cols_; }
  int32_t Rows() const { return rows_; }

 private:
  void SmoothInSpace(std::vector<int32_t>& depth) const;

  int32_t cols_ = 0, rows_ = 0;
  int32_t detailScale_ = 0;
  bool valid_ = false;
  std::vector<int32_t> raw_, smooth_;
};

// The largest disparity, in pixels, at a depth ratio (0 to 200 percent of
// the default scale of 1/32 of the picture width at ratio 100).
int32_t MaxDisparity(int32_t width, int32_t ratio);

// Writes the first view (the picture itself) and the second view.
// Depth-cue views: each sample of the second view is taken from the first
// at x + disparity(x, y), in 1/16 pixel with linear interpolation, the
// disparity following the depth map smoothly between block centres.
void RenderDepthViews(const Picture& picture, const DepthMap& depth, int32_t maxDisparity,
                      uint8_t* const* first, const int32_t* firstPitches, uint8_t* const* second,
                      const int32_t* secondPitches);
// The constant shift: the second view is the first moved left by
// maxDisparity whole pixels (chroma by half as many), the last column
// repeated.
void RenderShiftedViews(const Picture& picture, int32_t maxDisparity, uint8_t* const* first,
                        const int32_t* firstPitches, uint8_t* const* second,
                        const int32_t* secondPitches);

}  // namespace plenar
