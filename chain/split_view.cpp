// The split view: the unprocessed source beside the stabilised picture, drawn
// into the output planes by a fixed column table.
#include <algorithm>
#include <cstring>

#include "chain/strategy_chain.h"

namespace TalZorvex {

namespace {

constexpr uint32_t kLumaSeparatorBytes = 4;
constexpr uint32_t kChromaSeparatorBytes = 2;
constexpr uint8_t kLumaSeparator = 0;
constexpr uint8_t kChromaSeparator = 0x80;

// One side's columns in luma bytes: where it is read, where it is written and
// how many bytes per row.
struct SideColumns {
  int64_t SrcColumn;
  int64_t DstColumn;
  int64_t Bytes;
};

SideColumns ColumnsFor(uint32_t mode, uint32_t side, int64_t width) {
  if (mode == SPLIT_HALF) return {0, 0, 2 * (width / 4) - 2};
  const int64_t srcColumn = 2 * ((width - 4) / 8);
  const int64_t bytes = 2 * ((width - 4) / 4);
  if (side == 0) return {srcColumn, 0, bytes};
  return {srcColumn + 32, bytes + 4, width - bytes - 4};
}

// Copies bytes per row from column srcColumn of a row srcWidth wide to column
// dstColumn of a row dstWidth wide; nothing is read or written outside either
// row, whatever the columns.
void CopyColumns(const uint8_t* src, uint32_t srcPitch, int64_t srcWidth, int64_t srcColumn,
                 uint8_t* dst, uint32_t dstPitch, int64_t dstWidth, int64_t dstColumn,
                 int64_t bytes, uint32_t rows) {
  if (!src || !dst || srcColumn < 0 || dstColumn < 0) return;
  bytes = std::min({bytes, srcWidth - srcColumn, dstWidth - dstColumn});
  if (bytes <= 0) return;
  CStrategyChain::CopyFramePlane(src + srcColumn, rows, dst + dstColumn,
                                 static_cast<int32_t>(dstPitch), static_cast<int32_t>(srcPitch),
                                 static_cast<uint32_t>(bytes));
}

void FillColumns(uint8_t* dst, uint32_t dstPitch, int64_t dstWidth, int64_t column, int64_t bytes,
                 uint32_t rows, uint8_t value) {
  if (!dst || column < 0) return;
  bytes = std::min(bytes, dstWidth - column);
  if (bytes <= 0) return;
  for (uint32_t r = 0; r < rows; ++r) {
    std::memset(dst + size_t{r} * dstPitch + column, value, static_cast<size_t>(bytes));
  }
}

}  // namespace

void CStrategyChain::ComposeSplitView(uint32_t side, uint32_t width, uint32_t height,
                                      const uint8_t* y, const uint8_t* u, const uint8_t* v,
                                      uint32_t pitchY, uint32_t pitchUV, PlaneSet* output) {
  if (!output || !DstFmt) return;
  if (SplitMode != SPLIT_HALF && SplitMode != SPLIT_SIDE_BY_SIDE) return;
  if (SplitMode == SPLIT_HALF && side != 0) return;
  const FormatDesc& df = *DstFmt;
  const SideColumns luma = ColumnsFor(SplitMode, side, width);
  const uint32_t rows = std::min(height, df.Height);
  const uint32_t chromaRows = std::min(height / 2, df.Height / 2);
  const uint32_t dstPitchUV = df.Pitch / 2;

  CopyColumns(y, pitchY, width, luma.SrcColumn, output->Y, df.Pitch, df.Width, luma.DstColumn,
              luma.Bytes, rows);
  if (side == 0) {
    FillColumns(output->Y, df.Pitch, df.Width, luma.Bytes, kLumaSeparatorBytes, rows,
                kLumaSeparator);
  }
  const SideColumns chroma = {luma.SrcColumn / 2, luma.DstColumn / 2, luma.Bytes / 2};
  CopyColumns(u, pitchUV, width / 2, chroma.SrcColumn, output->U, dstPitchUV, df.Width / 2,
              chroma.DstColumn, chroma.Bytes, chromaRows);
  CopyColumns(v, pitchUV, width / 2, chroma.SrcColumn, output->V, dstPitchUV, df.Width / 2,
              chroma.DstColumn, chroma.Bytes, chromaRows);
  if (side == 0) {
    FillColumns(output->U, dstPitchUV, df.Width / 2, luma.Bytes / 2, kChromaSeparatorBytes,
                chromaRows, kChromaSeparator);
    FillColumns(output->V, dstPitchUV, df.Width / 2, luma.Bytes / 2, kChromaSeparatorBytes,
                chromaRows, kChromaSeparator);
  }
}

}  // namespace TalZorvex
