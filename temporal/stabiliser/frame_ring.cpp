/*
 * Keeps buffered pictures in a circle of fixed slots, with Head at the oldest and Tail at the
 * newest. Planes are allocated once in Init and reused as the indices move round, until Free.
 * Filling takes two steps: Reserve offers a slot, then the caller advances Tail to it.
 */
#include "temporal/stabiliser/frame_ring.h"

#include <cstring>

#include "chain/strategy.h"
#include "platform/memory.h"

namespace TalZorvex {

namespace {
int32_t After(int32_t i) { return i == FrameRing::kSlots - 1 ? 0 : i + 1; }
int32_t Before(int32_t i) { return i == 0 ? FrameRing::kSlots - 1 : i - 1; }
}  // namespace

void FrameRingSlot::Reset() {
  uint8_t *y = Y, *u = U, *v = V;
  *this = FrameRingSlot{};
  Y = y;
  U = u;
  V = v;
}

int32_t FrameRing::Init(uint32_t width, uint32_t height) {
  Free();
  const size_t luma = size_t{width} * height;
  for (FrameRingSlot& s : Slots) {
    s.Y = static_cast<uint8_t*>(platform::AlignedAlloc(luma * 3 / 2));
    if (!s.Y) {
      Free();
      return RESULT_NO_MEMORY;
    }
    // The motion analysis reads the whole aligned area, also beyond the
    // picture the copies fill: it starts out defined.
    std::memset(s.Y, 0, luma * 3 / 2);
    // U and V point into Y's allocation, so freeing Y releases all three.
    s.U = s.Y + luma;
    s.V = s.U + luma / 4;
    s.OutputDone = SLOT_NEVER_USED;
  }
  return RESULT_OK;
}

void FrameRing::Free() {
  Head = Tail = kEmpty;
  for (FrameRingSlot& s : Slots) {
    platform::AlignedFree(s.Y);
    s = FrameRingSlot{};
  }
}

int32_t FrameRing::Count() const {
  if (Head == kEmpty) return 0;
  // Wrapped example: Head 30 and Tail 1 give 1 - 30 + 32 + 1 = 4 slots.
  return Tail >= Head ? Tail - Head + 1 : Tail - Head + kSlots + 1;
}

bool FrameRing::Occupied(int32_t index) const {
  if (Head == kEmpty || index < 0 || index >= kSlots) return false;
  if (Tail >= Head) return index >= Head && index <= Tail;
  return index >= Head || index <= Tail;
}

FrameRingSlot* FrameRing::Reserve(int32_t* index) {
  if (Head == kEmpty) {
    // Only here does Reserve set Tail itself, as After(kEmpty) would be no valid index.
    Head = Tail = 0;
    *index = 0;
    return &Slots[0];
  }
  const int32_t next = After(Tail);
  if (next == Head) return nullptr;
  *index = next;
  return &Slots[next];
}

FrameRingSlot* FrameRing::Prev(int32_t* index) {
  const int32_t i = Before(*index);
  // In a full ring the slot before Head is Tail and occupied, so Occupied alone would not stop the
  // walk.
  if (*index == Head || !Occupied(i)) return nullptr;
  *index = i;
  return &Slots[i];
}

FrameRingSlot* FrameRing::Next(int32_t* index) {
  const int32_t i = After(*index);
  if (*index == Tail || !Occupied(i)) return nullptr;
  *index = i;
  return &Slots[i];
}

FrameRingSlot* FrameRing::HeadSlot(int32_t* index) {
  if (Head == kEmpty) return nullptr;
  *index = Head;
  return &Slots[Head];
}

void FrameRing::PopHead() {
  if (Head == kEmpty) return;
  Slots[Head].OutputDone = SLOT_NOT_OUTPUT;
  // The last slot stays in the ring, so Count never drops below 1 here.
  if (Head != Tail) Head = After(Head);
}

}  // namespace TalZorvex
