// The copy family: byte copy, plane copy, blend copy, bob line doubler and the
// same-format adapters, every tier against a reference model and against the
// portable kernels.
#include <gtest/gtest.h>

#include <cstring>

#include "pixconv/copy_kernels.h"
#include "pixconv/pixconv_check.h"

using namespace pixconv_check;

namespace {

// ---- Reference model ----------------------------------------------------------

int Exact(int a, int b, int c) { return (((a + c + 1) >> 1) + b + 1) >> 1; }
// The truncating form of the MMX vector steps.
int MmxForm(int a, int b, int c) { return (((a >> 1) + (c >> 1)) >> 1) + (b >> 1); }

// Blend and BlendMmx differ only in the whole 8-byte steps of inner rows. Edge rows and the bytes
// left over at the end of a row are the same in both.
enum class CopyKind { Plain, Blend, BlendMmx, Bob };

// Source row i in reading order.
const uint8_t* ReadRow(const GuardedPlane& src, int32_t height, uint32_t i) {
  // A negative height reads the source bottom up: with height -5, reading row 0 is stored row 4.
  // Neighbours are therefore also taken in reading order.
  return height < 0 ? src.Row(Abs(height) - 1 - i) : src.Row(i);
}

// This states the expected result byte by byte. The destination is written top down whatever the
// sign of height, only the first bytes of each row are touched, and height 0 writes nothing.
void ModelCopy(GuardedPlane& dst, const GuardedPlane& src, uint32_t bytes, int32_t height,
               CopyKind kind) {
  const uint32_t n = Abs(height);
  for (uint32_t r = 0; r < n; ++r) {
    uint8_t* d = dst.Row(r);
    // The first and last rows lack a neighbour on one side and are copied unblended. A picture of
    // one or two rows therefore comes out as a plain copy.
    const bool edge = r == 0 || r == n - 1;
    for (uint32_t x = 0; x < bytes; ++x) {
      switch (kind) {
        case CopyKind::Plain:
          d[x] = ReadRow(src, height, r)[x];
          break;
        case CopyKind::Blend:
        case CopyKind::BlendMmx: {
          if (edge) {
            d[x] = ReadRow(src, height, r)[x];
            break;
          }
          const int a = ReadRow(src, height, r - 1)[x], b = ReadRow(src, height, r)[x],
                    c = ReadRow(src, height, r + 1)[x];
          // With 21 bytes the first 16 are done in truncating steps and the last 5 with exact
          // rounding.
          const bool inStep = x < bytes - bytes % 8;
          d[x] = kind == CopyKind::BlendMmx && inStep ? MmxForm(a, b, c) : Exact(a, b, c);
          break;
        }
        case CopyKind::Bob: {
          // Even rows kept; odd rows the mean of the kept rows around them;
          // the last row of an even count repeats the last kept row.
          if (r % 2 == 0) {
            d[x] = ReadRow(src, height, r)[x];
          } else if (r + 1 < n) {
            // Odd source rows are never read. With five rows, row 3 is the mean of rows 2 and 4,
            // halves rounding up; with four, row 3 has nothing below it and repeats row 2.
            d[x] = (ReadRow(src, height, r - 1)[x] + ReadRow(src, height, r + 1)[x] + 1) >> 1;
          } else {
            d[x] = ReadRow(src, height, r - 1)[x];
          }
          break;
        }
      }
    }
  }
}

// ---- Table entries of the family ----------------------------------------------

struct CopyEntry {
  // The kernels take their width in pixels, while the model and the planes count bytes, so the
  // test multiplies by bytesPerPixel.
  PixelConvIndex entry;
  uint32_t bytesPerPixel;  // 1: the width counts bytes
};
constexpr CopyEntry kCopyEntries[] = {
    {PCT_COPY_PLANE, 1},       {PCT_YUY2_TO_YUY2, 2},   {PCT_UYVY_TO_UYVY, 2},
    {PCT_YVYU_TO_YVYU, 2},     {PCT_VYUY_TO_VYUY, 2},   {PCT_RGB565_TO_RGB565, 2},
    {PCT_RGB555_TO_RGB555, 2}, {PCT_RGB24_TO_RGB24, 3}, {PCT_RGB32_TO_RGB32, 4},
};

class CopyFamily : public TierTest {};

// Every plane copy and blend copy of the table: portable kernels equal the
// model, the other tiers equal the portable kernels (the MMX blend within its
// bound, and exactly its own truncating model).
TEST_P(CopyFamily, PlaneEntriesMatchModelAndPortable) {
  const PixelConvPair* tier = TierTable(GetParam().flags);
  const PixelConvPair* portable = TierTable(0);
  // Only a tier with MMX but without SSE truncates. SSE brings a byte average that rounds up,
  // which makes the exact form possible.
  const bool mmxBlendTier = (GetParam().flags & CPUF_MMX) && !(GetParam().flags & CPUF_SSE);
  Rng rng(1234);
  for (const CopyEntry& e : kCopyEntries) {
    for (int deint = 0; deint < 2; ++deint) {
      const auto kernel = deint ? tier[e.entry].DeintAs<PackedToPackedFn>()
                                : tier[e.entry].PlainAs<PackedToPackedFn>();
      const auto reference = deint ? portable[e.entry].DeintAs<PackedToPackedFn>()
                                   : portable[e.entry].PlainAs<PackedToPackedFn>();
      // A tier must offer a kernel exactly where the portable table does; entries empty in both
      // are skipped.
      ASSERT_EQ(kernel == nullptr, reference == nullptr) << "entry " << e.entry;
      if (!kernel) continue;
      const bool truncating = deint && mmxBlendTier;
      for (uint32_t width : kWidths) {
        for (int32_t height : kHeights) {
          SCOPED_TRACE(::testing::Message() << "entry " << e.entry << (deint ? " Deint" : " Plain")
                                            << " width " << width << " height " << height);
          const uint32_t n = Abs(height), bytes = width * e.bytesPerPixel;
          // The source gets a stride of its own, while model, ref and out share one so that they
          // can be compared directly.
          GuardedPlane src(bytes, n, RandomStride(rng, bytes));
          GuardedPlane model(bytes, n, RandomStride(rng, bytes)), ref(bytes, n, model.Stride()),
              out(bytes, n, model.Stride());
          src.Randomize(rng);
          // All three destinations start from the same random bytes. A byte the kernel fails to
          // write keeps its old content and stands out against the model.
          model.Randomize(rng);
          ref.CopyFrom(model);
          out.CopyFrom(model);
          ModelCopy(model, src, bytes, height, deint ? CopyKind::Blend : CopyKind::Plain);
          {
            // The inner scope ends the seal right after the kernel returns, before the planes are
            // compared.
            Sealed s({&src, &ref});
            reference(ref.Row0(), ref.Stride(), src.Row0(), src.Stride(), width, height);
          }
          ASSERT_EQ(ref.Diff(model), "");
          {
            Sealed s({&src, &out});
            kernel(out.Row0(), out.Stride(), src.Row0(), src.Stride(), width, height);
          }
          if (!truncating) {
            ASSERT_EQ(out.Diff(ref), "");
          } else {
            // Truncation can cost up to 2: for rows 1, 1, 3 the exact form gives (2 + 1 + 1) >> 1
            // = 2, the truncating one 0. This bound alone would let other errors through, so the
            // output must also equal the truncating model byte for byte.
            ASSERT_EQ(out.DiffBelow(ref, 2), "");
            GuardedPlane mmx(bytes, n, model.Stride());
            mmx.CopyFrom(ref);
            ModelCopy(mmx, src, bytes, height, CopyKind::BlendMmx);
            ASSERT_EQ(out.Diff(mmx), "");
          }
        }
      }
    }
  }
}

TEST_P(CopyFamily, ByteCopyCopiesExactlyTheRange) {
  const auto copy = TierTable(GetParam().flags)[PCT_COPY_BYTES].PlainAs<ByteCopyFn>();
  Rng rng(99);
  // Source and destination aligned, then both off any alignment.
  for (const uint32_t offset : {0u, 3u}) {
    // The counts lie on both sides of 64 and 128 to exercise whole blocks as well as leftovers,
    // and a count of 0 must write nothing.
    for (uint32_t count : {0u, 1u, 7u, 63u, 64u, 65u, 127u, 128u, 129u, 1000u, 4096u + 77u}) {
      SCOPED_TRACE(::testing::Message() << "count " << count << " offset " << offset);
      // At offset 3 the source starts at byte 6 and ends with its plane, while the destination has
      // 3 spare bytes on either side. The two are thus misaligned to each other as well, and an
      // overrun in either direction changes bytes that must stay.
      const uint32_t srcOffset = 2 * offset, bytes = count + 2 * offset;
      GuardedPlane src(bytes, 1, static_cast<int32_t>(bytes)), out(bytes, 1, bytes),
          expect(bytes, 1, bytes);
      src.Randomize(rng);
      out.Randomize(rng);
      expect.CopyFrom(out);
      // memcpy requires valid pointers even for a size of zero, so the empty case skips it.
      if (count) std::memcpy(expect.Row0() + offset, src.Row0() + srcOffset, count);
      {
        Sealed s({&src, &out});
        copy(out.Row0() + offset, src.Row0() + srcOffset, count);
      }
      ASSERT_EQ(out.Diff(expect), "");
    }
  }
}

// Each TEST_P above runs once for every entry of kTiers.
INSTANTIATE_TEST_SUITE_P(Tiers, CopyFamily, ::testing::ValuesIn(kTiers), TierName);

// The bob line doublers have no entry; the bob conversions call them.
TEST(CopyPlaneBob, PortableAndSse2MatchModel) {
  Rng rng(7);
  for (auto kernel : {CopyPlaneBob_C, CopyPlaneBob_SSE2}) {
    for (uint32_t width : kWidths) {
      // Odd and even counts end differently, the negative heights repeat both cases bottom up, and
      // 0 must leave the destination alone.
      for (int32_t height : {0, 1, 2, 3, 4, 5, 6, -5, -6, 9}) {
        SCOPED_TRACE(::testing::Message() << "width " << width << " height " << height);
        const uint32_t n = Abs(height);
        GuardedPlane src(width, n, RandomStride(rng, width));
        GuardedPlane model(width, n, RandomStride(rng, width)), out(width, n, model.Stride());
        src.Randomize(rng);
        model.Randomize(rng);
        out.CopyFrom(model);
        ModelCopy(model, src, width, height, CopyKind::Bob);
        {
          Sealed s({&src, &out});
          kernel(out.Row0(), out.Stride(), src.Row0(), src.Stride(), width, height);
        }
        ASSERT_EQ(out.Diff(model), "");
      }
    }
  }
}

// Worked examples of the blend arithmetic: the exact form rounds at both
// halvings, the MMX form truncates in whole 8-byte steps only.
TEST(CopyPlaneBlend, RoundingAndTruncationExamples) {
  struct Case {
    uint8_t a, b, c;
    uint32_t width;
    PackedToPackedFn kernel;
    uint8_t expect;
  };
  // Rows 255, 0, 0 give (128 + 0 + 1) >> 1 = 64 exactly. Rows 0, 255, 0 truncate to 255 >> 1 = 127
  // at width 8, but at width 7 there is no whole step and the exact form gives 128.
  const Case cases[] = {
      {0, 1, 1, 16, CopyPlaneBlend_C, 1},          {255, 0, 0, 16, CopyPlaneBlend_C, 64},
      {0, 1, 1, 16, CopyPlaneBlend_SSE2, 1},       {255, 0, 0, 16, CopyPlaneBlend_SSE2, 64},
      {0, 1, 1, 8, CopyPlaneBlend_SSE, 1},         {255, 0, 0, 8, CopyPlaneBlend_SSE, 64},
      {255, 255, 255, 8, CopyPlaneBlend_MMX, 254}, {255, 255, 255, 7, CopyPlaneBlend_MMX, 255},
      {0, 255, 0, 8, CopyPlaneBlend_MMX, 127},     {0, 255, 0, 7, CopyPlaneBlend_MMX, 128},
      {1, 1, 1, 8, CopyPlaneBlend_MMX, 0},         {1, 1, 1, 7, CopyPlaneBlend_MMX, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << int{c.a} << "," << int{c.b} << "," << int{c.c} << " width " << c.width);
    // The fill 0xAA is not among the expected values, so a byte that was never written fails the
    // check.
    std::vector<uint8_t> src(3 * c.width), dst(3 * c.width, 0xAA);
    std::memset(&src[0], c.a, c.width);
    std::memset(&src[c.width], c.b, c.width);
    std::memset(&src[2 * c.width], c.c, c.width);
    // Three rows are the smallest picture with a blended row: the middle one has both neighbours,
    // and the outer two must come out as copies.
    c.kernel(dst.data(), c.width, src.data(), c.width, c.width, 3);
    for (uint32_t x = 0; x < c.width; ++x) {
      EXPECT_EQ(dst[x], c.a);
      EXPECT_EQ(dst[c.width + x], c.expect);
      EXPECT_EQ(dst[2 * c.width + x], c.c);
    }
  }
}

}  // namespace
