// The colour-space converter on its own, and packed pictures through the
// engine at both ends of the chain.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "chain/scoped_machine.h"
#include "chain/strategy_factory.h"
#include "filters/colorspace/color_space_convertor.h"
#include "frames/frame_helpers.h"

namespace {

using namespace TalZorvex;
using zvframes::Engine;
using zvframes::GuardedPlane;
using zvframes::HostPicture;
using zvframes::Packed;
using zvframes::Planar;

// Halves round up: Avg(1, 2) is (1 + 2 + 1) >> 1 = 2. The sum is taken as int, so 255 and 255 do
// not overflow before the shift.
uint8_t Avg(uint8_t a, uint8_t b) { return static_cast<uint8_t>((a + b + 1) >> 1); }

// Planar 4:2:0 as the input side defines it: luma unchanged, each chroma
// sample the rounded mean of the two rows of its row pair.
struct PlanarModel {
  uint32_t W, H;
  std::vector<uint8_t> Y, U, V;
};

// Reads luma from the even bytes, U from bytes 4k+1 and V from bytes 4k+3. The source may carry
// row padding, but the planes built here have none, so callers index them with w and w / 2
// whatever the pitch was.
PlanarModel FromPacked(const uint8_t* p, uint32_t pitch, uint32_t w, uint32_t h) {
  PlanarModel m{w, h, std::vector<uint8_t>(size_t{w} * h), std::vector<uint8_t>(size_t{w / 2} * (h / 2)),
                std::vector<uint8_t>(size_t{w / 2} * (h / 2))};
  for (uint32_t r = 0; r < h; ++r) {
    for (uint32_t c = 0; c < w; ++c) m.Y[r * w + c] = p[size_t{r} * pitch + 2 * c];
  }
  for (uint32_t r = 0; r < h / 2; ++r) {
    // Chroma row r comes from packed rows 2r and 2r+1; with an odd height the last row would give
    // luma only.
    const uint8_t* a = p + size_t{2 * r} * pitch;
    const uint8_t* b = a + pitch;
    for (uint32_t k = 0; k < w / 2; ++k) {
      m.U[r * (w / 2) + k] = Avg(a[4 * k + 1], b[4 * k + 1]);
      m.V[r * (w / 2) + k] = Avg(a[4 * k + 3], b[4 * k + 3]);
    }
  }
  return m;
}

// Packed 4:2:2 as the output side defines it: chroma interpolated between
// the two nearest chroma rows with weights about 3/4 and 1/4, the first and
// last rows taking their own chroma row.
std::vector<uint8_t> ToPacked(const uint8_t* y, uint32_t pitchY, const uint8_t* u, const uint8_t* v,
                              uint32_t pitchUV, uint32_t w, uint32_t h, uint32_t pitch) {
  // Bytes past 2 * w in each row stay 0 here, so a caller whose rows are padded has to judge the
  // padding separately.
  std::vector<uint8_t> out(size_t{pitch} * h, 0);
  auto chroma = [&](const uint8_t* plane, uint32_t row, uint32_t k) {
    auto at = [&](uint32_t j) { return plane[size_t{j} * pitchUV + k]; };
    // Besides defining the two outer rows, this return keeps the lines below in range: at row 0
    // the unsigned row - 1 would wrap, and at the last row of an even height at(j + 1) would read
    // past the plane.
    if (row == 0 || row == h - 1) return at(row / 2);
    const uint32_t j = (row - 1) / 2;  // rows 2j+1 and 2j+2 lie between c[j] and c[j+1]
    // The blend is rounded twice, and the order matters for exact bytes. With c[j] = 100 and
    // c[j+1] = 101, mid is 101 and the odd row gets Avg(100, 101) = 101, whereas a single rounding
    // of (3 * 100 + 101) / 4 would give 100.
    const uint8_t mid = Avg(at(j), at(j + 1));
    // An odd row lies nearer c[j] and an even one nearer c[j+1]: rows 1 and 2 both have j = 0, row
    // 1 leaning to c[0] and row 2 to c[1].
    return row % 2 ? Avg(at(j), mid) : Avg(at(j + 1), mid);
  };
  for (uint32_t r = 0; r < h; ++r) {
    for (uint32_t k = 0; k < w / 2; ++k) {
      uint8_t* o = &out[size_t{r} * pitch + 4 * k];
      o[0] = y[size_t{r} * pitchY + 2 * k];
      o[1] = chroma(u, r, k);
      o[2] = y[size_t{r} * pitchY + 2 * k + 1];
      o[3] = chroma(v, r, k);
    }
  }
  return out;
}

// The same seed gives the same bytes on every run, so a failure can be repeated.
void Randomise(uint8_t* p, size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(rng());
}

// A converter placed as the chain places it.
struct Converter {
  CColorSpaceConvertor c{METHOD_COLOR_CONVERT};
  InitParams params = {};
  // Side 0 is the input side and side 1 the output side. Init is left to the test, so that
  // refusals can be checked too, and params lives in the struct so that the same pointer serves a
  // second Init.
  explicit Converter(uint32_t side, const FormatDesc& src, const FormatDesc& dst) {
    c.Method = METHOD_COLOR_CONVERT;
    c.Level = 0;
    c.OutputSide = side;
    params.Source = src;
    params.Destination = dst;
  }
};

TEST(ColorSpaceConvertor, InputSideHandsOnItsOwnPlanarPicture) {
  constexpr uint32_t W = 1920, H = 1080, P = 3840;
  Converter conv(0, Packed(W, H, P), Planar(W, H));
  ASSERT_EQ(conv.c.Init(&conv.params), RESULT_OK);
  EXPECT_EQ(conv.c.OutputPlanes, OUTPUT_PLANE_LUMA | OUTPUT_PLANE_CHROMA);
  // One and a half bytes per pixel: 1920 x 1080 x 3 / 2 = 3110400.
  EXPECT_EQ(conv.c.PlanarBufferBytes, size_t{W} * H * 3 / 2);
  uint8_t* buffer = conv.c.PlanarBuffer;
  ASSERT_EQ(conv.c.Init(&conv.params), RESULT_OK);  // a second Init keeps the buffer
  EXPECT_EQ(conv.c.PlanarBuffer, buffer);

  std::vector<uint8_t> packed(size_t{P} * H);
  Randomise(packed.data(), packed.size(), 1);
  // A packed picture travels in the Y pointer alone, with U and V null. The flags and the two
  // times are distinct values, so the checks below can tell that each reached its own field.
  FrameDesc src = {packed.data(), nullptr, nullptr, W, H, P, P / 2, 0x5, 111, 222};
  // With every plane null nothing is lent, so the converter has to fill in pointers, pitches,
  // size, flags and times by itself.
  FrameDesc dst = {};
  BandRect band = {0, 0, W, H};
  ASSERT_EQ(conv.c.Process(1, &src, &dst, &band, &band, 0), RESULT_OK);
  EXPECT_EQ(dst.Y, buffer);
  // U follows luma directly, and V follows U a quarter of the luma size later, hence W * H * 5 /
  // 4.
  EXPECT_EQ(dst.U, buffer + W * H);
  EXPECT_EQ(dst.V, buffer + W * H * 5 / 4);
  EXPECT_EQ(dst.PitchY, 1920u);
  EXPECT_EQ(dst.PitchUV, 960u);
  EXPECT_EQ(dst.Width, W);
  EXPECT_EQ(dst.Height, H);
  // The source's flags are carried over and the converter adds its own method bit.
  EXPECT_EQ(dst.Flags, 0x5u | METHOD_COLOR_CONVERT);
  EXPECT_EQ(dst.Start, 111);
  EXPECT_EQ(dst.Stop, 222);
  const PlanarModel want = FromPacked(packed.data(), P, W, H);
  // Whole planes can be compared in one go because the packed pitch of 3840 is exactly two bytes
  // per pixel, which leaves the planar rows without padding.
  EXPECT_EQ(0, std::memcmp(dst.Y, want.Y.data(), want.Y.size()));
  EXPECT_EQ(0, std::memcmp(dst.U, want.U.data(), want.U.size()));
  EXPECT_EQ(0, std::memcmp(dst.V, want.V.data(), want.V.size()));
}

// Planes the engine lends are written at their own pitches; the converter's
// buffer serves only the planes that were not lent.
TEST(ColorSpaceConvertor, InputSideWritesLentPlanes) {
  // The lent pitches, 96 for luma and 48 for chroma, are wider than the rows of 64 and 32, so a
  // converter that used its own pitches would put the rows in the wrong place.
  constexpr uint32_t W = 64, H = 32, LP = 96;
  Converter conv(0, Packed(W, H), Planar(W, H));
  ASSERT_EQ(conv.c.Init(&conv.params), RESULT_OK);
  std::vector<uint8_t> packed(size_t{2 * W} * H);
  Randomise(packed.data(), packed.size(), 7);
  const PlanarModel want = FromPacked(packed.data(), 2 * W, W, H);
  for (bool lendLuma : {false, true}) {
    SCOPED_TRACE(lendLuma ? "all planes lent" : "chroma lent");
    GuardedPlane y(LP, H), u(LP / 2, H / 2), v(LP / 2, H / 2);
    FrameDesc src = {packed.data(), nullptr, nullptr, W, H, 2 * W, W, 0, 0, 0};
    FrameDesc dst = {};
    // In the first round Y stays null while chroma is lent, which makes the converter mix its own
    // luma plane with the engine's chroma planes in one picture.
    if (lendLuma) {
      dst.Y = y.data();
      dst.PitchY = LP;
    }
    dst.U = u.data();
    dst.V = v.data();
    dst.PitchUV = LP / 2;
    BandRect band = {0, 0, W, H};
    ASSERT_EQ(conv.c.Process(1, &src, &dst, &band, &band, 0), RESULT_OK);
    EXPECT_EQ(dst.Y, lendLuma ? y.data() : conv.c.PlanarBuffer);
    EXPECT_EQ(dst.U, u.data());
    EXPECT_EQ(dst.PitchUV, LP / 2);
    EXPECT_TRUE(y.GuardsIntact() && u.GuardsIntact() && v.GuardsIntact());
    // The luma pitch is read back from dst, since it is the lent one in one round and the
    // converter's own in the other.
    for (uint32_t r = 0; r < H; ++r) ASSERT_EQ(0, std::memcmp(dst.Y + r * dst.PitchY, &want.Y[r * W], W)) << r;
    for (uint32_t r = 0; r < H / 2; ++r) {
      ASSERT_EQ(0, std::memcmp(u.data() + r * LP / 2, &want.U[r * W / 2], W / 2)) << r;
      ASSERT_EQ(0, std::memcmp(v.data() + r * LP / 2, &want.V[r * W / 2], W / 2)) << r;
    }
  }
}

// A packed pitch wider than the row: the planar pitches follow it and every
// plane stays inside the buffer.
TEST(ColorSpaceConvertor, WidePackedPitchKeepsPlanesInsideTheBuffer) {
  // The pitch of 200 gives planar pitches of 100 and 50 for rows of 64 and 32. A buffer sized by
  // the width would hold 64 x 34 x 3 / 2 = 3264 bytes, while luma alone reaches 100 x 33 + 64 =
  // 3364.
  constexpr uint32_t W = 64, H = 34, P = 200;
  Converter conv(0, Packed(W, H, P), Planar(W, H));
  ASSERT_EQ(conv.c.Init(&conv.params), RESULT_OK);
  std::vector<uint8_t> packed(size_t{P} * H);
  Randomise(packed.data(), packed.size(), 2);
  FrameDesc src = {packed.data(), nullptr, nullptr, W, H, P, P / 2, 0, 0, 0};
  FrameDesc dst = {};
  BandRect band = {0, 0, W, H};
  ASSERT_EQ(conv.c.Process(1, &src, &dst, &band, &band, 0), RESULT_OK);
  EXPECT_EQ(dst.PitchY, P / 2);
  EXPECT_EQ(dst.PitchUV, P / 4);
  const uint8_t* end = conv.c.PlanarBuffer + conv.c.PlanarBufferBytes;
  EXPECT_LE(dst.U, dst.V);
  // The last row of a plane needs only its samples and not a full pitch, so each plane's end is
  // counted as pitch times (rows - 1) plus the row width.
  EXPECT_LE(dst.Y + size_t{dst.PitchY} * (H - 1) + W, dst.U);
  EXPECT_LE(dst.U + size_t{dst.PitchUV} * (H / 2 - 1) + W / 2, dst.V);
  EXPECT_LE(dst.V + size_t{dst.PitchUV} * (H / 2 - 1) + W / 2, end);
  const PlanarModel want = FromPacked(packed.data(), P, W, H);
  for (uint32_t r = 0; r < H; ++r) ASSERT_EQ(0, std::memcmp(dst.Y + r * dst.PitchY, &want.Y[r * W], W)) << r;
  for (uint32_t r = 0; r < H / 2; ++r) {
    ASSERT_EQ(0, std::memcmp(dst.V + r * dst.PitchUV, &want.V[r * W / 2], W / 2)) << r;
  }
}

// The input side needs a packed source and the output side a packed destination; the other pairs
// in the table are refused with RESULT_UNSUPPORTED.
TEST(ColorSpaceConvertor, InitAcceptsOnlyPackedAtItsSide) {
  struct Case {
    uint32_t side, srcFormat, dstFormat;
    int32_t want;
  };
  const Case cases[] = {
      {0, FORMAT_PACKED422, FORMAT_PLANAR420, RESULT_OK},
      {0, FORMAT_PLANAR420, FORMAT_PACKED422, RESULT_UNSUPPORTED},
      {0, 5, FORMAT_PLANAR420, RESULT_UNSUPPORTED},
      {1, FORMAT_PLANAR420, FORMAT_PACKED422, RESULT_OK},
      {1, FORMAT_PACKED422, FORMAT_PLANAR420, RESULT_UNSUPPORTED},
      {1, FORMAT_PACKED422, 12, RESULT_UNSUPPORTED},
  };
  for (const Case& c : cases) {
    // Both descriptions start out the same and only Format is overwritten, so the format alone
    // decides the outcome of each case.
    FormatDesc src = Planar(128, 64), dst = Planar(128, 64);
    src.Format = c.srcFormat;
    dst.Format = c.dstFormat;
    Converter conv(c.side, src, dst);
    EXPECT_EQ(conv.c.Init(&conv.params), c.want) << c.side << " " << c.srcFormat << " " << c.dstFormat;
    // The planes the converter announces do not depend on Init's success: the refused cases expect
    // the same value.
    EXPECT_EQ(conv.c.OutputPlanes, 3u);
    // Only an input side that was accepted owns a buffer; the output side writes straight into the
    // destination, and a refused Init must leave the pointer null.
    EXPECT_EQ(conv.c.PlanarBuffer != nullptr, c.side == 0 && c.want == RESULT_OK);
  }
  Converter conv(0, Packed(128, 64), Planar(128, 64));
  EXPECT_EQ(conv.c.Init(nullptr), RESULT_INVALID_ARG);
  EXPECT_EQ(conv.c.SetParam(nullptr), RESULT_OK);
}

// Without a source picture (a drain) or a destination plane the converter
// answers -2 and leaves the destination as it was, the drain time included;
// the workers other than 0 never touch the frames.
TEST(ColorSpaceConvertor, NothingToConvertLeavesTheDestination) {
  Converter in(0, Packed(128, 64), Planar(128, 64));
  Converter out(1, Planar(128, 64), Packed(128, 64));
  ASSERT_EQ(in.c.Init(&in.params), RESULT_OK);
  ASSERT_EQ(out.c.Init(&out.params), RESULT_OK);
  std::vector<uint8_t> picture(128 * 64 * 2, 7);
  BandRect band = {0, 0, 128, 64};
  struct Case {
    CColorSpaceConvertor* c;
    bool sourcePicture, destPlane;
    uint32_t worker;
    int32_t want;
  };
  // Worker 0 does the whole conversion, so only its cases report a missing picture or plane.
  // Workers 1 and 3 answer RESULT_OK without looking, even where the destination plane is missing.
  const Case cases[] = {
      {&in.c, false, false, 0, RESULT_INVALID_ARG}, {&out.c, false, true, 0, RESULT_INVALID_ARG},
      {&out.c, true, false, 0, RESULT_INVALID_ARG}, {&in.c, true, false, 1, RESULT_OK},
      {&out.c, true, true, 3, RESULT_OK},
  };
  for (const Case& c : cases) {
    // U and V are set even when Y is null, so it is the Y pointer alone that marks a missing
    // source picture.
    FrameDesc src = {c.sourcePicture ? picture.data() : nullptr, picture.data(), picture.data(), 128, 64,
                     128, 64, 0, 5, 6};
    FrameDesc dst = {};
    dst.Start = TIMESTAMP_FLUSH;
    if (c.destPlane) dst.Y = picture.data();
    const FrameDesc before = dst;
    EXPECT_EQ(c.c->Process(1, &src, &dst, &band, &band, c.worker), c.want);
    // Comparing the whole descriptor catches any field written before the converter gave up, such
    // as the source times 5 and 6 replacing the flush mark.
    EXPECT_EQ(0, std::memcmp(&dst, &before, sizeof(dst)));
  }
}

// The output side writes only the destination format's area: a larger
// picture is cut to it, a smaller one leaves the rest cleared; flags stay,
// times follow the source.
TEST(ColorSpaceConvertor, OutputSideStaysInsideTheDestination) {
  // Each destination row is 136 bytes, 128 of picture and 8 of padding.
  constexpr uint32_t DW = 64, DH = 32, DP = 2 * DW + 8;
  struct Case {
    uint32_t w, h;
  };
  for (Case c : {Case{DW, DH}, Case{80, 40}, Case{48, 24}}) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    Converter conv(1, Planar(c.w, c.h), Packed(DW, DH, DP));
    ASSERT_EQ(conv.c.Init(&conv.params), RESULT_OK);
    std::vector<uint8_t> y(c.w * c.h), u(c.w * c.h / 4), v(c.w * c.h / 4);
    Randomise(y.data(), y.size(), 3);
    Randomise(u.data(), u.size(), 4);
    Randomise(v.data(), v.size(), 5);
    // The fill of 0xEE differs from the cleared values 0 and 128, so bytes never written can be
    // told from bytes cleared.
    GuardedPlane dest(DP, DH, 0xEE);
    FrameDesc src = {y.data(), u.data(), v.data(), c.w, c.h, c.w, c.w / 2, 0x8000, 10, 20};
    FrameDesc dst = {};
    // Only the plane pointer is given; the pitch in the descriptor stays 0, so the converter has
    // to take it from the destination format passed to Init.
    dst.Y = dest.data();
    dst.Flags = 0x42;
    BandRect band = {0, 0, DW, DH};
    ASSERT_EQ(conv.c.Process(1, &src, &dst, &band, &band, 0), RESULT_OK);
    EXPECT_TRUE(dest.GuardsIntact());
    EXPECT_EQ(dst.Flags, 0x42u);
    EXPECT_EQ(dst.Start, 10);
    EXPECT_EQ(dst.Stop, 20);
    // The size is cut before the chroma is interpolated. For the 80x40 source, row 31 is the last
    // one written and so takes chroma row 15 unblended, although the source has a row 16.
    const uint32_t w = std::min(c.w, DW), h = std::min(c.h, DH);
    const std::vector<uint8_t> want = ToPacked(y.data(), c.w, u.data(), v.data(), c.w / 2, w, h, DP);
    for (uint32_t r = 0; r < DH; ++r) {
      for (uint32_t b = 0; b < DP; ++b) {
        const uint8_t got = dest.data()[r * DP + b];
        if (b >= 2 * DW) {
          ASSERT_EQ(got, 0xEE) << r << "," << b;  // the pitch's padding is not picture
        } else if (r < h && b < 2 * w) {
          ASSERT_EQ(got, want[r * DP + b]) << r << "," << b;
        } else {
          // The uncovered area is black: luma 0 in the even bytes and neutral chroma 128 in the
          // odd ones.
          ASSERT_EQ(got, b % 2 ? 128 : 0) << r << "," << b;
        }
      }
    }
  }
}

// Packed pictures through the engine: the input side at the head of the
// chain, the output side at its tail, both switched on by any configuration.
class PackedThroughTheEngine : public ::testing::Test {
 protected:
  zvtest::ScopedMachine machine_{zvtest::NormalMachine(8)};
};

struct RoundTrip {
  const char* name;
  uint32_t srcFormat, dstFormat;
  // When set, GetFrame is handed an empty plane set and the engine must lend its own output
  // buffer.
  bool ownOutput;
};

TEST_F(PackedThroughTheEngine, ConvertsAtBothEnds) {
  constexpr uint32_t W = 640, H = 360;
  const RoundTrip cases[] = {
      {"packed to packed", FORMAT_PACKED422, FORMAT_PACKED422, false},
      {"packed to packed, lent buffer", FORMAT_PACKED422, FORMAT_PACKED422, true},
      {"packed to planar", FORMAT_PACKED422, FORMAT_PLANAR420, false},
      {"planar to packed", FORMAT_PLANAR420, FORMAT_PACKED422, false},
  };
  for (const RoundTrip& c : cases) {
    SCOPED_TRACE(c.name);
    const FormatDesc src = c.srcFormat == FORMAT_PACKED422 ? Packed(W, H) : Planar(W, H);
    const FormatDesc dst = c.dstFormat == FORMAT_PACKED422 ? Packed(W, H) : Planar(W, H);
    Engine e(4);
    ASSERT_EQ(e.Init(src, dst), RESULT_OK);
    ASSERT_EQ(e.Enable(FEATURE_RESERVED), RESULT_OK);  // configures; switches nothing else on
    HostPicture in(src), out(dst);
    in.Randomise(6);
    for (int frame = 0; frame < 2; ++frame) {
      // The plane sets are made anew for each frame because GetFrame may fill op in; a lent
      // pointer from the first frame must not pass for a host plane in the second.
      PlaneSet ip = in.Planes(), op = c.ownOutput ? PlaneSet{} : out.Planes();
      // AddFrame's answer depends on the pair of formats: only packed to packed returns RESULT_OK,
      // while the other two pairs return RESULT_QUEUED.
      const bool headConverts = c.srcFormat == FORMAT_PACKED422 && c.dstFormat == FORMAT_PACKED422;
      ASSERT_EQ(e->AddFrame(&ip, 100 * frame, 100 * frame + 40), headConverts ? RESULT_OK : RESULT_QUEUED);
      int64_t start = 0, stop = 0;
      ASSERT_EQ(e->GetFrame(&op, &start, &stop), RESULT_OK);
      EXPECT_EQ(start, 100 * frame);
      EXPECT_EQ(stop, 100 * frame + 40);
      EXPECT_TRUE(out.GuardsIntact());

      // The expected picture is built from the models alone. For a planar source it copies the
      // first W * H bytes, which relies on the host's planar pictures having no row padding.
      PlanarModel planar = c.srcFormat == FORMAT_PACKED422
                               ? FromPacked(in.Y.data(), src.Pitch, W, H)
                               : PlanarModel{W, H, {in.Y.data(), in.Y.data() + W * H},
                                             {in.U.data(), in.U.data() + W * H / 4},
                                             {in.V.data(), in.V.data() + W * H / 4}};
      if (c.dstFormat == FORMAT_PACKED422) {
        const std::vector<uint8_t> want = ToPacked(planar.Y.data(), W, planar.U.data(), planar.V.data(),
                                                   W / 2, W, H, dst.Pitch);
        EXPECT_EQ(0, std::memcmp(op.Y, want.data(), want.size()));
        if (c.ownOutput) {
          // The size reported for the lent buffer is that of a planar picture with this pitch,
          // half as much again as the packed rows fill.
          EXPECT_EQ(op.Aux[0], dst.Pitch * H * 3 / 2);  // the packed plane was lent
        }
        // Neither end filters luma, so a packed source must get its even bytes back unchanged.
        // Chroma is averaged down and interpolated up again, so the odd bytes are left to the
        // model comparison above.
        for (uint32_t r = 0; r < H && c.srcFormat == FORMAT_PACKED422; ++r) {
          for (uint32_t b = 0; b < 2 * W; b += 2) {
            ASSERT_EQ(op.Y[r * dst.Pitch + b], in.Y.data()[r * src.Pitch + b]) << "luma exact";
          }
        }
      } else {
        EXPECT_EQ(0, std::memcmp(op.Y, planar.Y.data(), planar.Y.size()));
        EXPECT_EQ(0, std::memcmp(op.U, planar.U.data(), planar.U.size()));
        EXPECT_EQ(0, std::memcmp(op.V, planar.V.data(), planar.V.size()));
      }
    }
  }
}

// Split mode 3 with a packed destination of the source's size: nothing is
// lent, so the output converter has nowhere to write and the host's plane
// is not touched.
TEST_F(PackedThroughTheEngine, SideBySideSplitLeavesAPackedDestinationUnwritten) {
  Engine e(2);
  ASSERT_EQ(e.Init(Planar(128, 64), Packed(128, 64)), RESULT_OK);
  ASSERT_EQ(e.Enable(FEATURE_RESERVED), RESULT_OK);
  ASSERT_EQ(e.SetSplitMode(SPLIT_SIDE_BY_SIDE), RESULT_OK);
  HostPicture in(Planar(128, 64), 50), out(Packed(128, 64), 0xEE);
  PlaneSet ip = in.Planes(), op = out.Planes();
  ASSERT_EQ(e->AddFrame(&ip, 0, 1), RESULT_QUEUED);
  // The answer is the same one the converter gives on its own when the destination plane is
  // missing.
  EXPECT_EQ(e->GetFrame(&op, nullptr, nullptr), RESULT_INVALID_ARG);
  for (size_t i = 0; i < out.Y.size(); ++i) ASSERT_EQ(out.Y.data()[i], 0xEE);
}

}  // namespace
