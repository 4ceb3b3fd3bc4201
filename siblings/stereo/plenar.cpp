// The stereo library: turns each frame of a 2D picture stream into a pair of
// views. Instances live in a table of the library's own; the handle a caller
// holds is an id made of the slot and the slot's generation, never an
// address, so a handle released and reused by another caller is refused.
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>
#include <utility>

#include "stereo_library.h"
#include "stereo_views.h"

#define PL_EXPORT extern "C" __attribute__((visibility("default")))

namespace plenar {
namespace {

constexpr int32_t kMaxInstances = 64;
// A handle holds its slot, 1-based, in the low bits and the slot's
// generation above; the generation wraps before it reaches the sign bit, so
// that every live handle is positive.
constexpr int32_t kSlotBits = 8;
constexpr int32_t kSlotMask = (1 << kSlotBits) - 1;
constexpr int32_t kGenerationMask = 0x3fffff;
constexpr int32_t kMaxSide = 16384;

struct Instance {
  StereoSourceInfo Info = {};
  bool Configured = false;
  int32_t Ratio = 50;
  int32_t Algorithm = STEREO_ALGO_DEPTH_CUES;
  Picture Frame;  // the picture whose pair comes next
  FrameTimeSpan FrameTime = {};
  bool FrameReady = false;  // a pair is owed for Frame
  // The look-ahead algorithm holds one picture (Frame, with its raw depth)
  // until the next one (Next) arrives.
  Picture Next;
  FrameTimeSpan NextTime = {};
  bool HasHeld = false;
  // A picture came since the last PL_GetFrame; a PL_GetFrame without one
  // marks the end of the stream, which gives up the held picture's pair.
  bool AddedSinceGet = false;
  std::vector<int32_t> HeldRaw, NextRaw;
  DepthMap Depth;
  FrameTimeSpan PairTime = {};  // owned here; PL_GetFrame hands out its address
};

std::mutex g_lock;
std::unique_ptr<Instance> g_instances[kMaxInstances];
int32_t g_generation[kMaxInstances];

int32_t HandleOf(int32_t slot) { return (g_generation[slot] << kSlotBits) | (slot + 1); }
// The slot of a live handle, or -1.
int32_t SlotOf(int32_t handle) {
  const int32_t slot = (handle & kSlotMask) - 1;
  if (handle <= 0 || slot < 0 || slot >= kMaxInstances || !g_instances[slot]) return -1;
  return HandleOf(slot) == handle ? slot : -1;
}

// The instance of a handle, or null. A caller drives one instance from one
// thread at a time; the lock guards only the table.
Instance* Find(int32_t handle) {
  std::lock_guard<std::mutex> hold(g_lock);
  const int32_t slot = SlotOf(handle);
  return slot < 0 ? nullptr : g_instances[slot].get();
}

void Forget(Instance& s) {
  s.FrameReady = false;
  s.HasHeld = false;
  s.Depth.Reset();
}

// At the end of the stream no later picture follows the held one: its depth
// is centred on its own cues (the raw depth of the last Measure is its own).
bool ReleaseHeldPicture(Instance& s) {
  if (s.Algorithm != STEREO_ALGO_LOOK_AHEAD || !s.HasHeld || s.FrameReady) return false;
  s.Depth.FollowCentred(s.HeldRaw);
  s.HasHeld = false;
  s.FrameReady = true;
  return true;
}

}  // namespace
}  // namespace plenar

using namespace plenar;

PL_EXPORT int32_t PL_Init(int32_t* handle, const char* /*dataFolder: nothing to read there*/) {
  if (!handle) return STEREO_FAILED;
  std::lock_guard<std::mutex> hold(g_lock);
  for (int32_t i = 0; i < kMaxInstances; ++i) {
    if (g_instances[i]) continue;
    g_instances[i].reset(new (std::nothrow) Instance());
    if (!g_instances[i]) return STEREO_FAILED;
    g_generation[i] = (g_generation[i] + 1) & kGenerationMask;
    *handle = HandleOf(i);
    return STEREO_OK;
  }
  return STEREO_FAILED;
}

PL_EXPORT int32_t PL_Release(int32_t* handle) {
  if (!handle) return STEREO_FAILED;
  std::lock_guard<std::mutex> hold(g_lock);
  const int32_t slot = SlotOf(*handle);
  if (slot < 0) return STEREO_FAILED;
  g_instances[slot].reset();
  *handle = 0;
  return STEREO_OK;
}

PL_EXPORT int32_t PL_SetInfo(int32_t handle, StereoSourceInfo info) {
  Instance* s = Find(handle);
  if (!s) return STEREO_FAILED;
  const bool fits = info.Kind == STEREO_SOURCE_KIND && info.Width >= 2 && info.Height >= 2 &&
                    info.Width <= kMaxSide && info.Height <= kMaxSide && info.Width % 2 == 0 &&
                    info.Height % 2 == 0 && info.Pitch >= info.Width;
  s->Configured = false;
  Forget(*s);
  if (!fits) return STEREO_FAILED;
  s->Info = info;
  s->Frame.Resize(info.Width, info.Height);
  s->Next.Resize(info.Width, info.Height);
  s->Configured = true;
  return STEREO_OK;
}

PL_EXPORT int32_t PL_SetDepthRatio(int32_t handle, int32_t ratio) {
  Instance* s = Find(handle);
  if (!s) return STEREO_FAILED;
  s->Ratio = ratio;
  return STEREO_OK;
}

PL_EXPORT int32_t PL_SetAlgo(int32_t handle, int32_t algorithm) {
  Instance* s = Find(handle);
  if (!s) return STEREO_FAILED;
  if (algorithm < STEREO_ALGO_DEPTH_CUES || algorithm > STEREO_ALGO_LOOK_AHEAD) return STEREO_FAILED;
  if (algorithm != s->Algorithm) Forget(*s);
  s->Algorithm = algorithm;
  return STEREO_OK;
}

PL_EXPORT int32_t PL_Flush(int32_t handle) {
  Instance* s = Find(handle);
  if (!s) return STEREO_FAILED;
  Forget(*s);
  return STEREO_OK;
}

PL_EXPORT int32_t PL_AddFrame(int32_t handle, uint8_t* const* planes, const int32_t* pitches,
                              FrameTimeSpan** time, int32_t refresh) {
  Instance* s = Find(handle);
  if (!s || !s->Configured || !planes || !pitches || !planes[0] || !planes[1] || !planes[2])
    return STEREO_FAILED;
  if (pitches[0] < s->Info.Width || pitches[1] < s->Info.Width / 2 || pitches[2] < s->Info.Width / 2)
    return STEREO_FAILED;
  const FrameTimeSpan stamp = time && *time ? **time : FrameTimeSpan{};
  s->AddedSinceGet = true;
  if (s->Algorithm == STEREO_ALGO_LOOK_AHEAD) {
    // The new picture waits in Next; the held one (Frame) gets its pair now,
    // with its depth centred between its own cues and the new picture's.
    s->Next.Load(planes, pitches);
    s->Depth.Measure(s->Next, refresh != 0);
    s->NextRaw = s->Depth.Raw();
    s->NextTime = stamp;
    if (!s->HasHeld) {
      std::swap(s->Frame, s->Next);
      s->FrameTime = s->NextTime;
      s->HeldRaw = s->NextRaw;
      s->HasHeld = true;
      return STEREO_OK;
    }
    s->Depth.FollowCentred(s->HeldRaw);
    s->FrameReady = true;
    return STEREO_OK;
  }
  s->Frame.Load(planes, pitches);
  s->FrameTime = stamp;
  if (s->Algorithm == STEREO_ALGO_DEPTH_CUES) {
    s->Depth.Measure(s->Frame, refresh != 0);
    s->Depth.Follow();
  }
  s->FrameReady = true;
  return STEREO_OK;
}

PL_EXPORT int32_t PL_GetFrame(int32_t handle, uint8_t* const* dstPlanes, const int32_t* dstPitches,
                              uint8_t* const* viewPlanes, const int32_t* viewPitches,
                              FrameTimeSpan** time, int32_t /*one*/) {
  Instance* s = Find(handle);
  if (!s || !s->Configured || !dstPlanes || !dstPitches || !viewPlanes || !viewPitches || !time)
    return STEREO_FAILED;
  for (int i = 0; i < 3; ++i) {
    const int32_t need = i == 0 ? s->Info.Width : s->Info.Width / 2;
    if (!dstPlanes[i] || !viewPlanes[i] || dstPitches[i] < need || viewPitches[i] < need)
      return STEREO_FAILED;
  }
  const bool endOfStream = !s->AddedSinceGet && ReleaseHeldPicture(*s);
  s->AddedSinceGet = false;
  if (!s->FrameReady) return STEREO_NO_PAIR;
  const int32_t disparity = MaxDisparity(s->Info.Width, s->Ratio);
  if (s->Algorithm == STEREO_ALGO_CONSTANT_SHIFT) {
    RenderShiftedViews(s->Frame, disparity, dstPlanes, dstPitches, viewPlanes, viewPitches);
  } else {
    RenderDepthViews(s->Frame, s->Depth, disparity, dstPlanes, dstPitches, viewPlanes, viewPitches);
  }
  s->FrameReady = false;
  s->PairTime = s->FrameTime;
  *time = &s->PairTime;
  if (s->Algorithm == STEREO_ALGO_LOOK_AHEAD && !endOfStream) {
    std::swap(s->Frame, s->Next);
    s->FrameTime = s->NextTime;
    s->HeldRaw.swap(s->NextRaw);
  }
  return STEREO_PAIR;
}

// The engine calls these through the header's types: a definition that
// drifts from them stops the build instead of the call.
static_assert(std::is_same<decltype(&PL_Init), PL_InitFn>::value, "PL_Init");
static_assert(std::is_same<decltype(&PL_Release), PL_ReleaseFn>::value, "PL_Release");
static_assert(std::is_same<decltype(&PL_SetInfo), PL_SetInfoFn>::value, "PL_SetInfo");
static_assert(std::is_same<decltype(&PL_SetDepthRatio), PL_SetDepthRatioFn>::value, "PL_SetDepthRatio");
static_assert(std::is_same<decltype(&PL_Flush), PL_FlushFn>::value, "PL_Flush");
static_assert(std::is_same<decltype(&PL_AddFrame), PL_AddFrameFn>::value, "PL_AddFrame");
static_assert(std::is_same<decltype(&PL_GetFrame), PL_GetFrameFn>::value, "PL_GetFrame");
static_assert(std::is_same<decltype(&PL_SetAlgo), PL_SetAlgoFn>::value, "PL_SetAlgo");
