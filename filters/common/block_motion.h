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

// Searches the block at (x, y) (index in the field): writes its BestSad and,
// above kUnreliableSad, BLOCK_MOTION_UNRELIABLE into its field record, and
// returns the displacement. The caller has stamped the block's own position
// and gathered the spatial candidates; the projection's vector may be
// appended to candidates (room for kMaxCandidates pairs).
void SearchBlockMotion(const uint8_t* history, const uint8_t* current, BlockMotionRecord* field,
                       const BlockMotionRecord* projection, uint32_t* visitStamps, uint32_t wb,
                       uint32_t hb, int32_t currentPitch, int32_t historyPitch, int32_t x, int32_t y,
                       uint32_t index, int32_t* mvX, int32_t* mvY, int32_t* maxMagnitude,
                       int32_t* count, uint32_t stamp, int32_t (*candidates)[2]);

// The projection of a field onto the next frame's grid: each reliable block
// lands where its centre moves to, the lower BestSad winning and the earlier
// block keeping a tie; a block nothing lands on stays
// BLOCK_MOTION_UNRELIABLE. bw x bh blocks.
void ProjectFrameMotion(const BlockMotionRecord* field, BlockMotionRecord* projection, uint32_t bw,
                        uint32_t bh);

// The field of the whole-block area wb x hb (multiples of 16) of current
// against history, both 16-byte aligned at pitches that are multiples of 16,
// and its projection onto the next frame's grid. visitStamps holds wb x hb
// entries.
void EstimateFrameMotion(const uint8_t* current, BlockMotionRecord* field, const uint8_t* history,
                         BlockMotionRecord* projection, uint32_t* visitStamps, uint32_t wb,
                         uint32_t hb, int32_t currentPitch, int32_t historyPitch);

}  // namespace TalZorvex
