// zorvex: enhances a video file or stream with the Zorvex engine.
#include <stdio.h>

#include <new>
#include <numeric>
#include <string>

#include "console.h"
#include "engine_driver.h"
#include "options.h"
#include "progress.h"
#include "stereo_pair.h"
#include "video_io.h"
#include "zorvex.h"

namespace zvtool {
namespace {

enum ExitCode { kExitOk = 0, kExitFailed = 1, kExitUsage = 2, kExitUnavailable = 3 };

int Complain(int code, const std::string& message) {
  fprintf(stderr, "zorvex: %s\n", message.c_str());
  if (code == kExitUsage) fprintf(stderr, "Try 'zorvex --help'.\n");
  return code;
}

// "2.0.1 (texts of the version record)".
std::string VersionText() {
  ZorvexVersion v{};
  if (ZorvexGetVer(&v) != RESULT_OK) return "of unknown version";
  const std::string number = std::to_string(v.Major) + "." + std::to_string(v.Minor) + "." + std::to_string(v.Build);
  std::string texts;
  for (const char* t : v.Texts)
    if (t && *t && number != t) texts += (texts.empty() ? "" : ", ") + std::string(t);
  return texts.empty() ? number : number + " (" + texts + ")";
}

int PrintCaps() {
  printf("Zorvex engine %s\n", VersionText().c_str());
  if (ReadsCompressedInput())
    printf("Compressed input: read through FFmpeg's libraries (%s), with the decoder's quantiser tables\n",
           CompressedInputLibraries().c_str());
  else
    printf("Compressed input: not read by this build (Y4M and raw YUY2 only)\n");
  printf("What the capability query answers, feature by feature:\n");
  for (const FeatureName& n : FeatureNames()) {
    ZorvexCaps caps{};
    const int32_t code = ZorvexGetCaps(CAPS_KIND_FEATURES, n.feature, &caps);
    if (code != RESULT_OK) {
      printf("  %-17s not offered (code %d)\n", n.option, code);
      continue;
    }
    const char* level = caps.Level == CAPS_LEVEL_FULL      ? "full"
                        : caps.Level == CAPS_LEVEL_LIMITED ? "limited"
                        : caps.Level == CAPS_LEVEL_NONE    ? "not in real time"
                                                           : "unknown";
    printf("  %-17s offered: %s, real time up to %ux%u at %u fps\n", n.option, level, caps.MaxWidth, caps.MaxHeight,
           caps.MaxFrameRate);
  }
  return kExitOk;
}

bool Requested(const Options& o, uint32_t feature) {
  for (const FeatureRequest& r : o.features)
    if (r.feature == feature) return true;
  return false;
}

// The sample aspect after scaling w x h to W x H keeps the picture's shape.
void ScaleAspect(Y4mHeader* h, uint32_t src_w, uint32_t src_h) {
  if (!h->has_aspect || h->aspect_num == 0 || h->aspect_den == 0) return;
  uint64_t num = uint64_t{h->aspect_num} * src_w * h->height;
  uint64_t den = uint64_t{h->aspect_den} * h->width * src_h;
  const uint64_t divisor = std::gcd(num, den);
  num /= divisor, den /= divisor;
  if (num > 0xFFFFFFFFu || den > 0xFFFFFFFFu) num = den = 0;  // unknown rather than wrong
  h->aspect_num = static_cast<uint32_t>(num);
  h->aspect_den = static_cast<uint32_t>(den);
}

// --help, --version and --caps answer without touching any video.
int PrintInformation(const Options& o) {
  if (o.help) {
    fputs(UsageText().c_str(), stdout);
    return kExitOk;
  }
  if (o.version) {
    printf("zorvex, Zorvex engine %s\n", VersionText().c_str());
    return kExitOk;
  }
  return PrintCaps();
}

// Empty when the output may be written where the options send it, else why
// not: checked before the input is opened, so that nothing is read in vain.
std::string CheckOutputPlace(const Options& o) {
  if (o.output.empty() && o.output_format != FileFormat::kAuto) return "--output-format given without an output";
  if (o.output == "-" && IsTerminal(stdout))
    return "not writing video to a terminal: redirect standard output or name a file";
  if (!o.input.empty() && !o.output.empty() && SameFile(o.input, o.output))
    return "the output " + o.output + " is the input file: writing it would destroy the input";
  return {};
}

// Says what the input met on the way, each warning once, above the progress
// line.
void TellWarnings(VideoInput* input, Progress* progress) {
  for (const std::string& warning : input->TakeWarnings()) {
    if (progress) progress->Clear();
    fprintf(stderr, "zorvex: %s: warning: %s\n", input->name().c_str(), warning.c_str());
  }
}

// The engine's output picture and the frames as they are written.
struct OutputShape {
  uint32_t width = 0, height = 0;  // of the engine's output picture
  uint32_t written_width = 0;      // of a written frame: two views wide for side-by-side stereo
  FileFormat format = FileFormat::kY4m;
};

// The output's size and format from the scaling options and the output's
// name. Empty on success, else the command-line problem.
std::string ChooseOutputShape(const Options& o, const InputInfo& in, OutputShape* shape) {
  uint32_t width = in.width, height = in.height;
  if (Requested(o, FEATURE_RESIZE)) {
    width = o.resize_width, height = o.resize_height;
    if (width == in.width && height == in.height)
      return "--resize " + std::to_string(width) + "x" + std::to_string(height) + ": the input already has that size";
  } else if (Requested(o, FEATURE_RESIZE_2X) || Requested(o, FEATURE_RESIZE_2X_AVERAGE)) {
    width = in.width * 2, height = in.height * 2;
  }
  // Side-by-side stereo frames hold two views of the engine's width.
  const uint32_t written_width = o.side_by_side ? 2 * width : width;
  // The output is bounded as the input is, before anything is allocated.
  if (written_width > kMaxSide || height > kMaxSide)
    return "the output size " + std::to_string(written_width) + "x" + std::to_string(height) +
           " is too large (at most " + std::to_string(kMaxSide) + " on a side)";
  const FileFormat format = ResolveFormat(o.output_format, o.output);
  // Without a feature the engine still has work when one side is packed
  // 4:2:2: its converters take the picture in or out of the chain.
  if (o.features.empty() && in.layout != Layout::Packed422 && format != FileFormat::kYuy2)
    return "no feature chosen: name at least one, as in --denoise 2 --sharpen 1, "
           "or convert to or from raw YUY2";
  *shape = {width, height, written_width, format};
  return {};
}

// Creates the engine for the input and the output and switches the chosen
// features on. kExitOk, or the exit status of the complaint made.
int OpenEngine(const Options& o, const VideoInput& input, const OutputShape& shape, EngineDriver* driver) {
  const InputInfo& in = input.info();
  EngineSetup setup;
  setup.src_layout = in.layout;
  setup.src_width = in.width;
  setup.src_height = in.height;
  setup.dst_layout = shape.format == FileFormat::kYuy2 ? Layout::Packed422 : Layout::Planar420;
  setup.dst_width = shape.width;
  setup.dst_height = shape.height;
  setup.threads = o.threads;
  setup.features = o.features;
  setup.split_mode = o.split_mode;
  setup.quant_tables = in.quant_tables;
  const DriverStatus status = driver->Open(setup);
  if (status == DriverStatus::kUnavailable) return Complain(kExitUnavailable, driver->error());
  if (status == DriverStatus::kBadRequest) return Complain(kExitUsage, driver->error());
  if (status != DriverStatus::kOk) return Complain(kExitFailed, input.name() + ": " + driver->error());
  return kExitOk;
}

// The output takes the input's Y4M tags at the output's size, and the rate
// the features give it.
OutputSpec DescribeOutput(const Options& o, const InputInfo& in, const OutputShape& shape) {
  OutputSpec spec;
  spec.path = o.output;
  spec.format = shape.format;
  spec.header = in.y4m;
  spec.header.width = shape.width;
  spec.header.height = shape.height;
  ScaleAspect(&spec.header, in.width, in.height);
  spec.header.width = shape.written_width;
  // Each output frame is whole: per-frame field tags are not carried over.
  if (spec.header.interlace == 'm') spec.header.interlace = '?';
  spec.input_duration = FrameStartTime(1, in.rate_num, in.rate_den);
  spec.fallback_factor = Requested(o, FEATURE_FRAME_RATE_UP) ? 2 : 1;
  spec.views_per_frame = Requested(o, FEATURE_STEREO_3D) && !o.side_by_side ? 2 : 1;
  return spec;
}

// How the run went: what reached the output, and what went wrong first.
struct RunOutcome {
  std::string failure;  // the first thing that went wrong, if anything
  bool output_failed = false;
  uint64_t written = 0;
};

// Reads each input frame, gives it its times and hands it to the engine,
// until the input ends or fails, --frames is reached, or the engine or the
// output stops the run. The engine's status at the end.
DriverStatus PushFrames(const Options& o, VideoInput* input, EngineDriver* driver, const FrameHandler& deliver,
                        Progress* progress, std::string* failure) {
  const InputInfo& in = input->info();
  DriverStatus status = DriverStatus::kOk;
  Picture frame;
  for (uint64_t index = 0; o.max_frames < 0 || index < static_cast<uint64_t>(o.max_frames); ++index) {
    const ReadStatus read = input->Read(&frame);
    TellWarnings(input, progress);
    if (read == ReadStatus::kEnd) break;
    if (read == ReadStatus::kError) {
      *failure = input->name() + ": " + input->error();
      break;
    }
    int64_t start, stop;
    if (!input->FrameTimes(&start, &stop)) {
      start = FrameStartTime(index, in.rate_num, in.rate_den);
      stop = FrameStartTime(index + 1, in.rate_num, in.rate_den);
    }
    if (start < 0 || stop < 0) {
      *failure = input->name() + ": frame " + std::to_string(index + 1) + " lies beyond the frame times the engine counts";
      break;
    }
    status = driver->Push(&frame, start, stop, deliver, input->FrameQuantTable());
    if (status != DriverStatus::kOk) break;
    progress->Update(driver->frames_in(), driver->frames_out());
  }
  return status;
}

// The frame loop and the drain: every frame the engine gives goes to the
// output, paired into side-by-side frames when asked.
void ProcessFrames(const Options& o, VideoInput* input, EngineDriver* driver, VideoOutput* output,
                   Progress* progress, RunOutcome* outcome) {
  const FrameHandler write = [&](const Picture& picture, int64_t start, int64_t stop) {
    if (output->Write(picture, start, stop)) return ++outcome->written, true;
    outcome->output_failed = true;
    return false;
  };
  StereoPairer pairer(write);
  const FrameHandler deliver = !o.side_by_side ? write : FrameHandler([&](const Picture& p, int64_t start, int64_t stop) {
    return pairer.Add(p, start, stop);
  });
  DriverStatus status = PushFrames(o, input, driver, deliver, progress, &outcome->failure);
  // Whatever stopped the input, the frames the engine holds still belong in
  // the output: drain unless the engine or the output itself failed.
  if (status == DriverStatus::kOk) status = driver->Drain(deliver);
  if (o.side_by_side && !outcome->output_failed) pairer.Finish();
  if (status == DriverStatus::kFailed && outcome->failure.empty())
    outcome->failure = input->name() + ": " + driver->error();
}

// "; valid picture WxH at left L, top T" for a stabilised run, else nothing.
std::string ValidPictureText(const Options& o, EngineDriver* driver) {
  ValidRect valid{};
  if (!Requested(o, FEATURE_STABILIZE) || !driver->ValidRectangle(&valid) || valid.Right <= valid.Left ||
      valid.Bottom <= valid.Top)
    return {};
  return "; valid picture " + std::to_string(valid.Right - valid.Left) + "x" +
         std::to_string(valid.Bottom - valid.Top) + " at left " + std::to_string(valid.Left) + ", top " +
         std::to_string(valid.Top);
}

// Completes the output and says in the closing line where the frames went.
std::string FinishOutput(const Options& o, VideoOutput* output, RunOutcome* outcome) {
  // A run that failed before its first frame leaves the output untouched;
  // one that failed later completes the frames it has.
  const bool finished = (outcome->failure.empty() || outcome->written > 0) && output->Finish();
  if ((outcome->output_failed || !finished) && !output->error().empty()) outcome->failure = output->error();
  if (o.output.empty()) return {};
  const std::string shown = o.output == "-" ? "standard output" : o.output;
  if (outcome->failure.empty()) return o.output != "-" ? "; written to " + o.output : std::string();
  if (outcome->written > 0)
    return "; the output is incomplete: " + shown + " holds " + std::to_string(outcome->written) + " frames";
  return "; nothing written to " + shown;
}

int Run(int argc, char** argv) {
  Options o;
  const std::string problem = ParseOptions(argc, argv, &o);
  if (!problem.empty()) return Complain(kExitUsage, problem);
  if (o.help || o.version || o.caps) return PrintInformation(o);
  const std::string misplaced = CheckOutputPlace(o);
  if (!misplaced.empty()) return Complain(kExitUsage, misplaced);
  IgnoreBrokenPipe();

  std::string error;
  std::unique_ptr<VideoInput> input = OpenInput(o, &error);
  if (!input) return Complain(kExitFailed, error);
  TellWarnings(input.get(), nullptr);
  const InputInfo& in = input->info();
  OutputShape shape;
  const std::string bad_shape = ChooseOutputShape(o, in, &shape);
  if (!bad_shape.empty()) return Complain(kExitUsage, bad_shape);

  EngineDriver driver;
  const int engine_exit = OpenEngine(o, *input, shape, &driver);
  if (engine_exit != kExitOk) return engine_exit;
  std::unique_ptr<VideoOutput> output = OpenOutput(DescribeOutput(o, in, shape));

  int64_t total = in.frames;
  if (o.max_frames >= 0 && (total < 0 || total > o.max_frames)) total = o.max_frames;
  Progress progress(stderr, IsTerminal(stderr), o.quiet, total);
  RunOutcome outcome;
  ProcessFrames(o, input.get(), &driver, output.get(), &progress, &outcome);

  std::string closing = ValidPictureText(o, &driver);
  closing += FinishOutput(o, output.get(), &outcome);
  progress.Summary(driver.frames_in(), driver.frames_out(), closing);
  if (!outcome.failure.empty()) return Complain(kExitFailed, outcome.failure);
  return kExitOk;
}

}  // namespace
}  // namespace zvtool

int main(int argc, char** argv) {
  try {
    return zvtool::Run(argc, argv);
  } catch (const std::bad_alloc&) {
    fputs("zorvex: out of memory\n", stderr);
    return zvtool::kExitFailed;
  }
}
