// The stereo library: turns each frame of a 2D picture stream into a pair of
// views. Instances live in a table of the library's own; the handle a caller
// holds is an id made of the slot and the slot's generation, never an
// address, so a handle released and reused by another caller is refused.
#include <memory>
#include <mutex>
#include <new>
#include <utility>

#include "stereo_library.h"
#include "stereo_views.h"

#define PL_EXPORT extern "C" __attribute__((visibility("default")))

namespace plenar {
namespace {

constexpr int32_t kMaxInstances = 64;
constexpr int32_t kMaxSide = 16384;
constexpr int32_t kSourceInfoKind = 8;

struct Instance {
  StereoSourceInfo Info = {};
  bool Configured = false;
  int32_t Ratio = 50;
  int32_t Algorithm = PL_ALGO_DEPTH_CUES;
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

// Slot in the low 8 bits (1-based), generation above.
int32_t HandleOf(int32_t slot) { return (g_generation[slot] << 8) | (slot + 1); }
// The slot of a live handle, or -1.
int32_t SlotOf(int32_t handle) {
  const int32_t slot = (handle & 0xff) - 1;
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
  if (s.Algorithm != PL_ALGO_LOOK_AHEAD || !s.HasHeld || s.FrameReady) return false;
  s.Depth.FollowCentred(s.HeldRaw);
  s.HasHeld = false;
  s.FrameReady = true;
  return true;
}

}  // namespace
}  // namespace plenar

using namespace plenar;

PL_EXPORT int32_t PL_Init(int32_t* handle, const char* /*dataFolder: nothing to read there*/) {
  if (!handle) return -1;
  std::lock_guard<std::mutex> hold(g_lock);
  for (int32_t i = 0; i < kMaxInstances; ++i) {
    if (g_instances[i]) continue;
    g_instances[i].reset(new (std::nothrow) Instance());
    if (!g_instances[i]) return -1;
    g_generation[i] = (g_generation[i] + 1) & 0x3fffff;
    *handle = HandleOf(i);
    return 0;
  }
  return -1;
}

PL_EXPORT int32_t PL_Release(int32_t* handle) {
  if (!handle) return -1;
  std::lock_guard<std::mutex> hold(g_lock);
  const int32_t slot = SlotOf(*handle);
  if (slot < 0) return -1;
  g_instances[slot].reset();
  *handle = 0;
  return 0;
}

PL_EXPORT int32_t PL_SetInfo(int32_t handle, StereoSourceInfo info) {
  Instance* s = Find(handle);
  if (!s) return -1;
  const bool fits = info.Kind == kSourceInfoKind && info.Width >= 2 && info.Height >= 2 &&
                    info.Width <= kMaxSide && info.Height <= kMaxSide && info.Width % 2 == 0 &&
                    info.Height % 2 == 0 && info.Pitch >= info.Width;
  s->Configured = false;
  Forget(*s);
  if (!fits) return -1;
  s->Info = info;
  s->Frame.Resize(info.Width, info.Height);
  s->Next.Resize(info.Width, info.Height);
  s->Configured = true;
  return 0;
}

PL_EXPORT int32_t PL_SetDepthRatio(int32_t handle, int32_t ratio) {
  Instance* s = Find(handle);
  if (!s) return -1;
  s->Ratio = ratio;
  return 0;
}

PL_EXPORT int32_t PL_SetAlgo(int32_t handle, int32_t algorithm) {
  Instance* s = Find(handle);
  if (!s) return -1;
  if (algorithm < PL_ALGO_DEPTH_CUES || algorithm > PL_ALGO_LOOK_AHEAD) return -1;
  if (algorithm != s->Algorithm) Forget(*s);
  s->Algorithm = algorithm;
  return 0;
}

PL_EXPORT int32_t PL_Flush(int32_t handle) {
  Instance* s = Find(handle);
  if (!s) return -1;
  Forget(*s);
  return 0;
}

PL_EXPORT int32_t PL_AddFrame(int32_t handle, uint8_t* const* planes, const int32_t* pitches,
                              FrameTimeSpan** time, int32_t refresh) {
  Instance* s = Find(handle);
  if (!s || !s->Configured || !planes || !pitches || !planes[0] || !planes[1] || !planes[2]) return -1;
  if (pitches[0] < s->Info.Width || pitches[1] < s->Info.Width / 2 || pitches[2] < s->Info.Width / 2)
    return -1;
  const FrameTimeSpan stamp = time && *time ? **time : FrameTimeSpan{};
  s->AddedSinceGet = true;
  if (s->Algorithm == PL_ALGO_LOOK_AHEAD) {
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
      return 0;
    }
    s->Depth.FollowCentred(s->HeldRaw);
    s->FrameReady = true;
    return 0;
  }
  s->Frame.Load(planes, pitches);
  s->FrameTime = stamp;
  if (s->Algorithm == PL_ALGO_DEPTH_CUES) {
    s->Depth.Measure(s->Frame, refresh != 0);
    s->Depth.Follow();
  }
  s->FrameReady = true;
  return 0;
}

PL_EXPORT int32_t PL_GetFrame(int32_t handle, uint8_t* const* dstPlanes, const int32_t* dstPitches,
                              uint8_t* const* viewPlanes, const int32_t* viewPitches,
                              FrameTimeSpan** time, int32_t /*one*/) {
  Instance* s = Find(handle);
  if (!s || !s->Configured || !dstPlanes || !dstPitches || !viewPlanes || !viewPitches || !time)
    return -1;
  for (int i = 0; i < 3; ++i) {
    const int32_t need = i == 0 ? s->Info.Width : s->Info.Width / 2;
    if (!dstPlanes[i] || !viewPlanes[i] || dstPitches[i] < need || viewPitches[i] < need) return -1;
  }
  const bool endOfStream = !s->AddedSinceGet && ReleaseHeldPicture(*s);
  s->AddedSinceGet = false;
  if (!s->FrameReady) return PL_NO_PAIR;
  const int32_t disparity = MaxDisparity(s->Info.Width, s->Ratio);
  if (s->Algorithm == PL_ALGO_CONSTANT_SHIFT) {
    RenderShiftedViews(s->Frame, disparity, dstPlanes, dstPitches, viewPlanes, viewPitches);
  } else {
    RenderDepthViews(s->Frame, s->Depth, disparity, dstPlanes, dstPitches, viewPlanes, viewPitches);
  }
  s->FrameReady = false;
  s->PairTime = s->FrameTime;
  *time = &s->PairTime;
  if (s->Algorithm == PL_ALGO_LOOK_AHEAD && !endOfStream) {
    std::swap(s->Frame, s->Next);
    s->FrameTime = s->NextTime;
    s->HeldRaw.swap(s->NextRaw);
  }
  return PL_PAIR;
}
