// Services the filters call: this library's module, its sibling libraries,
// event holders and the split-view column range.
#pragma once

#include <cstdint>

#include "platform/module.h"
#include "platform/sync.h"

namespace TalZorvex {

// The base address of this library, or null.
platform::ModuleHandle GetThisModule();

// The absolute path of this library's folder, with a trailing slash, or "".
std::string GetThisModuleFolder();

// Loads a library named as a Windows file name relative to this library's
// folder ("TalEnhancer.dll", "data\Plenar.dll"): first from that folder,
// then by its bare file name through the system's search, never relative to
// the working directory. The caller frees the handle with
// platform::FreeModule. Null when found nowhere.
platform::ModuleHandle LoadSiblingLibrary(const char16_t* name);

// Holder of one auto-reset event; the handle is null when it could not be
// made.
class CEventHandle {
 public:
  CEventHandle();
  ~CEventHandle();
  CEventHandle(const CEventHandle&) = delete;
  CEventHandle& operator=(const CEventHandle&) = delete;
  platform::Event* Handle = nullptr;
};

enum : uint32_t {
  PLANE_KIND_LUMA = 1,
  PLANE_KIND_CHROMA = 2,  // width given as the luma width
};

// Turns a split-view mode and a plane width into the first column and the
// width of the column range to process; other modes leave both untouched.
void ApplySplitMode(uint32_t mode, uint32_t* x0, uint32_t* width, uint32_t planeKind);

}  // namespace TalZorvex
