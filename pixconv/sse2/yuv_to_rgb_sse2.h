// The vector colour computation of the SSE2 tier and its block stores: the
// computation of pixconv/mmx/yuv_to_rgb_mmx.h on eight 16-bit lanes, sixteen
// pixels to a block. For the SSE2 files only.
#pragma once

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "pixconv/sse2/vec_sse2.h"
#include "pixconv/yuv_to_rgb_pixel.h"
#include "pixconv/yuv_to_rgb_rows.h"

namespace pixconv {
namespace {

// ---- Constants ---------------------------------------------------------------

// Indices into PixelConvConstsSSE2; each row is one value in eight 16-bit lanes.
enum YuvToRgbConstSSE2 : int {
  PCC_SSE2_LUMA_OFFSET,
  PCC_SSE2_CHROMA_OFFSET,
  PCC_SSE2_Y_GAIN,
  PCC_SSE2_U_TO_B,
  PCC_SSE2_U_TO_G,
  PCC_SSE2_V_TO_G,
  PCC_SSE2_V_TO_R,
  PCC_SSE2_LOW_BYTE_MASK,
  // Field masks of the 16-bit layouts.
  PCC_SSE2_RGB565_R,
  PCC_SSE2_RGB565_G,
  PCC_SSE2_RGB555_R,
  PCC_SSE2_RGB555_G,
  PCC_SSE2_YUV_TO_RGB_COUNT
};

#define PIXCONV_LANES8(v) {v, v, v, v, v, v, v, v}
alignas(16) const int16_t PixelConvConstsSSE2[PCC_SSE2_YUV_TO_RGB_COUNT][8] = {
    PIXCONV_LANES8(16),      PIXCONV_LANES8(128),    PIXCONV_LANES8(74),
    PIXCONV_LANES8(129),     PIXCONV_LANES8(25),     PIXCONV_LANES8(52),
    PIXCONV_LANES8(102),     PIXCONV_LANES8(0x00FF), PIXCONV_LANES8(-0x0800),  // 0xF800
    PIXCONV_LANES8(0x07E0),  PIXCONV_LANES8(0x7C00), PIXCONV_LANES8(0x03E0),
};
#undef PIXCONV_LANES8

inline __m128i ConstSSE2(YuvToRgbConstSSE2 c) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(PixelConvConstsSSE2[c]));
}

// A coefficient for a multiplication. The empty asm hides its value from
// the compiler, which would otherwise turn the multiplication into a chain
// of shifts and adds, slower than one pmullw.
inline __m128i GainSSE2(YuvToRgbConstSSE2 c) {
  __m128i v = ConstSSE2(c);
  __asm__("" : "+x"(v));
  return v;
}

// ---- The computation -------------------------------------------------------------

// Chroma terms, one per 16-bit lane: u' * 129, u' * 25 + v' * 52, v' * 102.
struct ChromaTermsSSE2 {
  __m128i b, g, r;
};

// u and v: eight 16-bit lanes of 0..255.
inline ChromaTermsSSE2 ChromaTermsOfSSE2(__m128i u, __m128i v) {
  const __m128i uc = _mm_subs_epi16(u, ConstSSE2(PCC_SSE2_CHROMA_OFFSET));
  const __m128i vc = _mm_subs_epi16(v, ConstSSE2(PCC_SSE2_CHROMA_OFFSET));
  return {_mm_mullo_epi16(uc, GainSSE2(PCC_SSE2_U_TO_B)),
          _mm_adds_epi16(_mm_mullo_epi16(uc, GainSSE2(PCC_SSE2_U_TO_G)),
                         _mm_mullo_epi16(vc, GainSSE2(PCC_SSE2_V_TO_G))),
          _mm_mullo_epi16(vc, GainSSE2(PCC_SSE2_V_TO_R))};
}

// The terms of sixteen pixels: lo for pixels 0-7, hi for pixels 8-15.
struct PixelTermsSSE2 {
  ChromaTermsSSE2 lo, hi;
};

// Eight chroma samples, sample i serving pixels 2i and 2i + 1.
inline PixelTermsSSE2 PairTermsSSE2(const ChromaTermsSSE2& t) {
  return {{_mm_unpacklo_epi16(t.b, t.b), _mm_unpacklo_epi16(t.g, t.g),
           _mm_unpacklo_epi16(t.r, t.r)},
          {_mm_unpackhi_epi16(t.b, t.b), _mm_unpackhi_epi16(t.g, t.g),
           _mm_unpackhi_epi16(t.r, t.r)}};
}

// Sixteen pixels' channels, one byte a pixel.
struct BgrSSE2 {
  __m128i b, g, r;
};

inline __m128i LumaTermSSE2(__m128i y16) {
  return _mm_mullo_epi16(_mm_subs_epi16(y16, ConstSSE2(PCC_SSE2_LUMA_OFFSET)),
                         GainSSE2(PCC_SSE2_Y_GAIN));
}

// Sixteen pixels from their luma as 16-bit lanes: lo pixels 0-7, hi 8-15.
inline BgrSSE2 ConvertLumaLanes16SSE2(__m128i lumaLo, __m128i lumaHi, const PixelTermsSSE2& t) {
  const __m128i ylo = LumaTermSSE2(lumaLo), yhi = LumaTermSSE2(lumaHi);
  return {_mm_packus_epi16(_mm_srai_epi16(_mm_adds_epi16(ylo, t.lo.b), 6),
                           _mm_srai_epi16(_mm_adds_epi16(yhi, t.hi.b), 6)),
          _mm_packus_epi16(_mm_srai_epi16(_mm_subs_epi16(ylo, t.lo.g), 6),
                           _mm_srai_epi16(_mm_subs_epi16(yhi, t.hi.g), 6)),
          _mm_packus_epi16(_mm_srai_epi16(_mm_adds_epi16(ylo, t.lo.r), 6),
                           _mm_srai_epi16(_mm_adds_epi16(yhi, t.hi.r), 6))};
}

// Sixteen pixels from their luma bytes.
inline BgrSSE2 ConvertPixels16SSE2(__m128i y16, const PixelTermsSSE2& t) {
  const __m128i zero = _mm_setzero_si128();
  return ConvertLumaLanes16SSE2(_mm_unpacklo_epi8(y16, zero), _mm_unpackhi_epi8(y16, zero), t);
}

// ---- Block stores: sixteen pixels in a layout ------------------------------------
// StoreSSE2<Pack> is the vector twin of the portable writer Pack:
// store(dst, pixels, luma) writes the sixteen pixels of one row.

// B, G, R, A of sixteen pixels as four registers of four pixels each.
struct Quads16SSE2 {
  __m128i q[4];
};
inline Quads16SSE2 InterleaveSSE2(const BgrSSE2& c, __m128i a) {
  const __m128i bgLo = _mm_unpacklo_epi8(c.b, c.g), bgHi = _mm_unpackhi_epi8(c.b, c.g);
  const __m128i raLo = _mm_unpacklo_epi8(c.r, a), raHi = _mm_unpackhi_epi8(c.r, a);
  return {{_mm_unpacklo_epi16(bgLo, raLo), _mm_unpackhi_epi16(bgLo, raLo),
           _mm_unpacklo_epi16(bgHi, raHi), _mm_unpackhi_epi16(bgHi, raHi)}};
}

// The first n (0..16) pixels of four-byte layouts.
inline void Store32SSE2(uint8_t* dst, const Quads16SSE2& p, uint32_t n) {
  uint32_t i = 0;
  for (; i + 4 <= n; i += 4) StoreU16(dst + 4 * i, p.q[i / 4]);
  if (i == n) return;
  __m128i rest = p.q[i / 4];
  if (n - i >= 2) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 4 * i), rest);
    rest = _mm_srli_si128(rest, 8);
    i += 2;
  }
  if (i < n) {
    const int32_t last = _mm_cvtsi128_si32(rest);
    std::memcpy(dst + 4 * i, &last, 4);
  }
}

template <class Pack>
struct StoreSSE2;

template <>
struct StoreSSE2<PackRGB32> {
  explicit StoreSSE2(const PackRGB32&) {}
  void operator()(uint8_t* dst, const BgrSSE2& c, __m128i, uint32_t n = 16) const {
    Store32SSE2(dst, InterleaveSSE2(c, _mm_setzero_si128()), n);
  }
};

template <>
struct StoreSSE2<PackRGB32LumaAlpha> {
  explicit StoreSSE2(const PackRGB32LumaAlpha&) {}
  void operator()(uint8_t* dst, const BgrSSE2& c, __m128i y16) const {
    Store32SSE2(dst, InterleaveSSE2(c, y16), 16);
  }
};

// Each register of four BGRA pixels loses its A bytes: twelve bytes B G R
// ... at its start; four such make the 48 bytes of the block.
template <>
struct StoreSSE2<PackRGB24> {
  explicit StoreSSE2(const PackRGB24&) {}
  static __m128i Squeeze(__m128i q) {
    const __m128i low = _mm_set_epi32(0, 0x00FFFFFF, 0, 0x00FFFFFF);
    const __m128i high = _mm_slli_epi64(low, 24);
    // B G R B G R in the low six bytes of each 64-bit half...
    const __m128i halves =
        _mm_or_si128(_mm_and_si128(q, low), _mm_and_si128(_mm_srli_epi64(q, 8), high));
    // ... and the upper half moved down next to the lower.
    return _mm_or_si128(_mm_move_epi64(halves), _mm_slli_si128(_mm_srli_si128(halves, 8), 6));
  }
  void operator()(uint8_t* dst, const BgrSSE2& c, __m128i) const {
    const Quads16SSE2 p = InterleaveSSE2(c, _mm_setzero_si128());
    const __m128i s0 = Squeeze(p.q[0]), s1 = Squeeze(p.q[1]);
    const __m128i s2 = Squeeze(p.q[2]), s3 = Squeeze(p.q[3]);
    StoreU16(dst, _mm_or_si128(s0, _mm_slli_si128(s1, 12)));
    StoreU16(dst + 16, _mm_or_si128(_mm_srli_si128(s1, 4), _mm_slli_si128(s2, 8)));
    StoreU16(dst + 32, _mm_or_si128(_mm_srli_si128(s2, 8), _mm_slli_si128(s3, 4)));
  }
};

// The 16-bit layouts from the channels widened to 16-bit lanes: red lands
// in the high byte by interleaving it above a zero byte.
template <YuvToRgbConstSSE2 kRMask, YuvToRgbConstSSE2 kGMask, int kRShift, int kGShift>
inline void Store16BitSSE2(uint8_t* dst, const BgrSSE2& c) {
  const __m128i zero = _mm_setzero_si128();
  auto word = [&](__m128i b16, __m128i g16, __m128i rHigh) {
    return _mm_or_si128(
        _mm_or_si128(_mm_and_si128(_mm_srli_epi16(rHigh, kRShift), ConstSSE2(kRMask)),
                     _mm_and_si128(_mm_slli_epi16(g16, kGShift), ConstSSE2(kGMask))),
        _mm_srli_epi16(b16, 3));
  };
  StoreU16(dst, word(_mm_unpacklo_epi8(c.b, zero), _mm_unpacklo_epi8(c.g, zero),
                     _mm_unpacklo_epi8(zero, c.r)));
  StoreU16(dst + 16, word(_mm_unpackhi_epi8(c.b, zero), _mm_unpackhi_epi8(c.g, zero),
                          _mm_unpackhi_epi8(zero, c.r)));
}

template <>
struct StoreSSE2<PackRGB565> {
  explicit StoreSSE2(const PackRGB565&) {}
  void operator()(uint8_t* dst, const BgrSSE2& c, __m128i) const {
    Store16BitSSE2<PCC_SSE2_RGB565_R, PCC_SSE2_RGB565_G, 0, 3>(dst, c);
  }
};

template <>
struct StoreSSE2<PackRGB555> {
  explicit StoreSSE2(const PackRGB555&) {}
  void operator()(uint8_t* dst, const BgrSSE2& c, __m128i) const {
    Store16BitSSE2<PCC_SSE2_RGB555_R, PCC_SSE2_RGB555_G, 1, 2>(dst, c);
  }
};

// ---- Blocks: eight pixel pairs ------------------------------------------------------

// Planar 4:2:0 row pair: the chroma terms of eight samples serve sixteen
// pixels in each row.
template <class Pack>
struct Block420SSE2 {
  static constexpr uint32_t kPairs = 8;
  StoreSSE2<Pack> store;
  explicit Block420SSE2(const Pack& pack) : store(pack) {}

  void operator()(const RowPair420& rp, uint32_t j) const {
    const size_t x = 2 * static_cast<size_t>(j);
    PrefetchNta(rp.y0 + x, 64);
    PrefetchNta(rp.y1 + x, 64);
    Convert(rp.dst0 + x * Pack::kBytes, rp.dst1 + x * Pack::kBytes, LoadU8(rp.u + j),
            LoadU8(rp.v + j), LoadU16(rp.y0 + x), LoadU16(rp.y1 + x));
  }

  // The block from registers: eight chroma samples in the low bytes of u8
  // and v8, sixteen luma bytes of each row in y0 and y1.
  void Convert(uint8_t* dst0, uint8_t* dst1, __m128i u8, __m128i v8, __m128i y0,
               __m128i y1) const {
    const __m128i zero = _mm_setzero_si128();
    const PixelTermsSSE2 t = PairTermsSSE2(
        ChromaTermsOfSSE2(_mm_unpacklo_epi8(u8, zero), _mm_unpacklo_epi8(v8, zero)));
    store(dst0, ConvertPixels16SSE2(y0, t), y0);
    store(dst1, ConvertPixels16SSE2(y1, t), y1);
  }
};

// Packed 4:2:2 row: 32 source bytes, the luma in one byte of each 16-bit
// lane and the chroma in the other.
template <class Order, class Pack>
struct Block422SSE2 {
  static constexpr uint32_t kPairs = 8;
  StoreSSE2<Pack> store;
  explicit Block422SSE2(const Pack& pack) : store(pack) {}

  void operator()(uint8_t* dst, const uint8_t* src, uint32_t j) const {
    const __m128i mask = ConstSSE2(PCC_SSE2_LOW_BYTE_MASK);
    const uint8_t* s = src + 4 * static_cast<size_t>(j);
    PrefetchNta(s, 64);
    const __m128i a = LoadU16(s), b = LoadU16(s + 16);
    const __m128i lowA = _mm_and_si128(a, mask), lowB = _mm_and_si128(b, mask);
    const __m128i highA = _mm_srli_epi16(a, 8), highB = _mm_srli_epi16(b, 8);
    // Luma stays in its 16-bit lanes; the chroma bytes, packed, run first,
    // second, first, second, ...
    const __m128i lumaLo = Order::kLumaFirst ? lowA : highA;
    const __m128i lumaHi = Order::kLumaFirst ? lowB : highB;
    const __m128i c16 = Order::kLumaFirst ? _mm_packus_epi16(highA, highB) : _mm_packus_epi16(lowA, lowB);
    const __m128i first = _mm_and_si128(c16, mask), second = _mm_srli_epi16(c16, 8);
    const PixelTermsSSE2 t = PairTermsSSE2(
        Order::kVFirst ? ChromaTermsOfSSE2(second, first) : ChromaTermsOfSSE2(first, second));
    store(dst + 2 * static_cast<size_t>(j) * Pack::kBytes, ConvertLumaLanes16SSE2(lumaLo, lumaHi, t),
          _mm_packus_epi16(lumaLo, lumaHi));
  }
};

}  // namespace
}  // namespace pixconv
