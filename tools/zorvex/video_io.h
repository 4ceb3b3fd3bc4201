// Where frames come from and go to: Y4M or raw YUY2 files and streams, the
// built-in clip, or nowhere.
#ifndef ZORVEX_TOOL_VIDEO_IO_H
#define ZORVEX_TOOL_VIDEO_IO_H

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "options.h"
#include "picture.h"
#include "quant_table.h"
#include "y4m.h"

namespace zvtool {

struct InputInfo {
  Layout layout = Layout::Planar420;
  uint32_t width = 0, height = 0;
  uint32_t rate_num = 0, rate_den = 0;
  Y4mHeader y4m;        // what a Y4M output takes over (interlacing, aspect, X tags)
  int64_t frames = -1;  // the frame count when known (or estimated), else -1
  bool quant_tables = false;  // the decoder's quantiser tables come with the frames
};

class VideoInput {
 public:
  virtual ~VideoInput() = default;
  const InputInfo& info() const { return info_; }
  // The next frame, in the layout of info(); kEnd after the last one.
  virtual ReadStatus Read(Picture* picture) = 0;
  virtual std::string error() const = 0;
  // "standard input", the file name, or "built-in clip".
  virtual std::string name() const = 0;
  // The times of the frame Read gave, in 100 ns units, for an input that
  // carries its own; false when they follow from the frame rate.
  virtual bool FrameTimes(int64_t* /*start*/, int64_t* /*stop*/) const { return false; }
  // The decoder's quantiser table of that frame; null when it has none.
  virtual const QuantTable* FrameQuantTable() const { return nullptr; }
  // What went wrong on the way without stopping the input (a frame that
  // could not be decoded and was skipped), oldest first; emptied by the call.
  virtual std::vector<std::string> TakeWarnings() { return {}; }

 protected:
  InputInfo info_;
};

// Opens the input that the options name. Null on failure, with *error set.
std::unique_ptr<VideoInput> OpenInput(const Options& options, std::string* error);

// The file format an output name stands for.
FileFormat ResolveFormat(FileFormat given, const std::string& path);

// Whether this build reads compressed video (through FFmpeg's libraries),
// and which libraries it reads it with ("" when it does not).
bool ReadsCompressedInput();
std::string CompressedInputLibraries();

class VideoOutput {
 public:
  virtual ~VideoOutput() = default;
  virtual bool Write(const Picture& picture, int64_t start, int64_t stop) = 0;
  // Completes the output (a Y4M output without frames still gets its
  // header) and closes it.
  virtual bool Finish() = 0;
  virtual std::string error() const = 0;
};

// A Y4M output writes its header with the first frame, at the frame rate
// that frame's duration shows: input_duration (100 ns units) is the input's
// frame duration, and a frame of half of it makes the rate twice the
// input's. Without frames the header says the input's rate times
// fallback_factor. Each frame time that holds views_per_frame pictures
// (the two views of 2D-to-3D conversion, shown in turn) multiplies the rate
// again.
struct OutputSpec {
  std::string path;  // empty: nothing written
  FileFormat format = FileFormat::kY4m;
  Y4mHeader header;  // size and rate of the output as far as known
  int64_t input_duration = 0;
  uint32_t fallback_factor = 1;
  uint32_t views_per_frame = 1;
};
// The file is created (or truncated) only with the first frame, or at
// Finish; a failure to create it shows at that Write or Finish.
std::unique_ptr<VideoOutput> OpenOutput(const OutputSpec& spec);

// How many output frames one input frame's time holds, judged from an output
// frame's duration: 1 for the same rate, 2 for doubled, and so on.
uint32_t RateFactor(int64_t input_duration, int64_t output_duration);

}  // namespace zvtool

#endif  // ZORVEX_TOOL_VIDEO_IO_H
