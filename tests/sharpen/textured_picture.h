// A textured test picture (smooth shading, fine texture at several scales
// and hard-edged shapes), its Gaussian blur, and the measures the sharpening
// tests and benchmarks compare: PSNR and the 10-90 % rise of an edge.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace sharpen_test {

struct Luma {
  uint32_t Width = 0, Height = 0;
  std::vector<uint8_t> Pixels;
  uint8_t At(uint32_t x, uint32_t y) const { return Pixels[size_t{y} * Width + x]; }
};

// Value noise with cells of the given size, smoothly interpolated.
inline std::vector<float> ValueNoise(uint32_t w, uint32_t h, uint32_t cell, uint32_t seed) {
  const uint32_t cw = w / cell + 2, ch = h / cell + 2;
  std::mt19937 rng(seed);
  std::vector<float> grid(size_t{cw} * ch);
  for (float& g : grid) g = std::uniform_real_distribution<float>(-1.0f, 1.0f)(rng);
  std::vector<float> out(size_t{w} * h);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      const float fx = static_cast<float>(x) / cell, fy = static_cast<float>(y) / cell;
      const uint32_t ix = static_cast<uint32_t>(fx), iy = static_cast<uint32_t>(fy);
      float tx = fx - ix, ty = fy - iy;
      tx = tx * tx * (3 - 2 * tx);
      ty = ty * ty * (3 - 2 * ty);
      auto g = [&](uint32_t a, uint32_t b) { return grid[size_t{b} * cw + a]; };
      const float top = g(ix, iy) + (g(ix + 1, iy) - g(ix, iy)) * tx;
      const float bottom = g(ix, iy + 1) + (g(ix + 1, iy + 1) - g(ix, iy + 1)) * tx;
      out[size_t{y} * w + x] = top + (bottom - top) * ty;
    }
  }
  return out;
}

// Shading and texture, with dark and bright rectangles whose vertical edges
// are hard; the band of rows h/2 .. h/2 + 16 holds one clean step from 48 to
// 208 at column w/2 for the edge measure.
inline Luma TexturedPicture(uint32_t w, uint32_t h, uint32_t seed = 1) {
  Luma p{w, h, std::vector<uint8_t>(size_t{w} * h)};
  const auto coarse = ValueNoise(w, h, 24, seed);
  const auto medium = ValueNoise(w, h, 6, seed + 1);
  const auto fine = ValueNoise(w, h, 2, seed + 2);
  std::mt19937 rng(seed + 3);  // 32-bit results on every build
  struct Box {
    uint32_t X0, Y0, X1, Y1;
    float Shift;
  };
  std::vector<Box> boxes;
  for (int i = 0; i < 12; ++i) {
    const uint32_t x0 = static_cast<uint32_t>(rng() % w), y0 = static_cast<uint32_t>(rng() % h);
    const uint32_t x1 = std::min<uint32_t>(w, x0 + 8 + static_cast<uint32_t>(rng() % (w / 4)));
    const uint32_t y1 = std::min<uint32_t>(h, y0 + 8 + static_cast<uint32_t>(rng() % (h / 4)));
    const float shift = (rng() % 2 ? 1.0f : -1.0f) * (30.0f + static_cast<float>(rng() % 40));
    boxes.push_back({x0, y0, x1, y1, shift});
  }
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      const size_t i = size_t{y} * w + x;
      float v = 128 + 50 * coarse[i] + 25 * medium[i] + 12 * fine[i];
      for (const Box& b : boxes) {
        if (x >= b.X0 && x < b.X1 && y >= b.Y0 && y < b.Y1) v += b.Shift;
      }
      if (y >= h / 2 && y < h / 2 + 16) v = x < w / 2 ? 48.0f : 208.0f;
      p.Pixels[i] = static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
    }
  }
  return p;
}

// Separable Gaussian blur, edges replicated.
inline Luma GaussianBlur(const Luma& in, float sigma) {
  const int r = static_cast<int>(std::ceil(3 * sigma));
  std::vector<float> k(2 * r + 1);
  float sum = 0;
  for (int i = -r; i <= r; ++i) sum += k[i + r] = std::exp(-0.5f * i * i / (sigma * sigma));
  for (float& v : k) v /= sum;
  const int w = static_cast<int>(in.Width), h = static_cast<int>(in.Height);
  std::vector<float> tmp(in.Pixels.size());
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      float a = 0;
      for (int i = -r; i <= r; ++i) a += k[i + r] * in.At(std::clamp(x + i, 0, w - 1), y);
      tmp[size_t(y) * w + x] = a;
    }
  }
  Luma out{in.Width, in.Height, std::vector<uint8_t>(in.Pixels.size())};
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      float a = 0;
      for (int i = -r; i <= r; ++i) a += k[i + r] * tmp[size_t(std::clamp(y + i, 0, h - 1)) * w + x];
      out.Pixels[size_t(y) * w + x] = static_cast<uint8_t>(std::clamp(std::lround(a), 0L, 255L));
    }
  }
  return out;
}

inline double Psnr(const Luma& a, const Luma& b) {
  double se = 0;
  for (size_t i = 0; i < a.Pixels.size(); ++i) {
    const double d = double(a.Pixels[i]) - b.Pixels[i];
    se += d * d;
  }
  const double mse = se / a.Pixels.size();
  return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

// Pixels between 10 % and 90 % of the way from 48 to 208 across the step,
// found by linear interpolation, averaged over the step's inner rows.
inline double EdgeRise(const Luma& p) {
  const double lo = 48 + 0.1 * 160, hi = 48 + 0.9 * 160;
  double total = 0;
  int rows = 0;
  for (uint32_t y = p.Height / 2 + 6; y < p.Height / 2 + 10; ++y) {
    auto crossing = [&](double level) {
      for (uint32_t x = p.Width / 2 - 12; x < p.Width / 2 + 12; ++x) {
        const double a = p.At(x, y), b = p.At(x + 1, y);
        if (a < level && b >= level) return x + (level - a) / (b - a);
      }
      return -1.0;
    };
    total += crossing(hi) - crossing(lo);
    ++rows;
  }
  return total / rows;
}

}  // namespace sharpen_test
