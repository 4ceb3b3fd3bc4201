// The call interface of the stereo library, shared by the engine's 2D-to-3D
// converter and the library itself: the records they exchange and the eight
// entry points. Every entry point uses the C calling convention and returns
// an int32; the instance handle is a 32-bit id, never a pointer.
#pragma once

#include <cstdint>

extern "C" {

// What the library is told of the pictures it will get (28 bytes, by value).
struct StereoSourceInfo {
  int32_t Kind;  // always 8
  int32_t Width;
  int32_t Height;
  int32_t Pitch;  // luma pitch of the destination planes
  int32_t Reserved[3];
};

// The times of a frame or a stereo pair, in 100 ns units (16 bytes).
struct FrameTimeSpan {
  int64_t Start;
  int64_t Stop;
};

// PL_GetFrame's results.
enum : int32_t {
  PL_NO_PAIR = 1,  // nothing yet: the library holds the frame
  PL_PAIR = 2,     // both views written
};

// Algorithms, chosen with PL_SetAlgo.
enum : int32_t {
  PL_ALGO_DEPTH_CUES = 0,  // depth from vertical position and detail
  PL_ALGO_CONSTANT_SHIFT = 1,  // the second view is the first shifted as a whole
  PL_ALGO_LOOK_AHEAD = 2,  // depth cues, one frame late (the last at the stream's end)
};

using PL_InitFn = int32_t (*)(int32_t* handle, const char* dataFolder);
using PL_ReleaseFn = int32_t (*)(int32_t* handle);
using PL_SetInfoFn = int32_t (*)(int32_t handle, StereoSourceInfo info);
using PL_SetDepthRatioFn = int32_t (*)(int32_t handle, int32_t ratio);
using PL_FlushFn = int32_t (*)(int32_t handle);
// planes: Y, U, V; pitches: luma, chroma, chroma. *time is the frame's
// record, read during the call and still the caller's afterwards. refresh is
// 1 for the first frame and every 16th after it.
using PL_AddFrameFn = int32_t (*)(int32_t handle, uint8_t* const* planes, const int32_t* pitches,
                                  FrameTimeSpan** time, int32_t refresh);
// Writes the first view into dstPlanes and the second into viewPlanes, and
// points *time at the pair's record, which the library owns. Called right
// after each PL_AddFrame; called again with no PL_AddFrame between, it marks
// the end of the stream and gives the pair of a picture the library still
// holds (PL_NO_PAIR when it holds none).
using PL_GetFrameFn = int32_t (*)(int32_t handle, uint8_t* const* dstPlanes,
                                  const int32_t* dstPitches, uint8_t* const* viewPlanes,
                                  const int32_t* viewPitches, FrameTimeSpan** time, int32_t one);
using PL_SetAlgoFn = int32_t (*)(int32_t handle, int32_t algorithm);

}  // extern "C"
