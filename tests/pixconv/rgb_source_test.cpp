// Conversions from the RGB layouts: worked colours, the bit repackings, the
// relations between the kernels of one grid row, the geometry of every
// kernel (odd sizes, flips, strides, nothing touched outside the converted
// pixels), and the vector tiers against the portable kernels bit for bit.
#include "pixconv/rgb_source.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "pixconv/pixconv_check.h"
#include "pixconv/rgb_source_test_util.h"

using namespace pixconv_check;
using namespace rgb_source_check;

namespace {

// ---- Worked values -----------------------------------------------------------

struct ColourCase {
  uint8_t r, g, b, y, u, v;
};
constexpr ColourCase kColours[] = {
    {255, 255, 255, 235, 128, 128}, {0, 0, 0, 16, 128, 128},   {255, 0, 0, 81, 90, 239},
    {0, 255, 0, 144, 54, 34},       {0, 0, 255, 40, 239, 110},
};

// A uniform 2 x 2 picture of one colour gives the same Y, U and V for the
// 2 x 2 block and for the horizontal pair.
TEST(RgbSource, WorkedColours) {
  const PixelConvPair* table = TierTable(0);
  for (const ColourCase& c : kColours) {
    for (uint32_t row : {0u, 1u}) {  // RGB32 and RGB24 carry the colour exactly
      SCOPED_TRACE(::testing::Message()
                   << kRowNames[row] << " " << +c.r << "," << +c.g << "," << +c.b);
      const uint32_t bpp = kRowBytesPerPixel[row];
      GuardedPlane src(2 * bpp, 2, 2 * bpp);
      for (uint32_t r = 0; r < 2; ++r)
        for (uint32_t x = 0; x < 2; ++x) {
          uint8_t* p = src.Row(r) + x * bpp;
          p[0] = c.b, p[1] = c.g, p[2] = c.r;
        }
      Output planar(Cell{row, 0}, 2, 2, 0);
      ConvertCell(table, Cell{row, 0}, planar, src, 2, 2);
      EXPECT_EQ(Bytes(planar.y, 2, 2), std::vector<uint8_t>(4, c.y));
      EXPECT_EQ(planar.u.Row(0)[0], c.u);
      EXPECT_EQ(planar.v.Row(0)[0], c.v);
      Output yuy2(Cell{row, 1}, 2, 1, 0);
      ConvertCell(table, Cell{row, 1}, yuy2, src, 2, 1);
      EXPECT_EQ(Bytes(yuy2.y, 4, 1), (std::vector<uint8_t>{c.y, c.u, c.y, c.v}));
    }
  }
}

TEST(RgbSource, WorkedBlocksAndRepackings) {
  const PixelConvPair* table = TierTable(0);
  // A 2 x 2 block, red on the left and blue on the right.
  GuardedPlane redBlue(8, 2, 8);
  for (uint32_t r = 0; r < 2; ++r) {
    const uint8_t px[8] = {0, 0, 255, 0, 255, 0, 0, 0};
    std::memcpy(redBlue.Row(r), px, 8);
  }
  Output planar(Cell{0, 0}, 2, 2, 0);
  ConvertCell(table, Cell{0, 0}, planar, redBlue, 2, 2);
  EXPECT_EQ(Bytes(planar.y, 2, 2), (std::vector<uint8_t>{81, 40, 81, 40}));
  EXPECT_EQ(planar.u.Row(0)[0], 164);
  EXPECT_EQ(planar.v.Row(0)[0], 174);

  // RGB555 white (bits 0 to 14) decodes to 248s and gives Y 229; it becomes
  // RGB565 with every bit but the lowest green one. RGB565 white (all 16
  // bits) becomes RGB555 bits 0 to 14, and RGB32 F8 FC F8 00.
  GuardedPlane white555(4, 2, 4), white565(2, 1, 2);
  for (uint32_t r = 0; r < 2; ++r) {
    const uint8_t px[4] = {0xFF, 0x7F, 0xFF, 0x7F};
    std::memcpy(white555.Row(r), px, 4);
  }
  white565.Row(0)[0] = white565.Row(0)[1] = 0xFF;
  Output luma555(Cell{3, 0}, 2, 2, 0);
  ConvertCell(table, Cell{3, 0}, luma555, white555, 2, 2);
  EXPECT_EQ(Bytes(luma555.y, 2, 2), std::vector<uint8_t>(4, 229));
  Output to565(Cell{3, 7}, 1, 1, 0), to555(Cell{2, 8}, 1, 1, 0), to32(Cell{2, 5}, 1, 1, 0);
  ConvertCell(table, Cell{3, 7}, to565, white555, 1, 1);
  ConvertCell(table, Cell{2, 8}, to555, white565, 1, 1);
  ConvertCell(table, Cell{2, 5}, to32, white565, 1, 1);
  EXPECT_EQ(Bytes(to565.y, 2, 1), (std::vector<uint8_t>{0xDF, 0xFF}));
  EXPECT_EQ(Bytes(to555.y, 2, 1), (std::vector<uint8_t>{0xFF, 0x7F}));
  EXPECT_EQ(Bytes(to32.y, 4, 1), (std::vector<uint8_t>{0xF8, 0xFC, 0xF8, 0x00}));
}

// Every 16-bit pixel value through the 16-bit repackings and decodes,
// against the bit formulas of the layouts.
TEST(RgbSource, SixteenBitPixelsExhaustively) {
  const PixelConvPair* table = TierTable(0);
  GuardedPlane src(2 * 65536, 1, 2 * 65536);
  for (uint32_t p = 0; p < 65536; ++p) {
    src.Row(0)[2 * p] = static_cast<uint8_t>(p);
    src.Row(0)[2 * p + 1] = static_cast<uint8_t>(p >> 8);
  }
  auto convert = [&](uint32_t row, uint32_t column) {
    Output out(Cell{row, column}, 65536, 1, 0);
    ConvertCell(table, Cell{row, column}, out, src, 65536, 1);
    return Bytes(out.y, 65536 * kColumnBytesPerPixel[column], 1);
  };
  const std::vector<uint8_t> to565 = convert(3, 7), to555 = convert(2, 8);
  const std::vector<uint8_t> from555to32 = convert(3, 5), from565to24 = convert(2, 6);
  for (uint32_t p = 0; p < 65536; ++p) {
    SCOPED_TRACE(p);
    ASSERT_EQ(to565[2 * p] | to565[2 * p + 1] << 8, ((p & 0xFFE0) << 1 | (p & 0x1F)) & 0xFFFF);
    ASSERT_EQ(to555[2 * p] | to555[2 * p + 1] << 8, ((p >> 1) & 0x7FE0) | (p & 0x1F));
    const uint8_t bgrx555[4] = {static_cast<uint8_t>((p & 0x1F) << 3),
                                static_cast<uint8_t>((p >> 2) & 0xF8),
                                static_cast<uint8_t>((p >> 7) & 0xF8), 0};
    ASSERT_EQ(std::memcmp(&from555to32[4 * p], bgrx555, 4), 0);
    const uint8_t bgr565[3] = {static_cast<uint8_t>((p & 0x1F) << 3),
                               static_cast<uint8_t>((p >> 3) & 0xFC),
                               static_cast<uint8_t>((p >> 8) & 0xF8)};
    ASSERT_EQ(std::memcmp(&from565to24[3 * p], bgr565, 3), 0);
  }
}

// ---- Relations between the kernels -------------------------------------------

// Each source converts as its decode to RGB32 followed by the RGB32 kernel
// of the same destination; with the RGB32 kernels checked against libyuv
// this covers every kernel that produces YUV.
TEST(RgbSource, EverySourceConvertsAsItsRgb32Decode) {
  const PixelConvPair* table = TierTable(0);
  Rng rng(11);
  const uint32_t width = 37, rows = 9;
  const int32_t flip = -static_cast<int32_t>(rows);
  for (uint32_t row = 1; row < 4; ++row) {
    SCOPED_TRACE(kRowNames[row]);
    const uint32_t bytes = width * kRowBytesPerPixel[row];
    GuardedPlane src(bytes, rows, RandomStride(rng, bytes));
    src.Randomize(rng);
    Output rgb32(Cell{row, 5}, width, rows, 0);
    ConvertCell(table, Cell{row, 5}, rgb32, src, width, flip);
    for (uint32_t column = 0; column < 5; ++column) {
      SCOPED_TRACE(kColumnNames[column]);
      Output direct(Cell{row, column}, width, rows, 0), viaRgb32(Cell{0, column}, width, rows, 0);
      ConvertCell(table, Cell{row, column}, direct, src, width, flip);
      ConvertCell(table, Cell{0, column}, viaRgb32, rgb32.y, width, static_cast<int32_t>(rows));
      EXPECT_EQ(direct.Diff(viaRgb32), "");
    }
  }
}

// The four 4:2:2 orders are one set of samples in four byte orders.
TEST(RgbSource, PackedOrdersHoldTheSameSamples) {
  const PixelConvPair* table = TierTable(0);
  Rng rng(12);
  const uint32_t width = 26, rows = 3;
  const int kOrder[4][4] = {{0, 1, 2, 3}, {0, 3, 2, 1}, {1, 0, 3, 2}, {1, 2, 3, 0}};
  for (uint32_t row = 0; row < 4; ++row) {
    const uint32_t bytes = width * kRowBytesPerPixel[row];
    GuardedPlane src(bytes, rows, bytes);
    src.Randomize(rng);
    Output yuy2(Cell{row, 1}, width, rows, 0);
    ConvertCell(table, Cell{row, 1}, yuy2, src, width, rows);
    for (uint32_t column = 2; column < 5; ++column) {
      Output other(Cell{row, column}, width, rows, 0);
      ConvertCell(table, Cell{row, column}, other, src, width, rows);
      for (uint32_t r = 0; r < rows; ++r)
        for (uint32_t k = 0; k < width / 2; ++k)
          for (int s = 0; s < 4; ++s)
            ASSERT_EQ(other.y.Row(r)[4 * k + kOrder[column - 1][s]], yuy2.y.Row(r)[4 * k + s])
                << kRowNames[row] << " to " << kColumnNames[column];
    }
  }
}

// ---- Geometry of every kernel ---------------------------------------------------

class RgbSourceGeometry : public ::testing::TestWithParam<Cell> {};

// Odd and even sizes, both orientations, spare bytes at the row ends:
// exactly the converted pixels are written whatever the destination held,
// nothing outside the source rows is read (sealed under AddressSanitizer),
// and a negative height converts the source read bottom-up.
TEST_P(RgbSourceGeometry, WritesExactlyTheConvertedPixels) {
  const Cell cell = GetParam();
  const PixelConvPair* table = TierTable(0);
  ASSERT_NE(table[cell.Entry()].Plain, nullptr);
  EXPECT_EQ(table[cell.Entry()].Deint, nullptr);
  Rng rng(cell.Entry());
  for (uint32_t width : kWidths) {
    for (uint32_t rows : {0u, 1u, 2u, 3u, 5u, 6u}) {
      SCOPED_TRACE(::testing::Message() << "width " << width << " rows " << rows);
      const uint32_t bytes = width * cell.SrcBytes();
      GuardedPlane src(bytes, rows, RandomStride(rng, bytes ? bytes : 1));
      src.Randomize(rng);
      GuardedPlane flipped(bytes, rows, src.Stride());
      FlipRows(flipped, src);
      const Written w = WrittenBy(cell, width, rows);
      const uint32_t dstPad = rng() % 9;
      std::vector<uint8_t> first;
      for (int pass = 0; pass < 4; ++pass) {
        const bool negative = pass >= 2;
        const uint8_t fill = pass % 2 ? 0x00 : 0xFF;
        Output out(cell, width, rows, dstPad);
        out.Fill(fill);
        ConvertCell(table, cell, out, negative ? flipped : src, width,
                    negative ? -static_cast<int32_t>(rows) : static_cast<int32_t>(rows));
        EXPECT_EQ(OutsideDiff(out.y, w.lumaBytes, w.lumaRows, fill), "");
        EXPECT_EQ(OutsideDiff(out.u, w.chromaBytes, w.chromaRows, fill), "");
        EXPECT_EQ(OutsideDiff(out.v, w.chromaBytes, w.chromaRows, fill), "");
        std::vector<uint8_t> got = Bytes(out.y, w.lumaBytes, w.lumaRows);
        for (const GuardedPlane* p : {&out.u, &out.v}) {
          const std::vector<uint8_t> c = Bytes(*p, w.chromaBytes, w.chromaRows);
          got.insert(got.end(), c.begin(), c.end());
        }
        if (pass == 0)
          first = got;
        else
          EXPECT_EQ(got, first) << "pass " << pass;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AllCells, RgbSourceGeometry, ::testing::ValuesIn(AllCells()),
                         [](const ::testing::TestParamInfo<Cell>& info) {
                           return info.param.Name();
                         });

// ---- Vector tiers against the portable kernels -------------------------------------

class RgbSourceTiers : public TierTest {};

// The kernel each tier installs in the two planar entries.
TEST_P(RgbSourceTiers, InstallTheirPlanarKernels) {
  const uint32_t flags = GetParam().flags;
  const PixelConvPair* table = TierTable(flags);
  const PackedToPlanarFn rgb32 = flags & CPUF_SSE2  ? ConvRGB32ToPlanar420_SSE2
                                 : flags & CPUF_MMX ? ConvRGB32ToPlanar420_MMX
                                                    : ConvRGB32ToPlanar420_C;
  const PackedToPlanarFn rgb24 = flags & CPUF_SSE2  ? ConvRGB24ToPlanar420_SSE2
                                 : flags & CPUF_MMX ? ConvRGB24ToPlanar420_MMX
                                                    : ConvRGB24ToPlanar420_C;
  EXPECT_EQ(table[PCT_RGB32_TO_PLANAR420].PlainAs<PackedToPlanarFn>(), rgb32);
  EXPECT_EQ(table[PCT_RGB24_TO_PLANAR420].PlainAs<PackedToPlanarFn>(), rgb24);
}

// RGB32 and RGB24 to Planar420 give the portable bytes on every tier. The
// source rows are sealed (nothing between or around them readable under
// AddressSanitizer), strides are often exactly the row, and both
// orientations run, so the wide loads at the end of every row, and of the
// buffer whichever row pair comes last, are checked.
TEST_P(RgbSourceTiers, PlanarKernelsMatchPortable) {
  const PixelConvPair* table = TierTable(GetParam().flags);
  const PixelConvPair* portable = TierTable(0);
  Rng rng(2109);
  std::vector<uint32_t> widths(std::begin(kWidths), std::end(kWidths));
  for (uint32_t w = 3; w <= 40; ++w) widths.push_back(w);
  for (int i = 0; i < 8; ++i) widths.push_back(41 + rng() % 300);
  for (uint32_t row : {0u, 1u}) {
    const Cell cell{row, 0};
    for (uint32_t width : widths) {
      for (int32_t height : {0, 1, 2, 3, 5, 8, -1, -2, -5, -8}) {
        SCOPED_TRACE(::testing::Message()
                     << cell.Name() << " width " << width << " height " << height);
        const uint32_t rows = Abs(height), bytes = width * cell.SrcBytes();
        GuardedPlane src(bytes, rows,
                         rng() % 2 && bytes ? bytes : RandomStride(rng, bytes ? bytes : 1));
        src.Randomize(rng);
        const uint32_t pad = rng() % 5;
        Output want(cell, width, rows, pad), got(cell, width, rows, pad);
        want.Randomize(rng);
        got.CopyFrom(want);
        ConvertCell(portable, cell, want, src, width, height);
        ConvertCell(table, cell, got, src, width, height);
        ASSERT_EQ(got.Diff(want), "");
      }
    }
  }
}

// At an odd width the last pixel is not converted, and not read either: the
// rows are sealed to their whole pixel pairs (the last pixel lies in the
// padding, poisoned under AddressSanitizer), the strides whole pixels.
TEST_P(RgbSourceTiers, OddLastPixelIsNotRead) {
  const PixelConvPair* table = TierTable(GetParam().flags);
  const PixelConvPair* portable = TierTable(0);
  Rng rng(2204);
  for (const Cell& cell : AllCells()) {
    if (cell.Kind() == Dst::kRgb) continue;  // every pixel of those is converted
    for (uint32_t width : {3u, 5u, 9u, 17u, 33u, 63u}) {
      for (int32_t height : {2, 4, -2, -4}) {
        SCOPED_TRACE(::testing::Message() << cell.Name() << " width " << width << " height " << height);
        const uint32_t rows = Abs(height), pixel = cell.SrcBytes();
        GuardedPlane src(pixel * (width - 1), rows, static_cast<int32_t>(pixel * width));
        src.Randomize(rng);
        Output want(cell, width, rows, 0), got(cell, width, rows, 0);
        want.Randomize(rng);
        got.CopyFrom(want);
        ConvertCell(portable, cell, want, src, width, height);
        ConvertCell(table, cell, got, src, width, height);
        ASSERT_EQ(got.Diff(want), "");
      }
    }
  }
}

// The fourth byte of an RGB32 pixel has no effect on any result.
TEST_P(RgbSourceTiers, FourthByteOfRgb32IsNotRead) {
  const PixelConvPair* table = TierTable(GetParam().flags);
  Rng rng(2203);
  const uint32_t width = 37, rows = 6;
  GuardedPlane noisy(4 * width, rows, 4 * width), clean(4 * width, rows, 4 * width);
  noisy.Randomize(rng);
  clean.CopyFrom(noisy);
  for (uint32_t r = 0; r < rows; ++r)
    for (uint32_t x = 0; x < width; ++x) clean.Row(r)[4 * x + 3] = 0;
  for (const Cell& cell : AllCells()) {
    if (cell.row != 0) continue;
    Output a(cell, width, rows, 0), b(cell, width, rows, 0);
    ConvertCell(table, cell, a, noisy, width, rows);
    ConvertCell(table, cell, b, clean, width, rows);
    EXPECT_EQ(a.Diff(b), "") << cell.Name();
  }
}

INSTANTIATE_TEST_SUITE_P(Tiers, RgbSourceTiers, ::testing::ValuesIn(kTiers), TierName);

}  // namespace
