// Facts about the machine the engine runs on.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

uint32_t ProcessorCount();
// High-resolution counter and its ticks per second.
int64_t QueryCounter();
int64_t CounterFrequency();
// The machine's name, UTF-16.
std::u16string ComputerName();

}  // namespace platform
