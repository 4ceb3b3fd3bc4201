// The scaler's tables, the worked examples of its kernels, and every SSE2
// kernel against its portable twin on random sizes, offsets and samples,
// with guard bytes around exact-size buffers.
#include "filters/resize/resize_kernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "filters/resize/resize_tables.h"

namespace {

using namespace TalZorvex;

// An exact-size buffer placed at a random offset from 16-byte alignment,
// with guard bytes on both sides.
class Guarded {
 public:
  // The 16 spare bytes cover the shift made by Base(), which is at most 15, so the payload and 32
  // guard bytes on each side fit at any offset. The whole store starts as 0x5A and only the
  // payload is then overwritten with the fill.
  Guarded(size_t bytes, uint32_t offset, uint8_t fill = 0)
      : bytes_(bytes), offset_(offset), store_(bytes + offset + 2 * kGuard + 16, kPattern) {
    std::memset(data(), fill, bytes_);
  }
  // The guard size is a multiple of 16, so for offsets below 16 the address modulo 16 equals
  // offset_. The pointer is worked out from store_ on each call and survives a move of the object,
  // since a moved vector keeps its buffer.
  uint8_t* data() { return Base() + kGuard + offset_; }
  bool Intact() {
    uint8_t* p = data();
    for (size_t i = 1; i <= kGuard; ++i) {
      if (p[-static_cast<ptrdiff_t>(i)] != kPattern || p[bytes_ + i - 1] != kPattern) return false;
    }
    return true;
  }

 private:
  static constexpr size_t kGuard = 32;
  static constexpr uint8_t kPattern = 0x5A;
  uint8_t* Base() {
    const uintptr_t a = reinterpret_cast<uintptr_t>(store_.data());
    return store_.data() + ((16 - a % 16) % 16);
  }
  size_t bytes_;
  uint32_t offset_;
  std::vector<uint8_t> store_;
};

// Samples that hit the clamps as well as the middle.
void Fill(uint8_t* p, size_t n, std::mt19937& rng) {
  const int mode = rng() % 3;
  for (size_t i = 0; i < n; ++i) {
    const uint32_t r = rng();
    p[i] = mode == 0   ? static_cast<uint8_t>(r)
           : mode == 1 ? (r & 1 ? 255 : 0)
                       : static_cast<uint8_t>(100 + r % 3);
  }
}

// Source samples per output sample with 20 fraction bits: 720 to 1280 gives 0.5625 * 1048576 =
// 589824. The cast cuts the remainder off, so column * step cannot run past the true position.
uint32_t Step(uint32_t source, uint32_t output) {
  return static_cast<uint32_t>(static_cast<double>(source) * 1048576.0 / output);
}

// ---- Tables ----

TEST(ResizeTables, CubicPhaseSumsAndTellingRows) {
  const CubicTables& t = EnsureCubicTables();
  // A weight of 1.0 is 16384, and some phases total one less or one more. The two asserts also
  // keep the index into sums within 0 to 2. The counts 38, 176 and 42 add up to 256, one for each
  // phase.
  uint32_t sums[3] = {};
  for (uint32_t p = 0; p < kCubicPhases; ++p) {
    const int32_t sum = t.Unpacked[p][0] + t.Unpacked[p][1] + t.Unpacked[p][2] + t.Unpacked[p][3];
    ASSERT_GE(sum, 16383);
    ASSERT_LE(sum, 16385);
    ++sums[sum - 16383];
    for (int i = 0; i < 8; ++i) ASSERT_EQ(t.Packed[p][i], t.Unpacked[p][i % 4]) << p;
  }
  EXPECT_EQ(sums[0], 38u);
  EXPECT_EQ(sums[1], 176u);
  EXPECT_EQ(sums[2], 42u);
  struct Row {
    uint32_t phase;
    int32_t w[4];
  } rows[] = {
      {0, {0, 16384, 0, 0}},
      {1, {-48, 16383, 48, 0}},
      {64, {-1728, 14400, 4288, -576}},
      {128, {-1536, 9728, 9728, -1536}},
      {192, {-576, 4288, 14400, -1728}},
      {255, {0, 48, 16383, -48}},
  };
  for (const Row& r : rows) {
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(t.Unpacked[r.phase][i], r.w[i]) << r.phase << " tap " << i;
  }
  // Half way, 0 255 255 0 sums to 303 before the clamp.
  EXPECT_EQ(ClampWeighted(255 * 9728 * 2), 255);
  EXPECT_EQ((255 * 9728 * 2 + 8192) >> 14, 303);
}

TEST(ResizeTables, BuiltOnceWhenManyThreadsAsk) {
  std::vector<const CubicTables*> seen(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&seen, i] { seen[i] = &EnsureCubicTables(); });
  }
  for (std::thread& t : threads) t.join();
  for (const CubicTables* p : seen) EXPECT_EQ(p, seen[0]);
  EXPECT_EQ(seen[0]->Unpacked[128][1], 9728);
}

TEST(ResizeTables, LinearPairsFollowThePosition) {
  struct Row {
    uint32_t step, index;
    uint16_t w0, w1;
  } rows[] = {
      {1u << 18, 1, 12288, 4096},  // f = 0.25
      {1u << 18, 4, 16384, 0},     // f = 0
      {1u << 19, 1, 8192, 8192},   // f = 0.5
      {3u << 18, 3, 12288, 4096},  // 2.25
  };
  for (const Row& r : rows) {
    // Each column takes two entries, the left weight and then the right. At step 3 << 18, column 3
    // lies at 3 * 0.75 = 2.25, so the fraction 0.25 gives 4096 to the right sample and leaves
    // 16384 - 4096 = 12288 for the left.
    uint16_t table[2 * 8];
    BuildLinearTable(table, 8, r.step);
    EXPECT_EQ(table[2 * r.index], r.w0) << r.step << " " << r.index;
    EXPECT_EQ(table[2 * r.index + 1], r.w1) << r.step << " " << r.index;
  }
}

TEST(ResizeTables, LumaTapLayoutGroupsPairs) {
  const CubicTables& t = EnsureCubicTables();
  const uint32_t step = Step(720, 1280);
  std::vector<int16_t> taps(32 * 4 / 2 * 2);
  BuildLumaTapTable(taps.data(), 32, step);
  for (uint32_t c = 0; c < 32; ++c) {
    const uint32_t phase = PhaseOf(uint64_t{c} * step);
    int32_t w[4];
    LumaTapsOf(taps.data(), c, w);
    for (int i = 0; i < 4; ++i) ASSERT_EQ(w[i], t.Unpacked[phase][i]) << c;
  }
  // Column 5's (w0, w1) pair sits in the third run of group 0.
  const uint32_t phase5 = PhaseOf(uint64_t{5} * step);
  // The loop reads through LumaTapsOf, so it would accept a builder and a reader that agree on a
  // wrong layout. These raw indexes pin it: in runs of eight values, columns 4 to 7 keep (w0, w1)
  // from 16 and (w2, w3) from 24, which puts column 5's pairs at 18 and 26.
  EXPECT_EQ(taps[16 + 2], t.Packed[phase5][0]);
  EXPECT_EQ(taps[16 + 8 + 3], t.Packed[phase5][3]);
}

// ---- Worked examples ----

TEST(ResizeKernels, WorkedExamples) {
  // The weights of phase 128 lead to these results: (100 * 9728 * 2 + 8192) >> 14 is 119, the step
  // from 0 to 255 gives 128, and the third sum is negative, so it clamps to 0.
  EXPECT_EQ(HalfSampleValue(0, 100, 100, 0), 119);
  EXPECT_EQ(HalfSampleValue(0, 0, 255, 255), 128);
  EXPECT_EQ(HalfSampleValue(255, 0, 0, 255), 0);
  for (const ResizeKernels* k : {&ResizeKernelsC(), &ResizeKernelsSSE2()}) {
    const uint8_t chroma[] = {10, 20, 30, 30, 30};  // two right-margin copies
    uint8_t out[6];
    k->HScale2xChroma(chroma, out, 6);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 6), (std::vector<uint8_t>{10, 20, 20, 30, 30, 30}));
    const uint8_t a = 10, b = 21;
    uint8_t mid = 0;
    k->AverageRows(&a, &b, &mid, 1);
    EXPECT_EQ(mid, 16);
    const uint8_t r0[] = {10, 20}, r1[] = {30, 40};
    uint8_t rows[4][4];
    // Passing one row twice leaves only the horizontal averages. With r0 and r1 the second output
    // is the mean of 10, 20, 30 and 40, which is 25. The last sample has no right neighbour, so
    // its column is repeated.
    k->Upsample2xAverageRow(r0, r0, rows[0], 2, 4);
    k->Upsample2xAverageRow(r0, r1, rows[1], 2, 4);
    k->Upsample2xAverageRow(r1, r1, rows[2], 2, 4);
    EXPECT_EQ(std::vector<uint8_t>(rows[0], rows[0] + 4), (std::vector<uint8_t>{10, 15, 20, 20}));
    EXPECT_EQ(std::vector<uint8_t>(rows[1], rows[1] + 4), (std::vector<uint8_t>{20, 25, 30, 30}));
    EXPECT_EQ(std::vector<uint8_t>(rows[2], rows[2] + 4), (std::vector<uint8_t>{30, 35, 40, 40}));
  }
}

TEST(ResizeKernels, HalfPelRowDoublesItsEdgeGroups) {
  std::mt19937 rng(7);
  // Counted in groups of 16 samples, a partial one included, the first group and the last two are
  // doubled. Width 360 has 23 groups, so groups 1 to 20 carry half samples, from 16 up to 336;
  // width 49 has four, which leaves only group 1. Widths 40 and 48 have three groups and therefore
  // none to filter.
  struct Row {
    uint32_t width, doubledHead, doubledFrom;  // samples [head, from) carry half samples
  } rows[] = {{40, 40, 40}, {48, 48, 48}, {720, 16, 688}, {360, 16, 336}, {49, 16, 32}};
  for (const Row& r : rows) {
    std::vector<uint8_t> s(r.width);
    Fill(s.data(), s.size(), rng);
    for (int i = 0; i < 3; ++i) s[rng() % r.width] = static_cast<uint8_t>(rng());
    std::vector<uint8_t> out(2 * r.width);
    HScale2xLumaHalfPel_C(s.data(), out.data(), r.width, 2 * r.width);
    for (uint32_t i = 0; i < r.width; ++i) {
      ASSERT_EQ(out[2 * i], s[i]);
      const bool half = i >= r.doubledHead && i < r.doubledFrom;
      const uint8_t want = half ? HalfSampleValue(s[i - 1], s[i], s[i + 1], s[i + 2]) : s[i];
      ASSERT_EQ(out[2 * i + 1], want) << r.width << " sample " << i;
    }
  }
}

// ---- Every SSE2 kernel against its twin ----

// Runs one kernel of both tiers on the same input into guarded outputs of n
// bytes at random offsets, and compares.
template <typename Run>
void Compare(const char* name, uint32_t n, std::mt19937& rng, Run run) {
  // The two outputs get separately drawn alignments, so a result that depends on the destination's
  // address shows up as a mismatch. A failed ASSERT returns only from this function, which is why
  // the callers test HasFailure() at the end of each iteration.
  const uint32_t offset = rng() % 16;
  Guarded c(n, offset, 0xEE), sse2(n, (offset + rng() % 16) % 16, 0xEE);
  run(ResizeKernelsC(), c.data());
  run(ResizeKernelsSSE2(), sse2.data());
  ASSERT_TRUE(c.Intact()) << name << " portable wrote outside, n " << n;
  ASSERT_TRUE(sse2.Intact()) << name << " SSE2 wrote outside, n " << n;
  ASSERT_EQ(0, std::memcmp(c.data(), sse2.data(), n)) << name << " n " << n;
}

TEST(ResizeKernels, Sse2MatchesPortableHorizontal) {
  std::mt19937 rng(2024);
  for (int iter = 0; iter < 300; ++iter) {
    const uint32_t width = 1 + rng() % 300;
    const uint32_t out = 1 + rng() % 700;
    const uint32_t step = Step(width, out);
    // The padded rows hold exactly what the passes may read.
    Guarded luma(width + 3, rng() % 16), chroma(width + 2, rng() % 16), raw(width, rng() % 16);
    // The luma row has one extra sample on the left and two on the right for the four taps; the
    // chroma row has two on the right. HScaleCubicLuma gets the padded start, whereas HScale2xLuma
    // gets the first real sample, one byte further on.
    Fill(luma.data(), width + 3, rng);
    Fill(chroma.data(), width + 2, rng);
    Fill(raw.data(), width, rng);
    // The tables are built for whole groups of 16 columns, so out = 17 needs room for 32 columns,
    // 128 taps and 64 weights, while the kernels may still write only 17 bytes.
    const uint32_t n16 = (out + 15) & ~15u;
    std::vector<int16_t> taps(size_t{n16} * 4);
    std::vector<uint16_t> weights(size_t{n16} * 2);
    BuildLumaTapTable(taps.data(), n16, step);
    BuildLinearTable(weights.data(), n16, step);
    Compare("HScaleCubicLuma", out, rng, [&](const ResizeKernels& k, uint8_t* d) {
      k.HScaleCubicLuma(luma.data(), d, taps.data(), step, out);
    });
    Compare("HScaleLinearChroma", out, rng, [&](const ResizeKernels& k, uint8_t* d) {
      k.HScaleLinearChroma(chroma.data(), d, weights.data(), step, out);
    });
    const uint32_t n2 = 2 * width - rng() % 2;
    Compare("HScale2xLuma", n2, rng,
            [&](const ResizeKernels& k, uint8_t* d) { k.HScale2xLuma(luma.data() + 1, d, n2); });
    Compare("HScale2xChroma", n2, rng,
            [&](const ResizeKernels& k, uint8_t* d) { k.HScale2xChroma(chroma.data(), d, n2); });
    Compare("HScale2xLumaHalfPel", n2, rng, [&](const ResizeKernels& k, uint8_t* d) {
      k.HScale2xLumaHalfPel(raw.data(), d, width, n2);
    });
    Guarded below(width, rng() % 16);
    Fill(below.data(), width, rng);
    Compare("Upsample2xAverageRow", n2, rng, [&](const ResizeKernels& k, uint8_t* d) {
      k.Upsample2xAverageRow(raw.data(), below.data(), d, width, n2);
    });
    Compare("Upsample2xAverageRow, one row", n2, rng, [&](const ResizeKernels& k, uint8_t* d) {
      k.Upsample2xAverageRow(raw.data(), raw.data(), d, width, n2);
    });
    if (HasFailure()) return;
  }
}

TEST(ResizeKernels, Sse2MatchesPortableVertical) {
  std::mt19937 rng(77);
  const CubicTables& cubic = EnsureCubicTables();
  for (int iter = 0; iter < 300; ++iter) {
    const uint32_t n = 1 + rng() % 400;
    std::vector<Guarded> rows;
    for (int r = 0; r < 4; ++r) rows.emplace_back(n, rng() % 16);
    for (Guarded& r : rows) Fill(r.data(), n, rng);
    const uint8_t* const four[4] = {rows[0].data(), rows[1].data(), rows[2].data(), rows[3].data()};
    const int32_t* w = cubic.Unpacked[rng() % kCubicPhases];
    Compare("VScaleCubic", n, rng,
            [&](const ResizeKernels& k, uint8_t* d) { k.VScaleCubic(four, d, w, n); });
    // Modulo 16385 lets f reach both 0 and 16384, so the cases where one row has all the weight
    // can occur. The two weights total 16384 whatever f is.
    const uint32_t f = rng() % 16385;
    Compare("VScaleLinear", n, rng, [&](const ResizeKernels& k, uint8_t* d) {
      k.VScaleLinear(four[0], four[1], d, 16384 - f, f, n);
    });
    Compare("HalfSampleRows", n, rng,
            [&](const ResizeKernels& k, uint8_t* d) { k.HalfSampleRows(four, d, n); });
    Compare("AverageRows", n, rng,
            [&](const ResizeKernels& k, uint8_t* d) { k.AverageRows(four[2], four[3], d, n); });
    if (HasFailure()) return;
  }
}

}  // namespace
