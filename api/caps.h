// The capability query: which public features this machine can run, and up
// to what picture size and frame rate.
#pragma once

#include <cstdint>

#include "chain/tal_unknown.h"
#include "zorvex.h"

namespace TalZorvex {

// Every public feature bit, and those a low-power machine is not offered.
constexpr uint32_t kAllFeatures = 0xFFF;
constexpr uint32_t kLowPowerWithheld =
    FEATURE_DENOISE | FEATURE_FRAME_RATE_UP | FEATURE_STEREO_3D | FEATURE_STABILIZE;

// One query's view of the machine; lives only inside ZorvexGetCaps.
class CZorvexAbility : public CTalUnknown {
 public:
  CZorvexAbility();  // Supported from the processor class
  uint32_t Kind = 0;
  uint32_t Requested = 0;
  uint32_t Supported = kAllFeatures;
};

// -4 when a requested feature's sibling library is not in this library's
// own folder or cannot serve there (it does not load, lacks an entry point or
// its start-up refuses), or the reserved feature is asked for; -3 when memory
// runs out while a sibling starts; else 0.
int32_t ProbeSiblingLibraries(CZorvexAbility* ability);
// Writes the machine's class and limits into caps; -2 for a null record.
int32_t FillCapsRecord(CZorvexAbility* ability, ZorvexCaps* caps);
// The machine's limits by processor count, class and request.
void GetCpuLimits(uint32_t processorCount, uint32_t features, uint32_t* level, uint32_t* maxWidth,
                  uint32_t* maxHeight, uint32_t* maxFrameRate);

}  // namespace TalZorvex
