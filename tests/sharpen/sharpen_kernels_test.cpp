// The sharpening kernels: the worked examples as table rows, bands that
// join without seams (down to bands of no, one or two rows), and every SSE2
// kernel byte for byte against its portable twin at widths 16k + {0, 1, 7,
// 15}, odd heights, unaligned planes and pitches larger than the rows.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "filters/sharpen/sharpen_kernels.h"
#include "filters_common/filter_check.h"

namespace {

using namespace TalZorvex;
using filter_check::KernelPlane;
using filter_check::Rng;
using filter_check::Sealed;

// One kernel run on the band [top, bottom) of a frame: src and dst are whole
// frames, the kernel sees the band's first rows.
using BandKernel = std::function<void(KernelPlane& dst, const KernelPlane& src, uint32_t top,
                                      uint32_t bottom)>;

struct Family {
  const char* Name;
  BandKernel Portable, Vector;
};

// Scratch as the strategy lays it out: rows + 4 rows of the pitch rounded up
// to 16 words, 16-byte aligned; random words, as a reused buffer holds.
struct Scratch {
  std::vector<int16_t> Words;
  int16_t* Aligned(uint32_t rows, uint32_t pitch, Rng& rng) {
    Words.assign(size_t{rows + 4} * pitch + 8, 0);
    for (auto& w : Words) w = static_cast<int16_t>(rng());
    auto p = reinterpret_cast<uintptr_t>(Words.data());
    return reinterpret_cast<int16_t*>((p + 15) & ~uintptr_t{15});
  }
};

template <typename Fn>
BandKernel Star4(Fn fn, float strength) {
  return [=](KernelPlane& d, const KernelPlane& s, uint32_t top, uint32_t bottom) {
    fn(d.Row(top), s.Row(top), s.RowBytes(), bottom - top, s.Pitch(), d.Pitch(),
       StarRowsOf(top, bottom, s.Rows()), strength);
  };
}
template <typename Fn>
BandKernel Star3(Fn fn) {
  return [=](KernelPlane& d, const KernelPlane& s, uint32_t top, uint32_t bottom) {
    fn(d.Row(top), s.Row(top), s.RowBytes(), bottom - top, s.Pitch(), d.Pitch(),
       StarRowsOf(top, bottom, s.Rows()));
  };
}
template <typename Fn>
BandKernel Adaptive(Fn fn, int32_t strength, uint32_t seed) {
  return [=](KernelPlane& d, const KernelPlane& s, uint32_t top, uint32_t bottom) {
    Rng rng(seed + top);
    Scratch scratch;
    const uint32_t pitch = (s.Pitch() + 15) & ~15u;
    const AdaptiveHalo halo = AdaptiveHaloOf(top, bottom, s.Rows());
    fn({d.Row(top), static_cast<int32_t>(d.Pitch()), s.Row(top), static_cast<int32_t>(s.Pitch()), s.RowBytes(),
        bottom - top, scratch.Aligned(bottom - top, pitch, rng), pitch, strength, halo});
  };
}

const Family kFamilies[] = {
    {"Star4_level0", Star4(SharpenStar4_C, 0.4f), Star4(SharpenStar4_SSE2, 0.4f)},
    {"Star4_level4", Star4(SharpenStar4_C, 2.2f), Star4(SharpenStar4_SSE2, 2.2f)},
    {"Star3", Star3(SharpenStar3_C), Star3(SharpenStar3_SSE2)},
    {"Star3Aligned", Star3(SharpenStar3_C), Star3(SharpenStar3Aligned_SSE2)},
    {"Adaptive16", Adaptive(SharpenAdaptive_C, 16, 1), Adaptive(SharpenAdaptive_SSE2, 16, 1)},
    {"Adaptive48", Adaptive(SharpenAdaptive_C, 48, 2), Adaptive(SharpenAdaptive_SSE2, 48, 2)},
};

void PrintTo(const Family& f, std::ostream* os) { *os << f.Name; }

class SharpenKernels : public ::testing::TestWithParam<Family> {};

// Random content, or large flat steps where the gains and clamps meet
// their ends.
void Content(KernelPlane& p, Rng& rng, int kind) {
  if (kind == 0) {
    p.Randomise(rng);
    return;
  }
  std::vector<uint8_t> levels(64);
  for (auto& l : levels) l = static_cast<uint8_t>(rng() % 2 ? rng() % 4 : 252 + rng() % 4);
  p.Randomise(rng);  // guards and padding
  p.Paint([&](uint32_t x, uint32_t y) { return levels[(x / 5 + y / 3) % 64]; });
}

TEST_P(SharpenKernels, VectorMatchesPortableOnRandomShapes) {
  Rng rng(1234);
  for (int i = 0; i < 60; ++i) {
    const uint32_t k = std::uniform_int_distribution<uint32_t>(1, 6)(rng);
    const uint32_t width = 16 * k + std::vector<uint32_t>{0, 1, 7, 15}[i % 4];
    const uint32_t height = std::uniform_int_distribution<uint32_t>(1, 40)(rng) | (i % 2);
    // Aligned planes with pitches of whole vectors, or anything.
    const bool aligned = i % 3 == 0;
    const uint32_t sp = aligned ? (width + 15 + 16 * (rng() % 2)) & ~15u : filter_check::RandomPitch(rng, width);
    const uint32_t dp = aligned ? (width + 15) & ~15u : filter_check::RandomPitch(rng, width);
    const uint32_t sOff = aligned ? 0 : rng() % 16, dOff = aligned ? 0 : rng() % 16;
    // A band somewhere in the frame: the whole frame, or cut at random rows.
    const uint32_t top = i % 5 == 0 ? 0 : rng() % height;
    const uint32_t bottom = i % 5 == 0 ? height : top + rng() % (height - top + 1);
    SCOPED_TRACE(testing::Message() << width << "x" << height << " band " << top << ".." << bottom
                                    << " pitches " << sp << "/" << dp << " offsets " << sOff << "/" << dOff);
    KernelPlane src(width, height, sp, sOff), a(width, height, dp, dOff), b(width, height, dp, dOff);
    Content(src, rng, i % 2);
    a.Randomise(rng);
    b.CopyFrom(a);
    GetParam().Portable(b, src, top, bottom);
    {
      Sealed sealed({&src, &a});
      GetParam().Vector(a, src, top, bottom);
    }
    ASSERT_EQ(a.Diff(b), "");
  }
}

TEST_P(SharpenKernels, BandsJoinWithoutSeams) {
  Rng rng(99);
  // Cut points as the chain makes them (even band heights, the last band
  // taking the rest), including bands of 0 and 2 rows under strong
  // down-scaling with many workers.
  struct Cut {
    uint32_t Height;
    std::vector<uint32_t> Tops;
  };
  const Cut kCuts[] = {
      {67, {0, 16, 32, 48}},
      {64, {0, 32}},
      {40, {0, 2, 4, 6, 8, 10, 12, 14, 16}},
      {21, {0, 0, 2, 2, 4, 20}},
      {12, {0, 2, 4, 6, 8, 10}},
      {30, {0, 5, 7, 16}},  // odd tops: row pairs still start on even frame rows
  };
  for (const Cut& cut : kCuts) {
    const uint32_t width = 77;
    SCOPED_TRACE(testing::Message() << "height " << cut.Height << ", " << cut.Tops.size() << " bands");
    KernelPlane src(width, cut.Height, 80, 1), whole(width, cut.Height, 96), banded(width, cut.Height, 96);
    src.Randomise(rng);
    whole.Randomise(rng);
    banded.CopyFrom(whole);
    GetParam().Vector(whole, src, 0, cut.Height);
    Sealed sealed({&src, &banded});
    for (size_t i = 0; i < cut.Tops.size(); ++i) {
      const uint32_t bottom = i + 1 < cut.Tops.size() ? cut.Tops[i + 1] : cut.Height;
      GetParam().Vector(banded, src, cut.Tops[i], bottom);
    }
    banded.Unseal();
    ASSERT_EQ(banded.Diff(whole), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Families, SharpenKernels, ::testing::ValuesIn(kFamilies),
                         [](const auto& info) { return std::string(info.param.Name); });

// ---- Worked examples ------------------------------------------------------------

// The rows and columns that the star kernels leave as copies.
TEST(SharpenStar, UnfilteredRowsAndColumns) {
  struct Row {
    const char* What;
    uint32_t Width;
    bool Star4;
    uint32_t FirstCopiedColumn;  // columns from here on are copies
  };
  const Row kRows[] = {
      {"radius 4 at 1920: the last 12 columns", 1920, true, 1908},
      {"radius 3 at 1920: the last 16 columns", 1920, false, 1904},
      {"radius 4 at 854", 854, true, 836},
      {"radius 3 at 854", 854, false, 832},
      {"radius 4 narrower than 24: nothing", 23, true, 0},
      {"radius 3 narrower than 32: nothing", 31, false, 0},
  };
  Rng rng(5);
  for (const Row& r : kRows) {
    SCOPED_TRACE(r.What);
    const uint32_t h = 24;
    KernelPlane src(r.Width, h, r.Width), dst(r.Width, h, r.Width);
    src.Randomise(rng);
    const StarRows rows = StarRowsOf(0, h, h);
    if (r.Star4) {
      SharpenStar4_SSE2(dst.Row(0), src.Row(0), r.Width, h, r.Width, r.Width, rows, 1.5f);
    } else {
      SharpenStar3_SSE2(dst.Row(0), src.Row(0), r.Width, h, r.Width, r.Width, rows);
    }
    // Columns that some row changes, and rows that some column changes.
    std::vector<bool> colChanged(r.Width), rowChanged(h);
    for (uint32_t y = 0; y < h; ++y) {
      for (uint32_t x = 0; x < r.Width; ++x) {
        if (dst.At(x, y) != src.At(x, y)) colChanged[x] = rowChanged[y] = true;
      }
    }
    const uint32_t firstColumn = r.Star4 ? 4 : 0;
    for (uint32_t x = 0; x < r.Width; ++x) {
      const bool filtered = x >= firstColumn && x < r.FirstCopiedColumn;
      EXPECT_EQ(colChanged[x], filtered) << "column " << x;
    }
    for (uint32_t y = 0; y < h; ++y) {
      // The frame's first and last four rows are copies.
      EXPECT_EQ(rowChanged[y], r.FirstCopiedColumn > 0 && y >= 4 && y < h - 4) << "row " << y;
    }
  }
}

TEST(SharpenStar, MultiplierByLevelAndFlatPictures) {
  const float kStrength[] = {0.4f, 0.8f, 1.5f, 1.8f, 2.2f};
  const int16_t kMultiplier[] = {1, 2, 3, 4, 4};  // levels 3 and 4 alike
  for (int l = 0; l < 5; ++l) EXPECT_EQ(Star4Multiplier(kStrength[l]), kMultiplier[l]) << "level " << l;

  for (uint8_t v : {0, 1, 128, 255}) {
    KernelPlane src(64, 20, 64), a(64, 20, 64), b(64, 20, 64);
    src.Paint([&](uint32_t, uint32_t) { return v; });
    const StarRows rows = StarRowsOf(0, 20, 20);
    SharpenStar4_SSE2(a.Row(0), src.Row(0), 64, 20, 64, 64, rows, 2.2f);
    SharpenStar3_SSE2(b.Row(0), src.Row(0), 64, 20, 64, 64, rows);
    EXPECT_EQ(a.Diff(src), "") << "flat " << int{v} << ", radius 4";
    EXPECT_EQ(b.Diff(src), "") << "flat " << int{v} << ", radius 3";
  }
}

TEST(SharpenStar, PairsShareTheEvenRowsCorrection) {
  // Odd rows differ from the even rows above them by a constant, far from
  // the clamps: each odd row must move exactly as the even row above it.
  const uint32_t w = 64, h = 24;
  Rng rng(8);
  std::vector<uint8_t> even(size_t{w} * h);
  for (auto& p : even) p = static_cast<uint8_t>(110 + rng() % 36);
  KernelPlane src(w, h, w), dst(w, h, w);
  src.Paint([&](uint32_t x, uint32_t y) { return y % 2 ? even[(y - 1) * w + x] - 10 : even[y * w + x]; });
  SharpenStar3_SSE2(dst.Row(0), src.Row(0), w, h, w, w, StarRowsOf(0, h, h));
  bool moved = false;
  for (uint32_t y = 4; y < h - 4; y += 2) {
    for (uint32_t x = 0; x < w; ++x) {
      const int d = dst.At(x, y) - src.At(x, y);
      moved |= d != 0;
      ASSERT_EQ(dst.At(x, y + 1) - src.At(x, y + 1), d) << x << ", " << y + 1;
    }
  }
  EXPECT_TRUE(moved);
}

TEST(SharpenAdaptive, FlatAreasAndTheTailColumns) {
  // Width 854: columns up to 847 in groups of eight, the last six one by one.
  struct Row {
    uint8_t Value;
    uint8_t Vector, Tail;
  };
  const Row kRows[] = {{0, 0, 0}, {1, 0, 1}, {100, 99, 100}, {255, 254, 255}};
  const uint32_t w = 854, h = 6;
  for (const Row& r : kRows) {
    for (auto kernel : {SharpenAdaptive_C, SharpenAdaptive_SSE2}) {
      KernelPlane src(w, h, w), dst(w, h, w);
      src.Paint([&](uint32_t, uint32_t) { return r.Value; });
      std::vector<int16_t> scratch(size_t{h + 4} * 864 + 8);
      auto* s = reinterpret_cast<int16_t*>((reinterpret_cast<uintptr_t>(scratch.data()) + 15) & ~uintptr_t{15});
      kernel({dst.Row(0), w, src.Row(0), w, w, h, s, 864, 32, kAdaptiveWhole});
      for (uint32_t x : {0u, 500u, 847u, 848u, 853u}) {
        EXPECT_EQ(dst.At(x, 0), r.Value) << "first row copied";
        EXPECT_EQ(dst.At(x, h - 1), r.Value) << "last row copied";
        EXPECT_EQ(dst.At(x, 2), x < 848 ? r.Vector : r.Tail) << "value " << int{r.Value} << ", column " << x;
      }
    }
  }
}

TEST(SharpenAdaptive, GainFollowsTheBlurredContrast) {
  // One pixel with centre 100 on a blurred row of 1500 (detail 100 / 16):
  // the gain is 128 for a contrast up to 128 and from 384 on, 256 at 256.
  struct Row {
    int Contrast;
    bool Vector;
    int Want;
  };
  const Row kRows[] = {
      {0, true, 106},   {128, true, 106}, {192, true, 109}, {256, true, 112},
      {320, true, 109}, {384, true, 106}, {900, true, 106}, {256, false, 112},
  };
  for (const Row& r : kRows) {
    const int16_t up[3] = {1500, 1500, 1500};
    const int16_t mid[3] = {1500, 1500, 1500};
    const int16_t down[3] = {static_cast<int16_t>(1500 + r.Contrast), static_cast<int16_t>(1500 + r.Contrast),
                             static_cast<int16_t>(1500 + r.Contrast)};
    EXPECT_EQ(AdaptivePixel(100, up, mid, down, 1, 2, 32, r.Vector), r.Want) << "contrast " << r.Contrast;
  }
  // Negative detail: the vector columns floor, the tail truncates.
  const int16_t flat[3] = {1608, 1608, 1608};
  EXPECT_EQ(AdaptivePixel(100, flat, flat, flat, 1, 2, 32, true), 99);
  EXPECT_EQ(AdaptivePixel(100, flat, flat, flat, 1, 2, 32, false), 100);
}

TEST(SharpenAdaptive, WholeBandsCopyTheirEdgeRowsMiddleBandsFilterAll) {
  const uint32_t w = 40, h = 30;
  Rng rng(4);
  KernelPlane src(w, h, w);
  src.Randomise(rng);
  std::vector<int16_t> scratch(size_t{h + 4} * 48 + 8);
  auto* s = reinterpret_cast<int16_t*>((reinterpret_cast<uintptr_t>(scratch.data()) + 15) & ~uintptr_t{15});
  struct Member {
    const char* Name;
    AdaptiveHalo Halo;
    uint32_t Top, Bottom;
    bool FirstCopied, LastCopied;
  };
  const Member kMembers[] = {{"whole", kAdaptiveWhole, 0, h, true, true},
                             {"top", kAdaptiveTop, 0, 10, true, false},
                             {"middle", kAdaptiveMiddle, 10, 20, false, false},
                             {"bottom", kAdaptiveBottom, 20, h, false, true}};
  for (const Member& m : kMembers) {
    KernelPlane dst(w, h, w);
    dst.Randomise(rng);
    SharpenAdaptive_SSE2({dst.Row(m.Top), w, src.Row(m.Top), w, w, m.Bottom - m.Top, s, 48, 32, m.Halo});
    auto copied = [&](uint32_t y) { return std::memcmp(dst.Row(y), src.Row(y), w) == 0; };
    EXPECT_EQ(copied(m.Top), m.FirstCopied) << m.Name;
    EXPECT_EQ(copied(m.Bottom - 1), m.LastCopied) << m.Name;
    EXPECT_EQ(AdaptiveHaloOf(m.Top, m.Bottom, h).Above, m.Halo.Above) << m.Name;
    EXPECT_EQ(AdaptiveHaloOf(m.Top, m.Bottom, h).Below, m.Halo.Below) << m.Name;
  }
}

}  // namespace
