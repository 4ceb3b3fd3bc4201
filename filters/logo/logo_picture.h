// Building the logo picture: the cubic B-spline that resamples the built-in
// image and the BGR24 to planar 4:2:0 conversion that the overlay blends.
#pragma once

#include <cstdint>

#include "filters/common/plane_view.h"

namespace TalZorvex {

// The cubic B-spline kernel: (P(t + 2) - 4 P(t + 1) + 6 P(t) - 4 P(t - 1)) / 6
// with P(u) = u^3 for u > 0, else 0; zero beyond |t| = 2; the weights of
// the four taps around a sample sum to 1.
float CubicBSplineWeight(float t);

// BGR24 to planar 4:2:0: Y per pixel, Cb and Cr per 2x2 block from the
// block's channel sums (flooring shifts). Whole pixel pairs of the width
// and whole row pairs of |height| for the chroma; a negative height reads
// the source bottom-up. The destination's U plane takes Cb, its V plane Cr.
void Bgr24ToYv12(const uint8_t* src, int32_t srcPitch, uint32_t width, int32_t height, const Yv12Planes& dst);

// Resamples a BGR24 picture to scale (0 < scale < 1) with the 4x4 cubic
// B-spline: output pixel (j, i) is centred on source (j / scale - 0.5,
// i / scale - 0.5), source rows and columns clamped to the picture. The
// views' widths count pixels.
void ResampleBgr24(const ConstPlaneView& src, float scale, const PlaneView& dst);

}  // namespace TalZorvex
