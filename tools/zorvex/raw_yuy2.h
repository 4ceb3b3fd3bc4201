// Raw packed 4:2:2 video (YUY2 byte order: Y0 U Y1 V): frames back to back,
// no header; size and rate come from the command line.
#ifndef ZORVEX_TOOL_RAW_YUY2_H
#define ZORVEX_TOOL_RAW_YUY2_H

#include <stdint.h>

#include <string>
#include <vector>

#include "byte_stream.h"
#include "picture.h"
#include "y4m.h"

namespace zvtool {

class RawYuy2Reader {
 public:
  RawYuy2Reader(ByteSource& source, uint32_t width, uint32_t height)
      : source_(source), width_(width), height_(height) {}
  // Reads the next frame into a packed picture; kEnd at a clean end.
  ReadStatus ReadFrame(Picture* picture);
  // Whole frames left in a regular file, else -1.
  int64_t FramesLeftEstimate() const;
  const std::string& error() const { return error_; }

 private:
  // The frame ended after done bytes: its end, a read error or truncation.
  ReadStatus Short(uint64_t done);

  ByteSource& source_;
  uint32_t width_, height_;
  uint64_t frames_ = 0;
  std::string error_;
};

class RawYuy2Writer {
 public:
  explicit RawYuy2Writer(ByteSink& sink) : sink_(sink) {}
  bool WriteFrame(const Picture& picture);  // a packed picture

 private:
  ByteSink& sink_;
  std::vector<uint8_t> frame_;
};

}  // namespace zvtool

#endif  // ZORVEX_TOOL_RAW_YUY2_H
