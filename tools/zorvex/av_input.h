// Compressed video in through FFmpeg's libraries: the first video stream of
// any file they read, decoded with frame threads, each picture with its times
// and the decoder's quantiser table.
#ifndef ZORVEX_TOOL_AV_INPUT_H
#define ZORVEX_TOOL_AV_INPUT_H

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>

#include "video_io.h"

namespace zvtool {

// quant_tables: ask the decoder for its quantiser tables and hand them on
// (which costs H.264 its frame threads). Null on failure, with *error set
// to a message naming the file.
std::unique_ptr<VideoInput> OpenAvInput(const std::string& path, bool quant_tables, std::string* error);

// The same on bytes in memory (the fuzzer's way in); data must outlive the
// input. threads: the decoder's thread count (0: one per processor).
std::unique_ptr<VideoInput> OpenAvInputFromMemory(const uint8_t* data, size_t size, bool quant_tables, int threads,
                                                  std::string* error);

// "libavformat 59.27.100, libavcodec 59.37.100, ...": the libraries in use.
std::string AvLibraryVersions();

}  // namespace zvtool

#endif  // ZORVEX_TOOL_AV_INPUT_H
