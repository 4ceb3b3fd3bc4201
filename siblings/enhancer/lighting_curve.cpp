#include "lighting_curve.h"

#include <algorithm>
#include <cmath>

#include "enhancer_library.h"

namespace enhancer {

namespace {

constexpr double kBlack = 16.0, kWhite = 235.0, kRange = kWhite - kBlack;
// The dark and bright points: the shares of samples below and above them.
constexpr double kLowShare = 0.005, kHighShare = 0.995;
// A picture narrower than this is stretched as if it were this wide, so a
// flat frame is not blown up without limit.
constexpr double kMinSpan = 16.0;
// Where the median should land (as a share of the video range): below the
// first it is lifted, above the second tempered.
constexpr double kLiftTo = 0.42, kTemperTo = 0.60;
// The toe of the gamma curve: its slope at black stays finite, so the
// noise of the darkest parts is not amplified without limit.
constexpr double kToe = 0.05;
constexpr double kMinGamma = 0.45, kMaxGamma = 1.6;
// The chroma gain follows the lift of luma above black, measured from this
// far below black, to this power.
constexpr double kGainOffset = 32.0, kGainPower = 0.8;
constexpr double kMinGain = 0.75, kMaxGain = 2.0;
// Smoothing over time: the share of the way to the new curve per frame,
// and the changes of picture that count as a new scene.
constexpr double kFollow = 0.125;
constexpr double kSceneDistance = 0.35, kSceneMeanShift = 16.0;

double Clamp(double v, double lo, double hi) { return std::min(std::max(v, lo), hi); }

// The luma below which share of the samples lie, each bin spread evenly
// over its unit.
double Percentile(const uint32_t* bins, double total, double share) {
  const double wanted = share * total;
  double below = 0.0;
  for (int v = 0; v < 256; ++v) {
    const double count = bins[v];
    if (count > 0.0 && below + count >= wanted) return Clamp(v - 0.5 + (wanted - below) / count, 0.0, 255.0);
    below += count;
  }
  return 255.0;
}

// The gamma curve with a linear-like toe, 0 -> 0 and 1 -> 1.
double Toe(double u, double gamma) {
  const double e0 = std::pow(kToe, gamma);
  return (std::pow(u + kToe, gamma) - e0) / (std::pow(1.0 + kToe, gamma) - e0);
}

// The gamma that takes u to target (Toe falls as gamma grows).
double GammaFor(double u, double target) {
  double lo = 0.2, hi = 4.0;
  for (int i = 0; i < 48; ++i) {
    const double mid = 0.5 * (lo + hi);
    (Toe(u, mid) > target ? lo : hi) = mid;
  }
  return 0.5 * (lo + hi);
}

// Compresses what lies past an end of the range into the room left there,
// slope 1 at the end and reaching the limit exactly at the farthest value:
// d -> room d (D + a) / (D (d + a)) with a = room D / (D - room).
double Knee(double d, double farthest, double room) {
  if (d <= 0.0 || farthest <= room) return d;
  const double a = room * farthest / (farthest - room);
  return room * d * (farthest + a) / (farthest * (d + a));
}

// The stretch of luma, out = Offset + Gain * in.
struct Stretch {
  double Gain;
  double Offset;
};

// The dark and bright points (lo, hi) toward black and white, by a share of
// the way that grows with the strength (0 .. 1), the gain never above what
// the strength allows and never below 1.
Stretch StretchFor(double lo, double hi, double strength) {
  const double span = std::max(hi - lo, kMinSpan);
  const double wanted = std::max(kRange / span, 1.0);
  Stretch stretch;
  stretch.Gain = std::min(1.0 + (wanted - 1.0) * std::min(1.0, 2.0 * strength), 1.0 + 2.0 * strength);
  if (span >= kRange) {
    // Already as wide as the range: moved toward it, never stretched.
    double shift = 0.0;
    if (lo < kBlack && hi < kWhite) shift = std::min(kBlack - lo, kWhite - hi);
    if (lo > kBlack && hi > kWhite) shift = -std::min(lo - kBlack, hi - kWhite);
    stretch.Offset = shift;
  } else {
    // The stretched picture keeps its place in the room the range leaves.
    const double roomLo = std::max(lo - kBlack, 0.0), roomHi = std::max(kWhite - hi, 0.0);
    const double share = roomLo + roomHi > 0.0 ? roomLo / (roomLo + roomHi) : 0.5;
    const double outLo = kBlack + std::max(kRange - span * stretch.Gain, 0.0) * share;
    stretch.Offset = outLo - stretch.Gain * lo;
  }
  return stretch;
}

// The gamma for the stretched median (as a share of the video range): a
// dark one is lifted toward kLiftTo, by more the stronger the setting; a
// bright one is tempered toward kTemperTo, gently.
double MidtoneGamma(double median, double strength) {
  double gamma = 1.0;
  if (median < kLiftTo) {
    gamma = 1.0 - (1.0 - GammaFor(median, kLiftTo)) * std::min(1.0, 1.25 * strength);
  } else if (median > kTemperTo) {
    gamma = 1.0 + (GammaFor(median, kTemperTo) - 1.0) * 0.4 * strength;
  }
  return Clamp(gamma, kMinGamma, kMaxGamma);
}

// The luma table: stretched, bent by the gamma inside the range, what the
// stretch pushed past either end folded back into the room between the
// range and the byte's limits, and never decreasing.
void ShapeLuma(const Stretch& stretch, double gamma, double* luma) {
  double curve[256];
  for (int v = 0; v < 256; ++v) {
    const double stretched = stretch.Offset + stretch.Gain * v;
    curve[v] = stretched >= kBlack && stretched <= kWhite
                   ? kBlack + kRange * Toe((stretched - kBlack) / kRange, gamma)
                   : stretched;
  }
  const double over = curve[255] - kWhite, under = kBlack - curve[0];
  for (int v = 0; v < 256; ++v) {
    if (curve[v] > kWhite) curve[v] = kWhite + Knee(curve[v] - kWhite, over, 255.0 - kWhite);
    if (curve[v] < kBlack) curve[v] = kBlack - Knee(kBlack - curve[v], under, kBlack);
  }
  for (int v = 0; v < 256; ++v) {
    luma[v] = Clamp(v ? std::max(curve[v], luma[v - 1]) : curve[v], 0.0, 255.0);
  }
}

// Chroma grows with the lift of luma above black, so the saturation of a
// lifted colour stays.
void ChromaGains(const double* luma, double* gain) {
  for (int v = 0; v < 256; ++v) {
    const double in = std::max(v, 16) - kBlack + kGainOffset;
    const double lifted = luma[std::max(v, 16)] - kBlack + kGainOffset;
    gain[v] = Clamp(std::pow(std::max(lifted, 1.0) / in, kGainPower), kMinGain, kMaxGain);
  }
}

}  // namespace

void ComputeTargetCurve(const uint32_t* bins, int32_t strength, TargetCurve* out) {
  double total = 0.0;
  for (int v = 0; v < 256; ++v) total += bins[v];
  for (int v = 0; v < 256; ++v) {
    out->Luma[v] = v;
    out->Gain[v] = 1.0;
  }
  if (total <= 0.0) return;
  const double strengthShare = Clamp(strength, 0, 100) / 100.0;

  const double lo = Percentile(bins, total, kLowShare);
  const double hi = Percentile(bins, total, kHighShare);
  const double mid = Percentile(bins, total, 0.5);
  const Stretch stretch = StretchFor(lo, hi, strengthShare);
  const double median = Clamp((stretch.Offset + stretch.Gain * mid - kBlack) / kRange, 0.02, 0.98);
  ShapeLuma(stretch, MidtoneGamma(median, strengthShare), out->Luma);
  ChromaGains(out->Luma, out->Gain);
}

void LightingCurve::Next(const uint32_t* bins, const CurveSettings& settings, CurveTables* out) {
  TargetCurve target;
  ComputeTargetCurve(bins, settings.Strength, &target);

  // A new scene: another spread of luma, or another mean.
  double total = 0.0, sum = 0.0, coarse[32] = {};
  for (int v = 0; v < 256; ++v) {
    total += bins[v];
    sum += double(bins[v]) * v;
    coarse[v >> 3] += bins[v];
  }
  const double mean = total > 0.0 ? sum / total : 0.0;
  double distance = 0.0;
  for (int i = 0; i < 32; ++i) {
    coarse[i] = total > 0.0 ? coarse[i] / total : 0.0;
    distance += std::fabs(coarse[i] - coarse_[i]);
  }
  const bool newScene = !hasHistory_ || 0.5 * distance > kSceneDistance ||
                        std::fabs(mean - mean_) > kSceneMeanShift;
  std::copy(coarse, coarse + 32, coarse_);
  mean_ = mean;
  hasHistory_ = true;

  // Every table in between is a mix of non-decreasing tables, so it never
  // decreases either.
  const double follow = newScene || !settings.Smooth ? 1.0 : kFollow;
  for (int v = 0; v < 256; ++v) {
    luma_[v] += follow * (target.Luma[v] - luma_[v]);
    gain_[v] += follow * (target.Gain[v] - gain_[v]);
  }
  for (int v = 0; v < 256; ++v) {
    const long luma = std::lround(Clamp(luma_[v], 0.0, 255.0));
    out->Luma[v] = static_cast<uint8_t>(v && luma < out->Luma[v - 1] ? out->Luma[v - 1] : luma);
    out->Chroma[v] = static_cast<uint8_t>(v);
    out->Gain[v] = static_cast<int32_t>(std::lround(gain_[v] * ENHANCER_GAIN_UNITY));
  }
  out->ChromaFactor = settings.ChromaFactor;
}

}  // namespace enhancer
