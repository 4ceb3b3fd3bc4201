// Building blocks shared by the portable kernels and every tier: the scalar
// byte arithmetic, the oriented walk over a picture's rows, the ways a kernel
// fetches a source row (plain, mean of two rows, 1-2-1 blend of three,
// interpolation between two chroma rows), and the loop that runs whole vector
// steps and then a scalar tail.
//
// Everything here sits in an unnamed namespace on purpose: this header is
// compiled into the baseline and into each tier's files with that tier's
// instruction flags, and an inline function with external linkage could have
// its wider copy picked by the linker for a baseline caller.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pixconv {
namespace {

// The mean rounded half up, as the processor's rounding byte average.
inline uint8_t Avg(uint32_t a, uint32_t b) { return static_cast<uint8_t>((a + b + 1) >> 1); }

// Vertical 1-2-1 blend of a (above), b (centre) and c (below), rounded at
// both halvings.
inline uint8_t Blend121(uint32_t a, uint32_t b, uint32_t c) { return Avg(Avg(a, c), b); }

inline uint32_t RowCount(int32_t height) {
  return height < 0 ? 0u - static_cast<uint32_t>(height) : static_cast<uint32_t>(height);
}

// Rows of a plane in walking order: row i is at first + i x step.
template <typename Byte>
struct RowWalk {
  Byte* first;
  ptrdiff_t step;
  uint32_t n;

  Byte* Row(uint32_t i) const { return first + static_cast<ptrdiff_t>(i) * step; }
};

// Walks `n` rows from `base`; reversed walks start at the last row. A single
// row needs no step, so its stride is never negated (on a 32-bit build
// -INT32_MIN would overflow).
template <typename Byte>
inline RowWalk<Byte> Walk(Byte* base, int32_t stride, uint32_t n, bool reversed) {
  if (!reversed || n <= 1) return {base, stride, n};
  return {base + static_cast<ptrdiff_t>(n - 1) * stride, -static_cast<ptrdiff_t>(stride), n};
}

// ---- How a kernel fetches the bytes of one source row ---------------------
// Each has a scalar At(x); the tiers add vector loads for the same types.

struct RowPlain {
  const uint8_t* p;
  uint8_t At(size_t x) const { return p[x]; }
};

// Mean of two rows.
struct RowMean {
  const uint8_t* a;
  const uint8_t* b;
  uint8_t At(size_t x) const { return Avg(a[x], b[x]); }
};

// 1-2-1 blend: above, centre, below.
struct RowBlend {
  const uint8_t* a;
  const uint8_t* b;
  const uint8_t* c;
  uint8_t At(size_t x) const { return Blend121(a[x], b[x], c[x]); }
};

// Chroma between two chroma rows, about 3/4 of the nearer and 1/4 of the
// farther: avg(near, avg(near, far)).
struct RowInterp {
  const uint8_t* nearRow;
  const uint8_t* farRow;
  uint8_t At(size_t x) const { return Avg(nearRow[x], Avg(nearRow[x], farRow[x])); }
};

// ---- Loops ------------------------------------------------------------------

// count items: whole steps of kStep through `step(i)`, then the rest one at
// a time through `one(i)`.
template <uint32_t kStep, typename StepFn, typename OneFn>
inline void StepsThenTail(uint32_t count, StepFn step, OneFn one) {
  const uint32_t whole = count - count % kStep;
  uint32_t i = 0;
  for (; i < whole; i += kStep) step(i);
  for (; i < count; ++i) one(i);
}

// As StepsThenTail, with one step of half the size between the whole steps
// and the single items when at least that many remain.
template <uint32_t kStep, typename StepFn, typename HalfFn, typename OneFn>
inline void StepsHalfStepThenTail(uint32_t count, StepFn step, HalfFn half, OneFn one) {
  static_assert(kStep % 2 == 0, "a half step needs an even step");
  const uint32_t whole = count - count % kStep;
  uint32_t i = 0;
  for (; i < whole; i += kStep) step(i);
  if (count - i >= kStep / 2) {
    half(i);
    i += kStep / 2;
  }
  for (; i < count; ++i) one(i);
}

// ---- Packed 4:2:2 byte orders -----------------------------------------------

// Positions of Y0, U, Y1 and V within a 4-byte pixel-pair group.
template <int kY0_, int kU_, int kY1_, int kV_>
struct Order422 {
  static constexpr int kY0 = kY0_;
  static constexpr int kU = kU_;
  static constexpr int kY1 = kY1_;
  static constexpr int kV = kV_;
  // For the vector kernels: whether luma takes the even bytes, and whether V
  // comes before U in the chroma bytes.
  static constexpr bool kLumaFirst = kY0_ == 0;
  static constexpr bool kVFirst = kV_ < kU_;
};
using OrderYUY2 = Order422<0, 1, 2, 3>;
using OrderYVYU = Order422<0, 3, 2, 1>;
using OrderUYVY = Order422<1, 0, 3, 2>;
using OrderVYUY = Order422<1, 2, 3, 0>;

// Pixel pair q of one packed output row from a luma row and two chroma rows.
template <typename Order, typename Luma, typename ChromaU, typename ChromaV>
inline void PackPair(uint8_t* dst, const Luma& y, const ChromaU& u, const ChromaV& v, uint32_t q) {
  uint8_t* g = dst + 4 * static_cast<size_t>(q);
  g[Order::kY0] = y.At(2 * static_cast<size_t>(q));
  g[Order::kU] = u.At(q);
  g[Order::kY1] = y.At(2 * static_cast<size_t>(q) + 1);
  g[Order::kV] = v.At(q);
}

// Pixel pair q of a row pair of packed source rows a (upper) and b (lower):
// both luma rows, and chroma the mean of the two rows.
template <typename Order, typename RowA, typename RowB>
inline void UnpackPair(uint8_t* y0, uint8_t* y1, uint8_t* u, uint8_t* v, const RowA& a,
                       const RowB& b, uint32_t q) {
  const size_t g = 4 * static_cast<size_t>(q);
  y0[2 * q] = a.At(g + Order::kY0);
  y0[2 * q + 1] = a.At(g + Order::kY1);
  y1[2 * q] = b.At(g + Order::kY0);
  y1[2 * q + 1] = b.At(g + Order::kY1);
  u[q] = Avg(a.At(g + Order::kU), b.At(g + Order::kU));
  v[q] = Avg(a.At(g + Order::kV), b.At(g + Order::kV));
}

}  // namespace
}  // namespace pixconv
