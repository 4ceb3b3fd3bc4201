// Non-temporal prefetch hints for the row fetches of pixconv/row_ops.h: one
// SSE instruction, taken by the SSE tier and the SSE2 tier alike.
#pragma once

#include <xmmintrin.h>

#include "pixconv/row_ops.h"

namespace pixconv {
namespace {

// A hint for byte p + ahead. A hint never faults, so the address may lie
// past the row; it is formed as an integer for that reason.
inline void PrefetchNta(const uint8_t* p, size_t ahead) {
  _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(p) + ahead), _MM_HINT_NTA);
}
inline void Prefetch(const RowPlain& r, size_t x) { PrefetchNta(r.p, x); }
inline void Prefetch(const RowMean& r, size_t x) {
  PrefetchNta(r.a, x);
  PrefetchNta(r.b, x);
}
inline void Prefetch(const RowBlend& r, size_t x) {
  PrefetchNta(r.a, x);
  PrefetchNta(r.b, x);
  PrefetchNta(r.c, x);
}
inline void Prefetch(const RowInterp& r, size_t x) {
  PrefetchNta(r.nearRow, x);
  PrefetchNta(r.farRow, x);
}

}  // namespace
}  // namespace pixconv
