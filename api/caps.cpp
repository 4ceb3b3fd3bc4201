#include "api/caps.h"

#include <new>
#include <string>

#include "api/no_throw.h"
#include "chain/module_services.h"
#include "chain/processor_probe.h"
#include "chain/strategy_factory.h"
#include "platform/file_access.h"
#include "platform/module.h"

#if defined(__i386__)
#include <cstddef>
static_assert(sizeof(ZorvexCaps) == 24, "ZorvexCaps");
static_assert(offsetof(ZorvexCaps, Level) == 4, "ZorvexCaps.Level");
static_assert(offsetof(ZorvexCaps, Format) == 20, "ZorvexCaps.Format");
#endif

namespace TalZorvex {

namespace {

constexpr uint32_t kUnlimited = 65535;
// The picture a sibling's start-up is tried with: standard definition.
constexpr uint32_t kTrialWidth = 720, kTrialHeight = 576;

// The query looks only in this library's own folder: a sibling that the
// system's search would find elsewhere still counts as missing.
bool SiblingPresent(const std::u16string& windowsName) {
  const std::string folder = GetThisModuleFolder();
  if (folder.empty()) return false;
  return platform::FileOpensForReading(folder + platform::MapLibraryName(windowsName));
}

// A sibling that is there may still not serve: a file that is no library,
// an entry point missing, a start-up that refuses. The feature's own strategy
// answers that as it would at the first frame: 0, -4, or -3 when memory ran
// out. The query knows no picture size, so it tries a standard-definition
// one: the libraries' start-up refuses a machine, not a size.
int32_t StrategyStarts(uint32_t method) {
  IStrategy* strategy = CreateStrategy(method);
  if (!strategy) return RESULT_UNSUPPORTED;
  InitParams params = {};
  params.Source = {kTrialWidth, kTrialWidth, kTrialHeight, kTrialWidth, kTrialHeight, FORMAT_PLANAR420};
  params.Destination = params.Source;
  const int32_t started = strategy->Init(&params);
  strategy->Release();  // ends the library's instance and frees the module
  if (started == RESULT_NO_MEMORY) return RESULT_NO_MEMORY;
  return started >= 0 && started != RESULT_UNAVAILABLE ? RESULT_OK : RESULT_UNSUPPORTED;
}

uint32_t SignedMin(uint32_t a, uint32_t b) {
  return static_cast<int32_t>(a) < static_cast<int32_t>(b) ? a : b;
}

}  // namespace

CZorvexAbility::CZorvexAbility() {
  if (GetCpuClass() == CPU_CLASS_LOW_POWER) Supported &= ~kLowPowerWithheld;
}

int32_t ProbeSiblingLibraries(CZorvexAbility* ability) {
  if (!ability) return RESULT_INVALID_ARG;
  const uint32_t requested = ability->Requested;
  if ((requested & FEATURE_DELIGHT) && !SiblingPresent(u"TalEnhancer.dll")) return RESULT_UNSUPPORTED;
  if (requested & FEATURE_RESERVED) return RESULT_UNSUPPORTED;
  if ((requested & FEATURE_STEREO_3D) && !SiblingPresent(u"data\\Plenar.dll")) return RESULT_UNSUPPORTED;
  // Only once every file is there, so that a refused request loads nothing.
  if (requested & FEATURE_DELIGHT) {
    const int32_t started = StrategyStarts(METHOD_DELIGHT);
    if (started != RESULT_OK) return started;
  }
  if (requested & FEATURE_STEREO_3D) return StrategyStarts(METHOD_STEREO_3D);
  return RESULT_OK;
}

void GetCpuLimits(uint32_t processorCount, uint32_t features, uint32_t* level, uint32_t* maxWidth,
                  uint32_t* maxHeight, uint32_t* maxFrameRate) {
  uint32_t levelFound, widthLimit, heightLimit, rateLimit;
  if (processorCount < 1) {
    levelFound = CAPS_LEVEL_NONE, widthLimit = 1, heightLimit = 1, rateLimit = 1;
  } else if (processorCount == 1) {
    const bool heavy = (features & FEATURE_RESIZE) && (features & (FEATURE_DELIGHT | FEATURE_DEBLOCK));
    levelFound = heavy ? CAPS_LEVEL_NONE : CAPS_LEVEL_LIMITED;
    widthLimit = 1, heightLimit = 1, rateLimit = 30;
  } else if (GetCpuClass() == CPU_CLASS_LOW_POWER) {
    levelFound = CAPS_LEVEL_FULL, widthLimit = 2, heightLimit = 2, rateLimit = 30;
  } else {
    levelFound = CAPS_LEVEL_FULL, widthLimit = 1920, heightLimit = 1200, rateLimit = 60;
  }
  *level = levelFound;
  *maxWidth = widthLimit;
  *maxHeight = heightLimit;
  *maxFrameRate = rateLimit;
}

int32_t FillCapsRecord(CZorvexAbility* ability, ZorvexCaps* caps) {
  if (!ability || !caps) return RESULT_INVALID_ARG;
  const uint32_t wantW = caps->MaxWidth ? caps->MaxWidth : kUnlimited;
  const uint32_t wantH = caps->MaxHeight ? caps->MaxHeight : kUnlimited;
  const uint32_t wantFr = caps->MaxFrameRate ? caps->MaxFrameRate : kUnlimited;
  caps->Level = CAPS_LEVEL_NONE;
  caps->MaxWidth = 0;
  caps->MaxHeight = 0;
  caps->MaxFrameRate = 0;
  caps->Format = FORMAT_PLANAR420;
  if (HasMmxSseSse2()) {
    uint32_t level, maxW, maxH, maxFr;
    GetCpuLimits(GetProcessorCount(), ability->Requested, &level, &maxW, &maxH, &maxFr);
    caps->Level = level;
    caps->MaxWidth = SignedMin(wantW, maxW);
    caps->MaxHeight = SignedMin(wantH, maxH);
    caps->MaxFrameRate = SignedMin(wantFr, maxFr);
  }
  return RESULT_OK;
}

}  // namespace TalZorvex

using namespace TalZorvex;

extern "C" ZORVEX_API int32_t ZorvexGetCaps(uint32_t kind, uint32_t features, ZorvexCaps* caps) {
  if (kind != CAPS_KIND_FEATURES) return RESULT_UNSUPPORTED;
  CZorvexAbility* ability = new (std::nothrow) CZorvexAbility();
  if (!ability) return RESULT_NO_MEMORY;
  ability->Kind = kind;
  ability->Requested = features;
  const int32_t result = NoThrow([&] {
    if (!(ability->Supported & features)) return int32_t{RESULT_UNSUPPORTED};
    const int32_t probed = ProbeSiblingLibraries(ability);
    return probed == RESULT_OK ? FillCapsRecord(ability, caps) : probed;
  });
  delete ability;
  return result;
}
