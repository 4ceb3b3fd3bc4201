#include "refusal_reason.h"

#include <dlfcn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "zorvex.h"

namespace zvtool {

namespace {

// The sibling libraries as the engine looks for them in its own folder, and
// the entry points it needs of each. Their headers (siblings/*/*_library.h)
// are not installed and the tool includes only the public one, so the names
// are spelt out here.
struct Sibling {
  uint32_t feature;
  const char* what;
  const char* file;  // relative to the engine's folder
  const char* entries[9];  // null-terminated
};

constexpr Sibling kSiblings[] = {
    {FEATURE_DELIGHT,
     "enhancer library",
     "libTalEnhancer.so",
     {"VXE_InitEnhancer", "VXE_UninitEnhancer", "VXE_ResetEnhancer", "VXE_VideoEnhancer", nullptr}},
    {FEATURE_STEREO_3D,
     "stereo library",
     "data/libPlenar.so",
     {"PL_Init", "PL_Release", "PL_SetInfo", "PL_SetDepthRatio", "PL_Flush", "PL_AddFrame", "PL_GetFrame",
      "PL_SetAlgo", nullptr}},
};

// The folder of the libzorvex.so this program runs, with a trailing slash;
// "" when it cannot be told.
std::string EngineFolder() {
  Dl_info info{};
  void* entry = dlsym(RTLD_DEFAULT, "ZorvexGetCaps");
  if (!entry || dladdr(entry, &info) == 0 || !info.dli_fname) return "";
  char* full = realpath(info.dli_fname, nullptr);
  if (!full) return "";
  std::string path = full;
  free(full);
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool IsReadableFile(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), R_OK) == 0;
}

// What keeps a library that is there from serving, loaded as the engine
// loads it. The query refused it, so when it loads and has every entry point
// what is left is its start-up.
std::string WhyItCannotServe(const std::string& path, const Sibling& sibling) {
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    const char* error = dlerror();
    std::string why = error ? error : "not a loadable library";
    // The loader names the file first; the message names it already.
    if (why.compare(0, path.size() + 2, path + ": ") == 0) why.erase(0, path.size() + 2);
    return why;
  }
  std::string why = "it refused to start";
  for (const char* const* e = sibling.entries; *e; ++e) {
    if (!dlsym(module, *e)) {
      why = std::string("it has no entry point ") + *e;
      break;
    }
  }
  dlclose(module);
  return why;
}

}  // namespace

std::string RefusalReason(uint32_t feature) {
  const Sibling* sibling = nullptr;
  for (const Sibling& s : kSiblings) {
    if (s.feature == feature) sibling = &s;
  }
  // Every machine offers sharpening: asked for beside it, the feature is
  // refused only for its library.
  ZorvexCaps caps{};
  if (!sibling || ZorvexGetCaps(CAPS_KIND_FEATURES, feature | FEATURE_SHARPEN, &caps) == RESULT_OK)
    return "the engine does not offer it on this machine";
  const std::string named = std::string("its ") + sibling->what + " (" + sibling->file;
  const std::string folder = EngineFolder();
  const std::string path = folder + sibling->file;
  if (folder.empty() || !IsReadableFile(path)) return named + ") is not beside libzorvex.so";
  return named + " beside libzorvex.so) cannot be loaded: " + WhyItCannotServe(path, *sibling);
}

}  // namespace zvtool
