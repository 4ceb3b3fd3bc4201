// The stabiliser's corrections and its shifted output.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "temporal/stabiliser/deshaky.h"

namespace TalZorvex {

void SmoothPathComponent(float* v, int32_t n, int32_t margin) {
  if (margin <= 0 || n < 2) {
    for (int32_t i = 0; i < n; ++i) v[i] = 0;
    return;
  }
  const float m = static_cast<float>(margin);
  const float inside = m - kCorridorInset;
  std::vector<float> p(n), q(n);
  std::vector<uint8_t> anchor(n, 0);
  float sum = 0;
  for (int32_t i = 0; i < n; ++i) p[i] = sum += v[i];
  // The end target: back at the anchor's position while the window's motion
  // stays in the corridor, else just inside it.
  const float s = p[n - 1];
  const float d = s > m ? s - inside : s < -m ? s + inside : 0.0f;
  for (int32_t i = 0; i < n; ++i) q[i] = static_cast<float>(i) * d / static_cast<float>(n - 1);
  anchor[0] = anchor[n - 1] = 1;
  auto redraw = [&](int32_t a, int32_t b) {
    for (int32_t i = a + 1; i < b; ++i)
      q[i] = (static_cast<float>(b - i) * q[a] + static_cast<float>(i - a) * q[b]) / static_cast<float>(b - a);
  };
  for (;;) {
    // The first stretch between anchors with an offending point, and its
    // worst point.
    int32_t worst = -1, a = 0;
    float worstExcess = 0;
    for (int32_t i = 1; i < n && worst < 0; ++i) {
      if (anchor[i]) {
        a = i;
        continue;
      }
      // Scan this stretch to its closing anchor.
      int32_t b = i;
      while (!anchor[b]) ++b;
      for (int32_t k = i; k < b; ++k) {
        const float excess = std::fabs(q[k] - p[k]) - m;
        if (excess > 0 && (worst < 0 || excess > worstExcess)) {
          worst = k;
          worstExcess = excess;
        }
      }
      if (worst < 0) {
        i = b;
        a = b;
        continue;
      }
      q[worst] = q[worst] > p[worst] ? p[worst] + inside : p[worst] - inside;
      anchor[worst] = 1;
      redraw(a, worst);
      redraw(worst, b);
    }
    if (worst < 0) break;
  }
  for (int32_t i = 0; i < n; ++i) v[i] = q[i] - p[i];
}

void CDeShaky::SmoothTranslationPath(FrameRingSlot& slot, int32_t index) {
  if (slot.SceneCut) return;
  // The window: back from the slot to the frame output last (the head) or
  // to the last scene cut, at most WindowLength - 1 earlier frames.
  int32_t window[FrameRing::kSlots];
  int32_t k = 0, i = index;
  while (k < static_cast<int32_t>(WindowLength) - 1) {
    FrameRingSlot* earlier = Ring.Prev(&i);
    if (!earlier) break;
    window[k++] = i;
    if (earlier->SceneCut) break;
  }
  if (k == 0) {
    slot.Sx = slot.Sy = 0;
    return;
  }
  const FrameRingSlot& anchor = Ring.At(window[k - 1]);
  std::vector<float> x(k + 1), y(k + 1);
  // Point j (1..k) is the j-th slot after the anchor; point k is the slot.
  for (int32_t j = 1; j <= k; ++j) {
    const FrameRingSlot& s = j == k ? slot : Ring.At(window[k - 1 - j]);
    x[j] = s.Tx;
    y[j] = s.Ty;
  }
  x[1] -= anchor.Sx;
  y[1] -= anchor.Sy;
  SmoothPathComponent(x.data(), k + 1, static_cast<int32_t>(MarginX));
  SmoothPathComponent(y.data(), k + 1, static_cast<int32_t>(MarginY()));
  for (int32_t j = 1; j <= k; ++j) {
    FrameRingSlot& s = j == k ? slot : Ring.At(window[k - 1 - j]);
    s.Sx = x[j];
    s.Sy = y[j];
  }
}

int32_t CDeShaky::RenderShifted(FrameRingSlot& slot, uint8_t* dY, uint8_t* dU, uint8_t* dV) {
  if (slot.OutputDone == SLOT_OUTPUT) return 1;
  ShiftLuma(slot.Y, dY, slot.Sx, slot.Sy);
  const float cx = slot.Sx * 0.5f, cy = slot.Sy * 0.5f;
  ShiftChroma(slot.U, dU, cx, cy);
  ShiftChroma(slot.V, dV, cx, cy);
  slot.OutputDone = SLOT_OUTPUT;
  return 0;
}

namespace {

// One plane of w x h shifted by (dx, dy) whole pixels inside margins
// (mx, my), the margins filled with the nearest inner row or column.
// Corrections never exceed the margins; the right margin repeats the pixel
// after the copied run, clamped to the picture's last column (a shift of the
// full margin would otherwise read one past it).
void ShiftPlane(const uint8_t* src, int32_t srcPitch, uint8_t* dst, int32_t dstPitch, int32_t w, int32_t h,
                int32_t mx, int32_t my, int32_t dx, int32_t dy) {
  const int32_t inner = w - 2 * mx;
  if (inner <= 0 || h - 2 * my <= 0) {
    // Too small for the margins: the picture unshifted.
    for (int32_t r = 0; r < h; ++r) std::memcpy(dst + r * dstPitch, src + r * srcPitch, w);
    return;
  }
  dx = std::clamp(dx, -mx, mx);
  dy = std::clamp(dy, -my, my);
  for (int32_t r = my; r < h - my; ++r) {
    const uint8_t* s = src + (r + dy) * srcPitch + (mx + dx);
    uint8_t* d = dst + r * dstPitch;
    const int32_t after = std::min(inner, w - 1 - (mx + dx));
    std::memset(d, s[0], mx);
    std::memcpy(d + mx, s, inner);
    std::memset(d + mx + inner, s[after], mx);
  }
  for (int32_t r = h - my; r < h; ++r) std::memcpy(dst + r * dstPitch, dst + (h - my - 1) * dstPitch, w);
  for (int32_t r = 0; r < my; ++r) std::memcpy(dst + r * dstPitch, dst + my * dstPitch, w);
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
