// Planar 4:2:0 to packed 4:2:2: every tier against a reference model and
// against the portable kernels.
#include "pixconv/planar420_to_packed422.h"

#include <gtest/gtest.h>

#include "pixconv/pixconv_check.h"

using namespace pixconv_check;

namespace {

// ---- Reference model ----------------------------------------------------------

struct Order {
  // Byte offset of each sample inside the four-byte group that holds two pixels. kUYVY {1, 0, 3,
  // 2} thus puts U at byte 0, the first luma at 1, V at 2 and the second luma at 3.
  int y0, u, y1, v;
};
constexpr Order kYUY2{0, 1, 2, 3}, kYVYU{0, 3, 2, 1}, kUYVY{1, 0, 3, 2}, kVYUY{1, 2, 3, 0};

enum class Chroma { Repeat, Interp, Blend };

// Halves round up: Avg(0, 1) is 1.
int Avg(int a, int b) { return (a + b + 1) >> 1; }
// The outer samples are averaged first, then the centre, and each step rounds up. The order shows
// in the result: Exact(0, 0, 1) is 1, where a single (a + 2b + c + 2) / 4 would give 0.
int Exact(int a, int b, int c) { return Avg(Avg(a, c), b); }

struct Source {
  GuardedPlane& y;
  GuardedPlane& u;
  GuardedPlane& v;
};

void ModelPlanarToPacked(GuardedPlane& dst, const Source& s, Order o, uint32_t width,
                         int32_t height, Chroma kind) {
  // Works in whole row pairs and pixel pairs, so an odd last source row or column is never read
  // and its destination bytes keep their old values.
  const uint32_t n = Abs(height), P = n / 2, N = width / 2;
  if (P == 0 || N == 0) return;
  // With one row pair the blend would also index chroma row 1, which does not exist.
  if (kind == Chroma::Blend && P < 2) kind = Chroma::Repeat;  // nothing to blend
  for (uint32_t r = 0; r < 2 * P; ++r) {
    // A negative height flips the destination, counted from n rather than 2 * P: at height -5,
    // source rows 0 to 3 land in rows 4 to 1 and row 0 stays untouched.
    uint8_t* d = dst.Row(height < 0 ? n - 1 - r : r);
    const bool lumaEdge = r == 0 || r == 2 * P - 1;
    auto luma = [&](uint32_t x) -> int {
      if (kind != Chroma::Blend || lumaEdge) return s.y.Row(r)[x];
      return Exact(s.y.Row(r - 1)[x], s.y.Row(r)[x], s.y.Row(r + 1)[x]);
    };
    auto chroma = [&](GuardedPlane& c, uint32_t q) -> int {
      const uint32_t j = r / 2;
      switch (kind) {
        case Chroma::Repeat:
          return c.Row(j)[q];
        case Chroma::Interp: {
          // The outer rows have a chroma row on one side only; at r == 0 the unsigned r - 1 below
          // would wrap.
          if (r == 0 || r == 2 * P - 1) return c.Row(j)[q];
          // Odd rows lie nearer the chroma row above, even rows the one below.
          const uint32_t upper = (r - 1) / 2;
          // For chroma 0 and 255, m is 128, so row 1 gives Avg(0, 128) = 64 and row 2 gives
          // Avg(255, 128) = 192.
          const int a = c.Row(upper)[q], b = c.Row(upper + 1)[q], m = Avg(a, b);
          return r % 2 ? Avg(a, m) : Avg(b, m);
        }
        case Chroma::Blend:
          // Both luma rows of a pair share one blended chroma row; the first and last pairs have a
          // single neighbour and take the mean of two.
          if (j == 0) return Avg(c.Row(0)[q], c.Row(1)[q]);
          if (j == P - 1) return Avg(c.Row(P - 2)[q], c.Row(P - 1)[q]);
          return Exact(c.Row(j - 1)[q], c.Row(j)[q], c.Row(j + 1)[q]);
      }
      return 0;
    };
    for (uint32_t q = 0; q < N; ++q) {
      d[4 * q + o.y0] = luma(2 * q);
      d[4 * q + o.u] = chroma(s.u, q);
      d[4 * q + o.y1] = luma(2 * q + 1);
      d[4 * q + o.v] = chroma(s.v, q);
    }
  }
}

// ---- The family's entries -----------------------------------------------------

struct Entry {
  PixelConvIndex entry;
  Order order;
  bool hasBlend;  // the bob pairs' Deint slots belong to the bob conversions
};
constexpr Entry kEntries[] = {
    {PCT_PLANAR420_TO_YUY2, kYUY2, true},
    {PCT_PLANAR420_TO_YVYU, kYVYU, true},
    {PCT_PLANAR420_TO_UYVY, kUYVY, true},
    {PCT_PLANAR420_TO_VYUY, kVYUY, true},
    {PCT_PLANAR420_TO_YUY2_BOB_BOTTOM, kYUY2, false},
    {PCT_PLANAR420_TO_YUY2_BOB_TOP, kYUY2, false},
};

class Planar420ToPacked422 : public TierTest {};

TEST_P(Planar420ToPacked422, MatchesModelAndPortable) {
  const PixelConvPair* tier = TierTable(GetParam().flags);
  const PixelConvPair* portable = TierTable(0);
  // MMX has no rounding byte average (PAVGB came with SSE), so this tier's blend is compared with
  // a tolerance.
  const bool mmxBlendTier = (GetParam().flags & CPUF_MMX) && !(GetParam().flags & CPUF_SSE);
  Rng rng(4202);
  for (const Entry& e : kEntries) {
    for (int deint = 0; deint < (e.hasBlend ? 2 : 1); ++deint) {
      const auto kernel = deint ? tier[e.entry].DeintAs<PlanarToPackedFn>()
                                : tier[e.entry].PlainAs<PlanarToPackedFn>();
      const auto reference = deint ? portable[e.entry].DeintAs<PlanarToPackedFn>()
                                   : portable[e.entry].PlainAs<PlanarToPackedFn>();
      ASSERT_NE(kernel, nullptr);
      ASSERT_NE(reference, nullptr);
      // Chosen by kernel address, not by flags, so any slot holding this kernel, bob entries
      // included, is held to the interpolating model.
      const bool interpolates = kernel == ConvPlanar420ToYUY2_SSE2;
      for (uint32_t width : kWidths) {
        for (int32_t height : kHeights) {
          SCOPED_TRACE(::testing::Message() << "entry " << e.entry << (deint ? " Deint" : " Plain")
                                            << " width " << width << " height " << height);
          const uint32_t n = Abs(height), N = width / 2;
          // Planes hold just the samples the model may read: width 35 gives 34-byte luma rows.
          GuardedPlane y(2 * N, n, RandomStride(rng, 2 * N));
          GuardedPlane u(N, n / 2, RandomStride(rng, N)), v(N, n / 2, u.Stride());
          y.Randomize(rng);
          u.Randomize(rng);
          v.Randomize(rng);
          GuardedPlane model(4 * N, n, RandomStride(rng, 4 * N)), ref(4 * N, n, model.Stride()),
              out(4 * N, n, model.Stride());
          // All three destinations start from the same random bytes, so a stray write shows up as
          // a difference.
          model.Randomize(rng);
          ref.CopyFrom(model);
          out.CopyFrom(model);
          ModelPlanarToPacked(model, {y, u, v}, e.order, width, height,
                              deint ? Chroma::Blend : Chroma::Repeat);
          {
            Sealed s({&y, &u, &v, &ref});
            reference(ref.Row0(), ref.Stride(), y.Row0(), u.Row0(), v.Row0(), y.Stride(),
                      u.Stride(), width, height);
          }
          // Once the portable output equals the model, comparing a tier with ref also compares it
          // with the model.
          ASSERT_EQ(ref.Diff(model), "");
          {
            Sealed s({&y, &u, &v, &out});
            kernel(out.Row0(), out.Stride(), y.Row0(), u.Row0(), v.Row0(), y.Stride(), u.Stride(),
                   width, height);
          }
          if (interpolates) {
            GuardedPlane interp(4 * N, n, model.Stride());
            interp.CopyFrom(ref);  // the untouched bytes as before the call
            ModelPlanarToPacked(interp, {y, u, v}, e.order, width, height, Chroma::Interp);
            ASSERT_EQ(out.Diff(interp), "");
          } else if (deint && mmxBlendTier) {
            ASSERT_EQ(out.DiffBelow(ref, 2), "");
          } else {
            ASSERT_EQ(out.Diff(ref), "");
          }
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Tiers, Planar420ToPacked422, ::testing::ValuesIn(kTiers), TierName);

// The interpolation's uneven weights, from its worked examples: chroma rows
// (0, 255) and (100, 101), four output rows.
TEST(ConvPlanar420ToYUY2Sse2, InterpolationExamples) {
  struct Case {
    uint8_t c0, c1;
    uint8_t rows[4];
  };
  // In the last case m = Avg(100, 101) = 101, so row 1 is Avg(100, 101) = 101: rounding up twice
  // hides the nearer row's larger weight.
  const Case cases[] = {
      {0, 255, {0, 64, 192, 255}}, {255, 0, {255, 192, 64, 0}}, {100, 101, {100, 101, 101, 101}}};
  for (const Case& c : cases) {
    const uint32_t width = 40;  // one vector step and a scalar tail
    std::vector<uint8_t> y(width * 4, 16), u(width), v(width), dst(width * 2 * 4);
    std::fill(u.begin(), u.begin() + width / 2, c.c0);
    std::fill(u.begin() + width / 2, u.end(), c.c1);
    // V takes U's two chroma rows swapped, so its expected values are U's read from the bottom,
    // rows[3 - r].
    std::fill(v.begin(), v.begin() + width / 2, c.c1);
    std::fill(v.begin() + width / 2, v.end(), c.c0);
    ConvPlanar420ToYUY2_SSE2(dst.data(), width * 2, y.data(), u.data(), v.data(), width, width / 2,
                             width, 4);
    for (int r = 0; r < 4; ++r) {
      for (uint32_t q = 0; q < width / 2; ++q) {
        // In YUY2 order, bytes 1 and 3 of each group are U and V.
        ASSERT_EQ(dst[r * width * 2 + 4 * q + 1], c.rows[r]) << "row " << r << " pair " << q;
        ASSERT_EQ(dst[r * width * 2 + 4 * q + 3], c.rows[3 - r]) << "row " << r << " pair " << q;
      }
    }
  }
}

}  // namespace
