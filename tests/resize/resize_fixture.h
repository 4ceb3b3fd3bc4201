// Pictures and a band runner for the scaler's tests and benchmarks: the
// strategy on its own, its bands cut as the chain cuts them and run on one
// thread per worker.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "chain/strategy_factory.h"
#include "filters/resize/yv12_resize.h"

namespace zvresize {

using namespace TalZorvex;

// A planar 4:2:0 picture at any pitch and offset from alignment.
struct Picture {
  uint32_t Width = 0, Height = 0, Pitch = 0, Offset = 0;
  std::vector<uint8_t> Store;

  Picture() = default;
  Picture(uint32_t w, uint32_t h, uint32_t pitch = 0, uint32_t offset = 0)
      : Width(w),
        Height(h),
        Pitch(pitch ? pitch : w),
        Offset(offset),
        Store(offset + size_t{Pitch} * h + size_t{Pitch / 2} * (h / 2) * 2 + 64, 0) {}
  uint8_t* Y() { return Store.data() + Offset; }
  uint8_t* U() { return Y() + size_t{Pitch} * Height; }
  uint8_t* V() { return U() + size_t{Pitch / 2} * (Height / 2); }
  const uint8_t* Y() const { return const_cast<Picture*>(this)->Y(); }
  const uint8_t* U() const { return const_cast<Picture*>(this)->U(); }
  const uint8_t* V() const { return const_cast<Picture*>(this)->V(); }
  // The base and pitch are chosen first: GCC 12's -fsanitize=undefined
  // miscomputes a subscript applied to a conditional expression.
  uint8_t& At(int plane, uint32_t x, uint32_t y) {
    uint8_t* base = plane == 0 ? Y() : plane == 1 ? U() : V();
    const size_t pitch = plane == 0 ? Pitch : Pitch / 2;
    return base[y * pitch + x];
  }
  uint8_t At(int plane, uint32_t x, uint32_t y) const {
    return const_cast<Picture*>(this)->At(plane, x, y);
  }
  uint32_t PlaneWidth(int plane) const { return plane == 0 ? Width : Width / 2; }
  uint32_t PlaneHeight(int plane) const { return plane == 0 ? Height : Height / 2; }
  FrameDesc Frame() { return {Y(), U(), V(), Width, Height, Pitch, Pitch / 2, 0x8, 100, 140}; }
  // The picture rows only: two pictures are the same when these are.
  bool SameAs(const Picture& o) const {
    for (int p = 0; p < 3; ++p) {
      for (uint32_t y = 0; y < PlaneHeight(p); ++y) {
        for (uint32_t x = 0; x < PlaneWidth(p); ++x) {
          if (At(p, x, y) != o.At(p, x, y)) return false;
        }
      }
    }
    return true;
  }
};

// A smooth textured picture: a few sinusoids and a soft ramp, inside 16..235
// so that no filter clamps.
inline Picture Smooth(uint32_t w, uint32_t h, uint32_t seed, uint32_t pitch = 0,
                      uint32_t offset = 0) {
  Picture p(w, h, pitch, offset);
  std::mt19937 rng(seed);
  auto phase = [&] { return (rng() % 1000) / 159.0; };
  for (int plane = 0; plane < 3; ++plane) {
    const double a = phase(), b = phase(), c = phase();
    const double sx = (plane ? 2.0 : 1.0) * 0.11, sy = (plane ? 2.0 : 1.0) * 0.07;
    for (uint32_t y = 0; y < p.PlaneHeight(plane); ++y) {
      for (uint32_t x = 0; x < p.PlaneWidth(plane); ++x) {
        const double v = 125 + 45 * std::sin(x * sx + a) * std::cos(y * sy + b) +
                         30 * std::sin((x + 2.0 * y) * 0.031 + c) + 20.0 * x / p.PlaneWidth(plane);
        p.At(plane, x, y) = static_cast<uint8_t>(std::lround(v));
      }
    }
  }
  return p;
}

inline Picture Noise(uint32_t w, uint32_t h, uint32_t seed, uint32_t pitch = 0,
                     uint32_t offset = 0) {
  Picture p(w, h, pitch, offset);
  std::mt19937 rng(seed);
  for (uint8_t& b : p.Store) b = static_cast<uint8_t>(rng());
  return p;
}

inline InitParams Params(uint32_t sw, uint32_t sh, uint32_t dw, uint32_t dh) {
  InitParams params = {};
  params.Source = {sw, sw, sh, sw, sh, FORMAT_PLANAR420};
  params.Destination = {dw, dw, dh, dw, dh, FORMAT_PLANAR420};
  return params;
}

// One initialised scaler.
struct Scaler {
  InitParams Block;
  CYV12Resize Strategy;
  int32_t InitResult;
  Scaler(uint32_t method, uint32_t sw, uint32_t sh, uint32_t dw, uint32_t dh)
      : Block(Params(sw, sh, dw, dh)), Strategy(method) {
    Strategy.Method = method;
    InitResult = Strategy.Init(&Block);
  }
};

// The chain's band split: every band but the last equally high and even,
// the destination bands following the source's.
inline void CutBands(uint32_t workers, uint32_t sw, uint32_t sh, uint32_t dw, uint32_t dh,
                     std::vector<BandRect>* src, std::vector<BandRect>* dst) {
  const uint32_t bandH = (sh / workers) & ~1u;
  const uint32_t dstBandH = static_cast<uint32_t>(uint64_t{bandH} * dh / sh) & ~1u;
  src->clear();
  dst->clear();
  for (uint32_t i = 0; i < workers; ++i) {
    const bool last = i + 1 == workers;
    src->push_back({0, i * bandH, sw, last ? sh : i * bandH + bandH});
    dst->push_back({0, i * dstBandH, dw, last ? dh : i * dstBandH + dstBandH});
  }
}

// Runs one frame on workers threads at once into dst (lent planes where dst
// has them); every worker's result in results.
inline void RunBands(CYV12Resize& s, FrameDesc* src, FrameDesc* dst, uint32_t workers,
                     std::vector<int32_t>* results = nullptr) {
  std::vector<BandRect> sb, db;
  CutBands(workers, src->Width, src->Height, s.DestinationFormat->Width,
           s.DestinationFormat->Height, &sb, &db);
  std::vector<int32_t> r(workers, 0);
  std::vector<std::thread> threads;
  for (uint32_t w = 0; w < workers; ++w) {
    threads.emplace_back([&, w] { r[w] = s.Process(0, src, dst, &sb[w], &db[w], w); });
  }
  for (std::thread& t : threads) t.join();
  if (results) *results = r;
}

// The delivered picture of a completed destination record, copied out.
inline Picture Delivered(const FrameDesc& d) {
  Picture p(d.Width, d.Height);
  for (uint32_t y = 0; y < d.Height; ++y)
    std::memcpy(p.Y() + size_t{y} * p.Pitch, d.Y + size_t{y} * d.PitchY, d.Width);
  for (uint32_t y = 0; y < d.Height / 2; ++y) {
    std::memcpy(p.U() + size_t{y} * (p.Pitch / 2), d.U + size_t{y} * d.PitchUV, d.Width / 2);
    std::memcpy(p.V() + size_t{y} * (p.Pitch / 2), d.V + size_t{y} * d.PitchUV, d.Width / 2);
  }
  return p;
}

// Scales src with method on the given number of workers into the own frame.
inline Picture Scale(uint32_t method, Picture& src, uint32_t dw, uint32_t dh, uint32_t workers) {
  Scaler s(method, src.Width, src.Height, dw, dh);
  if (s.InitResult != RESULT_OK) return Picture();
  FrameDesc in = src.Frame();
  FrameDesc out = {};
  RunBands(s.Strategy, &in, &out, workers);
  return Delivered(out);
}

// Keys cubic (a = -0.75), corner-aligned, edge samples repeated, in double
// precision: the reference the fixed-point luma is measured against.
inline double Keys(double t) {
  const double a = -0.75;
  t = std::fabs(t);
  if (t < 1) return (a + 2) * t * t * t - (a + 3) * t * t + 1;
  if (t < 2) return a * t * t * t - 5 * a * t * t + 8 * a * t - 4 * a;
  return 0;
}

inline std::vector<double> CubicReference(const Picture& src, uint32_t dw, uint32_t dh) {
  const uint32_t sw = src.Width, sh = src.Height;
  auto clampAt = [](int64_t v, uint32_t n) {
    return static_cast<uint32_t>(std::min<int64_t>(std::max<int64_t>(v, 0), n - 1));
  };
  std::vector<double> rows(size_t{sh} * dw);
  for (uint32_t y = 0; y < sh; ++y) {
    for (uint32_t x = 0; x < dw; ++x) {
      const double pos = static_cast<double>(x) * sw / dw;
      const int64_t base = static_cast<int64_t>(std::floor(pos));
      double v = 0;
      for (int k = -1; k <= 2; ++k)
        v += Keys(pos - (base + k)) * src.At(0, clampAt(base + k, sw), y);
      rows[size_t{y} * dw + x] = v;
    }
  }
  std::vector<double> out(size_t{dh} * dw);
  for (uint32_t y = 0; y < dh; ++y) {
    const double pos = static_cast<double>(y) * sh / dh;
    const int64_t base = static_cast<int64_t>(std::floor(pos));
    for (uint32_t x = 0; x < dw; ++x) {
      double v = 0;
      for (int k = -1; k <= 2; ++k)
        v += Keys(pos - (base + k)) * rows[size_t{clampAt(base + k, sh)} * dw + x];
      out[size_t{y} * dw + x] = v;
    }
  }
  return out;
}

// Luma PSNR of a against b over the picture less the given margins.
inline double Psnr(const Picture& a, const Picture& b, uint32_t left = 0, uint32_t right = 0,
                   uint32_t top = 0, uint32_t bottom = 0) {
  double se = 0;
  size_t n = 0;
  for (uint32_t y = top; y + bottom < a.Height; ++y) {
    for (uint32_t x = left; x + right < a.Width; ++x) {
      const double d = double(a.At(0, x, y)) - b.At(0, x, y);
      se += d * d;
      ++n;
    }
  }
  const double mse = se / n;
  return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace zvresize
