// The filters' shared ground: slice kinds, per-worker scratch, the
// destination-record rules and the level tables.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "chain/strategy.h"
#include "filters/common/filter_frames.h"
#include "filters/common/filter_param.h"
#include "filters/common/slice_kind.h"
#include "filters/common/worker_scratch.h"

namespace {

using namespace TalZorvex;

// The cases sit on the borders between kinds. A band from 0 that reaches or passes the height is
// the whole frame, so 0..120 of 100 is not a top slice. Empty bands still get a kind from where
// they start: 0..0 is a top slice, 50..50 a middle one.
TEST(SliceKind, FromTheBandAgainstTheFrameHeight) {
  struct Row {
    uint32_t Top, Bottom, Height;
    SliceKind Want;
  };
  const Row kRows[] = {
      {0, 100, 100, SLICE_WHOLE},   {0, 120, 100, SLICE_WHOLE},  {0, 50, 100, SLICE_TOP},
      {0, 0, 100, SLICE_TOP},       {50, 80, 100, SLICE_MIDDLE}, {50, 50, 100, SLICE_MIDDLE},
      {50, 100, 100, SLICE_BOTTOM}, {99, 100, 100, SLICE_BOTTOM},
      {50, 120, 100, SLICE_WHOLE},  // past the frame: a band the frame does not match
  };
  for (const Row& r : kRows) {
    EXPECT_EQ(SliceKindOf(r.Top, r.Bottom, r.Height), r.Want)
        << r.Top << ".." << r.Bottom << " of " << r.Height;
  }
}

TEST(WorkerScratch, SlotsAreAlignedOwnedPerWorkerAndGrow) {
  WorkerScratch scratch;
  uint8_t* a = scratch.Get(0, 100);
  // Index 15 is the last valid slot, and 16 below is the first that must be refused with null.
  uint8_t* b = scratch.Get(15, 100);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
  EXPECT_EQ(scratch.Get(16, 100), nullptr) << "no slot past the sixteenth";
  EXPECT_EQ(std::vector<uint8_t>(a, a + 100), std::vector<uint8_t>(100, 0)) << "cleared when made";

  std::memset(a, 7, 100);
  // Only 64 bytes are asked for here, yet byte 99 must still hold its 7: a smaller request neither
  // shrinks the slot nor clears it.
  EXPECT_EQ(scratch.Get(0, 64), a) << "a smaller request keeps the slot";
  EXPECT_EQ(a[99], 7);
  // Growing may move the slot, so the old pointer a is not used from here on.
  uint8_t* grown = scratch.Get(0, 5000);
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(grown) % 16, 0u);
  std::memset(grown, 1, 5000);  // the whole request is writable (AddressSanitizer)
  EXPECT_EQ(scratch.Get(0, 5000), grown);

  scratch.Release();
  // Every byte of this slot was set to 1 before the release, so a zero at byte 9 shows that the
  // new slot was cleared, even if the allocator hands back the same address.
  uint8_t* again = scratch.Get(0, 10);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again[9], 0);
}

// A multiple of 16 keeps its value, and anything else goes up to the next one: 1921 becomes 121 *
// 16 = 1936.
TEST(WorkerScratch, PitchRoundsUpToSixteen) {
  EXPECT_EQ(ScratchPitch(0), 0u);
  EXPECT_EQ(ScratchPitch(1), 16u);
  EXPECT_EQ(ScratchPitch(1920), 1920u);
  EXPECT_EQ(ScratchPitch(1921), 1936u);
}

// ---- Destination records ----------------------------------------------------

uint8_t g_srcY[64], g_srcU[16], g_srcV[16], g_own[64], g_lent[64];

// An 8x8 picture with 4x4 chroma planes, which is why the arrays above hold 64 and 16 bytes. The
// flags and times are not zero, so a field that was copied can be told from one left at its
// default.
FrameDesc Source() {
  FrameDesc f = {};
  f.Y = g_srcY;
  f.U = g_srcU;
  f.V = g_srcV;
  f.Width = 8;
  f.Height = 8;
  f.PitchY = 8;
  f.PitchUV = 4;
  f.Flags = 0x2;
  f.Start = 400;
  f.Stop = 800;
  return f;
}

// Start holds a marker and Stop a zero before the first call. Both are compared after the last
// one, so a write by any of the calls would show.
TEST(FilterFrames, EntryChecksWriteNothing) {
  const int64_t kDrain = -1000000000;
  FrameDesc src = Source();
  FrameDesc drain = Source();
  drain.Y = nullptr;
  FrameDesc dst = {};
  dst.Start = kDrain;
  EXPECT_EQ(CheckFrames(&src, &dst, 0), RESULT_OK);
  EXPECT_EQ(CheckFrames(nullptr, &dst, 0), RESULT_INVALID_ARG);
  EXPECT_EQ(CheckFrames(&src, nullptr, 0), RESULT_INVALID_ARG);
  // A drain: the marker in the destination's start time must reach the
  // temporal strategies further on.
  EXPECT_EQ(CheckFrames(&drain, &dst, 0), RESULT_INVALID_ARG);
  EXPECT_EQ(dst.Start, kDrain);
  EXPECT_EQ(dst.Stop, 0);
}

TEST(FilterFrames, OutputPlanesAreLentOrOwnOrHandedOn) {
  const FrameDesc src = Source();
  // The pitches tell where a plane came from: 8 and 4 are the source's, 10 and 5 the filter's own,
  // and 12 the lent plane's. A plane and its pitch must come from the same place, or the rows
  // would be read at wrong offsets.
  const FramePlanes own = {g_own, g_own + 1, g_own + 2, 10, 5};
  FrameDesc dst = {};
  FramePlanes out = ResolveOutput(src, dst, OUTPUT_PLANE_LUMA, own);
  EXPECT_EQ(out.Y, g_own);
  EXPECT_EQ(out.PitchY, 10u);
  EXPECT_EQ(out.U, g_srcU) << "chroma handed on by pointer";
  EXPECT_EQ(out.V, g_srcV);
  EXPECT_EQ(out.PitchUV, 4u);

  dst.Y = g_lent;
  dst.PitchY = 12;
  // Luma is lent but chroma is not, so each is resolved by itself: Y goes to the lent plane, while
  // U and V fall back to the filter's own.
  out = ResolveOutput(src, dst, OUTPUT_PLANE_LUMA | OUTPUT_PLANE_CHROMA, own);
  EXPECT_EQ(out.Y, g_lent);
  EXPECT_EQ(out.PitchY, 12u);
  EXPECT_EQ(out.U, g_own + 1);
  EXPECT_EQ(out.PitchUV, 5u);

  dst.PitchY = 0;  // lent without a pitch: the own plane's
  EXPECT_EQ(ResolveOutput(src, dst, OUTPUT_PLANE_LUMA, own).PitchY, 10u);
  // With no plane bit set the filter writes nothing, so the result is the source's plane although
  // the destination still lends one.
  out = ResolveOutput(src, dst, 0, own);
  EXPECT_EQ(out.Y, g_srcY) << "in place";
}

TEST(FilterFrames, CompletionFillsWhatTheChainLeftZero) {
  const FrameDesc src = Source();
  const FramePlanes out = {g_own, g_srcU, g_srcV, 10, 4};
  FrameDesc dst = {};
  dst.Y = g_lent;  // lent, with the destination's size
  dst.Width = 8;
  // Called as worker 1 first. The lent Y and the width are already set and stay, while the missing
  // pitch comes from the resolved planes and the height from the argument, 6 and not the source's
  // 8.
  CompleteDestination(src, &dst, out, 8, 6, 0x80, 1);
  EXPECT_EQ(dst.Y, g_lent) << "a lent plane is kept";
  EXPECT_EQ(dst.U, g_srcU);
  EXPECT_EQ(dst.PitchY, 10u);
  EXPECT_EQ(dst.Height, 6u);
  EXPECT_EQ(dst.Flags, 0u) << "flags and times are worker 0's";
  EXPECT_EQ(dst.Start, 0);
  // The same record again as worker 0, which adds the flags and times: the source's 0x2 joined
  // with 0x80 gives 0x82.
  CompleteDestination(src, &dst, out, 8, 6, 0x80, 0);
  EXPECT_EQ(dst.Flags, 0x82u);
  EXPECT_EQ(dst.Start, 400);
  EXPECT_EQ(dst.Stop, 800);
  EXPECT_EQ(HandedSize(dst).Width, 8u);

  FrameDesc through = {};
  through.Y = g_lent;
  // Unlike the completion above, passing through replaces the lent Y with the source's pointer.
  PassThrough(src, &through, 0);
  EXPECT_EQ(through.Y, g_srcY) << "the source goes on, the chain copies it out";
  EXPECT_EQ(through.Width, 8u);
  EXPECT_EQ(through.Flags, 0x2u) << "nothing was applied";
  EXPECT_EQ(through.Start, 400);
}

TEST(FilterFrames, BandsClampToThePicture) {
  const BandRect inside = {0, 16, 64, 32}, past = {0, 48, 64, 80}, beyond = {0, 90, 64, 99};
  EXPECT_EQ(ClampBand(&inside, 64).Count(), 16u);
  EXPECT_EQ(ClampBand(&past, 64).Bottom, 64u);
  // Both ends of this band, 90 and 99, lie below a picture of 64 rows. It must come out empty, not
  // with a count that wrapped around.
  EXPECT_EQ(ClampBand(&beyond, 64).Count(), 0u);
  EXPECT_EQ(ClampBand(nullptr, 64).Count(), 0u);
}

// ---- Level tables -------------------------------------------------------------

struct Levelled : IStrategyBase {
  // Holds the table index read last, which is the level modulo five and not the level itself.
  uint32_t CachedLevel = 2;
  // Each table index asked for, in order, so that a cached level can be told from one that is read
  // again.
  std::vector<uint32_t> Reads;
  int32_t Apply(const ParamRecord* r) {
    return ApplyFilterParam(*this, r, CachedLevel, [&](uint32_t i) { Reads.push_back(i); });
  }
};

TEST(FilterParam, LevelsReadTheirTableEntryByLevelModFive) {
  Levelled f;
  EXPECT_EQ(f.Apply(nullptr), RESULT_OK);
  EXPECT_TRUE(f.Reads.empty()) << "level 2 after construction is already cached";

  // The values are the mask, the enable flag, the level and the extra value, in that order.
  const ParamRecord level4 = {PARAM_MASK_LEVEL, 0, 4, 0};
  EXPECT_EQ(f.Apply(&level4), RESULT_OK);
  EXPECT_EQ(f.Reads, std::vector<uint32_t>{4});
  f.Apply(nullptr);
  EXPECT_EQ(f.Reads.size(), 1u) << "a null record changes nothing";

  // Level 7 reads entry 2, and reads it again on every call, since the
  // cached index never equals the level.
  const ParamRecord level7 = {PARAM_MASK_LEVEL | PARAM_MASK_EXTRA, 0, 7, 9};
  f.Apply(&level7);
  f.Apply(nullptr);
  EXPECT_EQ(f.Reads, (std::vector<uint32_t>{4, 2, 2}));
  EXPECT_EQ(f.Level, 7u);
  EXPECT_EQ(f.Extra, 9u);
  EXPECT_EQ(f.CachedLevel, 2u);

  const ParamRecord noLevel = {PARAM_MASK_ENABLED | PARAM_MASK_EXTRA, 1, 0, 3};
  f.Level = 1;
  // The record holds level 0 without the level bit, so the level set by hand stays 1. It differs
  // from the cached 2, and so entry 1 is read.
  f.Apply(&noLevel);
  EXPECT_EQ(f.Level, 1u) << "the level is copied only with its mask bit";
  EXPECT_EQ(f.Extra, 3u);
  EXPECT_EQ(f.Enabled, 0u) << "the enable bit is the chain's";
  EXPECT_EQ(f.Reads.back(), 1u);
}

}  // namespace
