#include "chain/strategy_factory.h"

#include <new>

#include "chain/processor_probe.h"
#include "filters/colorspace/color_space_convertor.h"
#include "filters/deblock/yv12_deblock.h"
#include "filters/delight/yv12_delight.h"
#include "filters/denoise/denoise.h"
#include "filters/edgeaa/edge_aa.h"
#include "filters/logo/img_logo.h"
#include "filters/resize/yv12_resize.h"
#include "filters/sharpen/sharpen.h"
#include "temporal/fru/fru_strategy.h"
#include "temporal/stabiliser/deshaky.h"
#include "temporal/stereo/stereon.h"

// The strategy classes. Each line below names the class of one method; a
// method whose class is not in the tree yet gets no strategy.

namespace TalZorvex {

namespace {

constexpr uint32_t kMethodBits = 18;  // 0x1 to 0x20000

// Pictures smaller than this on either side get no strategy at all.
constexpr uint32_t kMinWidth = 64;
constexpr uint32_t kMinHeight = 32;
// Pixel counts above which the machine is too slow for some methods.
constexpr uint32_t kPixelsAbove480p = 172800;  // 480 x 360
constexpr uint32_t kPixelsAbove576p = 414720;  // 720 x 576

IStrategy* MakeNone(uint32_t) { return nullptr; }

// Classes whose constructor takes the method, and those that take nothing.
template <typename T>
IStrategy* MakeWithMethod(uint32_t method) {
  return new (std::nothrow) T(method);
}
template <typename T>
IStrategy* MakePlain(uint32_t) {
  return new (std::nothrow) T();
}

// Indexed by the bit number of the method.
StrategyMaker g_makers[kMethodBits] = {
    MakeWithMethod<CYV12Delight>,  // 0x1
    MakeWithMethod<CYV12Deblock>,  // 0x2
    MakeWithMethod<CYV12Deblock>,  // 0x4
    MakeWithMethod<CYV12Denoise>,  // 0x8
    MakeWithMethod<CYV12Denoise>,  // 0x10
    MakeWithMethod<CYV12EdgeAA>,  // 0x20
    MakeWithMethod<CYV12Sharpen>,  // 0x40
    MakeWithMethod<CYV12Sharpen>,  // 0x80
    MakeWithMethod<CYV12Sharpen>,  // 0x100
    MakeWithMethod<CYV12Resize>,  // 0x200
    MakeNone,  // 0x400    no class
    MakeWithMethod<CYV12Resize>,  // 0x800
    MakeWithMethod<CYV12Resize>,  // 0x1000
    MakeWithMethod<CColorSpaceConvertor>,  // 0x2000
    MakeWithMethod<CImgLogo>,  // 0x4000 (never in a chain)
    MakePlain<CDeShaky>,  // 0x8000
    MakePlain<CStereon>,  // 0x10000
    MakePlain<CYV12FRU>,  // 0x20000
};

// The bit number of a single method bit, or -1.
int MethodIndex(uint32_t method) {
  if (method == 0 || (method & (method - 1)) != 0) return -1;
  const int index = __builtin_ctz(method);
  return index < static_cast<int>(kMethodBits) ? index : -1;
}

}  // namespace

StrategyMaker ReplaceStrategyMakerForTesting(uint32_t method, StrategyMaker maker) {
  const int index = MethodIndex(method);
  if (index < 0) return nullptr;
  StrategyMaker previous = g_makers[index];
  g_makers[index] = maker ? maker : MakeNone;
  return previous;
}

uint32_t DefaultMethodMask(const FormatDesc* source, const FormatDesc* destination) {
  if (!source || !destination) return 0;
  if (source->Width < kMinWidth || source->Height < kMinHeight || destination->Width < kMinWidth ||
      destination->Height < kMinHeight) {
    return 0;
  }
  uint32_t mask = ~METHOD_LOGO;
  const bool sameSize = source->Width == destination->Width && source->Height == destination->Height;
  if (sameSize) mask &= ~METHOD_SCALING_MASK;
  const bool exact2x = destination->Width == 2ull * source->Width &&
                       destination->Height == 2ull * source->Height;
  if (!exact2x) mask &= ~(METHOD_RESIZE_2X | METHOD_RESIZE_2X_AVERAGE);

  const uint32_t pixels = source->Width * source->Height;  // a 32-bit product, as the limits expect
  switch (GetCpuClass()) {
    case CPU_CLASS_LOW_POWER:
      mask &= ~(METHOD_RESERVED | METHOD_RESIZE | METHOD_SHARPEN_STAR | METHOD_DENOISE_SPATIAL |
                METHOD_DEBLOCK_STRONG);
      if (pixels > kPixelsAbove576p) {
        mask &= ~(METHOD_EDGE_AA | METHOD_DENOISE_TEMPORAL | METHOD_DEBLOCK);
      } else if (pixels > kPixelsAbove480p) {
        mask &= ~METHOD_EDGE_AA;
      }
      break;
    case CPU_CLASS_NORMAL:
      if (static_cast<int32_t>(GetProcessorCount()) < 4 && pixels > kPixelsAbove576p) {
        mask &= ~(METHOD_DEBLOCK_STRONG | METHOD_DEBLOCK);
      }
      break;
    default:
      return 0;
  }
  return mask;
}

IStrategy* CreateStrategy(uint32_t method) {
  const int index = MethodIndex(method);
  if (index < 0) return nullptr;
  return g_makers[index](method);
}

int32_t AddStrategy(IStrategy** strategies, uint32_t method, uint32_t outputSide, uint32_t position,
                    uint32_t enabled) {
  if (!strategies || position >= kMaxStrategies || strategies[position] || method == 0) {
    return RESULT_INVALID_ARG;
  }
  IStrategy* s = CreateStrategy(method);
  if (!s) return RESULT_INVALID_ARG;
  s->Method = method;
  s->Position = position;
  s->Enabled = enabled;
  s->Level = 0;
  s->Extra = 0;
  s->OutputPlanes = 0;
  s->Format = FORMAT_PLANAR420;
  s->Initialised = 0;
  s->OutputSide = outputSide;
  if (method & (METHOD_DELIGHT | METHOD_DENOISE_TEMPORAL)) {
    s->NotifyMask = NOTIFY_THREAD_COUNT;
  } else if (method & METHOD_DEBLOCK) {
    s->NotifyMask = NOTIFY_SIDE_INFO;
  } else {
    s->NotifyMask = 0;
  }
  strategies[position] = s;
  return RESULT_OK;
}

int32_t BuildChain(const FormatDesc* source, const FormatDesc* destination, IStrategy** strategies,
                   uint32_t* countOut, uint32_t* methodMaskOut) {
  struct Row {
    uint32_t method, side, enabled;
  };
  // The running order. The two converters are added only for a packed side;
  // with both and every exact-2x scaler the chain holds all 17 rows.
  static constexpr Row kMiddle[] = {
      {METHOD_STABILIZE, 1, 0},         {METHOD_DEBLOCK, 0, 0},
      {METHOD_DEBLOCK_STRONG, 0, 0},    {METHOD_DELIGHT, 0, 0},
      {METHOD_DENOISE_SPATIAL, 0, 0},   {METHOD_DENOISE_TEMPORAL, 0, 0},
      {METHOD_EDGE_AA, 0, 0},           {METHOD_RESIZE, 1, 0},
      {METHOD_RESIZE_2X, 1, 0},         {METHOD_RESIZE_2X_AVERAGE, 1, 0},
      {METHOD_SHARPEN_STAR, 1, 0},      {METHOD_SHARPEN_ADAPTIVE, 1, 0},
      {METHOD_SHARPEN_FIXED, 1, 0},     {METHOD_FRAME_RATE_UP, 1, 0},
      {METHOD_STEREO_3D, 1, 0},
  };
  const uint32_t mask = DefaultMethodMask(source, destination);
  uint32_t count = 0;
  auto add = [&](const Row& row) {
    if (AddStrategy(strategies, mask & row.method, row.side, count, row.enabled) == RESULT_OK) ++count;
  };
  if (source && source->Format != FORMAT_PLANAR420) add({METHOD_COLOR_CONVERT, 0, 1});
  for (const Row& row : kMiddle) add(row);
  if (destination && destination->Format != FORMAT_PLANAR420) add({METHOD_COLOR_CONVERT, 1, 1});
  if (countOut) *countOut = count < kMaxStrategies ? count : kMaxStrategies;
  if (methodMaskOut) *methodMaskOut = mask;
  return RESULT_OK;
}

}  // namespace TalZorvex
