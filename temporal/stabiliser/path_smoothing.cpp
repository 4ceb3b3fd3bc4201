// The stabiliser's corrections and its shifted output.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "temporal/stabiliser/deshaky.h"

namespace TalZorvex {

void SmoothPathComponent(float* values, int32_t points, int32_t margin) {
  if (margin <= 0 || points < 2) {
    for (int32_t i = 0; i < points; ++i) values[i] = 0;
    return;
  }
  const float corridor = static_cast<float>(margin);
  const float inside = corridor - kCorridorInset;
  std::vector<float> path(points), line(points);
  std::vector<uint8_t> anchor(points, 0);
  float sum = 0;
  for (int32_t i = 0; i < points; ++i) path[i] = sum += values[i];
  // The end target: back at the anchor's position while the window's motion
  // stays in the corridor, else just inside it.
  const float end = path[points - 1];
  const float target = end > corridor ? end - inside : end < -corridor ? end + inside : 0.0f;
  for (int32_t i = 0; i < points; ++i)
    line[i] = static_cast<float>(i) * target / static_cast<float>(points - 1);
  anchor[0] = anchor[points - 1] = 1;
  auto redraw = [&](int32_t from, int32_t to) {
    for (int32_t i = from + 1; i < to; ++i)
      line[i] = (static_cast<float>(to - i) * line[from] + static_cast<float>(i - from) * line[to]) /
                static_cast<float>(to - from);
  };
  for (;;) {
    // The first stretch between anchors with an offending point, and its
    // worst point.
    int32_t worst = -1, from = 0;
    float worstExcess = 0;
    for (int32_t i = 1; i < points && worst < 0; ++i) {
      if (anchor[i]) {
        from = i;
        continue;
      }
      // Scan this stretch to its closing anchor.
      int32_t to = i;
      while (!anchor[to]) ++to;
      for (int32_t point = i; point < to; ++point) {
        const float excess = std::fabs(line[point] - path[point]) - corridor;
        if (excess > 0 && (worst < 0 || excess > worstExcess)) {
          worst = point;
          worstExcess = excess;
        }
      }
      if (worst < 0) {
        i = to;
        from = to;
        continue;
      }
      line[worst] = line[worst] > path[worst] ? path[worst] + inside : path[worst] - inside;
      anchor[worst] = 1;
      redraw(from, worst);
      redraw(worst, to);
    }
    if (worst < 0) break;
  }
  for (int32_t i = 0; i < points; ++i) values[i] = line[i] - path[i];
}

void CDeShaky::SmoothTranslationPath(FrameRingSlot& slot, int32_t index) {
  if (slot.SceneCut) return;
  // The window: back from the slot to the frame output last (the head) or
  // to the last scene cut, at most WindowLength - 1 earlier frames.
  int32_t window[FrameRing::kSlots];
  int32_t earlierCount = 0, walk = index;
  while (earlierCount < static_cast<int32_t>(WindowLength) - 1) {
    FrameRingSlot* earlier = Ring.Prev(&walk);
    if (!earlier) break;
    window[earlierCount++] = walk;
    if (earlier->SceneCut) break;
  }
  if (earlierCount == 0) {
    slot.Sx = slot.Sy = 0;
    return;
  }
  const FrameRingSlot& anchor = Ring.At(window[earlierCount - 1]);
  std::vector<float> x(earlierCount + 1), y(earlierCount + 1);
  // Point j (1..earlierCount) is the j-th slot after the anchor; the last
  // point is the slot.
  for (int32_t j = 1; j <= earlierCount; ++j) {
    const FrameRingSlot& point = j == earlierCount ? slot : Ring.At(window[earlierCount - 1 - j]);
    x[j] = point.Tx;
    y[j] = point.Ty;
  }
  x[1] -= anchor.Sx;
  y[1] -= anchor.Sy;
  SmoothPathComponent(x.data(), earlierCount + 1, static_cast<int32_t>(MarginX));
  SmoothPathComponent(y.data(), earlierCount + 1, static_cast<int32_t>(MarginY()));
  for (int32_t j = 1; j <= earlierCount; ++j) {
    FrameRingSlot& point = j == earlierCount ? slot : Ring.At(window[earlierCount - 1 - j]);
    point.Sx = x[j];
    point.Sy = y[j];
  }
}

int32_t CDeShaky::RenderShifted(FrameRingSlot& slot, uint8_t* dY, uint8_t* dU, uint8_t* dV) {
  if (slot.OutputDone == SLOT_OUTPUT) return 1;
  ShiftLuma(slot.Y, dY, slot.Sx, slot.Sy);
  const float chromaX = slot.Sx * 0.5f, chromaY = slot.Sy * 0.5f;
  ShiftChroma(slot.U, dU, chromaX, chromaY);
  ShiftChroma(slot.V, dV, chromaX, chromaY);
  slot.OutputDone = SLOT_OUTPUT;
  return 0;
}

namespace {

// One plane of width x height shifted by (dx, dy) whole pixels inside
// margins (marginX, marginY), the margins filled with the nearest inner row
// or column. Corrections never exceed the margins; the right margin repeats
// the pixel after the copied run, clamped to the picture's last column (a
// shift of the full margin would otherwise read one past it).
void ShiftPlane(const uint8_t* src, int32_t srcPitch, uint8_t* dst, int32_t dstPitch, int32_t width,
                int32_t height, int32_t marginX, int32_t marginY, int32_t dx, int32_t dy) {
  const int32_t inner = width - 2 * marginX;
  if (inner <= 0 || height - 2 * marginY <= 0) {
    // Too small for the margins: the picture unshifted.
    for (int32_t row = 0; row < height; ++row) std::memcpy(dst + row * dstPitch, src + row * srcPitch, width);
    return;
  }
  dx = std::clamp(dx, -marginX, marginX);
  dy = std::clamp(dy, -marginY, marginY);
  for (int32_t row = marginY; row < height - marginY; ++row) {
    const uint8_t* from = src + (row + dy) * srcPitch + (marginX + dx);
    uint8_t* to = dst + row * dstPitch;
    const int32_t after = std::min(inner, width - 1 - (marginX + dx));
    std::memset(to, from[0], marginX);
    std::memcpy(to + marginX, from, inner);
    std::memset(to + marginX + inner, from[after], marginX);
  }
  for (int32_t row = height - marginY; row < height; ++row)
    std::memcpy(dst + row * dstPitch, dst + (height - marginY - 1) * dstPitch, width);
  for (int32_t row = 0; row < marginY; ++row) std::memcpy(dst + row * dstPitch, dst + marginY * dstPitch, width);
}

}  // namespace

void CDeShaky::ShiftLuma(const uint8_t* src, uint8_t* dst, float sx, float sy) const {
  ShiftPlane(src, static_cast<int32_t>(AlignedWidth), dst, OutPitchY, static_cast<int32_t>(Width),
             static_cast<int32_t>(Height), static_cast<int32_t>(MarginX), static_cast<int32_t>(MarginY()),
             static_cast<int32_t>(std::trunc(sx)), static_cast<int32_t>(std::trunc(sy)));
}

void CDeShaky::ShiftChroma(const uint8_t* src, uint8_t* dst, float sx, float sy) const {
  ShiftPlane(src, static_cast<int32_t>(AlignedWidth / 2), dst, OutPitchUV, static_cast<int32_t>(Width / 2),
             static_cast<int32_t>(Height / 2), static_cast<int32_t>(MarginX / 2),
             static_cast<int32_t>(MarginY() / 2), static_cast<int32_t>(std::trunc(sx)),
             static_cast<int32_t>(std::trunc(sy)));
}

}  // namespace TalZorvex
