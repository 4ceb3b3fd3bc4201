// Feature parameters and the configuration that turns them into a running
// chain.
#include "chain/strategy_chain.h"

namespace TalZorvex {

namespace {

struct FeatureRow {
  uint32_t Feature;
  uint32_t Methods;   // switched on and off with the feature
  uint32_t ReadBack;  // the method whose strategy answers GetParam
};

constexpr FeatureRow kFeatures[] = {
    {FEATURE_DELIGHT, METHOD_DELIGHT, METHOD_DELIGHT},
    {FEATURE_DENOISE, METHOD_DENOISE_TEMPORAL, METHOD_DENOISE_TEMPORAL},
    {FEATURE_DEBLOCK, METHOD_DEBLOCK, METHOD_DEBLOCK},
    {FEATURE_SHARPEN, METHOD_SHARPEN_ADAPTIVE, METHOD_SHARPEN_ADAPTIVE},
    {FEATURE_RESIZE, METHOD_RESIZE | METHOD_SHARPEN_STAR, METHOD_SHARPEN_STAR},
    {FEATURE_RESERVED, METHOD_RESERVED, METHOD_RESERVED},
    {FEATURE_RESIZE_2X, METHOD_RESIZE_2X | METHOD_SHARPEN_FIXED, METHOD_SHARPEN_FIXED},
    {FEATURE_RESIZE_2X_AVERAGE, METHOD_RESIZE_2X_AVERAGE | METHOD_SHARPEN_FIXED, METHOD_SHARPEN_FIXED},
    {FEATURE_CLEANUP, METHOD_SHARPEN_ADAPTIVE | METHOD_EDGE_AA | METHOD_DENOISE_SPATIAL | METHOD_DEBLOCK,
     METHOD_SHARPEN_ADAPTIVE},
    {FEATURE_FRAME_RATE_UP, METHOD_FRAME_RATE_UP, METHOD_FRAME_RATE_UP},
    {FEATURE_STEREO_3D, METHOD_STEREO_3D, METHOD_STEREO_3D},
    {FEATURE_STABILIZE, METHOD_STABILIZE, METHOD_STABILIZE},
};

// The row of a single public feature bit; null for anything else.
const FeatureRow* FindFeature(uint32_t feature) {
  for (const FeatureRow& row : kFeatures) {
    if (row.Feature == feature) return &row;
  }
  return nullptr;
}

}  // namespace

int32_t CStrategyChain::SetParam(uint32_t feature, const ParamRecord* record) {
  if (!record || !Params) return RESULT_INVALID_ARG;
  const uint32_t enable = (record->Mask & PARAM_MASK_ENABLED) ? record->Enabled : 0;
  const uint32_t level = (record->Mask & PARAM_MASK_LEVEL) ? record->Level : 0;
  const uint32_t extra = (record->Mask & PARAM_MASK_EXTRA) ? record->Extra : 0;
  Reconfigure |= ApplyFeature(feature, enable, level, extra);
  return RESULT_OK;
}

uint32_t CStrategyChain::ApplyFeature(uint32_t feature, uint32_t enable, uint32_t level,
                                      uint32_t extra) {
  // Without the general scaler (same size, or a low-power machine) scaling
  // means the exact 2x scaler.
  if (feature == FEATURE_RESIZE && !(MethodMask & METHOD_RESIZE)) feature = FEATURE_RESIZE_2X;
  const FeatureRow* row = FindFeature(feature);
  const uint32_t methods = row ? row->Methods : 0;
  // A value that is not one feature switches nothing, so it has no bits to
  // take out of the record either.
  if (!row) feature = 0;
  if (!(FeatureMask & feature) && !enable) return 0;

  uint32_t newMask = FeatureMask & ~feature;
  const uint32_t slots = Count < kMaxStrategies ? Count : kMaxStrategies;
  for (uint32_t i = 0; i < slots; ++i) {
    IStrategy* s = Strategies[i];
    if (!s || !(s->Method & methods)) continue;
    s->Enabled = enable;
    // Switched off, a temporal strategy that ran gives up what it holds
    // through its drain (what it owes included) before later frames pass it
    // by. Switched on again it starts afresh, and what it still held then
    // is dropped.
    const uint32_t bit = SlotBit(i);
    if (!enable) {
      if ((RunningSlots & bit) && s->Initialised && (s->Method & METHOD_TEMPORAL_MASK)) {
        DrainingSlots |= bit;
      }
      RunningSlots &= ~bit;
      OwingSlots &= ~bit;
    } else {
      DrainingSlots &= ~bit;
    }
    if (enable) {
      s->Level = level;
      s->Extra = extra;
      newMask |= feature;  // recorded only where a strategy serves it
    }
  }
  if (newMask == FeatureMask && !enable) return 0;
  FeatureMask = newMask;
  return 1;  // every switch-on asks for a configuration, changed or not
}

uint32_t CStrategyChain::FeatureCoversMethod(uint32_t feature, uint32_t method) {
  const FeatureRow* row = FindFeature(feature);
  return row && (method & row->ReadBack) == row->ReadBack ? 1 : 0;
}

int32_t CStrategyChain::GetParam(uint32_t feature, ParamRecord* out) {
  if (!out) return RESULT_INVALID_ARG;
  int32_t result = RESULT_OK;
  const uint32_t slots = Count < kMaxStrategies ? Count : kMaxStrategies;
  for (uint32_t i = 0; i < slots; ++i) {
    IStrategy* s = Strategies[i];
    if (!s || !s->Enabled || !FeatureCoversMethod(feature, s->Method)) continue;
    result = s->GetParam(out);
    if (result < 0) break;
  }
  return result;
}

namespace {

// The chain's strategies looked up by method, for the rules between them.
struct MethodSlots {
  IStrategy* const* Strategies;
  uint32_t Count;

  // The first strategy of exactly this method, or null.
  IStrategy* Find(uint32_t method) const {
    for (uint32_t i = 0; i < Count; ++i) {
      if (Strategies[i] && Strategies[i]->Method == method) return Strategies[i];
    }
    return nullptr;
  }
  // The method's strategy is there and switched on.
  bool On(uint32_t method) const {
    const IStrategy* s = Find(method);
    return s && s->Enabled;
  }
};

void Switch(IStrategy* s, bool on) { s->Enabled = on ? 1 : 0; }

// With different sizes exactly one scaler runs, the averaging 2x scaler
// first, then the plain 2x scaler, then the general one, whether or not the
// host asked for scaling.
void ChooseOneScaler(const MethodSlots& methods) {
  IStrategy* general = methods.Find(METHOD_RESIZE);
  IStrategy* double2x = methods.Find(METHOD_RESIZE_2X);
  IStrategy* average2x = methods.Find(METHOD_RESIZE_2X_AVERAGE);
  if (general && double2x && average2x) {
    Switch(general, !double2x->Enabled && !average2x->Enabled);
    if (!general->Enabled) Switch(double2x, !average2x->Enabled);
  } else if (!general && double2x && average2x) {
    Switch(double2x, !average2x->Enabled);
  }
}

// The rules between methods: one scaler, one sharpener, strong deblocking
// with its partners, one denoiser, and the spatial denoiser that adaptive
// sharpening brings along.
void ApplyMethodRules(const MethodSlots& methods, bool sizesDiffer) {
  if (sizesDiffer) ChooseOneScaler(methods);
  // One sharpener: fixed over adaptive over star.
  if (methods.On(METHOD_SHARPEN_ADAPTIVE) && methods.On(METHOD_SHARPEN_STAR)) {
    Switch(methods.Find(METHOD_SHARPEN_STAR), false);
  }
  if (methods.On(METHOD_SHARPEN_ADAPTIVE) && methods.On(METHOD_SHARPEN_FIXED)) {
    Switch(methods.Find(METHOD_SHARPEN_ADAPTIVE), false);
  }
  // Strong deblocking goes with deblocking plus spatial denoising.
  if (IStrategy* strong = methods.Find(METHOD_DEBLOCK_STRONG)) {
    Switch(strong, methods.On(METHOD_DEBLOCK) && methods.On(METHOD_DENOISE_SPATIAL));
  }
  // The temporal denoiser replaces the spatial one.
  if (methods.On(METHOD_DENOISE_SPATIAL) && methods.On(METHOD_DENOISE_TEMPORAL)) {
    Switch(methods.Find(METHOD_DENOISE_SPATIAL), false);
  }
  // Adaptive sharpening brings the spatial denoiser when no denoiser is on.
  IStrategy* spatial = methods.Find(METHOD_DENOISE_SPATIAL);
  IStrategy* temporal = methods.Find(METHOD_DENOISE_TEMPORAL);
  if (methods.On(METHOD_SHARPEN_ADAPTIVE) && spatial && !spatial->Enabled && temporal &&
      !temporal->Enabled) {
    Switch(spatial, true);
  }
}

}  // namespace

int32_t CStrategyChain::Configure() {
  if (!Params || !SrcFmt || !DstFmt) return RESULT_INVALID_ARG;
  const uint32_t slots = Count < kMaxStrategies ? Count : kMaxStrategies;
  const bool sizesDiffer = SrcFmt->Width != DstFmt->Width || SrcFmt->Height != DstFmt->Height;
  ApplyMethodRules(MethodSlots{Strategies, slots}, sizesDiffer);

  // Initialise what was switched on and re-apply every setting.
  int32_t result = RESULT_OK;
  uint32_t active = 0, running = 0;
  for (uint32_t i = 0; i < slots; ++i) {
    IStrategy* s = Strategies[i];
    if (!s || !s->Enabled) continue;
    const bool wasInitialised = s->Initialised != 0;
    if (!s->Initialised) {
      if (s->NotifyMask & NOTIFY_THREAD_COUNT) {
        const int32_t notified = s->Notify(NOTIFY_THREAD_COUNT, &Threads);
        if (notified < 0) return EndConfigureEarly(notified);
      }
      result = s->Init(Params);
      if (result < 0) {
        s->Uninit();
        s->Enabled = 0;
        return EndConfigureEarly(result);
      }
      if (result == RESULT_UNAVAILABLE) continue;  // tried again at the next configuration
      s->Initialised = 1;
    }
    // A strategy switched back on starts afresh: frames it held before it
    // was switched off are not delivered after it.
    if (!(RunningSlots & SlotBit(i)) && s->Initialised && wasInitialised) s->Reset();
    result = s->SetParam(nullptr);
    if (result != RESULT_OK) {
      s->Enabled = 0;
      continue;
    }
    running |= SlotBit(i);
    // A first strategy that works in place would write into the host's
    // input picture: the add-frame road gives it a copy of the luma instead.
    if (active == 0 && s->OutputPlanes == 0) CopyInput = 1;
    ++active;
  }
  RunningSlots = running;
  FindSplitPoint(active);
  return result;
}

int32_t CStrategyChain::EndConfigureEarly(int32_t result) {
  // The strategies after the failing one were not visited: describe the
  // chain as it now stands, every enabled and initialised strategy active.
  const uint32_t slots = Count < kMaxStrategies ? Count : kMaxStrategies;
  uint32_t active = 0;
  for (uint32_t i = 0; i < slots; ++i) {
    IStrategy* s = Strategies[i];
    if (s && s->Enabled && s->Initialised) ++active;
  }
  FindSplitPoint(active);
  return result;
}

void CStrategyChain::FindSplitPoint(uint32_t active) {
  // The split point is the last active strategy that writes its own chroma
  // planes: it and the ones after it run when the frame is fetched.
  SplitIndex = 0;
  BeforeSplit = 0;
  const uint32_t slots = Count < kMaxStrategies ? Count : kMaxStrategies;
  uint32_t counted = 0;  // active strategies from the last one back
  for (uint32_t i = slots; i-- > 0;) {
    IStrategy* s = Strategies[i];
    if (!s || !s->Enabled || !s->Initialised) continue;
    ++counted;
    if (s->OutputPlanes & OUTPUT_PLANE_CHROMA) {
      SplitIndex = i;
      BeforeSplit = active - counted;
      break;
    }
  }
  ActiveCount = active;
}

}  // namespace TalZorvex
