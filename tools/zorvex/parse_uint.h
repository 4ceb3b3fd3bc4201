// The unsigned decimal numbers of the command line and of Y4M headers.
#pragma once

#include <stdint.h>

#include <string>

namespace zvtool {

// Digits only, no sign or space, at most 4294967295; false leaves *out alone.
inline bool ParseUint(const std::string& text, uint32_t* out) {
  if (text.empty() || text.size() > 10) return false;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  if (value > 0xFFFFFFFFu) return false;
  *out = static_cast<uint32_t>(value);
  return true;
}

}  // namespace zvtool
