// The direction table, the direction pass and the smoothing pass.
#include <gtest/gtest.h>

#include "edge_fixture.h"

namespace TalZorvex {
namespace {

// Pins down the portable direction table and direction pass, then the smoothing of both tiers,
// with small pictures whose results can be worked out by hand. Codes runs the direction pass over
// a whole picture and returns the code plane, which the edge tests compare with expected codes and
// the band test uses as its reference. The smoothing tests go through RunBands, which chains
// direction and smoothing, so a wrong code can surface there as a wrong pixel. BandWork prefills
// its planes with 0xee, so an expected 0 has to be written by the pass.
TEST(DirectionTable, Entries) {
  const uint8_t* t = Table();
  auto at = [t](int i, int j) { return t[i * 512 + j]; };
  EXPECT_EQ(at(255, 255), 0);
  for (int i = 0; i <= 510; ++i) {
    // Index 255 stands for a zero gradient on either axis; with both at zero there is no
    // direction, and the entry was checked above.
    if (i == 255) continue;
    EXPECT_EQ(at(i, 255), 1) << i;
    EXPECT_EQ(at(255, i), 16) << i;
  }
  // Relative to 255 these are (45, 45) and (-55, -55): flipping both signs keeps the code, while
  // opposite signs give 64.
  EXPECT_EQ(at(300, 300), 4);
  EXPECT_EQ(at(200, 200), 4);
  EXPECT_EQ(at(200, 300), 64);
  EXPECT_EQ(at(300, 200), 64);
  // Offsets from -255 to 255 take up indices 0 to 510, so the last row and column belong to no
  // gradient and stay 0.
  for (int k = 0; k < 512; ++k) {
    EXPECT_EQ(at(511, k), 0);
    EXPECT_EQ(at(k, 511), 0);
  }
  // The entries nearest each bin bound, within 0.02 degree on either side.
  struct Bound {
    // The angle follows from the offsets to 255. For {114, 227} they are -141 and -28, and 28 /
    // 141 = 0.1986 lies just under tan 11.25 = 0.1989, giving 1; for {69, 218}, 37 / 186 = 0.19892
    // lies just over it, giving 2. Bins are 22.5 degrees wide, and code 1 wraps around past
    // 168.75.
    int i, j;
    uint8_t code;
  } const bounds[] = {
      {114, 227, 1},  {69, 218, 2},   // 11.25
      {32, 106, 2},   {89, 144, 4},   // 33.75
      {144, 89, 4},   {106, 32, 8},   // 56.25
      {218, 69, 8},   {227, 114, 16},  // 78.75
      {227, 396, 16}, {218, 441, 32},  // 101.25
      {106, 478, 32}, {144, 421, 64},  // 123.75
      {89, 366, 64},  {32, 404, 128},  // 146.25
      {69, 292, 128}, {114, 283, 1},   // 168.75
  };
  for (const Bound& b : bounds) EXPECT_EQ(at(b.i, b.j), b.code) << b.i << "," << b.j;
}

// The codes of one Whole band over the picture.
std::vector<uint8_t> Codes(const Luma& in, uint32_t* pitchOut) {
  BandWork w(in.H, in.Pitch);
  // A window with no rows above or below, so plane row y is picture row y.
  EdgeDirection_C({in.Pixels.data(), int32_t(in.Pitch), in.W, EdgeWindow::For(int32_t(in.H), 0, 0), w.Codes.data(),
                 reinterpret_cast<int16_t*>(w.A.data()), reinterpret_cast<int16_t*>(w.B.data()), w.Pitch, Table()});
  *pitchOut = w.Pitch;
  // Rows are w.Pitch apart, the width rounded up to 16 (45 becomes 48), and the plane also holds
  // the spare rows past the picture.
  return w.Codes;
}

TEST(EdgeDirection, CodesOfSimpleEdges) {
  struct Case {
    const char* name;
    uint32_t w, h;
    std::function<uint8_t(uint32_t, uint32_t)> picture;
    std::function<uint8_t(uint32_t, uint32_t)> code;  // expected code at (x, y)
  };
  const Case cases[] = {
      {"flat", 45, 12, [](uint32_t, uint32_t) { return 90; }, [](uint32_t, uint32_t) { return 0; }},
      {"vertical step", 45, 12, [](uint32_t x, uint32_t) { return x < 10 ? 20 : 200; },
       [](uint32_t x, uint32_t) { return x == 9 || x == 10 ? 16 : 0; }},
      {"horizontal step", 45, 12, [](uint32_t, uint32_t y) { return y < 4 ? 20 : 200; },
       [](uint32_t, uint32_t y) { return y == 3 || y == 4 ? 1 : 0; }},
      // 16 levels two columns apart: a magnitude of 64 but at the first and
      // last column, where the repeated pixel halves it; 15 gives exactly 60.
      {"ramp 16", 30, 12, [](uint32_t x, uint32_t) { return 8 * x; },
       [](uint32_t x, uint32_t) { return x == 0 || x == 29 ? 0 : 16; }},
      {"ramp 15", 30, 12, [](uint32_t x, uint32_t) { return uint8_t(15 * x / 2); },
       [](uint32_t, uint32_t) { return 0; }},
  };
  for (const Case& c : cases) {
    const Luma in = Luma::From(c.w, c.h, c.picture);
    uint32_t pitch = 0;
    const std::vector<uint8_t> codes = Codes(in, &pitch);
    for (uint32_t y = 0; y < c.h; ++y) {
      for (uint32_t x = 0; x < c.w; ++x) {
        ASSERT_EQ(codes[y * pitch + x], c.code(x, y)) << c.name << " at " << x << "," << y;
      }
      // The pass must clear the columns between width and pitch as well, overwriting the 0xee
      // fill.
      for (uint32_t x = c.w; x < pitch; ++x) ASSERT_EQ(codes[y * pitch + x], 0) << c.name << " padding " << x;
    }
  }
}

TEST(EdgeDirection, DiagonalsAndInversion) {
  const Luma upLeft = Luma::From(40, 40, [](uint32_t x, uint32_t y) { return x + y < 40 ? 200 : 30; });
  const Luma upRight = Luma::From(40, 40, [](uint32_t x, uint32_t y) { return x > y ? 200 : 30; });
  const Luma inverted = Luma::From(40, 40, [](uint32_t x, uint32_t y) { return x + y < 40 ? 30 : 200; });
  uint32_t p = 0;
  const auto a = Codes(upLeft, &p), b = Codes(upRight, &p), c = Codes(inverted, &p);
  // In row 20 the brightness changes between columns 19 and 20, and the pixels on both sides of
  // the step carry the code. For upRight the change falls between 20 and 21.
  EXPECT_EQ(a[20 * p + 19], 4);
  EXPECT_EQ(a[20 * p + 20], 4);
  EXPECT_EQ(b[20 * p + 20], 64);
  EXPECT_EQ(b[20 * p + 21], 64);
  // Swapping bright and dark negates both gradients, which must leave the codes alone.
  EXPECT_EQ(a, c);
}

TEST(EdgeDirection, BandsDeliverTheCodesOfAWholeFramePass) {
  uint32_t s = 99;
  const Luma in = Luma::From(53, 96, [&s](uint32_t x, uint32_t y) {
    s = s * 1103515245u + 12345u;
    return uint8_t((x * 9 + y * 5) % 200 + (s >> 28));
  });
  uint32_t pitch = 0;
  const std::vector<uint8_t> whole = Codes(in, &pitch);
  // Bands of 32 rows: top, middle, bottom. Each window row's code is the
  // whole pass's.
  for (uint32_t top : {0u, 32u, 64u}) {
    const uint32_t bottom = top + 32;
    const EdgeWindow window = EdgeWindow::For(32, int32_t(top), int32_t(in.H - bottom));
    BandWork w(32, in.Pitch);
    EdgeDirection_C({in.Pixels.data() + top * in.Pitch, int32_t(in.Pitch), in.W, window, w.Codes.data(),
                   reinterpret_cast<int16_t*>(w.A.data()), reinterpret_cast<int16_t*>(w.B.data()), w.Pitch,
                   Table()});
    // Each side that borders another band adds 8 rows of context: 40 code rows for the top and
    // bottom bands, 48 for the middle one.
    EXPECT_EQ(window.CodeRows(), 32 + (top ? 8 : 0) + (bottom < in.H ? 8 : 0));
    // Plane row 0 is band row -Above. In the middle band y = -8 maps to picture row 32 - 8 = 24;
    // the unsigned sum wraps to the right row because y is negative only when top is at least 32.
    for (int32_t y = -window.Above; y < 32 + window.Below; ++y)
      for (uint32_t x = 0; x < in.W; ++x)
        ASSERT_EQ(w.Codes[(y + window.Above) * w.Pitch + x], whole[(top + y) * pitch + x])
            << "band " << top << " row " << y << " col " << x;
  }
}

TEST(EdgeSmooth, StaircaseOfContrast40IsSmoothedAtSixPixels) {
  for (const EdgeTier& tier : kEdgeTiers)
    for (bool widen : {false, true}) {
      const Luma in = Luma::From(16, 10, [](uint32_t x, uint32_t y) { return x < 5 + y / 2 ? 140 : 100; });
      const Luma out = RunBands(in, 1, widen, tier);
      std::vector<std::tuple<uint32_t, uint32_t, int>> changed;
      for (uint32_t y = 0; y < 10; ++y)
        for (uint32_t x = 0; x < 16; ++x)
          if (out.At(x, y) != in.At(x, y)) changed.emplace_back(y, x, out.At(x, y));
      // Row 2, column 5 is 140 with a neighbour mean of 120, and halfway between them is 130; the
      // dark pixel at row 3, column 6 moves from 100 to 110 the same way. No pixel of the two rows
      // at either border may change. The order is the row-by-row order of the scan above.
      const std::vector<std::tuple<uint32_t, uint32_t, int>> expected = {
          {2, 5, 130}, {3, 6, 110}, {4, 6, 130}, {5, 7, 110}, {6, 7, 130}, {7, 8, 110}};
      EXPECT_EQ(changed, expected) << tier.Name << ", widen " << widen;
    }
  // Here the neighbour mean is 115, which is 85 away from both 200 and 30 and so beyond the limit
  // of 50 up to which a pixel is blended.
  const Luma hard = Luma::From(16, 10, [](uint32_t x, uint32_t y) { return x < 5 + y / 2 ? 200 : 30; });
  EXPECT_EQ(RunBands(hard, 1, true).Pixels, hard.Pixels);
}

TEST(EdgeSmooth, FlatPicturesStraightStepsAndTinyBandsComeThroughUnchanged) {
  // Along a straight step the neighbours equal the pixel, so even detected edges must come out
  // unchanged. The last picture has just 4 rows.
  const Luma pictures[] = {
      Luma::From(64, 48, [](uint32_t, uint32_t) { return 77; }),
      Luma::From(64, 48, [](uint32_t x, uint32_t) { return x < 30 ? 40 : 180; }),
      Luma::From(64, 48, [](uint32_t, uint32_t y) { return y < 21 ? 40 : 180; }),
      Luma::From(64, 4, [](uint32_t x, uint32_t y) { return (x + y) % 2 ? 40 : 180; }),
  };
  for (const EdgeTier& tier : kEdgeTiers)
    for (const Luma& in : pictures)
      for (bool widen : {false, true}) EXPECT_EQ(RunBands(in, 1, widen, tier).Pixels, in.Pixels) << tier.Name;
}

}  // namespace
}  // namespace TalZorvex
