// Planar 4:2:0 to the single-buffer layouts and NV12: every tier against a
// reference model and against the portable kernels, the table's slots, the
// worked layouts, and the destinations that must stay in bounds (negative
// strides, negative NV12 heights, heights outside the deinterlacers' limits).
#include <gtest/gtest.h>

#include <algorithm>

#include "pixconv/copy_kernels.h"
#include "pixconv/pixconv_check.h"
#include "pixconv/planar_buffers.h"

using namespace pixconv_check;

namespace {

int Avg(int a, int b) { return (a + b + 1) >> 1; }

enum class Layout { YV12, I420, NV12 };
enum class Vertical { Copy, Blend, BobTop, BobBottom };

// One plane of n rows read through row(i), converted row by row into put(i, x, value).
template <typename Row, typename Put>
void ModelPlane(Vertical v, uint32_t n, uint32_t width, Row row, Put put) {
  for (uint32_t i = 0; i < n; ++i) {
    for (uint32_t x = 0; x < width; ++x) {
      int value;
      if (v == Vertical::Blend && i > 0 && i + 1 < n) {
        value = Avg(Avg(row(i - 1)[x], row(i + 1)[x]), row(i)[x]);
      } else if (v == Vertical::BobTop || v == Vertical::BobBottom) {
        // Even rows kept, odd rows the mean of the kept rows around them;
        // past the last kept row, that row again. Odd rows are never read.
        const uint32_t lastKept = (n - 1) & ~1u;
        if (i >= lastKept)
          value = row(lastKept)[x];
        else if (i % 2)
          value = Avg(row(i - 1)[x], row(i + 1)[x]);
        else
          value = row(i)[x];
      } else {
        value = row(i)[x];
      }
      put(i, x, static_cast<uint8_t>(value));
    }
  }
}

struct Source {
  const GuardedPlane& y;
  const GuardedPlane& u;
  const GuardedPlane& v;
};

// Byte offsets from the start of a single-buffer or NV12 destination.
struct Offsets {
  int64_t first, second, chromaStride;
};
Offsets LayoutOffsets(Layout layout, int32_t stride, int32_t height) {
  const int64_t n = Abs(height), luma = n * stride;
  if (layout == Layout::NV12) return {((int64_t{height} + 15) & ~int64_t{15}) * stride, 0, stride};
  return {luma, luma + luma / 4, stride / 2};
}

// The kernel's conversion, with each deinterlacer outside its height limits
// giving the plain conversion; `at` maps a byte offset to the buffer.
template <typename At>
void ModelConvert(Layout layout, Vertical v, const Source& s, int32_t stride, uint32_t width,
                  int32_t height, At at) {
  const uint32_t n = Abs(height);
  const bool blendFits = n >= 4;
  if (v == Vertical::Blend && !blendFits) v = Vertical::Copy;
  if (v == Vertical::BobTop && n < 2) v = Vertical::Copy;
  if (v == Vertical::BobBottom && (height <= 0 || height % 2)) v = Vertical::Copy;
  if (layout == Layout::NV12 && height < 0) return;

  // Planes are read bottom-up for a negative height.
  auto srcRow = [&](const GuardedPlane& p, uint32_t rows, uint32_t first) {
    return [&p, rows, first, height](uint32_t i) {
      return p.Row(height < 0 ? rows - 1 - i : first + i);
    };
  };
  ModelPlane(v, n, width, srcRow(s.y, n, v == Vertical::BobBottom ? 1 : 0),
             [&](uint32_t i, uint32_t x, uint8_t b) { at(int64_t{i} * stride + x) = b; });

  const Offsets o = LayoutOffsets(layout, stride, height);
  const uint32_t ch = n / 2, cw = width / 2;
  const Vertical cv = v == Vertical::BobBottom ? Vertical::BobTop : v;
  if (layout == Layout::NV12) {
    ModelPlane(cv, ch, cw, srcRow(s.u, ch, 0), [&](uint32_t i, uint32_t x, uint8_t b) {
      at(o.first + int64_t{i} * stride + 2 * x) = b;
    });
    ModelPlane(cv, ch, cw, srcRow(s.v, ch, 0), [&](uint32_t i, uint32_t x, uint8_t b) {
      at(o.first + int64_t{i} * stride + 2 * x + 1) = b;
    });
    return;
  }
  const GuardedPlane& first = layout == Layout::YV12 ? s.v : s.u;
  const GuardedPlane& second = layout == Layout::YV12 ? s.u : s.v;
  ModelPlane(cv, ch, cw, srcRow(first, ch, 0), [&](uint32_t i, uint32_t x, uint8_t b) {
    at(o.first + int64_t{i} * o.chromaStride + x) = b;
  });
  ModelPlane(cv, ch, cw, srcRow(second, ch, 0), [&](uint32_t i, uint32_t x, uint8_t b) {
    at(o.second + int64_t{i} * o.chromaStride + x) = b;
  });
}

// The bytes a conversion may write, [lo, hi) from the destination pointer.
std::pair<int64_t, int64_t> Extent(Layout layout, int32_t stride, uint32_t width, int32_t height) {
  int64_t lo = 0, hi = 0;
  auto span = [&](int64_t start, int64_t rowStep, uint32_t rows, int64_t bytes) {
    if (rows == 0 || bytes == 0) return;
    const int64_t last = start + int64_t{rows - 1} * rowStep;
    lo = std::min({lo, start, last});
    hi = std::max({hi, start + bytes, last + bytes});
  };
  const uint32_t n = Abs(height);
  span(0, stride, n, width);
  const Offsets o = LayoutOffsets(layout, stride, height);
  if (layout == Layout::NV12) {
    if (height >= 0) span(o.first, stride, n / 2, 2 * (width / 2));
  } else {
    span(o.first, o.chromaStride, n / 2, width / 2);
    span(o.second, o.chromaStride, n / 2, width / 2);
  }
  return {lo, hi};
}

struct Entry {
  PixelConvIndex entry;
  Layout layout;
  Vertical deint;
};
constexpr Entry kEntries[] = {
    {PCT_PLANAR420_TO_YV12BUFFER, Layout::YV12, Vertical::Blend},
    {PCT_PLANAR420_TO_I420BUFFER, Layout::I420, Vertical::Blend},
    {PCT_PLANAR420_TO_YV12BUFFER_BOB_TOP, Layout::YV12, Vertical::BobTop},
    {PCT_PLANAR420_TO_YV12BUFFER_BOB_BOTTOM, Layout::YV12, Vertical::BobBottom},
    {PCT_PLANAR420_TO_NV12, Layout::NV12, Vertical::Blend},
};

// The kernels whose blend rounds down in their MMX steps.
bool RoundsDown(PlanarToPackedFn k) {
  return k == ConvPlanar420ToYV12BufferBlend_MMX || k == ConvPlanar420ToI420BufferBlend_MMX ||
         k == ConvPlanar420ToNV12Blend_MMX || k == ConvPlanar420ToNV12Blend_SSE;
}

// Runs `kernel` and the model on one random picture into buffers of exactly
// the bytes the conversion may write, and compares them with `ref`'s run.
struct CheckConversion {
  Rng& rng;
  const Entry& e;
  bool deint;
  uint32_t width;
  int32_t height;
  int32_t stride;  // of the destination; negative strides lay the buffer out mirrored

  void operator()(PlanarToPackedFn kernel, PlanarToPackedFn ref) {
    const uint32_t n = Abs(height), cw = width / 2;
    GuardedPlane y(width, n, RandomStride(rng, width));
    GuardedPlane u(cw, n / 2, RandomStride(rng, cw)), v(cw, n / 2, u.Stride());
    y.Randomize(rng);
    u.Randomize(rng);
    v.Randomize(rng);
    const auto [lo, hi] = Extent(e.layout, stride, width, height);
    const uint32_t bytes = static_cast<uint32_t>(hi - lo);
    GuardedPlane model(bytes, 1, std::max<int32_t>(bytes, 1)), refOut(bytes, 1, model.Stride()),
        out(bytes, 1, model.Stride());
    model.Randomize(rng);
    refOut.CopyFrom(model);
    out.CopyFrom(model);
    ModelConvert(e.layout, deint ? e.deint : Vertical::Copy, {y, u, v}, stride, width, height,
                 [&](int64_t off) -> uint8_t& { return model.Row0()[off - lo]; });
    for (auto [k, dst] : {std::pair{ref, &refOut}, std::pair{kernel, &out}}) {
      Sealed s({&y, &u, &v, dst});
      k(dst->Row0() - lo, stride, y.Row0(), u.Row0(), v.Row0(), y.Stride(), u.Stride(), width,
        height);
    }
    ASSERT_EQ(refOut.Diff(model), "");
    ASSERT_EQ(RoundsDown(kernel) ? out.DiffBelow(refOut, 2) : out.Diff(refOut), "");
  }
};

class PlanarBuffer : public TierTest {};

TEST_P(PlanarBuffer, MatchesModelAndPortable) {
  const PixelConvPair* tier = TierTable(GetParam().flags);
  const PixelConvPair* portable = TierTable(0);
  Rng rng(2103);
  for (const Entry& e : kEntries) {
    for (int deint = 0; deint < 2; ++deint) {
      const auto kernel = deint ? tier[e.entry].DeintAs<PlanarToPackedFn>()
                                : tier[e.entry].PlainAs<PlanarToPackedFn>();
      const auto reference = deint ? portable[e.entry].DeintAs<PlanarToPackedFn>()
                                   : portable[e.entry].PlainAs<PlanarToPackedFn>();
      ASSERT_NE(kernel, nullptr);
      for (uint32_t width : kWidths) {
        for (int32_t height : kHeights) {
          SCOPED_TRACE(::testing::Message() << "entry " << e.entry << (deint ? " Deint" : " Plain")
                                            << " width " << width << " height " << height);
          CheckConversion{rng, e, deint != 0, width, height, RandomStride(rng, width)}(kernel,
                                                                                       reference);
        }
      }
    }
  }
}

// A negative destination stride lays the single buffer out as the mirror
// image of a positive one: every plane stays inside it, none lands a
// wrapped 32-bit offset away.
TEST_P(PlanarBuffer, NegativeStrideStaysInTheMirroredBuffer) {
  const PixelConvPair* tier = TierTable(GetParam().flags);
  const PixelConvPair* portable = TierTable(0);
  Rng rng(2104);
  for (const Entry& e : kEntries) {
    if (e.layout == Layout::NV12) continue;
    for (int deint = 0; deint < 2; ++deint) {
      for (int32_t height : {2, 5, 8, -8}) {
        for (uint32_t width : {16u, 35u}) {
          SCOPED_TRACE(::testing::Message() << "entry " << e.entry << (deint ? " Deint" : " Plain")
                                            << " width " << width << " height " << height);
          const int32_t stride = -RandomStride(rng, width);
          CheckConversion{rng, e, deint != 0, width, height, stride}(
              deint ? tier[e.entry].DeintAs<PlanarToPackedFn>()
                    : tier[e.entry].PlainAs<PlanarToPackedFn>(),
              deint ? portable[e.entry].DeintAs<PlanarToPackedFn>()
                    : portable[e.entry].PlainAs<PlanarToPackedFn>());
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Tiers, PlanarBuffer, ::testing::ValuesIn(kTiers), TierName);

// Where the planes land, from the layouts' worked examples: V and U rows of
// YV12Buffer (I420Buffer swaps them) and the first NV12 chroma row.
TEST(PlanarBufferLayout, WorkedOffsets) {
  struct Case {
    PixelConvIndex entry;
    uint32_t width;
    int32_t height, stride;
    int64_t vRows[2], uRows[2];  // offsets of chroma rows 0 and 1; NV12: U, V of pair 0 of row 0
  };
  const Case cases[] = {
      {PCT_PLANAR420_TO_YV12BUFFER, 4, 4, 4, {16, 18}, {20, 22}},
      {PCT_PLANAR420_TO_I420BUFFER, 4, 4, 4, {20, 22}, {16, 18}},
      {PCT_PLANAR420_TO_YV12BUFFER, 4, 4, 5, {20, 22}, {25, 27}},  // chroma stride 2
      {PCT_PLANAR420_TO_YV12BUFFER, 32, 8, 32, {256, 272}, {320, 336}},
      {PCT_PLANAR420_TO_I420BUFFER, 32, 8, 32, {320, 336}, {256, 272}},
      {PCT_PLANAR420_TO_NV12, 8, 20, 8, {32 * 8 + 1, 33 * 8 + 1}, {32 * 8, 33 * 8}},
      {PCT_PLANAR420_TO_NV12, 8, 16, 8, {16 * 8 + 1, 17 * 8 + 1}, {16 * 8, 17 * 8}},
      {PCT_PLANAR420_TO_NV12, 8, 17, 8, {32 * 8 + 1, 33 * 8 + 1}, {32 * 8, 33 * 8}},
  };
  for (const Tier& tier : kTiers) {
    if (!MachineRuns(tier.flags)) continue;
    for (const Case& c : cases) {
      const uint32_t n = Abs(c.height), cw = c.width / 2;
      std::vector<uint8_t> y(c.width * n, 1), u(cw * (n / 2)), v(cw * (n / 2)), dst(64 * 40, 0);
      for (size_t i = 0; i < u.size(); ++i) u[i] = static_cast<uint8_t>(0xA0 + i / cw);
      for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<uint8_t>(0xB0 + i / cw);
      TierTable(tier.flags)[c.entry].PlainAs<PlanarToPackedFn>()(
          dst.data(), c.stride, y.data(), u.data(), v.data(), c.width, cw, c.width, c.height);
      for (int r = 0; r < 2; ++r) {
        EXPECT_EQ(dst[c.vRows[r]], 0xB0 + r) << tier.name << " entry " << c.entry << " V row " << r;
        EXPECT_EQ(dst[c.uRows[r]], 0xA0 + r) << tier.name << " entry " << c.entry << " U row " << r;
      }
    }
  }
}

// Height -8: the buffer holds the picture upside down in all three planes.
TEST(PlanarBufferLayout, NegativeHeightStoresEveryPlaneBottomUp) {
  const uint32_t width = 4, n = 8;
  std::vector<uint8_t> y(width * n), u(2 * 4), v(2 * 4), dst(48, 0);
  for (size_t i = 0; i < y.size(); ++i) y[i] = static_cast<uint8_t>(i / width);
  for (size_t i = 0; i < u.size(); ++i) u[i] = static_cast<uint8_t>(0xA0 + i / 2);
  for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<uint8_t>(0xB0 + i / 2);
  ConvPlanar420ToYV12Buffer_C(dst.data(), 4, y.data(), u.data(), v.data(), 4, 2, width, -8);
  EXPECT_EQ(dst[0], 7);          // luma row 0 from source row 7
  EXPECT_EQ(dst[28], 0);         // luma row 7 from source row 0
  EXPECT_EQ(dst[32], 0xB3);      // V row 0 from source chroma row 3
  EXPECT_EQ(dst[40], 0xA3);      // U row 0 from source chroma row 3
  EXPECT_EQ(dst[40 + 6], 0xA0);  // U row 3 from source chroma row 0
}

// NV12 blend: chroma rows 0 and H-1 copied, the rows between blended exactly,
// on every tier (U = 10, 20, 41 in rows 0 to 2 give 23 in row 1).
TEST(PlanarBufferLayout, NV12BlendChromaIsExact) {
  const uint32_t width = 2 * 19;  // 8-pair steps and a tail
  const int32_t height = 8;
  std::vector<uint8_t> y(width * height, 50), u(19 * 4), v(19 * 4), dst(width * 24, 0);
  const uint8_t uRows[4] = {10, 20, 41, 60}, vRows[4] = {255, 0, 255, 0};
  for (int r = 0; r < 4; ++r) {
    std::fill(u.begin() + 19 * r, u.begin() + 19 * (r + 1), uRows[r]);
    std::fill(v.begin() + 19 * r, v.begin() + 19 * (r + 1), vRows[r]);
  }
  for (const Tier& tier : kTiers) {
    if (!MachineRuns(tier.flags)) continue;
    TierTable(tier.flags)[PCT_PLANAR420_TO_NV12].DeintAs<PlanarToPackedFn>()(
        dst.data(), width, y.data(), u.data(), v.data(), width, 19, width, height);
    const uint8_t* chroma = dst.data() + 16 * width;
    const uint8_t expectU[4] = {10, 23, 41, 60}, expectV[4] = {255, 128, 128, 0};
    for (int r = 0; r < 4; ++r)
      for (uint32_t q = 0; q < 19; ++q) {
        ASSERT_EQ(chroma[r * width + 2 * q], expectU[r])
            << tier.name << " row " << r << " pair " << q;
        ASSERT_EQ(chroma[r * width + 2 * q + 1], expectV[r])
            << tier.name << " row " << r << " pair " << q;
      }
  }
}

// NV12 blend luma on random rows: exactly the plane blend of its tier, the
// truncating MMX form in the 8-byte steps of the MMX writer (and of the SSE
// entry that forwards to it), the exact form in the portable one. Flat luma,
// as above, would let an exactly rounding MMX luma pass.
TEST(PlanarBufferLayout, NV12BlendLumaIsItsTiersPlaneBlend) {
  const struct {
    const char* name;
    PlanarToPackedFn nv12;
    PackedToPackedFn plane;
    uint32_t flags;
  } kernels[] = {
      {"C", ConvPlanar420ToNV12Blend_C, CopyPlaneBlend_C, 0},
      {"MMX", ConvPlanar420ToNV12Blend_MMX, CopyPlaneBlend_MMX, CPUF_MMX},
      {"SSE", ConvPlanar420ToNV12Blend_SSE, CopyPlaneBlend_MMX, CPUF_MMX | CPUF_SSE},
  };
  Rng rng(2106);
  for (const auto& k : kernels) {
    if (!MachineRuns(k.flags)) continue;
    for (uint32_t width : {8u, 37u, 64u}) {
      for (int32_t height : {4, 7, 12}) {
        SCOPED_TRACE(::testing::Message() << k.name << " width " << width << " height " << height);
        const uint32_t rows = static_cast<uint32_t>(height), stride = width + 3;
        std::vector<uint8_t> y(size_t{stride} * rows), u(size_t{width / 2} * (rows / 2) + 1),
            v(u.size());
        for (auto* plane : {&y, &u, &v})
          for (auto& b : *plane) b = static_cast<uint8_t>(rng());
        std::vector<uint8_t> nv12(size_t{stride} * (((rows + 15) & ~15u) + rows / 2), 0);
        std::vector<uint8_t> luma(size_t{stride} * rows, 0);
        k.nv12(nv12.data(), stride, y.data(), u.data(), v.data(), stride, width / 2, width, height);
        k.plane(luma.data(), stride, y.data(), stride, width, height);
        for (uint32_t r = 0; r < rows; ++r) {
          for (uint32_t x = 0; x < width; ++x) {
            ASSERT_EQ(nv12[size_t{r} * stride + x], luma[size_t{r} * stride + x]) << r << "," << x;
          }
        }
      }
    }
  }
}

// Which kernel each flag set leaves in each slot; the columns follow kTiers
// (none, MMX, MMX+SSE, MMX+SSE+SSE2, SSE2 without MMX).
TEST(PlanarBufferTable, SlotsPerFlagSet) {
  struct Slots {
    PixelConvIndex entry;
    PlanarToPackedFn plain[5], deint[5];
  };
  const Slots slots[] = {
      {PCT_PLANAR420_TO_YV12BUFFER,
       {ConvPlanar420ToYV12Buffer_C, ConvPlanar420ToYV12Buffer_MMX, ConvPlanar420ToYV12Buffer_MMX,
        ConvPlanar420ToYV12Buffer_SSE2, ConvPlanar420ToYV12Buffer_SSE2},
       {ConvPlanar420ToYV12BufferBlend_C, ConvPlanar420ToYV12BufferBlend_MMX,
        ConvPlanar420ToYV12BufferBlend_SSE, ConvPlanar420ToYV12BufferBlend_SSE2,
        ConvPlanar420ToYV12BufferBlend_SSE2}},
      {PCT_PLANAR420_TO_I420BUFFER,
       {ConvPlanar420ToI420Buffer_C, ConvPlanar420ToI420Buffer_MMX, ConvPlanar420ToI420Buffer_MMX,
        ConvPlanar420ToI420Buffer_SSE2, ConvPlanar420ToI420Buffer_SSE2},
       {ConvPlanar420ToI420BufferBlend_C, ConvPlanar420ToI420BufferBlend_MMX,
        ConvPlanar420ToI420BufferBlend_SSE, ConvPlanar420ToI420BufferBlend_SSE2,
        ConvPlanar420ToI420BufferBlend_SSE2}},
      {PCT_PLANAR420_TO_YV12BUFFER_BOB_TOP,
       {ConvPlanar420ToYV12Buffer_C, ConvPlanar420ToYV12Buffer_C, ConvPlanar420ToYV12Buffer_C,
        ConvPlanar420ToYV12Buffer_SSE2, ConvPlanar420ToYV12Buffer_SSE2},
       {ConvPlanar420ToYV12BufferBobTop_C, ConvPlanar420ToYV12BufferBobTop_C,
        ConvPlanar420ToYV12BufferBobTop_C, ConvPlanar420ToYV12BufferBobTop_SSE2,
        ConvPlanar420ToYV12BufferBobTop_SSE2}},
      {PCT_PLANAR420_TO_YV12BUFFER_BOB_BOTTOM,
       {ConvPlanar420ToYV12Buffer_C, ConvPlanar420ToYV12Buffer_C, ConvPlanar420ToYV12Buffer_C,
        ConvPlanar420ToYV12Buffer_SSE2, ConvPlanar420ToYV12Buffer_SSE2},
       {ConvPlanar420ToYV12BufferBobBottom_C, ConvPlanar420ToYV12BufferBobBottom_C,
        ConvPlanar420ToYV12BufferBobBottom_C, ConvPlanar420ToYV12BufferBobBottom_SSE2,
        ConvPlanar420ToYV12BufferBobBottom_SSE2}},
      // No SSE2 NV12 kernels: that block puts the portable ones back.
      {PCT_PLANAR420_TO_NV12,
       {ConvPlanar420ToNV12_C, ConvPlanar420ToNV12_MMX, ConvPlanar420ToNV12_MMX,
        ConvPlanar420ToNV12_C, ConvPlanar420ToNV12_C},
       {ConvPlanar420ToNV12Blend_C, ConvPlanar420ToNV12Blend_C, ConvPlanar420ToNV12Blend_SSE,
        ConvPlanar420ToNV12Blend_C, ConvPlanar420ToNV12Blend_C}},
  };
  for (size_t t = 0; t < std::size(kTiers); ++t) {
    const PixelConvPair* table = TierTable(kTiers[t].flags);
    for (const Slots& s : slots) {
      EXPECT_EQ(table[s.entry].PlainAs<PlanarToPackedFn>(), s.plain[t])
          << kTiers[t].name << " entry " << s.entry;
      EXPECT_EQ(table[s.entry].DeintAs<PlanarToPackedFn>(), s.deint[t])
          << kTiers[t].name << " entry " << s.entry << " Deint";
    }
  }
}

}  // namespace
