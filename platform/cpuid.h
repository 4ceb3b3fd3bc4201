// The processor's identification instruction.
#pragma once

#include <cstdint>

namespace platform {

// False on a processor that has no cpuid instruction (an early 32-bit part).
bool CpuidSupported();
// regs receives EAX, EBX, ECX, EDX of leaf (subleaf 0); zeros when the
// instruction is missing.
void CpuidQuery(uint32_t leaf, uint32_t regs[4]);

}  // namespace platform
