// YUV to RGB without blend: the two colour computations, and every tier's
// kernels against a reference model that knows which pixels each kernel
// converts by which computation.
#include "pixconv/yuv_to_rgb.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "pixconv/pixconv_check.h"
#include "pixconv/yuv_to_rgb_reference.h"

using namespace pixconv_check;
using namespace yuv_rgb_ref;

namespace {

// ---- The colour computations ------------------------------------------------------

struct Worked {
  // The input sample, then what TableForm and VectorForm give for it, in the order b, g, r; {0, 0,
  // 254} is therefore red.
  int y, u, v;
  Bgr table, vector;
};
// For Y 235 with neutral chroma the table form is 9535 * 219 >> 13 = 254 and the vector form 74 *
// 219 >> 6 = 253. In the last row the vector form's blue sum is 74 * 239 + 129 * 127 = 34069,
// above the 16-bit maximum of 32767; saturated or not, it shifts to more than 255 and clamps to
// the same 255.
constexpr Worked kWorked[] = {
    {235, 128, 128, {254, 254, 254}, {253, 253, 253}},
    {16, 128, 128, {0, 0, 0}, {0, 0, 0}},
    {0, 128, 128, {0, 0, 0}, {0, 0, 0}},
    {126, 128, 128, {128, 128, 128}, {127, 127, 127}},
    {128, 128, 128, {130, 130, 130}, {129, 129, 129}},
    {81, 90, 240, {0, 0, 254}, {0, 0, 253}},       // 75 % red
    {210, 16, 146, {0, 254, 254}, {0, 253, 253}},  // yellow
    {255, 0, 255, {19, 224, 255}, {18, 223, 255}},
    {255, 255, 128, {255, 228, 255}, {255, 226, 255}},  // the blue sum saturates
};

// Pins the reference model itself with numbers worked by hand, since the kernel tests below take
// their expected bytes from it.
TEST(YuvToRgbForms, WorkedValues) {
  for (const Worked& w : kWorked) {
    EXPECT_EQ(TableForm(w.y, w.u, w.v), w.table) << w.y << " " << w.u << " " << w.v;
    EXPECT_EQ(VectorForm(w.y, w.u, w.v), w.vector) << w.y << " " << w.u << " " << w.v;
  }
}

// Over every input the vector form is 2 below to 1 above the table form, in
// these numbers (B over (y, u), R over (y, v), G over (y, u, v)).
TEST(YuvToRgbForms, VectorFormAgainstTableFormEverywhere) {
  // Counts of vector - table = 0, -1, -2, +1.
  using Counts = std::array<uint32_t, 4>;
  // Maps a difference to its place in Counts: 0, -1 and -2 go to 0, 1 and 2, and +1 goes to 3.
  // Other differences would hit a wrong index or leave the array, so the range is asserted before
  // each use.
  auto slot = [](int d) { return d == 1 ? 3 : -d; };
  Counts b{}, g{}, r{};
  for (int y = 0; y < 256; ++y) {
    for (int c = 0; c < 256; ++c) {
      // Blue does not depend on v, nor red on u, so the other chroma is held at 128 and 65536
      // pairs cover each of them. Green depends on all three inputs and needs the inner loop.
      const int db = VectorForm(y, c, 128).b - TableForm(y, c, 128).b;
      const int dr = VectorForm(y, 128, c).r - TableForm(y, 128, c).r;
      ASSERT_TRUE(db >= -2 && db <= 1 && dr >= -2 && dr <= 1) << y << " " << c;
      ++b[slot(db)];
      ++r[slot(dr)];
      for (int v = 0; v < 256; ++v) {
        const int dg = VectorForm(y, c, v).g - TableForm(y, c, v).g;
        ASSERT_TRUE(dg >= -2 && dg <= 1) << y << " " << c << " " << v;
        ++g[slot(dg)];
      }
    }
  }
  // Each row of counts adds up to the number of inputs: 65536 for blue and for red, 256 * 256 *
  // 256 = 16777216 for green.
  EXPECT_EQ(b, (Counts{42544, 18600, 4374, 18}));
  EXPECT_EQ(g, (Counts{8006084, 7104464, 1649134, 17534}));
  EXPECT_EQ(r, (Counts{38140, 22714, 4664, 18}));
}

// ---- The family's entries -------------------------------------------------------------

struct Kernel {
  // A null fn means the entry has no kernel of that kind. The tiering tells the model which pixels
  // this kernel converts by the vector form, so it must be kept in step with the kernel.
  PixelConvFn fn;
  const char* name;
  Tiering tiering;
};

// The arguments after the kernel fill Tiering in member order: block width, edge row pairs by the
// table form, interpolated rows. With none given the block width is 0 and the model uses the table
// form for every pixel, as the portable kernels need.
#define KERNEL(f, ...)                            \
  Kernel {                                        \
    ToPixelConvFn(f), #f, Tiering { __VA_ARGS__ } \
  }
// The null pointer is what makes ExpectedKernel pass on to the next narrower kernel.
#define NO_KERNEL           \
  Kernel {                  \
    nullptr, "", Tiering {} \
  }

// The source selects the model function and the signature the kernel is called with; the layout
// gives the bytes per pixel and how a pixel is packed. There is no SSE member because none of
// these entries has a Plain kernel of its own for SSE.
struct Entry {
  PixelConvIndex entry;
  Source source;
  Layout layout;
  Kernel portable, mmx, sse2;
};

// Pixels per SIMD block. A picture 18 wide has two MMX blocks or one SSE2 block, which cover
// columns 0 to 15, and leaves columns 16 and 17 to the tail.
constexpr uint32_t kMmx = 8, kSse2 = 16;

// Makes the four RGB entries of one packed source. MMX_ and SSE2_ are themselves macro names,
// applied to the kernel's base name: WITH_MMX appends the suffix and the block width, while NONE
// drops the name.
#define PACKED_ENTRIES(S, MMX_, SSE2_)                                           \
  Entry{PCT_##S##_TO_RGB32,     Source::S,                                       \
        Layout::RGB32,          KERNEL(Conv##S##ToRGB32_C),                      \
        MMX_(Conv##S##ToRGB32), SSE2_(Conv##S##ToRGB32)},                        \
      Entry{PCT_##S##_TO_RGB24,     Source::S,                                   \
            Layout::RGB24,          KERNEL(Conv##S##ToRGB24_C),                  \
            MMX_(Conv##S##ToRGB24), SSE2_(Conv##S##ToRGB24)},                    \
      Entry{PCT_##S##_TO_RGB565,     Source::S,                                  \
            Layout::RGB565,          KERNEL(Conv##S##ToRGB565_C),                \
            MMX_(Conv##S##ToRGB565), SSE2_(Conv##S##ToRGB565)},                  \
      Entry {                                                                    \
    PCT_##S##_TO_RGB555, Source::S, Layout::RGB555, KERNEL(Conv##S##ToRGB555_C), \
        MMX_(Conv##S##ToRGB555), SSE2_(Conv##S##ToRGB555)                        \
  }
// The suffix is pasted on before KERNEL turns its argument into a string, so the failure message
// shows the full kernel name.
#define WITH_MMX(f) KERNEL(f##_MMX, kMmx)
#define WITH_SSE2(f) KERNEL(f##_SSE2, kSse2)
// Ignores its argument, so no _MMX or _SSE2 function has to exist for YVYU and VYUY.
#define NONE(f) NO_KERNEL

// The row order is free, as each row names its own table index. Two SSE2 kernels depart from plain
// blocks: the Planar420 to RGB24 one uses the table form in its first and last row pairs, and the
// Planar420 to RGB32 one interpolates chroma in its inner rows.
const Entry kEntries[] = {
    {PCT_PLANAR420_TO_RGB32, Source::Planar420, Layout::RGB32, KERNEL(ConvPlanar420ToRGB32_C),
     KERNEL(ConvPlanar420ToRGB32_MMX, kMmx), KERNEL(ConvPlanar420ToRGB32_SSE2, kSse2, false, true)},
    {PCT_PLANAR420_TO_RGB24, Source::Planar420, Layout::RGB24, KERNEL(ConvPlanar420ToRGB24_C),
     KERNEL(ConvPlanar420ToRGB24_MMX, kMmx), KERNEL(ConvPlanar420ToRGB24_SSE2, kSse2, true)},
    {PCT_PLANAR420_TO_RGB565, Source::Planar420, Layout::RGB565, KERNEL(ConvPlanar420ToRGB565_C),
     KERNEL(ConvPlanar420ToRGB565_MMX, kMmx), KERNEL(ConvPlanar420ToRGB565_SSE2, kSse2)},
    {PCT_PLANAR420_TO_RGB555, Source::Planar420, Layout::RGB555, KERNEL(ConvPlanar420ToRGB555_C),
     KERNEL(ConvPlanar420ToRGB555_MMX, kMmx), KERNEL(ConvPlanar420ToRGB555_SSE2, kSse2)},
    {PCT_PLANAR420_TO_RGB32LUMAALPHA, Source::Planar420, Layout::RGB32LumaAlpha,
     KERNEL(ConvPlanar420ToRGB32LumaAlpha_C), KERNEL(ConvPlanar420ToRGB32LumaAlpha_MMX, kMmx),
     KERNEL(ConvPlanar420ToRGB32LumaAlpha_SSE2, kSse2)},
    {PCT_PLANAR420_TO_RGB32KEYEDALPHA, Source::Planar420, Layout::RGB32KeyedAlpha,
     KERNEL(ConvPlanar420ToRGB32KeyedAlpha_C), KERNEL(ConvPlanar420ToRGB32KeyedAlpha_MMX, kMmx),
     NO_KERNEL},
    {PCT_NV12_TO_RGB24, Source::NV12, Layout::RGB24, KERNEL(ConvNV12ToRGB24_C),
     KERNEL(ConvNV12ToRGB24_MMX, kMmx), NO_KERNEL},
    {PCT_NV12FIELDS_TO_RGB24, Source::NV12Fields, Layout::RGB24, KERNEL(ConvNV12FieldsToRGB24_C),
     KERNEL(ConvNV12FieldsToRGB24_MMX, kMmx), NO_KERNEL},
    PACKED_ENTRIES(YUY2, WITH_MMX, WITH_SSE2),
    PACKED_ENTRIES(YVYU, NONE, NONE),
    PACKED_ENTRIES(UYVY, WITH_MMX, WITH_SSE2),
    PACKED_ENTRIES(VYUY, NONE, NONE),
};

// The kernel a tier's table should hold: the widest the flags allow.
const Kernel& ExpectedKernel(const Entry& e, uint32_t flags) {
  // SSE2 is asked first, so it wins when both flags are set. For the keyed entry, which has no
  // SSE2 kernel, the full flag set falls through to MMX. The result refers into the entry, so the
  // entry must outlive it.
  if (e.sse2.fn && (flags & CPUF_SSE2)) return e.sse2;
  if (e.mmx.fn && (flags & CPUF_MMX)) return e.mmx;
  return e.portable;
}

// ---- One picture through a kernel and the model -------------------------------------

// Random samples, or in half the pictures only values near the edges of the
// ranges, where the saturation and clamping sit.
void FillSamples(GuardedPlane& p, Rng& rng, bool edges) {
  // Values next to the points where the formulas change sign or reach their limits: black at 16,
  // neutral chroma at 128, the nominal tops 235 and 240, and both ends of the byte.
  static constexpr uint8_t kEdges[] = {0,   1,   15,  16,  17,  127, 128, 129,
                                       234, 235, 236, 239, 240, 254, 255};
  p.Randomize(rng);
  if (!edges) return;
  for (uint32_t r = 0; r < p.Rows(); ++r)
    for (uint32_t x = 0; x < p.RowBytes(); ++x) p.Row(r)[x] = kEdges[rng() % sizeof(kEdges)];
}

// A picture less than 2 wide has chroma rows of 0 bytes; the stride is then drawn as if a row had
// 1 byte.
int32_t Stride(Rng& rng, uint32_t rowBytes) {
  return RandomStride(rng, rowBytes == 0 ? 1 : rowBytes);
}

// About two keys in three come from the list, the others are any byte. The list goes past 255
// because the model treats larger keys as matching no luma, so 255 makes every alpha 0 while 256
// makes every alpha 255.
uint32_t RandomKey(Rng& rng) {
  static constexpr uint32_t kKeys[] = {0, 15, 16, 17, 127, 128, 254, 255, 256, 0xFFFFFFFFu};
  return rng() % 3 ? kKeys[rng() % std::size(kKeys)] : rng() % 256;
}

// Converts one random picture of the given size with `kernel` and with the
// model; returns where the two first differ ("" when they agree everywhere,
// guards and gaps between rows included).
std::string CheckPicture(const Entry& e, const Kernel& kernel, uint32_t width, int32_t height,
                         Rng& rng) {
  const uint32_t rows = Abs(height), bpp = BytesPerPixel(e.layout);
  // Drawn once per picture, so luma and chroma take edge values together and the extreme sums
  // occur.
  const bool edges = rng() % 2;
  GuardedPlane out(width * bpp, rows, Stride(rng, width * bpp));
  out.Randomize(rng);
  GuardedPlane model(width * bpp, rows, out.Stride());
  // Both destinations start from the same random bytes. What neither side writes, such as the last
  // column of an odd width, stays equal, and a byte written by the kernel alone shows up as a
  // difference.
  model.CopyFrom(out);

  switch (e.source) {
    case Source::Planar420: {
      GuardedPlane y(width, rows, Stride(rng, width));
      // Chroma sizes round down, so an odd last column or row has no chroma sample. V takes U's
      // stride because the kernels accept one stride for both planes.
      GuardedPlane u(width / 2, rows / 2, Stride(rng, width / 2));
      GuardedPlane v(width / 2, rows / 2, u.Stride());
      FillSamples(y, rng, edges);
      FillSamples(u, rng, edges);
      FillSamples(v, rng, edges);
      // Used by the keyed layout only; the other layouts ignore it in the model and their kernels
      // do not receive it.
      const uint32_t key = RandomKey(rng);
      ModelPlanar420(model, y, u, v, width, height, e.layout, kernel.tiering, key);
      Sealed s({&y, &u, &v, &out});
      if (e.layout == Layout::RGB32KeyedAlpha) {
        // The keyed kernels take the key as an extra last argument. Calling a function through a
        // pointer of another type is undefined, so each group is cast back to its own signature
        // first.
        reinterpret_cast<PlanarToPackedKeyedFn>(kernel.fn)(out.Row0(), out.Stride(), y.Row0(),
                                                           u.Row0(), v.Row0(), y.Stride(),
                                                           u.Stride(), width, height, key);
      } else {
        reinterpret_cast<PlanarToPackedFn>(kernel.fn)(out.Row0(), out.Stride(), y.Row0(), u.Row0(),
                                                      v.Row0(), y.Stride(), u.Stride(), width,
                                                      height);
      }
      break;
    }
    case Source::NV12:
    case Source::NV12Fields: {
      const bool fields = e.source == Source::NV12Fields;
      // The fields buffer ends with the second field's chroma plane, which has rows / 4 rows. For
      // 40 rows the height rounds up to 64, the luma planes start at rows 0 and 32 and the chroma
      // planes at 64 and 80, so the buffer has 90 rows. Plain NV12 needs the luma rows and half as
      // many chroma rows.
      const uint32_t bufferRows =
          fields ? NV12FieldRows(rows).chroma[1] + rows / 4 : rows + rows / 2;
      GuardedPlane src(width, bufferRows, Stride(rng, width));
      FillSamples(src, rng, edges);
      ModelNV12(model, src, fields, width, height, kernel.tiering);
      Sealed s({&src, &out});
      reinterpret_cast<NV12ToRGB24Fn>(kernel.fn)(out.Row0(), out.Stride(), src.Row0(), src.Stride(),
                                                 width, height);
      break;
    }
    default: {
      // The source holds whole pairs of 4 bytes: for a width of 7 it has 12 bytes a row, and the
      // seventh pixel has no source at all.
      GuardedPlane src(width / 2 * 4, rows, Stride(rng, width / 2 * 4));
      FillSamples(src, rng, edges);
      ModelPacked422(model, src, e.source, width, height, e.layout, kernel.tiering);
      Sealed s({&src, &out});
      reinterpret_cast<PackedToPackedFn>(kernel.fn)(out.Row0(), out.Stride(), src.Row0(),
                                                    src.Stride(), width, height);
      break;
    }
  }
  return out.Diff(model);
}

class YuvToRgb : public TierTest {};

// Each entry holds the kernel of its tier, and that kernel gives the model's
// bytes on the shared sizes and on random ones, 4:2:0 row pairs with
// interpolated rows and the NV12Fields plane layout over several heights.
TEST_P(YuvToRgb, EveryEntryMatchesModel) {
  const PixelConvPair* table = TierTable(GetParam().flags);
  // The fixed seed makes every run use the same pictures. One generator serves all entries in
  // turn, so an added draw or entry changes the pictures that follow it.
  Rng rng(2106);
  for (const Entry& e : kEntries) {
    const Kernel& kernel = ExpectedKernel(e, GetParam().flags);
    // Checked before any conversion, because the model follows the tiering of the expected kernel
    // and would disagree with a different one for the wrong reason.
    ASSERT_EQ(table[e.entry].Plain, kernel.fn)
        << "entry " << e.entry << " should hold " << kernel.name;
    std::vector<std::pair<uint32_t, int32_t>> sizes;
    for (uint32_t w : kWidths)
      for (int32_t h : kHeights) sizes.push_back({w, h});
    // The NV12Fields planes start at heights rounded to 32 rows, so the heights must pass 32 and
    // 64 to move them. For the others 14 rows are enough: interpolation begins at three row pairs,
    // and 14 rows give seven.
    const int32_t maxHeight = e.source == Source::NV12Fields ? 70 : 14;
    for (int i = 0; i < 150; ++i) {
      // Gives heights from -maxHeight to maxHeight, so empty and bottom-up pictures are included.
      const int32_t h = static_cast<int32_t>(rng() % (2 * maxHeight + 1)) - maxHeight;
      sizes.push_back({rng() % 100, h});
    }
    for (const auto& [width, height] : sizes) {
      SCOPED_TRACE(::testing::Message()
                   << kernel.name << " width " << width << " height " << height);
      ASSERT_EQ(CheckPicture(e, kernel, width, height, rng), "");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Tiers, YuvToRgb, ::testing::ValuesIn(kTiers), TierName);

// ---- Worked pictures -------------------------------------------------------------------

// Uniform pictures of width 18: a SIMD kernel's first pixel comes from a
// block, pixel 16 from the tail, both rows of a pair alike; the portable
// kernel gives the table form everywhere.
TEST(YuvToRgbKernels, WorkedValuesInBlocksAndTails) {
  InitPixelConv();
  const uint32_t width = 18;
  for (const Tier& tier : kTiers) {
    // The kernels are really called here, so a tier the processor can't run is left out.
    if (!MachineRuns(tier.flags)) continue;
    const PixelConvPair* table = TierTable(tier.flags);
    const PixelConvPair* portable = TierTable(0);
    // Decided by the table, not by the flags: if the tier holds the same pointer as the portable
    // table, pixel 0 must have the table form. Under SSE2 alone that is the case for NV12 to
    // RGB24, while YUY2 to RGB32 has a vector kernel.
    auto blockForm = [&](PixelConvIndex e, const Worked& w) {
      return table[e].Plain == portable[e].Plain ? w.table : w.vector;
    };
    for (const Worked& w : kWorked) {
      SCOPED_TRACE(::testing::Message() << tier.name << " " << w.y << " " << w.u << " " << w.v);
      std::vector<uint8_t> y(2 * width, w.y), u(width / 2, w.u), v(width / 2, w.v);
      // The packed picture is a single row of 9 pairs, 36 bytes. The NV12 buffer has two luma rows
      // and the one chroma row they share, 54 bytes.
      std::vector<uint8_t> packed(2 * width), nv12(3 * width);
      for (uint32_t j = 0; j < width / 2; ++j) {
        const uint8_t pair[4] = {static_cast<uint8_t>(w.y), static_cast<uint8_t>(w.u),
                                 static_cast<uint8_t>(w.y), static_cast<uint8_t>(w.v)};
        std::copy(pair, pair + 4, packed.begin() + 4 * j);
        nv12[2 * width + 2 * j] = static_cast<uint8_t>(w.u);
        nv12[2 * width + 2 * j + 1] = static_cast<uint8_t>(w.v);
      }
      std::fill(nv12.begin(), nv12.begin() + 2 * width, w.y);

      std::vector<uint8_t> rgb32(2 * width * 4), fromPacked(width * 4), rgb24(2 * width * 3);
      // Two rows make one row pair, fewer than the three that interpolation needs, so the SSE2
      // kernel converts both rows in plain blocks and tails.
      table[PCT_PLANAR420_TO_RGB32].PlainAs<PlanarToPackedFn>()(
          rgb32.data(), width * 4, y.data(), u.data(), v.data(), width, width / 2, width, 2);
      table[PCT_YUY2_TO_RGB32].PlainAs<PackedToPackedFn>()(fromPacked.data(), width * 4,
                                                           packed.data(), width * 2, width, 1);
      table[PCT_NV12_TO_RGB24].PlainAs<NV12ToRGB24Fn>()(rgb24.data(), width * 3, nv12.data(), width,
                                                        width, 2);
      auto at = [](const std::vector<uint8_t>& p, uint32_t px, uint32_t bpp) {
        return Bgr{p[px * bpp], p[px * bpp + 1], p[px * bpp + 2]};
      };
      for (uint32_t row = 0; row < 2; ++row) {
        EXPECT_EQ(at(rgb32, row * width, 4), blockForm(PCT_PLANAR420_TO_RGB32, w));
        // Pixel 16 lies past the last full block for either block width, so the table form is
        // expected on every tier.
        EXPECT_EQ(at(rgb32, row * width + 16, 4), w.table);
        EXPECT_EQ(at(rgb24, row * width, 3), blockForm(PCT_NV12_TO_RGB24, w));
        EXPECT_EQ(at(rgb24, row * width + 16, 3), w.table);
      }
      EXPECT_EQ(at(fromPacked, 0, 4), blockForm(PCT_YUY2_TO_RGB32, w));
      EXPECT_EQ(at(fromPacked, 16, 4), w.table);
      EXPECT_EQ(rgb32[3], 0);
    }
  }
}

// Y 235 packs to white in the 16-bit layouts from either computation.
TEST(YuvToRgbKernels, WhiteInSixteenBitLayouts) {
  InitPixelConv();
  const uint32_t width = 18;
  // One chroma plane serves as both U and V, since both are neutral.
  std::vector<uint8_t> y(2 * width, 235), c(width / 2, 128);
  for (const Tier& tier : kTiers) {
    if (!MachineRuns(tier.flags)) continue;
    const PixelConvPair* table = TierTable(tier.flags);
    // The table form gives 254 and the vector form 253 for each channel. Both become 31 when
    // shifted right by 3 and 63 when shifted by 2, so the two forms pack to the same word and no
    // pixel needs to know its form.
    for (auto [entry, white] :
         {std::pair{PCT_PLANAR420_TO_RGB565, 0xFFFF}, {PCT_PLANAR420_TO_RGB555, 0x7FFF}}) {
      std::vector<uint8_t> out(2 * width * 2);
      table[entry].PlainAs<PlanarToPackedFn>()(out.data(), width * 2, y.data(), c.data(), c.data(),
                                               width, width / 2, width, 2);
      for (uint32_t px = 0; px < 2 * width; ++px)
        ASSERT_EQ(out[2 * px] | out[2 * px + 1] << 8, white) << tier.name << " pixel " << px;
    }
  }
}

// The interpolating kernel's chroma step: chroma rows of u 100 and 200 give
// rows 1 and 2 the u 125 and 175 inside the blocks, while column 0 and the
// pairs after the blocks keep 100 unfiltered.
TEST(YuvToRgbKernels, InterpolatedChromaStep) {
  // The kernel is called by name and not through a tier's table, so the processor has to be asked
  // first.
  if (!MachineRuns(CPUF_SSE2)) GTEST_SKIP() << "processor lacks SSE2";
  InitPixelConv();
  // Eight rows are four row pairs, which makes rows 1 to 3 the interpolated ones. Of the 20
  // columns one block of 16 is converted by vector, and 4 are left over.
  const uint32_t width = 20, height = 8;
  std::vector<uint8_t> y(width * height, 128), v(width / 2 * height / 2, 128);
  std::vector<uint8_t> u(width / 2 * height / 2, 200);
  // Only the first chroma row is 100. Within a row all samples are equal, so the step across
  // changes nothing and the results show the step down alone.
  std::fill(u.begin(), u.begin() + width / 2, 100);
  std::vector<uint8_t> out(width * height * 4);
  ConvPlanar420ToRGB32_SSE2(out.data(), width * 4, y.data(), u.data(), v.data(), width, width / 2,
                            width, height);
  auto at = [&](uint32_t row, uint32_t x) {
    const uint8_t* p = &out[(row * width + x) * 4];
    return Bgr{p[0], p[1], p[2]};
  };
  // Row 1 weighs the upper chroma row 3:1, (3 * 100 + 200) >> 2 = 125, and row 2 the lower one,
  // (100 + 3 * 200) >> 2 = 175. The block starts at column 1 here, so it ends at column 16.
  for (uint32_t x = 1; x <= 16; ++x) {
    EXPECT_EQ(at(1, x), VectorForm(128, 125, 128)) << x;
    EXPECT_EQ(at(2, x), VectorForm(128, 175, 128)) << x;
  }
  // Outside the block both rows take the upper chroma row of the interpolated pair. Row 2
  // therefore uses 100 here, although its own row pair has 200.
  for (uint32_t row : {1u, 2u})
    for (uint32_t x : {0u, 17u, 18u, 19u})
      EXPECT_EQ(at(row, x), TableForm(128, 100, 128)) << row << " " << x;
  // Row 0 plain: a block from column 0, the tail from column 16.
  EXPECT_EQ(at(0, 0), VectorForm(128, 100, 128));
  // Column 16 is in the tail here but in the block in rows 1 and 2, because the blocks of a row
  // without interpolation start one column earlier.
  EXPECT_EQ(at(0, 16), TableForm(128, 100, 128));
}

}  // namespace
