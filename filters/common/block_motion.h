// The 16x16 block motion of the temporal denoiser: the block record, the
// gradient activity of a block, the predictive search of one block and the
// estimation of a whole frame's field against the previous result. The
// stabiliser shares the record and the activity with the same meanings.
#pragma once

#include <cstdint>

namespace TalZorvex {

enum : uint32_t {
  BLOCK_MOTION_SEARCHED = 0x1,    // searched in this estimation: a candidate for later blocks
  BLOCK_MOTION_UNRELIABLE = 0x2,  // field: BestSad above kUnreliableSad; projection: nothing landed
};

// One whole 16x16 block. The vector points from the block in the current
// picture to its match in the history picture.
struct BlockMotionRecord {
  uint32_t Flags;
  int32_t MvX;
  int32_t MvY;
  uint32_t BestSad;
  uint32_t ZeroSad;
  uint32_t Activity;
};
static_assert(sizeof(BlockMotionRecord) == 24, "six words");

constexpr int32_t kSearchRadius = 31;
constexpr uint32_t kZeroShortcutSad = 0x400;  // also the step search's early acceptance
constexpr uint32_t kUnreliableSad = 0x800;    // also the least activity of a seed
constexpr uint32_t kSeedMaxZeroSad = 0x1000;
constexpr int32_t kCandidateMinMagnitude = 2;  // candidates count only above this |x| + |y|
constexpr uint32_t kMaxCandidates = 4;         // three neighbours and the projection

// Sum over rows 0..14 of |p(x+1,y) - p(x,y)| + |p(x,y+1) - p(x,y)|, x = 0..15:
// 0..122400. Reads rows 0..15 and, in rows 0..14, column 16. The SSE2 kernel
// needs a 16-byte aligned block and pitch.
uint32_t BlockActivity16x16_C(const uint8_t* block, int32_t pitch);
uint32_t BlockActivity16x16_SSE2(const uint8_t* block, int32_t pitch);

// One frame's estimation: the current and the history picture over the
// whole-block area Width x Height (multiples of 16), both 16-byte aligned
// at pitches that are multiples of 16, and the records it fills.
struct BlockMotionFrame {
  const uint8_t* Current;
  int32_t CurrentPitch;
  const uint8_t* History;
  int32_t HistoryPitch;
  uint32_t Width;
  uint32_t Height;
  BlockMotionRecord* Field;
  BlockMotionRecord* Projection;  // the previous field's, then this one's
  uint32_t* VisitStamps;          // Width x Height entries
};

// One block's search: the block, the spatial candidates gathered for it,
// and the displacement found.
struct BlockSearch {
  int32_t X, Y;    // the block's top-left pixel
  uint32_t Index;  // its record in the field
  uint32_t Stamp;  // marks the positions visited for this block
  int32_t Candidates[kMaxCandidates][2];
  int32_t Count;
  int32_t MaxMagnitude;  // the largest |x| + |y| among the candidates
  int32_t MvX, MvY;      // out
};

// Searches one block: writes its BestSad and, above kUnreliableSad,
// BLOCK_MOTION_UNRELIABLE into its field record, and the displacement into
// the search record. The caller has stamped the block's own position and
// gathered the spatial candidates; the projection's vector may be appended
// to them (Count and MaxMagnitude follow).
void SearchBlockMotion(const BlockMotionFrame& frame, BlockSearch& search);

// The projection of a field onto the next frame's grid: each reliable block
// lands where its centre moves to, the lower BestSad winning and the earlier
// block keeping a tie; a block nothing lands on stays
// BLOCK_MOTION_UNRELIABLE. bw x bh blocks.
void ProjectFrameMotion(const BlockMotionRecord* field, BlockMotionRecord* projection, uint32_t bw,
                        uint32_t bh);

// The field of the frame's whole-block area against the history, and its
// projection onto the next frame's grid.
void EstimateFrameMotion(const BlockMotionFrame& frame);

}  // namespace TalZorvex
