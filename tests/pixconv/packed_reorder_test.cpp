// Packed 4:2:2 byte-order conversions: every tier against a reference model
// and against the portable kernels, the table's slots and the worked
// examples.
#include <gtest/gtest.h>

#include "pixconv/packed422_reorder.h"
#include "pixconv/pixconv_check.h"

using namespace pixconv_check;

namespace {

// Positions of Y0, U, Y1, V in a pixel-pair group.
struct Order {
  int pos[4];
};
constexpr Order kYUY2{{0, 1, 2, 3}}, kYVYU{{0, 3, 2, 1}}, kUYVY{{1, 0, 3, 2}}, kVYUY{{1, 2, 3, 0}};

int Avg(int a, int b) { return (a + b + 1) >> 1; }

// Each component moves from its place in the source order to its place in
// the destination order; with `blend` the rows but the first and last are
// blended 1-2-1 first. Fewer than three rows leave nothing to blend.
void ModelReorder(GuardedPlane& dst, const GuardedPlane& src, Order from, Order to, uint32_t width,
                  int32_t height, bool blend) {
  const uint32_t n = Abs(height);
  auto srcRow = [&](uint32_t i) { return src.Row(height < 0 ? n - 1 - i : i); };
  for (uint32_t r = 0; r < n; ++r) {
    const bool blended = blend && r > 0 && r + 1 < n;
    for (uint32_t q = 0; q < width / 2; ++q) {
      for (int c = 0; c < 4; ++c) {
        const uint32_t x = 4 * q + from.pos[c];
        const int value =
            blended ? Avg(Avg(srcRow(r - 1)[x], srcRow(r + 1)[x]), srcRow(r)[x]) : srcRow(r)[x];
        dst.Row(r)[4 * q + to.pos[c]] = static_cast<uint8_t>(value);
      }
    }
  }
}

struct Entry {
  PixelConvIndex entry;
  Order from, to;
  bool hasBlend;
};
constexpr Entry kEntries[] = {
    {PCT_YUY2_TO_YVYU, kYUY2, kYVYU, true},  {PCT_YUY2_TO_UYVY, kYUY2, kUYVY, true},
    {PCT_YUY2_TO_VYUY, kYUY2, kVYUY, true},  {PCT_UYVY_TO_YUY2, kUYVY, kYUY2, true},
    {PCT_UYVY_TO_YVYU, kUYVY, kYVYU, true},  {PCT_UYVY_TO_VYUY, kUYVY, kVYUY, true},
    {PCT_YVYU_TO_YUY2, kYVYU, kYUY2, false}, {PCT_YVYU_TO_UYVY, kYVYU, kUYVY, false},
    {PCT_YVYU_TO_VYUY, kYVYU, kVYUY, false}, {PCT_VYUY_TO_YUY2, kVYUY, kYUY2, false},
    {PCT_VYUY_TO_YVYU, kVYUY, kYVYU, false}, {PCT_VYUY_TO_UYVY, kVYUY, kUYVY, false},
};

class PackedReorder : public TierTest {};

TEST_P(PackedReorder, MatchesModelAndPortable) {
  const PixelConvPair* tier = TierTable(GetParam().flags);
  const PixelConvPair* portable = TierTable(0);
  const bool mmxBlend = (GetParam().flags & CPUF_MMX) && !(GetParam().flags & CPUF_SSE);
  Rng rng(2110);
  for (const Entry& e : kEntries) {
    for (int deint = 0; deint < 2; ++deint) {
      const auto kernel = deint ? tier[e.entry].DeintAs<PackedToPackedFn>()
                                : tier[e.entry].PlainAs<PackedToPackedFn>();
      const auto reference = deint ? portable[e.entry].DeintAs<PackedToPackedFn>()
                                   : portable[e.entry].PlainAs<PackedToPackedFn>();
      if (deint && !e.hasBlend) {
        EXPECT_EQ(kernel, nullptr) << "entry " << e.entry;
        continue;
      }
      ASSERT_NE(kernel, nullptr);
      for (uint32_t width : kWidths) {
        for (int32_t height : kHeights) {
          SCOPED_TRACE(::testing::Message() << "entry " << e.entry << (deint ? " Deint" : " Plain")
                                            << " width " << width << " height " << height);
          const uint32_t n = Abs(height), rowBytes = 4 * (width / 2);
          // The source row holds the odd last pixel too; it must not be read.
          GuardedPlane src(2 * width, n, RandomStride(rng, 2 * width));
          src.Randomize(rng);
          GuardedPlane model(rowBytes, n, RandomStride(rng, rowBytes)),
              ref(rowBytes, n, model.Stride()), out(rowBytes, n, model.Stride());
          model.Randomize(rng);
          ref.CopyFrom(model);
          out.CopyFrom(model);
          ModelReorder(model, src, e.from, e.to, width, height, deint);
          {
            Sealed s({&src, &ref});
            reference(ref.Row0(), ref.Stride(), src.Row0(), src.Stride(), width, height);
          }
          ASSERT_EQ(ref.Diff(model), "");
          {
            Sealed s({&src, &out});
            kernel(out.Row0(), out.Stride(), src.Row0(), src.Stride(), width, height);
          }
          ASSERT_EQ(deint && mmxBlend ? out.DiffBelow(ref, 2) : out.Diff(ref), "");
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Tiers, PackedReorder, ::testing::ValuesIn(kTiers), TierName);

// Which kernel each flag set leaves in each slot; the columns follow kTiers
// (none, MMX, MMX+SSE, MMX+SSE+SSE2, SSE2 without MMX).
struct Slots {
  PixelConvIndex entry;
  PackedToPackedFn plain[5];
  PackedToPackedFn deint[5];
};
#define REGULAR(entry, k)                                                  \
  {                                                                        \
    entry, {k##_C, k##_MMX, k##_MMX, k##_SSE2, k##_SSE2}, {                \
      k##Blend_C, k##Blend_MMX, k##Blend_SSE, k##Blend_SSE2, k##Blend_SSE2 \
    }                                                                      \
  }
#define PORTABLE(entry, k)     \
  {                            \
    entry, {k, k, k, k, k}, {} \
  }
const Slots kSlots[] = {
    REGULAR(PCT_YUY2_TO_YVYU, ConvYUY2ToYVYU),    REGULAR(PCT_YUY2_TO_UYVY, ConvYUY2ToUYVY),
    REGULAR(PCT_YUY2_TO_VYUY, ConvYUY2ToVYUY),    REGULAR(PCT_UYVY_TO_YUY2, ConvYUY2ToUYVY),
    REGULAR(PCT_UYVY_TO_YVYU, ConvUYVYToYVYU),    REGULAR(PCT_UYVY_TO_VYUY, ConvUYVYToVYUY),
    PORTABLE(PCT_YVYU_TO_YUY2, ConvYUY2ToYVYU_C), PORTABLE(PCT_YVYU_TO_UYVY, ConvYUY2ToVYUY_C),
    PORTABLE(PCT_YVYU_TO_VYUY, ConvYUY2ToUYVY_C), PORTABLE(PCT_VYUY_TO_YUY2, ConvUYVYToYVYU_C),
    PORTABLE(PCT_VYUY_TO_YVYU, ConvYUY2ToUYVY_C), PORTABLE(PCT_VYUY_TO_UYVY, ConvUYVYToVYUY_C),
};
#undef REGULAR
#undef PORTABLE

TEST(PackedReorderTable, SlotsPerFlagSet) {
  for (size_t t = 0; t < std::size(kTiers); ++t) {
    const PixelConvPair* table = TierTable(kTiers[t].flags);
    for (const Slots& s : kSlots) {
      EXPECT_EQ(table[s.entry].PlainAs<PackedToPackedFn>(), s.plain[t])
          << kTiers[t].name << " entry " << s.entry;
      EXPECT_EQ(table[s.entry].DeintAs<PackedToPackedFn>(), s.deint[t])
          << kTiers[t].name << " entry " << s.entry << " Deint";
    }
  }
}

// The bytes 10 20 30 40 of a YUY2 pair in the three other orders, through
// the table on every tier, at a width with vector steps and a tail.
TEST(PackedReorderTable, WorkedExample) {
  struct Case {
    PixelConvIndex entry;
    uint8_t out[4];
  };
  const Case cases[] = {{PCT_YUY2_TO_YVYU, {10, 40, 30, 20}},
                        {PCT_YUY2_TO_UYVY, {20, 10, 40, 30}},
                        {PCT_YUY2_TO_VYUY, {40, 10, 20, 30}}};
  const uint32_t width = 2 * 37;
  std::vector<uint8_t> src(2 * width);
  for (size_t i = 0; i < src.size(); i += 4) {
    src[i] = 10, src[i + 1] = 20, src[i + 2] = 30, src[i + 3] = 40;
  }
  for (const Tier& tier : kTiers) {
    if (!MachineRuns(tier.flags)) continue;
    for (const Case& c : cases) {
      for (int deint = 0; deint < 2; ++deint) {
        const PixelConvPair& pair = TierTable(tier.flags)[c.entry];
        const auto kernel =
            deint ? pair.DeintAs<PackedToPackedFn>() : pair.PlainAs<PackedToPackedFn>();
        // Three equal rows: the blended middle row keeps every value.
        std::vector<uint8_t> rows(3 * src.size());
        for (int r = 0; r < 3; ++r)
          std::copy(src.begin(), src.end(), rows.begin() + r * src.size());
        std::vector<uint8_t> out(rows.size());
        kernel(out.data(), static_cast<int32_t>(src.size()), rows.data(),
               static_cast<int32_t>(src.size()), width, 3);
        // Even values: even the MMX blend of equal rows is exact.
        for (size_t i = 0; i < out.size(); ++i)
          ASSERT_EQ(out[i], c.out[i % 4]) << tier.name << " entry " << c.entry << " byte " << i;
      }
    }
  }
}

// The MMX blend of equal rows: even values pass through, odd ones come out
// one lower in the 8-pair steps and exact in the tail pairs.
TEST(PackedReorderMmx, BlendOfEqualRows) {
  if (!MachineRuns(CPUF_MMX)) GTEST_SKIP();
  const uint32_t width = 2 * 11;  // one step of 8 pairs, a tail of 3
  const int32_t stride = 4 * 11;
  for (uint8_t value : {uint8_t{200}, uint8_t{201}}) {
    std::vector<uint8_t> src(3 * stride, value), dst(3 * stride, 0);
    ConvYUY2ToUYVYBlend_MMX(dst.data(), stride, src.data(), stride, width, 3);
    for (int32_t x = 0; x < stride; ++x) {
      EXPECT_EQ(dst[x], value);
      EXPECT_EQ(dst[2 * stride + x], value);
      const int expected = (value & 1) && x < 32 ? value - 1 : value;
      EXPECT_EQ(dst[stride + x], expected) << "value " << int(value) << " byte " << x;
    }
  }
}

}  // namespace
