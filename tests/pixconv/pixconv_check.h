// pixconv_check.h: the checkasm-style harness of the conversion-library tests,
// for every kernel family (#include "pixconv/pixconv_check.h").
//
//   GuardedPlane   a plane of rows inside a block with guard bytes around it
//                  and padding between rows (stride > row bytes). Under
//                  AddressSanitizer everything but the rows is poisoned while
//                  a kernel runs (Seal/Unseal), so any read or write outside
//                  the rows stops the test; elsewhere the guards and padding
//                  are compared after the run.
//   TierTable()    the kernel table as InitPixelConv fills it for a flag set,
//                  so that every tier runs on this machine.
//   kTiers         the flag sets worth running: none, MMX, MMX+SSE,
//                  MMX+SSE+SSE2, SSE2 without MMX.
//   TierTest, TierName: the fixture and instance names of a test run on
//                  every tier.
//   kWidths, kHeights, RandomStride(): the picture sizes every family meets.
//   GuardedPlane::DiffBelow(): the tolerance check of the truncating MMX
//                  blends.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "pixconv/pixel_conv.h"
#include "pixconv/pixel_conv_install.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define PIXCONV_CHECK_ASAN 1
#endif

namespace pixconv_check {

using Rng = std::mt19937;

// ---- Tiers --------------------------------------------------------------------

struct Tier {
  const char* name;
  uint32_t flags;
};

inline void PrintTo(const Tier& t, std::ostream* os) { *os << t.name; }

constexpr Tier kTiers[] = {
    {"C", 0},
    {"MMX", CPUF_MMX},
    {"MMX_SSE", CPUF_MMX | CPUF_SSE},
    {"MMX_SSE_SSE2", CPUF_MMX | CPUF_SSE | CPUF_SSE2},
    {"SSE2_only", CPUF_SSE2},
};

// The table for `flags`, filled once per flag set.
inline const PixelConvPair* TierTable(uint32_t flags) {
  static std::map<uint32_t, std::vector<PixelConvPair>> tables;
  auto it = tables.find(flags);
  if (it == tables.end()) {
    std::vector<PixelConvPair> t(kPixelConvEntryCount);
    PixconvFillTableForTesting(t.data(), flags);
    it = tables.emplace(flags, std::move(t)).first;
  }
  return it->second.data();
}

// True when this machine can run the kernels of `flags`.
inline bool MachineRuns(uint32_t flags) { return (DetectCpuFeatures() & flags) == flags; }

// The fixture of a family's tests run once per tier: the library's lookup
// tables filled, the tier skipped where this processor lacks it.
class TierTest : public ::testing::TestWithParam<Tier> {
 protected:
  void SetUp() override {
    InitPixelConv();
    if (!MachineRuns(GetParam().flags)) GTEST_SKIP() << "processor lacks the tier";
  }
};

// Names each instance of a tier test by its tier.
inline std::string TierName(const ::testing::TestParamInfo<Tier>& i) { return i.param.name; }

// ---- Picture sizes ------------------------------------------------------------

constexpr uint32_t kWidths[] = {0, 1, 2, 7, 8, 15, 16, 17, 34, 63, 1918};
// Heights below 4 also reach the blend kernels, which have nothing to blend there.
constexpr int32_t kHeights[] = {0, 1, 2, 3, 4, 5, -3, -5, 8};

// A stride at least rowBytes, often larger, sometimes odd.
inline int32_t RandomStride(Rng& rng, uint32_t rowBytes) {
  return static_cast<int32_t>(rowBytes + std::uniform_int_distribution<uint32_t>(0, 37)(rng));
}

// ---- Guarded planes -----------------------------------------------------------

class GuardedPlane {
 public:
  static constexpr size_t kGuard = 64;

  GuardedPlane(uint32_t rowBytes, uint32_t rows, int32_t stride)
      : rowBytes_(rowBytes), rows_(rows), stride_(stride) {
    const size_t body = rows == 0 ? 0 : static_cast<size_t>(rows - 1) * stride + rowBytes;
    block_.assign(2 * kGuard + body, 0);
  }
  GuardedPlane(const GuardedPlane&) = delete;
  GuardedPlane& operator=(const GuardedPlane&) = delete;
  ~GuardedPlane() { Unseal(); }

  uint8_t* Row0() { return block_.data() + kGuard; }
  const uint8_t* Row0() const { return block_.data() + kGuard; }
  uint8_t* Row(uint32_t r) { return Row0() + static_cast<size_t>(r) * stride_; }
  const uint8_t* Row(uint32_t r) const { return Row0() + static_cast<size_t>(r) * stride_; }
  int32_t Stride() const { return stride_; }
  uint32_t RowBytes() const { return rowBytes_; }
  uint32_t Rows() const { return rows_; }

  // Random bytes everywhere, guards and padding included.
  void Randomize(Rng& rng) {
    Unseal();
    for (auto& b : block_) b = static_cast<uint8_t>(rng());
  }
  void Fill(uint8_t value) {
    Unseal();
    std::memset(block_.data(), value, block_.size());
  }
  void CopyFrom(const GuardedPlane& other) {
    Unseal();
    other.Unseal();
    block_ = other.block_;
  }

  // While sealed, only the rows are addressable (under AddressSanitizer).
  void Seal() const {
#ifdef PIXCONV_CHECK_ASAN
    if (sealed_) return;
    sealed_ = true;
    uint8_t* base = const_cast<uint8_t*>(block_.data());
    ASAN_POISON_MEMORY_REGION(base, block_.size());
    for (uint32_t r = 0; r < rows_; ++r)
      ASAN_UNPOISON_MEMORY_REGION(base + kGuard + static_cast<size_t>(r) * stride_, rowBytes_);
#endif
  }
  void Unseal() const {
#ifdef PIXCONV_CHECK_ASAN
    if (!sealed_) return;
    sealed_ = false;
    ASAN_UNPOISON_MEMORY_REGION(const_cast<uint8_t*>(block_.data()), block_.size());
#endif
  }

  // Where the two blocks first differ, or "" when they are equal.
  std::string Diff(const GuardedPlane& other) const {
    Unseal();
    other.Unseal();
    if (block_.size() != other.block_.size()) return "different sizes";
    for (size_t i = 0; i < block_.size(); ++i)
      if (block_[i] != other.block_[i]) return Describe(i, block_[i], other.block_[i]);
    return "";
  }

  // Every byte of the rows is at most maxBelow below `exact` and never above
  // it; everything outside the rows equal.
  std::string DiffBelow(const GuardedPlane& exact, int maxBelow) const {
    Unseal();
    exact.Unseal();
    for (size_t i = 0; i < block_.size(); ++i) {
      const int d = exact.block_[i] - block_[i];
      const bool inRow = InRow(i);
      if ((!inRow && d != 0) || (inRow && (d < 0 || d > maxBelow)))
        return Describe(i, block_[i], exact.block_[i]);
    }
    return "";
  }

 private:
  bool InRow(size_t i) const {
    if (i < kGuard || rows_ == 0 || rowBytes_ == 0) return false;
    const size_t off = i - kGuard;
    const size_t r = off / stride_;
    return r < rows_ && off % stride_ < rowBytes_;
  }
  std::string Describe(size_t i, int mine, int theirs) const {
    std::ostringstream s;
    if (i < kGuard) {
      s << "guard before row 0, byte " << i;
    } else if (rowBytes_ == 0 || rows_ == 0) {
      s << "guard of an empty plane, byte " << i;
    } else {
      const size_t off = i - kGuard;
      const size_t r = off / stride_, x = off % stride_;
      if (r >= rows_ || (r == rows_ - 1 && x >= rowBytes_))
        s << "guard after the last row, byte " << (off - ((rows_ - 1) * stride_ + rowBytes_));
      else if (x >= rowBytes_)
        s << "padding after row " << r << ", byte " << (x - rowBytes_);
      else
        s << "row " << r << ", byte " << x;
    }
    s << ": " << mine << " vs " << theirs;
    return s.str();
  }

  uint32_t rowBytes_;
  uint32_t rows_;
  int32_t stride_;
  std::vector<uint8_t> block_;
  mutable bool sealed_ = false;
};

// Seals planes for the duration of a kernel call.
class Sealed {
 public:
  explicit Sealed(std::initializer_list<const GuardedPlane*> planes) : planes_(planes) {
    for (auto* p : planes_) p->Seal();
  }
  ~Sealed() {
    for (auto* p : planes_) p->Unseal();
  }

 private:
  std::vector<const GuardedPlane*> planes_;
};

inline uint32_t Abs(int32_t height) {
  return height < 0 ? 0u - static_cast<uint32_t>(height) : static_cast<uint32_t>(height);
}

}  // namespace pixconv_check
