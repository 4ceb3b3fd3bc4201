// A stereo library whose answers a test scripts and whose calls it reads
// back. First views are written as luma 10, U 110 and V 115, second views as
// luma 20, U 120 and V 125, so that planes swapped on the way show.
#include <cstring>

#include "scripted_plenar.h"

// C linkage keeps the names unmangled, so a lookup by plain name finds them.
#define PL_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
PlenarScript g_script;
FrameTimeSpan g_pair;
// Fill takes its sizes from here, so PL_SetInfo has to come before the first pair.
StereoSourceInfo g_info;

void Fill(uint8_t* const* planes, const int32_t* pitches, uint8_t luma, uint8_t u, uint8_t v) {
  for (int32_t r = 0; r < g_info.Height; ++r) std::memset(planes[0] + r * pitches[0], luma, g_info.Width);
  for (int p = 1; p < 3; ++p)
    for (int32_t r = 0; r < g_info.Height / 2; ++r)
      std::memset(planes[p] + r * pitches[p], p == 1 ? u : v, g_info.Width / 2);
}
}  // namespace

PL_EXPORT PlenarScript* ScriptedPlenar() { return &g_script; }

PL_EXPORT int32_t PL_Init(int32_t* handle, const char*) {
  ++g_script.Inits;
#ifdef ZV_PLENAR_INIT_RESULT
  return ZV_PLENAR_INIT_RESULT;  // a library whose start-up always refuses
#endif
  // A refused start leaves the caller's handle as it was.
  if (g_script.InitResult == 0) *handle = 7;
  return g_script.InitResult;
}
PL_EXPORT int32_t PL_Release(int32_t* handle) {
  ++g_script.Releases;
  *handle = 0;
  return 0;
}
PL_EXPORT int32_t PL_SetInfo(int32_t, StereoSourceInfo info) {
  g_info = info;
  return 0;
}
PL_EXPORT int32_t PL_SetDepthRatio(int32_t, int32_t ratio) {
  // The count runs on while the slot wraps: a ninth call overwrites slot 0.
  g_script.Ratios[g_script.RatioCalls++ % 8] = ratio;
  return 0;
}
PL_EXPORT int32_t PL_Flush(int32_t) {
  ++g_script.Flushes;
  return 0;
}
PL_EXPORT int32_t PL_AddFrame(int32_t, uint8_t* const*, const int32_t*, FrameTimeSpan** time,
                              int32_t refresh) {
  // Added still is this frame's index here, so it goes up only after the flag is stored.
  g_script.Refresh[g_script.Added % 64] = refresh;
  g_script.LastAddedStart = (*time)->Start;
  ++g_script.Added;
  g_script.AddedSinceGet = true;
  return 0;
}
PL_EXPORT int32_t PL_GetFrame(int32_t, uint8_t* const* dst, const int32_t* dstPitches,
                              uint8_t* const* view, const int32_t* viewPitches, FrameTimeSpan** time,
                              int32_t) {
  ++g_script.Gets;
  int32_t answer;
  if (g_script.AddedSinceGet) {
    // Added already counts this frame: after the first one it is 1, and Answers[0] applies.
    answer = g_script.Answers[(g_script.Added - 1) % 64];
  } else {
    ++g_script.EndGets;
    // With HeldPairs at 1, this call answers 2 and the next one 1.
    answer = g_script.HeldPairs > 0 ? (--g_script.HeldPairs, 2) : 1;
  }
  // Cleared whatever the answer, so another call without a new frame counts as the end of the
  // stream.
  g_script.AddedSinceGet = false;
  if (answer != 2) return answer;
  Fill(dst, dstPitches, 10, 110, 115);
  Fill(view, viewPitches, 20, 120, 125);
  // A frame starting at 2000 gives 2001 and 2002, which tells these times from the source's own.
  // The record is static because the caller reads it after the return.
  g_pair = FrameTimeSpan{g_script.LastAddedStart + 1, g_script.LastAddedStart + 2};
  *time = &g_pair;
  return 2;
}
#ifndef ZV_PLENAR_PARTIAL
PL_EXPORT int32_t PL_SetAlgo(int32_t, int32_t algorithm) {
  g_script.Algorithms[g_script.AlgoCalls++ % 8] = algorithm;
  return 0;
}
#endif
