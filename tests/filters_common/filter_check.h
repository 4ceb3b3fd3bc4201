// The checkasm-style harness of the filter kernel tests
// (#include "filters_common/filter_check.h").
//
//   KernelPlane   rows of a plane inside a block with guard bytes around it
//                 and padding between rows, starting at a chosen offset from
//                 a 16-byte boundary. Under AddressSanitizer everything but
//                 the rows is poisoned while a kernel runs (Sealed), so any
//                 read or write outside them stops the test; elsewhere the
//                 guards and padding are compared after the run (Diff).
//   RandomPitch   a pitch at least the row, often larger, sometimes odd.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define FILTER_CHECK_ASAN 1
#endif

namespace filter_check {

using Rng = std::mt19937;

class KernelPlane {
 public:
  static constexpr size_t kGuard = 64;

  // misalign: the first row starts that many bytes past a 16-byte boundary.
  KernelPlane(uint32_t rowBytes, uint32_t rows, uint32_t pitch, uint32_t misalign = 0)
      : rowBytes_(rowBytes), rows_(rows), pitch_(pitch) {
    const size_t body = rows == 0 ? 0 : size_t{rows - 1} * pitch + rowBytes;
    // Room for the shift to any offset; the block is never resized after.
    block_.assign(2 * kGuard + body + 32, 0);
    const uintptr_t base = reinterpret_cast<uintptr_t>(block_.data()) + kGuard;
    offset_ = kGuard + ((16 - base % 16) % 16) + misalign % 16;
  }
  KernelPlane(const KernelPlane&) = delete;
  KernelPlane& operator=(const KernelPlane&) = delete;
  ~KernelPlane() { Unseal(); }

  uint8_t* Row(uint32_t r) { return block_.data() + offset_ + size_t{r} * pitch_; }
  const uint8_t* Row(uint32_t r) const { return block_.data() + offset_ + size_t{r} * pitch_; }
  uint8_t& At(uint32_t x, uint32_t r) { return Row(r)[x]; }
  uint8_t At(uint32_t x, uint32_t r) const { return Row(r)[x]; }
  uint32_t Pitch() const { return pitch_; }
  uint32_t RowBytes() const { return rowBytes_; }
  uint32_t Rows() const { return rows_; }

  // Random bytes everywhere, guards and padding included.
  void Randomise(Rng& rng) {
    Unseal();
    for (auto& b : block_) b = static_cast<uint8_t>(rng());
  }
  // The rows from f(x, y); guards and padding keep their bytes.
  template <typename F>
  void Paint(F f) {
    Unseal();
    for (uint32_t y = 0; y < rows_; ++y) {
      for (uint32_t x = 0; x < rowBytes_; ++x) Row(y)[x] = static_cast<uint8_t>(f(x, y));
    }
  }
  void CopyFrom(const KernelPlane& other) {
    Unseal();
    other.Unseal();
    block_ = other.block_;
  }

  void Seal() const {
#ifdef FILTER_CHECK_ASAN
    if (sealed_) return;
    sealed_ = true;
    uint8_t* base = const_cast<uint8_t*>(block_.data());
    ASAN_POISON_MEMORY_REGION(base, block_.size());
    for (uint32_t r = 0; r < rows_; ++r) {
      ASAN_UNPOISON_MEMORY_REGION(base + offset_ + size_t{r} * pitch_, rowBytes_);
    }
#endif
  }
  void Unseal() const {
#ifdef FILTER_CHECK_ASAN
    if (!sealed_) return;
    sealed_ = false;
    ASAN_UNPOISON_MEMORY_REGION(const_cast<uint8_t*>(block_.data()), block_.size());
#endif
  }

  // Where the two blocks first differ, or "" when they are equal.
  std::string Diff(const KernelPlane& other) const {
    Unseal();
    other.Unseal();
    if (block_.size() != other.block_.size() || offset_ != other.offset_) return "different layouts";
    for (size_t i = 0; i < block_.size(); ++i) {
      if (block_[i] != other.block_[i]) return Describe(i, block_[i], other.block_[i]);
    }
    return "";
  }

 private:
  std::string Describe(size_t i, int mine, int theirs) const {
    std::ostringstream s;
    if (i < offset_) {
      s << "guard before row 0";
    } else {
      const size_t off = i - offset_;
      const size_t r = off / pitch_, x = off % pitch_;
      if (r >= rows_ || (r + 1 == rows_ && x >= rowBytes_)) {
        s << "guard after the last row";
      } else if (x >= rowBytes_) {
        s << "padding after row " << r << ", byte " << (x - rowBytes_);
      } else {
        s << "row " << r << ", column " << x;
      }
    }
    s << ": " << mine << " vs " << theirs;
    return s.str();
  }

  uint32_t rowBytes_;
  uint32_t rows_;
  uint32_t pitch_;
  size_t offset_ = 0;
  std::vector<uint8_t> block_;
  mutable bool sealed_ = false;
};

// Seals planes for the duration of a kernel call.
class Sealed {
 public:
  Sealed(std::initializer_list<const KernelPlane*> planes) : planes_(planes) {
    for (auto* p : planes_) p->Seal();
  }
  ~Sealed() {
    for (auto* p : planes_) p->Unseal();
  }

 private:
  std::vector<const KernelPlane*> planes_;
};

inline uint32_t RandomPitch(Rng& rng, uint32_t rowBytes) {
  return rowBytes + std::uniform_int_distribution<uint32_t>(0, 37)(rng);
}

}  // namespace filter_check
