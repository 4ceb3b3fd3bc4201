// The SSE2 row kernels and passes against their portable twins, byte for
// byte: random rows of many widths with guard bytes around every output,
// then whole passes over every window shape at pitches beyond the width.
#include <gtest/gtest.h>

#include <random>

#include "edge_fixture.h"
#include "filters/edgeaa/edge_kernels.h"

namespace TalZorvex {
namespace {

constexpr uint32_t kWidths[] = {1, 2, 3, 15, 16, 17, 18, 19, 31, 33, 45, 64, 203, 1918};
constexpr size_t kGuard = 32;
constexpr uint8_t kGuardByte = 0xa5;

// An output row of n elements with guard elements on both sides.
template <typename T>
struct Guarded {
  std::vector<T> All;
  explicit Guarded(size_t n, T fill = T(kGuardByte)) : All(n + 2 * kGuard, fill) {}
  T* Row() { return All.data() + kGuard; }
};

// Code bytes as the passes meet them: mostly none, single direction bits,
// the non-edge marker, now and then any byte.
uint8_t RandomCode(std::mt19937& rng) {
  const uint32_t r = rng() % 16;
  if (r < 7) return 0;
  if (r < 14) return uint8_t(1u << (rng() % 8));
  return r == 14 ? kNonEdge : uint8_t(rng());
}

std::vector<uint8_t> Codes(std::mt19937& rng, uint32_t w) {
  std::vector<uint8_t> v(w);
  for (uint8_t& c : v) c = RandomCode(rng);
  return v;
}

// Luma rows of a random level and spread: gradients and means on both
// sides of the thresholds, and the extremes.
std::vector<uint8_t> Pixels(std::mt19937& rng, uint32_t w, int base, int spread) {
  std::vector<uint8_t> v(w);
  for (uint8_t& p : v) p = uint8_t(std::clamp(base + int(rng() % (2 * spread + 1)) - spread, 0, 255));
  return v;
}

template <typename Fn>
void ForRandomRows(Fn fn) {
  std::mt19937 rng(19);
  for (uint32_t w : kWidths)
    for (int trial = 0; trial < 12; ++trial) fn(rng, w, trial);
}

const EdgeRowKernels& C = kEdgeRowKernels_C;
const EdgeRowKernels& V = kEdgeRowKernels_SSE2;

TEST(EdgeRowKernels, HorizontalStepAndGradient) {
  ForRandomRows([](std::mt19937& rng, uint32_t w, int trial) {
    const int spread = trial % 3 == 0 ? 128 : trial % 3 == 1 ? 12 : 40;
    std::vector<uint8_t> p[3];
    for (auto& row : p) row = Pixels(rng, w, 128, spread);
    Guarded<int16_t> sum[2][3] = {{Guarded<int16_t>(w), Guarded<int16_t>(w), Guarded<int16_t>(w)},
                                  {Guarded<int16_t>(w), Guarded<int16_t>(w), Guarded<int16_t>(w)}};
    Guarded<int16_t> diff[2][3] = {{Guarded<int16_t>(w), Guarded<int16_t>(w), Guarded<int16_t>(w)},
                                   {Guarded<int16_t>(w), Guarded<int16_t>(w), Guarded<int16_t>(w)}};
    const EdgeRowKernels* tiers[2] = {&C, &V};
    for (int t = 0; t < 2; ++t)
      for (int r = 0; r < 3; ++r) tiers[t]->HorizontalStep(p[r].data(), w, sum[t][r].Row(), diff[t][r].Row());
    for (int r = 0; r < 3; ++r) {
      ASSERT_EQ(sum[0][r].All, sum[1][r].All) << "sum, width " << w;
      ASSERT_EQ(diff[0][r].All, diff[1][r].All) << "diff, width " << w;
    }
    if (trial >= 9) {
      // Gradients on the threshold (60 and 0 is not above it, 60 and 1 is)
      // and at the extremes, where the squares saturate.
      static constexpr int16_t kGv[] = {60, 60, -60, 59, 61, 0, 1020, -1020, 36, 48};
      static constexpr int16_t kGh[] = {0, 1, -1, 11, 0, 60, 1020, -1020, 48, -36};
      for (uint32_t x = 0; x < w; ++x) {
        const uint32_t k = (x + uint32_t(trial)) % 10;
        sum[0][0].Row()[x] = int16_t(kGv[k] > 0 ? kGv[k] : 0);
        sum[0][2].Row()[x] = int16_t(kGv[k] > 0 ? 0 : -kGv[k]);
        diff[0][0].Row()[x] = int16_t(kGh[k] / 4);
        diff[0][1].Row()[x] = int16_t(kGh[k] / 4);
        diff[0][2].Row()[x] = int16_t(kGh[k] - 3 * (kGh[k] / 4));
      }
    }
    Guarded<uint8_t> out[2] = {Guarded<uint8_t>(w), Guarded<uint8_t>(w)};
    for (int t = 0; t < 2; ++t)
      tiers[t]->Gradient({sum[0][0].Row(), sum[0][2].Row(), diff[0][0].Row(), diff[0][1].Row(), diff[0][2].Row()},
                         w, Table(), out[t].Row());
    ASSERT_EQ(out[0].All, out[1].All) << "codes, width " << w << ", spread " << spread;
  });
}

TEST(EdgeRowKernels, VoteAndContinuity) {
  ForRandomRows([](std::mt19937& rng, uint32_t w, int trial) {
    const std::vector<uint8_t> code[3] = {Codes(rng, w), Codes(rng, w), Codes(rng, w)};
    Guarded<uint8_t> weight[2] = {Guarded<uint8_t>(w), Guarded<uint8_t>(w)};
    Guarded<uint8_t> vote[2] = {Guarded<uint8_t>(w), Guarded<uint8_t>(w)};
    C.Vote(code[0].data(), code[1].data(), code[2].data(), w, weight[0].Row(), vote[0].Row());
    V.Vote(code[0].data(), code[1].data(), code[2].data(), w, weight[1].Row(), vote[1].Row());
    ASSERT_EQ(weight[0].All, weight[1].All) << "weight, width " << w;
    ASSERT_EQ(vote[0].All, vote[1].All) << "vote, width " << w;
    // Votes are codes; some trials have runs without any.
    std::vector<uint8_t> votes[3];
    for (auto& row : votes) {
      row = Codes(rng, w);
      for (uint8_t& v : row)
        if (trial % 4 == 0 || v == kNonEdge) v = 0;
    }
    const std::vector<uint8_t> startWeight = Pixels(rng, w, 1, 2);
    Guarded<uint8_t> newCode[2] = {Guarded<uint8_t>(w), Guarded<uint8_t>(w)};
    for (int t = 0; t < 2; ++t) {
      std::copy(code[1].begin(), code[1].end(), newCode[t].Row());
      std::copy(startWeight.begin(), startWeight.end(), weight[t].Row());
    }
    C.Continuity(votes[0].data(), votes[1].data(), votes[2].data(), w, newCode[0].Row(), weight[0].Row());
    V.Continuity(votes[0].data(), votes[1].data(), votes[2].data(), w, newCode[1].Row(), weight[1].Row());
    ASSERT_EQ(newCode[0].All, newCode[1].All) << "codes, width " << w;
    ASSERT_EQ(weight[0].All, weight[1].All) << "weight, width " << w;
  });
}

TEST(EdgeRowKernels, Smooth) {
  ForRandomRows([](std::mt19937& rng, uint32_t w, int trial) {
    // Three source rows in one exact-size block: reads past it are caught.
    const int spread = trial % 2 ? 60 : 128;
    std::vector<uint8_t> src = Pixels(rng, 3 * w, 128, spread);
    const std::vector<uint8_t> code = Codes(rng, w);
    std::vector<uint8_t> weight = Pixels(rng, w, 1, 1);
    if (trial % 3 == 0)
      for (uint8_t& b : weight) b = uint8_t(rng());
    Guarded<uint8_t> d[2] = {Guarded<uint8_t>(w), Guarded<uint8_t>(w)};
    C.Smooth(src.data() + w, w, w, code.data(), weight.data(), d[0].Row());
    V.Smooth(src.data() + w, w, w, code.data(), weight.data(), d[1].Row());
    ASSERT_EQ(d[0].All, d[1].All) << "width " << w << ", trial " << trial;
  });
}

// The widening on code maps as the continuity leaves them (direction codes
// and the non-edge marker; 0 beyond the rows it covered), dense enough that
// runs link, spread, drop codes and reach past their ends.
TEST(EdgeRowKernels, Widening) {
  std::mt19937 rng(3);
  struct Window {
    int32_t rows, above, below;
  };
  const Window windows[] = {{12, 0, 0}, {6, 0, 8}, {6, 8, 8}, {5, 3, 0}, {1, 8, 8}, {3, 1, 2}};
  for (uint32_t w : {15u, 16u, 17u, 31u, 32u, 33u, 45u, 203u})
    for (const Window& shape : windows)
      for (int trial = 0; trial < 12; ++trial) {
        const EdgeWindow window = EdgeWindow::For(shape.rows, shape.above, shape.below);
        const uint32_t pitch = (w + 15) & ~15u;
        BandWork work[2] = {BandWork(uint32_t(shape.rows), w), BandWork(uint32_t(shape.rows), w)};
        const RowRange rows = window.Continuity();
        for (int32_t y = -window.Above; y < window.Rows + window.Below; ++y)
          for (uint32_t x = 0; x < pitch; ++x) {
            uint8_t c = 0;
            if (x < w && y >= rows.From && y <= rows.To)
              c = rng() % 8 < uint32_t(2 + trial % 6) ? kNonEdge : uint8_t(1u << (rng() % (trial % 2 ? 3 : 8)));
            work[0].Codes[size_t(y + window.Above) * pitch + x] = work[1].Codes[size_t(y + window.Above) * pitch + x] = c;
          }
        for (int t = 0; t < 2; ++t) {
          const EdgeRowKernels& k = t ? V : C;
          k.Widening({nullptr, 0, nullptr, 0, w, window, work[t].Codes.data(), work[t].Weights.data(), work[t].A.data(),
                      work[t].B.data(), pitch, true});
        }
        ASSERT_EQ(work[0].Codes, work[1].Codes) << "width " << w << ", rows " << shape.rows << ", trial " << trial;
      }
}

// The 3 x 3 neighbourhood of column kAt in three rows of kRowWidth (the
// vector steps and the portable edges both run), each row filled with its
// middle value.
constexpr uint32_t kRowWidth = 40, kAt = 20;
struct Window3 {
  std::vector<uint8_t> Rows[3];
  explicit Window3(const uint8_t (&v)[3][3]) {
    for (int r = 0; r < 3; ++r) {
      Rows[r].assign(kRowWidth, v[r][1]);
      Rows[r][kAt - 1] = v[r][0], Rows[r][kAt + 1] = v[r][2];
    }
  }
};

TEST(EdgeRowKernels, VoteExamples) {
  struct Row {
    const char* name;
    uint8_t codes[3][3];
    uint8_t weight, vote;
  } const rows[] = {
      {"five of 16 and two of 8, centre 16: votes 16", {{16, 16, 8}, {16, 16, 8}, {16, 0, 0}}, 2, 16},
      {"8 and 16 twice, 4 once, centre 8: votes 8", {{8, 16, 0}, {16, 8, 0}, {4, 0, 0}}, 2, 8},
      {"the same with centre 16: total 5 above 2 x 2 votes the centre", {{8, 16, 0}, {8, 16, 0}, {4, 0, 0}}, 2, 16},
      {"16 and 8 three times each, centre 16: votes 8, the lower", {{16, 16, 0}, {8, 16, 8}, {8, 0, 0}}, 2, 8},
      {"four different codes: weight 0 and no vote", {{1, 2, 0}, {4, 8, 0}, {0, 0, 0}}, 0, 0},
      {"no code: weight 2 and no vote", {{16, 16, 16}, {16, 0, 16}, {16, 16, 16}}, 2, 0},
  };
  for (const EdgeRowKernels* k : {&C, &V})
    for (const Row& r : rows) {
      const Window3 w(r.codes);
      std::vector<uint8_t> weight(kRowWidth, 0xee), vote(kRowWidth, 0xee);
      k->Vote(w.Rows[0].data(), w.Rows[1].data(), w.Rows[2].data(), kRowWidth, weight.data(), vote.data());
      EXPECT_EQ(weight[kAt], r.weight) << r.name;
      EXPECT_EQ(vote[kAt], r.vote) << r.name;
    }
}

TEST(EdgeRowKernels, SmoothExamples) {
  struct Row {
    const char* name;
    uint8_t code, weight;
    uint8_t luma[3][3];
    uint8_t out;
  } const rows[] = {
      {"c 100, N 140: 120", 16, 2, {{0, 140, 0}, {0, 100, 0}, {0, 140, 0}}, 120},
      {"N 150: 125", 16, 2, {{0, 150, 0}, {0, 100, 0}, {0, 150, 0}}, 125},
      {"N 151 lies more than 50 away: 100", 16, 2, {{0, 151, 0}, {0, 100, 0}, {0, 151, 0}}, 100},
      {"c 100, N 101: 101", 16, 2, {{0, 101, 0}, {0, 100, 0}, {0, 101, 0}}, 101},
      {"c 101, N 100: 101", 16, 2, {{0, 100, 0}, {0, 101, 0}, {0, 100, 0}}, 101},
      {"neighbours 100 and 101 give N 101", 16, 2, {{0, 100, 0}, {0, 100, 0}, {0, 101, 0}}, 101},
      {"neighbours 100, 100, 100 and 101 give N 100", 8, 2, {{0, 100, 100}, {0, 100, 0}, {100, 101, 0}}, 100},
      {"weight 0 keeps the pixel", 16, 0, {{0, 140, 0}, {0, 100, 0}, {0, 140, 0}}, 100},
      {"a non-edge pixel is copied", kNonEdge, 2, {{0, 140, 0}, {0, 100, 0}, {0, 140, 0}}, 100},
  };
  for (const EdgeRowKernels* k : {&C, &V})
    for (const Row& r : rows) {
      const Window3 w(r.luma);
      std::vector<uint8_t> src;
      for (const auto& row : w.Rows) src.insert(src.end(), row.begin(), row.end());
      const std::vector<uint8_t> code(kRowWidth, r.code), weight(kRowWidth, r.weight);
      std::vector<uint8_t> d(kRowWidth, 0xee);
      k->Smooth(src.data() + kRowWidth, kRowWidth, kRowWidth, code.data(), weight.data(), d.data());
      EXPECT_EQ(d[kAt], r.out) << r.name;
    }
}

// An edge pixel keeps its code through the widening only when its
// neighbours along the edge link with it; a code links with its own bin and
// the two adjacent ones, 1 and 128 being adjacent. Non-edge pixels all round.
TEST(EdgeRowKernels, WideningLinksAdjacentBins) {
  struct Row {
    const char* name;
    uint8_t centre;
    int dx, dy;  // the neighbours along the edge: centre -/+ (dx, dy)
    uint8_t before, after;
    uint8_t kept;  // the centre's code afterwards
  } const rows[] = {
      {"16 between two 32s: the bin each side links", 16, 0, 1, 32, 32, 16},
      {"16 between two 8s", 16, 0, 1, 8, 8, 16},
      {"1 between 128 and 2: 1 and 128 are adjacent", 1, 1, 0, 128, 2, 1},
      {"16 between two 64s does not link: dropped, then given the code below it", 16, 0, 1, 64, 64, 64},
  };
  const uint32_t w = 32, pitch = 32;
  const int32_t x0 = 8, y0 = 5;
  for (const EdgeRowKernels* k : {&C, &V})
    for (const Row& r : rows) {
      const EdgeWindow window = EdgeWindow::For(12, 0, 0);
      BandWork work(12, w);
      const RowRange rows = window.Continuity();
      for (int32_t y = 0; y < 12; ++y)
        for (uint32_t x = 0; x < pitch; ++x)
          work.Codes[size_t(y) * pitch + x] = x < w && y >= rows.From && y <= rows.To ? kNonEdge : 0;
      auto code = [&](int32_t x, int32_t y) -> uint8_t& { return work.Codes[size_t(y) * pitch + size_t(x)]; };
      code(x0, y0) = r.centre;
      code(x0 - r.dx, y0 - r.dy) = r.before;
      code(x0 + r.dx, y0 + r.dy) = r.after;
      k->Widening({nullptr, 0, nullptr, 0, w, window, work.Codes.data(), work.Weights.data(), work.A.data(),
                   work.B.data(), pitch, true});
      EXPECT_EQ(code(x0, y0), r.kept) << r.name;
    }
}

// A photograph's stand-in, or one drowned in noise (chaotic windows).
Luma Picture(uint32_t w, uint32_t h, uint32_t pitch, bool noisy, uint32_t seed) {
  Luma l = Photo(w, h, seed, pitch);
  std::mt19937 rng(seed);
  if (!noisy) return l;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) l.At(x, y) = uint8_t(std::clamp(int(l.At(x, y)) + int(rng() % 121) - 60, 0, 255));
  return l;
}

TEST(EdgePasses, SSE2MatchesPortableOnEveryWindow) {
  struct Shape {
    const char* name;
    uint32_t height, top, rows;
  };
  const Shape shapes[] = {
      {"whole", 40, 0, 40}, {"top", 40, 0, 20},      {"middle", 40, 12, 16}, {"bottom", 40, 24, 16},
      {"top 3", 40, 0, 3},  {"middle 1", 40, 10, 1}, {"middle 2", 40, 19, 2}, {"bottom 3", 40, 37, 3},
      {"whole 4", 4, 0, 4}, {"whole 5", 5, 0, 5},    {"middle 5", 40, 3, 5},
  };
  constexpr uint8_t kDstGuard = 0x5a;
  uint32_t seed = 1;
  for (uint32_t w : {17u, 45u, 203u, 1918u, 3u, 32u})
    for (bool noisy : {false, true}) {
      // Shorter pictures are the first rows of this one; the noisy one's
      // pitch is its width, so a read past a row's end meets the next row
      // or, past the last row, the sanitizer.
      const uint32_t pitch = noisy ? w : w + 1 + seed % 29;
      const Luma in = Picture(w, 40, pitch, noisy, seed++);
      for (const Shape& s : shapes) {
        const EdgeWindow window = EdgeWindow::For(int32_t(s.rows), int32_t(s.top), int32_t(s.height - s.top - s.rows));
        const uint8_t* src = in.Pixels.data() + size_t(s.top) * pitch;
        for (bool widen : {false, true}) {
          // The destination: the band's rows at another pitch, two guard
          // rows above and below and guard columns past the width.
          const uint32_t dstPitch = w + 16;
          std::vector<uint8_t> dst[2];
          std::vector<uint8_t> codes[2], weights[2];
          for (int t = 0; t < 2; ++t) {
            BandWork work(s.rows, pitch);
            dst[t].assign(size_t(s.rows + 4) * dstPitch, kDstGuard);
            kEdgeTiers[t].Direction({src, int32_t(pitch), w, window, work.Codes.data(),
                                     reinterpret_cast<int16_t*>(work.A.data()),
                                     reinterpret_cast<int16_t*>(work.B.data()), work.Pitch, Table()});
            if (!widen) codes[t] = work.Codes;
            kEdgeTiers[t].Smooth({src, int32_t(pitch), dst[t].data() + 2 * dstPitch, int32_t(dstPitch), w, window,
                                  work.Codes.data(), work.Weights.data(), work.A.data(), work.B.data(), work.Pitch,
                                  widen});
            if (widen) codes[t] = work.Codes;
            weights[t] = work.Weights;
          }
          const std::string where = std::string(s.name) + ", width " + std::to_string(w) + (noisy ? ", noisy" : "") +
                                    (widen ? ", widened" : "");
          ASSERT_EQ(codes[0], codes[1]) << where;
          ASSERT_EQ(weights[0], weights[1]) << where;
          ASSERT_EQ(dst[0], dst[1]) << where;
          for (size_t i = 0; i < dst[1].size(); ++i) {
            const size_t row = i / dstPitch, col = i % dstPitch;
            if (row < 2 || row >= s.rows + 2 || col >= w) {
              ASSERT_EQ(dst[1][i], kDstGuard) << where << " at " << i;
            }
          }
        }
      }
    }
}

}  // namespace
}  // namespace TalZorvex
