// A fresh, empty folder under the system's temporary folder.
#pragma once

#include <filesystem>
#include <random>
#include <string>

namespace zvtest {

inline std::filesystem::path UniqueTempFolder(const std::string& tag) {
  std::random_device random;
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() /
      ("zv_" + tag + "_" + std::to_string(random()) + "_" + std::to_string(random()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

}  // namespace zvtest
