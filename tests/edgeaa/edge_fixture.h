// Luma pictures for the edge anti-aliasing tests and benchmarks, and a
// runner of the two passes over a picture cut into bands as the chain cuts
// it.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "filters/edgeaa/edge_passes.h"
#include "filters/edgeaa/edge_rows.h"

namespace TalZorvex {

struct Luma {
  uint32_t W, H, Pitch;
  std::vector<uint8_t> Pixels;
  Luma(uint32_t w, uint32_t h, uint32_t pitch = 0) : W(w), H(h), Pitch(pitch ? pitch : w), Pixels(size_t(Pitch) * h, 0) {}
  uint8_t& At(uint32_t x, uint32_t y) { return Pixels[size_t(y) * Pitch + x]; }
  uint8_t At(uint32_t x, uint32_t y) const { return Pixels[size_t(y) * Pitch + x]; }
  static Luma From(uint32_t w, uint32_t h, const std::function<uint8_t(uint32_t, uint32_t)>& f) {
    Luma l(w, h);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) l.At(x, y) = f(x, y);
    return l;
  }
};

// A photograph's stand-in: value noise over five octaves (texture at every
// scale) with the hard straight and curved edges of objects laid over it.
inline Luma Photo(uint32_t w, uint32_t h, uint32_t seed, uint32_t pitch = 0) {
  Luma l(w, h, pitch);
  auto hash = [seed](int32_t x, int32_t y, int32_t octave) {
    uint32_t v = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ uint32_t(octave) * 83492791u ^ seed * 2654435761u;
    v ^= v >> 13;
    v *= 0x5bd1e995u;
    v ^= v >> 15;
    return double(v & 0xffff) / 65535.0;
  };
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      double v = 0, amplitude = 90;
      for (int octave = 0, cell = 64; octave < 5; ++octave, cell /= 2, amplitude *= 0.8) {
        const double fx = double(x) / cell, fy = double(y) / cell;
        const int32_t ix = int32_t(fx), iy = int32_t(fy);
        const double tx = fx - ix, ty = fy - iy;
        const double sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
        const double top = hash(ix, iy, octave) + (hash(ix + 1, iy, octave) - hash(ix, iy, octave)) * sx;
        const double bottom = hash(ix, iy + 1, octave) + (hash(ix + 1, iy + 1, octave) - hash(ix, iy + 1, octave)) * sx;
        v += amplitude * (top + (bottom - top) * sy - 0.5);
      }
      // A disc and two slanted bars, point-sampled: the jagged edges.
      const double dx = x - 0.3 * w, dy = y - 0.5 * h, r = 0.2 * (w < h ? w : h);
      if (dx * dx + dy * dy < r * r) v += 60;
      if (std::fmod(x * 0.42 + y * 0.91 + seed, 97.0) < 20) v -= 50;
      if (std::fmod(x * 0.97 - y * 0.23 + 4096.0 + seed, 131.0) < 25) v += 45;
      l.At(x, y) = uint8_t(v < -128 ? 0 : v > 127 ? 255 : 128 + v);
    }
  return l;
}

inline const uint8_t* Table() {
  static std::vector<uint8_t> table = [] {
    std::vector<uint8_t> t(kDirectionTableSide * kDirectionTableSide);
    BuildDirectionTable(t.data());
    return t;
  }();
  return table.data();
}

// The planes of one band, sized as the filter sizes them.
struct BandWork {
  uint32_t Pitch;
  std::vector<uint8_t> Codes, Weights, A, B;
  BandWork(uint32_t rows, uint32_t lumaPitch)
      : Pitch((lumaPitch + 15) & ~15u),
        Codes((rows + kEdgePlaneRowsPast) * size_t(Pitch), 0xee),
        Weights((rows + kEdgePlaneRowsPast) * size_t(Pitch), 0xee),
        A(2 * (rows + kEdgePlaneRowsPast) * size_t(Pitch), 0xee),
        B(2 * (rows + kEdgePlaneRowsPast) * size_t(Pitch), 0xee) {}
};

// The passes of one tier.
struct EdgeTier {
  const char* Name;
  void (*Direction)(const EdgeDirectionArgs&);
  void (*Smooth)(const EdgeSmoothArgs&);
};
constexpr EdgeTier kEdgeTiers[] = {{"C", EdgeDirection_C, EdgeSmooth_C}, {"SSE2", EdgeDirection_SSE2, EdgeSmooth_SSE2}};

// Runs both passes over every band of a picture cut into count bands the
// chain's way; returns the output picture.
inline Luma RunBands(const Luma& in, uint32_t count, bool widen, const EdgeTier& tier = kEdgeTiers[0]) {
  Luma out(in.W, in.H, in.Pitch);
  const uint32_t h = in.H < 32 ? in.H : (in.H / count) & ~1u;
  for (uint32_t i = 0; i < count && (in.H >= 32 || i == 0); ++i) {
    const uint32_t top = i * h, bottom = (i + 1 == count || in.H < 32) ? in.H : top + h;
    const uint32_t rows = bottom - top;
    BandWork w(rows, in.Pitch);
    const EdgeWindow window = EdgeWindow::For(int32_t(rows), int32_t(top), int32_t(in.H - bottom));
    const uint8_t* s = in.Pixels.data() + size_t(top) * in.Pitch;
    tier.Direction({s, int32_t(in.Pitch), in.W, window, w.Codes.data(), reinterpret_cast<int16_t*>(w.A.data()),
                   reinterpret_cast<int16_t*>(w.B.data()), w.Pitch, Table()});
    tier.Smooth({s, int32_t(in.Pitch), out.Pixels.data() + size_t(top) * out.Pitch, int32_t(out.Pitch), in.W,
                window, w.Codes.data(), w.Weights.data(), w.A.data(), w.B.data(), w.Pitch, widen});
  }
  return out;
}

}  // namespace TalZorvex
