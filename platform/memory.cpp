/*
 * Wraps posix_memalign and its matching free.
 */
#include "platform/memory.h"

#include <cstdlib>

namespace platform {

void* AlignedAlloc(size_t size, size_t alignment) {
  void* p = nullptr;
  // posix_memalign refuses alignments smaller than a pointer.
  if (alignment < sizeof(void*)) alignment = sizeof(void*);
  // A zero size still asks for one byte.
  if (posix_memalign(&p, alignment, size ? size : 1) != 0) return nullptr;
  return p;
}

void AlignedFree(void* block) { free(block); }

}  // namespace platform
