// What the motion tests share: pictures (a textured scene that pans by known
// vectors, noise for splices, flat pictures) and an owning estimator pointer.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "temporal/fru/mv_estimator.h"

namespace fru_test {

// A planar 4:2:0 picture with chroma at half the luma pitch, as the
// estimator reads it.
struct Picture {
  int32_t width = 0, height = 0, pitch = 0;
  std::vector<uint8_t> y, u, v;

  Picture(int32_t w, int32_t h, uint8_t luma = 128, int32_t extraPitch = 6)
      : width(w), height(h), pitch(w + extraPitch + (extraPitch & 1)),
        y(static_cast<size_t>(pitch) * h, luma),
        u(static_cast<size_t>(pitch / 2) * (h / 2) + 1, 128),
        v(static_cast<size_t>(pitch / 2) * (h / 2) + 1, 128) {}
  uint8_t& Y(int32_t x, int32_t row) { return y[static_cast<size_t>(row) * pitch + x]; }
  void FillRows(int32_t first, int32_t count, uint8_t value) {
    for (int32_t r = first; r < first + count; ++r) std::fill_n(&Y(0, r), width, value);
  }
};

// A random texture, by default smoothed over 3x3 so that every block is
// distinct and its half-size picture still carries detail; unsmoothed it is
// noise that matches nothing.
class Scene {
 public:
  Scene(int32_t w, int32_t h, uint32_t seed, bool smooth = true)
      : w_(w), h_(h), px_(static_cast<size_t>(w) * h) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> raw(px_.size());
    for (auto& p : raw) p = static_cast<uint8_t>(smooth ? rng() % 200 + 28 : rng());
    if (!smooth) {
      px_ = raw;
      return;
    }
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) {
        int sum = 0;
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) {
            sum += raw[static_cast<size_t>(std::clamp(y + dy, 0, h - 1)) * w + std::clamp(x + dx, 0, w - 1)];
          }
        }
        px_[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(sum / 9);
      }
    }
  }
  // The width x height window whose top-left corner is (ox, oy); chroma is
  // the scene's luma at half resolution, so it pans too.
  Picture View(int32_t width, int32_t height, int32_t ox, int32_t oy) const {
    Picture p(width, height);
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) p.Y(x, y) = At(ox + x, oy + y);
    }
    for (int32_t y = 0; y < height / 2; ++y) {
      for (int32_t x = 0; x < width / 2; ++x) {
        p.u[static_cast<size_t>(y) * (p.pitch / 2) + x] = At(ox + 2 * x, oy + 2 * y);
        p.v[static_cast<size_t>(y) * (p.pitch / 2) + x] = static_cast<uint8_t>(255 - At(ox + 2 * x, oy + 2 * y));
      }
    }
    return p;
  }
  uint8_t At(int32_t x, int32_t y) const {
    return px_[static_cast<size_t>(std::clamp(y, 0, h_ - 1)) * w_ + std::clamp(x, 0, w_ - 1)];
  }

 private:
  int32_t w_, h_;
  std::vector<uint8_t> px_;
};

struct EstimatorDeleter {
  void operator()(TalZorvex::MVEstimator* e) const { TalZorvex::MVEstimator::Destroy(e); }
};
using EstimatorPtr = std::unique_ptr<TalZorvex::MVEstimator, EstimatorDeleter>;

}  // namespace fru_test
