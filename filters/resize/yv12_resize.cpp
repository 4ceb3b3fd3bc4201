/*
 * Scales a planar 4:2:0 picture band by band, with several workers able to share one instance.
 * Init checks the sizes, derives the fixed-point steps and builds the tables and the own picture;
 * Process then works out where a band lands, clears side margins and hands over to ScaleBand. The
 * general method pads source rows, scales them horizontally into an intermediate and combines
 * those rows vertically, while the two exact-2x methods read the source in place. Bands only read
 * the tables, and scratch buffers are taken per worker. A table pointer left null selects the
 * exact-2x kernel for that direction.
 */
#include "filters/resize/yv12_resize.h"

#include <algorithm>
#include <cstring>

#include "chain/strategy_factory.h"
#include "filters/common/filter_frames.h"
#include "filters/resize/resize_kernels.h"
#include "filters/resize/resize_tables.h"
#include "platform/memory.h"
#include "platform/sync.h"

namespace TalZorvex {

namespace {

constexpr uint8_t kClearedLuma = 0;
constexpr uint8_t kClearedChroma = 128;

// Luma rows carry one sample before and two after (the cubic taps reach
// x - 1 .. x + 2), chroma rows two after (x .. x + 1, and one more where an
// odd source width rounds the chroma position past the last sample).
constexpr uint32_t kLumaLeft = 1, kLumaRight = 2, kLumaAbove = 1, kLumaBelow = 2;
// For a source 5 wide scaled to 100, the chroma row has 2 samples, and output column 49 sits at
// 2.45: it reads columns 2 and 3, both padding.
constexpr uint32_t kChromaRight = 2, kChromaBelow = 1;

constexpr uint32_t RoundUp16(uint32_t v) { return (v + 15u) & ~15u; }

// The strategy runs only on processors with SSE2.
const ResizeKernels& Kernels() { return ResizeKernelsSSE2(); }

// 12.20 step: source samples per output sample, truncated.
bool StepOf(uint32_t source, uint32_t output, uint32_t* step) {
  // 1048576 is 1.0 in 12.20 fixed point: 720 samples to 1280 give 589824, or 0.5625. Truncating
  // keeps every position at or below its exact value, so the last output sample cannot step past
  // the source. The output must not be zero.
  const double s = static_cast<double>(source) * 1048576.0 / output;
  // The test comes before the cast because converting a double that does not fit 32 bits is
  // undefined.
  if (s >= 4294967296.0) return false;
  *step = static_cast<uint32_t>(s);
  return true;
}

// Runs one horizontal pass over every padded row into the intermediate,
// whose bytes past the output width up to its pitch get the fill value.
template <typename Pass>
void HorizontalPass(const uint8_t* pad, uint32_t padPitch, uint32_t rows, uint8_t* inter,
                    uint32_t interPitch, uint32_t width, uint8_t fill, Pass pass) {
  for (uint32_t r = 0; r < rows; ++r) {
    uint8_t* out = inter + size_t{r} * interPitch;
    pass(pad + size_t{r} * padPitch, out);
    // Needs interPitch to be at least width, otherwise the length wraps; the callers round the
    // output width up to get it.
    std::memset(out + width, fill, interPitch - width);
  }
}

template <typename T>
T* AllocArray(size_t count) {
  return static_cast<T*>(platform::AlignedAlloc(count * sizeof(T)));
}

template <typename T>
void FreeArray(T*& p) {
  // Resetting the pointer matters beyond a repeated release: the passes test LumaTaps,
  // ColumnWeights and RowWeights for null to choose their kernels, and Process tests OwnFrame.
  platform::AlignedFree(p);
  p = nullptr;
}

}  // namespace

// Where one band's output goes.
struct CYV12Resize::Geometry {
  // Both row ranges are half open, Y0 up to but not including Y1.
  uint32_t Y0, Y1;                      // luma destination rows
  uint32_t J0, J1;                      // chroma destination rows
  uint32_t Left;                        // record columns left of the picture
  uint32_t LumaColumns, ChromaColumns;  // output columns stored per row
  // These point at row 0 of the picture, not at the band, so the passes index them with absolute
  // row numbers.
  uint8_t *Y, *U, *V;                   // first stored column of destination row 0
  uint32_t PitchY, PitchUV;
};

// Copies rows of a plane into scratch and repeats the edge samples around them, so that the
// kernels need no edge cases. firstRow may be negative and the range may run past the last row;
// the plane must have at least one row and column, and scratchPitch must hold left + width + right
// bytes.
void PadSlice(const ConstPlaneView& plane, int64_t firstRow, uint32_t rows, uint32_t left, uint32_t right,
              uint8_t* scratch, uint32_t scratchPitch) {
  const uint32_t width = plane.Width;
  for (uint32_t r = 0; r < rows; ++r) {
    // Clamping in signed 64 bits turns row -1 into row 0, so the top row appears twice when the
    // window starts above the picture.
    const int64_t at = std::min<int64_t>(std::max<int64_t>(firstRow + r, 0), int64_t{plane.Rows} - 1);
    const uint8_t* row = plane.Row(static_cast<intptr_t>(at));
    uint8_t* out = scratch + static_cast<size_t>(r) * scratchPitch;
    std::memset(out, row[0], left);
    std::memcpy(out + left, row, width);
    std::memset(out + left + width, row[width - 1], right);
  }
}

CYV12Resize::CYV12Resize(uint32_t method) : ResizeMethod(method) {}

// Used for luma and chroma rows alike: both planes shrink by two on each side, so the ratio and
// the step are the same. The product is taken in 64 bits because it can pass 32.
uint32_t CYV12Resize::SourceRowOf(uint32_t y) const {
  return static_cast<uint32_t>((uint64_t{y} * RowStep) >> kPositionBits);
}

// Counts the source rows the cubic needs for output rows first to last - 1. With a step of 0.5 and
// rows 10..19, the source rows are 5..9, and one above and two below make 8. The range must not be
// empty, since last - 1 is used.
uint32_t CYV12Resize::LumaWindowRows(uint32_t first, uint32_t last) const {
  return SourceRowOf(last - 1) - SourceRowOf(first) + 1 + kLumaAbove + kLumaBelow;
}

uint32_t CYV12Resize::ChromaWindowRows(uint32_t first, uint32_t last) const {
  return SourceRowOf(last - 1) - SourceRowOf(first) + 1 + kChromaBelow;
}

CYV12Resize::~CYV12Resize() { Uninit(); }

// Also the failure path of Init, so a failed Init leaves no own picture and Process then refuses
// to scale.
int32_t CYV12Resize::Uninit() {
  PaddedSlice.Release();
  Intermediate.Release();
  FreeArray(LumaTaps);
  FreeArray(ColumnWeights);
  FreeArray(RowWeights);
  FreeArray(OwnFrame);
  return RESULT_OK;
}

int32_t CYV12Resize::Init(const InitParams* params) {
  if (!params) {
    Uninit();
    return RESULT_INVALID_ARG;
  }
  // Only the address is kept, and Process reads the destination size through it, so the parameters
  // must outlive the processing.
  DestinationFormat = &params->Destination;
  const FormatDesc& s = params->Source;
  const FormatDesc& d = params->Destination;
  TraceHook(s.Width, s.Height, d.Width, d.Height);
  OutputPlanes = OUTPUT_PLANE_LUMA | OUTPUT_PLANE_CHROMA;

  SourceWidth = s.Width;
  SourceHeight = s.Height;
  // Odd sizes are rounded up to even so that each chroma sample covers a full 2x2 block: 639
  // becomes 640. BandGeometry later cuts the extra column or row off again.
  OutputWidth = d.Width + (d.Width & 1);
  OutputHeight = d.Height + (d.Height & 1);
  Region[0] = Region[1] = 0;
  Region[2] = static_cast<int32_t>(OutputWidth);
  Region[3] = static_cast<int32_t>(OutputHeight);
  // A source needs a chroma sample, an output a size, and a step must fit
  // its 12 integer bits.
  const bool known = ResizeMethod == METHOD_RESIZE || ResizeMethod == METHOD_RESIZE_2X ||
                     ResizeMethod == METHOD_RESIZE_2X_AVERAGE;
  // The order of the tests counts: the zero checks stand before StepOf, which divides by the
  // output size.
  if (!known || SourceWidth < 2 || SourceHeight < 2 || OutputWidth == 0 || OutputHeight == 0 ||
      !StepOf(SourceWidth, OutputWidth, &ColumnStep) ||
      !StepOf(SourceHeight, OutputHeight, &RowStep)) {
    Uninit();
    return RESULT_INVALID_ARG;
  }
  const bool exactH = OutputWidth == 2ull * SourceWidth;
  const bool exactV = OutputHeight == 2ull * SourceHeight;
  // The two 2x methods have no tables to fall back on, so both directions must be exactly double.
  if (ResizeMethod != METHOD_RESIZE && !(exactH && exactV)) {
    Uninit();
    return RESULT_INVALID_ARG;
  }

  // Tables from an earlier Init have to go even when the new sizes need none, because a leftover
  // pointer would send an exact-2x direction through the wrong kernel.
  FreeArray(LumaTaps);
  FreeArray(ColumnWeights);
  FreeArray(RowWeights);
  if (ResizeMethod == METHOD_RESIZE) {
    // A direction scaled by exactly two needs no table.
    if (!exactH || !exactV) EnsureCubicTables();
    if (!exactH) {
      // The tap layout works in groups of eight columns, so the count is rounded up: 1000 columns
      // become 1008, with 4 taps each, or 4032 words.
      const uint32_t n = RoundUp16(OutputWidth);
      LumaTaps = AllocArray<int16_t>(size_t{n} * 4);
      ColumnWeights = AllocArray<uint16_t>(size_t{n} * 2);
      if (!LumaTaps || !ColumnWeights) {
        Uninit();
        return RESULT_NO_MEMORY;
      }
      BuildLumaTapTable(LumaTaps, n, ColumnStep);
      BuildLinearTable(ColumnWeights, n, ColumnStep);
    }
    if (!exactV) {
      const uint32_t n = RoundUp16(OutputHeight);
      RowWeights = AllocArray<uint16_t>(size_t{n} * 2);
      if (!RowWeights) {
        Uninit();
        return RESULT_NO_MEMORY;
      }
      BuildLinearTable(RowWeights, n, RowStep);
    }
  }

  // The own picture is sized for the rounded output, which is the size every
  // pass writes; only the destination width is delivered.
  FreeArray(OwnFrame);
  // Both sizes are even, so the luma size divides by four and the two chroma planes add exactly
  // half: 640 x 480 takes 307200 + 153600 bytes.
  const size_t lumaBytes = size_t{OutputWidth} * OutputHeight;
  OwnFrame = AllocArray<uint8_t>(lumaBytes + lumaBytes / 2);
  if (!OwnFrame) {
    Uninit();
    return RESULT_NO_MEMORY;
  }
  return RESULT_OK;
}

void CYV12Resize::ScaleLumaCubic(const FrameDesc& src, const Geometry& g, uint8_t* pad,
                                 uint8_t* inter) const {
  const ResizeKernels& k = Kernels();
  // RowWeights holds bilinear pairs for chroma; here it only tells whether the vertical ratio
  // differs from two. The luma taps come from the cubic table.
  const CubicTables* cubic = RowWeights ? &EnsureCubicTables() : nullptr;
  // Rounds SourceWidth + 3, the row with its padding, up to a multiple of 16; 720 gives 736.
  // ScaleBand sizes the buffer with the same expression.
  const uint32_t padPitch = (SourceWidth + 18) & ~15u;
  const uint32_t interPitch = RoundUp16(OutputWidth);
  const uint32_t k0 = SourceRowOf(g.Y0);
  const uint32_t rows = LumaWindowRows(g.Y0, g.Y1);

  const ConstPlaneView luma = {src.Y, static_cast<int32_t>(src.PitchY), SourceWidth, SourceHeight};
  // The window starts one row above k0, so intermediate row 0 is source row k0 - 1. That is why
  // base below is the row above the sample and four[1] the source row itself.
  PadSlice(luma, int64_t{k0} - kLumaAbove, rows, kLumaLeft, kLumaRight, pad, padPitch);
  HorizontalPass(pad, padPitch, rows, inter, interPitch, OutputWidth, kClearedLuma,
                 [&](const uint8_t* in, uint8_t* out) {
                   if (LumaTaps) {
                     k.HScaleCubicLuma(in, out, LumaTaps, ColumnStep, OutputWidth);
                   } else {
                     // The two kernels count differently: the cubic one expects the left padding
                     // at index 0, the doubling one expects column 0 there and reads the padding
                     // at -1.
                     k.HScale2xLuma(in + kLumaLeft, out, OutputWidth);
                   }
                 });

  // Phase 0 is the source row itself and phase 128 the half sample, which is
  // what the cubic taps give there too.
  for (uint32_t y = g.Y0; y < g.Y1; ++y) {
    const uint64_t position = uint64_t{y} * RowStep;
    const uint8_t* base = inter + size_t{SourceRowOf(y) - k0} * interPitch;
    const uint8_t* const four[4] = {base, base + interPitch, base + 2 * interPitch,
                                    base + 3 * interPitch};
    uint8_t* out = g.Y + size_t{y} * g.PitchY;
    const uint32_t phase = PhaseOf(position);
    // With an exact ratio of two the step is 2^19, so the phase is 0 or 128 and these first two
    // branches cover every row.
    if (phase == 0) {
      std::memcpy(out, four[1], g.LumaColumns);
    } else if (!cubic) {
      k.HalfSampleRows(four, out, g.LumaColumns);
    } else {
      k.VScaleCubic(four, out, cubic->Unpacked[phase], g.LumaColumns);
    }
  }
}

void CYV12Resize::ScaleChromaLinear(const uint8_t* plane, uint32_t pitch, const Geometry& g,
                                    uint8_t* dst, uint32_t dstPitch, uint8_t* pad,
                                    uint8_t* inter) const {
  const ResizeKernels& k = Kernels();
  const uint32_t width = SourceWidth / 2, height = SourceHeight / 2;
  const uint32_t outWidth = OutputWidth / 2;
  const uint32_t padPitch = (SourceWidth + 16) & ~15u;
  const uint32_t interPitch = RoundUp16(OutputWidth);
  const uint32_t k0 = SourceRowOf(g.J0);
  const uint32_t rows = ChromaWindowRows(g.J0, g.J1);

  // Two-tap filtering reads a row and the one below, so the window starts at k0 itself and has no
  // left padding. Intermediate row 0 is source row k0.
  PadSlice({plane, static_cast<int32_t>(pitch), width, height}, k0, rows, 0, kChromaRight, pad, padPitch);
  HorizontalPass(pad, padPitch, rows, inter, interPitch, outWidth, kClearedChroma,
                 [&](const uint8_t* in, uint8_t* out) {
                   if (ColumnWeights) {
                     k.HScaleLinearChroma(in, out, ColumnWeights, ColumnStep, outWidth);
                   } else {
                     k.HScale2xChroma(in, out, outWidth);
                   }
                 });

  for (uint32_t j = g.J0; j < g.J1; ++j) {
    const uint64_t position = uint64_t{j} * RowStep;
    const uint8_t* r0 = inter + size_t{SourceRowOf(j) - k0} * interPitch;
    const uint8_t* r1 = r0 + interPitch;
    uint8_t* out = dst + size_t{j} * dstPitch;
    // Exactly two: the source row, then the rounded-up average of two.
    const uint32_t w1 = RowWeights ? RowWeights[2 * j + 1] : (position & kFractionMask ? 1 : 0);
    if (w1 == 0) {
      std::memcpy(out, r0, g.ChromaColumns);
    } else if (!RowWeights) {
      k.AverageRows(r0, r1, out, g.ChromaColumns);
    } else {
      k.VScaleLinear(r0, r1, out, RowWeights[2 * j], w1, g.ChromaColumns);
    }
  }
}

void CYV12Resize::ScaleLumaHalfPel(const FrameDesc& src, const Geometry& g, uint8_t* inter) const {
  const ResizeKernels& k = Kernels();
  const uint32_t interPitch = RoundUp16(OutputWidth);
  const uint32_t height = SourceHeight;
  // Source rows 1 .. height - 3 are followed by half samples; the first and
  // the last two are doubled, whichever band they fall in.
  const uint32_t first = g.Y0 / 2 > 0 ? g.Y0 / 2 - 1 : 0;
  // Rows 100..199 come from source rows 50..99 and need one above and two below, so 49..101 are
  // doubled into the intermediate. ScaleBand's count of 99 - 50 + 4 = 53 rows matches that.
  const uint32_t last = std::min((g.Y1 - 1) / 2 + 2, height - 1);
  for (uint32_t r = first; r <= last; ++r) {
    k.HScale2xLumaHalfPel(src.Y + size_t{r} * src.PitchY, inter + size_t{r - first} * interPitch,
                          SourceWidth, OutputWidth);
  }
  for (uint32_t y = g.Y0; y < g.Y1; ++y) {
    const uint32_t row = y / 2;
    const uint8_t* base = inter + size_t{row - first} * interPitch;
    uint8_t* out = g.Y + size_t{y} * g.PitchY;
    const bool doubled = row == 0 || row + 2 >= height;
    if (!(y & 1) || doubled) {
      std::memcpy(out, base, g.LumaColumns);
    } else {
      // Only reached for rows 1 to height - 3, so the row above and the two below exist and were
      // all produced by the loop over first..last.
      const uint8_t* const four[4] = {base - interPitch, base, base + interPitch,
                                      base + 2 * interPitch};
      k.HalfSampleRows(four, out, g.LumaColumns);
    }
  }
}

void CYV12Resize::Upsample2xAverage(const ConstPlaneView& plane, uint32_t firstRow, uint32_t lastRow,
                                    uint8_t* dst, uint32_t dstPitch, uint32_t n) const {
  const ResizeKernels& k = Kernels();
  const uint32_t width = plane.Width, height = plane.Rows;
  // An odd plane width leaves one output column past the doubled row: it
  // repeats the row's last sample.
  const uint32_t doubled = std::min(n, 2 * width);
  for (uint32_t y = firstRow; y < lastRow; ++y) {
    // An odd source height leaves one chroma row too few: 5 luma rows have 2 chroma rows but 5
    // output rows, so output row 4 would ask for row 2 and repeats row 1 instead.
    const uint32_t row = std::min(y / 2, height - 1);
    // An even output row passes the same row twice, which makes the vertical average leave it
    // unchanged.
    const uint32_t below = (y & 1) ? std::min(row + 1, height - 1) : row;
    uint8_t* out = dst + size_t{y} * dstPitch;
    k.Upsample2xAverageRow(plane.Row(row), plane.Row(below), out, width, doubled);
    if (doubled < n) std::memset(out + doubled, out[doubled - 1], n - doubled);
  }
}

CYV12Resize::Geometry CYV12Resize::BandGeometry(const FramePlanes& out, const BandRect& dstBand,
                                                uint32_t recordWidth, uint32_t recordHeight) const {
  // A wider record gets the picture centred; a narrower one (an odd
  // destination size) gets its columns only.
  const uint32_t hoff = recordWidth > OutputWidth ? (recordWidth - OutputWidth) / 2 : 0;
  Geometry g;
  g.Y0 = dstBand.Top;
  g.Y1 = std::min({dstBand.Bottom, recordHeight, OutputHeight});
  // A band wholly below the picture becomes empty here, which Process checks before scaling.
  if (g.Y0 > g.Y1) g.Y0 = g.Y1;
  // Halving both ends the same way makes neighbouring bands meet: luma rows 0..4 and 5..9 give
  // chroma rows 0..1 and 2..4, with no gap or overlap.
  g.J0 = g.Y0 / 2;
  g.J1 = g.Y1 / 2;
  g.Left = hoff;
  // For a destination of 639 the picture is 640 wide, and only 639 luma and 319 chroma columns are
  // stored.
  g.LumaColumns = std::min(OutputWidth, recordWidth - hoff);
  g.ChromaColumns = std::min(OutputWidth / 2, recordWidth / 2 - hoff / 2);
  g.PitchY = out.PitchY;
  g.PitchUV = out.PitchUV;
  g.Y = out.Y + hoff;
  g.U = out.U + hoff / 2;
  g.V = out.V + hoff / 2;
  return g;
}

// Touches only the band's own rows, so workers on different bands do not write the same margins.
// The columns of the picture itself are left to the scaling pass.
void CYV12Resize::ClearMargins(const FramePlanes& out, const Geometry& g, uint32_t recordWidth) const {
  const uint32_t hoff = g.Left;
  for (uint32_t y = g.Y0; y < g.Y1; ++y) {
    uint8_t* row = out.Y + size_t{y} * g.PitchY;
    std::memset(row, kClearedLuma, hoff);
    std::memset(row + hoff + g.LumaColumns, kClearedLuma, recordWidth - hoff - g.LumaColumns);
  }
  const uint32_t chromaWidth = recordWidth / 2, chromaLeft = hoff / 2;
  for (uint32_t j = g.J0; j < g.J1; ++j) {
    for (uint8_t* plane : {out.U, out.V}) {
      uint8_t* row = plane + size_t{j} * g.PitchUV;
      std::memset(row, kClearedChroma, chromaLeft);
      std::memset(row + chromaLeft + g.ChromaColumns, kClearedChroma, chromaWidth - chromaLeft - g.ChromaColumns);
    }
  }
}

int32_t CYV12Resize::ScaleBand(const FrameDesc& src, const Geometry& g, uint32_t worker) {
  const uint32_t interPitch = RoundUp16(OutputWidth);
  if (ResizeMethod == METHOD_RESIZE) {
    // One pair of buffers serves the luma window and then each chroma one.
    const uint32_t rows =
        std::max(LumaWindowRows(g.Y0, g.Y1), g.J0 < g.J1 ? ChromaWindowRows(g.J0, g.J1) : 0u);
    // The luma pitch is never smaller than the one ScaleChromaLinear uses, so a single size covers
    // both passes.
    uint8_t* pad = PaddedSlice.Get(worker, size_t{rows} * ((SourceWidth + 18) & ~15u));
    uint8_t* inter = Intermediate.Get(worker, size_t{rows} * interPitch);
    if (!pad || !inter) return RESULT_NO_MEMORY;
    ScaleLumaCubic(src, g, pad, inter);
    if (g.J0 < g.J1) {
      // Safe to reuse pad and inter only because the luma pass has finished with them; each call
      // overwrites both.
      ScaleChromaLinear(src.V, src.PitchUV, g, g.V, g.PitchUV, pad, inter);
      ScaleChromaLinear(src.U, src.PitchUV, g, g.U, g.PitchUV, pad, inter);
    }
    return RESULT_OK;
  }

  if (ResizeMethod == METHOD_RESIZE_2X) {
    const uint32_t rows = (g.Y1 - 1) / 2 - g.Y0 / 2 + 4;
    uint8_t* inter = Intermediate.Get(worker, size_t{rows} * interPitch);
    if (!inter) return RESULT_NO_MEMORY;
    ScaleLumaHalfPel(src, g, inter);
  } else {
    Upsample2xAverage({src.Y, static_cast<int32_t>(src.PitchY), SourceWidth, SourceHeight}, g.Y0, g.Y1, g.Y,
                      g.PitchY, g.LumaColumns);
  }
  const int32_t chromaPitch = static_cast<int32_t>(src.PitchUV);
  Upsample2xAverage({src.V, chromaPitch, SourceWidth / 2, SourceHeight / 2}, g.J0, g.J1, g.V, g.PitchUV,
                    g.ChromaColumns);
  Upsample2xAverage({src.U, chromaPitch, SourceWidth / 2, SourceHeight / 2}, g.J0, g.J1, g.U, g.PitchUV,
                    g.ChromaColumns);
  return RESULT_OK;
}

int32_t CYV12Resize::Process(uint32_t split, FrameDesc* src, FrameDesc* dst, BandRect* srcBand,
                             BandRect* dstBand, uint32_t worker) {
  (void)split;
  if (CheckFrames(src, dst, worker) < 0) return RESULT_INVALID_ARG;
  // The worker number indexes per-worker storage below, so it is checked against kMaxWorkers
  // before any buffer is used.
  if (!DestinationFormat || !OwnFrame || !srcBand || !dstBand || !src->U || !src->V ||
      worker >= kMaxWorkers) {
    CopyTimes(*src, dst, worker);
    return RESULT_INVALID_ARG;
  }
  // A picture of another size than Init's has no tables here.
  if (src->Width != SourceWidth || src->Height != SourceHeight) {
    PassThrough(*src, dst, worker);
    return RESULT_OK;
  }

  const uint32_t destWidth = DestinationFormat->Width, destHeight = DestinationFormat->Height;
  const size_t lumaBytes = size_t{OutputWidth} * OutputHeight;
  // The own picture is one block: the luma plane, then U, then V, each chroma plane a quarter of
  // the luma size.
  const FramePlanes own = {OwnFrame, OwnFrame + lumaBytes, OwnFrame + lumaBytes + lumaBytes / 4,
                           OutputWidth, OutputWidth / 2};
  // The record's size as the chain lent it (a peer that has already completed
  // the record wrote the same destination size, so either reading serves).
  const uint32_t lentWidth = platform::AtomicLoad(&dst->Width);
  const uint32_t lentHeight = platform::AtomicLoad(&dst->Height);
  const FramePlanes out = ResolveOutput(*src, *dst, OUTPUT_PLANE_LUMA | OUTPUT_PLANE_CHROMA, own);
  CompleteDestination(*src, dst, out, destWidth, destHeight, Method, worker);
  // A lent size of zero falls back to the destination size from Init.
  const uint32_t recordWidth = lentWidth ? lentWidth : destWidth;
  const uint32_t recordHeight = lentHeight ? lentHeight : destHeight;

  const Geometry g = BandGeometry(out, *dstBand, recordWidth, recordHeight);
  // Must come before ScaleBand, whose row counts use Y1 - 1 and would be wrong for an empty band.
  if (g.Y0 == g.Y1) return RESULT_OK;
  FirstOutputRow[worker] = g.Y0;
  if (recordWidth > OutputWidth) ClearMargins(out, g, recordWidth);
  return ScaleBand(*src, g, worker);
}

}  // namespace TalZorvex
