/*
 * Thin wrappers over POSIX calls for terminals, signals and file identity.
 */
#include "console.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zvtool {

bool IsTerminal(FILE* stream) { return isatty(fileno(stream)) == 1; }

void IgnoreBrokenPipe() { signal(SIGPIPE, SIG_IGN); }

// Two names are one file when device and inode numbers match, so testing one side for a regular
// file covers both.
bool SameFile(const std::string& input, const std::string& output) {
  struct stat a, b;
  const int got_a = input == "-" ? fstat(STDIN_FILENO, &a) : stat(input.c_str(), &a);
  const int got_b = output == "-" ? fstat(STDOUT_FILENO, &b) : stat(output.c_str(), &b);
  // Pipes and terminals are never the file being read.
  return got_a == 0 && got_b == 0 && S_ISREG(a.st_mode) && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace zvtool
