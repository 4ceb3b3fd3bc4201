#include "filters/common/worker_scratch.h"

#include <cstring>

#include "platform/memory.h"

namespace TalZorvex {

uint8_t* WorkerScratch::Get(uint32_t worker, size_t bytes) {
  if (worker >= kMaxWorkers) return nullptr;
  if (slots_[worker] && sizes_[worker] >= bytes) return slots_[worker];
  platform::AlignedFree(slots_[worker]);
  slots_[worker] = static_cast<uint8_t*>(platform::AlignedAlloc(bytes ? bytes : 1));
  sizes_[worker] = slots_[worker] ? bytes : 0;
  // Cleared once, so padding that a kernel reads but never writes is defined.
  if (slots_[worker]) std::memset(slots_[worker], 0, bytes);
  return slots_[worker];
}

void WorkerScratch::Release() {
  for (uint32_t i = 0; i < kMaxWorkers; ++i) {
    platform::AlignedFree(slots_[i]);
    slots_[i] = nullptr;
    sizes_[i] = 0;
  }
}

}  // namespace TalZorvex
