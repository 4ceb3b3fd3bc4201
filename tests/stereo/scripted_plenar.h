// The scripted stereo library's record of calls and its answers.
#pragma once

#include <cstdint>

#include "siblings/stereo/stereo_library.h"

struct PlenarScript {
  int32_t InitResult = 0;
  int32_t Answers[64] = {};  // PL_GetFrame's answer right after frame n
  // Pairs a PL_GetFrame with no frame added since the last one gives (the
  // end of the stream); it answers 1 once they are out.
  int32_t HeldPairs = 0;
  bool AddedSinceGet = false;
  int32_t Inits = 0, Releases = 0, Flushes = 0, Added = 0, Gets = 0, EndGets = 0;
  int32_t Refresh[64] = {};
  int64_t LastAddedStart = 0;
  int32_t RatioCalls = 0, Ratios[8] = {};
  int32_t AlgoCalls = 0, Algorithms[8] = {};
};
