/*
 * Each function asks the system afresh and keeps nothing between calls.
 */
#include "platform/system_info.h"

#include <time.h>
#include <unistd.h>

#include "platform/text.h"

namespace platform {

uint32_t ProcessorCount() {
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  // sysconf returns -1 on failure; callers see 0.
  return n > 0 ? static_cast<uint32_t>(n) : 0;
}

int64_t QueryCounter() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

int64_t CounterFrequency() { return 1000000000LL; }

std::u16string ComputerName() {
  // The byte held back keeps a truncated name terminated.
  char name[256] = {};
  if (gethostname(name, sizeof(name) - 1) != 0) return std::u16string();
  return Utf8ToUtf16(name);
}

}  // namespace platform
