// Appending raw bytes to a file, for the engine's frame dumps.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

struct ByteBlock {
  const void* data;
  size_t size;
};

// Opens path for appending (created when missing, as given: no shell, no
// expansion), writes the blocks in order and closes it. False when the file
// does not open; a write that fails stops there and keeps what was written.
bool AppendToFile(const std::string& path, const ByteBlock* blocks, size_t count);

}  // namespace platform
