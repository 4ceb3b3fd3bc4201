// The scaler on frames: Init's checks and tables, the band's record and
// placement, quality against double-precision references, and the same bytes
// for any number of workers.
#include <gtest/gtest.h>

#include "frames/frame_helpers.h"
#include "resize/resize_fixture.h"

namespace {

using namespace TalZorvex;
using namespace zvresize;

constexpr uint32_t kAllMethods[] = {METHOD_RESIZE, METHOD_RESIZE_2X, METHOD_RESIZE_2X_AVERAGE};

// Column tables are expected only when the width is not exactly doubled, and the row table only
// when the height is not: 640x480 to 1280x720 doubles 640, so RowWeights alone is made. The two
// exact-2x methods accept nothing but a doubling both ways. A refused Init must leave the pointers
// null, so they are compared on the failing rows too.
TEST(ResizeInit, ChecksSizesAndBuildsOnlyTheTablesItNeeds) {
  struct Row {
    const char* name;
    uint32_t method, sw, sh, dw, dh;
    int32_t result;
    bool columnTables, rowTable;
  } rows[] = {
      {"general", METHOD_RESIZE, 720, 576, 1280, 720, RESULT_OK, true, true},
      {"general at exact 2x: no tables", METHOD_RESIZE, 720, 480, 1440, 960, RESULT_OK, false,
       false},
      {"2x across only", METHOD_RESIZE, 640, 480, 1280, 720, RESULT_OK, false, true},
      {"half-sample 2x", METHOD_RESIZE_2X, 720, 480, 1440, 960, RESULT_OK, false, false},
      {"average 2x", METHOD_RESIZE_2X_AVERAGE, 720, 480, 1440, 960, RESULT_OK, false, false},
      {"half-sample, not 2x", METHOD_RESIZE_2X, 720, 480, 1280, 720, RESULT_INVALID_ARG, false,
       false},
      {"average, not 2x", METHOD_RESIZE_2X_AVERAGE, 720, 480, 1280, 720, RESULT_INVALID_ARG, false,
       false},
      {"average, 2x one way", METHOD_RESIZE_2X_AVERAGE, 720, 480, 1440, 720, RESULT_INVALID_ARG,
       false, false},
      {"zero destination", METHOD_RESIZE, 720, 480, 0, 480, RESULT_INVALID_ARG, false, false},
      {"zero source", METHOD_RESIZE, 0, 480, 720, 480, RESULT_INVALID_ARG, false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Scaler s(r.method, r.sw, r.sh, r.dw, r.dh);
    EXPECT_EQ(s.InitResult, r.result);
    EXPECT_EQ(s.Strategy.OwnFrame != nullptr, r.result == RESULT_OK);
    EXPECT_EQ(s.Strategy.LumaTaps != nullptr, r.columnTables);
    EXPECT_EQ(s.Strategy.ColumnWeights != nullptr, r.columnTables);
    EXPECT_EQ(s.Strategy.RowWeights != nullptr, r.rowTable);
  }
  CYV12Resize s(METHOD_RESIZE);
  EXPECT_EQ(s.Init(nullptr), RESULT_INVALID_ARG);
}

TEST(ResizeInit, OddDestinationScalesAtTheRoundedSize) {
  Scaler s(METHOD_RESIZE, 720, 480, 721, 481);
  ASSERT_EQ(s.InitResult, RESULT_OK);
  EXPECT_EQ(s.Strategy.Region[2], 722);
  EXPECT_EQ(s.Strategy.Region[3], 482);
  // The steps divide by the rounded size. 720 * 1048576 / 722 cuts to 1045671, whereas the
  // requested 721 would give 1047121, so this check tells the two apart.
  EXPECT_EQ(s.Strategy.ColumnStep, static_cast<uint32_t>(720 * 1048576.0 / 722));
  EXPECT_EQ(s.Strategy.RowStep, static_cast<uint32_t>(480 * 1048576.0 / 482));
  EXPECT_EQ(s.Strategy.OutputPlanes, OUTPUT_PLANE_LUMA | OUTPUT_PLANE_CHROMA);
  EXPECT_EQ(s.Strategy.Uninit(), 0);
  EXPECT_EQ(s.Strategy.OwnFrame, nullptr);
  EXPECT_EQ(s.Strategy.LumaTaps, nullptr);
}

TEST(ResizeProcess, MissingPiecesGiveInvalidArgument) {
  Scaler s(METHOD_RESIZE, 128, 64, 256, 96);
  ASSERT_EQ(s.InitResult, RESULT_OK);
  Picture src = Smooth(128, 64, 1);
  FrameDesc in = src.Frame();
  BandRect sb = {0, 0, 128, 64}, db = {0, 0, 256, 96};
  FrameDesc out = {};
  EXPECT_EQ(s.Strategy.Process(0, nullptr, &out, &sb, &db, 0), RESULT_INVALID_ARG);
  EXPECT_EQ(out.Y, nullptr);
  EXPECT_EQ(s.Strategy.Process(0, &in, nullptr, &sb, &db, 0), RESULT_INVALID_ARG);
  EXPECT_EQ(s.Strategy.Process(0, &in, &out, nullptr, &db, 0), RESULT_INVALID_ARG);
  EXPECT_EQ(s.Strategy.Process(0, &in, &out, &sb, nullptr, 0), RESULT_INVALID_ARG);
  EXPECT_EQ(out.Y, nullptr) << "nothing but the times is written";
  // The record began zeroed, so 100 and 140 can only come from the calls above that had both
  // records: the times are stored even when a rectangle is missing.
  EXPECT_EQ(out.Start, 100);
  EXPECT_EQ(out.Stop, 140);
  CYV12Resize idle(METHOD_RESIZE);
  FrameDesc out2 = {};
  EXPECT_EQ(idle.Process(0, &in, &out2, &sb, &db, 0), RESULT_INVALID_ARG);
  EXPECT_EQ(out2.Y, nullptr);
}

TEST(ResizeProcess, CompletesTheRecord) {
  Scaler s(METHOD_RESIZE, 128, 64, 199, 97);
  ASSERT_EQ(s.InitResult, RESULT_OK);
  s.Strategy.Method = METHOD_RESIZE;
  Picture src = Smooth(128, 64, 2);
  FrameDesc in = src.Frame();
  FrameDesc out = {};
  // An empty record makes the scaler lend its own frame. The record keeps the requested 199 by 97,
  // while the pitches follow the rounded width: 200 for luma and 100 for chroma.
  RunBands(s.Strategy, &in, &out, 1);
  EXPECT_EQ(out.Y, s.Strategy.OwnFrame);
  EXPECT_EQ(out.Width, 199u);
  EXPECT_EQ(out.Height, 97u);
  EXPECT_EQ(out.PitchY, 200u) << "rows at the rounded width, so none spills into the next";
  EXPECT_EQ(out.PitchUV, 100u);
  EXPECT_EQ(out.Flags, 0x8u | METHOD_RESIZE);
  EXPECT_EQ(out.Start, 100);
  EXPECT_EQ(out.Stop, 140);
}

TEST(ResizeQuality, ConstantPicturesComeThroughUnchanged) {
  struct Size {
    uint32_t sw, sh, dw, dh;
  } sizes[] = {
      {720, 576, 1280, 720}, {1920, 1080, 1280, 720}, {320, 180, 640, 360}, {200, 100, 77, 45}};
  for (const Size& z : sizes) {
    for (uint32_t method : kAllMethods) {
      // A weight total of 16383 or 16385 moves the sum for level 255 by only 255, far below the
      // 8192 added for rounding, so 255 * 16383 + 8192 still shifts down to 255. A cubic pass
      // therefore returns a flat level exactly.
      for (uint8_t level : {0, 1, 128, 254, 255}) {
        Picture src(z.sw, z.sh);
        std::memset(src.Store.data(), level, src.Store.size());
        const Picture out = Scale(method, src, z.dw, z.dh, 4);
        if (out.Width == 0) continue;  // an exact-2x method at other sizes
        SCOPED_TRACE(testing::Message()
                     << method << " " << z.sw << "x" << z.sh << " level " << int(level));
        for (int p = 0; p < 3; ++p) {
          for (uint32_t y = 0; y < out.PlaneHeight(p); ++y) {
            for (uint32_t x = 0; x < out.PlaneWidth(p); ++x)
              ASSERT_EQ(out.At(p, x, y), level) << p << " " << x << "," << y;
          }
        }
      }
    }
  }
}

TEST(ResizeQuality, CubicLumaFollowsTheDoublePrecisionCubic) {
  struct Size {
    uint32_t sw, sh, dw, dh;
  } sizes[] = {{720, 576, 1280, 720}, {1920, 1080, 1280, 720}, {640, 360, 1920, 1080}};
  for (const Size& z : sizes) {
    SCOPED_TRACE(testing::Message() << z.sw << "x" << z.sh << " to " << z.dw << "x" << z.dh);
    Picture src = Smooth(z.sw, z.sh, 11);
    const Picture out = Scale(METHOD_RESIZE, src, z.dw, z.dh, 8);
    const std::vector<double> want = CubicReference(src, z.dw, z.dh);
    // The worst error catches a single misplaced sample that the mean over 921600 pixels would
    // hide, and the sum catches a small bias across the whole picture that stays below the limit
    // of 2.
    double worst = 0, sum = 0;
    for (uint32_t y = 0; y < z.dh; ++y) {
      for (uint32_t x = 0; x < z.dw; ++x) {
        const double d = std::fabs(out.At(0, x, y) - want[size_t{y} * z.dw + x]);
        worst = std::max(worst, d);
        sum += d;
      }
    }
    EXPECT_LE(worst, 2.0);
    // Two 8-bit roundings, the intermediate's and the output's, put the mean
    // near 0.30 wherever the picture has texture; a wrong tap or position
    // costs far more.
    EXPECT_LE(sum / (double(z.dw) * z.dh), 0.31);
  }
}

// Thin chroma stripes: a sample taken one to the left of its weight's
// position shows as an error of up to the stripes' contrast.
TEST(ResizeQuality, ChromaFollowsTheDoublePrecisionBilinear) {
  struct Size {
    uint32_t sw, sh, dw, dh;
  } sizes[] = {{1280, 720, 1920, 1080},
               {1920, 1080, 1280, 720},
               {720, 576, 1024, 600},
               {1280, 360, 1920, 720}};  // exactly 2x down: odd rows are averages
  for (const Size& z : sizes) {
    SCOPED_TRACE(testing::Message() << z.sw << "x" << z.sh << " to " << z.dw << "x" << z.dh);
    Picture src(z.sw, z.sh);
    for (uint32_t y = 0; y < z.sh / 2; ++y) {
      for (uint32_t x = 0; x < z.sw / 2; ++x) {
        // Plane 1 changes only along a row and plane 2 only down a column, so plane 1 tests the
        // horizontal pass and plane 2 the vertical one. Neighbours differ by 224, so a slip of one
        // sample far exceeds the limit of 1.5.
        src.At(1, x, y) = (x % 2) ? 240 : 16;
        src.At(2, x, y) = (y % 2) ? 240 : 16;
      }
    }
    const Picture out = Scale(METHOD_RESIZE, src, z.dw, z.dh, 4);
    // The luma ratio serves chroma as well, since both plane sizes are halved. Going from 1280 to
    // 1920 gives rx = 2/3, so output 1 lies at 0.667, and the samples 16 and 240 weigh 1/3 and
    // 2/3, which makes about 165.3.
    const double rx = double(z.sw) / z.dw, ry = double(z.sh) / z.dh;
    double worst = 0;
    for (int p = 1; p < 3; ++p) {
      for (uint32_t y = 0; y < z.dh / 2; ++y) {
        const double py = y * ry;
        // The min repeats the last row where y0 has none below it; x1 does the same for the last
        // column.
        const uint32_t y0 = static_cast<uint32_t>(py), y1 = std::min(y0 + 1, z.sh / 2 - 1);
        for (uint32_t x = 0; x < z.dw / 2; ++x) {
          const double px = x * rx;
          const uint32_t x0 = static_cast<uint32_t>(px), x1 = std::min(x0 + 1, z.sw / 2 - 1);
          const double fx = px - x0, fy = py - y0;
          const double top = src.At(p, x0, y0) * (1 - fx) + src.At(p, x1, y0) * fx;
          const double bottom = src.At(p, x0, y1) * (1 - fx) + src.At(p, x1, y1) * fx;
          worst = std::max(worst, std::fabs(out.At(p, x, y) - (top * (1 - fy) + bottom * fy)));
        }
      }
    }
    EXPECT_LE(worst, 1.5);
  }
}

TEST(ResizeQuality, ExactTwiceKeepsEverySourceSample) {
  Picture src = Noise(360, 240, 5);
  for (uint32_t method : kAllMethods) {
    SCOPED_TRACE(method);
    const Picture out = Scale(method, src, 720, 480, 4);
    // Scale gives a width of 0 when a method refuses the sizes, so this stops the loops from
    // reading an empty picture.
    ASSERT_EQ(out.Width, 720u);
    for (int p = 0; p < 3; ++p) {
      for (uint32_t y = 0; y < src.PlaneHeight(p); ++y) {
        for (uint32_t x = 0; x < src.PlaneWidth(p); ++x) {
          ASSERT_EQ(out.At(p, 2 * x, 2 * y), src.At(p, x, y)) << p << " " << x << "," << y;
        }
      }
    }
  }
}

// Away from the edges, where the half-sample method doubles its first and
// last groups and rows, half samples beat averages on a smooth picture.
TEST(ResizeQuality, HalfSamplesBeatAveragesOnASmoothPicture) {
  const Picture full = Smooth(640, 360, 9);
  Picture half(320, 180);
  for (int p = 0; p < 3; ++p) {
    for (uint32_t y = 0; y < half.PlaneHeight(p); ++y) {
      // Keeping every second sample without filtering puts each kept sample at an even output
      // position. Both methods copy those unchanged, so the two scores differ only through the
      // samples filled in between.
      for (uint32_t x = 0; x < half.PlaneWidth(p); ++x) half.At(p, x, y) = full.At(p, 2 * x, 2 * y);
    }
  }
  const Picture halfPel = Scale(METHOD_RESIZE_2X, half, 640, 360, 4);
  const Picture average = Scale(METHOD_RESIZE_2X_AVERAGE, half, 640, 360, 4);
  // 16 doubled samples on the left, 32 on the right, one row above, two below.
  const double interiorHalfPel = Psnr(halfPel, full, 32, 64, 2, 4);
  // The margins are the source counts above times two, because each source sample covers two
  // output samples. Both scores leave out the same area.
  const double interiorAverage = Psnr(average, full, 32, 64, 2, 4);
  EXPECT_GE(interiorHalfPel, interiorAverage);
  RecordProperty("psnr_half_sample_interior", std::to_string(interiorHalfPel));
  RecordProperty("psnr_average_interior", std::to_string(interiorAverage));
  // The whole-picture figures include the doubled edges and are only recorded, not compared.
  RecordProperty("psnr_half_sample_whole", std::to_string(Psnr(halfPel, full)));
  RecordProperty("psnr_average_whole", std::to_string(Psnr(average, full)));
}

// The exact-2x methods double the first and last source rows where the
// half-sample luma has no rows to filter with, and every average-2x plane
// repeats its last doubled row, whose source row has none below it; rows
// inside the picture differ on noise.
TEST(ResizeQuality, ExactTwiceDoublesOnlyThePictureEdges) {
  Picture src = Noise(64, 64, 3);
  const Picture halfPel = Scale(METHOD_RESIZE_2X, src, 128, 128, 4);
  const Picture average = Scale(METHOD_RESIZE_2X_AVERAGE, src, 128, 128, 4);
  // A half-sample row between source rows i and i + 1 needs rows i - 1 to i + 2. Output row 124
  // comes from source row 62, which would need row 64 of a 64-row picture, so it is doubled, as is
  // row 126 from source row 63; row 0 would need row -1. An average needs only the next row, so
  // average luma row 125 still mixes source rows 62 and 63, and only row 126 is repeated.
  struct Row {
    const char* name;
    const Picture* out;
    int plane;
    uint32_t row;  // compared with row + 1
    bool equal;
  } rows[] = {
      {"half-sample luma, top band", &halfPel, 0, 0, true},
      {"half-sample luma, middle band", &halfPel, 0, 32, false},
      {"half-sample luma, last two source rows", &halfPel, 0, 124, true},
      {"half-sample luma, last row", &halfPel, 0, 126, true},
      {"half-sample chroma, last row", &halfPel, 1, 62, true},
      {"half-sample chroma, row above it", &halfPel, 1, 60, false},
      {"average luma, last row", &average, 0, 126, true},
      {"average luma, row above it", &average, 0, 124, false},
      {"average chroma, last row", &average, 2, 62, true},
      {"average chroma, row above it", &average, 2, 60, false},
  };
  for (const Row& r : rows) {
    const uint32_t width = r.out->PlaneWidth(r.plane);
    bool same = true;
    for (uint32_t x = 0; x < width; ++x)
      same = same && r.out->At(r.plane, x, r.row) == r.out->At(r.plane, x, r.row + 1);
    EXPECT_EQ(same, r.equal) << r.name;
  }
}

TEST(ResizeBands, AnyNumberOfWorkersGivesTheSameBytes) {
  struct Row {
    uint32_t method, sw, sh, dw, dh;
  } rows[] = {
      {METHOD_RESIZE, 320, 480, 400, 962},  // some bands exactly 2x high, others not
      {METHOD_RESIZE, 352, 288, 640, 360},
      {METHOD_RESIZE, 640, 360, 352, 198},
      {METHOD_RESIZE, 320, 240, 640, 480},
      {METHOD_RESIZE, 321, 241, 723, 483},
      {METHOD_RESIZE, 200, 200, 64, 32},  // bands of 0 and 2 rows
      {METHOD_RESIZE_2X, 320, 240, 640, 480},
      {METHOD_RESIZE_2X, 100, 50, 200, 100},
      {METHOD_RESIZE_2X_AVERAGE, 320, 240, 640, 480},
      {METHOD_RESIZE_2X_AVERAGE, 99, 41, 198, 82},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message()
                 << r.method << " " << r.sw << "x" << r.sh << " to " << r.dw << "x" << r.dh);
    Picture src = Noise(r.sw, r.sh, r.sw + r.dh);
    const Picture one = Scale(r.method, src, r.dw, r.dh, 1);
    // Two refused scalings could compare as equal empty pictures, so the baseline must first prove
    // that it has the full width.
    ASSERT_EQ(one.Width, r.dw);
    for (uint32_t workers : {2u, 4u, 8u, 16u}) {
      EXPECT_TRUE(Scale(r.method, src, r.dw, r.dh, workers).SameAs(one)) << workers << " workers";
    }
  }
}

// Planes the chain lends: unaligned, at odd pitches, exactly as large as
// their rows, or wider than the picture (which is then centred on a cleared
// background).
TEST(ResizePlacement, LentPlanesGetThePictureAndNothingElse) {
  struct Row {
    const char* name;
    uint32_t method, sw, sh, dw, dh;
    uint32_t recordWidth, pitch;  // the lent record's width and luma pitch
  } rows[] = {
      {"odd size, pitch = width", METHOD_RESIZE, 320, 240, 721, 481, 721, 721},
      {"odd size, wide pitch", METHOD_RESIZE_2X, 160, 120, 319, 240, 319, 333},
      {"wider record: centred", METHOD_RESIZE, 320, 240, 640, 360, 800, 801},
      {"wider record, 2x averages", METHOD_RESIZE_2X_AVERAGE, 100, 60, 200, 120, 230, 231},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Picture src = Noise(r.sw, r.sh, 4, r.sw + 7, 3);
    // The same scaling into the scaler's own frame is the reference, so this test checks placement
    // alone and leaves the correctness of the sample values to the others.
    const Picture own = Scale(r.method, src, r.dw, r.dh, 4);
    Scaler s(r.method, r.sw, r.sh, r.dw, r.dh);
    ASSERT_EQ(s.InitResult, RESULT_OK);
    // The chroma planes have pitch / 2 bytes a row, rounded down. A pitch of 721 gives 360, so a
    // row written at the scaler's rounded chroma width of 361 would spill into the next row, or
    // into the guard after the last one.
    zvframes::GuardedPlane y(r.pitch, r.dh, 0xEE), u(r.pitch / 2, r.dh / 2, 0xEE),
        v(r.pitch / 2, r.dh / 2, 0xEE);
    FrameDesc in = src.Frame();
    FrameDesc out = {y.data(), u.data(), v.data(), r.recordWidth, r.dh, r.pitch, r.pitch / 2,
                     0,        0,        0};
    RunBands(s.Strategy, &in, &out, 4);
    EXPECT_TRUE(y.GuardsIntact() && u.GuardsIntact() && v.GuardsIntact());
    const uint32_t outW = r.dw + (r.dw & 1);
    // The comparison comes first because the values are unsigned: 721 - 722 would wrap to a huge
    // offset. For the 800-wide record the offset is (800 - 640) / 2 = 80, and 40 in chroma; for
    // the 230-wide one it is 15, and 7 in chroma.
    const uint32_t hoff = r.recordWidth > outW ? (r.recordWidth - outW) / 2 : 0;
    for (int p = 0; p < 3; ++p) {
      const uint32_t div = p ? 2 : 1;
      const uint8_t* plane = p == 0 ? y.data() : p == 1 ? u.data() : v.data();
      const uint32_t pitch = r.pitch / div;
      for (uint32_t row = 0; row < r.dh / div; ++row) {
        for (uint32_t x = 0; x < pitch; ++x) {
          const uint8_t got = plane[size_t{row} * pitch + x];
          // A lent row may be narrower than the scaled one, so the min cuts the picture at the
          // record's width. With a 721-wide record, chroma is compared over 721 / 2 = 360 columns.
          const uint32_t left = hoff / div,
                         width = std::min(own.PlaneWidth(p), r.recordWidth / div - left);
          uint8_t want;
          // Clearing covers the record's width, not the pitch. With width 800 and pitch 801, luma
          // column 800 keeps 0xEE, while columns 0 to 79 and 720 to 799 become 0; the chroma
          // margins become 128, the neutral value.
          if (x >= r.recordWidth / div) {
            want = 0xEE;  // past the row: never written
          } else if (x < left || x >= left + width) {
            want = p ? 128 : 0;
          } else {
            want = own.At(p, x - left, row);
          }
          ASSERT_EQ(got, want) << "plane " << p << " " << x << "," << row;
        }
      }
    }
  }
}

}  // namespace
