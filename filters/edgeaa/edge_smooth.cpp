// The edge smoothing pass: a vote over each 3x3 window, the continuity of
// the voted direction, the optional widening, then each edge pixel averaged
// with its neighbours along the edge.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "filters/edgeaa/edge_kernels.h"
#include "filters/edgeaa/edge_passes.h"

namespace TalZorvex {

const NeighbourOffset NeighbourOffsetTable[8] = {
    {+1, +1}, {0, +1}, {-1, +1}, {+1, 0}, {-1, 0}, {+1, -1}, {0, -1}, {-1, -1},
};

namespace {
// The neighbours along an edge line of each direction, 0 to 157.5 degrees.
constexpr uint8_t kAlongMasks[8] = {
    NEIGHBOUR_RIGHT | NEIGHBOUR_LEFT,
    NEIGHBOUR_DOWN_LEFT | NEIGHBOUR_RIGHT | NEIGHBOUR_LEFT | NEIGHBOUR_UP_RIGHT,
    NEIGHBOUR_DOWN_LEFT | NEIGHBOUR_UP_RIGHT,
    NEIGHBOUR_DOWN | NEIGHBOUR_DOWN_LEFT | NEIGHBOUR_UP_RIGHT | NEIGHBOUR_UP,
    NEIGHBOUR_DOWN | NEIGHBOUR_UP,
    NEIGHBOUR_DOWN_RIGHT | NEIGHBOUR_DOWN | NEIGHBOUR_UP | NEIGHBOUR_UP_LEFT,
    NEIGHBOUR_DOWN_RIGHT | NEIGHBOUR_UP_LEFT,
    NEIGHBOUR_DOWN_RIGHT | NEIGHBOUR_RIGHT | NEIGHBOUR_LEFT | NEIGHBOUR_UP_LEFT,
};
struct MaskTable {
  uint8_t Entries[256] = {};
  constexpr MaskTable() {
    for (int b = 0; b < 8; ++b) Entries[1 << b] = kAlongMasks[b];
  }
};
constexpr MaskTable kMaskTable;
}  // namespace

const uint8_t (&DirectionMaskTable)[256] = kMaskTable.Entries;

namespace {

constexpr uint8_t kWeightSmoothed = 2;
constexpr int32_t kMaxMeanDistance = 50;
constexpr int kMaxDistinct = 3;
constexpr uint32_t kWideningRun = 16;

// The neighbours along the edge of each direction bit, as offsets.
struct Along {
  int Count;
  NeighbourOffset At[4];
};
struct AlongTable {
  Along ByBit[8] = {};
  constexpr AlongTable() {
    constexpr NeighbourOffset kOffsets[8] = {{+1, +1}, {0, +1}, {-1, +1}, {+1, 0},
                                             {-1, 0},  {+1, -1}, {0, -1}, {-1, -1}};
    for (int b = 0; b < 8; ++b)
      for (int n = 0; n < 8; ++n)
        if (kAlongMasks[b] & (1 << n)) ByBit[b].At[ByBit[b].Count++] = kOffsets[n];
  }
};
constexpr AlongTable kAlong;
// The neighbours along the edge of a direction code; null for any other byte.
const Along* AlongEdge(uint8_t code) {
  return code && !(code & (code - 1)) ? &kAlong.ByBit[__builtin_ctz(code)] : nullptr;
}

uint8_t RotateLeft(uint8_t c) { return static_cast<uint8_t>((c << 1) | (c >> 7)); }
uint8_t RotateRight(uint8_t c) { return static_cast<uint8_t>((c >> 1) | (c << 7)); }

// The planes of one call, addressed by band row and column; codes outside
// the picture's columns read as 0 and are never written.
struct Planes {
  const EdgeSmoothArgs& a;
  // Code rows hold the window's rows; the three maps one more on each side.
  uint8_t* CodeRow(int32_t y) const { return a.CodeMap + intptr_t(y + a.Window.Above) * a.AlignedPitch; }
  uint8_t* MapRow(uint8_t* map, int32_t y) const {
    return map + intptr_t(y + a.Window.Above + 1) * a.AlignedPitch;
  }
  bool Inside(int32_t x) const { return x >= 0 && x < int32_t(a.Width); }
  uint8_t Code(int32_t y, int32_t x) const { return Inside(x) ? CodeRow(y)[x] : 0; }
};

template <typename Fn>
void ForRows(RowRange range, Fn fn) {
  for (int32_t y = range.From; y <= range.To; ++y) fn(y);
}

}  // namespace

void VoteSpan_C(const uint8_t* up, const uint8_t* mid, const uint8_t* down, uint32_t width, uint8_t* weight,
                uint8_t* vote, uint32_t from, uint32_t to) {
  const int32_t w = int32_t(width);
  const uint8_t* rows[3] = {up, mid, down};
  for (int32_t x = int32_t(from); x < int32_t(to); ++x) {
    const uint8_t c = rows[1][x];
    weight[x] = kWeightSmoothed;
    vote[x] = 0;
    if (c == 0) continue;
    // The 3x3 window; codes beyond the picture's sides count as none.
    uint8_t window[9];
    for (int dy = 0; dy < 3; ++dy) {
      window[3 * dy] = x > 0 ? rows[dy][x - 1] : 0;
      window[3 * dy + 1] = rows[dy][x];
      window[3 * dy + 2] = x + 1 < w ? rows[dy][x + 1] : 0;
    }
    uint8_t any = 0;
    int total = 0;
    for (uint8_t q : window) {
      any |= q;
      total += q != 0;
    }
    // A window of many directions is noise, not an edge.
    if (__builtin_popcount(any) > kMaxDistinct) {
      weight[x] = 0;
      continue;
    }
    // The most frequent code, the lowest of equally frequent ones.
    int max = 0;
    uint8_t best = 0;
    for (uint8_t rest = any; rest; rest &= rest - 1) {
      const uint8_t bit = rest & -rest;
      int n = 0;
      for (uint8_t q : window) n += q == bit;
      if (n > max) max = n, best = bit;
    }
    vote[x] = total > 2 * max ? c : best;
  }
}

void ContinuitySpan_C(const uint8_t* voteUp, const uint8_t* vote, const uint8_t* voteDown, uint32_t width,
                      uint8_t* code, uint8_t* weight, uint32_t from, uint32_t to) {
  const int32_t w = int32_t(width);
  const uint8_t* votes[3] = {voteUp, vote, voteDown};
  for (int32_t x = int32_t(from); x < int32_t(to); ++x) {
    uint8_t sel = 0;
    if (const Along* along = AlongEdge(vote[x])) {
      for (int i = 0; i < along->Count; ++i) {
        const int32_t nx = x + along->At[i].Dx;
        if (nx >= 0 && nx < w) sel |= votes[1 + along->At[i].Dy][nx];
      }
    }
    if (sel) {
      code[x] = vote[x];
    } else {
      if (code[x]) weight[x] = 0;
      code[x] = kNonEdge;
    }
  }
}

namespace {

// Links, each pair of neighbours tested once from its upper or left member
// with that member's code and its two adjacent bins; a linked pair marks
// each member's bit for the other.
void LinkNeighbours(const Planes& p, int32_t w16) {
  ForRows(p.a.Window.Links(), [&](int32_t y) {
    uint8_t* link = p.MapRow(p.a.LinkMap, y);
    uint8_t* below = p.MapRow(p.a.LinkMap, y + 1);
    for (int32_t x = 0; x < w16; ++x) {
      const uint8_t c = p.Code(y, x);
      const uint8_t cx = c | RotateLeft(c) | RotateRight(c);
      auto test = [&](int32_t qx, int32_t qy, uint8_t* qRow, uint8_t fromP, uint8_t fromQ) {
        if (!p.Inside(qx) || !(cx & p.Code(qy, qx))) return;
        link[x] |= fromP;
        qRow[qx] |= fromQ;
      };
      test(x + 1, y, link, NEIGHBOUR_RIGHT, NEIGHBOUR_LEFT);
      test(x - 1, y + 1, below, NEIGHBOUR_DOWN_LEFT, NEIGHBOUR_UP_RIGHT);
      test(x, y + 1, below, NEIGHBOUR_DOWN, NEIGHBOUR_UP);
      test(x + 1, y + 1, below, NEIGHBOUR_DOWN_RIGHT, NEIGHBOUR_UP_LEFT);
    }
  });
}

// Spreading, 16 pixels at a time, from a snapshot of the codes as they
// stood: an edge pixel linked to all its neighbours along the edge hands its
// code to the non-edge pixels around it; one with a missing link stops
// being an edge pixel.
void SpreadCodes(const Planes& p, int32_t w16) {
  static constexpr int8_t kUpdates[9][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {0, 0},
                                            {1, 0},   {-1, 1}, {0, 1}, {1, 1}};
  ForRows(p.a.Window.Spreading(), [&](int32_t y) {
    const uint8_t* snap = p.MapRow(p.a.VoteMap, y);
    const uint8_t* link = p.MapRow(p.a.LinkMap, y);
    for (int32_t x0 = 0; x0 < w16; x0 += kWideningRun) {
      // A non-edge pixel's updates change nothing (it hands on 0xff and is
      // always full): only the run's edge pixels take part.
      int32_t edge[kWideningRun];
      bool full[kWideningRun];
      int n = 0;
      for (uint32_t i = 0; i < kWideningRun; ++i) {
        const int32_t x = x0 + int32_t(i);
        if (snap[x] == kNonEdge) continue;
        const uint8_t m = DirectionMaskTable[snap[x]];
        edge[n] = x;
        full[n++] = (link[x] & m) == m;
      }
      for (const auto& u : kUpdates) {
        uint8_t* row = p.CodeRow(y + u[1]);
        for (int i = 0; i < n; ++i) {
          const int32_t x = edge[i], tx = x + u[0];
          if (!p.Inside(tx)) continue;
          if (u[0] == 0 && u[1] == 0) {
            if (!full[i]) row[tx] = kNonEdge;
          } else if (row[tx] == kNonEdge && full[i]) {
            row[tx] = snap[x];
          }
        }
      }
    }
  });
}

void WideningStage(const Planes& p) {
  const EdgeWindow& win = p.a.Window;
  const int32_t w16 = int32_t(p.a.Width & ~(kWideningRun - 1));
  if (w16 < int32_t(kWideningRun)) return;
  std::memset(p.a.LinkMap, 0, size_t(win.CodeRows() + 2) * p.a.AlignedPitch);
  LinkNeighbours(p, w16);
  // The spreading reads the codes as they stand before it.
  ForRows(win.Spreading(), [&](int32_t y) {
    std::memcpy(p.MapRow(p.a.VoteMap, y), p.CodeRow(y), p.a.Width);
  });
  SpreadCodes(p, w16);
}

}  // namespace

void SmoothSpan_C(const uint8_t* s, intptr_t pitch, uint32_t width, const uint8_t* code, const uint8_t* weight,
                  uint8_t* d, uint32_t from, uint32_t to) {
  const int32_t w = int32_t(width);
  for (int32_t x = int32_t(from); x < int32_t(to); ++x) {
    const int32_t c = s[x];
    d[x] = static_cast<uint8_t>(c);
    if (code[x] == kNonEdge) continue;
    const Along* along = AlongEdge(code[x]);
    if (!along) continue;
    int32_t sum = 0;
    bool outside = false;
    for (int i = 0; i < along->Count; ++i) {
      const int32_t nx = x + along->At[i].Dx;
      // A pixel at the picture's side has no neighbour there: unsmoothed.
      if (nx < 0 || nx >= w) {
        outside = true;
        break;
      }
      sum += s[intptr_t(along->At[i].Dy) * pitch + nx];
    }
    if (outside) continue;
    const int32_t mean = along->Count == 2 ? (sum + 1) >> 1 : (sum + 2) >> 2;
    if (std::abs(mean - c) > kMaxMeanDistance) continue;
    d[x] = static_cast<uint8_t>(std::clamp((4 * c + weight[x] * (mean - c) + 2) >> 2, 0, 255));
  }
}

const EdgeRowKernels kEdgeRowKernels_C = {
    [](const uint8_t* p, uint32_t w, int16_t* sum, int16_t* diff) { HorizontalStepSpan_C(p, w, sum, diff, 0, w); },
    [](const GradientRows& rows, uint32_t w, const uint8_t* table, uint8_t* out) {
      GradientSpan_C(rows, table, out, 0, w);
    },
    [](const uint8_t* up, const uint8_t* mid, const uint8_t* down, uint32_t w, uint8_t* weight, uint8_t* vote) {
      VoteSpan_C(up, mid, down, w, weight, vote, 0, w);
    },
    [](const uint8_t* voteUp, const uint8_t* vote, const uint8_t* voteDown, uint32_t w, uint8_t* code,
       uint8_t* weight) { ContinuitySpan_C(voteUp, vote, voteDown, w, code, weight, 0, w); },
    [](const EdgeSmoothArgs& a) { WideningStage(Planes{a}); },
    [](const uint8_t* s, intptr_t pitch, uint32_t w, const uint8_t* code, const uint8_t* weight, uint8_t* d) {
      SmoothSpan_C(s, pitch, w, code, weight, d, 0, w);
    },
};

void RunEdgeSmooth(const EdgeSmoothArgs& a, const EdgeRowKernels& k) {
  const EdgeWindow& win = a.Window;
  const Planes p{a};
  // Rows a stage reads but nothing wrote read as 0.
  std::memset(a.WeightMap, 0, size_t(win.CodeRows() + 2) * a.AlignedPitch);
  std::memset(a.VoteMap, 0, size_t(win.CodeRows() + 2) * a.AlignedPitch);
  ForRows(win.Vote(), [&](int32_t y) {
    k.Vote(p.CodeRow(y - 1), p.CodeRow(y), p.CodeRow(y + 1), a.Width, p.MapRow(a.WeightMap, y),
           p.MapRow(a.VoteMap, y));
  });
  ForRows(win.Continuity(), [&](int32_t y) {
    k.Continuity(p.MapRow(a.VoteMap, y - 1), p.MapRow(a.VoteMap, y), p.MapRow(a.VoteMap, y + 1), a.Width,
                 p.CodeRow(y), p.MapRow(a.WeightMap, y));
  });
  if (a.Widen) k.Widening(a);
  const RowRange smoothed = win.Smoothed();
  for (int32_t y = 0; y < win.Rows; ++y) {
    if (y >= smoothed.From && y <= smoothed.To) {
      k.Smooth(a.Src + intptr_t(y) * a.SrcPitch, a.SrcPitch, a.Width, p.CodeRow(y), p.MapRow(a.WeightMap, y),
               a.Dst + intptr_t(y) * a.DstPitch);
    } else {
      std::memcpy(a.Dst + intptr_t(y) * a.DstPitch, a.Src + intptr_t(y) * a.SrcPitch, a.Width);
    }
  }
}

void EdgeSmooth_C(const EdgeSmoothArgs& a) { RunEdgeSmooth(a, kEdgeRowKernels_C); }

}  // namespace TalZorvex
