// Processor and machine probes: the instruction sets the engine needs, the
// low-power class, the processor count and the guarded cpuid. Every call
// looks at the machine afresh; nothing is kept.
#pragma once

#include <cstdint>
#include <string>

namespace TalZorvex {

// Results of GetCpuClass.
enum : uint32_t {
  CPU_CLASS_NONE = 0,       // no cpuid
  CPU_CLASS_LOW_POWER = 1,  // offered fewer features
  CPU_CLASS_NORMAL = 2,
};

// The device number that marks a low-power display adapter.
constexpr int32_t kLowPowerAdapterDevice = 9802;

uint32_t IsCpuidAvailable();
// For leaves 0 and 0x80000000: EAX, EBX, EDX, ECX (so that leaf 0's bytes 4
// to 15 spell the vendor); for every other leaf EAX, EBX, ECX, EDX (the
// order of the brand-string text).
void Cpuid(uint32_t leaf, uint32_t out[4]);
// 1 when leaf 1's EDX has MMX (bit 23), SSE (25) and SSE2 (26).
uint32_t HasMmxSseSse2();
uint32_t GetProcessorCount();
// The decimal number at characters 17 to 20 of the primary display
// adapter's identification text; 0 when there is none.
int32_t GetPrimaryAdapterDeviceId();
// CPU_CLASS_LOW_POWER for a brand string holding "Atom" or an adapter with
// device number 9802.
uint32_t GetCpuClass();

// Test hook: the machine that the probes describe. With a description in
// place, cpuid answers from it (leaf 0: highest leaf 1; leaf 1: FeatureEdx;
// leaves 0x80000000 to 0x80000004: the brand string, when one is given),
// and the processor count and adapter text are its own. Null restores the
// real machine; the description in place before is returned. Set it only
// while no probe runs on another thread.
struct MachineDescription {
  uint32_t CpuidAvailable = 1;
  uint32_t FeatureEdx = 0;
  std::string Brand;         // at most 48 bytes are used; empty: no brand leaves
  uint32_t ProcessorCount = 0;
  std::u16string AdapterId;  // empty: no primary adapter
};
const MachineDescription* SetMachineForTesting(const MachineDescription* machine);

}  // namespace TalZorvex
