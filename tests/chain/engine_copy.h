// libzorvex.so copied into a folder of its own, as a host loads it: what a
// test puts beside the copy is all that its sibling search finds there. Also
// runs the tool on the copy.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "chain/temp_folder.h"
#include "platform/module.h"
#include "zorvex.h"

namespace zvtest {

class EngineCopy {
 public:
  explicit EngineCopy(const std::string& tag) : folder_(UniqueTempFolder(tag)) {
    std::filesystem::copy_file(ZV_ENGINE_LIBRARY, folder_ / "libzorvex.so");
    // The name programs linked against the engine ask the loader for.
    std::filesystem::create_symlink("libzorvex.so", folder_ / "libzorvex.so.2");
    std::filesystem::create_directories(folder_ / "data");
  }
  ~EngineCopy() {
    if (module_) platform::FreeModule(module_);
    std::filesystem::remove_all(folder_);
  }
  EngineCopy(const EngineCopy&) = delete;
  EngineCopy& operator=(const EngineCopy&) = delete;

  const std::filesystem::path& Folder() const { return folder_; }

  // A copy of file at relative (a path below the folder).
  void Place(const std::filesystem::path& file, const std::filesystem::path& relative) {
    std::filesystem::copy_file(file, folder_ / relative, std::filesystem::copy_options::overwrite_existing);
  }
  // A file at relative that is no library.
  void PlaceText(const std::filesystem::path& relative) {
    std::ofstream(folder_ / relative) << "not a library, though it has the name of one, and is long enough\n"
                                      << "to be taken for the start of one by the system's loader\n";
  }

  // Loads the copy and resolves its exported functions; false on a failure.
  bool Load() {
    if (!module_) module_ = platform::LoadModule((folder_ / "libzorvex.so").string());
    if (!module_) return false;
    caps = reinterpret_cast<decltype(&ZorvexGetCaps)>(platform::ResolveSymbol(module_, "ZorvexGetCaps"));
    create = reinterpret_cast<decltype(&ZorvexCreate)>(platform::ResolveSymbol(module_, "ZorvexCreate"));
    free = reinterpret_cast<decltype(&ZorvexFree)>(platform::ResolveSymbol(module_, "ZorvexFree"));
    return caps && create && free;
  }

  // The copy's capability query (loaded first), with no caller limits.
  int32_t Caps(uint32_t features) {
    if (!Load()) return 100;
    ZorvexCaps c = {};
    return caps(CAPS_KIND_FEATURES, features, &c);
  }

#ifdef ZORVEX_TOOL_PATH
  struct ToolRun {
    int exit = -1;  // -1: the tool did not end by itself
    std::string err;
  };
  // The tool with args (quoted as a shell needs), on the copy rather than
  // the build's engine; its output goes into the folder.
  ToolRun Tool(const std::string& args, bool onCopy = true) const {
    const std::filesystem::path err = folder_ / "err.txt";
    std::string run = std::string(ZORVEX_TOOL_PATH) + " " + args + " -q -o '" + (folder_ / "out.y4m").string() +
                      "' 2>'" + err.string() + "'";
    if (onCopy) run = "LD_LIBRARY_PATH='" + folder_.string() + "' " + run;
    const int status = std::system(run.c_str());
    ToolRun r;
    if (WIFEXITED(status)) r.exit = WEXITSTATUS(status);
    std::ifstream f(err, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    r.err = s.str();
    return r;
  }
#endif

  decltype(&ZorvexGetCaps) caps = nullptr;
  decltype(&ZorvexCreate) create = nullptr;
  decltype(&ZorvexFree) free = nullptr;

 private:
  std::filesystem::path folder_;
  platform::ModuleHandle module_ = nullptr;
};

}  // namespace zvtest
