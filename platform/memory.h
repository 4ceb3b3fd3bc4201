// Picture memory: 16-byte aligned blocks with their matching release.
#pragma once

#include <cstddef>

namespace platform {

constexpr size_t kPictureAlignment = 16;

void* AlignedAlloc(size_t size, size_t alignment = kPictureAlignment);  // null on failure
void AlignedFree(void* block);                                          // null is fine

}  // namespace platform
