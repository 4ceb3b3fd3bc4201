#include "filters/deblock/yv12_deblock.h"

#include <algorithm>
#include <cstring>

#include "chain/module_services.h"
#include "chain/strategy_factory.h"
#include "filters/common/filter_frames.h"
#include "filters/common/filter_param.h"
#include "filters/deblock/deblock_slice.h"
#include "platform/memory.h"

namespace TalZorvex {

namespace {

// FilterFlags by level index: deringing, block edges, or both.
const uint32_t kLevelFlags[kLevelCount] = {
    DEBLOCK_FLAG_DERING, DEBLOCK_FLAG_DERING, DEBLOCK_FLAG_EDGES, DEBLOCK_FLAG_EDGES,
    DEBLOCK_FLAG_EDGES | DEBLOCK_FLAG_DERING};

}  // namespace

CYV12Deblock::CYV12Deblock(uint32_t method)
    : DeblockMethod(method), kernels_(kDeblockKernels_SSE2) {
  // The barrier's events serve any worker index.
  gate_.SetWorkerCount(kMaxWorkers);
}

CYV12Deblock::~CYV12Deblock() { ReleaseOwnTable(); }

void CYV12Deblock::ReleaseOwnTable() {
  if (OwnsQpTable) {
    QpTable = nullptr;
    QpTableSize = 0;
    OwnsQpTable = 0;
  }
  platform::AlignedFree(own_);
  own_ = nullptr;
  capacity_ = 0;
}

int32_t CYV12Deblock::Init(const InitParams* params) {
  if (!params) {
    Uninit();
    return RESULT_INVALID_ARG;
  }
  if (!gate_.Ready()) return RESULT_NO_MEMORY;
  gate_.Open();
  OutputPlanes = 0;
  return RESULT_OK;
}

int32_t CYV12Deblock::Uninit() {
  gate_.Stop();
  ReleaseOwnTable();
  scratch_.Release();
  // A lent table is the host's again once the frame is over.
  spentSerial_ = lentSerial_;
  return RESULT_OK;
}

int32_t CYV12Deblock::SetParam(const ParamRecord* record) {
  return ApplyFilterParam(*this, record, CachedLevel,
                          [this](uint32_t index) { FilterFlags = kLevelFlags[index]; });
}

void CYV12Deblock::CopyTable(const FrameSideInfo& info) {
  // A buffer sized for an earlier, smaller table is replaced, never overrun.
  if (!own_ || capacity_ < info.QuantTableSize) {
    ReleaseOwnTable();
    own_ = static_cast<uint8_t*>(platform::AlignedAlloc(info.QuantTableSize ? info.QuantTableSize : 1));
    if (!own_) {
      QpTable = nullptr;
      QpTableSize = 0;
      return;
    }
    capacity_ = info.QuantTableSize;
  }
  std::memcpy(own_, info.QuantTable, info.QuantTableSize);
  QpTable = own_;
  QpTableSize = info.QuantTableSize;
  OwnsQpTable = 1;
}

int32_t CYV12Deblock::Notify(uint32_t id, void* data) {
  if (!data) return RESULT_INVALID_ARG;
  if (id & NOTIFY_THREAD_COUNT) WorkerCount = *static_cast<const uint32_t*>(data);
  const FrameSideInfo& info = *static_cast<const FrameSideInfo*>(data);
  if (id & NOTIFY_SIDE_INFO_COPY) {
    QpKind = info.TableKind;
    if (info.QuantTable) CopyTable(info);
  } else if (id & NOTIFY_SIDE_INFO) {
    if (info.QuantTable) {
      ReleaseOwnTable();
      QpKind = info.TableKind;
      QpTable = info.QuantTable;
      QpTableSize = info.QuantTableSize;
      ++lentSerial_;
    } else if (!OwnsQpTable) {
      // An earlier frame's table may be freed by now: the host has it back.
      QpTable = nullptr;
      QpTableSize = 0;
    }
  }
  return RESULT_OK;
}

void CYV12Deblock::SpendLentTable(uint32_t worker) {
  if (worker == 0) spentSerial_ = lentSerial_;
}

QpLookup CYV12Deblock::FrameTable(uint32_t width) const {
  QpLookup q;
  const bool lentForThisFrame = !OwnsQpTable && lentSerial_ != spentSerial_;
  if (QpTable && (OwnsQpTable || lentForThisFrame)) {
    q.Table = QpTable;
    q.Size = QpTableSize;
  }
  q.MbWidth = width / 16;
  q.Range51 = QpKind == QP_KIND_RANGE51;
  return q;
}

int32_t CYV12Deblock::Process(uint32_t split, FrameDesc* src, FrameDesc* dst, BandRect* srcBand,
                              BandRect*, uint32_t worker) {
  // A frame that ends before any table is read still uses up a lent one:
  // every worker stops at the same point, so none reads it meanwhile.
  const int32_t checked = CheckFrames(src, dst, worker);
  if (checked != RESULT_OK) {
    SpendLentTable(worker);
    return checked;
  }
  const FramePlanes planes = ResolveOutput(*src, *dst, 0, FramePlanes{});
  CompleteDestination(*src, dst, planes, src->Width, src->Height, Method, worker);
  // A pitch shorter than a row would filter rows into each other.
  if (!srcBand || src->PitchY < src->Width) {
    SpendLentTable(worker);
    return RESULT_OK;
  }

  // A band wholly below the picture has nothing to filter and takes no part
  // in the waits; of the others, the one that holds the last row is last.
  if (srcBand->Top >= src->Height) {
    SpendLentTable(worker);  // worker 0 only when every band is
    return RESULT_OK;
  }
  const BandRows rows = ClampBand(srcBand, src->Height);
  const bool lastBand = rows.Bottom >= src->Height;
  uint32_t x0 = 0;
  uint32_t width = src->Width;
  if (split > SPLIT_OFF) ApplySplitMode(split, &x0, &width, 1);
  if (x0 >= src->Width) {
    SpendLentTable(worker);
    return RESULT_OK;
  }
  width = std::min(width, src->Width - x0);

  DeblockBand band;
  band.Plane = src->Y + x0;
  band.Pitch = src->PitchY;
  band.Width = int(width);
  band.Top8 = rows.Top & ~7u;
  band.Bottom8 = rows.Bottom & ~7u;
  band.Height8 = src->Height & ~7u;

  QpLookup qp = FrameTable(src->Width);
  qp.X0 = x0;
  if (DeblockMethod == METHOD_DEBLOCK && qp.Table) {
    const bool lent = !OwnsQpTable;
    bool first = true;
    auto sync = [&] {
      const bool go = gate_.BandBarrier(worker, lastBand);
      // Every band has taken its table before the first wait: a lent table
      // is used up by this frame.
      if (first && go && lent) SpendLentTable(worker);
      first = false;
      return go;
    };
    const ptrdiff_t scratchPitch = ScratchPitch(uint32_t(band.Width));
    uint8_t* scratch = (FilterFlags & DEBLOCK_FLAG_DERING)
                           ? scratch_.Get(worker, DeringScratchBytes(band, scratchPitch))
                           : nullptr;
    DeblockSlice(kernels_, band, qp, FilterFlags, scratch, scratchPitch, sync);
  } else {
    const uint32_t offset =
        DeblockMethod == METHOD_DEBLOCK_STRONG ? kFixedOffsetStrong : kFixedOffsetTable;
    DeblockFixed(kernels_, band, offset, [&] { return gate_.BandBarrier(worker, lastBand); });
  }
  return RESULT_OK;
}

}  // namespace TalZorvex
