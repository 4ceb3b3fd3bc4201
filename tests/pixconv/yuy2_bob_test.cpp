// Planar 4:2:0 to YUY2 by bob: every tier against a reference model (each
// tier with its own chroma rule), the worked examples and the table's slots.
#include <gtest/gtest.h>

#include "pixconv/pixconv_check.h"
#include "pixconv/planar420_to_packed422.h"
#include "pixconv/planar420_to_yuy2_bob.h"

using namespace pixconv_check;

namespace {

int Avg(int a, int b) { return (a + b + 1) >> 1; }

enum class Field { Top, Bottom };
// The kept field's chroma rows, or the portable bottom-field kernel's rule.
enum class Chroma { FieldRows, Staggered };

// Which luma rows (a, b: their mean; a == b: the row itself) and chroma rows
// output row r of a picture of P >= 2 row pairs takes.
struct Rows {
  uint32_t a, b;
};
Rows LumaRows(Field f, uint32_t P, uint32_t r) {
  const uint32_t first = f == Field::Bottom ? 1 : 0;
  if (r >= 2 * P - 2) return {2 * P - 2 + first, 2 * P - 2 + first};
  if (r % 2 == 0) return {r + first, r + first};
  return {r - 1 + first, r + 1 + first};
}
Rows ChromaRows(Chroma c, uint32_t P, uint32_t r) {
  const uint32_t k = r / 2;
  if (c == Chroma::FieldRows) {
    const uint32_t j = k + 1 < P ? 2 * (k / 2) : 2 * ((P - 2) / 2) + 1;
    return {j, j};
  }
  if (k + 1 == P || r % 2 == 0) return {k, k};
  return k + 3 <= P ? Rows{k, k + 2} : Rows{k, k};
}

// Below four rows the kernels give the plain conversion: chroma row j on
// output rows 2j and 2j+1.
void ModelBob(GuardedPlane& dst, const GuardedPlane& y, const GuardedPlane& u,
              const GuardedPlane& v, uint32_t width, int32_t height, Field f, Chroma c) {
  const uint32_t n = Abs(height), P = n / 2, N = width / 2;
  for (uint32_t r = 0; r < 2 * P; ++r) {
    const Rows l = P >= 2 ? LumaRows(f, P, r) : Rows{r, r};
    const Rows ch = P >= 2 ? ChromaRows(c, P, r) : Rows{r / 2, r / 2};
    uint8_t* d = dst.Row(height < 0 ? n - 1 - r : r);
    for (uint32_t q = 0; q < N; ++q) {
      d[4 * q] = Avg(y.Row(l.a)[2 * q], y.Row(l.b)[2 * q]);
      d[4 * q + 1] = Avg(u.Row(ch.a)[q], u.Row(ch.b)[q]);
      d[4 * q + 2] = Avg(y.Row(l.a)[2 * q + 1], y.Row(l.b)[2 * q + 1]);
      d[4 * q + 3] = Avg(v.Row(ch.a)[q], v.Row(ch.b)[q]);
    }
  }
}

class YUY2Bob : public TierTest {};

TEST_P(YUY2Bob, MatchesModel) {
  const PixelConvPair* tier = TierTable(GetParam().flags);
  Rng rng(2114);
  const struct {
    PixelConvIndex entry;
    Field field;
  } entries[] = {{PCT_PLANAR420_TO_YUY2_BOB_TOP, Field::Top},
                 {PCT_PLANAR420_TO_YUY2_BOB_BOTTOM, Field::Bottom}};
  for (const auto& e : entries) {
    const auto kernel = tier[e.entry].DeintAs<PlanarToPackedFn>();
    ASSERT_NE(kernel, nullptr);
    const Chroma chroma =
        kernel == ConvPlanar420ToYUY2BobBottom_C ? Chroma::Staggered : Chroma::FieldRows;
    for (uint32_t width : kWidths) {
      for (int32_t height : {0, 1, 2, 3, 4, 5, 6, 7, 8, 12, -5, -8}) {
        SCOPED_TRACE(::testing::Message() << "entry " << e.entry << " width " << width
                                          << " height " << height);
        const uint32_t n = Abs(height), N = width / 2;
        GuardedPlane y(2 * N, n, RandomStride(rng, 2 * N));
        GuardedPlane u(N, n / 2, RandomStride(rng, N)), v(N, n / 2, u.Stride());
        y.Randomize(rng);
        u.Randomize(rng);
        v.Randomize(rng);
        GuardedPlane model(4 * N, n, RandomStride(rng, 4 * N)), out(4 * N, n, model.Stride());
        model.Randomize(rng);
        out.CopyFrom(model);
        // The model reads only the kept field's luma rows, so random values
        // in the dropped field show any read of them.
        ModelBob(model, y, u, v, width, height, e.field, chroma);
        {
          Sealed s({&y, &u, &v, &out});
          kernel(out.Row0(), out.Stride(), y.Row0(), u.Row0(), v.Row0(), y.Stride(), u.Stride(),
                 width, height);
        }
        ASSERT_EQ(out.Diff(model), "");
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Tiers, YUY2Bob, ::testing::ValuesIn(kTiers), TierName);

// The worked examples: which luma and chroma rows each output row takes.
// Luma row r is 7r + 1 and chroma row j 16j + 3 (U) and 200 - 16j (V)
// everywhere, so each output byte names its rows.
TEST(YUY2BobExamples, RowsPerOutputRow) {
  struct Case {
    PlanarToPackedFn kernel;
    int32_t height;
    std::vector<Rows> luma, chroma;
  };
  const Case cases[] = {
      {ConvPlanar420ToYUY2BobTop_C, 8,
       {{0, 0}, {0, 2}, {2, 2}, {2, 4}, {4, 4}, {4, 6}, {6, 6}, {6, 6}},
       {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {2, 2}, {2, 2}, {3, 3}, {3, 3}}},
      {ConvPlanar420ToYUY2BobBottom_C, 8,
       {{1, 1}, {1, 3}, {3, 3}, {3, 5}, {5, 5}, {5, 7}, {7, 7}, {7, 7}},
       {{0, 0}, {0, 2}, {1, 1}, {1, 3}, {2, 2}, {2, 2}, {3, 3}, {3, 3}}},
      {ConvPlanar420ToYUY2BobBottom_SSE2, 8,
       {{1, 1}, {1, 3}, {3, 3}, {3, 5}, {5, 5}, {5, 7}, {7, 7}, {7, 7}},
       {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {2, 2}, {2, 2}, {3, 3}, {3, 3}}},
      {ConvPlanar420ToYUY2BobTop_C, 4, {{0, 0}, {0, 2}, {2, 2}, {2, 2}},
       {{0, 0}, {0, 0}, {1, 1}, {1, 1}}},
      {ConvPlanar420ToYUY2BobBottom_C, 4, {{1, 1}, {1, 3}, {3, 3}, {3, 3}},
       {{0, 0}, {0, 0}, {1, 1}, {1, 1}}},
      {ConvPlanar420ToYUY2BobTop_SSE2, 6, {},
       {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {1, 1}, {1, 1}}},
      {ConvPlanar420ToYUY2BobBottom_C, 6, {},
       {{0, 0}, {0, 2}, {1, 1}, {1, 1}, {2, 2}, {2, 2}}},
      {ConvPlanar420ToYUY2BobTop_SSE2, 12, {},
       {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {2, 2}, {2, 2}, {2, 2}, {2, 2}, {4, 4}, {4, 4},
        {5, 5}, {5, 5}}},
  };
  const uint32_t width = 2 * 19;  // a vector step and a tail
  for (const Case& c : cases) {
    if (!MachineRuns(CPUF_SSE2) &&
        (c.kernel == ConvPlanar420ToYUY2BobTop_SSE2 || c.kernel == ConvPlanar420ToYUY2BobBottom_SSE2))
      continue;
    const uint32_t n = static_cast<uint32_t>(c.height);
    std::vector<uint8_t> y(width * n), u(19 * n / 2), v(19 * n / 2), dst(4 * 19 * n);
    for (uint32_t r = 0; r < n; ++r) std::fill(y.begin() + width * r, y.begin() + width * (r + 1), 7 * r + 1);
    for (uint32_t j = 0; j < n / 2; ++j) {
      std::fill(u.begin() + 19 * j, u.begin() + 19 * (j + 1), 16 * j + 3);
      std::fill(v.begin() + 19 * j, v.begin() + 19 * (j + 1), 200 - 16 * j);
    }
    c.kernel(dst.data(), 4 * 19, y.data(), u.data(), v.data(), width, 19, width, c.height);
    for (uint32_t r = 0; r < n; ++r) {
      const uint8_t* row = dst.data() + 4 * 19 * r;
      for (uint32_t q = 0; q < 19; ++q) {
        SCOPED_TRACE(::testing::Message() << "height " << c.height << " row " << r << " pair " << q);
        if (!c.luma.empty()) {
          const int expected = Avg(7 * c.luma[r].a + 1, 7 * c.luma[r].b + 1);
          ASSERT_EQ(row[4 * q], expected);
          ASSERT_EQ(row[4 * q + 2], expected);
        }
        ASSERT_EQ(row[4 * q + 1], Avg(16 * c.chroma[r].a + 3, 16 * c.chroma[r].b + 3));
        ASSERT_EQ(row[4 * q + 3], Avg(200 - 16 * c.chroma[r].a, 200 - 16 * c.chroma[r].b));
      }
    }
  }
}

// Height -8: picture row 0 lands in the last stored row.
TEST(YUY2BobExamples, NegativeHeightStoresBottomUp) {
  const uint32_t width = 4;
  std::vector<uint8_t> y(width * 8), u(2 * 4, 128), v(2 * 4, 128), dst(8 * 8, 0);
  for (size_t i = 0; i < y.size(); ++i) y[i] = static_cast<uint8_t>(10 * (i / width));
  ConvPlanar420ToYUY2BobTop_C(dst.data(), 8, y.data(), u.data(), v.data(), width, 2, width, -8);
  EXPECT_EQ(dst[7 * 8], 0);   // picture row 0 = luma row 0
  EXPECT_EQ(dst[6 * 8], 10);  // picture row 1 = avg(row 0, row 2)
  EXPECT_EQ(dst[0], 60);      // picture row 7 = luma row 6
}

TEST(YUY2BobTable, SlotsPerFlagSet) {
  // Columns follow kTiers: none, MMX, MMX+SSE, MMX+SSE+SSE2, SSE2 without MMX.
  const struct {
    PixelConvIndex entry;
    PlanarToPackedFn plain[5], deint[5];
  } slots[] = {
      {PCT_PLANAR420_TO_YUY2_BOB_TOP,
       {ConvPlanar420ToYUY2_C, ConvPlanar420ToYUY2_C, ConvPlanar420ToYUY2_C,
        ConvPlanar420ToYUY2_SSE2, ConvPlanar420ToYUY2_SSE2},
       {ConvPlanar420ToYUY2BobTop_C, ConvPlanar420ToYUY2BobTop_C, ConvPlanar420ToYUY2BobTop_C,
        ConvPlanar420ToYUY2BobTop_SSE2, ConvPlanar420ToYUY2BobTop_SSE2}},
      {PCT_PLANAR420_TO_YUY2_BOB_BOTTOM,
       {ConvPlanar420ToYUY2_C, ConvPlanar420ToYUY2_C, ConvPlanar420ToYUY2_C,
        ConvPlanar420ToYUY2_SSE2, ConvPlanar420ToYUY2_SSE2},
       {ConvPlanar420ToYUY2BobBottom_C, ConvPlanar420ToYUY2BobBottom_C,
        ConvPlanar420ToYUY2BobBottom_C, ConvPlanar420ToYUY2BobBottom_SSE2,
        ConvPlanar420ToYUY2BobBottom_SSE2}},
  };
  for (size_t t = 0; t < std::size(kTiers); ++t) {
    const PixelConvPair* table = TierTable(kTiers[t].flags);
    for (const auto& s : slots) {
      EXPECT_EQ(table[s.entry].PlainAs<PlanarToPackedFn>(), s.plain[t]) << kTiers[t].name;
      EXPECT_EQ(table[s.entry].DeintAs<PlanarToPackedFn>(), s.deint[t]) << kTiers[t].name;
    }
  }
}

}  // namespace
