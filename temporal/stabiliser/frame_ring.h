// The stabiliser's ring of 32 buffered frames: each slot holds a private,
// 16-byte aligned copy of one input picture at the aligned size, its times,
// its measured translation and the correction it is shown with.
#pragma once

#include <cstdint>

namespace TalZorvex {

// FrameRingSlot::OutputDone.
enum : uint8_t {
  SLOT_NOT_OUTPUT = 0,
  SLOT_OUTPUT = 1,
  SLOT_NEVER_USED = 2,  // not filled since the ring was allocated
};

struct FrameRingSlot {
  uint8_t* Y = nullptr;  // pitch AlignedWidth
  uint8_t* U = nullptr;  // pitch AlignedWidth / 2
  uint8_t* V = nullptr;
  uint8_t OutputDone = SLOT_NOT_OUTPUT;
  uint8_t SceneCut = 0;    // the frame begins a new shot
  int64_t StartTime = 0;
  int64_t StopTime = 0;
  float Tx = 0, Ty = 0;  // translation against the reference frame
  float Sx = 0, Sy = 0;  // correction applied at output

  // Clears every field but the planes.
  void Reset();
};

class FrameRing {
 public:
  static constexpr int32_t kSlots = 32;
  static constexpr int32_t kEmpty = 32;

  FrameRing() = default;
  ~FrameRing() { Free(); }
  FrameRing(const FrameRing&) = delete;
  FrameRing& operator=(const FrameRing&) = delete;

  // Frees, then gives every slot a cleared buffer of width x height x 3/2
  // bytes (width and height multiples of 16). 0, or -3 when memory ran out
  // (every slot freed again).
  int32_t Init(uint32_t width, uint32_t height);
  // Empties the ring and frees every buffer.
  void Free();
  // Empties the ring; the buffers stay.
  void Clear() { Head = Tail = kEmpty; }

  // The slot after the tail, or null when the ring is full. The caller makes
  // the index the new tail.
  FrameRingSlot* Reserve(int32_t* index);
  // The occupied slot before (after) *index, which moves there; null when
  // there is none (index unchanged).
  FrameRingSlot* Prev(int32_t* index);
  FrameRingSlot* Next(int32_t* index);
  FrameRingSlot* HeadSlot(int32_t* index);
  // Marks the head not output and advances it unless it is also the tail.
  void PopHead();

  int32_t Count() const;
  bool Occupied(int32_t index) const;
  FrameRingSlot& At(int32_t index) { return Slots[index]; }

  int32_t Head = kEmpty;
  int32_t Tail = kEmpty;
  FrameRingSlot Slots[kSlots];
};

}  // namespace TalZorvex
