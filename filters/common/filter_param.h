// The filters' SetParam: level and extra copied as the record's mask says,
// and the level's values re-read from the filter's five-entry table when the
// level changed. A null record copies nothing but still re-reads, which is
// how the chain loads the values after Init and on every reconfiguration.
#pragma once

#include <cstdint>

#include "chain/strategy.h"

namespace TalZorvex {

constexpr uint32_t kLevelCount = 5;
constexpr uint32_t LevelIndex(uint32_t level) { return level % kLevelCount; }

// reload(index) re-reads the values of level index 0..4. Always 0.
template <typename Reload>
int32_t ApplyFilterParam(IStrategyBase& base, const ParamRecord* record, uint32_t& cachedLevel,
                         Reload reload) {
  if (record) {
    if (record->Mask & PARAM_MASK_LEVEL) base.Level = record->Level;
    if (record->Mask & PARAM_MASK_EXTRA) base.Extra = record->Extra;
  }
  if (base.Level != cachedLevel) {
    cachedLevel = LevelIndex(base.Level);
    reload(cachedLevel);
  }
  return RESULT_OK;
}

}  // namespace TalZorvex
