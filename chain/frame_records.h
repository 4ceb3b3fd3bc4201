// Records that the chain hands to its strategies.
#pragma once

#include <cstdint>

#include "zorvex.h"

// One picture inside the chain (48 bytes on a 32-bit build).
struct FrameDesc {
  uint8_t* Y;  // null: the record carries no picture
  uint8_t* U;
  uint8_t* V;
  uint32_t Width;
  uint32_t Height;
  uint32_t PitchY;
  uint32_t PitchUV;
  uint32_t Flags;  // OR of the method bits applied so far
  int64_t Start;
  int64_t Stop;
};

// One worker's share of a picture; Right and Bottom exclusive (16 bytes).
struct BandRect {
  uint32_t Left;
  uint32_t Top;
  uint32_t Right;
  uint32_t Bottom;
};

// Notification ids sent to IStrategy::Notify, one bit each.
enum : uint32_t {
  NOTIFY_THREAD_COUNT = 1,     // data: uint32_t* worker count
  NOTIFY_FRAME_DONE = 4,       // data: null
  NOTIFY_SIDE_INFO_COPY = 8,   // data: the host's FrameSideInfo (copy what you keep)
  NOTIFY_SIDE_INFO = 16,       // data: the engine's FrameSideInfo (borrowed for the frame)
};
