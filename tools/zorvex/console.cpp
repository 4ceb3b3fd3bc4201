#include "console.h"

#include <signal.h>
#include <unistd.h>

namespace zvtool {

bool IsTerminal(FILE* stream) { return isatty(fileno(stream)) == 1; }

void IgnoreBrokenPipe() { signal(SIGPIPE, SIG_IGN); }

}  // namespace zvtool
