// The two things the tool needs from the operating system beyond standard C:
// whether a stream is a terminal, and surviving a reader that closes its end
// of a pipe.
#ifndef ZORVEX_TOOL_CONSOLE_H
#define ZORVEX_TOOL_CONSOLE_H

#include <stdio.h>

namespace zvtool {

bool IsTerminal(FILE* stream);
// A closed pipe then fails the write (reported as such) instead of ending
// the process without a word.
void IgnoreBrokenPipe();

}  // namespace zvtool

#endif  // ZORVEX_TOOL_CONSOLE_H
