#include "chain/tal_unknown.h"

#include "platform/sync.h"

namespace TalZorvex {

uint32_t CTalUnknown::AddRef() {
  const uint32_t n = platform::InterlockedIncrement(&RefCount);
  return n ? n : 1;
}

uint32_t CTalUnknown::Release() {
  const uint32_t n = platform::InterlockedDecrement(&RefCount);
  if (n == 0) {
    RefCount = 1;
    delete this;
    return 0;
  }
  return n;
}

}  // namespace TalZorvex
