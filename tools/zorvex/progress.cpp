/*
 * Prints a throttled status line while frames are processed and one closing line at the end.
 * Update builds its text through Line and writes it either over the previous one or as a new log
 * line. On a terminal, drawn_ remembers how many columns have to be blanked, which ties Update,
 * Clear and Summary together.
 */
#include "progress.h"

namespace zvtool {

namespace {
constexpr double kTerminalPeriod = 0.1;  // seconds between redraws
constexpr double kLogPeriod = 5.0;       // seconds between log lines
}  // namespace

Progress::Progress(FILE* stream, bool terminal, bool quiet, int64_t total_frames)
    : stream_(stream), terminal_(terminal), quiet_(quiet), total_(total_frames),
      start_(std::chrono::steady_clock::now()), last_draw_(start_) {}

double Progress::Seconds() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

std::string Progress::Line(uint64_t frames_in, uint64_t frames_out) const {
  const double seconds = Seconds();
  char text[160];
  int length = snprintf(text, sizeof text, "frames in %llu", static_cast<unsigned long long>(frames_in));
  // A total of -1 or 0 drops this part, which also keeps the division off zero. With 120 frames in
  // of 100 the count shows 120/100, but the percentage stops at 100.
  if (total_ > 0) {
    const double percent = 100.0 * static_cast<double>(frames_in) / static_cast<double>(total_);
    length += snprintf(text + length, sizeof text - length, "/%lld (%.0f%%)", static_cast<long long>(total_),
                  percent > 100 ? 100.0 : percent);
  }
  snprintf(text + length, sizeof text - length, ", out %llu, %.1f fps", static_cast<unsigned long long>(frames_out),
           seconds > 0 ? static_cast<double>(frames_in) / seconds : 0.0);
  return text;
}

void Progress::Update(uint64_t frames_in, uint64_t frames_out) {
  if (quiet_) return;
  const auto now = std::chrono::steady_clock::now();
  const double since = std::chrono::duration<double>(now - last_draw_).count();
  // last_draw_ starts at the time of construction, so nothing shows before one full period has
  // passed.
  if (since < (terminal_ ? kTerminalPeriod : kLogPeriod)) return;
  last_draw_ = now;
  const std::string line = Line(frames_in, frames_out);
  if (terminal_) {
    // Pad over what the longer line before left on the screen.
    fprintf(stream_, "\r%s%*s", line.c_str(), drawn_ > line.size() ? static_cast<int>(drawn_ - line.size()) : 0, "");
    // Keeps the widest width: after lines of 40 and then 35 columns it stays 40, since padding
    // fills the rest.
    drawn_ = line.size() > drawn_ ? line.size() : drawn_;
  } else {
    fprintf(stream_, "zorvex: %s\n", line.c_str());
  }
  fflush(stream_);
}

void Progress::Clear() {
  // drawn_ grows only in terminal mode, so logs and quiet runs get no stray carriage return.
  if (!drawn_) return;
  fprintf(stream_, "\r%*s\r", static_cast<int>(drawn_), "");
  fflush(stream_);
  drawn_ = 0;
}

void Progress::Summary(uint64_t frames_in, uint64_t frames_out, const std::string& extra) {
  Clear();
  if (quiet_) return;
  const double seconds = Seconds();
  fprintf(stream_, "zorvex: %llu frames in, %llu frames out, %.2f s, %.1f fps%s\n",
          static_cast<unsigned long long>(frames_in), static_cast<unsigned long long>(frames_out), seconds,
          seconds > 0 ? static_cast<double>(frames_in) / seconds : 0.0, extra.c_str());
  fflush(stream_);
}

}  // namespace zvtool
