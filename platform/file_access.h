// Whether a file is there to be read.
#pragma once

#include <string>

namespace platform {

// True when path names a regular file that opens for reading; the file is
// closed again at once.
bool FileOpensForReading(const std::string& path);

}  // namespace platform
