// The clean-up feature through the chain as a host drives it: FEATURE_CLEANUP
// on at level 2 and a callback that hands over each frame's quantiser
// table. The chain is driven directly, so that one worker can run too (the
// engine object rounds a count of 1 up to 2).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "chain/strategy_chain.h"

namespace TalZorvex {

// What FEATURE_CLEANUP runs: its four methods and the strong deblocking
// that joins deblocking and spatial denoising.
constexpr uint32_t kCleanupSet = METHOD_DEBLOCK | METHOD_DEBLOCK_STRONG | METHOD_DENOISE_SPATIAL |
                                 METHOD_EDGE_AA | METHOD_SHARPEN_ADAPTIVE;

class CleanupChain {
 public:
  // A planar 4:2:0 chain of w x h on `workers` workers.
  CleanupChain(uint32_t workers, uint32_t w, uint32_t h) {
    int32_t error = 0;
    chain_ = std::make_unique<CStrategyChain>(workers, &error);
    InitParams params = {};
    params.Source = {w, w, h, w, h, FORMAT_PLANAR420};
    params.Destination = params.Source;
    const ParamRecord on = {PARAM_MASK_ENABLED | PARAM_MASK_LEVEL, 1, 2, 0};
    CallbackRecord callback = {&HandTable, this};
    ok_ = chain_->Init(&params) == RESULT_OK && chain_->SetParam(FEATURE_CLEANUP, &on) == RESULT_OK &&
          chain_->Control(CONTROL_SET_CALLBACK, &callback, nullptr) == RESULT_OK;
  }
  bool Ok() const { return ok_; }
  CStrategyChain* operator->() { return chain_.get(); }

  // The table handed over with the next frames; null: none.
  const std::vector<uint8_t>* Table = nullptr;
  uint32_t TableKind = 0;

  // The methods that ran at the last configuration.
  uint32_t RunningMethods() const {
    uint32_t methods = 0;
    for (uint32_t i = 0; i < chain_->Count; ++i) {
      const IStrategy* s = chain_->Strategies[i];
      if (s && s->Enabled && s->Initialised) methods |= s->Method;
    }
    return methods;
  }

 private:
  static int32_t HandTable(uint32_t event, void*, void* b, void* user) {
    const auto* self = static_cast<const CleanupChain*>(user);
    if (event != CALLBACK_GET_SIDE_INFO || !self->Table) return RESULT_OK;
    auto* info = static_cast<FrameSideInfo*>(b);
    info->TableKind = self->TableKind;
    info->QuantTable = const_cast<uint8_t*>(self->Table->data());
    info->QuantTableSize = uint32_t(self->Table->size());
    return RESULT_OK;
  }

  std::unique_ptr<CStrategyChain> chain_;
  bool ok_ = false;
};

}  // namespace TalZorvex
