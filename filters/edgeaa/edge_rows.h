// Which rows a band's passes compute. A band works on a window of its own
// rows plus up to kEdgeHalo rows of the picture above and below it; every
// stage covers the window rows whose inputs lie inside it, and the picture's
// own first and last two rows are never smoothed. The window is deep enough
// that each of the band's rows comes out exactly as in one pass over the
// whole picture, widening included, so the bands join without seams.
#pragma once

#include <algorithm>
#include <cstdint>


namespace TalZorvex {

constexpr int32_t kEdgeHalo = 8;
// Rows of each per-worker plane beyond the band's own.
constexpr uint32_t kEdgePlaneRowsPast = 2 * kEdgeHalo + 2;

// An inclusive range of band rows (empty when From > To).
struct RowRange {
  int32_t From;
  int32_t To;
};

struct EdgeWindow {
  int32_t Rows;   // the band's rows, 0 .. Rows - 1
  int32_t Above;  // window rows above the band
  int32_t Below;  // window rows below it
  bool PictureTop, PictureBottom;  // the window reaches the picture's edge row

  // rowsAbove and rowsBelow: the picture rows beyond the band.
  static EdgeWindow For(int32_t rows, int32_t rowsAbove, int32_t rowsBelow) {
    const int32_t above = std::min(kEdgeHalo, rowsAbove), below = std::min(kEdgeHalo, rowsBelow);
    return {rows, above, below, above == rowsAbove, below == rowsBelow};
  }
  // The band rows of the picture's rows fromTop .. last - fromBottom that
  // have their inputs inside the window: insetTop rows and insetBottom rows
  // in from its ends.
  RowRange Stage(int32_t fromTop, int32_t fromBottom, int32_t insetTop, int32_t insetBottom) const {
    const int32_t first = -Above, last = Rows + Below - 1;
    return {std::max(first + insetTop, PictureTop ? first + fromTop : first),
            std::min(last - insetBottom, PictureBottom ? last - fromBottom : last)};
  }
  // Rows 2 .. last - 2 of the picture, each with the rows beside it.
  RowRange Vote() const { return Stage(2, 2, 1, 1); }
  RowRange Continuity() const { return Stage(2, 2, 1, 1); }
  RowRange Spreading() const { return Stage(2, 2, 1, 1); }
  // Rows 0 .. last - 2, each with the row below it.
  RowRange Links() const { return Stage(0, 2, 0, 1); }
  RowRange Smoothed() const {
    const RowRange s = Stage(2, 2, 0, 0);
    return {std::max(s.From, 0), std::min(s.To, Rows - 1)};
  }
  int32_t CodeRows() const { return Rows + Above + Below; }
};

struct EdgeDirectionArgs {
  const uint8_t* Src;  // the band's first row
  int32_t SrcPitch;
  uint32_t Width;
  EdgeWindow Window;
  uint8_t* CodeMap;  // code row k holds band row k - Window.Above
  int16_t* WorkA;
  int16_t* WorkB;
  uint32_t AlignedPitch;
  const uint8_t* Table;
};
// The direction pass over a band; the tiers give the same bytes.
void EdgeDirection_C(const EdgeDirectionArgs& args);
void EdgeDirection_SSE2(const EdgeDirectionArgs& args);

struct EdgeSmoothArgs {
  const uint8_t* Src;
  int32_t SrcPitch;
  uint8_t* Dst;
  int32_t DstPitch;
  uint32_t Width;
  EdgeWindow Window;
  uint8_t* CodeMap;
  uint8_t* WeightMap;
  uint8_t* VoteMap;  // WorkA
  uint8_t* LinkMap;  // WorkB
  uint32_t AlignedPitch;
  bool Widen;
};
// The smoothing pass over a band; the tiers give the same bytes.
void EdgeSmooth_C(const EdgeSmoothArgs& args);
void EdgeSmooth_SSE2(const EdgeSmoothArgs& args);

}  // namespace TalZorvex
