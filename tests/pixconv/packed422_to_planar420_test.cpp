// Packed 4:2:2 to planar 4:2:0: every tier against a reference model and
// against the portable kernels.
#include "pixconv/packed422_to_planar420.h"

#include <gtest/gtest.h>

#include "pixconv/pixconv_check.h"

using namespace pixconv_check;

namespace {

// ---- Reference model ----------------------------------------------------------

struct Order {
  // Byte offsets inside the 4-byte group that holds two pixels: both luma samples and the one U
  // and V they share.
  int y0, u, y1, v;
};
// In kVYUY, for example, V is byte 0, Y0 byte 1, U byte 2 and Y1 byte 3.
constexpr Order kYUY2{0, 1, 2, 3}, kYVYU{0, 3, 2, 1}, kUYVY{1, 0, 3, 2}, kVYUY{1, 2, 3, 0};

// Halves round up: Avg(10, 11) is 22 >> 1 = 11.
int Avg(int a, int b) { return (a + b + 1) >> 1; }
// The outer rows are averaged first, then the centre, and each step rounds up. The order shows in
// the result: Exact(0, 0, 1) gives Avg(1, 0) = 1, although the true weighted mean is 0.25.
int Exact(int a, int b, int c) { return Avg(Avg(a, c), b); }

// Holds references only, so the planes must outlive it.
struct Dest {
  GuardedPlane& y;
  GuardedPlane& u;
  GuardedPlane& v;
};

// Writes whole row pairs and pixel pairs only. With width 17 and height 5 it fills 16 luma bytes
// in rows 0 to 3; row 4 keeps its initial bytes, which the kernels must leave alone too.
void ModelPackedToPlanar(const Dest& d, const GuardedPlane& src, Order o, uint32_t width,
                         int32_t height, bool blend) {
  const uint32_t n = Abs(height), P = n / 2, N = width / 2;
  if (P < 2) blend = false;  // nothing to blend
  // A negative height reads the source bottom-up: for -5, row 0 is source row 4.
  auto row = [&](uint32_t i) { return src.Row(height < 0 ? n - 1 - i : i); };
  // Byte x of the (blended) source row r.
  auto at = [&](uint32_t r, uint32_t x) -> int {
    // The last row copied unblended is the last one used, not the last one present: with 5 rows
    // that is row 3, though row 4 exists.
    if (!blend || r == 0 || r == 2 * P - 1) return row(r)[x];
    return Exact(row(r - 1)[x], row(r)[x], row(r + 1)[x]);
  };
  for (uint32_t j = 0; j < P; ++j) {
    for (uint32_t q = 0; q < N; ++q) {
      for (uint32_t k = 0; k < 2; ++k) {
        d.y.Row(2 * j + k)[2 * q] = at(2 * j + k, 4 * q + o.y0);
        d.y.Row(2 * j + k)[2 * q + 1] = at(2 * j + k, 4 * q + o.y1);
      }
      // Chroma rows are blended first and then averaged in pairs, so a blended chroma byte is
      // rounded three times.
      d.u.Row(j)[q] = Avg(at(2 * j, 4 * q + o.u), at(2 * j + 1, 4 * q + o.u));
      d.v.Row(j)[q] = Avg(at(2 * j, 4 * q + o.v), at(2 * j + 1, 4 * q + o.v));
    }
  }
}

// The three destination planes of one run, all with the same initial bytes.
struct Planes {
  // U and V share one stride because the kernels take a single chroma stride.
  GuardedPlane y, u, v;
  Planes(uint32_t N, uint32_t n, int32_t yStride, int32_t uvStride)
      : y(2 * N, n, yStride), u(N, n / 2, uvStride), v(N, n / 2, uvStride) {}
  void CopyFrom(const Planes& o) {
    y.CopyFrom(o.y);
    u.CopyFrom(o.u);
    v.CopyFrom(o.v);
  }
  void Randomize(Rng& rng) {
    y.Randomize(rng);
    u.Randomize(rng);
    v.Randomize(rng);
  }
  // Names the first plane that differs. Only the first list element spells out std::tuple; the
  // list's type is deduced from it.
  std::string Diff(const Planes& o) const {
    for (auto [mine, theirs, name] :
         {std::tuple{&y, &o.y, "Y "}, {&u, &o.u, "U "}, {&v, &o.v, "V "}})
      if (std::string d = mine->Diff(*theirs); !d.empty()) return name + d;
    return "";
  }
  // Not symmetric: `o` is the exact result, and this object may only lie below it.
  std::string DiffBelow(const Planes& o, int maxBelow) const {
    for (auto [mine, theirs, name] :
         {std::tuple{&y, &o.y, "Y "}, {&u, &o.u, "U "}, {&v, &o.v, "V "}})
      if (std::string d = mine->DiffBelow(*theirs, maxBelow); !d.empty()) return name + d;
    return "";
  }
};

struct Entry {
  PixelConvIndex entry;
  Order order;
  // Whether the Deint slot must be filled; the test requires it to be null otherwise.
  bool hasBlend;
};
constexpr Entry kEntries[] = {
    {PCT_YUY2_TO_PLANAR420, kYUY2, true},
    {PCT_YVYU_TO_PLANAR420, kYVYU, false},
    {PCT_UYVY_TO_PLANAR420, kUYVY, true},
    {PCT_VYUY_TO_PLANAR420, kVYUY, false},
};

class Packed422ToPlanar420 : public TierTest {};

TEST_P(Packed422ToPlanar420, MatchesModelAndPortable) {
  const PixelConvPair* tier = TierTable(GetParam().flags);
  const PixelConvPair* portable = TierTable(0);
  const bool mmxBlendTier = (GetParam().flags & CPUF_MMX) && !(GetParam().flags & CPUF_SSE);
  // The fixed seed gives every tier the same pictures and strides.
  Rng rng(4220);
  for (const Entry& e : kEntries) {
    for (int deint = 0; deint < 2; ++deint) {
      const auto kernel = deint ? tier[e.entry].DeintAs<PackedToPlanarFn>()
                                : tier[e.entry].PlainAs<PackedToPlanarFn>();
      const auto reference = deint ? portable[e.entry].DeintAs<PackedToPlanarFn>()
                                   : portable[e.entry].PlainAs<PackedToPlanarFn>();
      // The Plain slot must always be filled, the Deint slot exactly when the entry has a blend.
      ASSERT_EQ(kernel != nullptr, !deint || e.hasBlend);
      ASSERT_EQ(reference != nullptr, !deint || e.hasBlend);
      if (!kernel) continue;
      for (uint32_t width : kWidths) {
        for (int32_t height : kHeights) {
          SCOPED_TRACE(::testing::Message() << "entry " << e.entry << (deint ? " Deint" : " Plain")
                                            << " width " << width << " height " << height);
          const uint32_t n = Abs(height), N = width / 2;
          // Row size leaves out an odd last pixel, so under AddressSanitizer a kernel that reads
          // it stops the test.
          GuardedPlane src(4 * N, n, RandomStride(rng, 4 * N));
          src.Randomize(rng);
          const int32_t yStride = RandomStride(rng, 2 * N), uvStride = RandomStride(rng, N);
          // All three sets need equal strides, since Diff compares whole blocks, padding included.
          Planes model(N, n, yStride, uvStride), ref(N, n, yStride, uvStride),
              out(N, n, yStride, uvStride);
          model.Randomize(rng);
          ref.CopyFrom(model);
          out.CopyFrom(model);
          ModelPackedToPlanar({model.y, model.u, model.v}, src, e.order, width, height, deint);
          {
            Sealed s({&src, &ref.y, &ref.u, &ref.v});
            reference(ref.y.Row0(), ref.u.Row0(), ref.v.Row0(), yStride, uvStride, src.Row0(),
                      src.Stride(), width, height);
          }
          // With the portable result proven equal to the model, comparing the tier with `ref` also
          // checks it against the model.
          ASSERT_EQ(ref.Diff(model), "");
          {
            Sealed s({&src, &out.y, &out.u, &out.v});
            kernel(out.y.Row0(), out.u.Row0(), out.v.Row0(), yStride, uvStride, src.Row0(),
                   src.Stride(), width, height);
          }
          // The truncating MMX blend may fall up to 3 below the exact bytes in a row, never above;
          // guards and padding must still match.
          if (deint && mmxBlendTier) {
            ASSERT_EQ(out.DiffBelow(ref, 3), "");
          } else {
            ASSERT_EQ(out.Diff(ref), "");
          }
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Tiers, Packed422ToPlanar420, ::testing::ValuesIn(kTiers), TierName);

// Worked examples of the rounding, through every tier's plain and blend YUY2
// entries: two rows of chroma samples, and a 1-2-1 blend of three rows.
TEST(Packed422ToPlanar420Examples, Rounding) {
  for (const Tier& t : kTiers) {
    if (!MachineRuns(t.flags)) continue;
    SCOPED_TRACE(t.name);
    const PixelConvPair& pair = TierTable(t.flags)[PCT_YUY2_TO_PLANAR420];
    const uint32_t width = 48;  // whole vector steps and a tail on every tier
    struct Case {
      uint8_t top, bottom, expect;
    };
    for (const Case& c : {Case{10, 11, 11}, Case{0, 255, 128}, Case{255, 0, 128}}) {
      // Two tightly packed rows of 96 bytes; luma stays 0 because only chroma is checked.
      std::vector<uint8_t> src(width * 2 * 2), y(width * 2), u(width / 2), v(width / 2);
      for (uint32_t q = 0; q < width / 2; ++q) {
        src[4 * q + 1] = src[4 * q + 3] = c.top;
        src[width * 2 + 4 * q + 1] = src[width * 2 + 4 * q + 3] = c.bottom;
      }
      pair.PlainAs<PackedToPlanarFn>()(y.data(), u.data(), v.data(), width, width / 2, src.data(),
                                       width * 2, width, 2);
      for (uint32_t q = 0; q < width / 2; ++q) {
        ASSERT_EQ(u[q], c.expect);
        ASSERT_EQ(v[q], c.expect);
      }
    }
    // Luma rows above / centre / below: (0, 1, 1) blends to 1, (255, 0, 0) to
    // 64 in the exact form; the truncating MMX form gives 0..2 below.
    const bool truncating = (t.flags & CPUF_MMX) && !(t.flags & CPUF_SSE);
    // Here `top` fills row 0 and `bottom` rows 1 to 3. Four rows are the fewest that get blended;
    // row 1 mixes rows 0, 1 and 2.
    for (const Case& c : {Case{0, 1, 1}, Case{255, 0, 64}}) {
      std::vector<uint8_t> src(width * 2 * 4), y(width * 4), u(width), v(width);
      for (uint32_t x = 0; x < width * 2; x += 2) {
        src[x] = c.top;
        src[width * 2 + x] = c.bottom;
        src[width * 4 + x] = c.bottom;
        src[width * 6 + x] = c.bottom;
      }
      pair.DeintAs<PackedToPlanarFn>()(y.data(), u.data(), v.data(), width, width / 2, src.data(),
                                       width * 2, width, 4);
      for (uint32_t x = 0; x < width; ++x) {
        ASSERT_EQ(y[x], c.top);
        // Together the two bounds demand equality on exact tiers; on the truncating one an
        // expected 64 admits 62 to 64.
        ASSERT_LE(y[width + x], c.expect);
        ASSERT_GE(y[width + x] + (truncating ? 2 : 0), c.expect);
      }
    }
  }
}

}  // namespace
