// The shared plane copy and 16x16 block difference: the worked examples for
// both tiers, and the SSE2 kernels byte for byte against their portable
// twins on random sizes, pitches and offsets.
#include <gtest/gtest.h>

#include <vector>

#include "filters/common/plane_kernels.h"
#include "filters_common/filter_check.h"

namespace {

using namespace TalZorvex;
using filter_check::KernelPlane;
using filter_check::Rng;
using filter_check::Sealed;

using CopyFn = void (*)(uint8_t*, int32_t, int32_t, const uint8_t*, uint32_t, int32_t);
using SadFn = uint32_t (*)(const uint8_t*, int32_t, const uint8_t*, int32_t);

// One tier's pair of kernels, given to each test as its parameter.
struct CopyTier {
  const char* Name;
  CopyFn Copy;
  SadFn Sad;
};
// The C tier runs through the random tests too, but there it is compared with itself. Only the
// worked examples check it against results found another way.
const CopyTier kTiers[] = {{"C", CopyPlaneDirect_C, Sad16x16_C},
                           {"SSE2", CopyPlaneDirect_SSE2, Sad16x16Aligned_SSE2}};

// GoogleTest finds this by argument-dependent lookup. Without it a failure would print the struct
// as raw bytes.
void PrintTo(const CopyTier& t, std::ostream* os) { *os << t.Name; }

class PlaneKernels : public ::testing::TestWithParam<CopyTier> {};

struct CopyExample {
  const char* What;
  uint32_t RowBytes;
  // A negative count reads the source from its last row upwards.
  int32_t Rows;
  uint32_t SrcPitch, DstPitch;
};

TEST_P(PlaneKernels, CopyExamples) {
  const CopyExample kExamples[] = {
      {"two 128-byte blocks and a 44-byte tail", 300, 4, 300, 300},
      {"only a tail", 100, 3, 100, 100},
      {"two blocks, no tail", 256, 2, 256, 256},
      {"three rows read bottom-up", 300, -3, 320, 300},
      {"no rows: nothing written", 300, 0, 300, 300},
      {"gaps between destination rows stay", 100, 5, 100, 133},
      {"odd pitches on both sides", 129, 3, 131, 157},
  };
  Rng rng(7);
  for (const CopyExample& e : kExamples) {
    SCOPED_TRACE(e.What);
    const uint32_t rows = static_cast<uint32_t>(e.Rows < 0 ? -e.Rows : e.Rows);
    // Offsets 3 and 5 put both planes off a 16-byte boundary, and by different amounts, so
    // aligning one side does not align the other.
    KernelPlane src(e.RowBytes, rows, e.SrcPitch, 3), dst(e.RowBytes, rows, e.DstPitch, 5);
    src.Randomise(rng);
    dst.Randomise(rng);
    // This must have the same size, pitch and offset as dst, because Diff does not compare planes
    // with different layouts. It takes over dst's random bytes before the kernel runs, so a
    // changed guard or padding byte shows up as a difference.
    KernelPlane want(e.RowBytes, rows, e.DstPitch, 5);
    want.CopyFrom(dst);
    for (uint32_t r = 0; r < rows; ++r) {
      // Rows -3 with source rows A, B, C: the destination gets C, B, A.
      const uint32_t from = e.Rows < 0 ? rows - 1 - r : r;
      std::memcpy(want.Row(r), src.Row(from), e.RowBytes);
    }
    {
      Sealed sealed({&src, &dst});
      // The kernel is given row 0 even when the count is negative, so finding the last source row
      // is its own task.
      GetParam().Copy(dst.Row(0), static_cast<int32_t>(e.SrcPitch), static_cast<int32_t>(e.DstPitch),
                      src.Row(0), e.RowBytes, e.Rows);
    }
    EXPECT_EQ(dst.Diff(want), "");
  }
}

TEST_P(PlaneKernels, CopyMatchesReferenceOnRandomShapes) {
  Rng rng(11);
  for (int i = 0; i < 300; ++i) {
    // Zero is a possible row size, as it is a possible row count below; both must leave the
    // destination as it was.
    const uint32_t rowBytes = std::uniform_int_distribution<uint32_t>(0, 700)(rng);
    const int32_t rows = std::uniform_int_distribution<int32_t>(-6, 6)(rng);
    const uint32_t n = static_cast<uint32_t>(rows < 0 ? -rows : rows);
    const uint32_t sp = filter_check::RandomPitch(rng, rowBytes);
    const uint32_t dp = filter_check::RandomPitch(rng, rowBytes);
    const uint32_t sOff = rng() % 16, dOff = rng() % 16;
    SCOPED_TRACE(testing::Message() << rowBytes << " x " << rows << " pitches " << sp << "/" << dp);
    KernelPlane src(rowBytes, n, sp, sOff), a(rowBytes, n, dp, dOff), b(rowBytes, n, dp, dOff);
    src.Randomise(rng);
    a.Randomise(rng);
    b.CopyFrom(a);
    // The reference runs before the planes are sealed and writes to b, which started as a copy of
    // a, guards included.
    CopyPlaneDirect_C(b.Row(0), static_cast<int32_t>(sp), static_cast<int32_t>(dp), src.Row(0), rowBytes,
                      rows);
    {
      Sealed sealed({&src, &a});
      GetParam().Copy(a.Row(0), static_cast<int32_t>(sp), static_cast<int32_t>(dp), src.Row(0), rowBytes,
                      rows);
    }
    ASSERT_EQ(a.Diff(b), "");
  }
}

TEST_P(PlaneKernels, SadExamples) {
  // The second blocks may lie anywhere. Row r of odd starts 1 + 19 * r bytes past a 16-byte
  // boundary, so its alignment changes from row to row.
  KernelPlane zeros(16, 16, 16), full(16, 16, 32, 0), odd(16, 16, 19, 1);
  zeros.Paint([](uint32_t, uint32_t) { return 0; });
  full.Paint([](uint32_t, uint32_t) { return 255; });
  Rng rng(3);
  odd.Paint([&](uint32_t, uint32_t) { return rng(); });
  KernelPlane aligned(16, 16, 16);
  // The same pixels as odd at an aligned address, so both sums must agree whatever the pitch and
  // offset of the second block.
  aligned.Paint([&](uint32_t x, uint32_t y) { return odd.At(x, y); });
  const SadFn sad = GetParam().Sad;
  Sealed sealed({&zeros, &full, &odd, &aligned});
  EXPECT_EQ(sad(aligned.Row(0), 16, aligned.Row(0), 16), 0u) << "identical blocks";
  // All 256 pixels differ by 255, and 256 * 255 = 65280 is the largest sum a 16x16 block can give.
  EXPECT_EQ(sad(zeros.Row(0), 16, full.Row(0), 32), 65280u) << "zeros against 255s";
  EXPECT_EQ(sad(zeros.Row(0), 16, odd.Row(0), 19), sad(zeros.Row(0), 16, aligned.Row(0), 16))
      << "a second block at an odd address";
}

TEST_P(PlaneKernels, SadMatchesReferenceOnRandomBlocks) {
  Rng rng(5);
  for (int i = 0; i < 500; ++i) {
    // The first block starts on a 16-byte boundary, and a pitch of 16, 32, 48 or 64 keeps each of
    // its rows on one. The aligned kernel needs this; the second block's pitch and offset are
    // free.
    const uint32_t ap = 16 * std::uniform_int_distribution<uint32_t>(1, 4)(rng);
    const uint32_t bp = filter_check::RandomPitch(rng, 16);
    KernelPlane a(16, 16, ap), b(16, 16, bp, rng() % 16);
    // Random bytes, or values near the ends where a saturating sum would show.
    const bool extremes = i % 3 == 0;
    // In every third round the pixels are 0 to 2 or 253 to 255, so many differences are close to 0
    // or 255.
    a.Paint([&](uint32_t, uint32_t) { return extremes ? (rng() % 2 ? 255 - rng() % 3 : rng() % 3) : rng(); });
    b.Paint([&](uint32_t, uint32_t) { return extremes ? (rng() % 2 ? 255 - rng() % 3 : rng() % 3) : rng(); });
    Sealed sealed({&a, &b});
    ASSERT_EQ(GetParam().Sad(a.Row(0), static_cast<int32_t>(ap), b.Row(0), static_cast<int32_t>(bp)),
              Sad16x16_C(a.Row(0), static_cast<int32_t>(ap), b.Row(0), static_cast<int32_t>(bp)));
  }
}

// The tier's name ends the test's name, as in Tiers/PlaneKernels.SadExamples/SSE2. GoogleTest
// needs these endings to be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Tiers, PlaneKernels, ::testing::ValuesIn(kTiers),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
