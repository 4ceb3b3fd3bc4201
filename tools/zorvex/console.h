// What the tool needs from the operating system beyond standard C: whether a
// stream is a terminal, surviving a reader that closes its end of a pipe,
// and whether two names are one file.
#ifndef ZORVEX_TOOL_CONSOLE_H
#define ZORVEX_TOOL_CONSOLE_H

#include <stdio.h>

#include <string>

namespace zvtool {

bool IsTerminal(FILE* stream);
// A closed pipe then fails the write (reported as such) instead of ending
// the process without a word.
void IgnoreBrokenPipe();
// Whether the files that two names open are one and the same, through links
// and other paths too; "-" names standard input for the input and standard
// output for the output. False when either does not exist yet.
bool SameFile(const std::string& input, const std::string& output);

}  // namespace zvtool

#endif  // ZORVEX_TOOL_CONSOLE_H
