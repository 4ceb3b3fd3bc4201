// The debug profile: an optional INI file beside the library that switches
// the developer aids on (performance report, filter rows, frame dumps).
#pragma once

#include <cstdint>
#include <string>

class CZorvexStatus;

namespace TalZorvex {

class CStrategyChain;

// The profile's path: this library's own file with its extension replaced
// by ".log" (libzorvex.so gives libzorvex.log; a name without an extension
// gets ".log" added). Empty when the library's path cannot be read.
std::u16string GetProfilePath();
// The profile beside the module at modulePath: its file name with the
// extension replaced by ".log" (a shared object's ".so" with its version
// numbers counts as the extension); "" for a path that ends in a slash.
std::string ProfilePathFor(const std::string& modulePath);

// Reads the profile into the chain's reporter once, at construction: 1 when
// the performance report was turned on, else 0. No profile: nothing is read
// or written and every flag stays 0. Writes the machine's name under [Main]
// "Computer Name" when the profile is there.
uint32_t ReadDebugProfile(CStrategyChain* chain);

// The same for a profile at a given path (what ReadDebugProfile does with
// GetProfilePath()).
uint32_t ReadDebugProfileAt(const std::u16string& path, CZorvexStatus* status);

}  // namespace TalZorvex
