// The frame-record rules that every band filter shares: the entry checks,
// which planes a band writes, and the completion of the destination record.
//
// Every worker of a strategy gets the same destination record at once. The
// plane pointers and pitches are read and written with relaxed atomics: each
// worker stores the same values, and a worker that reads a plane a peer has
// already completed resolves it to the same plane. The other fields are
// written by worker 0 alone; the chain reads them after every worker is done.
// Width and height are filled atomically as well, so a worker may read the
// size the chain lent while worker 0 completes the record.
#pragma once

#include <cstdint>

#include "chain/frame_records.h"

namespace TalZorvex {

// The planes a band reads or writes.
struct FramePlanes {
  uint8_t* Y = nullptr;
  uint8_t* U = nullptr;
  uint8_t* V = nullptr;
  uint32_t PitchY = 0;
  uint32_t PitchUV = 0;
};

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
// destination record gives -2 (RESULT_INVALID_ARG), with the source times
// copied into the destination when both records exist; else 0.
int32_t CheckFrames(const FrameDesc* src, FrameDesc* dst, uint32_t worker);

// Copies the source times into the destination (worker 0 only).
void CopyTimes(const FrameDesc& src, FrameDesc* dst, uint32_t worker);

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
