/*
 * Steers the temporal stage and supplies its scalar kernels. PrefilterFrame fills the working
 * frame, and TemporalBlendBlocks later blends history into that same frame, asking
 * ChooseTemporalBlend for each block which kernels, vector and limits to use. The strength mix
 * then reads the blended frame as its Work planes. PrefilterFrame and TemporalBlendBlocks call the
 * SSE2 tier directly, while the scalar tier here applies the same pixel rules one sample at a
 * time.
 */
#include "filters/denoise/temporal_kernels.h"

#include <algorithm>
#include <cstdlib>

#include "filters/common/plane_kernels.h"
#include "filters/denoise/temporal_rules.h"

namespace TalZorvex {

namespace dt = denoise_temporal;

namespace {

// Pass constants and the smoothing limit 12 k of a pass.
constexpr uint32_t kPassStrong = 6, kPassLight = 4;
constexpr uint32_t kOnePassAbove = 128;  // strengths above it prefilter once

// Block choice thresholds on BestSad and ZeroSad.
constexpr uint32_t kGoodSad = 0x180, kStillSad = 0x2a0, kFairSad = 0x480, kHopelessSad = 0xc00;
constexpr uint32_t kStaticZeroSad = 0x300;
// Compared with the squared length, so the bound is 16 samples: (15, 5) gives 250 and may be
// blended, (16, 0) gives 256 and may not. No component of a blended vector therefore exceeds 15,
// which bounds how far the history is read outside a block.
constexpr int32_t kMaxSquaredVector = 256;  // vectors this long or longer are not blended

// Each result depends only on the two samples at its own position, so overwriting current while
// walking it is harmless.
template <class R>
void BlendBlock(uint8_t* current, int32_t currentPitch, const uint8_t* history,
                int32_t historyPitch, uint16_t limit) {
  for (int y = 0; y < R::kSize; ++y, current += currentPitch, history += historyPitch) {
    for (int x = 0; x < R::kSize; ++x) current[x] = dt::BlendSample<R>(current[x], history[x], limit);
  }
}

}  // namespace

void PrefilterLumaPass_C(uint8_t* dst, int32_t dstPitch, uint32_t width, uint32_t height,
                         uint32_t k, const uint8_t* src, int32_t srcPitch) {
  const int limit = static_cast<int>(12 * k);
  dt::PrefilterPassShape(dst, dstPitch, width, height, src, srcPitch, [&](uint8_t* d, const uint8_t* s) {
    for (uint32_t x = 2; x + 2 < width; ++x)
      d[x] = dt::PrefilterPixel(s, srcPitch, static_cast<int>(x), static_cast<int>(width), limit);
  });
}

void PrefilterFrame(const ConstYv12Planes& src, const Yv12Planes& work, uint8_t* scratch,
                    uint32_t width, uint32_t height, uint32_t strength) {
  // A pass reads rows above and below the one it writes, so it cannot run in place. The three
  // passes go from source to work, to scratch and back to work, which leaves the result in work.Y
  // on either path. The single pass never touches scratch.
  if (strength > kOnePassAbove) {
    PrefilterLumaPass_SSE2(work.Y, work.PitchY, width, height, kPassLight, src.Y, src.PitchY);
  } else {
    PrefilterLumaPass_SSE2(work.Y, work.PitchY, width, height, kPassStrong, src.Y, src.PitchY);
    PrefilterLumaPass_SSE2(scratch, work.PitchY, width, height, kPassLight, work.Y, work.PitchY);
    PrefilterLumaPass_SSE2(work.Y, work.PitchY, width, height, kPassLight, scratch, work.PitchY);
  }
  const int32_t rows = static_cast<int32_t>(height / 2);
  CopyPlaneDirect_SSE2(work.U, src.PitchUV, work.PitchUV, src.U, width / 2, rows);
  CopyPlaneDirect_SSE2(work.V, src.PitchUV, work.PitchUV, src.V, width / 2, rows);
}

// Starts from a skipped block and only changes that when a case below matches. The limits follow
// the activity divided by 64: an activity of 640 gives 10, so luma is held to 8 and chroma keeps
// 10, and flat blocks still get 2.
TemporalBlendChoice ChooseTemporalBlend(const BlockMotionRecord& r) {
  const uint32_t a = r.Activity >> 6;
  TemporalBlendChoice choice = {LUMA_SKIP, CHROMA_MOVING, true,
                                static_cast<uint16_t>(std::min<uint32_t>(std::max<uint32_t>(a, 2), 8)),
                                static_cast<uint16_t>(std::min<uint32_t>(std::max<uint32_t>(a, 2), 12))};
  if (r.MvX * r.MvX + r.MvY * r.MvY >= kMaxSquaredVector) return choice;
  const int32_t l1 = std::abs(r.MvX) + std::abs(r.MvY);
  const uint32_t b = r.BestSad;
  const bool staticBlock = r.ZeroSad < kStaticZeroSad;
  auto set = [&](TemporalLumaKernel luma, TemporalChromaKernel chroma, bool moved) {
    choice.Luma = luma, choice.Chroma = chroma, choice.Moved = moved;
  };
  // A poor match of a block that barely changed in place blends in place;
  // otherwise a poor match gets the cautious kernels along its vector.
  auto poorOrInPlace = [&]() {
    if (staticBlock) set(LUMA_MOVING, CHROMA_MOVING, false);
    else set(LUMA_POOR, CHROMA_POOR, true);
  };
  // The tests tighten as the vector grows. A block with vector (1, 1) and BestSad 0x200 misses
  // kGoodSad, so ZeroSad decides: 0x2c0 blends it in place, 0x400 uses the poor kernels along the
  // vector.
  if (b < kStillSad) {
    if (l1 == 0) set(LUMA_STILL, CHROMA_STILL, true);
    else if (l1 == 1) set(LUMA_MOVING, CHROMA_NEAR, true);
    else if (b < kGoodSad) set(LUMA_MOVING, CHROMA_MOVING, true);
    else poorOrInPlace();
  } else if (b < kFairSad) {
    if (l1 <= 1) set(LUMA_MOVING, CHROMA_NEAR, true);
    else poorOrInPlace();
  } else if (staticBlock || b < kHopelessSad) {
    poorOrInPlace();
  }
  return choice;
}

// Each block writes only its own samples and reads no other working block, so the order of blocks
// does not matter. Columns beyond the last whole block are left as they were.
void TemporalBlendBlocks(const Yv12Planes& work, const ConstYv12Planes& history,
                         const BlockMotionRecord* field, uint32_t wb, uint32_t rows) {
  const TemporalBlendKernels& k = kTemporalBlend_SSE2;
  const uint32_t bw = wb / 16;
  const int32_t workPitch = work.PitchY, historyPitch = history.PitchY;
  const int32_t workPitchUV = work.PitchUV, historyPitchUV = history.PitchUV;
  for (uint32_t by = 0; by < rows / 16; ++by) {
    for (uint32_t bx = 0; bx < bw; ++bx) {
      const BlockMotionRecord& r = field[by * bw + bx];
      const TemporalBlendChoice choice = ChooseTemporalBlend(r);
      // Must come before the table lookup: LUMA_SKIP is 3 and the luma table has only entries 0 to
      // 2.
      if (choice.Luma == LUMA_SKIP) continue;
      const int32_t mx = choice.Moved ? r.MvX : 0, my = choice.Moved ? r.MvY : 0;
      const intptr_t y = 16 * by, x = 16 * bx;
      // The position is not clamped, so the history needs readable samples wherever the vector
      // leads, including columns beside the picture.
      k.Luma[choice.Luma](work.Y + y * workPitch + x, workPitch,
                          history.Y + (y + my) * historyPitch + x + mx, historyPitch, choice.LumaLimit);
      // Halved components truncate toward zero.
      const intptr_t cy = y / 2, cx = x / 2, cmy = my / 2, cmx = mx / 2;
      // A row component of -3 halves to -1, so the chroma block at row 16 reads history from row
      // 15; a shift would have given -2. U and V share these offsets because they share a pitch.
      const intptr_t workAt = cy * workPitchUV + cx, historyAt = (cy + cmy) * historyPitchUV + cx + cmx;
      k.Chroma[choice.Chroma](work.U + workAt, workPitchUV, history.U + historyAt, historyPitchUV,
                              choice.ChromaLimit);
      k.Chroma[choice.Chroma](work.V + workAt, workPitchUV, history.V + historyAt, historyPitchUV,
                              choice.ChromaLimit);
    }
  }
}

void StrengthBlendSlice_C(const StrengthBlendArgs& args) {
  const uint32_t strength = args.Strength;
  // The shape passes the working row as b and the base row as a. With strength 64, a = 100 and b =
  // 120 give (19200 + 7680) >> 8 = 105; fractions are dropped.
  dt::StrengthShape(args, [&](uint8_t* d, const uint8_t* b, const uint8_t* a, uint32_t n) {
    for (uint32_t x = 0; x < n; ++x) d[x] = dt::StrengthSample(a[x], b[x], strength);
  });
}

}  // namespace TalZorvex

ZV_DEFINE_TEMPORAL_BLEND_TIER(C, BlendBlock)
