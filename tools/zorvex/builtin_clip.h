// The clip zorvex runs on when it is given no input: a textured scene that
// pans slowly, a ball crossing it, sensor noise and a little camera shake, so
// that every feature has something to work on without any download.
#ifndef ZORVEX_TOOL_BUILTIN_CLIP_H
#define ZORVEX_TOOL_BUILTIN_CLIP_H

#include <stdint.h>

#include <vector>

#include "picture.h"

namespace zvtool {

class BuiltinClip {
 public:
  static constexpr uint32_t kWidth = 640;
  static constexpr uint32_t kHeight = 360;
  static constexpr uint32_t kRateNum = 30;
  static constexpr uint32_t kRateDen = 1;
  static constexpr uint32_t kFrames = 90;  // three seconds

  BuiltinClip();
  // Draws frame index (0-based) into a 4:2:0 picture. The same index always
  // gives the same picture.
  void Render(uint32_t index, Picture* picture) const;

 private:
  static constexpr uint32_t kTexWidth = 1024;
  static constexpr uint32_t kTexHeight = 512;
  std::vector<uint8_t> luma_;  // kTexWidth x kTexHeight
  std::vector<uint8_t> cb_;    // half size each way
  std::vector<uint8_t> cr_;
};

}  // namespace zvtool

#endif  // ZORVEX_TOOL_BUILTIN_CLIP_H
