// The command line of zorvex.
#ifndef ZORVEX_TOOL_OPTIONS_H
#define ZORVEX_TOOL_OPTIONS_H

#include <stdint.h>

#include <string>
#include <vector>

namespace zvtool {

enum class FileFormat { kAuto, kY4m, kYuy2 };

// One public feature as the command line names it.
struct FeatureName {
  const char* option;  // without the leading "--"
  uint32_t feature;    // FEATURE_* bit
  uint32_t default_level;
  const char* value_hint;  // how the value is written in the help
  const char* description;
  // The largest EXTRA the feature defines; features that give EXTRA no
  // meaning take any.
  uint32_t max_extra = UINT32_MAX;
};
const std::vector<FeatureName>& FeatureNames();
// The option name of a feature bit ("denoise"), or "feature 0x..." for a bit
// without one.
std::string FeatureOptionName(uint32_t feature);

struct FeatureRequest {
  uint32_t feature = 0;
  uint32_t level = 0;
  uint32_t extra = 0;
};

struct Options {
  std::string input;   // empty: the built-in clip; "-": standard input
  std::string output;  // empty: nothing written; "-": standard output
  FileFormat input_format = FileFormat::kAuto;
  FileFormat output_format = FileFormat::kAuto;
  uint32_t raw_width = 0, raw_height = 0;      // --size, for raw input
  uint32_t raw_rate_num = 0, raw_rate_den = 0; // --rate, for raw input
  std::vector<FeatureRequest> features;        // in the order given, one per feature
  uint32_t resize_width = 0, resize_height = 0;
  uint32_t threads = 0;     // 0: one per processor
  uint32_t split_mode = 0;  // 0 (off) or SPLIT_HALF / SPLIT_SIDE_BY_SIDE
  int64_t max_frames = -1;  // -1: the whole input
  bool no_qp = false;       // leave the decoder's quantiser tables out
  bool side_by_side = false;  // stereo views paired into one frame each
  bool quiet = false;
  bool help = false;
  bool version = false;
  bool caps = false;
};

// Parses argv[1..argc-1]. Empty on success, else a one-line message.
std::string ParseOptions(int argc, const char* const* argv, Options* options);

std::string UsageText();

// "1280x720" -> 1280, 720. False on anything else.
bool ParseSize(const std::string& text, uint32_t* width, uint32_t* height);

}  // namespace zvtool

#endif  // ZORVEX_TOOL_OPTIONS_H
