// The star kernels, 16 pixels at a time in 16-bit lanes.
#include <emmintrin.h>

#include <cstring>

#include "filters/sharpen/sharpen_kernels.h"

namespace TalZorvex {

namespace {

template <bool Aligned>
__m128i Load(const uint8_t* p) {
  if constexpr (Aligned) return _mm_load_si128(reinterpret_cast<const __m128i*>(p));
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
template <bool Aligned>
void Store(uint8_t* p, __m128i v) {
  if constexpr (Aligned) {
    _mm_store_si128(reinterpret_cast<__m128i*>(p), v);
  } else {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
  }
}
__m128i LoadU(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// avg(avg(above, below), avg(left, right)), each mean rounded up.
__m128i StarMean(__m128i above, __m128i below, __m128i left, __m128i right) {
  return _mm_avg_epu8(_mm_avg_epu8(above, below), _mm_avg_epu8(left, right));
}

// The 16-bit lanes of 16 bytes, low and high halves.
struct Wide {
  __m128i Lo, Hi;
};
Wide Widen(__m128i v) {
  const __m128i zero = _mm_setzero_si128();
  return {_mm_unpacklo_epi8(v, zero), _mm_unpackhi_epi8(v, zero)};
}
__m128i Narrow(Wide v) { return _mm_packus_epi16(v.Lo, v.Hi); }

const uint8_t* Row(const uint8_t* p, int32_t pitch, intptr_t row) { return p + row * pitch; }
uint8_t* Row(uint8_t* p, int32_t pitch, intptr_t row) { return p + row * pitch; }

}  // namespace

void SharpenStar4_SSE2(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t rows,
                       int32_t srcPitch, int32_t dstPitch, StarRows filtered, float strength) {
  const __m128i m = _mm_set1_epi16(Star4Multiplier(strength));
  const uint32_t end = Star4FilteredEnd(width);
  for (uint32_t y = 0; y < rows; ++y) {
    const uint8_t* s = Row(src, srcPitch, y);
    uint8_t* d = Row(dst, dstPitch, y);
    if (y < filtered.First || y >= filtered.End || end == 0) {
      std::memcpy(d, s, width);
      continue;
    }
    std::memcpy(d, s, 4);
    std::memcpy(d + end, s + end, width - end);
    for (uint32_t x = 4; x < end; x += 16) {
      const Wide c = Widen(LoadU(s + x));
      Wide a[5];
      for (int k = 1; k <= 4; ++k) {
        a[k] = Widen(StarMean(LoadU(Row(s, srcPitch, -k) + x), LoadU(Row(s, srcPitch, k) + x),
                              LoadU(s + x - k), LoadU(s + x + k)));
      }
      auto lane = [&](__m128i cv, __m128i a1, __m128i a2, __m128i a3, __m128i a4) {
        // 15c - 8a1 - 4a2 - 2a3 - a4, times m, arithmetic shift by 5.
        __m128i v = _mm_sub_epi16(_mm_slli_epi16(cv, 4), cv);
        v = _mm_sub_epi16(v, _mm_slli_epi16(a1, 3));
        v = _mm_sub_epi16(v, _mm_slli_epi16(a2, 2));
        v = _mm_sub_epi16(v, _mm_slli_epi16(a3, 1));
        v = _mm_sub_epi16(v, a4);
        return _mm_add_epi16(cv, _mm_srai_epi16(_mm_mullo_epi16(v, m), 5));
      };
      const Wide out = {lane(c.Lo, a[1].Lo, a[2].Lo, a[3].Lo, a[4].Lo),
                        lane(c.Hi, a[1].Hi, a[2].Hi, a[3].Hi, a[4].Hi)};
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), Narrow(out));
    }
  }
}

namespace {

// The radius-3 correction of 16 columns of row p (14c - 8a1 - 4a2 - 2a3,
// arithmetic shift by 3); in the first group the centre stands in for the
// left neighbour.
template <bool Aligned>
Wide Star3Correction(const uint8_t* p, int32_t pitch, bool firstGroup) {
  const __m128i c = Load<Aligned>(p);
  Wide a[4];
  for (int k = 1; k <= 3; ++k) {
    const __m128i left = firstGroup ? c : LoadU(p - k);
    a[k] = Widen(StarMean(Load<Aligned>(Row(p, pitch, -k)), Load<Aligned>(Row(p, pitch, k)), left,
                          LoadU(p + k)));
  }
  const Wide cw = Widen(c);
  auto lane = [](__m128i cv, __m128i a1, __m128i a2, __m128i a3) {
    __m128i v = _mm_sub_epi16(_mm_slli_epi16(cv, 4), _mm_slli_epi16(cv, 1));
    v = _mm_sub_epi16(v, _mm_slli_epi16(a1, 3));
    v = _mm_sub_epi16(v, _mm_slli_epi16(a2, 2));
    v = _mm_sub_epi16(v, _mm_slli_epi16(a3, 1));
    return _mm_srai_epi16(v, 3);
  };
  return {lane(cw.Lo, a[1].Lo, a[2].Lo, a[3].Lo), lane(cw.Hi, a[1].Hi, a[2].Hi, a[3].Hi)};
}

template <bool Aligned>
void ApplyCorrection(uint8_t* d, const uint8_t* s, const Wide& corr) {
  const Wide v = Widen(Load<Aligned>(s));
  Store<Aligned>(d, Narrow({_mm_add_epi16(v.Lo, corr.Lo), _mm_add_epi16(v.Hi, corr.Hi)}));
}

template <bool Aligned>
void Star3(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t rows, int32_t srcPitch,
           int32_t dstPitch, StarRows filtered) {
  const uint32_t end = Star3FilteredEnd(width);
  // Row pairs start on even frame rows; a band that starts on an odd row
  // takes its first row's correction from the row above it.
  intptr_t pair = static_cast<intptr_t>(filtered.First) -
                  static_cast<intptr_t>((filtered.First + filtered.OddTop) & 1);
  for (uint32_t y = 0; y < rows; ++y) {
    if (y >= filtered.First && y < filtered.End && end != 0) continue;
    std::memcpy(Row(dst, dstPitch, y), Row(src, srcPitch, y), width);
  }
  // A band without filtered rows reads nothing past its own rows.
  if (end == 0 || filtered.First >= filtered.End) return;
  for (; pair < static_cast<intptr_t>(filtered.End); pair += 2) {
    const bool writeFirst = pair >= static_cast<intptr_t>(filtered.First);
    const bool writeSecond = pair + 1 < static_cast<intptr_t>(filtered.End);
    const uint8_t* p = Row(src, srcPitch, pair);
    for (uint32_t x = 0; x < end; x += 16) {
      const Wide corr = Star3Correction<Aligned>(p + x, srcPitch, x == 0);
      if (writeFirst) ApplyCorrection<Aligned>(Row(dst, dstPitch, pair) + x, p + x, corr);
      if (writeSecond) {
        ApplyCorrection<Aligned>(Row(dst, dstPitch, pair + 1) + x, Row(p, srcPitch, 1) + x, corr);
      }
    }
    for (intptr_t r = pair; r < pair + 2; ++r) {
      if (r < static_cast<intptr_t>(filtered.First) || r >= static_cast<intptr_t>(filtered.End)) {
        continue;
      }
      std::memcpy(Row(dst, dstPitch, r) + end, Row(src, srcPitch, r) + end, width - end);
    }
  }
}

bool Aligned16(const void* p) { return (reinterpret_cast<uintptr_t>(p) & 15) == 0; }

}  // namespace

void SharpenStar3_SSE2(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t rows,
                       int32_t srcPitch, int32_t dstPitch, StarRows filtered) {
  Star3<false>(dst, src, width, rows, srcPitch, dstPitch, filtered);
}

void SharpenStar3Aligned_SSE2(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t rows,
                              int32_t srcPitch, int32_t dstPitch, StarRows filtered) {
  // Every row start must be aligned, not only the first.
  if (!Aligned16(dst) || !Aligned16(src) || (srcPitch & 15) || (dstPitch & 15)) {
    Star3<false>(dst, src, width, rows, srcPitch, dstPitch, filtered);
    return;
  }
  Star3<true>(dst, src, width, rows, srcPitch, dstPitch, filtered);
}

}  // namespace TalZorvex
