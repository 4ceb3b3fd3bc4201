// Shared libraries: where this one lies, and loading the ones beside it.
#pragma once

#include <string>

namespace platform {

using ModuleHandle = void*;

// Base address of the module (library or program) that holds address, or
// null; *path (optional) receives its absolute file path.
ModuleHandle ModuleContaining(const void* address, std::string* path);

// Loads a library by absolute path or, for a name without a directory part,
// through the system's ordinary search. Null on failure.
ModuleHandle LoadModule(const std::string& pathOrName);
void* ResolveSymbol(ModuleHandle module, const char* name);
void FreeModule(ModuleHandle module);

// The engine names its siblings as Windows file names; this is the one place
// that turns such a name into this system's: the backslash becomes a slash,
// and "Name.dll" becomes "libName.so" ("data\Plenar.dll" gives
// "data/libPlenar.so").
std::string MapLibraryName(const std::u16string& windowsName);

}  // namespace platform
