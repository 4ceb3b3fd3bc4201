// Pictures as the tool holds them between its readers, the engine and its
// writers.
#ifndef ZORVEX_TOOL_PICTURE_H
#define ZORVEX_TOOL_PICTURE_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace zvtool {

enum class Layout {
  Planar420,  // Y plane, then quarter-size U and V planes
  Packed422,  // one plane, bytes Y0 U Y1 V
};

// A picture with its own memory. Rows are padded to a multiple of 32 bytes
// and every plane starts 32-byte aligned, which the engine's vector kernels
// like; the padding is never read or written as picture.
class Picture {
 public:
  Picture() = default;
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;

  // width and height must be even and nonzero; the caller checks.
  void Allocate(Layout layout, uint32_t width, uint32_t height);
  // The luma (or packed) pitch Allocate gives a picture of that width.
  static uint32_t PitchFor(Layout layout, uint32_t width);

  Layout layout() const { return layout_; }
  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  // Luma stride (packed: the stride of the one plane) and chroma stride.
  uint32_t pitch() const { return pitch_; }
  uint32_t chroma_pitch() const { return pitch_ / 2; }

  uint8_t* y() { return y_; }
  uint8_t* u() { return u_; }  // null for a packed picture
  uint8_t* v() { return v_; }
  const uint8_t* y() const { return y_; }
  const uint8_t* u() const { return u_; }
  const uint8_t* v() const { return v_; }

  // Bytes of picture per row of the luma (or packed) plane.
  uint32_t row_bytes() const { return layout_ == Layout::Packed422 ? width_ * 2 : width_; }

 private:
  std::vector<uint8_t> storage_;
  Layout layout_ = Layout::Planar420;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  uint32_t pitch_ = 0;
  uint8_t* y_ = nullptr;
  uint8_t* u_ = nullptr;
  uint8_t* v_ = nullptr;
};

// Bytes of one frame as a file holds it (rows unpadded).
uint64_t FrameBytes(Layout layout, uint32_t width, uint32_t height);

}  // namespace zvtool

#endif  // ZORVEX_TOOL_PICTURE_H
