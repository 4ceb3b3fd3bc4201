// The internal methods, the factory that makes one strategy per method, and
// the fixed order in which the chain holds them.
#pragma once

#include <cstdint>

#include "chain/strategy.h"
#include "zorvex.h"

namespace TalZorvex {

// Internal method bits: one per strategy class and variant.
enum : uint32_t {
  METHOD_DELIGHT = 0x1,
  METHOD_DEBLOCK = 0x2,
  METHOD_DEBLOCK_STRONG = 0x4,
  METHOD_DENOISE_SPATIAL = 0x8,
  METHOD_DENOISE_TEMPORAL = 0x10,
  METHOD_EDGE_AA = 0x20,
  METHOD_SHARPEN_STAR = 0x40,
  METHOD_SHARPEN_ADAPTIVE = 0x80,
  METHOD_SHARPEN_FIXED = 0x100,
  METHOD_RESIZE = 0x200,
  METHOD_RESERVED = 0x400,  // no class serves it
  METHOD_RESIZE_2X = 0x800,
  METHOD_RESIZE_2X_AVERAGE = 0x1000,
  METHOD_COLOR_CONVERT = 0x2000,
  METHOD_LOGO = 0x4000,  // never in a chain
  METHOD_STABILIZE = 0x8000,
  METHOD_STEREO_3D = 0x10000,
  METHOD_FRAME_RATE_UP = 0x20000,
  // The strategies that hold frames back and re-time them.
  METHOD_TEMPORAL_MASK = METHOD_STABILIZE | METHOD_STEREO_3D | METHOD_FRAME_RATE_UP,
  // The strategies that scale the picture to the destination's size.
  METHOD_SCALING_MASK = METHOD_RESIZE | METHOD_RESIZE_2X | METHOD_RESIZE_2X_AVERAGE,
};

// The chain's slots: one for every row of the running order, so that every
// strategy that can run for the two formats has a place, the converters
// included, whatever else the sizes allow.
constexpr uint32_t kMaxStrategies = 17;

// The methods a chain may hold for these two formats on this machine; 0 for
// none (a missing format, a picture too small, or a processor without
// cpuid). Every bit not cleared explicitly stays set.
uint32_t DefaultMethodMask(const FormatDesc* source, const FormatDesc* destination);

// A new strategy for exactly one method bit, or null.
IStrategy* CreateStrategy(uint32_t method);

// Creates the strategy for method into slot position and writes its base
// part; 0, or -2 when nothing was added.
int32_t AddStrategy(IStrategy** strategies, uint32_t method, uint32_t outputSide,
                    uint32_t position, uint32_t enabled);

// Fills strategies (kMaxStrategies empty slots) in the running order; always 0.
int32_t BuildChain(const FormatDesc* source, const FormatDesc* destination,
                   IStrategy** strategies, uint32_t* countOut, uint32_t* methodMaskOut);

// Test hook: the function that makes the strategy of one method bit (null:
// the method gets no strategy). Returns the maker it replaced.
using StrategyMaker = IStrategy* (*)(uint32_t method);
StrategyMaker ReplaceStrategyMakerForTesting(uint32_t method, StrategyMaker maker);

}  // namespace TalZorvex
