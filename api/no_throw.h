// No exception crosses the library boundary: an allocation that fails deep
// inside (a path or a text being built) becomes a result code for the host.
#pragma once

#include <cstdint>
#include <new>

#include "zorvex.h"

namespace TalZorvex {

template <typename Fn>
int32_t NoThrow(Fn&& fn) noexcept {
  try {
    return fn();
  } catch (const std::bad_alloc&) {
    return RESULT_NO_MEMORY;
  } catch (...) {
    return RESULT_FAILED;
  }
}

}  // namespace TalZorvex
