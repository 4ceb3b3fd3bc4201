// What FFmpeg's own decoder reports for a compressed file, read without the
// tool's code: the reference its compressed input is checked against.
#ifndef ZORVEX_TESTS_TOOL_AV_REFERENCE_H
#define ZORVEX_TESTS_TOOL_AV_REFERENCE_H

#include <string>
#include <vector>

namespace zvtool {

// One line per decoded frame of the file's first video stream, in the
// stand-in engine's record format: "KIND SIZE v0 v1 ..." for the decoder's
// quantiser table (exported as video encoding parameters) taken to the
// engine's grid of whole macroblocks and its scale, or "none". An error
// leaves one line that starts with "error".
std::vector<std::string> ReferenceTables(const std::string& path);

}  // namespace zvtool

#endif  // ZORVEX_TESTS_TOOL_AV_REFERENCE_H
