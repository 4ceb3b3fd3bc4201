// The deblocker: removes block artefacts from the luma plane in place, with
// the decoder's quantiser table when the host gives one (METHOD_DEBLOCK) and
// with the fixed filter otherwise, or always (METHOD_DEBLOCK_STRONG).
#pragma once

#include <cstdint>

#include "chain/strategy.h"
#include "filters/common/worker_gate.h"
#include "filters/common/worker_scratch.h"
#include "filters/deblock/deblock_kernels.h"

namespace TalZorvex {

// TableKind of a table on H.264's 0..51 scale.
constexpr uint32_t QP_KIND_RANGE51 = 5;

class CYV12Deblock : public IStrategy {
 public:
  explicit CYV12Deblock(uint32_t method);
  ~CYV12Deblock() override;

  int32_t Init(const InitParams* params) override;
  int32_t Uninit() override;
  int32_t Process(uint32_t split, FrameDesc* src, FrameDesc* dst, BandRect* srcBand,
                  BandRect* dstBand, uint32_t worker) override;
  int32_t SetParam(const ParamRecord* record) override;
  // NOTIFY_SIDE_INFO_COPY copies the host's table; NOTIFY_SIDE_INFO lends
  // the frame's table for the next frame only.
  int32_t Notify(uint32_t id, void* data) override;

  uint32_t WorkerCount = 1;
  uint32_t CachedLevel = 2;
  uint32_t FilterFlags = 3;
  uint32_t QpKind = 0;
  const uint8_t* QpTable = nullptr;  // own copy, borrowed table, or null
  uint32_t QpTableSize = 0;          // bytes of QpTable that may be read
  uint32_t OwnsQpTable = 0;
  uint32_t DeblockMethod;

 private:
  void ReleaseOwnTable();
  void CopyTable(const FrameSideInfo& info);
  // The table this frame uses: the own copy, a table lent for this frame, or
  // none. Every worker decides alike, before the frame's first wait.
  QpLookup FrameTable(uint32_t width) const;
  // Worker 0, once no worker reads the lent table any more this frame.
  void SpendLentTable(uint32_t worker);

  uint8_t* own_ = nullptr;     // the own copy's buffer
  uint32_t capacity_ = 0;      // its size in bytes
  uint32_t lentSerial_ = 0;    // counts the frames that lent a table
  uint32_t spentSerial_ = 0;   // the lend that a frame has used up
  const DeblockKernels& kernels_;
  WorkerGate gate_;
  WorkerScratch scratch_;
};

}  // namespace TalZorvex
