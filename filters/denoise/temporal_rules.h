// The numbers of the temporal denoise kernels, shared by their tiers: the
// seven block kernels' bands and mixes, the prefilter's pixel rule and the
// strength mix. Internal to each file that includes it, so that a tier
// compiled with vector flags keeps its own copy.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace TalZorvex {
namespace denoise_temporal {
namespace {

// (Current x c + History x h + Round) >> Shift.
struct Mix {
  int Current, History, Round, Shift;
  constexpr int Of(int c, int h) const { return (Current * c + History * h + Round) >> Shift; }
};

constexpr int kFarDifference = 32;  // beyond it the current sample stays
constexpr int kDarkLuma = 24;       // below it the luma trusts the history only half

// A block kernel: differences up to Band take the Lower mix (for the luma
// Still and Moving kernels only where c >= kDarkLuma), larger ones up to
// kFarDifference the Middle mix.
template <int Band, bool Dark, int Size>
struct Rule {
  static constexpr int kBand = Band;
  static constexpr bool kDark = Dark;
  static constexpr int kSize = Size;
};
struct LumaStill : Rule<16, true, 16> {
  static constexpr Mix kMiddle{1, 1, 1, 1}, kLower{1, 7, 4, 3};
};
struct LumaMoving : Rule<8, true, 16> {
  static constexpr Mix kMiddle{1, 1, 0, 1}, kLower{1, 3, 2, 2};
};
struct LumaPoor : Rule<8, false, 16> {
  static constexpr Mix kMiddle{3, 1, 2, 2}, kLower{1, 1, 1, 1};
};
struct ChromaStill : Rule<16, false, 8> {
  static constexpr Mix kMiddle{1, 7, 4, 3}, kLower{1, 15, 8, 4};
};
struct ChromaNear : Rule<8, false, 8> {
  static constexpr Mix kMiddle{1, 3, 2, 2}, kLower{1, 7, 4, 3};
};
struct ChromaMoving : Rule<8, false, 8> {
  static constexpr Mix kMiddle{1, 1, 1, 1}, kLower{1, 3, 2, 2};
};
struct ChromaPoor : Rule<8, false, 8> {
  static constexpr Mix kMiddle{3, 1, 2, 2}, kLower{1, 1, 1, 1};
};

template <class R>
inline uint8_t BlendSample(int c, int h, int limit) {
  const int d = c > h ? c - h : h - c;
  if (d > kFarDifference) return static_cast<uint8_t>(c);
  const bool lower = d <= R::kBand && (!R::kDark || c >= kDarkLuma);
  const int v = lower ? R::kLower.Of(c, h) : R::kMiddle.Of(c, h);
  return static_cast<uint8_t>(std::min(std::max(v, std::max(0, c - limit)), c + limit));
}

inline int Mean(int a, int b) { return (a + b + 1) >> 1; }
inline int AbsDiff(int a, int b) { return a > b ? a - b : b - a; }

// The prefilter at column x (2 .. w - 3) of a row 2 .. h - 4; the column
// past the row reads as the last column.
inline uint8_t PrefilterPixel(const uint8_t* row, intptr_t pitch, int x, int width, int limit) {
  auto s = [&](int dx, int dy) { return int{row[dy * pitch + std::min(x + dx, width - 1)]}; };
  const int c = s(0, 0);
  const int g = AbsDiff(s(-1, 0), s(-1, 3)) + AbsDiff(c, s(0, 3)) + AbsDiff(s(0, -1), s(3, -1)) +
                AbsDiff(c, s(3, 0));
  const int t = std::min(255, 3 * g);
  if (t >= limit) return static_cast<uint8_t>(c);
  const int m1 = std::max(0, Mean(Mean(Mean(s(0, -2), s(0, 2)), Mean(s(-2, 0), s(2, 0))),
                                  Mean(s(0, -1), s(0, 1))) - 1);
  const int m2 = std::max(0, Mean(Mean(Mean(s(-1, -1), s(1, -1)), Mean(s(-1, 1), s(1, 1))),
                                  Mean(s(-1, 0), s(1, 0))) - 1);
  return static_cast<uint8_t>((Mean(m1, m2) * (256 - t) + c * t + 128) >> 8);
}

// The pass's rows and columns that are copied, written once for both tiers;
// Row(dst, src, width) computes columns 2 .. w - 3 of a filtered row.
template <class RowFn>
inline void PrefilterPassShape(uint8_t* dst, int32_t dstPitch, uint32_t width, uint32_t height,
                               const uint8_t* src, int32_t srcPitch, RowFn row) {
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* s = src + static_cast<intptr_t>(y) * srcPitch;
    uint8_t* d = dst + static_cast<intptr_t>(y) * dstPitch;
    if (height < 6 || y < 2 || y + 3 >= height || width < 5) {
      std::memcpy(d, s, width);
      continue;
    }
    d[0] = s[0], d[1] = s[1], d[width - 2] = s[width - 2], d[width - 1] = s[width - 1];
    row(d, s);
  }
}

inline uint8_t StrengthSample(uint32_t a, uint32_t b, uint32_t s) {
  return static_cast<uint8_t>((a * (256 - s) + b * s) >> 8);
}

// The strength mix's planes, written once for both tiers; Row(dst, b, a, n).
template <class Args, class RowFn>
inline void StrengthShape(const Args& args, RowFn row) {
  const auto& dst = args.Dst;
  const auto& work = args.Work;
  const auto& base = args.Base;
  const uint32_t width = args.Width, rows = args.Rows;
  for (uint32_t y = 0; y < rows; ++y) {
    row(dst.Y + static_cast<intptr_t>(y) * dst.PitchY, work.Y + static_cast<intptr_t>(y) * work.PitchY,
        base.Y + static_cast<intptr_t>(y) * base.PitchY, width);
  }
  for (uint32_t y = 0; y < rows / 2; ++y) {
    const intptr_t d = static_cast<intptr_t>(y) * dst.PitchUV, w = static_cast<intptr_t>(y) * work.PitchUV,
                   s = static_cast<intptr_t>(y) * base.PitchUV;
    row(dst.U + d, work.U + w, base.U + s, width / 2);
    row(dst.V + d, work.V + w, base.V + s, width / 2);
  }
}

}  // namespace
}  // namespace denoise_temporal
}  // namespace TalZorvex

// The seven named block kernels and the table of one tier, each member its
// rule run through the tier's Block<Rule>.
#define ZV_TEMPORAL_BLEND_MEMBER(name, tier, Block, R)                                   \
  void name##_##tier(uint8_t* c, int32_t cp, const uint8_t* h, int32_t hp, uint16_t s) { \
    Block<denoise_temporal::R>(c, cp, h, hp, s);                                         \
  }
#define ZV_DEFINE_TEMPORAL_BLEND_TIER(tier, Block)                                        \
  namespace TalZorvex {                                                                   \
  ZV_TEMPORAL_BLEND_MEMBER(TemporalBlendLumaStill, tier, Block, LumaStill)                \
  ZV_TEMPORAL_BLEND_MEMBER(TemporalBlendLumaMoving, tier, Block, LumaMoving)              \
  ZV_TEMPORAL_BLEND_MEMBER(TemporalBlendLumaPoor, tier, Block, LumaPoor)                  \
  ZV_TEMPORAL_BLEND_MEMBER(TemporalBlendChromaStill, tier, Block, ChromaStill)            \
  ZV_TEMPORAL_BLEND_MEMBER(TemporalBlendChromaNear, tier, Block, ChromaNear)              \
  ZV_TEMPORAL_BLEND_MEMBER(TemporalBlendChromaMoving, tier, Block, ChromaMoving)          \
  ZV_TEMPORAL_BLEND_MEMBER(TemporalBlendChromaPoor, tier, Block, ChromaPoor)              \
  const TemporalBlendKernels kTemporalBlend_##tier = {                                    \
      {TemporalBlendLumaStill_##tier, TemporalBlendLumaMoving_##tier,                     \
       TemporalBlendLumaPoor_##tier},                                                     \
      {TemporalBlendChromaStill_##tier, TemporalBlendChromaNear_##tier,                   \
       TemporalBlendChromaMoving_##tier, TemporalBlendChromaPoor_##tier},                 \
  };                                                                                      \
  }
