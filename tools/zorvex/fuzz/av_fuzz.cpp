// libFuzzer target: the compressed input on arbitrary bytes. Whatever FFmpeg's
// libraries make of them, the input must answer with frames or a message,
// never crash, hang or read out of bounds; every frame it gives has the
// size it announced, times that move forward, and a table on the engine's
// grid and scale.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>

#include "av_input.h"

namespace {
constexpr int kMaxFuzzFrames = 32;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  std::unique_ptr<zvtool::VideoInput> input = zvtool::OpenAvInputFromMemory(data, size, true, 1, &error);
  if (!input) {
    if (error.empty()) abort();
    return 0;
  }
  const zvtool::InputInfo& info = input->info();
  if (info.width == 0 || info.height == 0 || info.width % 2 || info.height % 2 || info.width > zvtool::kMaxSide ||
      info.height > zvtool::kMaxSide || info.rate_num == 0 || info.rate_den == 0)
    abort();
  zvtool::Picture picture;
  int64_t last_stop = 0;
  for (int i = 0; i < kMaxFuzzFrames; ++i) {
    const zvtool::ReadStatus status = input->Read(&picture);
    input->TakeWarnings();
    if (status == zvtool::ReadStatus::kError && input->error().empty()) abort();
    if (status != zvtool::ReadStatus::kFrame) break;
    if (picture.width() != info.width || picture.height() != info.height) abort();
    int64_t start = 0, stop = 0;
    if (!input->FrameTimes(&start, &stop) || start < last_stop || stop <= start) abort();
    last_stop = stop;
    if (const zvtool::QuantTable* table = input->FrameQuantTable()) {
      if (table->mb_width != info.width / 16 || table->mb_height != info.height / 16 ||
          table->entries.size() != size_t{table->mb_width} * table->mb_height)
        abort();
      const unsigned top = table->kind == zvtool::kTableKindH264 ? 51 : 31;
      for (uint8_t v : table->entries)
        if (v > top) abort();
    }
  }
  return 0;
}
