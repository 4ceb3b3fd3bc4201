#include <emmintrin.h>
#include <mmintrin.h>
#include <xmmintrin.h>

#include <cstddef>
#include <cstring>

#include "temporal/fru/mv_kernels.h"

namespace TalZorvex {

namespace {

__m64 Load8(const uint8_t* p) {
  __m64 v;
  std::memcpy(&v, p, 8);
  return v;
}

}  // namespace

uint32_t Sad8x8_SSE(const uint8_t* a, const uint8_t* b, int32_t stride) {
  __m64 acc = _mm_setzero_si64();
  for (int y = 0; y < 8; ++y, a += stride, b += stride) {
    acc = _mm_add_pi32(acc, _mm_sad_pu8(Load8(a), Load8(b)));
  }
  const uint32_t sum = static_cast<uint32_t>(_mm_cvtsi64_si32(acc));
  _mm_empty();
  return sum;
}

uint32_t Sad16x16_SSE2(const uint8_t* a, const uint8_t* b, int32_t stride) {
  __m128i acc = _mm_setzero_si128();
  for (int y = 0; y < 16; ++y, a += stride, b += stride) {
    const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
    const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
    acc = _mm_add_epi32(acc, _mm_sad_epu8(va, vb));
  }
  return static_cast<uint32_t>(_mm_cvtsi128_si32(acc)) +
         static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(acc, 8)));
}

// Eight destination pixels per step from 16 bytes of each row, summed in 16
// bits, so the rounding is the portable one exactly; the tail that does not
// fill a step goes through the portable row, and nothing is read or written
// past the row.
void Downsample2xRow_SSE2(uint8_t* dst, const uint8_t* row0, const uint8_t* row1, int32_t width) {
  const __m128i lowBytes = _mm_set1_epi16(0x00FF);
  const __m128i two = _mm_set1_epi16(2);
  int32_t x = 0;
  for (; x + 8 <= width; x += 8) {
    const __m128i r0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row0 + 2 * x));
    const __m128i r1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row1 + 2 * x));
    const __m128i even = _mm_add_epi16(_mm_and_si128(r0, lowBytes), _mm_and_si128(r1, lowBytes));
    const __m128i odd = _mm_add_epi16(_mm_srli_epi16(r0, 8), _mm_srli_epi16(r1, 8));
    const __m128i mean = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(even, odd), two), 2);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + x), _mm_packus_epi16(mean, mean));
  }
  Downsample2xRow_C(dst + x, row0 + 2 * x, row1 + 2 * x, width - x);
}

namespace {

// (5 * n + 3 * p) >> 3 of eight pixels in 16-bit lanes (5 * 255 + 3 * 255
// fits), packed back to bytes.
__m128i Blend53(__m128i n8, __m128i p8) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i n = _mm_unpacklo_epi8(n8, zero), p = _mm_unpacklo_epi8(p8, zero);
  const __m128i sum = _mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(n, 2), n), _mm_add_epi16(_mm_slli_epi16(p, 1), p));
  return _mm_packus_epi16(_mm_srli_epi16(sum, 3), zero);
}

// The byte average that rounds up, (a + b + 1) >> 1.
__m128i AverageUp(__m128i a, __m128i b) { return _mm_avg_epu8(a, b); }

// The row loop of the compositing's two-source kernels: 8 pixels a step,
// then one step of 4, since its cells and blocks are 4, 8 or 16 pixels (or
// chroma samples) wide. Op works on the low 8 bytes of its operands. Returns
// how many pixels it wrote; the caller's portable twin does the rest. Inlined,
// since the compositing calls it for rows of 4 and 8.
template <__m128i (*Op)(__m128i, __m128i)>
__attribute__((always_inline)) inline int32_t VectorRow(uint8_t* out, const uint8_t* a, const uint8_t* b,
                                                      int32_t width) {
  int32_t x = 0;
  for (; x + 8 <= width; x += 8) {
    const __m128i va = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + x));
    const __m128i vb = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + x));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), Op(va, vb));
  }
  if (x + 4 <= width) {
    int32_t a4, b4;
    std::memcpy(&a4, a + x, 4);
    std::memcpy(&b4, b + x, 4);
    const int32_t r = _mm_cvtsi128_si32(Op(_mm_cvtsi32_si128(a4), _mm_cvtsi32_si128(b4)));
    std::memcpy(out + x, &r, 4);
    x += 4;
  }
  return x;
}

}  // namespace

void BlendRow53_SSE2(uint8_t* out, const uint8_t* cur, const uint8_t* prev, int32_t width) {
  const int32_t x = VectorRow<Blend53>(out, cur, prev, width);
  if (x < width) BlendRow53_C(out + x, cur + x, prev + x, width - x);
}

// Every row covers the same leading columns; the strip to their right, when
// the width is not a multiple of 4, goes through the portable twin at once.
void AverageChromaUp_SSE2(const ChromaMeanArgs& args) {
  int32_t done = 0;
  for (int32_t j = 0; j < args.Rows; ++j) {
    const ptrdiff_t o = static_cast<ptrdiff_t>(j) * args.OutPitch, s = static_cast<ptrdiff_t>(j) * args.Pitch;
    done = VectorRow<AverageUp>(args.OutU + o, args.PrevU + s, args.CurU + s, args.Width);
    VectorRow<AverageUp>(args.OutV + o, args.PrevV + s, args.CurV + s, args.Width);
  }
  if (done == args.Width) return;
  ChromaMeanArgs rest = args;
  rest.OutU += done, rest.OutV += done;
  rest.PrevU += done, rest.PrevV += done, rest.CurU += done, rest.CurV += done;
  rest.Width -= done;
  AverageChromaUp_C(rest);
}

}  // namespace TalZorvex
