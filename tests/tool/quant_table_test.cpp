// The decoder's quantiser blocks in the engine's table: its grid of whole
// macroblocks and its scales.
#include "quant_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace zvtool {
namespace {

// One 16x16 block per macroblock over the decoder's grid, rounded up, each
// with the quantiser qp(x, y).
template <typename Qp>
std::vector<QuantBlock> DecoderGrid(uint32_t width, uint32_t height, Qp qp) {
  std::vector<QuantBlock> blocks;
  for (int32_t y = 0; y < static_cast<int32_t>(height + 15) / 16; ++y)
    for (int32_t x = 0; x < static_cast<int32_t>(width + 15) / 16; ++x) blocks.push_back({x * 16, y * 16, 16, 16, qp(x, y)});
  return blocks;
}

TEST(QuantTable, WholeMacroblocksRowByRow) {
  const struct {
    uint32_t width, height, mb_width, mb_height;
  } sizes[] = {{1920, 1080, 120, 67}, {184, 136, 11, 8}, {176, 144, 11, 9}, {64, 32, 4, 2}, {70, 46, 4, 2}};
  for (const auto& s : sizes) {
    SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
    const auto qp = [](int32_t x, int32_t y) { return (x * 3 + y * 7) % 52; };
    const std::vector<QuantBlock> blocks = DecoderGrid(s.width, s.height, qp);
    QuantTable table;
    BuildQuantTable(DecoderScale::kH264, blocks.data(), blocks.size(), s.width, s.height, &table);
    EXPECT_EQ(table.kind, kTableKindH264);
    EXPECT_EQ(table.mb_width, s.mb_width);
    EXPECT_EQ(table.mb_height, s.mb_height);
    ASSERT_EQ(table.entries.size(), size_t{s.mb_width} * s.mb_height);
    for (uint32_t y = 0; y < s.mb_height; ++y)
      for (uint32_t x = 0; x < s.mb_width; ++x)
        ASSERT_EQ(table.entries[y * s.mb_width + x], qp(x, y)) << "macroblock " << x << "," << y;
  }
}

TEST(QuantTable, ScalesOfTheTwoFamilies) {
  const struct {
    DecoderScale scale;
    int32_t stored;
    uint8_t entry;
  } cases[] = {
      // H.264's QP as it is, within 0..51 (deeper video goes below 0).
      {DecoderScale::kH264, 0, 0},   {DecoderScale::kH264, 26, 26}, {DecoderScale::kH264, 51, 51},
      {DecoderScale::kH264, -12, 0}, {DecoderScale::kH264, 60, 51},
      // The MPEG family stores twice the 1..31 scale; the finest non-linear
      // MPEG-2 steps round up, its coarsest end at 31.
      {DecoderScale::kMpeg2, 2, 1},  {DecoderScale::kMpeg2, 48, 24}, {DecoderScale::kMpeg2, 62, 31},
      {DecoderScale::kMpeg2, 1, 1},  {DecoderScale::kMpeg2, 3, 2},   {DecoderScale::kMpeg2, 112, 31},
      {DecoderScale::kMpeg2, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    const QuantBlock block{0, 0, 16, 16, c.stored};
    QuantTable table;
    BuildQuantTable(c.scale, &block, 1, 64, 32, &table);
    EXPECT_EQ(table.kind, c.scale == DecoderScale::kH264 ? kTableKindH264 : kTableKindMpeg);
    EXPECT_EQ(table.entries, std::vector<uint8_t>({c.entry, 0, 0, 0, 0, 0, 0, 0}));
  }
}

// Blocks of other sizes cover the macroblocks whose top-left pixel they
// hold; blocks outside the grid or empty ones change nothing.
TEST(QuantTable, BlocksOfOtherSizes) {
  const std::vector<QuantBlock> blocks = {
      {0, 0, 32, 32, 20}, {32, 0, 8, 8, 30}, {40, 0, 24, 16, 40}, {-16, 16, 48, 16, 50},
      {64, 0, 16, 16, 10}, {0, 32, 64, 16, 12}, {16, 16, 0, 16, 14},
  };
  QuantTable table;
  BuildQuantTable(DecoderScale::kH264, blocks.data(), blocks.size(), 64, 32, &table);
  EXPECT_EQ(table.entries, std::vector<uint8_t>({20, 20, 30, 40, 50, 50, 0, 0}));
}

}  // namespace
}  // namespace zvtool
