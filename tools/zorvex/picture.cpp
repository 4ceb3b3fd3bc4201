/*
 * Lays out a picture's planes inside one vector of bytes and works out row pitches and the size of
 * an unpadded frame.
 */
#include "picture.h"

namespace zvtool {

namespace {
constexpr size_t kAlign = 32;
size_t RoundUp(size_t value) { return (value + kAlign - 1) & ~(kAlign - 1); }
}  // namespace

void Picture::Allocate(Layout layout, uint32_t width, uint32_t height) {
  layout_ = layout;
  width_ = width;
  height_ = height;
  pitch_ = PitchFor(layout, width);
  const size_t luma = RoundUp(size_t{pitch_} * height);
  const size_t chroma = layout == Layout::Planar420 ? RoundUp(size_t{pitch_ / 2} * (height / 2)) : 0;
  // assign zeroes the bytes and may move them, so plane pointers taken before another Allocate no
  // longer hold. The extra kAlign bytes leave room to shift the base: from an address 8 past a
  // multiple of 32 it moves up by 24.
  storage_.assign(luma + 2 * chroma + kAlign, 0);
  uint8_t* base = storage_.data();
  base += (kAlign - reinterpret_cast<uintptr_t>(base) % kAlign) % kAlign;
  y_ = base;
  u_ = chroma ? base + luma : nullptr;
  v_ = chroma ? base + luma + chroma : nullptr;
}

uint32_t Picture::PitchFor(Layout layout, uint32_t width) {
  // A planar luma pitch of a multiple of 64 keeps the chroma pitch a
  // multiple of 32 as well.
  return static_cast<uint32_t>(layout == Layout::Packed422 ? RoundUp(size_t{width} * 2)
                                                           : (size_t{width} + 63) & ~size_t{63});
}

uint64_t FrameBytes(Layout layout, uint32_t width, uint32_t height) {
  const uint64_t pixels = uint64_t{width} * height;
  return layout == Layout::Packed422 ? pixels * 2 : pixels + pixels / 2;
}

}  // namespace zvtool
