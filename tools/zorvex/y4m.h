// YUV4MPEG2 streams: the stream header, frame headers, a reader and a writer
// for 8-bit 4:2:0 pictures.
//
// A stream is one header line, "YUV4MPEG2" followed by space-separated tags
// (W width, H height, F rate num:den, I interlacing, A sample aspect num:den,
// C colour space, X anything), then frames, each a line "FRAME" with optional
// tags of its own followed by the Y, U and V planes without padding.
#ifndef ZORVEX_TOOL_Y4M_H
#define ZORVEX_TOOL_Y4M_H

#include <stdint.h>

#include <string>
#include <vector>

#include "byte_stream.h"
#include "picture.h"

namespace zvtool {

// Sides beyond this are refused before any picture memory is taken.
constexpr uint32_t kMaxSide = 16384;

struct Y4mHeader {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t rate_num = 0;
  uint32_t rate_den = 0;
  char interlace = 0;      // 'p', 't', 'b', 'm', '?', or 0 when absent
  uint32_t aspect_num = 0; // 0:0 = unknown (also when absent)
  uint32_t aspect_den = 0;
  bool has_aspect = false;
  std::string colour_space;             // after 'C'; empty when absent (4:2:0)
  std::vector<std::string> extensions;  // X tags, without the X, in order

  bool operator==(const Y4mHeader& o) const;
};

// Parses a header line without its final newline. Returns an empty string on
// success, else a message naming the problem. Checks what this tool can read:
// 8-bit 4:2:0, even sides from 2 to kMaxSide, a known frame rate.
std::string ParseY4mHeader(const std::string& line, Y4mHeader* header);

// The header line, newline included.
std::string FormatY4mHeader(const Y4mHeader& header);

enum class ReadStatus { kFrame, kEnd, kError };

class Y4mReader {
 public:
  explicit Y4mReader(ByteSource& source) : source_(source) {}

  // Reads the stream header. False with error() on failure.
  bool ReadHeader();
  const Y4mHeader& header() const { return header_; }

  // Reads the next frame into a 4:2:0 picture of the header's size. kEnd at a
  // clean end of the stream (between two frames).
  ReadStatus ReadFrame(Picture* picture);
  // The tags of the last frame header, after "FRAME" (empty when none).
  const std::string& frame_tags() const { return frame_tags_; }
  uint64_t frames_read() const { return frames_; }

  // The whole frames left, estimated from the remaining size of a regular
  // file; -1 when unknown.
  int64_t FramesLeftEstimate() const;

  const std::string& error() const { return error_; }

 private:
  // Reads one line of at most limit bytes (the newline dropped). 1 = a line,
  // 0 = end of data before any byte, -1 = error (error_ set).
  int ReadLine(std::string* line, size_t limit, const char* what);
  bool Fail(const std::string& message);
  // The planes of one frame from `from` into a picture of the header's
  // size; false when the bytes end first (*done: the bytes read).
  bool ReadPlanes(ByteSource& from, Picture* picture, uint64_t* done);

  ByteSource& source_;
  Y4mHeader header_;
  std::string frame_tags_;
  uint64_t frames_ = 0;
  std::string error_;
};

class Y4mWriter {
 public:
  Y4mWriter(ByteSink& sink, const Y4mHeader& header) : sink_(sink), header_(header) {}
  // The header goes out with the first frame, or alone from WriteHeader.
  bool WriteHeader();
  bool WriteFrame(const Picture& picture);
  bool header_written() const { return header_written_; }

 private:
  ByteSink& sink_;
  Y4mHeader header_;
  bool header_written_ = false;
  std::vector<uint8_t> frame_;
};

}  // namespace zvtool

#endif  // ZORVEX_TOOL_Y4M_H
