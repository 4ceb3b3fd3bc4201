// Pictures for the stabiliser's tests: a large textured still from which
// frames are cropped along a camera path.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "chain/frame_records.h"

namespace TalZorvex {

struct Still {
  int32_t W, H;
  std::vector<uint8_t> Pixels;
  // Value noise over five octaves, like the fractal detail of a photograph:
  // texture at every scale and no period a search could lock onto.
  // mean and contrast set its tone (another shot, another light).
  Still(int32_t w, int32_t h, uint32_t seed, double mean = 128, double contrast = 1)
      : W(w), H(h), Pixels(size_t(w) * h) {
    auto hash = [seed](int32_t x, int32_t y, int32_t octave) {
      uint32_t v = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ uint32_t(octave) * 83492791u ^ seed * 2654435761u;
      v ^= v >> 13;
      v *= 0x5bd1e995u;
      v ^= v >> 15;
      return double(v & 0xffff) / 65535.0;
    };
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        double v = 0, amplitude = 90;
        for (int octave = 0, cell = 64; octave < 5; ++octave, cell /= 2, amplitude *= 0.8) {
          const double fx = double(x) / cell, fy = double(y) / cell;
          const int32_t ix = int32_t(std::floor(fx)), iy = int32_t(std::floor(fy));
          const double tx = fx - ix, ty = fy - iy;
          const double sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
          const double top = hash(ix, iy, octave) + (hash(ix + 1, iy, octave) - hash(ix, iy, octave)) * sx;
          const double bottom =
              hash(ix, iy + 1, octave) + (hash(ix + 1, iy + 1, octave) - hash(ix, iy + 1, octave)) * sx;
          v += amplitude * (top + (bottom - top) * sy - 0.5);
        }
        Pixels[size_t(y) * w + x] = static_cast<uint8_t>(std::clamp(mean + contrast * v, 0.0, 255.0));
      }
  }
  uint8_t At(int32_t x, int32_t y) const { return Pixels[size_t(y) * W + x]; }
};

// One planar picture with its own planes.
struct Frame {
  uint32_t W, H;
  std::vector<uint8_t> Y, U, V;
  Frame(uint32_t w, uint32_t h) : W(w), H(h), Y(size_t(w) * h), U(size_t(w) * h / 4, 128), V(U) {}
  FrameDesc Desc(int64_t start) {
    return FrameDesc{Y.data(), U.data(), V.data(), W, H, W, W / 2, 0, start, start + 1};
  }
  // The w x h crop of a still at (x0, y0); chroma follows luma.
  void Crop(const Still& s, int32_t x0, int32_t y0) {
    for (uint32_t y = 0; y < H; ++y)
      for (uint32_t x = 0; x < W; ++x) Y[y * W + x] = s.At(x0 + int32_t(x), y0 + int32_t(y));
    for (uint32_t y = 0; y < H / 2; ++y)
      for (uint32_t x = 0; x < W / 2; ++x) {
        U[y * (W / 2) + x] = static_cast<uint8_t>(64 + s.At(x0 + 2 * int32_t(x), y0 + 2 * int32_t(y)) / 2);
        V[y * (W / 2) + x] = static_cast<uint8_t>(192 - s.At(x0 + 2 * int32_t(x), y0 + 2 * int32_t(y)) / 2);
      }
  }
};

// The RMS distance of a path from its centred 15-frame moving average: the
// shake a viewer sees, with a slow pan or drift taken out.
inline double Jitter(const std::vector<double>& p) {
  double sum = 0;
  int count = 0;
  for (size_t i = 7; i + 7 < p.size(); ++i) {
    double mean = 0;
    for (size_t k = i - 7; k <= i + 7; ++k) mean += p[k];
    mean /= 15;
    sum += (p[i] - mean) * (p[i] - mean);
    ++count;
  }
  return count ? std::sqrt(sum / count) : 0;
}

}  // namespace TalZorvex
