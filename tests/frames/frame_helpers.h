// Host-side helpers for the frame tests: pictures in guarded buffers and an
// engine made and freed through the public functions.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "zorvex.h"

namespace zvframes {

constexpr uint8_t kGuard = 0xA5;
constexpr size_t kGuardBytes = 64;

// One plane of exactly rows x pitch bytes with guard bytes on both sides.
class GuardedPlane {
 public:
  // A default plane has no storage, not even guards, so GuardsIntact must not be called on it;
  // HostPicture checks the format first for that reason.
  GuardedPlane() = default;
  // The whole store starts as guard bytes and the body then overwrites only the middle. With pitch
  // 128 and 64 rows that is 8192 picture bytes in a store of 8320.
  GuardedPlane(uint32_t pitch, uint32_t rows, uint8_t fill = 0)
      : bytes_(size_t{pitch} * rows), store_(bytes_ + 2 * kGuardBytes, kGuard) {
    std::memset(data(), fill, bytes_);
  }
  uint8_t* data() { return store_.data() + kGuardBytes; }
  const uint8_t* data() const { return store_.data() + kGuardBytes; }
  size_t size() const { return bytes_; }
  bool GuardsIntact() const {
    for (size_t i = 0; i < kGuardBytes; ++i) {
      // Checks both sides in one pass: index i lies before the picture, and 64 + bytes_ + i starts
      // right behind its last byte.
      if (store_[i] != kGuard || store_[kGuardBytes + bytes_ + i] != kGuard) return false;
    }
    return true;
  }

 private:
  // Must stay declared before store_: members are initialised in declaration order, and the size
  // of store_ is computed from bytes_.
  size_t bytes_ = 0;
  std::vector<uint8_t> store_;
};

// A host picture: planar 4:2:0 (three planes) or packed 4:2:2 (one plane).
struct HostPicture {
  FormatDesc Format = {};
  GuardedPlane Y, U, V;

  HostPicture(const FormatDesc& f, uint8_t fill = 0) : Format(f) {
    if (f.Format == FORMAT_PLANAR420) {
      Y = GuardedPlane(f.Pitch, f.Height, fill);
      // Chroma has half the pitch and half the rows: a 128 x 64 picture with pitch 128 gets 64 x
      // 32 bytes for each of U and V.
      U = GuardedPlane(f.Pitch / 2, f.Height / 2, fill);
      V = GuardedPlane(f.Pitch / 2, f.Height / 2, fill);
    } else {
      Y = GuardedPlane(f.Pitch, f.Height, fill);
    }
  }
  // The pointers lead into this picture's own buffers, so they are valid only while it lives. For
  // a packed picture U and V stay null.
  PlaneSet Planes() {
    PlaneSet p = {};
    p.Y = Y.data();
    if (Format.Format == FORMAT_PLANAR420) {
      p.U = U.data();
      p.V = V.data();
    }
    return p;
  }
  bool GuardsIntact() const {
    return Y.GuardsIntact() && (Format.Format != FORMAT_PLANAR420 || (U.GuardsIntact() && V.GuardsIntact()));
  }
  // Every byte of the picture area random, seeded.
  void Randomise(uint32_t seed) {
    // One generator runs through Y, U and V in turn, so equal seeds and formats give equal
    // pictures. Padding between width and pitch is filled too; for a packed picture the U and V
    // loops run zero times.
    std::mt19937 rng(seed);
    for (size_t i = 0; i < Y.size(); ++i) Y.data()[i] = static_cast<uint8_t>(rng());
    for (size_t i = 0; i < U.size(); ++i) U.data()[i] = static_cast<uint8_t>(rng());
    for (size_t i = 0; i < V.size(); ++i) V.data()[i] = static_cast<uint8_t>(rng());
  }
};

inline FormatDesc Planar(uint32_t w, uint32_t h, uint32_t pitch = 0) {
  return {w, pitch ? pitch : w, h, w, h, FORMAT_PLANAR420};
}
// Pitch is in bytes and 0 means no padding: packed 4:2:2 takes two bytes per pixel, so width 128
// gives pitch 256, where Planar gives 128.
inline FormatDesc Packed(uint32_t w, uint32_t h, uint32_t pitch = 0) {
  return {w, pitch ? pitch : 2 * w, h, w, h, FORMAT_PACKED422};
}

// An engine through the exported functions, freed with ZorvexFree.
class Engine {
 public:
  explicit Engine(uint32_t threads = 4) {
    ZorvexCreateParams p = {CREATE_VERSION_VALID | CREATE_THREADS_VALID, 1, threads};
    // CreateCode already holds its -100 here, since member initialisers run before the constructor
    // body, so the code written by ZorvexCreate is kept.
    e_ = ZorvexCreate(&p, &CreateCode);
  }
  ~Engine() { ZorvexFree(e_); }
  // Not copyable, because two copies would both free the same engine.
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  IZorvexAccess* operator->() { return e_; }
  IZorvexAccess* get() { return e_; }

  int32_t Init(const FormatDesc& src, const FormatDesc& dst) {
    InitParams params = {};
    params.Source = src;
    params.Destination = dst;
    return e_->Init(INIT_FLAG_ENGINE, &params);
  }
  int32_t Enable(uint32_t feature, uint32_t level = 2) {
    // The mask leaves out PARAM_MASK_EXTRA, so the trailing 0 is not offered as a new Extra value.
    ParamRecord r = {PARAM_MASK_ENABLED | PARAM_MASK_LEVEL, 1, level, 0};
    return e_->SetParam(feature, &r);
  }
  int32_t SetSplitMode(uint32_t mode) { return e_->Control(CONTROL_SET_SPLIT_MODE, &mode, nullptr); }

  int32_t CreateCode = -100;

 private:
  IZorvexAccess* e_ = nullptr;
};

}  // namespace zvframes
