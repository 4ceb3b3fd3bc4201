// Pictures for the denoiser's tests and benchmarks: a smooth picture, a
// textured still that a pan moves along a known path, Gaussian noise, PSNR,
// and a strategy run on any number of workers the way the chain cuts bands.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "chain/strategy.h"

namespace denoise_test {

// One planar 4:2:0 picture with its own pitches.
struct Picture {
  uint32_t W = 0, H = 0, Pitch = 0;
  std::vector<uint8_t> Y, U, V;
  Picture() = default;
  Picture(uint32_t w, uint32_t h, uint32_t pitch = 0)
      : W(w), H(h), Pitch(pitch ? pitch : w), Y(size_t{Pitch} * h), U(size_t{Pitch / 2} * (h / 2)),
        V(size_t{Pitch / 2} * (h / 2)) {}
  uint32_t PitchUV() const { return Pitch / 2; }
  FrameDesc Desc() {
    FrameDesc d = {};
    d.Y = Y.data(), d.U = U.data(), d.V = V.data();
    d.Width = W, d.Height = H, d.PitchY = Pitch, d.PitchUV = PitchUV();
    return d;
  }
};

inline uint8_t Clip(double v) { return static_cast<uint8_t>(std::lround(std::fmin(255.0, std::fmax(0.0, v)))); }

// A smooth picture: slow gradients and waves.
inline Picture Smooth(uint32_t w, uint32_t h, uint32_t pitch = 0) {
  Picture p(w, h, pitch);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      p.Y[size_t{y} * p.Pitch + x] = Clip(60 + 0.25 * x + 0.2 * y + 25 * std::sin(x / 23.0) * std::cos(y / 31.0));
  for (uint32_t y = 0; y < h / 2; ++y)
    for (uint32_t x = 0; x < w / 2; ++x) {
      p.U[size_t{y} * p.PitchUV() + x] = Clip(110 + 0.2 * x);
      p.V[size_t{y} * p.PitchUV() + x] = Clip(140 - 0.2 * y);
    }
  return p;
}

// A textured still of w x h: waves of many directions and sizes plus a
// band-limited random pattern, so that every 16x16 block has structure.
struct Texture {
  uint32_t W, H;
  std::vector<uint8_t> Y, C;  // luma, and one chroma-like pattern at full size
  Texture(uint32_t w, uint32_t h, uint32_t seed = 7) : W(w), H(h), Y(size_t{w} * h), C(size_t{w} * h) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0, 1);
    struct Wave { double fx, fy, phase, amp; };
    std::vector<Wave> waves;
    for (int i = 0; i < 24; ++i) {
      const double f = 0.02 + 0.5 * u(rng) * u(rng), a = 6.28 * u(rng);
      waves.push_back({f * std::cos(a), f * std::sin(a), 6.28 * u(rng), 8 + 14 * u(rng)});
    }
    // A coarse random lattice, bilinearly interpolated (cells of 6 pixels).
    const uint32_t gw = w / 6 + 2, gh = h / 6 + 2;
    std::vector<double> grid(size_t{gw} * gh);
    for (double& g : grid) g = u(rng) * 80 - 40;
    for (uint32_t y = 0; y < h; ++y) {
      for (uint32_t x = 0; x < w; ++x) {
        double v = 128;
        for (const Wave& wv : waves) v += wv.amp * std::sin(wv.fx * x + wv.fy * y + wv.phase) / 3;
        const double gx = x / 6.0, gy = y / 6.0;
        const uint32_t ix = static_cast<uint32_t>(gx), iy = static_cast<uint32_t>(gy);
        const double fx = gx - ix, fy = gy - iy;
        v += (1 - fy) * ((1 - fx) * grid[iy * gw + ix] + fx * grid[iy * gw + ix + 1]) +
             fy * ((1 - fx) * grid[(iy + 1) * gw + ix] + fx * grid[(iy + 1) * gw + ix + 1]);
        Y[size_t{y} * w + x] = Clip(v);
        C[size_t{y} * w + x] = Clip(128 + 0.3 * (v - 128));
      }
    }
  }
  // The w x h window whose top-left corner is (ox, oy).
  Picture Window(uint32_t w, uint32_t h, uint32_t ox, uint32_t oy, uint32_t pitch = 0) const {
    Picture p(w, h, pitch);
    for (uint32_t y = 0; y < h; ++y) std::memcpy(&p.Y[size_t{y} * p.Pitch], &Y[size_t{y + oy} * W + ox], w);
    for (uint32_t y = 0; y < h / 2; ++y)
      for (uint32_t x = 0; x < w / 2; ++x) {
        p.U[size_t{y} * p.PitchUV() + x] = C[size_t{2 * y + oy} * W + 2 * x + ox];
        p.V[size_t{y} * p.PitchUV() + x] = static_cast<uint8_t>(255 - C[size_t{2 * y + oy} * W + 2 * x + ox]);
      }
    return p;
  }
};

inline Picture AddNoise(const Picture& clean, double sigma, uint32_t seed) {
  Picture p = clean;
  std::mt19937 rng(seed);
  std::normal_distribution<double> n(0, sigma);
  for (uint32_t y = 0; y < p.H; ++y)
    for (uint32_t x = 0; x < p.W; ++x) p.Y[size_t{y} * p.Pitch + x] = Clip(clean.Y[size_t{y} * p.Pitch + x] + n(rng));
  for (auto* plane : {&p.U, &p.V})
    for (uint32_t y = 0; y < p.H / 2; ++y)
      for (uint32_t x = 0; x < p.W / 2; ++x) {
        uint8_t& s = (*plane)[size_t{y} * p.PitchUV() + x];
        s = Clip(s + n(rng));
      }
  return p;
}

// Luma PSNR of a plane at its pitch against the clean picture, over the
// columns and rows inside the given margin.
inline double LumaPsnr(const Picture& clean, const uint8_t* y, uint32_t pitch, uint32_t margin = 0) {
  double sum = 0;
  size_t count = 0;
  for (uint32_t r = margin; r + margin < clean.H; ++r)
    for (uint32_t c = margin; c + margin < clean.W; ++c) {
      const double d = static_cast<double>(clean.Y[size_t{r} * clean.Pitch + c]) - y[size_t{r} * pitch + c];
      sum += d * d, ++count;
    }
  if (sum == 0) return 99.0;
  return 10 * std::log10(255.0 * 255.0 * count / sum);
}

// Bands as the chain cuts them: band i of n covers rows i * (h / n) to
// (i + 1) * (h / n), the last one ending at h.
inline std::vector<BandRect> Bands(uint32_t w, uint32_t h, uint32_t n) {
  std::vector<BandRect> bands(n);
  for (uint32_t i = 0; i < n; ++i) bands[i] = {0, i * (h / n), w, i + 1 == n ? h : (i + 1) * (h / n)};
  return bands;
}

// One frame through a strategy on n workers at once; the results by worker.
inline std::vector<int32_t> RunBands(TalZorvex::IStrategy& s, FrameDesc* src,
                                     FrameDesc* dst, uint32_t n) {
  std::vector<BandRect> bands = Bands(src ? src->Width : 0, src ? src->Height : 0, n);
  std::vector<int32_t> results(n);
  std::vector<std::thread> threads;
  for (uint32_t i = 1; i < n; ++i)
    threads.emplace_back([&, i] { results[i] = s.Process(1, src, dst, &bands[i], &bands[i], i); });
  results[0] = s.Process(1, src, dst, &bands[0], &bands[0], 0);
  for (auto& t : threads) t.join();
  return results;
}

}  // namespace denoise_test
