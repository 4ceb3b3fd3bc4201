// The library's exported functions besides the capability query.
#include <new>

#include "api/zorvex_fr.h"
#include "zorvex.h"

namespace {

// ZorvexGetVer also returns the version as the text "2.0.1", so a change to these three numbers
// has to be made there as well.
constexpr uint32_t kVersionMajor = 2;
constexpr uint32_t kVersionMinor = 0;
constexpr uint32_t kVersionBuild = 1;

// The only interface version this library serves, and the one it refuses
// as not supported rather than unknown.
constexpr uint32_t kInterfaceVersion = 1;
constexpr uint32_t kUnsupportedInterfaceVersion = 8;

#if defined(__x86_64__)
constexpr const char* kArchitecture = "x86-64";
#else
constexpr const char* kArchitecture = "x86";
#endif

}  // namespace

extern "C" {

ZORVEX_API int32_t ZorvexGetVer(ZorvexVersion* version) {
  if (!version) return RESULT_INVALID_ARG;
  version->Major = kVersionMajor;
  version->Minor = kVersionMinor;
  version->Build = kVersionBuild;
  // The texts are string literals with static lifetime, so they stay valid after the call and the
  // host must not free them.
  version->Texts[0] = "Zorvex video enhancement engine";
  version->Texts[1] = "2.0.1";
  version->Texts[2] = "engine interface 1";
  version->Texts[3] = kArchitecture;
  return RESULT_OK;
}

ZORVEX_API IZorvexAccess* ZorvexCreate(const ZorvexCreateParams* params, int32_t* error) {
  int32_t code = RESULT_INVALID_ARG;
  IZorvexAccess* engine = nullptr;
  if (params) {
    // A field counts only when its flag is set: without it the version is taken as 1 and the
    // thread count as 0, which the engine reads as one worker per processor.
    const uint32_t version = (params->Flags & CREATE_VERSION_VALID) ? params->Version : 1;
    const uint32_t threads = (params->Flags & CREATE_THREADS_VALID) ? params->Threads : 0;
    if (version == kInterfaceVersion) {
      // The constructor writes its own result into code, so a non-null engine can still come with
      // an error, and the host has to free it all the same.
      engine = new (std::nothrow) TalZorvex::CZorvexFr(threads, &code);
      if (!engine) code = RESULT_FAILED;
    } else {
      code = version == kUnsupportedInterfaceVersion ? RESULT_UNSUPPORTED : RESULT_FAILED;
    }
  }
  if (error) *error = code;
  return engine;
}

ZORVEX_API int32_t ZorvexFree(IZorvexAccess* engine) {
  // Deleting null does nothing, so a null engine also gives RESULT_OK.
  delete engine;
  return RESULT_OK;
}

}  // extern "C"
