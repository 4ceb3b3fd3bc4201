#include "platform/cpuid.h"

#include <cpuid.h>

namespace platform {

// __get_cpuid_max tests the EFLAGS ID bit first on 32-bit x86, so asking a
// processor without cpuid cannot fault.
bool CpuidSupported() { return __get_cpuid_max(0, nullptr) != 0; }

void CpuidQuery(uint32_t leaf, uint32_t regs[4]) {
  regs[0] = regs[1] = regs[2] = regs[3] = 0;
  if (!CpuidSupported()) return;
  unsigned a = 0, b = 0, c = 0, d = 0;
  __cpuid_count(leaf, 0, a, b, c, d);
  regs[0] = a;
  regs[1] = b;
  regs[2] = c;
  regs[3] = d;
}

}  // namespace platform
