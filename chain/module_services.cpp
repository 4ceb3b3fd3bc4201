/*
 * Finds this library through the address of one of its own functions, and loads its neighbours
 * relative to the folder found that way. A failed module lookup gives an empty folder, which sends
 * the loader straight to the system's search. The split range arithmetic stands apart and works on
 * its arguments alone.
 */
#include "chain/module_services.h"

#include <string>

#include "zorvex.h"

namespace TalZorvex {

platform::ModuleHandle GetThisModule() {
  return platform::ModuleContaining(reinterpret_cast<const void*>(&GetThisModule), nullptr);
}

std::string GetThisModuleFolder() {
  std::string path;
  if (!platform::ModuleContaining(reinterpret_cast<const void*>(&GetThisModule), &path)) return "";
  const size_t slash = path.rfind('/');
  // The slash is kept, so a mapped name can be appended directly.
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

platform::ModuleHandle LoadSiblingLibrary(const char16_t* name) {
  if (!name || !*name) return nullptr;
  const std::string mapped = platform::MapLibraryName(name);
  const std::string folder = GetThisModuleFolder();
  if (!folder.empty()) {
    if (platform::ModuleHandle h = platform::LoadModule(folder + mapped)) return h;
  }
  // The system's own search, by the bare file name only: a name with a
  // directory part would be looked up relative to the working directory.
  const size_t slash = mapped.rfind('/');
  const std::string bare = slash == std::string::npos ? mapped : mapped.substr(slash + 1);
  return platform::LoadModule(bare);
}

CEventHandle::CEventHandle() : Handle(platform::CreateAutoResetEvent()) {}

CEventHandle::~CEventHandle() {
  if (Handle) {
    platform::DestroyEvent(Handle);
    Handle = nullptr;
  }
}

void ApplySplitMode(uint32_t mode, uint32_t* x0, uint32_t* width, uint32_t planeKind) {
  if (!x0 || !width) return;
  uint32_t planeW = *width;
  if (planeKind == PLANE_KIND_CHROMA) planeW /= 2;
  if (mode == SPLIT_HALF) {
    // Rounds the middle up to a multiple of 16, then starts 16 columns earlier: a luma width of
    // 1920 gives column 944 and width 976.
    const uint32_t halfAligned = (planeW / 2 + 15) & ~15u;
    *x0 = halfAligned > 16 ? halfAligned - 16 : 0;
    *width = planeW - *x0;
  } else if (mode == SPLIT_SIDE_BY_SIDE) {
    const uint32_t quarterAligned = (planeW / 4 + 15) & ~15u;
    *x0 = quarterAligned > 16 ? quarterAligned - 16 : 0;
    uint32_t range = 2 * quarterAligned + 32;
    if (planeW < range) range = planeW;
    // Keeps the range inside the plane: 72 columns give quarterAligned 32 and start 16, so 96 is
    // cut to 72 and then to 56.
    if (planeW - *x0 < range) range = planeW - *x0;
    *width = range;
  }
}

}  // namespace TalZorvex
