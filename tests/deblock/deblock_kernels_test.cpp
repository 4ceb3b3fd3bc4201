// The deblocker's kernels: worked examples, and every SSE2 kernel against
// its portable twin on random sizes, pitches and quantisers, with guard bytes
// around exact-size planes.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "deblock/deblock_pictures.h"
#include "filters/deblock/deblock_kernels.h"
#include "filters/deblock/deblock_slice.h"
#include "frames/frame_helpers.h"

namespace {

using namespace TalZorvex;
using zvframes::GuardedPlane;

using Line = std::vector<int>;

// Ten samples s0..s9 written along a row of each of `lines` rows (vertical
// edge) or down each of `lines` columns (horizontal edge).
struct EdgePicture {
  // When Horizontal is set a line is a column of a picture 8 wide and 10 high, so Lines may not
  // exceed 8; otherwise it is a row of 10 samples. The buffer has no spare bytes in either layout.
  bool Horizontal;
  int Lines;
  std::vector<uint8_t> P;
  ptrdiff_t Pitch;

  EdgePicture(const Line& s, bool horizontal, int lines)
      : Horizontal(horizontal), Lines(lines), P(horizontal ? 10 * 8 : lines * 10),
        Pitch(horizontal ? 8 : 10) {
    for (int l = 0; l < lines; ++l) {
      for (int k = 0; k < 10; ++k) At(l, k) = uint8_t(s[k]);
    }
  }
  // Sample k of a line is one pitch further down for a horizontal edge and one byte further right
  // for a vertical one: At(3, 5) is byte 5 * 8 + 3 = 43 or 3 * 10 + 5 = 35.
  uint8_t& At(int line, int k) { return Horizontal ? P[k * Pitch + line] : P[line * Pitch + k]; }
  Line Samples(int line) {
    Line out;
    for (int k = 0; k < 10; ++k) out.push_back(At(line, k));
    return out;
  }
};

// The block edge lies between s4 and s5, so each side has five samples.
const Line kStep4 = {100, 100, 100, 100, 100, 104, 104, 104, 104, 104};
const Line kStep8 = {100, 100, 100, 100, 100, 108, 108, 108, 108, 108};

struct EdgeCase {
  const char* name;
  Line in;
  bool horizontal;
  int qp;
  Line out;
};

// The whole segment through its classifier and the mode it picks.
Line FilterSegment(const Line& in, bool horizontal, int qp) {
  // The kernels take four rows at a time for a vertical edge and eight columns for a horizontal
  // one, and the picture is made exactly that large.
  EdgePicture pic(in, horizontal, horizontal ? 8 : 4);
  uint8_t* s0 = pic.P.data();
  if (!horizontal) {
    const int mode = ClassifyEdgeV_C(s0, pic.Pitch);
    // A segment classed as DC that fails the range check is left alone and does not fall back to
    // the default mode: the step of 4 is smoothed at QP 3 and comes back untouched at QP 2.
    if (mode == EDGE_DC && DcModeCheckV_C(s0, pic.Pitch, qp)) DcModeFilterV_C(s0, pic.Pitch, qp);
    if (mode == EDGE_DEFAULT) DefaultModeV_C(s0, pic.Pitch, qp);
  } else {
    const int mode = ClassifyEdgeH_C(s0, pic.Pitch);
    if (mode == EDGE_DC && DcModeCheckH_C(s0, pic.Pitch, qp)) {
      // The filter writes into the picture, so the padding and the rows s1 to s8 are copied out
      // first; taken later, they would mix filtered samples with unfiltered ones.
      int16_t outer[2][8], lines[8][8];
      DcModePadH_C(s0, pic.Pitch, qp, outer);
      for (int k = 0; k < 8; ++k) {
        for (int c = 0; c < 8; ++c) lines[k][c] = s0[(k + 1) * pic.Pitch + c];
      }
      DcModeFilterH_C(lines, outer, s0, pic.Pitch);
    }
    if (mode == EDGE_DEFAULT) DefaultModeH_C(s0, pic.Pitch, qp);
  }
  for (int l = 1; l < pic.Lines; ++l) EXPECT_EQ(pic.Samples(l), pic.Samples(0)) << "line " << l;
  return pic.Samples(0);
}

TEST(DeblockEdgeExamples, SegmentsThroughTheirClassifier) {
  // The first two cases expect the same ten values, since the direction of the edge must not
  // change the result.
  const EdgeCase cases[] = {
      {"step of 4, DC mode", kStep4, false, 3, {100, 100, 101, 101, 102, 103, 103, 104, 104, 104}},
      {"step of 4 across rows", kStep4, true, 3, {100, 100, 101, 101, 102, 103, 103, 104, 104, 104}},
      {"step of 4 at QP 2 fails the range test", kStep4, false, 2, kStep4},
      {"QP 0 changes nothing", kStep4, true, 0, kStep4},
      {"flat segment stays flat", Line(10, 77), false, 1, Line(10, 77)},
      {"busy segment is left", {0, 50, 0, 50, 0, 50, 0, 50, 0, 50}, true, 31,
       {0, 50, 0, 50, 0, 50, 0, 50, 0, 50}},
  };
  for (const EdgeCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FilterSegment(c.in, c.horizontal, c.qp), c.out);
  }
}

TEST(DeblockEdgeExamples, DefaultModeAlone) {
  // At QP 10 the limit on |a0| is 80, and 24 lies below it, so the step is filtered. Only the two
  // samples at the edge move, 100 to 102 and 108 to 106, which halves the step from 8 to 4.
  const EdgeCase cases[] = {
      {"step of 8 at QP 10", kStep8, false, 10, {100, 100, 100, 100, 102, 106, 108, 108, 108, 108}},
      {"step of 8 across rows", kStep8, true, 10, {100, 100, 100, 100, 102, 106, 108, 108, 108, 108}},
      {"step of 1: d is 0", {100, 100, 100, 100, 101, 100, 100, 100, 100, 100}, false, 10,
       {100, 100, 100, 100, 101, 100, 100, 100, 100, 100}},
      {"|a0| at 8 QP is left", kStep8, false, 3, kStep8},  // a0 = 24 = 8 x 3
  };
  for (const EdgeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The filter is called directly, so the result does not depend on which mode the classifier
    // would choose for these lines.
    EdgePicture pic(c.in, c.horizontal, c.horizontal ? 8 : 4);
    if (c.horizontal) {
      DefaultModeH_C(pic.P.data(), pic.Pitch, c.qp);
    } else {
      DefaultModeV_C(pic.P.data(), pic.Pitch, c.qp);
    }
    EXPECT_EQ(pic.Samples(0), c.out);
  }
}

TEST(DeblockEdgeExamples, QuantiserLookup) {
  // There is one entry per 16x16 macroblock, three to a row, so the index is row / 16 * 3 + x /
  // 16. Row 16 and x 32 give index 5, whose entry 13 scales to 13 * 31 / 51 = 7.
  const uint8_t table[] = {51, 17, 1, 0, 200, 13, 18, 26, 49};
  struct {
    bool range51;
    uint32_t row, x;
    int qp;
  } const cases[] = {
      {true, 0, 0, 31}, {true, 0, 16, 10}, {true, 0, 47, 0}, {false, 0, 16, 17},
      {false, 16, 0, 0},     // row 1 entry 0 (table index 3)
      {false, 16, 16, 200},  // index 4
      // 31/51 truncated: a scale of 31/50 would give 8, 11, 16 and 30.
      {true, 16, 32, 7},
      {true, 32, 0, 10},
      {true, 32, 16, 15},
      {true, 32, 32, 29},
      {false, 48, 0, 0},  // index 9: past the table
      {false, 4000, 0, 0},
  };
  for (const auto& c : cases) {
    QpLookup q;
    q.Table = table;
    // Size bounds the lookup: row 48 would need index 9 of a table of nine entries and yields 0,
    // which the filters treat as no filtering.
    q.Size = sizeof table;
    q.MbWidth = 3;
    q.Range51 = c.range51;
    EXPECT_EQ(q.Qp(c.row, c.x), c.qp) << c.row << "," << c.x;
  }
}

TEST(DeblockFixedExamples, Lines) {
  const struct {
    // The edge lies between the fourth and fifth sample. A step of 5 is spread over the line,
    // while a step of 21 is too large to be a coding artefact and stays as it is.
    Line in, out;
  } cases[] = {
      {{100, 100, 100, 100, 105, 105, 105, 105}, {100, 101, 101, 102, 103, 104, 104, 105}},
      {{100, 102, 100, 102, 110, 110, 110, 110}, {101, 102, 102, 104, 108, 109, 109, 110}},
      {{100, 100, 100, 100, 121, 121, 121, 121}, {100, 100, 100, 100, 121, 121, 121, 121}},
      {Line(8, 90), Line(8, 90)},
  };
  for (const auto& c : cases) {
    // A step of 1 walks along a row, and a step of 5 walks down a column of a picture with pitch
    // 5.
    for (ptrdiff_t step : {1, 5}) {
      std::vector<uint8_t> p(8 * step);
      for (int k = 0; k < 8; ++k) p[k * step] = uint8_t(c.in[k]);
      FixedFilterLine_C(p.data(), step);
      Line got;
      for (int k = 0; k < 8; ++k) got.push_back(p[k * step]);
      EXPECT_EQ(got, c.out);
    }
  }
}

// A picture whose every horizontal-edge line is the first example's line:
// which columns change tells where each pass starts.
TEST(DeblockFixedExamples, StartOffsets) {
  const int w = 32, rows = 16;
  for (uint32_t offset : {4u, 8u}) {
    for (int tier = 0; tier < 2; ++tier) {
      std::vector<uint8_t> p(w * rows);
      for (int y = 0; y < rows; ++y) std::memset(&p[y * w], y < 8 ? 100 : 105, w);
      (tier ? DeblockFixedRows_SSE2 : DeblockFixedRows_C)(p.data(), w, rows, w, offset);
      for (int x = 0; x < w; ++x) {
        // Both offsets filter 24 of the 32 columns: 4 to 27 or 8 to 31.
        const bool filtered = x >= int(offset) && x < int(offset) + 24;
        // The edge between rows 7 and 8 has its eight samples in rows 4 to 11. Row 5 is the second
        // of them, which the first example turns from 100 into 101.
        EXPECT_EQ(p[5 * w + x], filtered ? 101 : 100) << "offset " << offset << " x " << x;
      }
    }
  }
}

TEST(DeblockFixedExamples, TooSmallForAnEdge) {
  // One side of 15 is enough to stop both passes, however long the other side is.
  for (auto size : {std::pair{15, 64}, std::pair{64, 15}}) {
    std::vector<uint8_t> p(size_t(size.first) * size.second);
    zvdeblock::FillBlocky(p.data(), size.first, size.first, size.second, 3);
    const auto before = p;
    DeblockFixedRows_C(p.data(), size.first, size.second, size.first, 4);
    DeblockFixedCols_C(p.data(), size.first, size.second, size.first, 4);
    EXPECT_EQ(p, before);
  }
}

TEST(DeringExamples, Blocks) {
  const int w = 24, rows = 24;
  auto dering = [&](std::vector<uint8_t> src, uint8_t qp) {
    // The output starts as a copy of source rows 8 to 15, so a block the filter skips compares
    // equal to its source.
    std::vector<uint8_t> dst(src.begin() + 8 * w, src.begin() + 16 * w);
    // The 24 rows span two macroblock rows, so the table holds the same QP twice.
    const uint8_t table[] = {qp, qp};
    QpLookup q;
    q.Table = table;
    q.Size = 2;
    q.MbWidth = 1;
    DeringBlocks_C(src.data(), w, dst.data(), w, w, 8, 16, q);
    // Dropping the first 8 bytes puts the block at columns 8 to 15 at the start of each stretch of
    // w entries; block() cuts the source at the same place so that the indexes agree.
    return std::vector<uint8_t>(dst.begin() + 8, dst.end());
  };
  auto block = [&](const std::vector<uint8_t>& src) {
    return std::vector<uint8_t>(src.begin() + 8 * w + 8, src.begin() + 16 * w);
  };
  std::vector<uint8_t> flat(w * rows, 90);
  EXPECT_EQ(dering(flat, 20), block(flat));
  // A gentle ramp, all above the mid-level in its right half: smoothed
  // there, by at most QP / 2, and never at QP 1.
  std::vector<uint8_t> ramp(w * rows);
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < w; ++x) ramp[y * w + x] = uint8_t(60 + ((x * 7 + y * 3) % 9) * (x > 12 ? 3 : 1));
  }
  EXPECT_EQ(dering(ramp, 1), block(ramp));
  const auto smoothed = dering(ramp, 4);
  EXPECT_NE(smoothed, block(ramp));
  for (size_t i = 0; i < smoothed.size(); ++i) {
    // Only the first 8 of every 24 entries belong to the block; the others are its neighbours to
    // the right and, from the next row, to the left.
    if (i % w >= 8) continue;
    EXPECT_LE(std::abs(int(smoothed[i]) - int(block(ramp)[i])), 2);
  }
  // A strong edge through the block: the samples beside it keep their values.
  std::vector<uint8_t> edge(w * rows);
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < w; ++x) edge[y * w + x] = x < 12 ? 20 : 220;
  }
  const auto kept = dering(edge, 31);
  for (int i = 0; i < 8; ++i) {
    // Entries 3 and 4 are columns 11 and 12, the last dark and the first bright one. Averaging
    // across the edge would pull them together even at QP 31.
    EXPECT_EQ(kept[i * w + 3], 20);
    EXPECT_EQ(kept[i * w + 4], 220);
  }
}

// ---------------------------------------------------------------------------
// SSE2 against portable.

struct Sizes {
  int width;
  ptrdiff_t pitch;
  int rows;
};

// The width runs from 1 to maxWidth, so pictures narrower than a block occur too. About a third of
// the pitches equal the width, and the rest add 0 to 23 bytes of padding.
Sizes RandomSizes(std::mt19937& rng, int maxWidth, int rows) {
  const int width = 1 + int(rng() % maxWidth);
  return {width, width + ptrdiff_t(rng() % 3 == 0 ? 0 : rng() % 24), rows};
}

// The lookup points into the caller's table, so the table has to outlive it and must not be
// resized while it is in use.
QpLookup RandomLookup(std::mt19937& rng, std::vector<uint8_t>& table, int width, int rows) {
  const bool range51 = rng() % 2;
  const uint32_t mbWidth = width / 16;
  // Columns round down and rows round up: 40x32 needs 2 * 2 = 4 entries and gets either 5 or only
  // 2. Below a width of 16 the need is 0, and the one extra entry keeps that table from being
  // empty.
  const size_t need = size_t(mbWidth) * ((rows + 15) / 16);
  // Sometimes too short, so that lookups fall outside it.
  table = zvdeblock::RandomTable(rng() % 4 == 0 ? need / 2 : need + 1, range51 ? 51 : 31, rng());
  QpLookup q;
  q.Table = table.data();
  q.Size = uint32_t(table.size());
  q.MbWidth = mbWidth;
  q.Range51 = range51;
  return q;
}

// Runs the portable and the SSE2 form of one kernel on the same guarded
// picture and compares every byte, guards included.
template <typename Run>
void CompareTiers(const Sizes& s, uint32_t seed, Run run) {
  GuardedPlane c(uint32_t(s.pitch), uint32_t(s.rows)), v(uint32_t(s.pitch), uint32_t(s.rows));
  // The fill covers the full pitch and not just the width, so a kernel that writes into the row
  // padding shows up in the comparison.
  zvdeblock::FillBlocky(c.data(), s.pitch, int(s.pitch), s.rows, seed);
  std::memcpy(v.data(), c.data(), c.size());
  // The callable runs once per tier and has to do the same work both times, so anything random
  // must be drawn before it is passed in.
  run(c.data(), kDeblockKernels_C);
  run(v.data(), kDeblockKernels_SSE2);
  ASSERT_TRUE(c.GuardsIntact());
  ASSERT_TRUE(v.GuardsIntact());
  ASSERT_EQ(0, std::memcmp(c.data(), v.data(), c.size())) << s.width << "x" << s.rows << " pitch "
                                                          << s.pitch << " seed " << seed;
}

TEST(DeblockTiers, EdgeKernels) {
  std::mt19937 rng(11);
  for (int i = 0; i < 300; ++i) {
    const Sizes s = RandomSizes(rng, 120, 32);
    std::vector<uint8_t> table;
    const QpLookup q = RandomLookup(rng, table, s.width, s.rows);
    const uint32_t seed = rng();
    CompareTiers(s, seed, [&](uint8_t* p, const DeblockKernels& k) {
      // Vertical edges go first and the horizontal ones work on their output, so a difference in
      // the first pass also reaches the second.
      for (int y = 0; y + 4 <= s.rows; y += 4) k.VerticalEdges(p + y * s.pitch, s.width, s.pitch, q, y);
      // An edge at row e needs five rows from there down, which the bound ensures; with 32 rows
      // the edges are at 8, 16 and 24.
      for (int e = 8; e + 5 <= s.rows; e += 8) k.HorizontalEdge(p + e * s.pitch, s.width, s.pitch, q, e);
    });
  }
}

TEST(DeblockTiers, FixedKernels) {
  std::mt19937 rng(12);
  for (int i = 0; i < 300; ++i) {
    // Heights from 1 to 64 include pictures too small to have an edge, where both tiers must leave
    // everything alone.
    const Sizes s = RandomSizes(rng, 120, 1 + int(rng() % 64));
    const uint32_t offset = rng() % 2 ? 4 : 8;
    const uint32_t seed = rng();
    CompareTiers(s, seed, [&](uint8_t* p, const DeblockKernels& k) {
      k.FixedRows(p, s.width, s.rows, s.pitch, offset);
      k.FixedCols(p, s.width, s.rows, s.pitch, offset);
    });
  }
}

TEST(DeblockTiers, Dering) {
  std::mt19937 rng(13);
  for (int i = 0; i < 300; ++i) {
    const Sizes s = RandomSizes(rng, 120, 8 * int(3 + rng() % 5));
    std::vector<uint8_t> table;
    const QpLookup q = RandomLookup(rng, table, s.width, s.rows);
    // Eight rows at the top and bottom are kept out of the band, so that the filter finds real
    // neighbours above and below each block it works on.
    const uint32_t begin = 8, end = uint32_t(s.rows) - 8;
    GuardedPlane src(uint32_t(s.pitch), uint32_t(s.rows));
    zvdeblock::FillBlocky(src.data(), s.pitch, int(s.pitch), s.rows, rng());
    const uint32_t outPitch = uint32_t(s.width) + rng() % 8;
    // The outputs hold only the band, so their row 0 is source row 8. Both start with the same
    // fill, which makes bytes that neither tier writes compare equal.
    GuardedPlane c(outPitch, end - begin, 7), v(outPitch, end - begin, 7);
    DeringBlocks_C(src.data(), s.pitch, c.data(), outPitch, s.width, begin, end, q);
    DeringBlocks_SSE2(src.data(), s.pitch, v.data(), outPitch, s.width, begin, end, q);
    ASSERT_TRUE(c.GuardsIntact() && v.GuardsIntact());
    ASSERT_EQ(0, std::memcmp(c.data(), v.data(), c.size())) << s.width << "x" << s.rows;
  }
}

// Whole bands through the driver, every level of the table path and both
// fixed offsets.
TEST(DeblockTiers, Slices) {
  std::mt19937 rng(14);
  for (int i = 0; i < 60; ++i) {
    const Sizes s = RandomSizes(rng, 200, 8 + int(rng() % 80));
    std::vector<uint8_t> table;
    const QpLookup q = RandomLookup(rng, table, s.width, s.rows);
    // The band covers whole blocks only: 87 rows become 80. The height is at least 8, so the band
    // is never empty.
    const uint32_t rows8 = uint32_t(s.rows) & ~7u;
    for (uint32_t flags : {0x10u, 0x3u, 0x13u}) {
      CompareTiers(s, rng(), [&](uint8_t* p, const DeblockKernels& k) {
        const DeblockBand band = {p, s.pitch, s.width, 0, rows8, rows8};
        // Each tier gets its own scratch, so nothing carries over from one run to the other; the
        // extra byte keeps the vector non-empty when no scratch is needed.
        std::vector<uint8_t> scratch(DeringScratchBytes(band, s.pitch) + 1);
        DeblockSlice(k, band, q, flags, scratch.data(), s.pitch, [] { return true; });
      });
    }
    for (uint32_t offset : {4u, 8u}) {
      CompareTiers(s, rng(), [&](uint8_t* p, const DeblockKernels& k) {
        DeblockFixed(k, DeblockBand{p, s.pitch, s.width, 0, rows8, rows8}, offset, [] { return true; });
      });
    }
  }
}

}  // namespace
