/*
 * Turns the command line into an Options value and writes the help text. ParseOptions walks the
 * arguments and wraps each option in an OptionArgument, which shares the loop's index and moves it
 * on when it takes the next argument as a value. The name is then tried against the feature table,
 * the input and output options and the run options, in that order. Problems travel back as message
 * strings, and an empty string means success. File names and rules between options are settled
 * after the last argument, and the caller's Options is written only when everything holds. The
 * table in FeatureNames drives both the parsing and the feature part of the help.
 */
#include "options.h"

#include <stdio.h>
#include <string.h>

#include <optional>

#include "parse_uint.h"
#include "video_io.h"
#include "zorvex.h"

namespace zvtool {

namespace {

// "LEVEL" or "LEVEL,EXTRA".
bool ParseLevelExtra(const std::string& text, uint32_t* level, uint32_t* extra) {
  const size_t comma = text.find(',');
  // The comma expression sets extra to 0 only after the level has parsed: "3" gives level 3 and
  // extra 0, while "3,1" gives 3 and 1.
  if (comma == std::string::npos) return ParseUint(text, level) && (*extra = 0, true);
  return ParseUint(text.substr(0, comma), level) && ParseUint(text.substr(comma + 1), extra);
}

// Digits, with a comma between two runs of them at most.
bool LooksLikeLevel(const std::string& text) {
  // The first character must be a digit, so in "--sharpen ,1" the ",1" is not taken as a level and
  // stays behind as a file name.
  return !text.empty() && text[0] >= '0' && text[0] <= '9' && text.find_first_not_of("0123456789,") == std::string::npos;
}

// "N", "N:D" or "N/D".
bool ParseRate(const std::string& text, uint32_t* num, uint32_t* den) {
  // Either separator is found by the one search: "30000/1001" and "30000:1001" both give 30000
  // over 1001, and "25" gives 25 over 1. Zeros are left for the caller to refuse.
  const size_t sep = text.find_first_of(":/");
  if (sep == std::string::npos) return ParseUint(text, num) && (*den = 1, true);
  return ParseUint(text.substr(0, sep), num) && ParseUint(text.substr(sep + 1), den);
}

// The name the help gives EXTRA: what follows the last comma of the hint.
std::string ExtraName(const FeatureName& feature) {
  // For "WxH[,LEVEL[,EXTRA]]" the last comma leaves "EXTRA]]", and cutting at the first bracket
  // leaves "EXTRA"; "DEPTH[,ALGO]" gives "ALGO". A hint without a comma is used from its start,
  // because npos + 1 wraps to 0.
  std::string hint = feature.value_hint;
  hint = hint.substr(hint.rfind(',') + 1);
  return hint.substr(0, hint.find(']'));
}

// An unknown word leaves *format as it was and returns false.
bool ParseFileFormat(const std::string& text, FileFormat* format) {
  if (text == "y4m") *format = FileFormat::kY4m;
  else if (text == "yuy2") *format = FileFormat::kYuy2;
  else return false;
  return true;
}

// One option as the command line gives it, "--name=value" or "--name value":
// its value, when it takes one, is the next argument.
class OptionArgument {
 public:
  OptionArgument(int argc, const char* const* argv, int* index) : argc_(argc), argv_(argv), index_(index) {
    const std::string arg = argv[*index];
    name_ = arg;
    const size_t eq = arg.find('=');
    // Only names with two dashes are split, and only at the first '=', so a value may itself
    // contain '='. "--output=a=b" names the file "a=b", while "-o=a" stays whole and matches no
    // option.
    if (arg.compare(0, 2, "--") == 0 && eq != std::string::npos) {
      name_ = arg.substr(0, eq);
      value_ = arg.substr(eq + 1);
      has_value_ = true;
    }
  }
  const std::string& name() const { return name_; }
  const std::string& value() const { return value_; }
  bool has_value() const { return has_value_; }

  // Empty once the option has its value, else the message that it needs
  // what.
  std::string TakeValue(const char* what) {
    if (has_value_) return {};
    // The next argument is taken whatever it looks like, so "-o -" works, and "--frames --quiet"
    // takes "--quiet" as the number and fails on it.
    if (*index_ + 1 >= argc_) return name_ + " needs " + what;
    Advance();
    return {};
  }
  // For an option whose value is optional: the next argument is taken when
  // it is made of digits, so "--sharpen in.y4m" still names a file and a
  // level too large to hold is named as a bad level.
  void TakeLevelIfGiven() {
    // This only looks ahead: when the next argument is not a level, the index stays put and the
    // main loop reads that argument itself.
    if (!has_value_ && *index_ + 1 < argc_ && LooksLikeLevel(argv_[*index_ + 1])) Advance();
  }
  // Empty for a switch given without a value, else the message.
  std::string NoValue() const { return has_value_ ? name_ + " takes no value" : std::string(); }

 private:
  // The increment goes through the pointer to the loop variable of ParseOptions, so the loop's own
  // ++i then steps past the value. It must run at most once per option, which the has_value_ tests
  // of both callers ensure.
  void Advance() {
    value_ = argv_[++*index_];
    has_value_ = true;
  }

  int argc_;
  const char* const* argv_;
  int* index_;  // the argument being read; advanced past a value taken
  std::string name_, value_;
  // Kept apart from value_ because "--output=" gives a value that is empty, which is not the same
  // as giving none.
  bool has_value_ = false;
};

// The pointer returned leads into the static table of FeatureNames, so it stays valid after the
// call. Null means that the name is no feature, and ParseOption goes on to the other groups.
const FeatureName* FindFeature(const std::string& option) {
  const FeatureName* found = nullptr;
  for (const FeatureName& n : FeatureNames())
    if (option == std::string("--") + n.option) found = &n;
  return found;
}

// --resize's value: WxH, then the level and EXTRA as other features take
// them.
std::string ParseResizeValue(OptionArgument* arg, Options* o, FeatureRequest* request) {
  std::string problem = arg->TakeValue("a size, as in --resize 1280x720");
  if (!problem.empty()) return problem;
  const std::string& value = arg->value();
  const size_t comma = value.find(',');
  // Without a comma the position is npos and substr takes the whole value. "1280x720,3,1" splits
  // into the size "1280x720" and the rest "3,1".
  const std::string size = value.substr(0, comma);
  if (!ParseSize(size, &o->resize_width, &o->resize_height) || o->resize_width == 0 || o->resize_height == 0)
    return "bad size \"" + size + "\" for --resize (expected WxH, as in 1280x720)";
  if (o->resize_width > kMaxSide || o->resize_height > kMaxSide)
    return "size \"" + size + "\" for --resize is too large (at most " + std::to_string(kMaxSide) + " on a side)";
  // With a bare size the request keeps the default level that ParseFeature put there.
  if (comma != std::string::npos && !ParseLevelExtra(value.substr(comma + 1), &request->level, &request->extra))
    return "bad value \"" + value + "\" for --resize (expected WxH[,LEVEL[,EXTRA]])";
  return {};
}

// A feature option: its level and EXTRA, the later of two giving the same
// feature in its place.
std::string ParseFeature(OptionArgument* arg, const FeatureName& feature, Options* o) {
  FeatureRequest request;
  request.feature = feature.feature;
  // The table's default stands when no level is given, so a plain --stereo asks for 50 and a plain
  // --denoise for 2.
  request.level = feature.default_level;
  if (feature.feature == FEATURE_RESIZE) {
    const std::string problem = ParseResizeValue(arg, o, &request);
    if (!problem.empty()) return problem;
  } else {
    arg->TakeLevelIfGiven();
    // A value attached with '=' is parsed even when it is not digits: "--denoise=abc" is a bad
    // value, while "--denoise abc" leaves abc to be a file name.
    if (arg->has_value() && !ParseLevelExtra(arg->value(), &request.level, &request.extra))
      return "bad value \"" + arg->value() + "\" for " + arg->name() + " (expected " + feature.value_hint + ")";
  }
  // Only the extra is checked against the table here. "--stereo 50,3" exceeds the maximum of 2,
  // and the message names the field: "with ALGO from 0 to 2".
  if (request.extra > feature.max_extra) {
    return "bad value \"" + arg->value() + "\" for " + arg->name() + " (expected " + feature.value_hint + ", with " +
           ExtraName(feature) + " from 0 to " + std::to_string(feature.max_extra) + ")";
  }
  // Replacing in place keeps one request per feature at its first position: "--denoise 1 --sharpen
  // 2 --denoise 3" leaves denoise 3, then sharpen 2. CheckCombinations counts on there being no
  // duplicates.
  for (FeatureRequest& r : o->features)
    if (r.feature == request.feature) {
      r = request;
      return {};
    }
  o->features.push_back(request);
  return {};
}

// The options that say where the video comes from and goes to. Nothing when
// the option is none of them, else its problem (empty when there is none).
std::optional<std::string> ParseInputOutputOption(OptionArgument* arg, Options* o) {
  const std::string& name = arg->name();
  // This must be a reference: TakeValue may fill the value in later, and a copy made here would
  // still be empty then.
  const std::string& value = arg->value();
  std::string problem;
  if (name == "-o" || name == "--output") {
    if (!(problem = arg->TakeValue("a file name")).empty()) return problem;
    // An empty output stands for none given yet, which is also why an empty file name is refused
    // below.
    if (!o->output.empty()) return "more than one output given";
    o->output = value;
    if (o->output.empty()) return "empty output file name";
  } else if (name == "--size") {
    if (!(problem = arg->TakeValue("a size, as in --size 720x576")).empty()) return problem;
    if (!ParseSize(value, &o->raw_width, &o->raw_height) || o->raw_width == 0 || o->raw_height == 0)
      return "bad size \"" + value + "\" for --size (expected WxH, as in 720x576)";
  } else if (name == "--rate") {
    if (!(problem = arg->TakeValue("a frame rate, as in --rate 25 or --rate 30000:1001")).empty()) return problem;
    if (!ParseRate(value, &o->raw_rate_num, &o->raw_rate_den) || o->raw_rate_num == 0 || o->raw_rate_den == 0)
      return "bad frame rate \"" + value + "\" for --rate (expected N or N:D, as in 25 or 30000:1001)";
  } else if (name == "--input-format" || name == "--output-format") {
    if (!(problem = arg->TakeValue("y4m or yuy2")).empty()) return problem;
    FileFormat* format = name == "--input-format" ? &o->input_format : &o->output_format;
    if (!ParseFileFormat(value, format)) return "bad value \"" + value + "\" for " + name + " (y4m or yuy2)";
  } else if (name == "--frames") {
    uint32_t frames = 0;
    if (!(problem = arg->TakeValue("a number")).empty()) return problem;
    // Parsed as unsigned because a negative max_frames means no limit to the frame loop; --frames
    // 0 is a real limit that reads no frame.
    if (!ParseUint(value, &frames)) return "bad value \"" + value + "\" for --frames (a number)";
    o->max_frames = frames;
  } else if (name == "--no-qp") {
    if (!(problem = arg->NoValue()).empty()) return problem;
    o->no_qp = true;
  } else if (name == "--side-by-side") {
    if (!(problem = arg->NoValue()).empty()) return problem;
    o->side_by_side = true;
  } else {
    // Tells ParseOption to try the next group, unlike an empty string, which says that the option
    // was handled.
    return std::nullopt;
  }
  // The problem is empty here. Returning {} instead would make an empty optional, and the option
  // would be reported as unknown.
  return problem;
}

// The options of the engine, of the progress line and of the information
// the tool gives instead of a run; as ParseInputOutputOption.
std::optional<std::string> ParseRunOption(OptionArgument* arg, Options* o) {
  const std::string& name = arg->name();
  // A reference, so that it shows the value once TakeValue has fetched it.
  const std::string& value = arg->value();
  std::string problem;
  if (name == "--threads") {
    if (!(problem = arg->TakeValue("a number")).empty()) return problem;
    if (!ParseUint(value, &o->threads) || o->threads > 1024)
      return "bad value \"" + value + "\" for --threads (a number from 0 to 1024; 0 = one per processor)";
  } else if (name == "--split") {
    if (!(problem = arg->TakeValue("half or side")).empty()) return problem;
    if (value == "half") o->split_mode = SPLIT_HALF;
    else if (value == "side") o->split_mode = SPLIT_SIDE_BY_SIDE;
    else if (value == "off") o->split_mode = 0;
    else return "bad value \"" + value + "\" for --split (half, side or off)";
  } else if (name == "-q" || name == "--quiet") {
    if (!(problem = arg->NoValue()).empty()) return problem;
    o->quiet = true;
  } else if (name == "-h" || name == "--help") {
    // Only a flag is set and parsing goes on, so a bad option later on the line still ends in its
    // own message instead of the help.
    o->help = true;
  } else if (name == "--version") {
    o->version = true;
  } else if (name == "--caps") {
    o->caps = true;
  } else {
    return std::nullopt;
  }
  return problem;
}

// One option and its value. Empty on success, else the problem.
std::string ParseOption(OptionArgument* arg, Options* o) {
  if (const FeatureName* feature = FindFeature(arg->name())) return ParseFeature(arg, *feature, o);
  // The condition asks whether the optional holds a string at all, not whether the string is
  // empty: an empty one ends the search with success.
  if (std::optional<std::string> problem = ParseInputOutputOption(arg, o)) return *problem;
  if (std::optional<std::string> problem = ParseRunOption(arg, o)) return *problem;
  return "unknown option " + arg->name();
}

// INPUT and OUTPUT as the file names after the options give them.
std::string PlaceFileNames(const std::vector<std::string>& positional, Options* o) {
  if (positional.size() > 2) return "too many file names (at most an input and an output)";
  if (!positional.empty()) o->input = positional[0];
  if (positional.size() == 2) {
    // Two names after the options include an output, so "-o a.y4m in.y4m b.y4m" is refused, while
    // "-o a.y4m in.y4m" is fine.
    if (!o->output.empty()) return "more than one output given";
    o->output = positional[1];
  }
  return {};
}

// Options that are each fine but do not go together.
std::string CheckCombinations(const Options& o) {
  int scalers = 0;
  // Each comparison adds 0 or 1. As a feature appears once at most, repeating --resize still
  // counts as one scaler, while --resize with --resize2x makes two.
  for (const FeatureRequest& r : o.features)
    scalers += r.feature == FEATURE_RESIZE || r.feature == FEATURE_RESIZE_2X || r.feature == FEATURE_RESIZE_2X_AVERAGE;
  if (scalers > 1) return "choose one of --resize, --resize2x and --resize2x-average";
  bool stereo = false;
  for (const FeatureRequest& r : o.features) stereo |= r.feature == FEATURE_STEREO_3D;
  if (o.side_by_side && !stereo) return "--side-by-side pairs the views of --stereo: it needs --stereo";
  return {};
}

// The lines of the help before the features: what INPUT and OUTPUT may be.
std::string UsageFilesText() {
  std::string text =
      "Usage: zorvex [options] [INPUT [OUTPUT]]\n"
      "\n"
      "Enhances video with the Zorvex engine.\n"
      "  INPUT   a YUV4MPEG2 stream (.y4m, 8-bit 4:2:0), or raw packed 4:2:2 in\n"
      "          YUY2 byte order (.yuy2, or --input-format yuy2) with --size and\n"
      "          --rate; \"-\" reads standard input. Without INPUT zorvex runs on a\n"
      "          built-in clip (640x360, 30 fps, 3 seconds).\n";
  // One of two paragraphs is chosen by what this build can read, so the help does not promise
  // compressed input that OpenInput would lack.
  text += ReadsCompressedInput()
              ? "          Any other file is compressed video (.mp4, .mkv, .avi, .mpg, ...):\n"
                "          its first video stream is decoded with FFmpeg's libraries and,\n"
                "          for --deblock and --cleanup, the decoder's quantiser tables go\n"
                "          to the engine's deblocking.\n"
              : "          This build reads no compressed video (it was built without\n"
                "          FFmpeg's libraries): decode to Y4M first, as in\n"
                "          ffmpeg -i in.mp4 -f yuv4mpegpipe - | zorvex - out.y4m\n";
  text +=
      "  OUTPUT  (or -o FILE) written as .y4m, or as raw YUY2 when it ends in .yuy2\n"
      "          or --output-format yuy2 is given; \"-\" writes standard output.\n"
      "          Without OUTPUT the frames are processed and not written.\n"
      "\n";
  return text;
}

// One line of the help per feature.
std::string UsageFeaturesText() {
  std::string text =
      "Features (LEVEL defaults to 2 and EXTRA to 0; the value may follow as the\n"
      "next argument or after '=', as in --denoise 3 or --denoise=3,1):\n";
  for (const FeatureName& n : FeatureNames()) {
    // snprintf cuts a line that does not fit, and its newline would go with it. The fixed columns
    // take 43 characters, which leaves 115 for a description.
    char line[160];
    snprintf(line, sizeof line, "  --%-17s %-20s %s\n", n.option, n.value_hint, n.description);
    text += line;
  }
  return text;
}

}  // namespace

// The table is built on the first call and lives until the program ends, so references and
// pointers into it may be kept. A row holds the option name without dashes, the feature, the
// default level, the value hint, the description and, for stereo, the largest extra. A new row is
// at once parsed, listed in the help and queried by --caps, in table order. Its hint should keep
// the extra's name after the last comma, since ExtraName reads it from there.
const std::vector<FeatureName>& FeatureNames() {
  static const std::vector<FeatureName> names = {
      {"delight", FEATURE_DELIGHT, 2, "LEVEL[,EXTRA]", "lighting curve from the luma histogram"},
      {"denoise", FEATURE_DENOISE, 2, "LEVEL[,EXTRA]", "motion-compensated denoising"},
      {"deblock", FEATURE_DEBLOCK, 2, "LEVEL[,EXTRA]", "deblocking"},
      {"sharpen", FEATURE_SHARPEN, 2, "LEVEL[,EXTRA]", "sharpening"},
      {"cleanup", FEATURE_CLEANUP, 2, "LEVEL[,EXTRA]",
       "deblocking, spatial denoising, edge anti-aliasing and adaptive sharpening"},
      {"fruc", FEATURE_FRAME_RATE_UP, 2, "LEVEL[,EXTRA]", "frame-rate up-conversion: twice the frame rate"},
      // The stereo library's algorithms: 0 depth cues, 1 constant shift, 2
      // depth cues one frame late.
      {"stereo", FEATURE_STEREO_3D, 50, "DEPTH[,ALGO]", "2D-to-3D conversion (depth ratio, algorithm 0 to 2)",
       2},
      {"stabilize", FEATURE_STABILIZE, 2, "LEVEL[,EXTRA]", "stabilisation (29 frames of delay)"},
      {"resize", FEATURE_RESIZE, 2, "WxH[,LEVEL[,EXTRA]]", "scaling to W x H, with sharpening"},
      {"resize2x", FEATURE_RESIZE_2X, 2, "LEVEL[,EXTRA]", "exact 2x up-scaling, with sharpening"},
      {"resize2x-average", FEATURE_RESIZE_2X_AVERAGE, 2, "LEVEL[,EXTRA]",
       "exact 2x up-scaling by averaging, with sharpening"},
  };
  return names;
}

// Gives the name without its dashes. A feature outside the table comes back as its number in
// hexadecimal, so a message can still name it.
std::string FeatureOptionName(uint32_t feature) {
  for (const FeatureName& n : FeatureNames())
    if (n.feature == feature) return n.option;
  char text[32];
  snprintf(text, sizeof text, "feature 0x%x", feature);
  return text;
}

// Zero sides pass here, and the callers refuse them. When the height is bad the width may already
// be written, so the outputs mean something only after true.
bool ParseSize(const std::string& text, uint32_t* width, uint32_t* height) {
  const size_t cross = text.find('x');
  return cross != std::string::npos && ParseUint(text.substr(0, cross), width) &&
         ParseUint(text.substr(cross + 1), height);
}

std::string ParseOptions(int argc, const char* const* argv, Options* options) {
  // Everything is gathered in a local, so a failed parse leaves the caller's options untouched.
  Options o;
  std::vector<std::string> positional;
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // A lone "-" is a file name, standing for standard input or output, and after "--" so is
    // everything else, even "-x.y4m".
    if (options_done || arg == "-" || arg.empty() || arg[0] != '-') {
      positional.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_done = true;
      continue;
    }
    // The option gets the address of i, so the loop resumes after any value the option takes.
    OptionArgument option(argc, argv, &i);
    const std::string problem = ParseOption(&option, &o);
    if (!problem.empty()) return problem;
  }
  // File names wait until all options are read, so a clash with -o is found wherever it stands on
  // the line.
  std::string problem = PlaceFileNames(positional, &o);
  // Also left to the end, because --side-by-side may come before the --stereo it needs.
  if (problem.empty()) problem = CheckCombinations(o);
  if (!problem.empty()) return problem;
  *options = o;
  return {};
}

// The feature lines follow the table by themselves; the other options are written out here by
// hand, so a change in ParseRunOption or ParseInputOutputOption needs its line changed here too.
std::string UsageText() {
  return UsageFilesText() + UsageFeaturesText() +
         "\n"
         "Engine:\n"
         "  --threads N          worker threads (0, the default: one per processor)\n"
         "  --split half|side    show the unprocessed source beside the stabilised\n"
         "                       picture (needs --stabilize): its left half, or a\n"
         "                       central part of it side by side with the result\n"
         "\n"
         "Input and output:\n"
         "  --size WxH           picture size of raw input\n"
         "  --rate N[:D]         frame rate of raw input (25, 30000:1001)\n"
         "  --input-format y4m|yuy2, --output-format y4m|yuy2\n"
         "                       override the choice made from the file name\n"
         "  --frames N           stop after N input frames\n"
         "  --no-qp              leave the decoder's quantiser tables out (compressed\n"
         "                       input): the deblocker then takes its fixed path\n"
         "  --side-by-side       with --stereo: each pair of views as one frame of\n"
         "                       twice the width, left eye beside right (by default\n"
         "                       the views alternate at twice the frame rate)\n"
         "  -o, --output FILE    the output file\n"
         "  -q, --quiet          no progress line and no summary\n"
         "\n"
         "Information:\n"
         "  --caps               what the engine offers on this machine, feature by\n"
         "                       feature\n"
         "  --version            the engine's version\n"
         "  -h, --help           this text\n"
         "\n"
         "Exit status: 0 done, 1 bad input or output or an engine failure, 2 bad\n"
         "command line, 3 a feature the engine cannot run here.\n";
}

}  // namespace zvtool
