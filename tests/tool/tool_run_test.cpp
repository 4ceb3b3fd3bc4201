// The zorvex tool as a user runs it: its answers to bad input, and the frames
// it delivers through the engine.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "builtin_clip.h"
#include "byte_stream.h"
#include "engine_driver.h"
#include "y4m.h"
#include "zorvex.h"

namespace zvtool {
namespace {

// Files of one run of one test: builds that run the same tests at once do
// not share them.
std::vector<std::string> g_temp_files;  // removed when the test ends
std::string TempPath(const std::string& name) {
  static const std::string run = std::to_string(std::random_device()());
  const auto* info = testing::UnitTest::GetInstance()->current_test_info();
  const std::string path =
      testing::TempDir() + "zorvex_" + run + "_" + info->test_suite_name() + "_" + info->name() + "_" + name;
  g_temp_files.push_back(path);
  return path;
}
void RemoveTempFiles() {
  for (const std::string& path : g_temp_files) remove(path.c_str());
  g_temp_files.clear();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
  fclose(f);
}

std::string ReadFile(const std::string& path) {
  std::string bytes;
  if (FILE* f = fopen(path.c_str(), "rb")) {
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
    fclose(f);
  }
  return bytes;
}

struct Result {
  int code = -1;
  std::string err;
};

// Whether the tool runs on the stand-in engine rather than the real one.
bool g_stand_in = false;

// Runs a shell command line in which "ZORVEX" stands for the tool; returns
// the exit code of the command (or, for a pipeline, what it writes to $RC)
// and the tool's standard error.
Result Shell(std::string command) {
  const std::string err = TempPath("stderr"), rc = TempPath("rc");
  for (size_t at; (at = command.find("ZORVEX")) != std::string::npos;)
    command.replace(at, 6, std::string(g_stand_in ? "LD_LIBRARY_PATH='" ZORVEX_STAND_IN_DIR "' " : "") +
                               ZORVEX_TOOL_PATH + " 2>>'" + err + "'");
  remove(err.c_str());
  remove(rc.c_str());
  const std::string script = TempPath("script.sh");
  WriteFile(script, "RC='" + rc + "'\n" + command + "\necho $? >>\"$RC\"\n");
  if (system(("sh '" + script + "' </dev/null").c_str()) == -1) ADD_FAILURE() << "no shell";
  Result r;
  r.code = atoi(ReadFile(rc).c_str());
  r.err = ReadFile(err);
  return r;
}
Result Tool(const std::string& args) { return Shell("ZORVEX " + args); }

bool HaveProgram(const char* name) {
  return system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0;
}

std::string Y4mStream(uint32_t w, uint32_t h, int frames, const std::string& tags = "F25:1") {
  std::string s = "YUV4MPEG2 W" + std::to_string(w) + " H" + std::to_string(h) + " " + tags + "\n";
  for (int i = 0; i < frames; ++i) s += "FRAME\n" + std::string(w * h * 3 / 2, static_cast<char>(16 + 8 * i));
  return s;
}

struct StreamCheck {
  bool clean = false;  // read to a clean end
  std::string error;
  Y4mHeader header;
  int frames = 0;
};
StreamCheck ReadY4m(const std::string& path) {
  StreamCheck c;
  const std::string bytes = ReadFile(path);
  MemorySource source(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  Y4mReader reader(source);
  if (!reader.ReadHeader()) {
    c.error = reader.error();
    return c;
  }
  c.header = reader.header();
  Picture pic;
  ReadStatus status;
  while ((status = reader.ReadFrame(&pic)) == ReadStatus::kFrame) ++c.frames;
  c.clean = status == ReadStatus::kEnd;
  c.error = reader.error();
  return c;
}

class ToolRun : public testing::Test {
 protected:
  void SetUp() override { g_stand_in = false; }
  void TearDown() override { RemoveTempFiles(); }
  // Runs the tool on the real engine when it takes the feature here, else
  // on the stand-in, so that the tool's own behaviour is tried either way.
  void UseEngineFor(const std::string& option) {
    g_stand_in = false;
    const Result r = Tool(option + " --frames 1 -q");
    if (r.code != 3) return;
    g_stand_in = true;
    RecordProperty("engine", "stand-in");
    printf("note: %s; running on the stand-in engine\n", r.err.substr(0, r.err.size() - 1).c_str());
  }
};

TEST_F(ToolRun, BadInputGetsOneLineAndExitCode1) {
  const struct {
    const char* name;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"junk.y4m", "RIFF....AVI LIST\n", "not a YUV4MPEG2 stream"},
      {"truncated-header.y4m", "YUV4MPEG2 W64 H32", "the stream header is truncated"},
      {"empty.y4m", "", "the input is empty"},
      {"c422.y4m", "YUV4MPEG2 W64 H32 F25:1 C422\n", "unsupported colour space C422"},
      {"p10.y4m", "YUV4MPEG2 W64 H32 F25:1 C420p10\n", "unsupported bit depth 10"},
      {"odd.y4m", "YUV4MPEG2 W65 H32 F25:1\n", "odd picture size 65x32 is not supported"},
      {"huge.y4m", "YUV4MPEG2 W64 H40000 F25:1\n", "picture size 64x40000 is too large"},
      {"small.y4m", Y4mStream(32, 16, 1), "picture size 32x16 is too small for the engine (at least 64x32)"},
      {"no-rate.y4m", "YUV4MPEG2 W64 H32\n", "the header has no frame rate (F tag)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string in = TempPath(c.name);
    WriteFile(in, c.bytes);
    const Result r = Tool("--sharpen " + in + " -o " + TempPath("out.y4m"));
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err.rfind("zorvex: " + in + ": ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  Result r = Tool("--sharpen /nonexistent/in.y4m");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "zorvex: cannot open /nonexistent/in.y4m: No such file or directory\n");
  r = Tool("--sharpen " + testing::TempDir());
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find(": Is a directory"), std::string::npos) << r.err;
  r = Tool("--sharpen " + TempPath("in.yuy2"));
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "zorvex: raw YUY2 input needs --size WxH and --rate N[:D]\n");
}

TEST_F(ToolRun, CommandLineProblemsGetExitCode2) {
  const struct {
    const char* args;
    const char* message;
  } cases[] = {
      {"--bogus", "zorvex: unknown option --bogus\nTry 'zorvex --help'.\n"},
      {"", "zorvex: no feature chosen: name at least one, as in --denoise 2 --sharpen 1, or convert to or "
           "from raw YUY2\nTry 'zorvex --help'.\n"},
      {"--denoise=x", "zorvex: bad value \"x\" for --denoise (expected LEVEL[,EXTRA])\nTry 'zorvex --help'.\n"},
  };
  for (const auto& c : cases) {
    const Result r = Tool(c.args);
    EXPECT_EQ(r.code, 2) << c.args;
    EXPECT_EQ(r.err, c.message);
  }
}

TEST_F(ToolRun, HelpVersionAndCaps) {
  const std::string out = TempPath("out.txt");
  Result r = Tool("--help >" + out);
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(ReadFile(out).find("Usage: zorvex"), std::string::npos);
  r = Tool("--version >" + out);
  EXPECT_EQ(r.code, 0);
  ZorvexVersion v{};
  ASSERT_EQ(ZorvexGetVer(&v), 0);
  EXPECT_NE(ReadFile(out).find(std::to_string(v.Major) + "." + std::to_string(v.Minor) + "." +
                               std::to_string(v.Build)),
            std::string::npos);
  r = Tool("--caps >" + out);
  EXPECT_EQ(r.code, 0);
  const std::string caps = ReadFile(out);
  for (const FeatureName& n : FeatureNames()) {
    ZorvexCaps c{};
    const bool offered = ZorvexGetCaps(CAPS_KIND_FEATURES, n.feature, &c) == 0;
    const std::string line = std::string("  ") + n.option;
    const size_t at = caps.find(line + " ");
    ASSERT_NE(at, std::string::npos) << n.option;
    EXPECT_EQ(caps.compare(caps.find_first_not_of(' ', at + line.size()), offered ? 8 : 11,
                           offered ? "offered:" : "not offered"),
              0)
        << caps.substr(at, 80);
  }
}

TEST_F(ToolRun, FeaturesTheEngineCannotRunAreNamed) {
  for (const FeatureName& n : FeatureNames()) {
    const std::string option = std::string("--") + n.option;
    const Result r = Tool(option + (n.feature == FEATURE_RESIZE ? " 320x180" : "") + " --frames 1 -q");
    ZorvexCaps caps{};
    if (ZorvexGetCaps(CAPS_KIND_FEATURES, n.feature, &caps) != RESULT_OK) {
      EXPECT_EQ(r.code, 3) << option;
      EXPECT_EQ(r.err.rfind("zorvex: " + option + " is not available here: ", 0), 0u) << r.err;
    } else if (r.code == 3) {
      EXPECT_EQ(r.err, "zorvex: " + option + " is not available: this build of the engine has no filter for it\n");
    } else {
      EXPECT_EQ(r.code, 0) << r.err;
    }
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), r.code ? 1 : 0) << r.err;
  }
}

TEST_F(ToolRun, BuiltinClipToAFile) {
  UseEngineFor("--sharpen");
  const std::string out = TempPath("demo.y4m");
  const Result r = Tool("--sharpen 2 -o " + out);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("zorvex: 90 frames in, 90 frames out"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("written to " + out), std::string::npos) << r.err;
  const StreamCheck c = ReadY4m(out);
  EXPECT_TRUE(c.clean) << c.error;
  EXPECT_EQ(c.frames, 90);
  EXPECT_EQ(c.header.width, 640u);
  EXPECT_EQ(c.header.height, 360u);
  EXPECT_EQ(c.header.rate_num, 30u);
  EXPECT_EQ(c.header.rate_den, 1u);
  if (!HaveProgram("ffprobe")) GTEST_SKIP() << "ffprobe is not installed";
  const std::string probe = TempPath("probe.txt");
  ASSERT_EQ(Shell("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                  "stream=width,height,r_frame_rate,nb_read_frames -of default=nw=1 " +
                  out + " >" + probe)
                .code,
            0);
  EXPECT_EQ(ReadFile(probe), "width=640\nheight=360\nr_frame_rate=30/1\nnb_read_frames=90\n");
}

TEST_F(ToolRun, TruncatedLastFrameKeepsTheWholeOnes) {
  UseEngineFor("--sharpen");
  const std::string in = TempPath("cut.y4m"), out = TempPath("out.y4m");
  const std::string whole = Y4mStream(128, 64, 5);
  WriteFile(in, whole.substr(0, whole.size() - 1000));
  const Result r = Tool("--sharpen -q " + in + " " + out);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "zorvex: " + in + ": frame 5 is truncated: 11288 of 12288 bytes\n");
  const StreamCheck c = ReadY4m(out);
  EXPECT_TRUE(c.clean) << c.error;
  EXPECT_EQ(c.frames, 4);

  WriteFile(in, Y4mStream(128, 64, 2) + "FRAMEX\n");
  EXPECT_EQ(Tool("--sharpen -q " + in + " " + out).err, "zorvex: " + in + ": frame 3: bad frame header \"FRAMEX\" (expected \"FRAME\")\n");
  EXPECT_EQ(ReadY4m(out).frames, 2);
}

TEST_F(ToolRun, UnwritableOutputAndClosedPipe) {
  UseEngineFor("--sharpen");
  Result r = Tool("--sharpen -o /nonexistent/out.y4m");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "zorvex: cannot write /nonexistent/out.y4m: No such file or directory\n");
  // A reader that goes away early: a message and exit 1, not a signal.
  r = Shell("(ZORVEX --sharpen -q -o -; echo $? >\"$RC\") | head -c 1000 >/dev/null; true");
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_EQ(r.err, "zorvex: cannot write standard output: Broken pipe\n");
}

TEST_F(ToolRun, RawYuy2BothWays) {
  UseEngineFor("--sharpen");
  const std::string raw = TempPath("clip.yuy2"), back = TempPath("back.y4m");
  Result r = Tool("--sharpen -q --frames 12 -o " + raw);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(ReadFile(raw).size(), 12u * 640 * 360 * 2);
  r = Tool("--sharpen -q --size 640x360 --rate 30000:1001 " + raw + " " + back);
  ASSERT_EQ(r.code, 0) << r.err;
  const StreamCheck c = ReadY4m(back);
  EXPECT_TRUE(c.clean) << c.error;
  EXPECT_EQ(c.frames, 12);
  EXPECT_EQ(c.header.rate_num, 30000u);
  EXPECT_EQ(c.header.rate_den, 1001u);
  WriteFile(raw, std::string(640 * 360 * 2 + 7, '\x80'));
  r = Tool("--sharpen -q --size 640x360 --rate 25 " + raw + " " + back);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "zorvex: " + raw + ": frame 2 is truncated: 7 of 460800 bytes\n");
  EXPECT_EQ(ReadY4m(back).frames, 1);
}

// Scaling up, down and by exactly two, planar or packed 4:2:2 on either
// side: every frame arrives at the new size, each flat frame still flat at
// its own value (whatever sharpening follows the scaler).
TEST_F(ToolRun, ScalesEveryWayPlanarAndPacked) {
  constexpr uint32_t W = 320, H = 180;
  constexpr int kFrames = 2;
  const std::string y4m = TempPath("in.y4m"), yuy2 = TempPath("in.yuy2");
  WriteFile(y4m, Y4mStream(W, H, kFrames));
  std::string packed;
  for (int f = 0; f < kFrames; ++f) packed += std::string(size_t{W} * H * 2, static_cast<char>(16 + 8 * f));
  WriteFile(yuy2, packed);
  const struct {
    std::string option;
    uint32_t w, h;
  } scalings[] = {
      {"--resize 480x270", 480, 270}, {"--resize 200x112", 200, 112},
      {"--resize2x", 2 * W, 2 * H},   {"--resize2x-average", 2 * W, 2 * H},
  };
  for (const auto& sc : scalings) {
    UseEngineFor(sc.option);
    for (const bool packedIn : {false, true}) {
      for (const bool packedOut : {false, true}) {
        SCOPED_TRACE(sc.option + (packedIn ? ", YUY2 in" : ", Y4M in") + (packedOut ? ", YUY2 out" : ", Y4M out"));
        const std::string out = TempPath(packedOut ? "out.yuy2" : "out.y4m");
        const std::string input = packedIn ? "--size 320x180 --rate 25 " + yuy2 : y4m;
        const Result r = Tool(sc.option + " -q " + input + " " + out);
        ASSERT_EQ(r.code, 0) << r.err;
        const std::string bytes = ReadFile(out);
        const size_t area = size_t{sc.w} * sc.h;
        if (packedOut) {
          ASSERT_EQ(bytes.size(), kFrames * area * 2);
        } else {
          const StreamCheck c = ReadY4m(out);
          ASSERT_TRUE(c.clean) << c.error;
          ASSERT_EQ(c.frames, kFrames);
          ASSERT_EQ(c.header.width, sc.w);
          ASSERT_EQ(c.header.height, sc.h);
        }
        const size_t frameBytes = packedOut ? area * 2 : area * 3 / 2 + 6;
        const size_t header = bytes.size() - kFrames * frameBytes;
        for (int f = 0; f < kFrames; ++f) {
          const char* frame = bytes.data() + header + f * frameBytes + (packedOut ? 0 : 6);
          const size_t lumaBytes = packedOut ? area * 2 : area;
          for (size_t i = 0; i < lumaBytes; ++i) {
            ASSERT_EQ(static_cast<uint8_t>(frame[i]), 16 + 8 * f) << "frame " << f << " byte " << i;
          }
        }
      }
    }
  }
}

// Without a feature the real engine still converts at the ends of its
// chain: planar 4:2:0 out to packed 4:2:2, and back in.
TEST_F(ToolRun, RealEngineConvertsYuy2BothWays) {
  const std::string raw = TempPath("clip.yuy2"), back = TempPath("back.y4m"), again = TempPath("again.yuy2");
  Result r = Tool("-q --frames 6 -o " + raw);
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string packed = ReadFile(raw);
  ASSERT_EQ(packed.size(), 6u * 640 * 360 * 2);
  r = Tool("-q --size 640x360 --rate 30 " + raw + " " + back);
  ASSERT_EQ(r.code, 0) << r.err;
  const StreamCheck c = ReadY4m(back);
  EXPECT_TRUE(c.clean) << c.error;
  EXPECT_EQ(c.frames, 6);
  // Luma passes both converters unchanged.
  const std::string planar = ReadFile(back);
  const size_t frame_bytes = 640 * 360 * 3 / 2, header = planar.size() - 6 * (frame_bytes + 6);
  for (int f = 0; f < 6; ++f) {
    for (size_t i = 0; i < 640 * 360; i += 997) {
      const size_t at = header + f * (frame_bytes + 6) + 6 + i;
      ASSERT_EQ(planar[at], packed[f * 640 * 360 * 2 + 2 * i]) << "frame " << f << " luma " << i;
    }
  }
  r = Tool("-q " + back + " " + again);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(ReadFile(again).size(), packed.size());
}

TEST_F(ToolRun, PipesThroughFfmpeg) {
  if (!HaveProgram("ffmpeg") || !HaveProgram("ffprobe")) GTEST_SKIP() << "ffmpeg is not installed";
  UseEngineFor("--sharpen");
  const std::string out = TempPath("piped.y4m"), probe = TempPath("probe.txt");
  const Result r = Shell(
      "ffmpeg -v error -f lavfi -i testsrc=size=320x240:rate=25 -frames:v 20 -pix_fmt yuv420p -f yuv4mpegpipe - | "
      "ZORVEX --sharpen 1 -q - - | ffmpeg -v error -y -f yuv4mpegpipe -i - " + out);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  ASSERT_EQ(Shell("ffprobe -v error -count_frames -show_entries stream=width,height,r_frame_rate,nb_read_frames "
                  "-of default=nw=1 " + out + " >" + probe)
                .code,
            0);
  EXPECT_EQ(ReadFile(probe), "width=320\nheight=240\nr_frame_rate=25/1\nnb_read_frames=20\n");
}

TEST_F(ToolRun, FrameRateDoublingDoublesTheHeaderRate) {
  UseEngineFor("--fruc");
  const std::string out = TempPath("fruc.y4m");
  const Result r = Tool("--fruc --frames 10 -q -o " + out);
  ASSERT_EQ(r.code, 0) << r.err;
  const StreamCheck c = ReadY4m(out);
  EXPECT_TRUE(c.clean) << c.error;
  EXPECT_EQ(c.frames, 19);
  EXPECT_EQ(c.header.rate_num, 60u);
  EXPECT_EQ(c.header.rate_den, 1u);
}

// The engine's frames, counted and timed, through the same driver the tool
// uses.
struct Delivered {
  int64_t start, stop;
};
std::string RunClip(const std::vector<FeatureRequest>& features, uint32_t frames, std::vector<Delivered>* out,
                    DriverStatus* status) {
  EngineSetup setup;
  setup.src_width = setup.dst_width = BuiltinClip::kWidth;
  setup.src_height = setup.dst_height = BuiltinClip::kHeight;
  setup.features = features;
  EngineDriver driver;
  *status = driver.Open(setup);
  if (*status != DriverStatus::kOk) return driver.error();
  const FrameHandler keep = [&](const Picture&, int64_t start, int64_t stop) {
    out->push_back({start, stop});
    return true;
  };
  BuiltinClip clip;
  Picture frame;
  for (uint32_t i = 0; i < frames && *status == DriverStatus::kOk; ++i) {
    clip.Render(i, &frame);
    *status = driver.Push(&frame, FrameStartTime(i, 30, 1), FrameStartTime(i + 1, 30, 1), keep);
  }
  if (*status == DriverStatus::kOk) *status = driver.Drain(keep);
  EXPECT_EQ(driver.frames_in(), frames);
  EXPECT_EQ(driver.frames_out(), out->size());
  return driver.error();
}

TEST(ToolEngine, EveryFrameComesOutInOrder) {
  constexpr uint32_t kFrames = 40;  // more than the stabiliser holds back
  const struct {
    uint32_t feature;
    uint32_t expected;
  } cases[] = {
      {FEATURE_SHARPEN, kFrames},   {FEATURE_DENOISE, kFrames},          {FEATURE_CLEANUP, kFrames},
      {FEATURE_STABILIZE, kFrames}, {FEATURE_FRAME_RATE_UP, 2 * kFrames - 1},
  };
  int ran = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(FeatureOptionName(c.feature));
    std::vector<Delivered> out;
    DriverStatus status;
    const std::string error = RunClip({{c.feature, 2, 0}}, kFrames, &out, &status);
    if (status == DriverStatus::kUnavailable) continue;
    ++ran;
    ASSERT_EQ(status, DriverStatus::kOk) << error;
    ASSERT_EQ(out.size(), c.expected);
    // Frames leave in order and tile the input's time: each starts where
    // the one before stopped, from the first input's start to the last's stop.
    EXPECT_EQ(out.front().start, 0);
    EXPECT_EQ(out.back().stop, FrameStartTime(kFrames, 30, 1));
    for (size_t i = 0; i < out.size(); ++i) {
      EXPECT_LT(out[i].start, out[i].stop) << "frame " << i;
      if (i) {
        EXPECT_EQ(out[i].start, out[i - 1].stop) << "frame " << i;
      }
    }
  }
  if (!ran) GTEST_SKIP() << "none of the features is in this build of the engine";
}

}  // namespace
}  // namespace zvtool
