// The frame-record rules that every band filter shares: the entry checks,
// which planes a band writes, and the completion of the destination record.
//
// Every worker of a strategy gets the same destination record at once. The
// plane pointers, pitches and sizes are read and written with relaxed
// atomics: each worker stores the same values, and a worker that reads a
// field a peer has already completed finds the value it would have stored.
// Flags and times are written by worker 0 alone; the chain reads them after
// every worker is done.
#pragma once

#include <cstdint>

#include "chain/frame_records.h"
#include "filters/common/plane_view.h"

namespace TalZorvex {

// The planes a band reads or writes.
struct FramePlanes {
  uint8_t* Y = nullptr;
  uint8_t* U = nullptr;
  uint8_t* V = nullptr;
  uint32_t PitchY = 0;
  uint32_t PitchUV = 0;
};

// The planes from luma row top (even) and chroma row top / 2 on, as the
// kernels take them.
Yv12Planes PlanesFromRow(const FramePlanes& planes, uint32_t top);

// Rows Top .. Bottom - 1 of a band, inside a picture of the given height.
struct BandRows {
  uint32_t Top;
  uint32_t Bottom;
  uint32_t Count() const { return Bottom - Top; }
};

// The band's rows clamped to the picture: a band handed to a picture smaller
// than the one it was cut for never reaches past its last row.
BandRows ClampBand(const BandRect* band, uint32_t height);

// The entry checks: a missing source record, source luma plane or
// destination record gives -2 (RESULT_INVALID_ARG) and nothing is written;
// else 0. A drain hands every strategy a source without a picture and a
// destination whose start time is the drain marker: the temporal strategies
// further on look for that marker, so a filter with nothing to filter leaves
// the record, its times included, as it found it. (worker is not needed
// now that nothing is written; callers keep passing it.)
int32_t CheckFrames(const FrameDesc* src, FrameDesc* dst, uint32_t worker);

// Copies the source times into the destination (worker 0 only): for a
// filter that had a picture but not its own output frame.
void CopyTimes(const FrameDesc& src, FrameDesc* dst, uint32_t worker);

// The destination's size as the chain handed it (0 where it left the field
// to the filter), read while peers may be completing it.
struct FrameSize {
  uint32_t Width;
  uint32_t Height;
};
FrameSize HandedSize(const FrameDesc& dst);

// The planes this band writes: for each plane group in outputPlanes
// (OUTPUT_PLANE_LUMA, OUTPUT_PLANE_CHROMA) the plane the chain lent, else the
// filter's own; every other plane is the source's (written in place when
// outputPlanes is 0, handed on otherwise). A lent luma plane without a pitch
// takes the own plane's pitch.
FramePlanes ResolveOutput(const FrameDesc& src, const FrameDesc& dst, uint32_t outputPlanes,
                          const FramePlanes& own);

// Completes the destination record: the planes and pitches of out where the
// record holds 0, width and height where it holds 0, flags = source flags OR
// method, the source times.
void CompleteDestination(const FrameDesc& src, FrameDesc* dst, const FramePlanes& out,
                         uint32_t width, uint32_t height, uint32_t method, uint32_t worker);

// Hands the source on untouched: the destination record becomes the source's
// (planes, sizes, flags and times). For a frame whose geometry is not the one
// the filter was initialised for.
void PassThrough(const FrameDesc& src, FrameDesc* dst, uint32_t worker);

}  // namespace TalZorvex
