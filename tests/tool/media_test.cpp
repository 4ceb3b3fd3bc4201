// Raw YUY2 files, the built-in clip, and the frame times the tool gives the
// engine.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "builtin_clip.h"
#include "engine_driver.h"
#include "raw_yuy2.h"
#include "video_io.h"

namespace zvtool {
namespace {

TEST(RawYuy2, ReadsWholeFramesAndNamesATruncatedOne) {
  // One frame is 6 x 2 pixels at two bytes each, 24 bytes; the buffer of 58 holds two frames and
  // 10 bytes of a third.
  const uint32_t w = 6, h = 2, frame = w * h * 2;
  std::vector<uint8_t> bytes(frame * 2 + 10);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 13 + 5);
  MemorySource source(bytes.data(), bytes.size());
  RawYuy2Reader reader(source, w, h);
  EXPECT_EQ(reader.FramesLeftEstimate(), 3) << "a partial frame counts, to be reported when reached";
  Picture pic;
  MemorySink sink;
  RawYuy2Writer writer(sink);
  for (int f = 0; f < 2; ++f) {
    ASSERT_EQ(reader.ReadFrame(&pic), ReadStatus::kFrame);
    ASSERT_EQ(pic.layout(), Layout::Packed422);
    // Rows are compared one at a time because a picture's pitch may exceed the 12 bytes a row
    // uses.
    for (uint32_t r = 0; r < h; ++r)
      EXPECT_EQ(memcmp(pic.y() + r * pic.pitch(), &bytes[f * frame + r * w * 2], w * 2), 0);
    ASSERT_TRUE(writer.WriteFrame(pic));
  }
  EXPECT_EQ(reader.ReadFrame(&pic), ReadStatus::kError);
  EXPECT_EQ(reader.error(), "frame 3 is truncated: 10 of 24 bytes");
  EXPECT_EQ(sink.bytes(), std::vector<uint8_t>(bytes.begin(), bytes.begin() + 2 * frame));

  // Ending exactly on a frame boundary is a normal end, kEnd, where 10 leftover bytes gave kError.
  MemorySource exact(bytes.data(), 2 * frame);
  RawYuy2Reader clean(exact, w, h);
  ASSERT_EQ(clean.ReadFrame(&pic), ReadStatus::kFrame);
  ASSERT_EQ(clean.ReadFrame(&pic), ReadStatus::kFrame);
  EXPECT_EQ(clean.ReadFrame(&pic), ReadStatus::kEnd);
}

TEST(BuiltinClip, MovesAndRepeatsItself) {
  BuiltinClip clip;
  Picture a, b, again;
  clip.Render(10, &a);
  clip.Render(11, &b);
  clip.Render(10, &again);
  ASSERT_EQ(a.width(), BuiltinClip::kWidth);
  ASSERT_EQ(a.height(), BuiltinClip::kHeight);
  size_t luma_changed = 0, chroma_changed = 0;
  // Frame 10 rendered again after frame 11 must match the first rendering, so a picture has to
  // follow from its index and not from what was rendered before. Only the luma is compared for
  // this.
  for (uint32_t r = 0; r < a.height(); ++r) {
    ASSERT_EQ(memcmp(a.y() + r * a.pitch(), again.y() + r * a.pitch(), a.width()), 0) << "row " << r;
    for (uint32_t c = 0; c < a.width(); ++c) luma_changed += a.y()[r * a.pitch() + c] != b.y()[r * b.pitch() + c];
  }
  for (uint32_t r = 0; r < a.height() / 2; ++r)
    for (uint32_t c = 0; c < a.width() / 2; ++c)
      chroma_changed += a.u()[r * a.chroma_pitch() + c] != b.u()[r * b.chroma_pitch() + c];
  // Noise and motion change most pixels from one frame to the next.
  EXPECT_GT(luma_changed, a.width() * a.height() / 2);
  EXPECT_GT(chroma_changed, 1000u);
}

TEST(FrameTimes, ExactIn100nsUnits) {
  // A start time is index x 10000000 x den / num, rounded down: 3 x 10000000 x 1001 / 30000 =
  // 1001000. Results past 63 bits and a zero rate give -1: 2^40 seconds would need about 1.1 x
  // 10^19 units, while 2^35 seconds still fit.
  const struct {
    uint64_t index;
    uint32_t num, den;
    int64_t start;
  } cases[] = {
      {0, 25, 1, 0},
      {1, 25, 1, 400000},
      {1, 30000, 1001, 333666},             // 333666.67, rounded down
      {3, 30000, 1001, 1001000},
      {30000, 30000, 1001, 10010000000LL},  // whole seconds stay exact
      {1, 1, 1, 10000000},
      {1, 10000000, 1, 1},
      {uint64_t{1} << 40, 1, 1, -1},  // beyond 63 bits
      {uint64_t{1} << 35, 1, 1, 343597383680000000LL},
      {5, 0, 1, -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FrameStartTime(c.index, c.num, c.den), c.start) << c.index << " at " << c.num << ":" << c.den;
}

// The factor is input duration over output duration when that is close to a whole number: 400000 /
// 133333 counts as 3 though the third was rounded down, while 400000 / 300000 falls back to 1.
// Zero, negative and longer durations give 1 too.
TEST(FrameTimes, OutputRateFollowsTheDeliveredDuration) {
  const int64_t d = 333666;  // 30000:1001
  EXPECT_EQ(RateFactor(d, d), 1u);
  EXPECT_EQ(RateFactor(d, d / 2), 2u);
  EXPECT_EQ(RateFactor(400000, 200000), 2u);
  EXPECT_EQ(RateFactor(400000, 133333), 3u);
  EXPECT_EQ(RateFactor(400000, 300000), 1u) << "no whole factor";
  EXPECT_EQ(RateFactor(400000, 0), 1u);
  EXPECT_EQ(RateFactor(400000, -5), 1u);
  EXPECT_EQ(RateFactor(400000, 800000), 1u);
}

TEST(Y4mOutput, HeaderRateFollowsWhatIsDelivered) {
  // The header's rate is the input's 30000:1001 times a factor and the views per frame. The factor
  // comes from the first frame delivered, 333666 / 166833 = 2, and fallback serves only when none
  // was written. The fifth row gives 2 x 2 x 30000 = 120000.
  const struct {
    int64_t first_duration;  // 0: no frame delivered
    uint32_t fallback, views;
    const char* header;
  } cases[] = {
      {333666, 1, 1, "YUV4MPEG2 W64 H32 F30000:1001 Ip\n"},
      {166833, 2, 1, "YUV4MPEG2 W64 H32 F60000:1001 Ip\n"},
      {333666, 2, 1, "YUV4MPEG2 W64 H32 F30000:1001 Ip\n"},  // a doubler that did not double
      {333666, 1, 2, "YUV4MPEG2 W64 H32 F60000:1001 Ip\n"},  // two views in turn
      {166833, 2, 2, "YUV4MPEG2 W64 H32 F120000:1001 Ip\n"},
      {0, 2, 1, "YUV4MPEG2 W64 H32 F60000:1001 Ip\n"},
      {0, 1, 1, "YUV4MPEG2 W64 H32 F30000:1001 Ip\n"},
  };
  for (const auto& c : cases) {
    OutputSpec spec;
    spec.path = testing::TempDir() + "zorvex_rate_" + std::to_string(std::random_device()()) + ".y4m";
    ASSERT_EQ(ParseY4mHeader("YUV4MPEG2 W64 H32 F30000:1001 Ip", &spec.header), "");
    spec.input_duration = FrameStartTime(1, 30000, 1001);
    spec.fallback_factor = c.fallback;
    spec.views_per_frame = c.views;
    std::unique_ptr<VideoOutput> out = OpenOutput(spec);
    ASSERT_TRUE(out);
    Picture pic;
    pic.Allocate(Layout::Planar420, 64, 32);
    if (c.first_duration) {
      // Starting at 1000 rather than 0 shows that the duration, stop less start, sets the rate.
      ASSERT_TRUE(out->Write(pic, 1000, 1000 + c.first_duration));
    }
    ASSERT_TRUE(out->Finish());
    FILE* f = fopen(spec.path.c_str(), "rb");
    ASSERT_TRUE(f);
    char line[128] = {};
    ASSERT_TRUE(fgets(line, sizeof line, f));
    fclose(f);
    remove(spec.path.c_str());
    EXPECT_STREQ(line, c.header) << c.first_duration << " " << c.fallback << " " << c.views;
  }
}

}  // namespace
}  // namespace zvtool
