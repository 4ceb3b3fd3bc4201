/*
 * Reads headerless packed 4:2:2 frames into padded pictures and writes them back without the
 * padding. ReadFrame takes rows straight from the source, or from a staged copy when the picture
 * still needs memory and the source does not report a full frame remaining. A read that comes up
 * short goes through Short, which tells a clean end from an error.
 */
#include "raw_yuy2.h"

#include <string.h>

#include <memory>

namespace zvtool {

ReadStatus RawYuy2Reader::ReadFrame(Picture* picture) {
  const uint64_t frame_bytes = FrameBytes(Layout::Packed422, width_, height_);
  const bool allocated =
      picture->layout() == Layout::Packed422 && picture->width() == width_ && picture->height() == height_;
  ByteSource* from = &source_;
  std::vector<uint8_t> staged;
  std::unique_ptr<MemorySource> staged_source;
  // An unknown length, -1, also counts as less than a frame and takes the staged path.
  if (!allocated && source_.remaining() < static_cast<int64_t>(frame_bytes)) {
    // The size is the command line's word, not the data's: the picture's
    // memory is taken once its bytes have come.
    if (!ReadAsTheyCome(source_, frame_bytes, &staged)) return Short(staged.size());
    staged_source = std::make_unique<MemorySource>(staged.data(), staged.size());
    from = staged_source.get();
  }
  if (!allocated) picture->Allocate(Layout::Packed422, width_, height_);
  const uint32_t row_bytes = picture->row_bytes();
  uint64_t done = 0;
  for (uint32_t r = 0; r < height_; ++r) {
    const size_t got = from->Read(picture->y() + size_t{r} * picture->pitch(), row_bytes);
    done += got;
    if (got < row_bytes) return Short(done);
  }
  ++frames_;
  return ReadStatus::kFrame;
}

ReadStatus RawYuy2Reader::Short(uint64_t done) {
  const std::string frame = "frame " + std::to_string(frames_ + 1);
  // The source's error is checked first, since a read that failed before any byte came would
  // otherwise pass for a clean end.
  if (!source_.error().empty()) {
    error_ = frame + ": read error: " + source_.error();
    return ReadStatus::kError;
  }
  if (done == 0) return ReadStatus::kEnd;
  error_ = frame + " is truncated: " + std::to_string(done) + " of " +
           std::to_string(FrameBytes(Layout::Packed422, width_, height_)) + " bytes";
  return ReadStatus::kError;
}

int64_t RawYuy2Reader::FramesLeftEstimate() const {
  const int64_t left = source_.remaining();
  if (left < 0) return -1;
  // A partial frame at the end still counts: it is reported when reached.
  const uint64_t per_frame = FrameBytes(Layout::Packed422, width_, height_);
  // Rounds up: with 4x2 frames of 16 bytes, 40 bytes left give (40 + 15) / 16 = 3.
  return static_cast<int64_t>((static_cast<uint64_t>(left) + per_frame - 1) / per_frame);
}

bool RawYuy2Writer::WriteFrame(const Picture& picture) {
  const uint32_t row_bytes = picture.row_bytes();
  frame_.resize(size_t{row_bytes} * picture.height());
  for (uint32_t r = 0; r < picture.height(); ++r)
    memcpy(frame_.data() + size_t{r} * row_bytes, picture.y() + size_t{r} * picture.pitch(), row_bytes);
  return sink_.Write(frame_.data(), frame_.size());
}

}  // namespace zvtool
