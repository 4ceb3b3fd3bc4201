// The portable colour computation of the YUV-to-RGB kernels and the writers
// of the RGB layouts.
//
// The portable computation works in 13-bit fixed point through
// YuvToRgbTables: the chroma terms of a (u, v) pair are looked up once and
// shared by the pixels the pair serves, the luma term once per pixel. The
// portable kernels use it for every pixel, the vector kernels for the pixel
// pairs their blocks leave over, so a vector kernel's tail gives the portable
// kernel's bytes.
//
// A writer (Pack*) stores one converted pixel in its layout; it also gets the
// luma sample the pixel came from, which the alpha layouts put in the fourth
// byte. The vector tiers key their block stores on these same types.
//
// Everything here has internal linkage: this header is compiled into the
// baseline and into each tier's files with that tier's flags, and an inline
// copy with external linkage could let the linker hand wider code to a
// baseline caller.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pixconv/pixel_conv.h"

namespace pixconv {
namespace {

// TabUB[u], TabUG[u] + TabVG[v] and TabVR[v] of one chroma pair.
struct ChromaTerms {
  int32_t b, g, r;
};

inline ChromaTerms LookUpChroma(uint8_t u, uint8_t v) {
  const YuvToRgbLookup& t = YuvToRgbTables;
  return {t.TabUB[u], t.TabUG[u] + t.TabVG[v], t.TabVR[v]};
}

struct Bgr {
  uint8_t b, g, r;
};

// >> 13 floors (an arithmetic shift), then 0..255.
inline uint8_t Descale13(int32_t sum) {
  const int32_t x = sum >> 13;
  return static_cast<uint8_t>(x < 0 ? 0 : x > 255 ? 255 : x);
}

inline Bgr ConvertPixel(uint8_t y, const ChromaTerms& c) {
  const int32_t ty = YuvToRgbTables.TabY[y];
  return {Descale13(ty + c.b), Descale13(ty - c.g), Descale13(ty + c.r)};
}

// ---- Writers of the RGB layouts ---------------------------------------------

inline void Store16LE(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// B, G, R, then a fourth byte.
inline void Store32(uint8_t* p, Bgr c, uint8_t fourth) {
  p[0] = c.b;
  p[1] = c.g;
  p[2] = c.r;
  p[3] = fourth;
}

struct PackRGB32 {
  static constexpr uint32_t kBytes = 4;
  void operator()(uint8_t* p, Bgr c, uint8_t) const { Store32(p, c, 0); }
};

// The pixel's own luma sample as the fourth byte.
struct PackRGB32LumaAlpha {
  static constexpr uint32_t kBytes = 4;
  void operator()(uint8_t* p, Bgr c, uint8_t y) const { Store32(p, c, y); }
};

// A = 0 where keyThreshold <= 255 and the luma is <= keyThreshold, else 255.
struct PackRGB32KeyedAlpha {
  static constexpr uint32_t kBytes = 4;
  // The largest luma that is keyed out; -1 keys out nothing.
  int32_t keyedMax;
  explicit PackRGB32KeyedAlpha(uint32_t keyThreshold)
      : keyedMax(keyThreshold <= 255 ? static_cast<int32_t>(keyThreshold) : -1) {}
  void operator()(uint8_t* p, Bgr c, uint8_t y) const {
    Store32(p, c, static_cast<int32_t>(y) <= keyedMax ? 0 : 255);
  }
};

// The keyed layout when keyThreshold is above 255: every pixel opaque.
struct PackRGB32Opaque {
  static constexpr uint32_t kBytes = 4;
  void operator()(uint8_t* p, Bgr c, uint8_t) const { Store32(p, c, 255); }
};

// Exactly three bytes a pixel.
struct PackRGB24 {
  static constexpr uint32_t kBytes = 3;
  void operator()(uint8_t* p, Bgr c, uint8_t) const {
    p[0] = c.b;
    p[1] = c.g;
    p[2] = c.r;
  }
};

// Low bits dropped, no rounding.
struct PackRGB565 {
  static constexpr uint32_t kBytes = 2;
  void operator()(uint8_t* p, Bgr c, uint8_t) const {
    Store16LE(p, ((c.r & 0xF8u) << 8) | ((c.g & 0xFCu) << 3) | (c.b >> 3));
  }
};

// Bit 15 stays 0.
struct PackRGB555 {
  static constexpr uint32_t kBytes = 2;
  void operator()(uint8_t* p, Bgr c, uint8_t) const {
    Store16LE(p, ((c.r & 0xF8u) << 7) | ((c.g & 0xF8u) << 2) | (c.b >> 3));
  }
};

// ---- Pixel pairs by the portable computation ------------------------------

// The rows of one 4:2:0 row pair: two destination rows, their luma rows and
// the chroma row that serves both. Chroma sample j is at u[kStep j] and
// v[kStep j]: kStep 1 for separate planes, 2 for NV12's interleaved pairs.
struct RowPair420 {
  uint8_t* dst0;
  uint8_t* dst1;
  const uint8_t* y0;
  const uint8_t* y1;
  const uint8_t* u;
  const uint8_t* v;
};

// Pixel pair j (pixels 2j and 2j + 1 of both rows) of a 4:2:0 row pair.
template <uint32_t kChromaStep, class Pack>
inline void ConvertPair420(const RowPair420& rp, uint32_t j, const Pack& pack) {
  const ChromaTerms c = LookUpChroma(rp.u[kChromaStep * j], rp.v[kChromaStep * j]);
  const size_t x = 2 * static_cast<size_t>(j);
  uint8_t* d0 = rp.dst0 + x * Pack::kBytes;
  uint8_t* d1 = rp.dst1 + x * Pack::kBytes;
  pack(d0, ConvertPixel(rp.y0[x], c), rp.y0[x]);
  pack(d0 + Pack::kBytes, ConvertPixel(rp.y0[x + 1], c), rp.y0[x + 1]);
  pack(d1, ConvertPixel(rp.y1[x], c), rp.y1[x]);
  pack(d1 + Pack::kBytes, ConvertPixel(rp.y1[x + 1], c), rp.y1[x + 1]);
}

// Pixel pair j of one packed 4:2:2 row; Order gives the byte positions.
template <class Order, class Pack>
inline void ConvertPair422(uint8_t* dst, const uint8_t* src, uint32_t j, const Pack& pack) {
  const uint8_t* s = src + 4 * static_cast<size_t>(j);
  const ChromaTerms c = LookUpChroma(s[Order::kU], s[Order::kV]);
  uint8_t* d = dst + 2 * static_cast<size_t>(j) * Pack::kBytes;
  pack(d, ConvertPixel(s[Order::kY0], c), s[Order::kY0]);
  pack(d + Pack::kBytes, ConvertPixel(s[Order::kY1], c), s[Order::kY1]);
}

}  // namespace
}  // namespace pixconv
