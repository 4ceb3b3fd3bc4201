// The control calls: side information, the host callback, the default input,
// the split mode and the valid output rectangle.
#include "chain/strategy_chain.h"

namespace TalZorvex {

int32_t CStrategyChain::Control(uint32_t id, void* in, void* out) {
  switch (id) {
    case CONTROL_SET_SIDE_INFO: {
      if (!in) return RESULT_OK;
      // Whether switched on or not: the receivers copy what they keep, so
      // the host's record need not outlive the call.
      static constexpr uint32_t kReceivers[] = {METHOD_DEBLOCK, METHOD_FRAME_RATE_UP};
      for (uint32_t method : kReceivers) {
        for (IStrategy* s : Strategies) {
          if (s && s->Method == method) {
            s->Notify(NOTIFY_SIDE_INFO_COPY, in);
            break;
          }
        }
      }
      return RESULT_OK;
    }
    case CONTROL_SET_CALLBACK: {
      if (!in) return RESULT_OK;
      const CallbackRecord* record = static_cast<const CallbackRecord*>(in);
      CallbackFn = record->Fn;
      CallbackUser = record->User;
      return RESULT_OK;
    }
    case CONTROL_SET_DEFAULT_INPUT:
      if (in) DefaultInput = *static_cast<const PlaneSet*>(in);
      return RESULT_OK;
    case CONTROL_SET_SPLIT_MODE:
      if (in) SplitMode = *static_cast<const uint32_t*>(in);
      return RESULT_OK;
    case CONTROL_GET_VALID_RECT: {
      if (!Params || !DstFmt) return RESULT_FAILED;
      if (!out) return RESULT_OK;
      ValidRect rect = {0, 0, DstFmt->Height, DstFmt->Width};
      const uint32_t slots = Count < kMaxStrategies ? Count : kMaxStrategies;
      for (uint32_t i = 0; i < slots; ++i) {
        IStrategy* s = Strategies[i];
        if (!s || !s->Enabled) continue;
        // A strategy that writes nothing narrows nothing.
        ValidRect r = rect;
        s->GetInfo(Params, &r);
        if (r.Top > rect.Top) rect.Top = r.Top;
        if (r.Left > rect.Left) rect.Left = r.Left;
        if (r.Bottom < rect.Bottom) rect.Bottom = r.Bottom;
        if (r.Right < rect.Right) rect.Right = r.Right;
      }
      *static_cast<ValidRect*>(out) = rect;
      return RESULT_OK;
    }
    default:
      return RESULT_OK;
  }
}

}  // namespace TalZorvex
