// The library's four entry points and its table of instances. A handle is
// an id into that table, never a pointer: the slot in its low byte, a
// generation above it, so that a handle whose instance has ended is refused
// rather than taken for the slot's next owner.
#include <mutex>
#include <type_traits>

#include "enhancer_library.h"
#include "lighting_curve.h"

#define VXE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr uint32_t kSlots = 64;
// The slot, 1-based, in the low bits of a handle; the generation, which
// wraps to 1 and so never makes a handle 0, fills the bits above.
constexpr uint32_t kSlotBits = 8;
constexpr uint32_t kSlotMask = (1u << kSlotBits) - 1;
constexpr uint32_t kGenerations = 0xFFFFFFu;

struct Instance {
  std::mutex Lock;  // held while the instance computes or ends
  uint32_t Id = 0;  // 0: the slot is free
  enhancer::LightingCurve Curve;
};

std::mutex g_tableLock;  // guards every Id and g_generation
Instance g_instances[kSlots];
uint32_t g_generation = 0;

// With g_tableLock held.
Instance* Find(uint32_t id) {
  const uint32_t slot = (id & kSlotMask) - 1;
  if (id == 0 || slot >= kSlots || g_instances[slot].Id != id) return nullptr;
  return &g_instances[slot];
}

bool ParamsComplete(const EnhancerParams* p) {
  return p && p->Control && p->Histogram && p->Histogram->Bins &&
         p->Histogram->BinCount == ENHANCER_BIN_COUNT && p->ChromaGain && p->LumaLut && p->ChromaLut;
}

}  // namespace

VXE_EXPORT int32_t VXE_InitEnhancer(int32_t mode, uint32_t* handle, int32_t width, int32_t height,
                                    int32_t revision) {
  if (!handle || mode != ENHANCER_MODE_VIDEO || revision != ENHANCER_INTERFACE_REVISION || width <= 0 ||
      height <= 0) {
    return ENHANCER_BAD_ARGUMENT;
  }
  std::lock_guard<std::mutex> table(g_tableLock);
  for (uint32_t slot = 0; slot < kSlots; ++slot) {
    Instance& in = g_instances[slot];
    if (in.Id != 0) continue;
    g_generation = g_generation % kGenerations + 1;
    in.Id = (g_generation << kSlotBits) | (slot + 1);
    in.Curve.Reset();
    *handle = in.Id;
    return ENHANCER_OK;
  }
  return ENHANCER_NO_ROOM;
}

VXE_EXPORT int32_t VXE_UninitEnhancer(uint32_t* handle) {
  if (!handle) return ENHANCER_BAD_ARGUMENT;
  std::lock_guard<std::mutex> table(g_tableLock);
  Instance* in = Find(*handle);
  if (!in) return ENHANCER_BAD_HANDLE;
  std::lock_guard<std::mutex> own(in->Lock);
  in->Id = 0;
  *handle = 0;
  return ENHANCER_OK;
}

VXE_EXPORT int32_t VXE_ResetEnhancer(uint32_t handle) {
  std::unique_lock<std::mutex> table(g_tableLock);
  Instance* in = Find(handle);
  if (!in) return ENHANCER_BAD_HANDLE;
  std::lock_guard<std::mutex> own(in->Lock);
  table.unlock();
  in->Curve.Reset();
  return ENHANCER_OK;
}

VXE_EXPORT int32_t VXE_VideoEnhancer(uint32_t handle, int32_t, int32_t, EnhancerParams* params) {
  if (!ParamsComplete(params)) return ENHANCER_BAD_ARGUMENT;
  std::unique_lock<std::mutex> table(g_tableLock);
  Instance* in = Find(handle);
  if (!in) return ENHANCER_BAD_HANDLE;
  std::lock_guard<std::mutex> own(in->Lock);
  table.unlock();

  const EnhancerControl& c = *params->Control;
  enhancer::CurveSettings settings;
  settings.Strength = c.Strength < 0 ? 0 : c.Strength > 100 ? 100 : c.Strength;
  settings.ChromaFactor = c.Param1 >= 0 && c.Param1 <= 4 * ENHANCER_CHROMA_FACTOR_UNITY
                              ? c.Param1
                              : ENHANCER_CHROMA_FACTOR_UNITY;
  settings.Smooth = c.Param3 != 0;
  enhancer::CurveTables tables;
  in->Curve.Next(params->Histogram->Bins, settings, &tables);
  for (int v = 0; v < 256; ++v) {
    params->LumaLut[v] = tables.Luma[v];
    params->ChromaLut[v] = tables.Chroma[v];
    params->ChromaGain[v] = tables.Gain[v];
  }
  params->ChromaFactor = tables.ChromaFactor;
  return ENHANCER_OK;
}

// The engine calls these through the header's types: a definition that
// drifts from them stops the build instead of the call.
static_assert(std::is_same<decltype(&VXE_InitEnhancer), VXE_InitEnhancerFn>::value, "VXE_InitEnhancer");
static_assert(std::is_same<decltype(&VXE_UninitEnhancer), VXE_UninitEnhancerFn>::value, "VXE_UninitEnhancer");
static_assert(std::is_same<decltype(&VXE_ResetEnhancer), VXE_ResetEnhancerFn>::value, "VXE_ResetEnhancer");
static_assert(std::is_same<decltype(&VXE_VideoEnhancer), VXE_VideoEnhancerFn>::value, "VXE_VideoEnhancer");
