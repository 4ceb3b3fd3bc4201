// YUV to RGB with the vertical blend: every tier's Deint kernels against a
// model (the source blended per column by the forms that column's tier uses,
// then converted by the plain model of yuv_to_rgb_reference.h), the blended
// samples across tiers, the worked pictures, and the heights with nothing
// to blend.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "pixconv/pixconv_check.h"
#include "pixconv/yuv_to_rgb_blend.h"
#include "pixconv/yuv_to_rgb_reference.h"

using namespace pixconv_check;
using namespace yuv_rgb_ref;

namespace {

// ---- The blend, written plainly ------------------------------------------------

// The rounded forms of the portable, SSE and SSE2 kernels, and the halving
// forms of the MMX vector steps.
int Mean(int a, int b, bool halving) { return halving ? (a >> 1) + (b >> 1) : (a + b + 1) >> 1; }
int Blend(int a, int b, int c, bool halving) {
  return halving ? (((a >> 1) + (c >> 1)) >> 1) + (b >> 1) : (((a + c + 1) >> 1) + b + 1) >> 1;
}

// What a blend kernel does besides the colour computations: its vector step
// in pixels (0 for the portable kernels) and whether those steps halve.
struct BlendTiering {
  Tiering colour;
  bool halving = false;
};

// The blended Planar420 picture: luma rows 1 to 2P - 2 blended, chroma rows
// blended with the edge rows' mean of two; nothing when P < 2.
struct Blended420 {
  Blended420(const GuardedPlane& y, const GuardedPlane& u, const GuardedPlane& v, uint32_t width,
             uint32_t rows, const BlendTiering& t)
      : y(width, rows, width ? width : 1),
        u(width / 2, rows / 2, width / 2 + 1),
        v(width / 2, rows / 2, width / 2 + 1) {
    const uint32_t pairs = rows / 2;
    for (uint32_t r = 0; r < rows; ++r) {
      for (uint32_t x = 0; x < width; ++x) {
        const bool inner = pairs >= 2 && r >= 1 && r + 1 < 2 * pairs;
        const bool halving = t.halving && InBlock(t.colour, width, x);
        this->y.Row(r)[x] = static_cast<uint8_t>(
            inner ? Blend(y.Row(r - 1)[x], y.Row(r)[x], y.Row(r + 1)[x], halving) : y.Row(r)[x]);
      }
    }
    for (auto [out, in] : {std::pair{&this->u, &u}, std::pair{&this->v, &v}}) {
      for (uint32_t j = 0; j < pairs; ++j) {
        for (uint32_t q = 0; q < width / 2; ++q) {
          const bool halving = t.halving && InBlock(t.colour, width, 2 * q);
          int c = in->Row(j)[q];
          if (pairs >= 2 && j == 0)
            c = Mean(in->Row(0)[q], in->Row(1)[q], halving);
          else if (pairs >= 2 && j + 1 == pairs)
            c = Mean(in->Row(j - 1)[q], in->Row(j)[q], halving);
          else if (pairs >= 2)
            c = Blend(in->Row(j - 1)[q], in->Row(j)[q], in->Row(j + 1)[q], halving);
          out->Row(j)[q] = static_cast<uint8_t>(c);
        }
      }
    }
  }
  GuardedPlane y, u, v;
};

// The blended packed picture in reading order (a negative height reads the
// source bottom-up): rows 1 to n - 2 blended byte by byte.
void BlendPacked(GuardedPlane& out, const GuardedPlane& src, uint32_t width, int32_t height,
                 const BlendTiering& t) {
  const uint32_t rows = Abs(height);
  auto in = [&](uint32_t r) { return src.Row(height < 0 ? rows - 1 - r : r); };
  for (uint32_t r = 0; r < rows; ++r) {
    for (uint32_t b = 0; b < width / 2 * 4; ++b) {
      const bool halving = t.halving && InBlock(t.colour, width, b / 2);
      out.Row(r)[b] = static_cast<uint8_t>(
          r == 0 || r + 1 == rows ? in(r)[b]
                                  : Blend(in(r - 1)[b], in(r)[b], in(r + 1)[b], halving));
    }
  }
}

// ---- The entries ---------------------------------------------------------------------

struct BlendEntry {
  PixelConvIndex entry;
  Source source;
  Layout layout;
  // Portable, MMX, SSE and SSE2 kernels; null where the tier has none.
  PixelConvFn kernels[4];
};

#define F(fn) ToPixelConvFn(fn)
#define PLANAR_ENTRY(E, L)                                                    \
  BlendEntry {                                                                \
    PCT_PLANAR420_TO_##E, Source::Planar420, Layout::L, {                     \
      F(ConvPlanar420To##L##Blend_C), F(ConvPlanar420To##L##Blend_MMX),       \
          F(ConvPlanar420To##L##Blend_SSE), F(ConvPlanar420To##L##Blend_SSE2) \
    }                                                                         \
  }
#define PACKED_ENTRY(S, L)                                                                    \
  BlendEntry {                                                                                \
    PCT_##S##_TO_##L, Source::S, Layout::L, {                                                 \
      F(Conv##S##To##L##Blend_C), F(Conv##S##To##L##Blend_MMX), F(Conv##S##To##L##Blend_SSE), \
          F(Conv##S##To##L##Blend_SSE2)                                                       \
    }                                                                                         \
  }

const BlendEntry kEntries[] = {
    PLANAR_ENTRY(RGB32, RGB32),
    PLANAR_ENTRY(RGB24, RGB24),
    PLANAR_ENTRY(RGB565, RGB565),
    PLANAR_ENTRY(RGB555, RGB555),
    PLANAR_ENTRY(RGB32LUMAALPHA, RGB32LumaAlpha),
    {PCT_PLANAR420_TO_RGB32KEYEDALPHA,
     Source::Planar420,
     Layout::RGB32KeyedAlpha,
     {F(ConvPlanar420ToRGB32KeyedAlphaBlend_C), nullptr, nullptr, nullptr}},
    PACKED_ENTRY(YUY2, RGB32),
    PACKED_ENTRY(YUY2, RGB24),
    PACKED_ENTRY(YUY2, RGB565),
    PACKED_ENTRY(YUY2, RGB555),
    PACKED_ENTRY(UYVY, RGB32),
    PACKED_ENTRY(UYVY, RGB24),
    PACKED_ENTRY(UYVY, RGB565),
    PACKED_ENTRY(UYVY, RGB555),
};

// The kernel the flags leave in the entry, and how it works.
struct Chosen {
  PixelConvFn fn;
  BlendTiering tiering;
};
Chosen ChosenKernel(const BlendEntry& e, uint32_t flags) {
  const bool rgb24Planar = e.source == Source::Planar420 && e.layout == Layout::RGB24;
  if ((flags & CPUF_SSE2) && e.kernels[3]) return {e.kernels[3], {{16, rgb24Planar}, false}};
  if ((flags & CPUF_SSE) && e.kernels[2]) return {e.kernels[2], {{8}, false}};
  if ((flags & CPUF_MMX) && e.kernels[1]) return {e.kernels[1], {{8}, true}};
  return {e.kernels[0], {}};
}

// ---- One picture through a kernel and the model ------------------------------------

void FillSamples(GuardedPlane& p, Rng& rng, bool edges) {
  static constexpr uint8_t kEdges[] = {0,   1,   2,   3,   15,  16,  17, 127,
                                       128, 129, 234, 235, 236, 254, 255};
  p.Randomize(rng);
  if (!edges) return;
  for (uint32_t r = 0; r < p.Rows(); ++r)
    for (uint32_t x = 0; x < p.RowBytes(); ++x) p.Row(r)[x] = kEdges[rng() % sizeof(kEdges)];
}

int32_t Stride(Rng& rng, uint32_t rowBytes) { return RandomStride(rng, rowBytes ? rowBytes : 1); }

// Converts one random picture with the kernel and with the model; where the
// two first differ, guards and the bytes between rows included.
std::string CheckPicture(const BlendEntry& e, const Chosen& k, uint32_t width, int32_t height,
                         Rng& rng) {
  const uint32_t rows = Abs(height), bpp = BytesPerPixel(e.layout);
  const bool edges = rng() % 2;
  // Half the destinations without a byte between rows.
  GuardedPlane out(width * bpp, rows, rng() % 2 && width ? width * bpp : Stride(rng, width * bpp));
  out.Randomize(rng);
  GuardedPlane model(width * bpp, rows, out.Stride());
  model.CopyFrom(out);
  if (e.source == Source::Planar420) {
    GuardedPlane y(width, rows, Stride(rng, width));
    GuardedPlane u(width / 2, rows / 2, Stride(rng, width / 2));
    GuardedPlane v(width / 2, rows / 2, u.Stride());
    FillSamples(y, rng, edges);
    FillSamples(u, rng, edges);
    FillSamples(v, rng, edges);
    static constexpr uint32_t kKeys[] = {0, 16, 127, 254, 255, 256, 0xFFFFFFFFu};
    const uint32_t key = rng() % 2 ? kKeys[rng() % std::size(kKeys)] : rng() % 256;
    const Blended420 b(y, u, v, width, rows, k.tiering);
    ModelPlanar420(model, b.y, b.u, b.v, width, height, e.layout, k.tiering.colour, key);
    Sealed s({&y, &u, &v, &out});
    if (e.layout == Layout::RGB32KeyedAlpha) {
      reinterpret_cast<PlanarToPackedKeyedFn>(k.fn)(out.Row0(), out.Stride(), y.Row0(), u.Row0(),
                                                    v.Row0(), y.Stride(), u.Stride(), width, height,
                                                    key);
    } else {
      reinterpret_cast<PlanarToPackedFn>(k.fn)(out.Row0(), out.Stride(), y.Row0(), u.Row0(),
                                               v.Row0(), y.Stride(), u.Stride(), width, height);
    }
  } else {
    GuardedPlane src(width / 2 * 4, rows, Stride(rng, width / 2 * 4));
    FillSamples(src, rng, edges);
    GuardedPlane blended(width / 2 * 4, rows, src.Stride());
    BlendPacked(blended, src, width, height, k.tiering);
    ModelPacked422(model, blended, e.source, width, static_cast<int32_t>(rows), e.layout,
                   k.tiering.colour);
    Sealed s({&src, &out});
    reinterpret_cast<PackedToPackedFn>(k.fn)(out.Row0(), out.Stride(), src.Row0(), src.Stride(),
                                             width, height);
  }
  return out.Diff(model);
}

class RgbBlend : public TierTest {};

// Each Deint slot holds its tier's kernel, and the kernel gives the model's
// bytes: on the shared sizes, on random ones, on both orientations, on
// heights with nothing to blend, with the sources sealed around their rows.
TEST_P(RgbBlend, EveryDeintEntryMatchesModel) {
  const PixelConvPair* table = TierTable(GetParam().flags);
  Rng rng(2107);
  for (const BlendEntry& e : kEntries) {
    const Chosen k = ChosenKernel(e, GetParam().flags);
    ASSERT_EQ(table[e.entry].Deint, k.fn) << "entry " << e.entry;
    std::vector<std::pair<uint32_t, int32_t>> sizes;
    for (uint32_t w : kWidths)
      for (int32_t h : kHeights) sizes.push_back({w, h});
    for (int i = 0; i < 120; ++i)
      sizes.push_back({rng() % 100, static_cast<int32_t>(rng() % 29) - 14});
    for (const auto& [width, height] : sizes) {
      SCOPED_TRACE(::testing::Message()
                   << "entry " << e.entry << " width " << width << " height " << height);
      ASSERT_EQ(CheckPicture(e, k, width, height, rng), "");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Tiers, RgbBlend, ::testing::ValuesIn(kTiers), TierName);

// ---- Across tiers -------------------------------------------------------------------

// The blended luma that the luma-alpha layout stores: the same on the
// portable, SSE and SSE2 kernels; on the MMX kernel never above it and at
// most 2 below, and equal in the pixel pairs after its vector steps.
TEST(RgbBlendTiers, BlendedLumaAgreesAcrossTiers) {
  InitPixelConv();
  Rng rng(3);
  const uint32_t width = 70, rows = 11;
  GuardedPlane y(width, rows, width), u(width / 2, rows / 2, width / 2),
      v(width / 2, rows / 2, width / 2);
  y.Randomize(rng);
  u.Randomize(rng);
  v.Randomize(rng);
  auto alpha = [&](PlanarToPackedFn fn) {
    GuardedPlane out(4 * width, rows, 4 * width);
    fn(out.Row0(), out.Stride(), y.Row0(), u.Row0(), v.Row0(), y.Stride(), u.Stride(), width, rows);
    std::vector<int> a;
    for (uint32_t r = 0; r < rows - 1; ++r)
      for (uint32_t x = 0; x < width; ++x) a.push_back(out.Row(r)[4 * x + 3]);
    return a;
  };
  const std::vector<int> exact = alpha(ConvPlanar420ToRGB32LumaAlphaBlend_C);
  if (MachineRuns(CPUF_MMX | CPUF_SSE)) {
    EXPECT_EQ(alpha(ConvPlanar420ToRGB32LumaAlphaBlend_SSE), exact);
  }
  if (MachineRuns(CPUF_SSE2)) {
    EXPECT_EQ(alpha(ConvPlanar420ToRGB32LumaAlphaBlend_SSE2), exact);
  }
  if (!MachineRuns(CPUF_MMX)) return;
  const std::vector<int> mmx = alpha(ConvPlanar420ToRGB32LumaAlphaBlend_MMX);
  for (size_t i = 0; i < exact.size(); ++i) {
    const uint32_t x = i % width;
    const int below = exact[i] - mmx[i];
    EXPECT_TRUE(below >= 0 && below <= (x < 64 ? 2 : 0)) << "row " << i / width << " column " << x;
  }
}

// ---- Worked pictures ----------------------------------------------------------------

// A Planar420 picture of uniform rows: luma value per row, U per chroma row,
// V 128.
struct Uniform420 {
  Uniform420(uint32_t width, const std::vector<int>& luma, const std::vector<int>& chromaU)
      : width(width),
        y(width, luma.size(), width),
        u(width / 2, chromaU.size(), width / 2),
        v(width / 2, chromaU.size(), width / 2) {
    for (uint32_t r = 0; r < luma.size(); ++r) std::memset(y.Row(r), luma[r], width);
    for (uint32_t j = 0; j < chromaU.size(); ++j) {
      std::memset(u.Row(j), chromaU[j], width / 2);
      std::memset(v.Row(j), 128, width / 2);
    }
  }
  // B, G, R, A of pixel x of every row, through an RGB32 layout.
  std::vector<std::vector<Bgr>> Convert(PlanarToPackedFn fn, std::vector<std::vector<int>>* alpha) {
    GuardedPlane out(4 * width, y.Rows(), 4 * width);
    fn(out.Row0(), out.Stride(), y.Row0(), u.Row0(), v.Row0(), y.Stride(), u.Stride(), width,
       static_cast<int32_t>(y.Rows()));
    std::vector<std::vector<Bgr>> px(y.Rows());
    if (alpha) alpha->assign(y.Rows(), {});
    for (uint32_t r = 0; r < y.Rows(); ++r)
      for (uint32_t x = 0; x < width; ++x) {
        const uint8_t* p = out.Row(r) + 4 * x;
        px[r].push_back({p[0], p[1], p[2]});
        if (alpha) (*alpha)[r].push_back(p[3]);
      }
    return px;
  }
  uint32_t width;
  GuardedPlane y, u, v;
};

TEST(RgbBlendWorked, PortableRounding) {
  InitPixelConv();
  // Luma 0, 1, 1, 1: row 1 blends to 1; 255, 0, 0, 0: row 1 to 64, row 2
  // stays 0. Edge chroma 10 and 11 gives 11 in both row pairs.
  std::vector<std::vector<int>> alpha;
  Uniform420 a(4, {0, 1, 1, 1}, {10, 11});
  const auto px = a.Convert(ConvPlanar420ToRGB32LumaAlphaBlend_C, &alpha);
  EXPECT_EQ(alpha[1][0], 1);
  Uniform420 b(4, {255, 0, 0, 0}, {10, 11});
  b.Convert(ConvPlanar420ToRGB32LumaAlphaBlend_C, &alpha);
  EXPECT_EQ(alpha[0][0], 255);
  EXPECT_EQ(alpha[1][0], 64);
  EXPECT_EQ(alpha[2][0], 0);
  for (int r = 0; r < 4; ++r) EXPECT_EQ(px[r][0], TableForm(a.y.Row(r)[0], 11, 128)) << r;

  // Three row pairs: the middle one blends chroma rows 0, 1, 2; the last
  // takes the mean of rows 1 and 2.
  Uniform420 c(2, {128, 128, 128, 128, 128, 128}, {0, 100, 255});
  const auto pc = c.Convert(ConvPlanar420ToRGB32Blend_C, nullptr);
  EXPECT_EQ(pc[0][0], TableForm(128, 50, 128));
  EXPECT_EQ(pc[2][0], TableForm(128, 114, 128));  // avg(avg(0, 255), 100)
  EXPECT_EQ(pc[5][0], TableForm(128, 178, 128));  // avg(100, 255)
}

// Keyed alpha tests the blended luma, and a threshold above 255 keys out
// nothing.
TEST(RgbBlendWorked, KeyedAlphaOnBlendedLuma) {
  InitPixelConv();
  Uniform420 p(4, {0, 40, 0, 0}, {128, 128});  // row 1 blends to 20
  for (uint32_t key : {19u, 20u, 256u, 0xFFFFFFFFu}) {
    GuardedPlane out(16, 4, 16);
    ConvPlanar420ToRGB32KeyedAlphaBlend_C(out.Row0(), 16, p.y.Row0(), p.u.Row0(), p.v.Row0(), 4, 2,
                                          4, 4, key);
    EXPECT_EQ(out.Row(1)[3], key == 19 ? 255 : key == 20 ? 0 : 255) << key;
    EXPECT_EQ(out.Row(0)[3], key <= 255 ? 0 : 255) << key;
  }
}

// The MMX kernel: halving in its blocks of 8 pixels, rounding in the pairs
// after them.
TEST(RgbBlendWorked, MmxPlanarBlocksAndTails) {
  if (!MachineRuns(CPUF_MMX)) GTEST_SKIP();
  InitPixelConv();
  std::vector<std::vector<int>> alpha;
  // Width 20, every Y 201: the blocks of rows 1 and 2 blend to 200.
  Uniform420 a(20, {201, 201, 201, 201}, {128, 128});
  const auto px = a.Convert(ConvPlanar420ToRGB32LumaAlphaBlend_MMX, &alpha);
  for (int r = 0; r < 4; ++r) {
    for (int x = 0; x < 20; ++x) {
      const bool halved = (r == 1 || r == 2) && x < 16;
      EXPECT_EQ(alpha[r][x], halved ? 200 : 201) << r << " " << x;
      const Bgr want = x >= 16  ? Bgr{215, 215, 215}
                       : halved ? Bgr{212, 212, 212}
                                : Bgr{213, 213, 213};
      EXPECT_EQ(px[r][x], want) << r << " " << x;
    }
  }
  // Every Y 255: 254 in the blocks of the inner rows.
  Uniform420 b(20, {255, 255, 255, 255, 255, 255}, {128, 128, 128});
  b.Convert(ConvPlanar420ToRGB32LumaAlphaBlend_MMX, &alpha);
  for (int r = 0; r < 6; ++r)
    for (int x = 0; x < 20; ++x)
      EXPECT_EQ(alpha[r][x], r >= 1 && r <= 4 && x < 16 ? 254 : 255) << r << " " << x;
  // Chroma steps, three row pairs: U 255 in chroma row 0 only, then in
  // chroma row 2 only. Blocks halve (127, 63); the pixel pairs after them
  // round (128, 64).
  struct Step {
    std::vector<int> u;
    int block[3], tail[3];  // per row pair
  };
  for (const Step& s : {Step{{255, 0, 0}, {127, 63, 0}, {128, 64, 0}},
                        Step{{0, 0, 255}, {0, 63, 127}, {0, 64, 128}}}) {
    Uniform420 c(20, {128, 128, 128, 128, 128, 128}, s.u);
    const auto pc = c.Convert(ConvPlanar420ToRGB32Blend_MMX, nullptr);
    for (int r = 0; r < 6; ++r) {
      EXPECT_EQ(pc[r][0], VectorForm(128, s.block[r / 2], 128)) << r;
      EXPECT_EQ(pc[r][16], TableForm(128, s.tail[r / 2], 128)) << r;
    }
  }
}

// A packed picture whose rows each repeat one group.
struct PackedRows {
  PackedRows(uint32_t width, const std::vector<std::array<uint8_t, 4>>& groups)
      : p(width / 2 * 4, groups.size(), width / 2 * 4) {
    for (uint32_t r = 0; r < groups.size(); ++r)
      for (uint32_t k = 0; k < width / 2; ++k) std::memcpy(p.Row(r) + 4 * k, groups[r].data(), 4);
  }
  GuardedPlane p;
};

std::vector<uint8_t> ConvertPacked(PackedToPackedFn fn, const GuardedPlane& src, uint32_t width,
                                   uint32_t bpp) {
  GuardedPlane out(width * bpp, src.Rows(), width * bpp);
  fn(out.Row0(), out.Stride(), src.Row0(), src.Stride(), width, static_cast<int32_t>(src.Rows()));
  std::vector<uint8_t> bytes;
  for (uint32_t r = 0; r < src.Rows(); ++r)
    bytes.insert(bytes.end(), out.Row(r), out.Row(r) + width * bpp);
  return bytes;
}

// Blended bytes (0, 1, 1) -> 1, (255, 0, 0) -> 64, (10, 20, 30) -> 20 in
// every byte of a group: the middle row converts as the plain kernel
// converts a row holding the blended bytes.
TEST(RgbBlendWorked, PackedMiddleRowIsThePlainRowOfBlendedBytes) {
  InitPixelConv();
  const uint32_t width = 6;
  const PackedRows src(width, {{0, 255, 10, 16}, {1, 0, 20, 16}, {1, 0, 30, 16}});
  const PackedRows want(width, {{1, 64, 20, 16}});
  for (const Tier& tier : kTiers) {
    if (!MachineRuns(tier.flags)) continue;
    const PixelConvPair* t = TierTable(tier.flags);
    const std::vector<uint8_t> all =
        ConvertPacked(t[PCT_YUY2_TO_RGB32].DeintAs<PackedToPackedFn>(), src.p, width, 4);
    const std::vector<uint8_t> plain =
        ConvertPacked(t[PCT_YUY2_TO_RGB32].PlainAs<PackedToPackedFn>(), want.p, width, 4);
    EXPECT_EQ(std::vector<uint8_t>(all.begin() + 4 * width, all.begin() + 8 * width), plain)
        << tier.name;
  }
}

// The MMX kernel: uniform 235 turns 234 in the blocks of the middle row;
// an interlaced comb of 16 and 235 becomes grey.
TEST(RgbBlendWorked, MmxPackedBlocksAndTails) {
  if (!MachineRuns(CPUF_MMX)) GTEST_SKIP();
  InitPixelConv();
  auto bgrAt = [](const std::vector<uint8_t>& rgb32, uint32_t width, uint32_t r, uint32_t x) {
    const uint8_t* p = &rgb32[4 * (r * width + x)];
    EXPECT_EQ(p[3], 0);
    return Bgr{p[0], p[1], p[2]};
  };
  const std::array<uint8_t, 4> grey{235, 128, 235, 128};
  const std::vector<uint8_t> flat =
      ConvertPacked(ConvYUY2ToRGB32Blend_MMX, PackedRows(10, {grey, grey, grey}).p, 10, 4);
  for (uint32_t r = 0; r < 3; ++r)
    for (uint32_t x = 0; x < 10; ++x) {
      const int want = x >= 8 ? 254 : r == 1 ? 252 : 253;
      EXPECT_EQ(bgrAt(flat, 10, r, x), (Bgr{want, want, want})) << r << " " << x;
    }
  for (uint32_t width : {8u, 10u}) {
    const std::array<uint8_t, 4> black{16, 128, 16, 128}, white{235, 128, 235, 128};
    const std::vector<uint8_t> comb =
        ConvertPacked(ConvYUY2ToRGB32Blend_MMX,
                      PackedRows(width, {black, white, black, white, black}).p, width, 4);
    for (uint32_t r = 0; r < 5; ++r)
      for (uint32_t x = 0; x < width; ++x) {
        const int want = r == 0 || r == 4 ? 0 : x >= 8 ? 128 : 126;
        EXPECT_EQ(bgrAt(comb, width, r, x), (Bgr{want, want, want}))
            << width << " " << r << " " << x;
      }
  }
}

// ---- Nothing to blend -----------------------------------------------------------------

// Fewer than two row pairs (Planar420) or two rows (packed): every tier's
// Deint kernel gives its Plain slot's bytes. Two packed rows are both edge
// rows, so the same holds there.
TEST(RgbBlendTiers, NothingToBlendGivesThePlainConversion) {
  InitPixelConv();
  Rng rng(9);
  for (const Tier& tier : kTiers) {
    if (!MachineRuns(tier.flags)) continue;
    const PixelConvPair* t = TierTable(tier.flags);
    for (const BlendEntry& e : kEntries) {
      if (e.layout == Layout::RGB32KeyedAlpha) continue;
      const uint32_t width = 38, bpp = BytesPerPixel(e.layout);
      const bool planar = e.source == Source::Planar420;
      for (int32_t height :
           planar ? std::vector<int32_t>{2, 3, -3} : std::vector<int32_t>{1, 2, -2}) {
        SCOPED_TRACE(::testing::Message()
                     << tier.name << " entry " << e.entry << " height " << height);
        const uint32_t rows = Abs(height);
        GuardedPlane deint(width * bpp, rows, width * bpp + 3),
            plain(width * bpp, rows, width * bpp + 3);
        deint.Randomize(rng);
        plain.CopyFrom(deint);
        if (planar) {
          GuardedPlane y(width, rows, width), u(width / 2, rows / 2, width / 2),
              v(width / 2, rows / 2, width / 2);
          y.Randomize(rng);
          u.Randomize(rng);
          v.Randomize(rng);
          for (auto [fn, out] : {std::pair{t[e.entry].DeintAs<PlanarToPackedFn>(), &deint},
                                 std::pair{t[e.entry].PlainAs<PlanarToPackedFn>(), &plain}})
            fn(out->Row0(), out->Stride(), y.Row0(), u.Row0(), v.Row0(), y.Stride(), u.Stride(),
               width, height);
        } else {
          GuardedPlane src(width * 2, rows, width * 2);
          src.Randomize(rng);
          for (auto [fn, out] : {std::pair{t[e.entry].DeintAs<PackedToPackedFn>(), &deint},
                                 std::pair{t[e.entry].PlainAs<PackedToPackedFn>(), &plain}})
            fn(out->Row0(), out->Stride(), src.Row0(), src.Stride(), width, height);
        }
        EXPECT_EQ(deint.Diff(plain), "");
      }
    }
  }
}

}  // namespace
