// Fake strategies for the chain's tests: every call is logged, every result
// is chosen by the test, and the factory makes them in place of the real
// classes.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "chain/strategy.h"
#include "chain/strategy_factory.h"

namespace zvtest {

using namespace TalZorvex;

enum class Op { Notify, Init, Uninit, SetParam, Reset, GetInfo, Destroy };

struct Call {
  uint32_t Method;
  Op What;
  uint32_t Id;     // Notify: the id
  uint32_t Value;  // Notify(NOTIFY_THREAD_COUNT): the count; SetParam: 1 when the record was null
  bool operator==(const Call& o) const {
    return Method == o.Method && What == o.What && Id == o.Id && Value == o.Value;
  }
};

// What a fake of one method answers.
struct Behaviour {
  int32_t InitResult = 0;
  int32_t SetParamResult = 0;
  int32_t NotifyResult = 0;
  int32_t ResetResult = 0;
  bool OwnValidRect = false;  // GetInfo reports Rect instead of the whole picture
  ValidRect Rect = {};
  const void* LastNotifyData = nullptr;
};

inline std::vector<Call> g_calls;
inline std::map<uint32_t, Behaviour> g_behaviour;

// The planes each class writes, as its Init sets them.
inline uint32_t ClassOutputPlanes(uint32_t method) {
  switch (method) {
    case METHOD_DEBLOCK:
    case METHOD_DEBLOCK_STRONG:
      return 0;  // in place
    case METHOD_DENOISE_SPATIAL:
    case METHOD_EDGE_AA:
    case METHOD_SHARPEN_STAR:
    case METHOD_SHARPEN_ADAPTIVE:
    case METHOD_SHARPEN_FIXED:
      return OUTPUT_PLANE_LUMA;
    default:
      return OUTPUT_PLANE_LUMA | OUTPUT_PLANE_CHROMA;
  }
}

class FakeStrategy : public IStrategy {
 public:
  explicit FakeStrategy(uint32_t method) : ClassMethod(method) {}
  ~FakeStrategy() override { g_calls.push_back({Method, Op::Destroy, 0, 0}); }

  int32_t Init(const InitParams* params) override {
    g_calls.push_back({Method, Op::Init, 0, 0});
    LastParams = params;
    const int32_t r = g_behaviour[Method].InitResult;
    if (r != RESULT_UNAVAILABLE && r >= 0) OutputPlanes = ClassOutputPlanes(Method);
    return r;
  }
  int32_t Uninit() override {
    g_calls.push_back({Method, Op::Uninit, 0, 0});
    return 0;
  }
  int32_t Process(uint32_t, FrameDesc*, FrameDesc*, BandRect*, BandRect*, uint32_t) override {
    return 0;
  }
  int32_t SetParam(const ParamRecord* record) override {
    g_calls.push_back({Method, Op::SetParam, 0, record ? 0u : 1u});
    IStrategy::SetParam(record);
    return g_behaviour[Method].SetParamResult;
  }
  int32_t Reset() override {
    g_calls.push_back({Method, Op::Reset, 0, 0});
    return g_behaviour[Method].ResetResult;
  }
  int32_t Notify(uint32_t id, void* data) override {
    const uint32_t value = id == NOTIFY_THREAD_COUNT && data ? *static_cast<uint32_t*>(data) : 0;
    g_calls.push_back({Method, Op::Notify, id, value});
    g_behaviour[Method].LastNotifyData = data;
    return g_behaviour[Method].NotifyResult;
  }
  int32_t GetInfo(const InitParams* params, ValidRect* out) override {
    g_calls.push_back({Method, Op::GetInfo, 0, 0});
    const Behaviour& b = g_behaviour[Method];
    if (!b.OwnValidRect) return IStrategy::GetInfo(params, out);
    *out = b.Rect;
    return 0;
  }

  const uint32_t ClassMethod;  // the method the factory made it for
  const InitParams* LastParams = nullptr;
};

inline IStrategy* MakeFake(uint32_t method) { return new FakeStrategy(method); }

// Every method that has a class gets fakes while this lives; the calls and
// behaviours start empty.
class ScopedFakeFactory {
 public:
  ScopedFakeFactory() {
    g_calls.clear();
    g_behaviour.clear();
    for (uint32_t m = METHOD_DELIGHT; m <= METHOD_FRAME_RATE_UP; m <<= 1) {
      if (m == METHOD_RESERVED || m == METHOD_LOGO) continue;
      saved_[m] = ReplaceStrategyMakerForTesting(m, &MakeFake);
    }
  }
  ~ScopedFakeFactory() {
    for (auto& [m, maker] : saved_) ReplaceStrategyMakerForTesting(m, maker);
  }
  ScopedFakeFactory(const ScopedFakeFactory&) = delete;
  ScopedFakeFactory& operator=(const ScopedFakeFactory&) = delete;

 private:
  std::map<uint32_t, StrategyMaker> saved_;
};

// The calls of one kind, in order.
inline std::vector<uint32_t> MethodsCalled(Op what) {
  std::vector<uint32_t> out;
  for (const Call& c : g_calls) {
    if (c.What == what) out.push_back(c.Method);
  }
  return out;
}

}  // namespace zvtest
