// Running one strategy on every worker at once, one band each, and merging
// the workers' results: the hand-off that both frame roads share.
#pragma once

#include <cstdint>

#include "chain/frame_records.h"
#include "chain/strategy.h"
#include "chain/zorvex_thread.h"

namespace TalZorvex {

// Hands s's band jobs to workers 0 to count-1, waits until every posted job
// is done and stores each worker's result in results (0 for a worker that
// got no job). Returns 0, or the negative PostJob result that stopped the
// hand-off part-way. Either way every worker is idle again on return, so the
// next hand-off cannot wait for a token that was never given back.
int32_t RunBandJobs(CZorvexThread* const* workers, uint32_t count, IStrategy* s, FrameDesc* src,
                    FrameDesc* dst, BandRect* srcBands, BandRect* dstBands, int32_t* results);

// The add-frame road's rule: the first negative result in worker order, else
// the largest of 0 and the results.
int32_t MergeAddFrameResults(const int32_t* results, uint32_t count);

// The get-frame road's rule. A temporal strategy works on one worker: the
// largest result stands, and a negative result wins over every non-negative
// one. Any other strategy takes the last worker's result unless an earlier
// worker failed, when the first failure in worker order stands.
int32_t MergeGetFrameResults(const int32_t* results, uint32_t count, bool temporal);

}  // namespace TalZorvex
