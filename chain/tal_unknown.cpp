/*
 * Counts references with interlocked operations and deletes the object at the last Release.
 */
#include "chain/tal_unknown.h"

#include "platform/sync.h"

namespace TalZorvex {

uint32_t CTalUnknown::AddRef() {
  const uint32_t count = platform::InterlockedIncrement(&RefCount);
  return count ? count : 1;
}

uint32_t CTalUnknown::Release() {
  const uint32_t count = platform::InterlockedDecrement(&RefCount);
  if (count == 0) {
    // Keeps a balanced AddRef and Release during destruction from reaching 0 and deleting again.
    RefCount = 1;
    delete this;
    return 0;
  }
  return count;
}

}  // namespace TalZorvex
