// The zorvex tool as a user runs it: its answers to bad input, and the frames
// it delivers through the engine.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "av_reference.h"
#include "builtin_clip.h"
#include "byte_stream.h"
#include "engine_driver.h"
#include "video_io.h"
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
      {"--sharpen --split half",
       "zorvex: --split shows the source beside the stabilised picture: it needs --stabilize\nTry 'zorvex --help'.\n"},
      {"--sharpen --side-by-side",
       "zorvex: --side-by-side pairs the views of --stereo: it needs --stereo\nTry 'zorvex --help'.\n"},
      {"--stereo 60,7",
       "zorvex: bad value \"60,7\" for --stereo (expected DEPTH[,ALGO], with ALGO from 0 to 2)\nTry 'zorvex "
       "--help'.\n"},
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

// The output never costs the input: an output that is the input file is
// refused, and an output that exists is replaced only once a frame is ready.
TEST_F(ToolRun, TheOutputNeverDestroysTheInput) {
  UseEngineFor("--sharpen");
  const std::string in = TempPath("in.y4m"), link = TempPath("link.y4m"), out = TempPath("out.y4m");
  const std::string clip = Y4mStream(128, 64, 3);
  WriteFile(in, clip);
  ASSERT_EQ(symlink(in.c_str(), link.c_str()), 0);
  for (const std::string& same : {in, link, "./" + in.substr(in.find_last_of('/') + 1)}) {
    const std::string dir = in.substr(0, in.find_last_of('/'));
    const Result r = Shell("cd '" + dir + "' && ZORVEX --sharpen -q " + in + " " + same);
    EXPECT_EQ(r.code, 2) << same;
    EXPECT_EQ(r.err, "zorvex: the output " + same + " is the input file: writing it would destroy the input\n"
                     "Try 'zorvex --help'.\n");
    EXPECT_EQ(ReadFile(in), clip);
  }
  Result r = Shell("ZORVEX --sharpen -q - - <" + in + " >>" + in + "; echo $? >\"$RC\"");
  EXPECT_EQ(r.code, 2) << r.err;
  EXPECT_EQ(ReadFile(in), clip);

  // Input that fails before its first frame leaves an existing output as
  // it was; one that fails later leaves the frames before the fault, and
  // the closing line says so.
  const std::string bad = TempPath("bad.y4m");
  const std::string kept = "an older file\n";
  for (const std::string& input : {std::string("YUV4MPEG2 W128 H64 F25:1\nFRAME\n") + "short",
                                    std::string("RIFF junk")}) {
    WriteFile(bad, input);
    WriteFile(out, kept);
    r = Tool("--sharpen " + bad + " " + out);
    EXPECT_EQ(r.code, 1);
    if (input[0] == 'Y') {
      EXPECT_NE(r.err.find("; nothing written to " + out + "\n"), std::string::npos) << r.err;
    }
    EXPECT_EQ(ReadFile(out), kept);
  }
  WriteFile(bad, clip + "FRAME\n" + "short");
  r = Tool("--sharpen " + bad + " " + out);
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("zorvex: 3 frames in, 3 frames out, "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("; the output is incomplete: " + out + " holds 3 frames\nzorvex: " + bad +
                       ": frame 4 is truncated: 5 of 12288 bytes\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(ReadY4m(out).frames, 3);
}

TEST_F(ToolRun, UnwritableOutputAndClosedPipe) {
  UseEngineFor("--sharpen");
  // The output is created with the first frame: the run fails there.
  Result r = Tool("--sharpen -q -o /nonexistent/out.y4m");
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

// Stereo views alternate at twice the rate, or stand side by side in frames
// of twice the width at the input's rate: both views of every frame, with
// every algorithm (the look-ahead's last pair comes at the drain), after the
// stabiliser's delay too.
TEST_F(ToolRun, StereoViewsAlternateOrStandSideBySide) {
  UseEngineFor("--stereo");
  const struct {
    const char* options;
    int frames;
    uint32_t width, rate;
  } cases[] = {{"--stereo 60", 20, 640, 60},
               {"--stereo 60,1", 20, 640, 60},
               {"--stereo 60,2", 20, 640, 60},
               {"--stereo 60,0 --stabilize", 20, 640, 60},
               {"--stereo 60,1 --stabilize", 20, 640, 60},
               {"--stereo 60,2 --stabilize", 20, 640, 60},
               {"--stereo 60 --side-by-side", 10, 1280, 30},
               {"--stereo 60,2 --side-by-side", 10, 1280, 30},
               {"--stereo 60,2 --stabilize --side-by-side", 10, 1280, 30}};
  for (const auto& c : cases) {
    const std::string out = TempPath("stereo.y4m");
    const Result r = Tool(std::string(c.options) + " --frames 10 -q -o " + out);
    ASSERT_EQ(r.code, 0) << r.err;
    const StreamCheck check = ReadY4m(out);
    EXPECT_TRUE(check.clean) << check.error;
    EXPECT_EQ(check.frames, c.frames) << c.options;
    EXPECT_EQ(check.header.width, c.width) << c.options;
    EXPECT_EQ(check.header.height, 360u);
    EXPECT_EQ(check.header.rate_num, c.rate) << c.options;
  }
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

// Compressed input: clips encoded by Debian's ffmpeg at test time.

// Skips the calling test unless this build reads compressed input and the
// ffmpeg tools are there to make and check the clips.
#define SKIP_WITHOUT_COMPRESSED_INPUT()                                                  \
  do {                                                                                   \
    if (!ReadsCompressedInput()) GTEST_SKIP() << "this build reads no compressed input"; \
    if (!HaveProgram("ffmpeg") || !HaveProgram("ffprobe"))                               \
      GTEST_SKIP() << "ffmpeg is not installed";                                         \
  } while (0)

// Encodes the test pattern with ffmpeg: "" when done, else why not.
std::string Encode(const std::string& path, const std::string& size, int frames, const std::string& codec_args) {
  const Result r = Shell("ffmpeg -v error -y -f lavfi -i testsrc2=size=" + size + ":rate=25 -frames:v " +
                         std::to_string(frames) + " -pix_fmt yuv420p " + codec_args + " '" + path +
                         "'; echo $? >\"$RC\"");
  return r.code == 0 ? std::string() : "ffmpeg " + codec_args + ": " + r.err;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t at = 0, end; at < text.size(); at = end + 1) {
    end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
  }
  return lines;
}

// "width=W\nheight=H\nnb_read_frames=N\n" as ffprobe counts the first
// video stream.
std::string Probe(const std::string& path) {
  const std::string probe = TempPath("probe.txt");
  Shell("ffprobe -v quiet -count_frames -select_streams v:0 -show_entries stream=width,height,nb_read_frames "
        "-of default=nw=1 '" + path + "' >" + probe);
  return ReadFile(probe);
}

// The pictures of a Y4M file: everything after its header line.
std::string Pictures(const std::string& y4m) {
  const std::string bytes = ReadFile(y4m);
  const size_t eol = bytes.find('\n');
  return eol == std::string::npos ? std::string() : bytes.substr(eol + 1);
}

// The macroblock grid (176 / 16 = 11, 136 / 16 = 8) leaves part of a
// macroblock at the right and bottom edges, which the engine's table drops.
constexpr char kClipSize[] = "184x136";
constexpr int kClipFrames = 64;
constexpr size_t kClipMacroblocks = (184 / 16) * (136 / 16);

TEST_F(ToolRun, CompressedClipsGoStraightInWithTheirTables) {
  SKIP_WITHOUT_COMPRESSED_INPUT();
  // The engine's filters change pictures: the stand-in passes them through
  // and records the tables it is handed.
  g_stand_in = true;
  const bool x264 = Shell("ffmpeg -hide_banner -encoders 2>/dev/null | grep -q libx264; echo $? >\"$RC\"").code == 0;
  const struct {
    const char* name;
    const char* args;
    uint32_t kind;
    int every;  // the one value of every entry, or 0 when they vary
  } cases[] = {
      {"mpeg4.avi", "-c:v mpeg4 -qscale:v 24", 1, 24},
      {"mpeg2.mpg", "-c:v mpeg2video -qscale:v 24", 1, 24},
      {"mpeg2-adaptive.mpg", "-c:v mpeg2video -b:v 300k -lumi_mask 0.3 -dark_mask 0.3", 1, 0},
      {"h264.mkv", "-c:v libx264 -crf 40 -preset veryfast", 5, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (std::string(c.args).find("libx264") != std::string::npos && !x264) {
      printf("note: Debian's ffmpeg here has no libx264: the H.264 clip is not tried\n");
      continue;
    }
    const std::string clip = TempPath(c.name), out = TempPath("out.y4m"), ref = TempPath("ref.y4m");
    const std::string tables = TempPath("tables.txt");
    remove(tables.c_str());
    ASSERT_EQ(Encode(clip, kClipSize, kClipFrames, c.args), "");
    const Result r = Shell("ZV_STAND_IN_TABLES='" + tables + "' ZORVEX --deblock -q " + clip + " " + out);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");

    // Frames and size as ffprobe counts them, pictures as ffmpeg decodes them.
    const StreamCheck check = ReadY4m(out);
    EXPECT_TRUE(check.clean) << check.error;
    EXPECT_EQ(Probe(clip), "width=" + std::to_string(check.header.width) + "\nheight=" +
                               std::to_string(check.header.height) + "\nnb_read_frames=" +
                               std::to_string(check.frames) + "\n");
    EXPECT_EQ(check.frames, kClipFrames);
    EXPECT_EQ(check.header.rate_num, 25u);
    ASSERT_EQ(Shell("ffmpeg -v error -y -i " + clip + " -f yuv4mpegpipe " + ref).code, 0);
    EXPECT_TRUE(Pictures(out) == Pictures(ref)) << "the pictures differ from ffmpeg's";

    // Each frame's table, read where the engine holds it when it delivers
    // the frame, is what FFmpeg's decoder reports on the engine's grid and
    // scale.
    const std::vector<std::string> got = Lines(ReadFile(tables)), want = ReferenceTables(clip);
    ASSERT_EQ(got.size(), static_cast<size_t>(kClipFrames));
    ASSERT_EQ(want.size(), got.size()) << want[0];
    for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], want[i]) << "frame " << i + 1;
    // A decoder that hands a table on before it is whole (FFmpeg's H.264
    // decoder with frame threads) shows under load: six runs at once must
    // each give the same tables.
    std::string runs;
    for (int i = 0; i < 6; ++i)
      runs += "ZV_STAND_IN_TABLES='" + tables + std::to_string(i) + "' ZORVEX --deblock -q " + clip + " & ";
    Shell(runs + "wait");
    for (int i = 0; i < 6; ++i) {
      const std::string again = tables + std::to_string(i);
      EXPECT_TRUE(Lines(ReadFile(again)) == want) << "run " << i << " at once with others";
      remove(again.c_str());
    }
    size_t most_distinct = 0;  // in one frame's table
    for (const std::string& line : got) {
      std::set<int> values;
      std::istringstream fields(line);
      uint32_t kind = 0;
      size_t size = 0;
      // The last picture of an MPEG-2 stream comes out of FFmpeg's decoder
      // without a table.
      if (line == "none") continue;
      fields >> kind >> size;
      ASSERT_EQ(kind, c.kind) << line;
      ASSERT_EQ(size, kClipMacroblocks) << line;
      for (int v; fields >> v;) {
        values.insert(v);
        if (c.every) {
          ASSERT_EQ(v, c.every) << line;
        }
        ASSERT_LE(v, c.kind == 5 ? 51 : 31) << line;
      }
      most_distinct = std::max(most_distinct, values.size());
    }
    // Only a table that varies across the picture shows its layout.
    if (!c.every) {
      EXPECT_GT(most_distinct, 1u) << "a clip meant to vary its quantiser does not";
    }

    // --no-qp hands the engine no table.
    remove(tables.c_str());
    ASSERT_EQ(Shell("ZV_STAND_IN_TABLES='" + tables + "' ZORVEX --deblock --no-qp -q " + clip + " " + out).code, 0);
    EXPECT_EQ(Lines(ReadFile(tables)), std::vector<std::string>(kClipFrames, "none"));
    // The clean-up set deblocks too: it is handed the same tables.
    remove(tables.c_str());
    ASSERT_EQ(Shell("ZV_STAND_IN_TABLES='" + tables + "' ZORVEX --cleanup -q " + clip + " " + out).code, 0);
    EXPECT_TRUE(Lines(ReadFile(tables)) == want) << "--cleanup";
  }
}

// Fills the picture data of the chosen video chunks of an AVI file with
// 0xFF, which the decoder cannot read.
std::string DamageAviFrames(std::string avi, bool (*damaged)(int chunk)) {
  const size_t movi = avi.find("movi"), end = avi.find("idx1");
  int chunk = 0;
  for (size_t at = movi + 4; movi != std::string::npos && at + 8 <= end;) {
    uint32_t size;
    memcpy(&size, &avi[at + 4], 4);
    if (avi.compare(at, 4, "00dc") == 0 && damaged(++chunk)) avi.replace(at + 8, size, size, '\xff');
    at += 8 + size + (size & 1);
  }
  return avi;
}

TEST_F(ToolRun, BadCompressedInputGetsAPlainAnswer) {
  SKIP_WITHOUT_COMPRESSED_INPUT();
  g_stand_in = true;
  const std::string avi = TempPath("clip.avi"), mkv = TempPath("clip.mkv"), small = TempPath("a.m2v"),
                    large = TempPath("b.m2v");
  ASSERT_EQ(Encode(avi, "176x144", kClipFrames, "-c:v mpeg4 -qscale:v 24"), "");
  ASSERT_EQ(Encode(mkv, "176x144", kClipFrames, "-c:v mpeg4 -qscale:v 24"), "");
  ASSERT_EQ(Encode(small, "176x144", 10, "-c:v mpeg2video"), "");
  ASSERT_EQ(Encode(large, "320x240", 10, "-c:v mpeg2video"), "");
  ASSERT_EQ(Shell("ffmpeg -v error -f lavfi -i sine -t 1 " + TempPath("tone.wav")).code, 0);
  const std::string clip = ReadFile(avi), cut_mkv = ReadFile(mkv);
  const struct {
    const char* name;
    std::string bytes;  // empty: the file made above
    int code;
    const char* message;  // the last line's text after "zorvex: FILE: "
    int frames;           // written; -1: as many as ffprobe decodes
  } cases[] = {
      {"text.avi", "this is not video\n", 1, "not a video file that this build reads (no container format recognised)", 0},
      {"tone.wav", "", 1, "no video stream in the file (it holds audio)", 0},
      {"undecodable.avi", DamageAviFrames(clip, [](int) { return true; }), 1,
       "no frame of the video stream (mpeg4) could be decoded: Invalid data found when processing input", 0},
      {"cut.avi", clip.substr(0, clip.size() * 6 / 10), 1, "the file is truncated", -1},
      {"cut.mkv", cut_mkv.substr(0, cut_mkv.size() * 6 / 10), 1, "the file is truncated or damaged (File ended prematurely)", -1},
      {"resized.m2v", ReadFile(small) + ReadFile(large), 1,
       "frame 10 changes the picture size from 176x144 to 320x240, which the engine cannot follow mid-stream", 9},
      {"huge.avi", "YUV4MPEG2 W16400 H64 F25:1\nFRAME\n" + std::string(1000, '\x10'), 1,
       "picture size 16400x64 is too large (at most 16384 on a side)", 0},
      {"odd.avi", "YUV4MPEG2 W67 H35 F25:1\nFRAME\n" + std::string(67 * 35 + 2 * 34 * 18, '\x80'), 1,
       "odd picture size 67x35 is not supported (4:2:0 needs even sides)", 0},
      // A playlist or file list naming other files on this machine opens none.
      {"playlist.avi", "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:0.4,\n" + small + "\n#EXT-X-ENDLIST\n", 1,
       "a playlist or list of other files, which is not opened: name the video file itself", 0},
      {"list.avi", "ffconcat version 1.0\nfile " + small + "\n", 1,
       "a playlist or list of other files, which is not opened: name the video file itself", 0},
      // One frame the decoder refuses is skipped with a warning.
      {"one-bad-frame.avi", DamageAviFrames(clip, [](int chunk) { return chunk == 30; }), 0,
       "warning: a frame could not be decoded and is skipped: Invalid data found when processing input", 63},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string in = TempPath(c.name), out = TempPath("out.y4m");
    if (!c.bytes.empty()) WriteFile(in, c.bytes);
    remove(out.c_str());
    const Result r = Tool("--deblock " + in + " " + out);
    EXPECT_EQ(r.code, c.code) << r.err;
    const std::vector<std::string> lines = Lines(r.err);
    ASSERT_FALSE(lines.empty());
    const std::string& said = c.code ? lines.back() : lines[0];
    EXPECT_EQ(said.rfind("zorvex: " + in + ": " + c.message, 0), 0u) << r.err;
    int frames = c.frames;
    if (frames < 0) {
      const std::string probe = Probe(in);
      frames = atoi(probe.substr(probe.find("nb_read_frames=") + 15).c_str());
      EXPECT_GT(frames, 0) << probe;
    }
    // Every frame before the fault is in the output; no output without one.
    if (frames) {
      EXPECT_EQ(ReadY4m(out).frames, frames);
    } else {
      EXPECT_EQ(ReadFile(out), "");
    }
  }
}

TEST_F(ToolRun, HelpAndCapsSayWhetherCompressedInputIsRead) {
  const std::string out = TempPath("out.txt");
  ASSERT_EQ(Tool("--help >" + out).code, 0);
  const std::string help = ReadFile(out);
  ASSERT_EQ(Tool("--caps >" + out).code, 0);
  const std::string caps = ReadFile(out);
  if (ReadsCompressedInput()) {
    EXPECT_NE(help.find("Any other file is compressed video"), std::string::npos) << help;
    EXPECT_NE(caps.find("Compressed input: read through FFmpeg's libraries (libavformat "), std::string::npos) << caps;
  } else {
    EXPECT_NE(help.find("This build reads no compressed video"), std::string::npos) << help;
    EXPECT_NE(caps.find("Compressed input: not read by this build"), std::string::npos) << caps;
  }
}

}  // namespace
}  // namespace zvtool
