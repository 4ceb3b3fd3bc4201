// The conversions from RGB32 and RGB24 against libyuv, an independent
// implementation of the same BT.601 limited-range equations. libyuv rounds
// where these kernels floor, so Y, U and V may differ by one; the RGB
// repackings are exact.
#include <gtest/gtest.h>
#include <libyuv.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "pixconv/pixconv_check.h"
#include "pixconv/rgb_source_test_util.h"

using namespace pixconv_check;
using namespace rgb_source_check;

namespace {

// Compares bytes first, first + step and so on in each row, so one call can pick a component out
// of packed data. The bytes widen to int before subtracting, so a negative difference reaches abs
// intact.
int MaxDifference(const GuardedPlane& a, const GuardedPlane& b, uint32_t bytes, uint32_t rows,
                  uint32_t first = 0, uint32_t step = 1) {
  int worst = 0;
  for (uint32_t r = 0; r < rows; ++r)
    for (uint32_t x = first; x < bytes; x += step)
      worst = std::max(worst, std::abs(a.Row(r)[x] - b.Row(r)[x]));
  return worst;
}

// Noise and smooth ramps, on the table of this processor's best tier. The
// largest differences are recorded as test properties.
TEST(RgbSourceLibyuv, YuvWithinOneOfLibyuv) {
  Rng rng(3);
  // The mask drops other detected features, leaving the flag bits named here to choose the
  // kernels.
  const PixelConvPair* table = TierTable(DetectCpuFeatures() & (CPUF_MMX | CPUF_SSE | CPUF_SSE2));
  // Both even, so each of the 159 x 21 chroma samples has a full 2 x 2 block of pixels.
  const uint32_t width = 318, rows = 42;
  int worst[3][3] = {};  // ARGBToI420, RGB24ToI420, ARGBToYUY2 by Y, U, V
  for (int image = 0; image < 6; ++image) {
    for (uint32_t row : {0u, 1u}) {
      const uint32_t bytes = width * kRowBytesPerPixel[row];
      GuardedPlane src(bytes, rows, static_cast<int32_t>(bytes + 4));
      src.Randomize(rng);
      // Odd images replace the noise with ramps that wrap at 256. In image 5 a byte in row 0 is
      // 2x, so x = 100 gives 200 and x = 128 gives 0.
      if (image % 2) {
        for (uint32_t r = 0; r < rows; ++r)
          for (uint32_t x = 0; x < bytes; ++x)
            src.Row(r)[x] = static_cast<uint8_t>((x * (image + 1) + r * 5) / 3);
      }
      Output ours(Cell{row, 0}, width, rows, 0), ref(Cell{row, 0}, width, rows, 0);
      ConvertCell(table, Cell{row, 0}, ours, src, width, rows);
      if (row == 0) {
        libyuv::ARGBToI420(src.Row0(), src.Stride(), ref.y.Row0(), ref.y.Stride(), ref.u.Row0(),
                           ref.u.Stride(), ref.v.Row0(), ref.v.Stride(), width, rows);
      } else {
        libyuv::RGB24ToI420(src.Row0(), src.Stride(), ref.y.Row0(), ref.y.Stride(), ref.u.Row0(),
                            ref.u.Stride(), ref.v.Row0(), ref.v.Stride(), width, rows);
      }
      worst[row][0] = std::max(worst[row][0], MaxDifference(ours.y, ref.y, width, rows));
      worst[row][1] = std::max(worst[row][1], MaxDifference(ours.u, ref.u, width / 2, rows / 2));
      worst[row][2] = std::max(worst[row][2], MaxDifference(ours.v, ref.v, width / 2, rows / 2));
      if (row == 0) {
        // The packed picture lies in the y plane alone, 2 * 318 = 636 bytes per row.
        Output yuy2(Cell{0, 1}, width, rows, 0), refYuy2(Cell{0, 1}, width, rows, 0);
        ConvertCell(table, Cell{0, 1}, yuy2, src, width, rows);
        libyuv::ARGBToYUY2(src.Row0(), src.Stride(), refYuy2.y.Row0(), refYuy2.y.Stride(), width,
                           rows);
        // In YUY2, luma is at bytes 0, 2, 4, U at 1, 5, 9 and V at 3, 7, 11; the last two
        // arguments, start and step, select them.
        worst[2][0] =
            std::max(worst[2][0], MaxDifference(yuy2.y, refYuy2.y, 2 * width, rows, 0, 2));
        worst[2][1] =
            std::max(worst[2][1], MaxDifference(yuy2.y, refYuy2.y, 2 * width, rows, 1, 4));
        worst[2][2] =
            std::max(worst[2][2], MaxDifference(yuy2.y, refYuy2.y, 2 * width, rows, 3, 4));
      }
    }
  }
  const char* const kNames[] = {"ARGBToI420", "RGB24ToI420", "ARGBToYUY2"};
  for (int k = 0; k < 3; ++k) {
    for (int p = 0; p < 3; ++p) {
      // Recorded whether or not the check passes, under names such as ARGBToI420_max_diff_Y, so a
      // passing run reports its margin too.
      RecordProperty(std::string(kNames[k]) + "_max_diff_" + "YUV"[p], worst[k][p]);
      EXPECT_LE(worst[k][p], 1) << kNames[k] << " "
                                << "YUV"[p];
    }
  }
}

// libyuv's fourth byte is alpha: a source with alpha 0 gives bit 15 of
// RGB555 as 0, and libyuv's RGB24ToARGB alpha is compared as 0.
TEST(RgbSourceLibyuv, RepackingsEqualLibyuv) {
  Rng rng(4);
  // Flag set 0 selects the portable kernels. The odd width below is allowed since repacking shares
  // no chroma between pixels.
  const PixelConvPair* table = TierTable(0);
  const uint32_t width = 101, rows = 7;
  GuardedPlane argb(4 * width, rows, 4 * width + 8);
  argb.Randomize(rng);
  for (uint32_t r = 0; r < rows; ++r)
    for (uint32_t x = 0; x < width; ++x) argb.Row(r)[4 * x + 3] = 0;
  // Runs one source and output pair and returns just the pixel bytes of its rows, so results
  // compare whatever the strides.
  auto ours = [&](uint32_t row, uint32_t column, const GuardedPlane& src) {
    Output out(Cell{row, column}, width, rows, 0);
    ConvertCell(table, Cell{row, column}, out, src, width, rows);
    return Bytes(out.y, width * kColumnBytesPerPixel[column], rows);
  };
  GuardedPlane rgb24(3 * width, rows, 3 * width), rgb565(2 * width, rows, 2 * width);
  GuardedPlane argb1555(2 * width, rows, 2 * width), back(4 * width, rows, 4 * width);
  // The RGB24 made here is both an expected result and the source of the later RGB24 cases. It
  // keeps B, G and R unchanged, so the RGB565 and RGB555 made from the RGB32 picture serve as
  // references for both sources.
  libyuv::ARGBToRGB24(argb.Row0(), argb.Stride(), rgb24.Row0(), rgb24.Stride(), width, rows);
  libyuv::ARGBToRGB565(argb.Row0(), argb.Stride(), rgb565.Row0(), rgb565.Stride(), width, rows);
  libyuv::ARGBToARGB1555(argb.Row0(), argb.Stride(), argb1555.Row0(), argb1555.Stride(), width,
                         rows);
  libyuv::RGB24ToARGB(rgb24.Row0(), rgb24.Stride(), back.Row0(), back.Stride(), width, rows);
  // libyuv fills alpha with 255 here, while the kernel must give 0 in that byte.
  for (uint32_t r = 0; r < rows; ++r)
    for (uint32_t x = 0; x < width; ++x) back.Row(r)[4 * x + 3] = 0;
  // Row 0 is the RGB32 source and row 1 RGB24; columns 5 to 8 are RGB32, RGB24, RGB565 and RGB555
  // output.
  EXPECT_EQ(ours(0, 6, argb), Bytes(rgb24, 3 * width, rows));
  EXPECT_EQ(ours(0, 7, argb), Bytes(rgb565, 2 * width, rows));
  EXPECT_EQ(ours(0, 8, argb), Bytes(argb1555, 2 * width, rows));
  EXPECT_EQ(ours(1, 7, rgb24), Bytes(rgb565, 2 * width, rows));
  EXPECT_EQ(ours(1, 8, rgb24), Bytes(argb1555, 2 * width, rows));
  EXPECT_EQ(ours(1, 5, rgb24), Bytes(back, 4 * width, rows));
}

}  // namespace
