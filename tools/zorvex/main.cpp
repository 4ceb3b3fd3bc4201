// zorvex: enhances a video file or stream with the Zorvex engine.
#include <stdio.h>

#include <new>
#include <numeric>
#include <string>

#include "console.h"
#include "engine_driver.h"
#include "options.h"
#include "progress.h"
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
  printf("Zorvex engine %s\nWhat the capability query answers, feature by feature:\n", VersionText().c_str());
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
  const uint64_t g = std::gcd(num, den);
  num /= g, den /= g;
  if (num > 0xFFFFFFFFu || den > 0xFFFFFFFFu) num = den = 0;  // unknown rather than wrong
  h->aspect_num = static_cast<uint32_t>(num);
  h->aspect_den = static_cast<uint32_t>(den);
}

int Run(int argc, char** argv) {
  Options o;
  const std::string problem = ParseOptions(argc, argv, &o);
  if (!problem.empty()) return Complain(kExitUsage, problem);
  if (o.help) {
    fputs(UsageText().c_str(), stdout);
    return kExitOk;
  }
  if (o.version) {
    printf("zorvex, Zorvex engine %s\n", VersionText().c_str());
    return kExitOk;
  }
  if (o.caps) return PrintCaps();
  if (o.output.empty() && o.output_format != FileFormat::kAuto)
    return Complain(kExitUsage, "--output-format given without an output");
  if (o.output == "-" && IsTerminal(stdout))
    return Complain(kExitUsage, "not writing video to a terminal: redirect standard output or name a file");
  IgnoreBrokenPipe();

  std::string error;
  std::unique_ptr<VideoInput> input = OpenInput(o, &error);
  if (!input) return Complain(kExitFailed, error);
  const InputInfo& in = input->info();

  uint32_t dst_w = in.width, dst_h = in.height;
  if (Requested(o, FEATURE_RESIZE)) {
    dst_w = o.resize_width, dst_h = o.resize_height;
    if (dst_w == in.width && dst_h == in.height)
      return Complain(kExitUsage, "--resize " + std::to_string(dst_w) + "x" + std::to_string(dst_h) +
                                      ": the input already has that size");
  } else if (Requested(o, FEATURE_RESIZE_2X) || Requested(o, FEATURE_RESIZE_2X_AVERAGE)) {
    dst_w = in.width * 2, dst_h = in.height * 2;
  }
  const FileFormat out_format = ResolveFormat(o.output_format, o.output);
  // Without a feature the engine still has work when one side is packed
  // 4:2:2: its converters take the picture in or out of the chain.
  if (o.features.empty() && in.layout != Layout::Packed422 && out_format != FileFormat::kYuy2)
    return Complain(kExitUsage,
                    "no feature chosen: name at least one, as in --denoise 2 --sharpen 1, "
                    "or convert to or from raw YUY2");

  EngineSetup setup;
  setup.src_layout = in.layout;
  setup.src_width = in.width;
  setup.src_height = in.height;
  setup.dst_layout = out_format == FileFormat::kYuy2 ? Layout::Packed422 : Layout::Planar420;
  setup.dst_width = dst_w;
  setup.dst_height = dst_h;
  setup.threads = o.threads;
  setup.features = o.features;
  setup.split_mode = o.split_mode;
  EngineDriver driver;
  DriverStatus status = driver.Open(setup);
  if (status == DriverStatus::kUnavailable) return Complain(kExitUnavailable, driver.error());
  if (status != DriverStatus::kOk) return Complain(kExitFailed, input->name() + ": " + driver.error());

  OutputSpec spec;
  spec.path = o.output;
  spec.format = out_format;
  spec.header = in.y4m;
  spec.header.width = dst_w;
  spec.header.height = dst_h;
  ScaleAspect(&spec.header, in.width, in.height);
  // Each output frame is whole: per-frame field tags are not carried over.
  if (spec.header.interlace == 'm') spec.header.interlace = '?';
  spec.input_duration = FrameStartTime(1, in.rate_num, in.rate_den);
  spec.fallback_factor = Requested(o, FEATURE_FRAME_RATE_UP) ? 2 : 1;
  spec.views_per_frame = Requested(o, FEATURE_STEREO_3D) ? 2 : 1;
  std::unique_ptr<VideoOutput> output = OpenOutput(spec, &error);
  if (!output) return Complain(kExitFailed, error);

  int64_t total = in.frames;
  if (o.max_frames >= 0 && (total < 0 || total > o.max_frames)) total = o.max_frames;
  Progress progress(stderr, IsTerminal(stderr), o.quiet, total);

  std::string failure;  // the first thing that went wrong, if anything
  bool output_failed = false;
  const FrameHandler deliver = [&](const Picture& picture, int64_t start, int64_t stop) {
    if (output->Write(picture, start, stop)) return true;
    output_failed = true;
    return false;
  };
  Picture frame;
  for (uint64_t index = 0; o.max_frames < 0 || index < static_cast<uint64_t>(o.max_frames); ++index) {
    const ReadStatus read = input->Read(&frame);
    if (read == ReadStatus::kEnd) break;
    if (read == ReadStatus::kError) {
      failure = input->name() + ": " + input->error();
      break;
    }
    const int64_t start = FrameStartTime(index, in.rate_num, in.rate_den);
    const int64_t stop = FrameStartTime(index + 1, in.rate_num, in.rate_den);
    if (start < 0 || stop < 0) {
      failure = input->name() + ": frame " + std::to_string(index + 1) + " lies beyond the frame times the engine counts";
      break;
    }
    status = driver.Push(&frame, start, stop, deliver);
    if (status != DriverStatus::kOk) break;
    progress.Update(driver.frames_in(), driver.frames_out());
  }
  // Whatever stopped the input, the frames the engine holds still belong in
  // the output: drain unless the engine or the output itself failed.
  if (status == DriverStatus::kOk) status = driver.Drain(deliver);
  if (status == DriverStatus::kFailed && failure.empty()) failure = input->name() + ": " + driver.error();

  std::string extra;
  ValidRect valid{};
  if (Requested(o, FEATURE_STABILIZE) && driver.ValidRectangle(&valid) && valid.Right > valid.Left &&
      valid.Bottom > valid.Top)
    extra = "; valid picture " + std::to_string(valid.Right - valid.Left) + "x" +
            std::to_string(valid.Bottom - valid.Top) + " at left " + std::to_string(valid.Left) + ", top " +
            std::to_string(valid.Top);
  const bool finished = output->Finish();
  if ((output_failed || !finished) && !output->error().empty()) failure = output->error();
  if (!o.output.empty() && o.output != "-") extra += "; written to " + o.output;
  progress.Summary(driver.frames_in(), driver.frames_out(), extra);
  if (!failure.empty()) return Complain(kExitFailed, failure);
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
