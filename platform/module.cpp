/*
 * Wraps the dynamic loader: finds the module around an address, loads others, resolves their
 * symbols and releases them. MapLibraryName works on text alone and turns a Windows file name into
 * one that LoadModule can take.
 */
#include "platform/module.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include "platform/text.h"

namespace platform {

ModuleHandle ModuleContaining(const void* address, std::string* path) {
  Dl_info info{};
  if (!address || dladdr(address, &info) == 0 || !info.dli_fbase) return nullptr;
  if (path) {
    path->clear();
    if (info.dli_fname) {
      // The loader may report a relative name; realpath makes it absolute, and when it fails the
      // path stays empty.
      char* full = realpath(info.dli_fname, nullptr);
      if (full) {
        *path = full;
        free(full);
      }
    }
  }
  return info.dli_fbase;
}

ModuleHandle LoadModule(const std::string& pathOrName) {
  if (pathOrName.empty()) return nullptr;
  return dlopen(pathOrName.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* ResolveSymbol(ModuleHandle module, const char* name) {
  if (!module || !name) return nullptr;
  return dlsym(module, name);
}

void FreeModule(ModuleHandle module) {
  if (module) dlclose(module);
}

std::string MapLibraryName(const std::u16string& windowsName) {
  std::string name = Utf16ToUtf8(windowsName);
  for (char& c : name) {
    if (c == '\\') c = '/';
  }
  const size_t slash = name.rfind('/');
  std::string dir = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
  std::string file = slash == std::string::npos ? name : name.substr(slash + 1);
  const std::string dll = ".dll";
  // Plenar.dll has 10 characters, so the last 4 are tested in any letter case and the first 6
  // kept; a bare .dll stays as it is.
  if (file.size() > dll.size()) {
    std::string ext = file.substr(file.size() - dll.size());
    for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    if (ext == dll) file = "lib" + file.substr(0, file.size() - dll.size()) + ".so";
  }
  return dir + file;
}

}  // namespace platform
