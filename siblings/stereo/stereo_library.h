// The stereo library (libPlenar.so, in the data/ folder beside the engine)
// and the engine's 2D-to-3D converter: the records they exchange, the
// library's result codes and its eight entry points, which the engine
// resolves by name at run time. Both sides include this header and nothing
// else of each other. Each entry point is exported under the name of its
// type below without "Fn", uses the C calling convention and returns an
// int32; the instance handle is a 32-bit id, never a pointer.
#pragma once

#include <cstdint>

extern "C" {

enum : int32_t {
  // The Kind of every StereoSourceInfo.
  STEREO_SOURCE_KIND = 8,
};

// Algorithms, chosen with PL_SetAlgo.
enum : int32_t {
  STEREO_ALGO_DEPTH_CUES = 0,      // depth from vertical position and detail
  STEREO_ALGO_CONSTANT_SHIFT = 1,  // the second view is the first shifted as a whole
  STEREO_ALGO_LOOK_AHEAD = 2,      // depth cues, one frame late (the last at the stream's end)
};

// Results of the entry points: 0 success, -1 failure; PL_GetFrame answers
// one of its own two instead of success.
enum : int32_t {
  STEREO_OK = 0,
  STEREO_FAILED = -1,
  STEREO_NO_PAIR = 1,  // nothing yet: the library holds the frame
  STEREO_PAIR = 2,     // both views written
};

// What the library is told of the pictures it will get (28 bytes, by value).
struct StereoSourceInfo {
  int32_t Kind;  // STEREO_SOURCE_KIND
  int32_t Width;
  int32_t Height;
  int32_t Pitch;  // luma pitch of the destination planes
  int32_t Reserved[3];
};
static_assert(sizeof(StereoSourceInfo) == 28, "StereoSourceInfo");

// The times of a frame or a stereo pair, in 100 ns units (16 bytes).
struct FrameTimeSpan {
  int64_t Start;
  int64_t Stop;
};
static_assert(sizeof(FrameTimeSpan) == 16, "FrameTimeSpan");

// The entry points. A handle is the library's own id of an instance, 0 for
// none.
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
// holds (STEREO_NO_PAIR when it holds none).
using PL_GetFrameFn = int32_t (*)(int32_t handle, uint8_t* const* dstPlanes,
                                  const int32_t* dstPitches, uint8_t* const* viewPlanes,
                                  const int32_t* viewPitches, FrameTimeSpan** time, int32_t one);
using PL_SetAlgoFn = int32_t (*)(int32_t handle, int32_t algorithm);

}  // extern "C"
