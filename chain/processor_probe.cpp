/*
 * Answers questions about the processor and display adapter, either from the real machine or from
 * a description put in its place. Each probe loads the shared pointer g_machine atomically, and
 * null there means the real machine. Cpuid queries pass through RawCpuid, which picks the source,
 * and then Cpuid, which sets the register order. The feature and class probes first check that
 * cpuid exists.
 */
#include "chain/processor_probe.h"

#include <cstring>

#include "platform/cpuid.h"
#include "platform/display_adapter.h"
#include "platform/sync.h"
#include "platform/system_info.h"

namespace TalZorvex {

namespace {

constexpr uint32_t kEdxMmx = 1u << 23;
constexpr uint32_t kEdxSse = 1u << 25;
constexpr uint32_t kEdxSse2 = 1u << 26;
constexpr uint32_t kExtendedBase = 0x80000000u;
constexpr uint32_t kBrandFirst = 0x80000002u;
constexpr uint32_t kBrandLast = 0x80000004u;

const MachineDescription* g_machine = nullptr;

// EAX, EBX, ECX, EDX of a leaf, from the described machine or the real one.
void RawCpuid(uint32_t leaf, uint32_t regs[4]) {
  const MachineDescription* m = platform::AtomicLoad(&g_machine);
  if (!m) {
    platform::CpuidQuery(leaf, regs);
    return;
  }
  // Leaves not described below read as zeros; without a brand the extended base does too, so
  // GetCpuClass then reads no brand leaves.
  regs[0] = regs[1] = regs[2] = regs[3] = 0;
  if (!m->CpuidAvailable) return;
  if (leaf == 0) {
    regs[0] = 1;
  } else if (leaf == 1) {
    regs[3] = m->FeatureEdx;
  } else if (!m->Brand.empty() && leaf == kExtendedBase) {
    regs[0] = kBrandLast;
  } else if (!m->Brand.empty() && leaf >= kBrandFirst && leaf <= kBrandLast) {
    char text[48] = {};
    std::memcpy(text, m->Brand.data(), m->Brand.size() < 48 ? m->Brand.size() : 48);
    // Each leaf yields 16 bytes of the zero-padded text: leaf 0x80000003 gives bytes 16 to 31.
    std::memcpy(regs, text + 16 * (leaf - kBrandFirst), 16);
  }
}

}  // namespace

const MachineDescription* SetMachineForTesting(const MachineDescription* machine) {
  // Only the pointer is stored, so the description must stay alive until it is replaced.
  return platform::InterlockedExchange(&g_machine, machine);
}

uint32_t IsCpuidAvailable() {
  const MachineDescription* m = platform::AtomicLoad(&g_machine);
  if (m) return m->CpuidAvailable ? 1 : 0;
  return platform::CpuidSupported() ? 1 : 0;
}

void Cpuid(uint32_t leaf, uint32_t out[4]) {
  uint32_t regs[4];
  RawCpuid(leaf, regs);
  out[0] = regs[0];
  out[1] = regs[1];
  if (leaf == 0 || leaf == kExtendedBase) {
    out[2] = regs[3];
    out[3] = regs[2];
  } else {
    out[2] = regs[2];
    out[3] = regs[3];
  }
}

uint32_t HasMmxSseSse2() {
  if (!IsCpuidAvailable()) return 0;
  uint32_t regs[4];
  Cpuid(1, regs);
  const uint32_t need = kEdxMmx | kEdxSse | kEdxSse2;
  return (regs[3] & need) == need ? 1 : 0;
}

uint32_t GetProcessorCount() {
  const MachineDescription* m = platform::AtomicLoad(&g_machine);
  return m ? m->ProcessorCount : platform::ProcessorCount();
}

int32_t GetPrimaryAdapterDeviceId() {
  const MachineDescription* m = platform::AtomicLoad(&g_machine);
  const std::u16string id = m ? m->AdapterId : platform::PrimaryDisplayAdapterId();
  char16_t text[128] = {};
  // Stopping at 127 keeps the last element zero as the terminator.
  for (size_t i = 0; i < id.size() && i < 127; ++i) text[i] = id[i];
  if (std::char_traits<char16_t>::length(text) < 18) return 0;
  int32_t number = 0;
  // Stops at the first character that is not a decimal digit: 9802 at index 17 gives 9802, while
  // 29A2 gives 29.
  for (int i = 17; i <= 20 && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    number = number * 10 + (text[i] - u'0');
  }
  return number;
}

uint32_t GetCpuClass() {
  if (!IsCpuidAvailable()) return CPU_CLASS_NONE;
  // The brand fills at most 48 bytes, so the zeros behind it end the string for strstr.
  char brand[64] = {};
  uint32_t regs[4];
  Cpuid(kExtendedBase, regs);
  const uint32_t highest = regs[0];
  if (highest >= kExtendedBase) {
    // Only the three brand leaves carry text; the others need not be asked.
    for (uint32_t leaf = kBrandFirst; leaf <= kBrandLast && leaf <= highest; ++leaf) {
      Cpuid(leaf, regs);
      std::memcpy(brand + 16 * (leaf - kBrandFirst), regs, 16);
    }
  }
  uint32_t cpuClass = std::strstr(brand, "Atom") ? CPU_CLASS_LOW_POWER : CPU_CLASS_NORMAL;
  if (GetPrimaryAdapterDeviceId() == kLowPowerAdapterDevice) cpuClass = CPU_CLASS_LOW_POWER;
  return cpuClass;
}

}  // namespace TalZorvex
