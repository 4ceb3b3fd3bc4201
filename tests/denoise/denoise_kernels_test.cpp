// Every vector kernel of the denoiser against its portable twin, byte for
// byte, on random sizes, pitches and odd edges, with every plane sealed so
// that a read or write outside it stops the test.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "filters/common/block_motion.h"
#include "filters/common/worker_scratch.h"
#include "filters/denoise/spatial_kernels.h"
#include "filters/denoise/temporal_kernels.h"
#include "pixconv/pixconv_check.h"

namespace TalZorvex {
namespace {

using pixconv_check::GuardedPlane;
using pixconv_check::Rng;
using pixconv_check::Sealed;

// Both ends are included and lo must not exceed hi. Each call advances the generator, so adding or
// moving a draw changes the cases that follow it under the same seed.
uint32_t Pick(Rng& rng, uint32_t lo, uint32_t hi) { return std::uniform_int_distribution<uint32_t>(lo, hi)(rng); }

// A picture of little noise around a random level, or of any bytes, so that
// both the smoothing and the copying branches run.
void FillPicture(GuardedPlane& p, Rng& rng, bool quiet) {
  p.Randomize(rng);
  if (!quiet) return;
  // Level and spread are drawn once for the whole picture, then each sample lands within spread of
  // the level. With base 250 and spread 40, a draw of 80 gives 250 + 80 - 40 = 290, which the
  // clamp turns into 255.
  const int base = static_cast<int>(Pick(rng, 0, 255)), spread = static_cast<int>(Pick(rng, 1, 40));
  for (uint32_t r = 0; r < p.Rows(); ++r)
    for (uint32_t x = 0; x < p.RowBytes(); ++x)
      p.Row(r)[x] = static_cast<uint8_t>(std::clamp(base + static_cast<int>(Pick(rng, 0, 2 * spread)) - spread, 0, 255));
}

// The planes are 9 x 8 and 17 x 16 bytes, one column wider than the blocks, because that extra
// column is the furthest the kernels may read. No row is spare, so a read of a row below the block
// leaves the plane.
TEST(DenoiseActivity, EightAndSixteenAgreeWithTheirTwins) {
  Rng rng(1);
  for (int i = 0; i < 200; ++i) {
    const bool extreme = i < 2;
    GuardedPlane p8(9, 8, static_cast<int32_t>(Pick(rng, 9, 40)));
    // The factor starts at 2 because a pitch of 16 could not hold the 17 bytes of a row. The 8x8
    // plane takes any pitch from 9 up, so its rows also start at odd offsets.
    GuardedPlane p16(17, 16, static_cast<int32_t>(16 * Pick(rng, 2, 4)));
    FillPicture(p8, rng, i % 2);
    FillPicture(p16, rng, i % 2);
    if (extreme) {  // a checkerboard of 0 and 255 gives the largest activity
      for (uint32_t r = 0; r < 16; ++r)
        for (uint32_t c = 0; c < 17; ++c) {
          // One loop paints both planes, and this test keeps the writes inside the smaller one.
          if (r < 8 && c < 9) p8.Row(r)[c] = ((r + c) & 1) ? 255 : 0;
          p16.Row(r)[c] = ((r + c) & 1) ? 255 : 0;
        }
    }
    Sealed s({&p8, &p16});
    const uint32_t a8 = BlockActivity8x8_C(p8.Row0(), p8.Stride());
    const uint32_t a16 = BlockActivity16x16_C(p16.Row0(), p16.Stride());
    ASSERT_EQ(a8, BlockActivity8x8_SSE2(p8.Row0(), p8.Stride()));
    ASSERT_EQ(a16, BlockActivity16x16_SSE2(p16.Row0(), p16.Stride()));
    if (extreme) {
      // Neighbours on the checkerboard differ by 255, and 28560 is 2 * 7 * 8 = 112 such
      // differences. The 16x16 figure is 2 * 15 * 16 = 480 of them, 122400. Fixed numbers catch a
      // mistake that both twins share.
      EXPECT_EQ(a8, 28560u);
      EXPECT_EQ(a16, 122400u);
    }
  }
}

// A band of `rows` rows inside a picture that holds 16 rows of each
// neighbouring band the slice kind reads, and not one row more.
struct SpatialCase {
  // Picks the entry in the kernel tables and decides which neighbouring bands exist.
  SliceKind Kind;
  uint32_t Width, Rows;
  int32_t Pitch;
  // Rows present before and after the band, either 16 or 0.
  uint32_t Above, Below;
};

// The kind cycles with i, and the first 48 rounds walk the twelve listed widths four times with
// new rows and pitches. Later rounds draw the width too.
SpatialCase RandomSpatialCase(Rng& rng, int i) {
  SpatialCase c;
  c.Kind = static_cast<SliceKind>(i % 4);
  const uint32_t widths[] = {1, 8, 9, 12, 13, 16, 17, 23, 31, 40, 64, 66};
  c.Width = i < 48 ? widths[i % 12] : Pick(rng, 1, 90);
  // Zero is a legal draw, so the kernels also have to accept an empty band.
  c.Rows = Pick(rng, 0, 40);
  c.Pitch = static_cast<int32_t>(c.Width + Pick(rng, 0, 20));
  // A top slice has rows only below it, a bottom slice only above it, and a middle slice has both.
  // The remaining kind stands alone and gets neither.
  c.Above = (c.Kind == SLICE_MIDDLE || c.Kind == SLICE_BOTTOM) ? 16 : 0;
  c.Below = (c.Kind == SLICE_TOP || c.Kind == SLICE_MIDDLE) ? 16 : 0;
  return c;
}

// Three stages run on one source: the weight map, its pre-blur, then the sigma filter with the
// blend. Each is asserted before the next starts, so the first failure points at the stage that
// diverged, and the trace gives the geometry to repeat it.
TEST(DenoiseSpatial, EveryMemberAgreesWithItsTwin) {
  Rng rng(2);
  for (int i = 0; i < 400; ++i) {
    const SpatialCase c = RandomSpatialCase(rng, i);
    SCOPED_TRACE(testing::Message() << "kind " << c.Kind << " width " << c.Width << " rows " << c.Rows
                                    << " pitch " << c.Pitch);
    GuardedPlane source(c.Width, c.Above + c.Rows + c.Below, c.Pitch);
    FillPicture(source, rng, i % 3 != 0);
    // The kernels get a pointer to the band itself and reach the rows above it at negative
    // offsets, which are inside the plane only when Above is 16.
    const uint8_t* band = source.Row(c.Above);
    const uint32_t p = ScratchPitch(static_cast<uint32_t>(c.Pitch));
    const size_t mapBytes = size_t{c.Rows + 32} * p;
    // With a band above, the pre-blur starts four rows into the map, so the rows before its
    // pointer are valid halo. Without one it starts at the first row.
    const uint32_t mapOffset = c.Above ? 4 * p : 0;

    std::vector<uint8_t> weights[2], filtered[2];
    std::vector<uint32_t> activity[2];
    const DenoiseSpatialKernels* tiers[2] = {&kDenoiseSpatial_C, &kDenoiseSpatial_SSE2};
    for (int t = 0; t < 2; ++t) {
      const DenoiseSpatialKernels& k = *tiers[t];
      // Both tiers start from zeroed buffers that are later compared whole, so a byte that one
      // tier writes and the other leaves alone shows up as well.
      weights[t].assign(mapBytes, 0);
      activity[t].assign(mapBytes / 2, 0);
      Sealed s({&source});
      k.WeightMap[c.Kind](c.Rows, activity[t].data(), weights[t].data(), band, c.Width, c.Pitch,
                          static_cast<int32_t>(p), static_cast<int32_t>(p));
    }
    ASSERT_EQ(activity[0], activity[1]);
    ASSERT_EQ(weights[0], weights[1]);

    // The pre-blur on a random map (halo rows included), then the sigma
    // filter and the blend into sealed planes.
    std::vector<uint8_t> map(mapBytes);
    for (auto& w : map) w = static_cast<uint8_t>(Pick(rng, 0, 16));
    // The pre-blur works in place, so each tier gets its own copy, and the untouched map stays
    // behind for the column check below.
    std::vector<uint8_t> blurred[2] = {map, map};
    for (int t = 0; t < 2; ++t) {
      // A new store for each tier keeps the first tier's leftovers from reaching the second.
      std::vector<int16_t> store(size_t{c.Rows + 2} * p + 8, 0x5555);
      tiers[t]->PreBlur[c.Kind](blurred[t].data() + mapOffset, store.data(), c.Width, c.Rows,
                                static_cast<int32_t>(p), static_cast<int32_t>(p));
    }
    ASSERT_EQ(blurred[0], blurred[1]);
    // Columns right of the last multiple of 8 keep their weights.
    for (uint32_t r = 0; r < c.Rows; ++r)
      for (uint32_t x = c.Width & ~7u; x < c.Width; ++x)
        ASSERT_EQ(blurred[0][mapOffset + r * p + x], map[mapOffset + r * p + x]);

    GuardedPlane out[2] = {GuardedPlane(c.Width, c.Rows, static_cast<int32_t>(p)),
                           GuardedPlane(c.Width, c.Rows, static_cast<int32_t>(p))};
    // The blend target has a pitch three bytes above the source's, so a kernel that steps one
    // plane by another's pitch gives itself away.
    GuardedPlane blend[2] = {GuardedPlane(c.Width, c.Rows, c.Pitch + 3), GuardedPlane(c.Width, c.Rows, c.Pitch + 3)};
    GuardedPlane weightPlane(c.Width, c.Rows, static_cast<int32_t>(p));
    weightPlane.Randomize(rng);
    for (uint32_t r = 0; r < c.Rows; ++r)
      for (uint32_t x = 0; x < c.Width; ++x) weightPlane.Row(r)[x] = static_cast<uint8_t>(Pick(rng, 0, 16));
    // Equal fills make bytes that neither tier writes compare equal.
    out[0].Fill(0x33), out[1].Fill(0x33), blend[0].Fill(0x44), blend[1].Fill(0x44);
    for (int t = 0; t < 2; ++t) {
      Sealed s({&source, &out[t], &blend[t], &weightPlane});
      // The order matters: Sigma fills the plane that Blend then mixes with the band under the
      // weights.
      tiers[t]->Sigma[c.Kind](band, out[t].Row0(), c.Width, c.Rows, c.Pitch, out[t].Stride());
      tiers[t]->Blend(blend[t].Row0(), band, out[t].Row0(), weightPlane.Row0(), c.Width, c.Rows,
                      c.Pitch, blend[t].Stride(), out[t].Stride(), weightPlane.Stride());
    }
    ASSERT_EQ(out[0].Diff(out[1]), "");
    ASSERT_EQ(blend[0].Diff(blend[1]), "");
  }
}

TEST(DenoisePrefilter, PassAgreesWithItsTwin) {
  Rng rng(3);
  const uint32_t widths[] = {1, 4, 5, 6, 18, 19, 20, 21, 34, 35, 37, 64, 100};
  for (int i = 0; i < 300; ++i) {
    const uint32_t w = i < 26 ? widths[i % 13] : Pick(rng, 1, 120), h = Pick(rng, 0, 14);
    // An odd list of 13 widths against an alternating k gives each width both values within 26
    // rounds: width 1 meets k 6 in round 0 and k 4 in round 13.
    const uint32_t k = i % 2 ? 4 : 6;
    SCOPED_TRACE(testing::Message() << w << "x" << h << " k " << k);
    GuardedPlane src(w, h, static_cast<int32_t>(w + Pick(rng, 0, 9)));
    FillPicture(src, rng, i % 4 != 0);
    // The destination takes a scratch pitch while the source keeps its own, so the two rows
    // advance by different steps.
    const int32_t dp = static_cast<int32_t>(ScratchPitch(w + Pick(rng, 0, 20)));
    GuardedPlane dst[2] = {GuardedPlane(w, h, dp), GuardedPlane(w, h, dp)};
    dst[0].Fill(0x11), dst[1].Fill(0x11);
    {
      Sealed s({&src, &dst[0], &dst[1]});
      PrefilterLumaPass_C(dst[0].Row0(), dp, w, h, k, src.Row0(), src.Stride());
      PrefilterLumaPass_SSE2(dst[1].Row0(), dp, w, h, k, src.Row0(), src.Stride());
    }
    ASSERT_EQ(dst[0].Diff(dst[1]), "");
  }
}

TEST(DenoiseTemporalBlend, SevenKernelsAgreeWithTheirTwins) {
  Rng rng(4);
  for (int kernel = 0; kernel < 7; ++kernel) {
    const bool luma = kernel < 3;
    const uint32_t size = luma ? 16 : 8;
    // Kernels 0 to 2 are the luma entries on 16x16 blocks. Kernels 3 to 6 map to chroma entries 0
    // to 3 on 8x8 blocks.
    const TemporalBlendFn c = luma ? kTemporalBlend_C.Luma[kernel] : kTemporalBlend_C.Chroma[kernel - 3];
    const TemporalBlendFn v = luma ? kTemporalBlend_SSE2.Luma[kernel] : kTemporalBlend_SSE2.Chroma[kernel - 3];
    for (int i = 0; i < 300; ++i) {
      SCOPED_TRACE(testing::Message() << "kernel " << kernel << " case " << i);
      GuardedPlane history(size, size, static_cast<int32_t>(size + Pick(rng, 0, 40)));
      GuardedPlane current[2] = {GuardedPlane(size, size, 32), GuardedPlane(size, size, 32)};
      // Differences around the bands' edges (8, 16, 32) and dark samples.
      const int spread = static_cast<int>(Pick(rng, 0, 3) == 0 ? 255 : Pick(rng, 1, 40));
      history.Randomize(rng);
      current[0].Randomize(rng);
      for (uint32_t r = 0; r < size; ++r)
        for (uint32_t x = 0; x < size; ++x) {
          const int h = static_cast<int>(Pick(rng, 0, 255));
          history.Row(r)[x] = static_cast<uint8_t>(h);
          // The current sample stays within spread of its history sample. With h 3, spread 10 and
          // a draw of 0 the sum is -7, stored as 0.
          current[0].Row(r)[x] = static_cast<uint8_t>(std::clamp(h + static_cast<int>(Pick(rng, 0, 2 * spread)) - spread, 0, 255));
        }
      // The kernels blend into the current block itself, so the copy has to be taken before either
      // of them runs.
      current[1].CopyFrom(current[0]);
      const uint16_t limit = static_cast<uint16_t>(Pick(rng, 2, 12));
      {
        Sealed s({&history, &current[0], &current[1]});
        c(current[0].Row0(), 32, history.Row0(), history.Stride(), limit);
        v(current[1].Row0(), 32, history.Row0(), history.Stride(), limit);
      }
      ASSERT_EQ(current[0].Diff(current[1]), "");
    }
  }
}

TEST(DenoiseStrength, SliceAgreesWithItsTwin) {
  Rng rng(5);
  for (int i = 0; i < 300; ++i) {
    const uint32_t w = Pick(rng, 0, 70), rows = Pick(rng, 0, 9);
    // The first three rounds pin both ends of the strength range and its middle; the others draw
    // it.
    const uint32_t strength = i < 3 ? (i == 0 ? 0 : i == 1 ? 255 : 128) : Pick(rng, 0, 255);
    SCOPED_TRACE(testing::Message() << w << "x" << rows << " strength " << strength);
    const int32_t wp = static_cast<int32_t>(ScratchPitch(w + Pick(rng, 0, 30)));
    auto plane = [&](uint32_t bytes, uint32_t n, int32_t pitch) { return GuardedPlane(bytes, n, pitch); };
    // Chroma halves are rounded down: w 7 and rows 5 give 3 x 2, and w 1 gives chroma planes
    // without any bytes.
    GuardedPlane workY = plane(w, rows, wp), workU = plane(w / 2, rows / 2, wp / 2), workV = plane(w / 2, rows / 2, wp / 2);
    const int32_t bp = static_cast<int32_t>(w + Pick(rng, 0, 9)), sp = static_cast<int32_t>(w / 2 + Pick(rng, 0, 9));
    GuardedPlane base = plane(w, rows, bp), srcU = plane(w / 2, rows / 2, sp), srcV = plane(w / 2, rows / 2, sp);
    for (GuardedPlane* p : {&workY, &workU, &workV, &base, &srcU, &srcV}) p->Randomize(rng);
    if (i == 1) {  // white over white stays white
      workY.Fill(255), base.Fill(255);
    }
    const int32_t dp = static_cast<int32_t>(w + Pick(rng, 0, 9)), dpc = static_cast<int32_t>(w / 2 + Pick(rng, 0, 9));
    // The inputs are shared by both tiers, and only the three destination planes exist once per
    // tier.
    GuardedPlane dst[2][3] = {{plane(w, rows, dp), plane(w / 2, rows / 2, dpc), plane(w / 2, rows / 2, dpc)},
                              {plane(w, rows, dp), plane(w / 2, rows / 2, dpc), plane(w / 2, rows / 2, dpc)}};
    const StrengthBlendSliceFn tiers[2] = {StrengthBlendSlice_C, StrengthBlendSlice_SSE2};
    for (int t = 0; t < 2; ++t) {
      for (GuardedPlane& d : dst[t]) d.Fill(0x66);
      Sealed s({&workY, &workU, &workV, &base, &srcU, &srcV, &dst[t][0], &dst[t][1], &dst[t][2]});
      tiers[t]({{dst[t][0].Row0(), dst[t][1].Row0(), dst[t][2].Row0(), dp, dpc},
                {workY.Row0(), workU.Row0(), workV.Row0(), wp, wp / 2},
                {base.Row0(), srcU.Row0(), srcV.Row0(), bp, sp}, w, rows, strength});
    }
    for (int p = 0; p < 3; ++p) ASSERT_EQ(dst[0][p].Diff(dst[1][p]), "") << "plane " << p;
    // The draw may give an empty slice, and w - 1 would then wrap around to a huge index.
    if (i == 1 && w && rows) {
      EXPECT_EQ(dst[1][0].Row0()[0], 255);
      EXPECT_EQ(dst[1][0].Row0()[w - 1], 255);
    }
  }
}

}  // namespace
}  // namespace TalZorvex
