// libFuzzer target: the Y4M reader on arbitrary bytes. It must answer every
// input with frames or a message, never crash, hang or read out of bounds;
// a header it accepts must come back unchanged through the writer.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "byte_stream.h"
#include "picture.h"
#include "y4m.h"

namespace {
// Pictures beyond this are accepted by the reader but not worth the fuzzer's
// memory: a header naming one is checked, its frames are not read.
constexpr uint64_t kMaxFuzzFrameBytes = 1 << 22;
constexpr int kMaxFuzzFrames = 16;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zvtool::MemorySource source(data, size);
  zvtool::Y4mReader reader(source);
  if (!reader.ReadHeader()) {
    if (reader.error().empty()) abort();
    return 0;
  }
  const zvtool::Y4mHeader& header = reader.header();
  zvtool::Y4mHeader again;
  std::string line = zvtool::FormatY4mHeader(header);
  line.pop_back();  // the newline
  if (!zvtool::ParseY4mHeader(line, &again).empty() || !(again == header)) abort();

  if (zvtool::FrameBytes(zvtool::Layout::Planar420, header.width, header.height) > kMaxFuzzFrameBytes) return 0;
  zvtool::Picture picture;
  zvtool::MemorySink sink;
  zvtool::Y4mWriter writer(sink, header);
  for (int i = 0; i < kMaxFuzzFrames; ++i) {
    const zvtool::ReadStatus status = reader.ReadFrame(&picture);
    if (status == zvtool::ReadStatus::kError && reader.error().empty()) abort();
    if (status != zvtool::ReadStatus::kFrame) break;
    writer.WriteFrame(picture);
  }
  return 0;
}
