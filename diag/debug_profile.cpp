#include "diag/debug_profile.h"

#include <cctype>

#include <cstring>

#include "chain/strategy_chain.h"
#include "diag/zorvex_status.h"
#include "platform/file_access.h"
#include "platform/module.h"
#include "platform/profile_file.h"
#include "platform/system_info.h"
#include "platform/text.h"

namespace TalZorvex {

namespace {

void ReadPath(const std::string& profile, const char* key, char16_t (&out)[kStatusPathChars]) {
  const std::u16string value =
      platform::ReadProfileString(profile, "Debug", key, std::u16string(), kStatusPathChars - 1);
  std::memset(out, 0, sizeof(out));
  std::memcpy(out, value.data(), value.size() * sizeof(char16_t));
}

}  // namespace

std::string ProfilePathFor(const std::string& modulePath) {
  std::string path = modulePath;
  const size_t slash = path.rfind('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  if (nameStart >= path.size()) return std::string();
  // A shared object's extension is ".so" with any version numbers after it
  // (libzorvex.so.2 is the name a host's loader opens), so that the profile
  // keeps one name whichever of the library's names was loaded.
  size_t so = path.find(".so", nameStart);
  while (so != std::string::npos) {
    size_t end = so + 3;
    while (end < path.size() && path[end] == '.' && end + 1 < path.size() &&
           std::isdigit(static_cast<unsigned char>(path[end + 1]))) {
      ++end;
      while (end < path.size() && std::isdigit(static_cast<unsigned char>(path[end]))) ++end;
    }
    if (so > nameStart && end == path.size()) return path.substr(0, so) + ".log";
    so = path.find(".so", so + 1);
  }
  // Otherwise the extension is what follows the file name's last dot; a dot
  // that starts the name does not begin one.
  const size_t dot = path.rfind('.');
  if (dot != std::string::npos && dot > nameStart) path.resize(dot);
  return path + ".log";
}

std::u16string GetProfilePath() {
  std::string path;
  if (!platform::ModuleContaining(reinterpret_cast<const void*>(&GetProfilePath), &path)) {
    return std::u16string();
  }
  const std::string profile = ProfilePathFor(path);
  return profile.empty() ? std::u16string() : platform::Utf8ToUtf16(profile);
}

uint32_t ReadDebugProfileAt(const std::u16string& path, CZorvexStatus* status) {
  if (path.empty() || !status) return 0;
  const std::string file = platform::Utf16ToUtf8(path);
  if (!platform::FileOpensForReading(file)) return 0;

  const std::u16string computer = platform::ComputerName();
  if (!computer.empty()) platform::WriteProfileString(file, "Main", "Computer Name", computer);

  status->PerformanceProfile =
      platform::ReadProfileInt(file, "Main", "PerformanceProfile", 0) != 0 ? 1 : 0;
  if (!status->PerformanceProfile) return 0;
  status->MethodInfo = platform::ReadProfileInt(file, "Debug", "MethodInfo", 0) != 0 ? 1 : 0;
  status->Dump = platform::ReadProfileInt(file, "Debug", "Dump", 0) != 0 ? 1 : 0;
  if (!status->Dump) return 1;
  ReadPath(file, "SrcDumpPath", status->SrcDumpPath);
  ReadPath(file, "DstDumpPath", status->DstDumpPath);
  return 1;
}

uint32_t ReadDebugProfile(CStrategyChain* chain) {
  if (!chain) return 0;
  return ReadDebugProfileAt(GetProfilePath(), &chain->Status);
}

}  // namespace TalZorvex
