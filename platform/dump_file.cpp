/*
 * Writes the blocks one after another through a single descriptor opened for appending, so they
 * follow whatever the file already holds.
 */
#include "platform/dump_file.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

bool AppendToFile(const std::string& path, const ByteBlock* blocks, size_t count) {
  if (path.empty()) return false;
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  for (size_t b = 0; b < count; ++b) {
    const char* p = static_cast<const char*>(blocks[b].data);
    // A block without data counts as empty.
    size_t left = p ? blocks[b].size : 0;
    while (left > 0) {
      const ssize_t n = write(fd, p, left);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        close(fd);
        return true;
      }
      // write may take only part; the rest goes next round.
      p += n;
      left -= static_cast<size_t>(n);
    }
  }
  close(fd);
  return true;
}

}  // namespace platform
