// The scaler: planar 4:2:0 from the source size to the destination size.
// METHOD_RESIZE scales luma by a separable 4-tap cubic and chroma by a
// separable bilinear filter (a direction scaled by exactly two takes the
// exact-2x row passes); METHOD_RESIZE_2X and METHOD_RESIZE_2X_AVERAGE double
// both directions, luma by half samples or by averages, chroma by averages. Each worker scales the
// destination rows of its own band and writes nothing else.
#pragma once

#include <cstdint>

#include "chain/strategy.h"
#include "filters/common/filter_frames.h"
#include "filters/common/plane_view.h"
#include "filters/common/worker_scratch.h"

namespace TalZorvex {

class CYV12Resize : public IStrategy {
 public:
  explicit CYV12Resize(uint32_t method);
  ~CYV12Resize() override;

  // 0; -2 for a null block, zero sizes, or an exact-2x method whose sizes
  // are not exactly twice the source; -3 when memory runs out.
  int32_t Init(const InitParams* params) override;
  int32_t Uninit() override;
  // The split mode is not used: the whole width is always scaled.
  int32_t Process(uint32_t split, FrameDesc* src, FrameDesc* dst, BandRect* srcBand,
                  BandRect* dstBand, uint32_t worker) override;

  // Column taps (cubic luma) and bilinear pairs, built by Init for a
  // direction that is not scaled by exactly two; null otherwise.
  int16_t* LumaTaps = nullptr;
  uint16_t* ColumnWeights = nullptr;
  uint16_t* RowWeights = nullptr;
  // Source samples per output sample, 12.20 fixed point.
  uint32_t RowStep = 0;
  uint32_t ColumnStep = 0;
  // Per worker: the padded source rows and the horizontal pass's output.
  WorkerScratch PaddedSlice;
  WorkerScratch Intermediate;
  // {0, 0, output width, output height}.
  int32_t Region[4] = {};
  // Per worker: the first destination row of its last band.
  uint32_t FirstOutputRow[kMaxWorkers] = {};
  // The own picture at the output size (the destination size rounded up to
  // even), rows at the output width, so an odd destination never has a row
  // wider than its pitch.
  uint8_t* OwnFrame = nullptr;
  const FormatDesc* DestinationFormat = nullptr;
  uint32_t ResizeMethod;

 private:
  struct Geometry;
  void ScaleLumaCubic(const FrameDesc& src, const Geometry& g, uint8_t* pad, uint8_t* inter) const;
  void ScaleChromaLinear(const uint8_t* plane, uint32_t pitch, const Geometry& g, uint8_t* dst,
                         uint32_t dstPitch, uint8_t* pad, uint8_t* inter) const;
  void ScaleLumaHalfPel(const FrameDesc& src, const Geometry& g, uint8_t* inter) const;
  // Output rows firstRow .. lastRow - 1 of a plane doubled by averages, n
  // columns each.
  void Upsample2xAverage(const ConstPlaneView& plane, uint32_t firstRow, uint32_t lastRow, uint8_t* dst,
                         uint32_t dstPitch, uint32_t n) const;
  // The band's rows and columns of the output planes; Y0 == Y1 when it has
  // none.
  Geometry BandGeometry(const FramePlanes& out, const BandRect& dstBand, uint32_t recordWidth,
                        uint32_t recordHeight) const;
  // The record's columns left and right of a centred picture.
  void ClearMargins(const FramePlanes& out, const Geometry& g, uint32_t recordWidth) const;
  // The band's rows scaled by the method.
  int32_t ScaleBand(const FrameDesc& src, const Geometry& g, uint32_t worker);

  // The source row (luma or chroma) that output row y falls on, and the
  // source rows that output rows first .. last - 1 read, halos included.
  uint32_t SourceRowOf(uint32_t y) const;
  uint32_t LumaWindowRows(uint32_t first, uint32_t last) const;
  uint32_t ChromaWindowRows(uint32_t first, uint32_t last) const;

  uint32_t SourceWidth = 0;
  uint32_t SourceHeight = 0;
  uint32_t OutputWidth = 0;
  uint32_t OutputHeight = 0;
};

// Copies rows firstRow .. firstRow + rows - 1 of a plane into scratch, each
// with left copies of its first sample before it and right copies of its
// last after it; rows above or below the plane repeat its edge row.
void PadSlice(const ConstPlaneView& plane, int64_t firstRow, uint32_t rows, uint32_t left, uint32_t right,
              uint8_t* scratch, uint32_t scratchPitch);

}  // namespace TalZorvex
