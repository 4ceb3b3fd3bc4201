/*
 * Reads and writes YUV4MPEG2 streams, and turns header lines into Y4mHeader values and back. On
 * the reading side ReadHeader must succeed before ReadFrame, because the header's size alone tells
 * how many bytes follow each FRAME line. Both take their lines through ReadLine, which leaves the
 * source exactly at the first byte after the newline, where the planes begin. Parsing reports
 * problems as text, empty for success, and the reader keeps that text in error_. The writer sends
 * the header once, ahead of the first frame, and then each frame as a single block.
 */
#include "y4m.h"

#include <string.h>

#include "parse_uint.h"

namespace zvtool {

namespace {

constexpr char kSignature[] = "YUV4MPEG2";
constexpr size_t kSignatureLength = sizeof(kSignature) - 1;
constexpr char kFrameMark[] = "FRAME";
constexpr size_t kFrameMarkLength = sizeof(kFrameMark) - 1;
// These limits bound the memory that a line can take when the input is not Y4M at all and holds no
// newline for a long stretch.
constexpr size_t kMaxHeaderLine = 16384;
constexpr size_t kMaxFrameLine = 4096;

bool ParseRatio(const std::string& text, uint32_t* num, uint32_t* den) {
  // A colon at the very end is fine for substr, which then gives an empty string. num may be set
  // although den fails; that does no harm, since ParseY4mHeader throws its working header away on
  // any problem.
  const size_t colon = text.find(':');
  return colon != std::string::npos && ParseUint(text.substr(0, colon), num) &&
         ParseUint(text.substr(colon + 1), den);
}

// Tags are shown in messages as the stream holds them, cut short and with
// anything unprintable replaced, so that binary junk stays on one line.
std::string Shown(const std::string& text) {
  std::string shown;
  // Bytes from 0x80 up fail this test whether char is signed or not, so they also become question
  // marks.
  for (char c : text.substr(0, 24)) shown += (c >= 0x20 && c < 0x7F) ? c : '?';
  if (text.size() > 24) shown += "...";
  return "\"" + shown + "\"";
}

// Empty when the colour space is 8-bit 4:2:0, else why not.
std::string CheckColourSpace(const std::string& cs) {
  static const char* const kAccepted[] = {"420jpeg", "420paldv", "420mpeg2", "420"};
  for (const char* name : kAccepted)
    if (cs == name) return {};
  // "420p10", "444p12", "mono16" and the like carry a bit depth.
  size_t digits = cs.size();
  while (digits > 0 && cs[digits - 1] >= '0' && cs[digits - 1] <= '9') --digits;
  // For "420p10" the digits start at 4, after the 'p', and the depth shown is 10; for "mono16"
  // they follow "mono" and give 16. "444" is digits throughout, so it is reported as a colour
  // space and not as a depth.
  if (digits < cs.size() && digits > 0 && (cs[digits - 1] == 'p' || cs.compare(0, 4, "mono") == 0))
    return "unsupported bit depth " + cs.substr(digits) + " (colour space C" + cs +
           "): zorvex reads 8-bit 4:2:0 only";
  return "unsupported colour space C" + cs + ": zorvex reads 8-bit 4:2:0 only";
}

// Which of the tags a header must hold it has held so far.
struct RequiredTags {
  // Kept apart from the values so that a missing tag and one that says 0 get different messages.
  bool width = false, height = false, rate = false;
};

// One tag of the header into h. Empty on success, else the problem.
std::string ParseTag(const std::string& tag, Y4mHeader* h, RequiredTags* seen) {
  // The tag must not be empty, which ParseY4mHeader sees to; a lone letter gives an empty value.
  const std::string value = tag.substr(1);
  switch (tag[0]) {
    case 'W':
      // Only width and height are refused when repeated. A later F, I, A or C tag replaces the
      // earlier one, and X tags add up in order.
      if (seen->width) return "the header has more than one width tag (W)";
      if (!ParseUint(value, &h->width)) return "bad width tag " + Shown(tag);
      seen->width = true;
      break;
    case 'H':
      if (seen->height) return "the header has more than one height tag (H)";
      if (!ParseUint(value, &h->height)) return "bad height tag " + Shown(tag);
      seen->height = true;
      break;
    case 'F':
      if (!ParseRatio(value, &h->rate_num, &h->rate_den)) return "bad frame rate tag " + Shown(tag);
      seen->rate = true;
      break;
    case 'I':
      if (value.size() != 1 || !strchr("ptbm?", value[0])) return "bad interlace tag " + Shown(tag);
      h->interlace = value[0];
      break;
    case 'A':
      // 0:0 passes, meaning an unknown aspect, but a zero denominator under any other number, as
      // in 4:0, is refused.
      if (!ParseRatio(value, &h->aspect_num, &h->aspect_den) || (h->aspect_den == 0 && h->aspect_num != 0))
        return "bad aspect tag " + Shown(tag);
      h->has_aspect = true;
      break;
    case 'C':
      h->colour_space = value;
      break;
    case 'X':
      h->extensions.push_back(value);
      break;
    default:  // tags of later versions of the format
      break;
  }
  return {};
}

// Empty when the tags make a picture and a rate the tool reads, else why not.
std::string CheckHeader(const Y4mHeader& h, const RequiredTags& seen) {
  // No colour space tag means 4:2:0, so only a tag that is there gets checked. The order of the
  // tests decides which problem is reported when there are several.
  if (!h.colour_space.empty()) {
    const std::string problem = CheckColourSpace(h.colour_space);
    if (!problem.empty()) return problem;
  }
  if (!seen.width) return "the header has no width (W tag)";
  if (!seen.height) return "the header has no height (H tag)";
  const std::string size = std::to_string(h.width) + "x" + std::to_string(h.height);
  if (h.width == 0 || h.height == 0) return "bad picture size " + size;
  if (h.width > kMaxSide || h.height > kMaxSide)
    return "picture size " + size + " is too large (at most " + std::to_string(kMaxSide) + " on a side)";
  if (h.width % 2 || h.height % 2) return "odd picture size " + size + " is not supported (4:2:0 needs even sides)";
  if (!seen.rate) return "the header has no frame rate (F tag)";
  const std::string rate = std::to_string(h.rate_num) + ":" + std::to_string(h.rate_den);
  if (h.rate_num == 0 || h.rate_den == 0) return "unknown frame rate F" + rate;
  // Frame times are counted in 100 ns: a frame must last at least one unit.
  if (uint64_t{h.rate_num} > uint64_t{h.rate_den} * 10000000u) return "frame rate F" + rate + " is too high";
  return {};
}

}  // namespace

bool Y4mHeader::operator==(const Y4mHeader& o) const {
  return width == o.width && height == o.height && rate_num == o.rate_num && rate_den == o.rate_den &&
         interlace == o.interlace && aspect_num == o.aspect_num && aspect_den == o.aspect_den &&
         has_aspect == o.has_aspect && colour_space == o.colour_space && extensions == o.extensions;
}

std::string ParseY4mHeader(const std::string& line, Y4mHeader* header) {
  // Filled on the side and copied out only at the end, so the caller's header is unchanged when
  // parsing fails.
  Y4mHeader h;
  // A line shorter than the signature compares as different. The second test refuses a longer word
  // that merely begins with the signature, while the bare signature goes on and fails later for
  // lack of a width.
  if (line.compare(0, kSignatureLength, kSignature) != 0 ||
      (line.size() > kSignatureLength && line[kSignatureLength] != ' '))
    return "not a YUV4MPEG2 stream (it does not start with \"YUV4MPEG2 \")";
  RequiredTags seen;
  // Starts on the space after the signature, so the first tag comes out empty and is skipped, as
  // are those between doubled spaces.
  size_t pos = kSignatureLength;
  while (pos < line.size()) {
    size_t end = line.find(' ', pos);
    if (end == std::string::npos) end = line.size();
    const std::string tag = line.substr(pos, end - pos);
    pos = end + 1;
    if (tag.empty()) continue;
    const std::string problem = ParseTag(tag, &h, &seen);
    if (!problem.empty()) return problem;
  }
  const std::string problem = CheckHeader(h, seen);
  if (!problem.empty()) return problem;
  *header = h;
  return {};
}

// Optional tags are written only when set. Tags that ParseTag did not recognise were not kept, so
// they do not reappear here.
std::string FormatY4mHeader(const Y4mHeader& h) {
  std::string line = std::string(kSignature) + " W" + std::to_string(h.width) + " H" + std::to_string(h.height) +
                     " F" + std::to_string(h.rate_num) + ":" + std::to_string(h.rate_den);
  if (h.interlace) line += std::string(" I") + h.interlace;
  if (h.has_aspect) line += " A" + std::to_string(h.aspect_num) + ":" + std::to_string(h.aspect_den);
  if (!h.colour_space.empty()) line += " C" + h.colour_space;
  for (const std::string& x : h.extensions) line += " X" + x;
  return line + "\n";
}

bool Y4mReader::Fail(const std::string& message) {
  error_ = message;
  return false;
}

int Y4mReader::ReadLine(std::string* line, size_t limit, const char* what) {
  line->clear();
  uint8_t c;
  // One byte at a time, because anything read past the newline would be missing from the picture
  // data that follows.
  while (source_.Read(&c, 1) == 1) {
    if (c == '\n') return 1;
    // Tested after the newline, so a line of exactly limit bytes still passes. On this and the
    // other failures, line keeps what was read, which both callers inspect.
    if (line->size() == limit) {
      Fail(std::string(what) + " is too long (no end of line in " + std::to_string(limit) + " bytes)");
      return -1;
    }
    line->push_back(static_cast<char>(c));
  }
  if (!source_.error().empty()) {
    Fail("read error: " + source_.error());
    return -1;
  }
  // Ending before any byte is a clean end and sets no error; ending inside a line is a truncation.
  if (line->empty()) return 0;
  Fail(std::string(what) + " is truncated");
  return -1;
}

bool Y4mReader::ReadHeader() {
  std::string line;
  const int got = ReadLine(&line, kMaxHeaderLine, "the stream header");
  if (got == 0) return Fail("the input is empty");
  if (got < 0) {
    // A long or unterminated line that does not even start like a Y4M
    // header is some other kind of file: say that rather than "truncated".
    const std::string signature = kSignature;
    // A line shorter than the signature is matched against the signature's beginning: "YUV4" still
    // counts as a cut-off Y4M header, "RIFF" does not.
    const bool looks_like_y4m = line.size() >= kSignatureLength ? line.compare(0, kSignatureLength, signature) == 0
                                                                : signature.compare(0, line.size(), line) == 0;
    // The line is known not to start with the signature, so ParseY4mHeader is called just for its
    // message and leaves header_ alone. A read error keeps its own message.
    if (source_.error().empty() && !looks_like_y4m) return Fail(ParseY4mHeader(line, &header_));
    return false;
  }
  error_ = ParseY4mHeader(line, &header_);
  return error_.empty();
}

ReadStatus Y4mReader::ReadFrame(Picture* picture) {
  const std::string frame = "frame " + std::to_string(frames_ + 1);
  std::string line;
  const int got = ReadLine(&line, kMaxFrameLine, (frame + ": the frame header").c_str());
  if (got == 0) return ReadStatus::kEnd;
  // Picture bytes where a frame should begin (a header whose size does not
  // match the frames, say) show as a long line without the marker.
  const bool marked = line.compare(0, kFrameMarkLength, kFrameMark) == 0;
  // An unterminated line of under five bytes, such as "FRA", may be the start of a marker and
  // keeps the "truncated" message from ReadLine. Five bytes or more without the marker replace
  // that message.
  if (!marked && (got > 0 || line.size() >= kFrameMarkLength) && source_.error().empty()) {
    Fail(frame + ": the FRAME marker is missing (found " + Shown(line) + " where a frame should begin)");
    return ReadStatus::kError;
  }
  if (got < 0) return ReadStatus::kError;
  // "FRAME Ip" passes and leaves "Ip" as the tags; "FRAMES" is refused.
  if (line.size() > kFrameMarkLength && line[kFrameMarkLength] != ' ') {
    Fail(frame + ": bad frame header " + Shown(line) + " (expected \"FRAME\")");
    return ReadStatus::kError;
  }
  frame_tags_ = line.size() > kFrameMarkLength ? line.substr(kFrameMarkLength + 1) : std::string();

  const uint32_t width = header_.width, height = header_.height;
  const uint64_t frame_bytes = FrameBytes(Layout::Planar420, width, height);
  uint64_t done = 0;
  bool whole;
  // A picture that already fits is filled in place, without a new allocation for every frame.
  // After a failed read it may hold part of the new frame.
  if (picture->layout() == Layout::Planar420 && picture->width() == width && picture->height() == height) {
    whole = ReadPlanes(source_, picture, &done);
  } else if (source_.remaining() >= static_cast<int64_t>(frame_bytes)) {
    picture->Allocate(Layout::Planar420, width, height);
    whole = ReadPlanes(source_, picture, &done);
  } else {
    // A header may promise a picture far larger than the stream holds: the
    // picture is allocated once its bytes have come, not on the header's word.
    std::vector<uint8_t> bytes;
    whole = ReadAsTheyCome(source_, frame_bytes, &bytes);
    done = bytes.size();
    if (whole) {
      picture->Allocate(Layout::Planar420, width, height);
      MemorySource staged(bytes.data(), bytes.size());
      uint64_t copied = 0;
      // The staged bytes are the whole frame by now, so the result is not looked at.
      ReadPlanes(staged, picture, &copied);
    }
  }
  if (!whole) {
    if (!source_.error().empty())
      Fail(frame + ": read error: " + source_.error());
    else
      Fail(frame + " is truncated: " + std::to_string(done) + " of " +
           std::to_string(frame_bytes) + " bytes");
    return ReadStatus::kError;
  }
  // Counted only once the frame is whole, so messages name the frame that failed, starting from 1.
  ++frames_;
  return ReadStatus::kFrame;
}

bool Y4mReader::ReadPlanes(ByteSource& from, Picture* picture, uint64_t* done) {
  const uint32_t width = header_.width, height = header_.height;
  auto read_plane = [&](uint8_t* plane, uint32_t pitch, uint32_t row_bytes, uint32_t rows) {
    for (uint32_t r = 0; r < rows; ++r) {
      // Rows are read one by one because the stream has no padding, while the picture's rows lie
      // pitch bytes apart.
      const size_t got = from.Read(plane + size_t{r} * pitch, row_bytes);
      *done += got;
      if (got < row_bytes) return false;
    }
    return true;
  };
  // The order is that of the stream, and && stops at the first plane that comes up short. Halving
  // is exact, since CheckHeader lets only even sides through.
  return read_plane(picture->y(), picture->pitch(), width, height) &&
         read_plane(picture->u(), picture->chroma_pitch(), width / 2, height / 2) &&
         read_plane(picture->v(), picture->chroma_pitch(), width / 2, height / 2);
}

int64_t Y4mReader::FramesLeftEstimate() const {
  const int64_t left = source_.remaining();
  if (left < 0 || header_.width == 0) return -1;
  // Each frame is counted with a bare "FRAME" line and its newline: 640x480 takes 460800 + 6
  // bytes. Tags on the frame lines make the true count lower than the estimate.
  const uint64_t per_frame = FrameBytes(Layout::Planar420, header_.width, header_.height) + kFrameMarkLength + 1;
  return static_cast<int64_t>(static_cast<uint64_t>(left) / per_frame);
}

bool Y4mWriter::WriteHeader() {
  if (header_written_) return true;
  const std::string line = FormatY4mHeader(header_);
  // The flag is set only by a successful write, so after a failure WriteFrame gives up before
  // sending any picture data.
  header_written_ = sink_.Write(reinterpret_cast<const uint8_t*>(line.data()), line.size());
  return header_written_;
}

bool Y4mWriter::WriteFrame(const Picture& picture) {
  if (!WriteHeader()) return false;
  // The size comes from the picture and must agree with the header, or a reader will look for the
  // next FRAME line in the wrong place.
  const uint32_t width = picture.width(), height = picture.height();
  // One write per frame, so that a frame is either whole in the output or
  // not there at all when the sink fails.
  frame_.resize(kFrameMarkLength + 1 + FrameBytes(Layout::Planar420, width, height));
  uint8_t* out = frame_.data();
  memcpy(out, "FRAME\n", kFrameMarkLength + 1);
  out += kFrameMarkLength + 1;
  auto put_plane = [&](const uint8_t* plane, uint32_t pitch, uint32_t row_bytes, uint32_t rows) {
    // The source moves on by pitch and the output by row_bytes, which drops the padding and leaves
    // out at the start of the next plane.
    for (uint32_t r = 0; r < rows; ++r, out += row_bytes) memcpy(out, plane + size_t{r} * pitch, row_bytes);
  };
  put_plane(picture.y(), picture.pitch(), width, height);
  put_plane(picture.u(), picture.chroma_pitch(), width / 2, height / 2);
  put_plane(picture.v(), picture.chroma_pitch(), width / 2, height / 2);
  return sink_.Write(frame_.data(), frame_.size());
}

}  // namespace zvtool
