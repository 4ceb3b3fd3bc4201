// The progress line on standard error and the summary at the end.
#ifndef ZORVEX_TOOL_PROGRESS_H
#define ZORVEX_TOOL_PROGRESS_H

#include <stdint.h>
#include <stdio.h>

#include <chrono>
#include <string>

namespace zvtool {

class Progress {
 public:
  // total_frames: the input's frame count when known, else -1. On a
  // terminal the line is redrawn in place; elsewhere a line is written now
  // and then, so that logs stay short.
  Progress(FILE* stream, bool terminal, bool quiet, int64_t total_frames);

  void Update(uint64_t frames_in, uint64_t frames_out);
  // Clears the in-place line so that a message can follow.
  void Clear();
  // The closing line: frames in and out, wall time, fps, and any extra.
  void Summary(uint64_t frames_in, uint64_t frames_out, const std::string& extra);

  double Seconds() const;

 private:
  std::string Line(uint64_t frames_in, uint64_t frames_out) const;

  FILE* stream_;
  bool terminal_;
  bool quiet_;
  int64_t total_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_draw_;
  size_t drawn_ = 0;  // width of the line on the terminal now
};

}  // namespace zvtool

#endif  // ZORVEX_TOOL_PROGRESS_H
