// Luma pictures for the edge anti-aliasing tests and a runner of the two
// passes over a picture cut into bands as the chain cuts it.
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

// Runs both passes over every band of a picture cut into count bands the
// chain's way; returns the output picture.
inline Luma RunBands(const Luma& in, uint32_t count, bool widen) {
  Luma out(in.W, in.H, in.Pitch);
  const uint32_t h = in.H < 32 ? in.H : (in.H / count) & ~1u;
  for (uint32_t i = 0; i < count && (in.H >= 32 || i == 0); ++i) {
    const uint32_t top = i * h, bottom = (i + 1 == count || in.H < 32) ? in.H : top + h;
    const uint32_t rows = bottom - top;
    BandWork w(rows, in.Pitch);
    const EdgeWindow window = EdgeWindow::For(int32_t(rows), int32_t(top), int32_t(in.H - bottom));
    const uint8_t* s = in.Pixels.data() + size_t(top) * in.Pitch;
    EdgeDirection({s, int32_t(in.Pitch), in.W, window, w.Codes.data(), reinterpret_cast<int16_t*>(w.A.data()),
                   reinterpret_cast<int16_t*>(w.B.data()), w.Pitch, Table()});
    EdgeSmooth({s, int32_t(in.Pitch), out.Pixels.data() + size_t(top) * out.Pitch, int32_t(out.Pitch), in.W,
                window, w.Codes.data(), w.Weights.data(), w.A.data(), w.B.data(), w.Pitch, widen});
  }
  return out;
}

}  // namespace TalZorvex
