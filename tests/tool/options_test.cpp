// The zorvex command line.
#include "options.h"

#include <gtest/gtest.h>

#include <vector>

#include "zorvex.h"

namespace zvtool {
namespace {

// Adds the program name that ParseOptions expects in args[0] and returns its message, which is
// empty on success.
std::string Parse(std::vector<const char*> args, Options* o) {
  args.insert(args.begin(), "zorvex");
  return ParseOptions(static_cast<int>(args.size()), args.data(), o);
}

TEST(Options, FeaturesWithLevelsAndExtras) {
  Options o;
  // Values may follow a space or an equals sign, and file names may stand between options; the
  // first name is the input and the second the output. Without a value --deblock takes level 2 and
  // --stereo 50. Features keep the order they were given in.
  ASSERT_EQ(Parse({"--denoise", "3", "--deblock", "--sharpen=4,7", "in.y4m", "--stereo", "out.y4m", "--cleanup", "0"},
                  &o),
            "");
  // --stereo takes its default depth: out.y4m is a file name, not a value.
  const uint32_t expected[][3] = {{FEATURE_DENOISE, 3, 0},
                                  {FEATURE_DEBLOCK, 2, 0},
                                  {FEATURE_SHARPEN, 4, 7},
                                  {FEATURE_STEREO_3D, 50, 0},
                                  {FEATURE_CLEANUP, 0, 0}};
  ASSERT_EQ(o.features.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(o.features[i].feature, expected[i][0]);
    EXPECT_EQ(o.features[i].level, expected[i][1]);
    EXPECT_EQ(o.features[i].extra, expected[i][2]);
  }
  EXPECT_EQ(o.input, "in.y4m");
  EXPECT_EQ(o.output, "out.y4m");
  // The same Options is parsed into again: three features, not added to the earlier five, show
  // that a call starts afresh. The second --cleanup overwrites the first in its place, so it still
  // comes first. A lone "-" counts as a file name.
  ASSERT_EQ(Parse({"--cleanup", "0", "--cleanup", "1,2", "--fruc", "--stabilize", "-", "-"}, &o), "");
  ASSERT_EQ(o.features.size(), 3u);
  EXPECT_EQ(o.features[0].feature, FEATURE_CLEANUP);
  EXPECT_EQ(o.features[0].level, 1u) << "a feature given twice takes the last value";
  EXPECT_EQ(o.features[0].extra, 2u);
  EXPECT_EQ(o.features[1].feature, FEATURE_FRAME_RATE_UP);
  EXPECT_EQ(o.features[2].feature, FEATURE_STABILIZE);
  EXPECT_EQ(o.input, "-");
  EXPECT_EQ(o.output, "-");
  // 4294967295 is the largest 32-bit value and gets through unchanged, since only --stereo limits
  // EXTRA.
  ASSERT_EQ(Parse({"--stereo", "60,2", "--stabilize=1,4294967295"}, &o), "");
  EXPECT_EQ(o.features[0].extra, 2u) << "the stereo library's last algorithm";
  EXPECT_EQ(o.features[1].extra, 4294967295u) << "an EXTRA the feature gives no meaning";
}

TEST(Options, ScalersEngineAndFiles) {
  Options o;
  // With -o naming the output, the one plain file name is the input. In --resize the part after
  // the comma becomes the feature's level, and the size goes to its own fields.
  ASSERT_EQ(Parse({"--resize", "1280x720,3", "--threads", "6", "--split", "side", "-o", "x.yuy2", "--frames", "10",
                   "-q", "--size", "720x576", "--rate", "30000:1001", "--input-format", "yuy2", "in.raw"},
                  &o),
            "");
  ASSERT_EQ(o.features.size(), 1u);
  EXPECT_EQ(o.features[0].feature, FEATURE_RESIZE);
  EXPECT_EQ(o.features[0].level, 3u);
  EXPECT_EQ(o.resize_width, 1280u);
  EXPECT_EQ(o.resize_height, 720u);
  EXPECT_EQ(o.threads, 6u);
  EXPECT_EQ(o.split_mode, SPLIT_SIDE_BY_SIDE);
  EXPECT_EQ(o.output, "x.yuy2");
  EXPECT_EQ(o.max_frames, 10);
  EXPECT_TRUE(o.quiet);
  EXPECT_EQ(o.raw_width, 720u);
  EXPECT_EQ(o.raw_height, 576u);
  EXPECT_EQ(o.raw_rate_num, 30000u);
  EXPECT_EQ(o.raw_rate_den, 1001u);
  EXPECT_EQ(o.input_format, FileFormat::kYuy2);
  EXPECT_EQ(o.input, "in.raw");
  EXPECT_FALSE(o.no_qp);
  ASSERT_EQ(Parse({"--deblock", "--no-qp", "in.avi"}, &o), "");
  EXPECT_TRUE(o.no_qp);
  // After "--" a leading dash no longer makes an option, so the odd name is read as a file. A rate
  // without a denominator gets 1.
  ASSERT_EQ(Parse({"--resize2x-average", "--split=half", "--rate", "25", "--", "-odd-name.y4m"}, &o), "");
  EXPECT_EQ(o.features[0].feature, FEATURE_RESIZE_2X_AVERAGE);
  EXPECT_EQ(o.split_mode, SPLIT_HALF);
  EXPECT_EQ(o.raw_rate_den, 1u);
  EXPECT_EQ(o.input, "-odd-name.y4m");
  ASSERT_EQ(Parse({}, &o), "");
  EXPECT_TRUE(o.input.empty()) << "no input: the built-in clip";
  EXPECT_TRUE(o.output.empty());
}

TEST(Options, RefusesWithAPlainMessage) {
  // Messages may be given in part, as the loop looks for them as substrings. Several rows probe
  // limits: 99999999999 does not fit 32 bits, 100000 passes the 16384 allowed on a side, and
  // --stereo's 3 is one past its last algorithm.
  const struct {
    std::vector<const char*> args;
    const char* message;
  } cases[] = {
      {{"--bogus"}, "unknown option --bogus"},
      {{"--resize"}, "--resize needs a size"},
      {{"--resize", "big"}, "bad size \"big\" for --resize"},
      {{"--resize", "0x720"}, "bad size \"0x720\""},
      {{"--resize", "640x360,x"}, "bad value \"640x360,x\" for --resize"},
      {{"--denoise=high"}, "bad value \"high\" for --denoise (expected LEVEL[,EXTRA])"},
      {{"--resize2x", "--resize", "100x100"}, "choose one of --resize, --resize2x and --resize2x-average"},
      {{"--threads", "many"}, "bad value \"many\" for --threads"},
      {{"--threads", "5000"}, "bad value \"5000\" for --threads"},
      {{"--split", "top"}, "bad value \"top\" for --split"},
      {{"--size", "720"}, "bad size \"720\" for --size"},
      {{"--rate", "0"}, "bad frame rate \"0\" for --rate"},
      {{"--rate", "25:0"}, "bad frame rate"},
      {{"--output-format", "mp4"}, "bad value \"mp4\" for --output-format"},
      {{"-o", "a.y4m", "in.y4m", "b.y4m"}, "more than one output given"},
      {{"a", "b", "c"}, "too many file names"},
      {{"--quiet=yes"}, "--quiet takes no value"},
      {{"--frames"}, "--frames needs a number"},
      {{"--sharpen", "99999999999", "in.y4m"}, "bad value \"99999999999\" for --sharpen (expected LEVEL[,EXTRA])"},
      {{"--denoise", "3,99999999999"}, "bad value \"3,99999999999\" for --denoise"},
      {{"--resize", "100000x100000"}, "size \"100000x100000\" for --resize is too large (at most 16384 on a side)"},
      {{"--no-qp=1"}, "--no-qp takes no value"},
      // The stereo library knows algorithms 0 to 2; no other feature gives
      // EXTRA a range.
      {{"--stereo", "60,3"}, "bad value \"60,3\" for --stereo (expected DEPTH[,ALGO], with ALGO from 0 to 2)"},
      {{"--stereo=0,4294967295"}, "bad value \"0,4294967295\" for --stereo"},
  };
  for (const auto& c : cases) {
    // A fresh Options for every row keeps one refused command line from affecting the next.
    Options o;
    const std::string message = Parse(c.args, &o);
    EXPECT_NE(message.find(c.message), std::string::npos) << c.args[0] << ": " << message;
  }
}

TEST(Options, HelpNamesEveryFeature) {
  const std::string help = UsageText();
  // The trailing space in the search matters: without it the text for --resize2x would also
  // satisfy the search for --resize.
  for (const FeatureName& n : FeatureNames())
    EXPECT_NE(help.find(std::string("--") + n.option + " "), std::string::npos) << n.option;
  EXPECT_EQ(FeatureOptionName(FEATURE_FRAME_RATE_UP), "fruc");
  // A value with no option name still gets a printable one, in hex.
  EXPECT_EQ(FeatureOptionName(0x1000), "feature 0x1000");
}

}  // namespace
}  // namespace zvtool
