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
  if (!o.input.empty() && !o.output.empty() && SameFile(o.input, o.output))
    return Complain(kExitUsage, "the output " + o.output + " is the input file: writing it would destroy the input");
  IgnoreBrokenPipe();

  std::string error;
  std::unique_ptr<VideoInput> input = OpenInput(o, &error);
  if (!input) return Complain(kExitFailed, error);
  const InputInfo& in = input->info();
  const auto warn = [&](Progress* progress) {
    for (const std::string& w : input->TakeWarnings()) {
      if (progress) progress->Clear();
      fprintf(stderr, "zorvex: %s: warning: %s\n", input->name().c_str(), w.c_str());
    }
  };
  warn(nullptr);

  uint32_t dst_w = in.width, dst_h = in.height;
  if (Requested(o, FEATURE_RESIZE)) {
    dst_w = o.resize_width, dst_h = o.resize_height;
    if (dst_w == in.width && dst_h == in.height)
      return Complain(kExitUsage, "--resize " + std::to_string(dst_w) + "x" + std::to_string(dst_h) +
                                      ": the input already has that size");
  } else if (Requested(o, FEATURE_RESIZE_2X) || Requested(o, FEATURE_RESIZE_2X_AVERAGE)) {
    dst_w = in.width * 2, dst_h = in.height * 2;
  }
  // Side-by-side stereo frames hold two views of the engine's width.
  const uint32_t written_w = o.side_by_side ? 2 * dst_w : dst_w;
  // The output is bounded as the input is, before anything is allocated.
  if (written_w > kMaxSide || dst_h > kMaxSide)
    return Complain(kExitUsage, "the output size " + std::to_string(written_w) + "x" + std::to_string(dst_h) +
                                    " is too large (at most " + std::to_string(kMaxSide) + " on a side)");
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
  setup.quant_tables = in.quant_tables;
  EngineDriver driver;
  DriverStatus status = driver.Open(setup);
  if (status == DriverStatus::kUnavailable) return Complain(kExitUnavailable, driver.error());
  if (status == DriverStatus::kBadRequest) return Complain(kExitUsage, driver.error());
  if (status != DriverStatus::kOk) return Complain(kExitFailed, input->name() + ": " + driver.error());

  OutputSpec spec;
  spec.path = o.output;
  spec.format = out_format;
  spec.header = in.y4m;
  spec.header.width = dst_w;
  spec.header.height = dst_h;
  ScaleAspect(&spec.header, in.width, in.height);
  spec.header.width = written_w;
  // Each output frame is whole: per-frame field tags are not carried over.
  if (spec.header.interlace == 'm') spec.header.interlace = '?';
  spec.input_duration = FrameStartTime(1, in.rate_num, in.rate_den);
  spec.fallback_factor = Requested(o, FEATURE_FRAME_RATE_UP) ? 2 : 1;
  spec.views_per_frame = Requested(o, FEATURE_STEREO_3D) && !o.side_by_side ? 2 : 1;
  std::unique_ptr<VideoOutput> output = OpenOutput(spec);

  int64_t total = in.frames;
  if (o.max_frames >= 0 && (total < 0 || total > o.max_frames)) total = o.max_frames;
  Progress progress(stderr, IsTerminal(stderr), o.quiet, total);

  std::string failure;  // the first thing that went wrong, if anything
  bool output_failed = false;
  uint64_t written = 0;
  const FrameHandler write = [&](const Picture& picture, int64_t start, int64_t stop) {
    if (output->Write(picture, start, stop)) return ++written, true;
    output_failed = true;
    return false;
  };
  StereoPairer pairer(write);
  const FrameHandler deliver = !o.side_by_side ? write : FrameHandler([&](const Picture& p, int64_t start, int64_t stop) {
    return pairer.Add(p, start, stop);
  });
  Picture frame;
  for (uint64_t index = 0; o.max_frames < 0 || index < static_cast<uint64_t>(o.max_frames); ++index) {
    const ReadStatus read = input->Read(&frame);
    warn(&progress);
    if (read == ReadStatus::kEnd) break;
    if (read == ReadStatus::kError) {
      failure = input->name() + ": " + input->error();
      break;
    }
    int64_t start, stop;
    if (!input->FrameTimes(&start, &stop)) {
      start = FrameStartTime(index, in.rate_num, in.rate_den);
      stop = FrameStartTime(index + 1, in.rate_num, in.rate_den);
    }
    if (start < 0 || stop < 0) {
      failure = input->name() + ": frame " + std::to_string(index + 1) + " lies beyond the frame times the engine counts";
      break;
    }
    status = driver.Push(&frame, start, stop, deliver, input->FrameQuantTable());
    if (status != DriverStatus::kOk) break;
    progress.Update(driver.frames_in(), driver.frames_out());
  }
  // Whatever stopped the input, the frames the engine holds still belong in
  // the output: drain unless the engine or the output itself failed.
  if (status == DriverStatus::kOk) status = driver.Drain(deliver);
  if (o.side_by_side && !output_failed) pairer.Finish();
  if (status == DriverStatus::kFailed && failure.empty()) failure = input->name() + ": " + driver.error();

  std::string extra;
  ValidRect valid{};
  if (Requested(o, FEATURE_STABILIZE) && driver.ValidRectangle(&valid) && valid.Right > valid.Left &&
      valid.Bottom > valid.Top)
    extra = "; valid picture " + std::to_string(valid.Right - valid.Left) + "x" +
            std::to_string(valid.Bottom - valid.Top) + " at left " + std::to_string(valid.Left) + ", top " +
            std::to_string(valid.Top);
  // A run that failed before its first frame leaves the output untouched;
  // one that failed later completes the frames it has.
  const bool finished = (failure.empty() || written > 0) && output->Finish();
  if ((output_failed || !finished) && !output->error().empty()) failure = output->error();
  const std::string shown = o.output == "-" ? "standard output" : o.output;
  if (!o.output.empty() && failure.empty()) {
    if (o.output != "-") extra += "; written to " + o.output;
  } else if (!o.output.empty() && written > 0) {
    extra += "; the output is incomplete: " + shown + " holds " + std::to_string(written) + " frames";
  } else if (!o.output.empty()) {
    extra += "; nothing written to " + shown;
  }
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
