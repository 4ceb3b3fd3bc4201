// Side-by-side stereo frames: the two views the engine delivers for one
// input frame, the first (left eye) beside the second, in a picture of twice
// the width, as stereo players read them.
#ifndef ZORVEX_TOOL_STEREO_PAIR_H
#define ZORVEX_TOOL_STEREO_PAIR_H

#include <stdint.h>

#include <functional>

#include "picture.h"

namespace zvtool {

class StereoPairer {
 public:
  using Sink = std::function<bool(const Picture&, int64_t start, int64_t stop)>;
  explicit StereoPairer(Sink sink) : sink_(std::move(sink)) {}

  // Takes one view; every second one completes a pair, which goes to the
  // sink with the first view's times. The sink's answer, or true.
  bool Add(const Picture& view, int64_t start, int64_t stop);
  // A view left without its partner goes out beside itself.
  bool Finish();

 private:
  bool Emit(const Picture& right);

  Sink sink_;
  Picture left_, pair_;
  bool pending_ = false;
  int64_t start_ = 0, stop_ = 0;
};

}  // namespace zvtool

#endif  // ZORVEX_TOOL_STEREO_PAIR_H
