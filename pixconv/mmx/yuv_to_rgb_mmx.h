// The vector colour computation of the MMX tier and its block stores: 6-bit
// coefficients on signed 16-bit lanes, four pixels to a register, eight to a
// block. For the MMX files only (compiled with -mmmx); every kernel that uses
// it must end with _mm_empty().
//
// The computation, per pixel with the chroma pair (u, v) that serves it:
//   y' = (y - 16) * 74, u' = u - 128, v' = v - 128
//   B = sat(y' + u' * 129), G = sat(y' - sat(u' * 25 + v' * 52)),
//   R = sat(y' + v' * 102), each >> 6 and packed to 0..255,
// which equals clamp(floor((74 (y - 16) + ...) / 64)) for every input: only
// the blue sum can saturate, and it packs to 255 either way.
#pragma once

#include <mmintrin.h>

#include <cstdint>
#include <cstring>

#include "pixconv/mmx/m64_ops.h"
#include "pixconv/yuv_to_rgb_pixel.h"
#include "pixconv/yuv_to_rgb_rows.h"

namespace pixconv {
namespace {

// ---- Constants ---------------------------------------------------------------

// Indices into PixelConvConstsMMX; each row is one value in four 16-bit lanes.
enum YuvToRgbConst : int {
  PCC_LUMA_OFFSET,
  PCC_CHROMA_OFFSET,
  PCC_Y_GAIN,
  PCC_U_TO_B,
  PCC_U_TO_G,
  PCC_V_TO_G,
  PCC_V_TO_R,
  PCC_LOW_BYTE_MASK,
  // Field masks of the 16-bit layouts.
  PCC_RGB565_R,
  PCC_RGB565_G,
  PCC_RGB555_R,
  PCC_RGB555_G,
  PCC_YUV_TO_RGB_COUNT
};

// Plain data: nothing runs at load time.
alignas(8) const int16_t PixelConvConstsMMX[PCC_YUV_TO_RGB_COUNT][4] = {
    {16, 16, 16, 16},     {128, 128, 128, 128},
    {74, 74, 74, 74},     {129, 129, 129, 129},
    {25, 25, 25, 25},     {52, 52, 52, 52},
    {102, 102, 102, 102}, {0x00FF, 0x00FF, 0x00FF, 0x00FF},
    {-0x0800, -0x0800, -0x0800, -0x0800},  // 0xF800
    {0x07E0, 0x07E0, 0x07E0, 0x07E0},
    {0x7C00, 0x7C00, 0x7C00, 0x7C00},
    {0x03E0, 0x03E0, 0x03E0, 0x03E0},
};

inline __m64 ConstMMX(YuvToRgbConst c) {
  return *reinterpret_cast<const __m64*>(PixelConvConstsMMX[c]);
}

// ---- Loads ---------------------------------------------------------------------------

// Four bytes widened to four 16-bit lanes.
inline __m64 Load4Widened(const uint8_t* p) {
  int32_t w;
  std::memcpy(&w, p, 4);
  return _mm_unpacklo_pi8(_mm_cvtsi32_si64(w), _mm_setzero_si64());
}

// ---- The computation -------------------------------------------------------------

// Chroma terms, one per 16-bit lane: u' * 129, u' * 25 + v' * 52, v' * 102.
struct ChromaTermsMMX {
  __m64 b, g, r;
};

// u and v: four 16-bit lanes of 0..255.
inline ChromaTermsMMX ChromaTermsOfMMX(__m64 u, __m64 v) {
  const __m64 uc = _mm_subs_pi16(u, ConstMMX(PCC_CHROMA_OFFSET));
  const __m64 vc = _mm_subs_pi16(v, ConstMMX(PCC_CHROMA_OFFSET));
  return {_mm_mullo_pi16(uc, ConstMMX(PCC_U_TO_B)),
          _mm_adds_pi16(_mm_mullo_pi16(uc, ConstMMX(PCC_U_TO_G)),
                        _mm_mullo_pi16(vc, ConstMMX(PCC_V_TO_G))),
          _mm_mullo_pi16(vc, ConstMMX(PCC_V_TO_R))};
}

// The terms of eight pixels: lo for pixels 0-3, hi for pixels 4-7.
struct PixelTermsMMX {
  ChromaTermsMMX lo, hi;
};

// Four chroma samples, sample i serving pixels 2i and 2i + 1.
inline PixelTermsMMX PairTermsMMX(const ChromaTermsMMX& t) {
  return {{_mm_unpacklo_pi16(t.b, t.b), _mm_unpacklo_pi16(t.g, t.g), _mm_unpacklo_pi16(t.r, t.r)},
          {_mm_unpackhi_pi16(t.b, t.b), _mm_unpackhi_pi16(t.g, t.g), _mm_unpackhi_pi16(t.r, t.r)}};
}

// Eight pixels' channels, one byte a pixel.
struct BgrMMX {
  __m64 b, g, r;
};

inline __m64 LumaTermMMX(__m64 y16) {
  return _mm_mullo_pi16(_mm_subs_pi16(y16, ConstMMX(PCC_LUMA_OFFSET)), ConstMMX(PCC_Y_GAIN));
}

// Eight pixels from their luma bytes.
inline BgrMMX ConvertPixels8MMX(__m64 y8, const PixelTermsMMX& t) {
  const __m64 zero = _mm_setzero_si64();
  const __m64 ylo = LumaTermMMX(_mm_unpacklo_pi8(y8, zero));
  const __m64 yhi = LumaTermMMX(_mm_unpackhi_pi8(y8, zero));
  return {_mm_packs_pu16(_mm_srai_pi16(_mm_adds_pi16(ylo, t.lo.b), 6),
                         _mm_srai_pi16(_mm_adds_pi16(yhi, t.hi.b), 6)),
          _mm_packs_pu16(_mm_srai_pi16(_mm_subs_pi16(ylo, t.lo.g), 6),
                         _mm_srai_pi16(_mm_subs_pi16(yhi, t.hi.g), 6)),
          _mm_packs_pu16(_mm_srai_pi16(_mm_adds_pi16(ylo, t.lo.r), 6),
                         _mm_srai_pi16(_mm_adds_pi16(yhi, t.hi.r), 6))};
}

// ---- Block stores: eight pixels in a layout ----------------------------------------
// StoreMMX<Pack> is the vector twin of the portable writer Pack:
// store(dst, pixels, luma) writes the eight pixels of one row.

// B, G, R, A of eight pixels as four registers of two pixels each.
struct Quads8MMX {
  __m64 q[4];
};
inline Quads8MMX InterleaveMMX(const BgrMMX& c, __m64 a) {
  const __m64 bgLo = _mm_unpacklo_pi8(c.b, c.g), bgHi = _mm_unpackhi_pi8(c.b, c.g);
  const __m64 raLo = _mm_unpacklo_pi8(c.r, a), raHi = _mm_unpackhi_pi8(c.r, a);
  return {{_mm_unpacklo_pi16(bgLo, raLo), _mm_unpackhi_pi16(bgLo, raLo),
           _mm_unpacklo_pi16(bgHi, raHi), _mm_unpackhi_pi16(bgHi, raHi)}};
}
inline void Store32MMX(uint8_t* dst, const BgrMMX& c, __m64 a) {
  const Quads8MMX p = InterleaveMMX(c, a);
  for (int i = 0; i < 4; ++i) StoreU8(dst + 8 * i, p.q[i]);
}

template <class Pack>
struct StoreMMX;

template <>
struct StoreMMX<PackRGB32> {
  explicit StoreMMX(const PackRGB32&) {}
  void operator()(uint8_t* dst, const BgrMMX& c, __m64) const {
    Store32MMX(dst, c, _mm_setzero_si64());
  }
};

template <>
struct StoreMMX<PackRGB32LumaAlpha> {
  explicit StoreMMX(const PackRGB32LumaAlpha&) {}
  void operator()(uint8_t* dst, const BgrMMX& c, __m64 y8) const { Store32MMX(dst, c, y8); }
};

template <>
struct StoreMMX<PackRGB32Opaque> {
  explicit StoreMMX(const PackRGB32Opaque&) {}
  void operator()(uint8_t* dst, const BgrMMX& c, __m64) const {
    const __m64 zero = _mm_setzero_si64();
    Store32MMX(dst, c, _mm_cmpeq_pi8(zero, zero));
  }
};

// Keyed alpha for keyThreshold <= 255 (above it the kernel writes
// PackRGB32Opaque). MMX compares only signed bytes, so y > key is taken as
// (y >> 1) > (key >> 1), or y - key == 1 with the subtraction saturating at
// 0; that is exact for every byte value.
template <>
struct StoreMMX<PackRGB32KeyedAlpha> {
  __m64 key, halfKey, halfMask, one;
  explicit StoreMMX(const PackRGB32KeyedAlpha& p)
      : key(_mm_set1_pi8(static_cast<char>(p.keyedMax))),
        halfKey(_mm_set1_pi8(static_cast<char>(p.keyedMax >> 1))),
        halfMask(_mm_set1_pi8(0x7F)),
        one(_mm_set1_pi8(1)) {}
  void operator()(uint8_t* dst, const BgrMMX& c, __m64 y8) const {
    const __m64 halfY = _mm_and_si64(_mm_srli_pi16(y8, 1), halfMask);
    const __m64 above = _mm_or_si64(_mm_cmpgt_pi8(halfY, halfKey),
                                    _mm_cmpeq_pi8(_mm_subs_pu8(y8, key), one));
    Store32MMX(dst, c, above);
  }
};

// Each register of two BGRA pixels loses its A bytes: B G R B G R in its
// low six bytes; four such make the 24 bytes of the block.
template <>
struct StoreMMX<PackRGB24> {
  explicit StoreMMX(const PackRGB24&) {}
  static __m64 Squeeze(__m64 q) {
    const __m64 low = _mm_cvtsi32_si64(0x00FFFFFF);
    const __m64 high = _mm_slli_si64(low, 24);
    return _mm_or_si64(_mm_and_si64(q, low), _mm_and_si64(_mm_srli_si64(q, 8), high));
  }
  void operator()(uint8_t* dst, const BgrMMX& c, __m64) const {
    const Quads8MMX p = InterleaveMMX(c, _mm_setzero_si64());
    const __m64 s0 = Squeeze(p.q[0]), s1 = Squeeze(p.q[1]);
    const __m64 s2 = Squeeze(p.q[2]), s3 = Squeeze(p.q[3]);
    StoreU8(dst, _mm_or_si64(s0, _mm_slli_si64(s1, 48)));
    StoreU8(dst + 8, _mm_or_si64(_mm_srli_si64(s1, 16), _mm_slli_si64(s2, 32)));
    StoreU8(dst + 16, _mm_or_si64(_mm_srli_si64(s2, 32), _mm_slli_si64(s3, 16)));
  }
};

// The 16-bit layouts from the channels widened to 16-bit lanes: red lands
// in the high byte by interleaving it above a zero byte.
template <YuvToRgbConst kRMask, YuvToRgbConst kGMask, int kRShift, int kGShift>
inline void Store16BitMMX(uint8_t* dst, const BgrMMX& c) {
  const __m64 zero = _mm_setzero_si64();
  auto word = [&](__m64 b16, __m64 g16, __m64 rHigh) {
    return _mm_or_si64(
        _mm_or_si64(_mm_and_si64(_mm_srli_pi16(rHigh, kRShift), ConstMMX(kRMask)),
                    _mm_and_si64(_mm_slli_pi16(g16, kGShift), ConstMMX(kGMask))),
        _mm_srli_pi16(b16, 3));
  };
  StoreU8(dst, word(_mm_unpacklo_pi8(c.b, zero), _mm_unpacklo_pi8(c.g, zero),
                     _mm_unpacklo_pi8(zero, c.r)));
  StoreU8(dst + 8, word(_mm_unpackhi_pi8(c.b, zero), _mm_unpackhi_pi8(c.g, zero),
                         _mm_unpackhi_pi8(zero, c.r)));
}

template <>
struct StoreMMX<PackRGB565> {
  explicit StoreMMX(const PackRGB565&) {}
  void operator()(uint8_t* dst, const BgrMMX& c, __m64) const {
    Store16BitMMX<PCC_RGB565_R, PCC_RGB565_G, 0, 3>(dst, c);
  }
};

template <>
struct StoreMMX<PackRGB555> {
  explicit StoreMMX(const PackRGB555&) {}
  void operator()(uint8_t* dst, const BgrMMX& c, __m64) const {
    Store16BitMMX<PCC_RGB555_R, PCC_RGB555_G, 1, 2>(dst, c);
  }
};

// ---- Blocks: four pixel pairs -----------------------------------------------------

// 4:2:0 row pair (planar, kChromaStep 1, or NV12, kChromaStep 2): the
// chroma terms of four samples serve eight pixels in each row.
template <uint32_t kChromaStep, class Pack>
struct Block420MMX {
  static constexpr uint32_t kPairs = 4;
  StoreMMX<Pack> store;
  explicit Block420MMX(const Pack& pack) : store(pack) {}

  void operator()(const RowPair420& rp, uint32_t j) const {
    __m64 u, v;
    if (kChromaStep == 1) {
      u = Load4Widened(rp.u + j);
      v = Load4Widened(rp.v + j);
    } else {
      const __m64 uv = LoadU8(rp.u + 2 * j);
      u = _mm_and_si64(uv, ConstMMX(PCC_LOW_BYTE_MASK));
      v = _mm_srli_pi16(uv, 8);
    }
    const size_t x = 2 * static_cast<size_t>(j);
    Convert(rp.dst0 + x * Pack::kBytes, rp.dst1 + x * Pack::kBytes, u, v, LoadU8(rp.y0 + x),
            LoadU8(rp.y1 + x));
  }

  // The block from registers: four chroma samples in the 16-bit lanes of u16
  // and v16, eight luma bytes of each row in y0 and y1.
  void Convert(uint8_t* dst0, uint8_t* dst1, __m64 u16, __m64 v16, __m64 y0, __m64 y1) const {
    const PixelTermsMMX t = PairTermsMMX(ChromaTermsOfMMX(u16, v16));
    store(dst0, ConvertPixels8MMX(y0, t), y0);
    store(dst1, ConvertPixels8MMX(y1, t), y1);
  }
};

// Packed 4:2:2 row: 16 source bytes, the luma in one byte of each 16-bit lane
// and the chroma in the other.
template <class Order, class Pack>
struct Block422MMX {
  static constexpr uint32_t kPairs = 4;
  StoreMMX<Pack> store;
  explicit Block422MMX(const Pack& pack) : store(pack) {}

  void operator()(uint8_t* dst, const uint8_t* src, uint32_t j) const {
    const __m64 mask = ConstMMX(PCC_LOW_BYTE_MASK);
    const __m64 a = LoadU8(src + 4 * static_cast<size_t>(j));
    const __m64 b = LoadU8(src + 4 * static_cast<size_t>(j) + 8);
    const __m64 lowBytes = _mm_packs_pu16(_mm_and_si64(a, mask), _mm_and_si64(b, mask));
    const __m64 highBytes = _mm_packs_pu16(_mm_srli_pi16(a, 8), _mm_srli_pi16(b, 8));
    const __m64 y8 = Order::kLumaFirst ? lowBytes : highBytes;
    // Chroma bytes in order: first, second, first, second, ...
    const __m64 c8 = Order::kLumaFirst ? highBytes : lowBytes;
    const __m64 first = _mm_and_si64(c8, mask), second = _mm_srli_pi16(c8, 8);
    const PixelTermsMMX t = PairTermsMMX(
        Order::kVFirst ? ChromaTermsOfMMX(second, first) : ChromaTermsOfMMX(first, second));
    store(dst + 2 * static_cast<size_t>(j) * Pack::kBytes, ConvertPixels8MMX(y8, t), y8);
  }
};

}  // namespace
}  // namespace pixconv
