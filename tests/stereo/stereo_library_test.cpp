// Our stereo library on its own, through its eight entry points.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/module.h"
#include "siblings/stereo/stereo_library.h"

namespace {

// The library's entry points as typed pointers, filled by name in Library(), so the tests call the
// built module and do not link against it.
struct Plenar {
  PL_InitFn Init;
  PL_ReleaseFn Release;
  PL_SetInfoFn SetInfo;
  PL_SetDepthRatioFn SetDepthRatio;
  PL_FlushFn Flush;
  PL_AddFrameFn AddFrame;
  PL_GetFrameFn GetFrame;
  PL_SetAlgoFn SetAlgo;
};

const Plenar& Library() {
  // A static local loads the module on first use, and all tests then share that one table.
  static const Plenar lib = [] {
    platform::ModuleHandle m = platform::LoadModule(ZV_PLENAR_LIBRARY);
    auto get = [m](const char* name) { return platform::ResolveSymbol(m, name); };
    return Plenar{reinterpret_cast<PL_InitFn>(get("PL_Init")),
                  reinterpret_cast<PL_ReleaseFn>(get("PL_Release")),
                  reinterpret_cast<PL_SetInfoFn>(get("PL_SetInfo")),
                  reinterpret_cast<PL_SetDepthRatioFn>(get("PL_SetDepthRatio")),
                  reinterpret_cast<PL_FlushFn>(get("PL_Flush")),
                  reinterpret_cast<PL_AddFrameFn>(get("PL_AddFrame")),
                  reinterpret_cast<PL_GetFrameFn>(get("PL_GetFrame")),
                  reinterpret_cast<PL_SetAlgoFn>(get("PL_SetAlgo"))};
  }();
  return lib;
}

// 320 by 192 makes 20 by 12 whole luma blocks of 16, and a shift of 1/32 of the width is a whole
// 10 pixels in luma and 5 in chroma.
constexpr int32_t kW = 320, kH = 192;

// A tightly packed 4:2:0 picture that owns its samples. The vectors stand before p because members
// are initialised in order and p takes their data pointers.
struct Planes {
  std::vector<uint8_t> y = std::vector<uint8_t>(kW * kH), u = std::vector<uint8_t>(kW * kH / 4),
                       v = std::vector<uint8_t>(kW * kH / 4);
  uint8_t* p[3] = {y.data(), u.data(), v.data()};
  int32_t pitch[3] = {kW, kW / 2, kW / 2};
};

// A texture with detail everywhere: sums of sines of several periods.
Planes Texture(int shift = 0) {
  Planes t;
  for (int32_t r = 0; r < kH; ++r)
    for (int32_t c = 0; c < kW; ++c) {
      // Adding to x slides the luma left: Texture(3) has at column c what Texture() has at column
      // c + 3. Chroma is the same for every shift.
      const double x = c + shift;
      // The sines add up to at most 110 either way, so values stay within 18 to 238 and the cast
      // cannot wrap.
      t.y[r * kW + c] = static_cast<uint8_t>(128 + 50 * std::sin(x * 0.37 + r * 0.11) +
                                             40 * std::sin(x * 0.071 - r * 0.23) + 20 * std::sin(r * 0.9));
    }
  for (size_t i = 0; i < t.u.size(); ++i) {
    t.u[i] = static_cast<uint8_t>(100 + i % 37);
    t.v[i] = static_cast<uint8_t>(140 - i % 23);
  }
  return t;
}

// Gives each test a fresh handle that already knows the picture size. Algorithm and ratio stay at
// the library's defaults until a test sets them.
class StereoLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(Library().Init, nullptr);
    // Start-up has to succeed even though the path is one that should not exist.
    ASSERT_EQ(Library().Init(&handle_, "/nonexistent/data"), 0);
    ASSERT_NE(handle_, 0);
    ASSERT_EQ(Library().SetInfo(handle_, StereoSourceInfo{8, kW, kH, kW, {}}), 0);
  }
  void TearDown() override { Library().Release(&handle_); }
  // Adds a picture and fetches the pair: PL_GetFrame's answer.
  int32_t Pair(Planes& in, int64_t start, Planes& first, Planes& second, FrameTimeSpan* times = nullptr,
               int32_t refresh = 0) {
    FrameTimeSpan stamp{start, start + 10};
    FrameTimeSpan* record = &stamp;
    // A value of its own, so that a refused frame is not taken for one of PL_GetFrame's expected
    // answers.
    if (Library().AddFrame(handle_, in.p, in.pitch, &record, refresh) != 0) return -100;
    EXPECT_EQ(record, &stamp);  // the caller's record stays the caller's
    FrameTimeSpan* pair = nullptr;
    const int32_t got = Library().GetFrame(handle_, first.p, first.pitch, second.p, second.pitch, &pair, 1);
    // The times are copied out only with a pair; otherwise the caller's record keeps its old
    // values.
    if (got == STEREO_PAIR && times) *times = *pair;
    return got;
  }
  // Fetches a pair with no frame added first: PL_GetFrame's answer.
  int32_t Fetch(Planes& first, Planes& second, FrameTimeSpan* times) {
    // Starts null and is read only after STEREO_PAIR, when the library has pointed it at a record.
    // Unlike in Pair, times must not be null here.
    FrameTimeSpan* pair = nullptr;
    const int32_t got = Library().GetFrame(handle_, first.p, first.pitch, second.p, second.pitch, &pair, 1);
    if (got == STEREO_PAIR) *times = *pair;
    return got;
  }
  // The whole-pixel shift s in [0, 24] that best maps the first view onto
  // the second over one 16x16 luma block: second(x) ~ first(x + s).
  static int BlockShift(const Planes& first, const Planes& second, int bx, int by) {
    // Tries every shift and keeps the one with the smallest sum of absolute differences. A bestSad
    // of -1 means that nothing has been measured yet.
    int best = 0;
    long bestSad = -1;
    for (int s = 0; s <= 24; ++s) {
      long sad = 0;
      for (int r = by * 16; r < by * 16 + 16; ++r)
        for (int c = bx * 16; c < bx * 16 + 16; ++c)
          sad += std::abs(second.y[r * kW + c] - first.y[r * kW + std::min(c + s, kW - 1)]);
      // The strict comparison keeps the smallest shift on a tie, so a flat block reads as 0.
      if (bestSad < 0 || sad < bestSad) bestSad = sad, best = s;
    }
    return best;
  }
  int32_t handle_ = 0;
};

TEST_F(StereoLibrary, ConstantShiftViewsDifferByAnExactHorizontalShift) {
  ASSERT_EQ(Library().SetAlgo(handle_, STEREO_ALGO_CONSTANT_SHIFT), 0);
  ASSERT_EQ(Library().SetDepthRatio(handle_, 100), 0);
  Planes in = Texture(), first, second;
  FrameTimeSpan t{};
  ASSERT_EQ(Pair(in, 500, first, second, &t), STEREO_PAIR);
  EXPECT_EQ(t.Start, 500);
  EXPECT_EQ(t.Stop, 510);
  EXPECT_EQ(first.y, in.y);
  // Here 10 pixels: column 100 of the second view shows column 110 of the input, and columns 310
  // to 319 all repeat column 319.
  const int d = kW / 32;  // ratio 100: 1/32 of the width
  for (int32_t r = 0; r < kH; ++r)
    for (int32_t c = 0; c < kW; ++c)
      ASSERT_EQ(second.y[r * kW + c], in.y[r * kW + std::min(c + d, kW - 1)]) << r << "," << c;
  // Chroma has half the width, so it moves by half the shift, 5 samples, and repeats its own last
  // column, 159.
  for (int32_t r = 0; r < kH / 2; ++r)
    for (int32_t c = 0; c < kW / 2; ++c)
      ASSERT_EQ(second.u[r * kW / 2 + c], in.u[r * kW / 2 + std::min(c + d / 2, kW / 2 - 1)]);
}

TEST_F(StereoLibrary, DepthCueDisparityGrowsDownwardsWithinItsBoundAndScalesWithTheRatio) {
  double meanAt[2] = {};
  for (int k = 0; k < 2; ++k) {
    const int32_t ratio = k == 0 ? 50 : 100;
    // Without the flush, depth smoothed from the first ratio's frame could carry over into the
    // second measurement.
    ASSERT_EQ(Library().Flush(handle_), 0);
    ASSERT_EQ(Library().SetDepthRatio(handle_, ratio), 0);
    Planes in = Texture(), first, second;
    ASSERT_EQ(Pair(in, 0, first, second, nullptr, 1), STEREO_PAIR);
    // 5 pixels at ratio 50 and 10 at ratio 100. The check below allows one more, as BlockShift
    // finds whole pixels only.
    const int bound = kW * ratio / 3200;
    int moved = 0, blocks = 0;
    double top = 0, bottom = 0, sum = 0;
    const int cols = kW / 16, rows = kH / 16;
    for (int by = 0; by < rows; ++by)
      for (int bx = 1; bx < cols - 2; ++bx) {  // away from the replicated right edge
        const int s = BlockShift(first, second, bx, by);
        EXPECT_LE(s, bound + 1);
        moved += s > 0;
        ++blocks;
        sum += s;
        // The top and bottom thirds are four block rows each, so their plain sums can be compared
        // without dividing.
        if (by < rows / 3) top += s;
        if (by >= rows - rows / 3) bottom += s;
      }
    EXPECT_GT(moved, blocks * 8 / 10) << "ratio " << ratio;
    EXPECT_GT(bottom, top * 1.5) << "ratio " << ratio;
    meanAt[k] = sum / blocks;
  }
  // Twice the ratio has to give about twice the mean shift, between 1.6 and 2.4 times.
  EXPECT_NEAR(meanAt[1] / meanAt[0], 2.0, 0.4);
}

TEST_F(StereoLibrary, DepthFollowsAOneFrameChangeOnlyPartway) {
  // A steady scene, then one frame whose top half turns busy (more detail
  // reads as nearer): smoothed over time, the disparity there moves only part
  // of the way that a fresh start on that frame would take it.
  const Planes steady = Texture();
  Planes busy = Texture();
  // A fixed seed gives the same noise on every run. The top six bits of each step, less 32, add
  // between -32 and 31 to a sample.
  uint32_t seed = 3;
  for (int i = 0; i < kW * kH / 2; ++i) {
    seed = seed * 1103515245u + 12345u;
    busy.y[i] = static_cast<uint8_t>(std::clamp(int(busy.y[i]) + int(seed >> 26) - 32, 0, 255));
  }
  // Mean shift over block rows 1 to 5, which are rows 16 to 95 and so lie wholly in the half that
  // turns busy.
  auto topShifts = [&](Planes in, int64_t t) {
    Planes first, second;
    EXPECT_EQ(Pair(in, t, first, second), STEREO_PAIR);
    double sum = 0;
    int n = 0;
    for (int by = 1; by < kH / 32; ++by)
      for (int bx = 1; bx < kW / 16 - 2; ++bx, ++n) sum += BlockShift(first, second, bx, by);
    return sum / n;
  };
  ASSERT_EQ(Library().SetDepthRatio(handle_, 100), 0);
  double settled = 0;
  // Repeating the steady frame lets the smoothed depth come to rest, so that settled is a steady
  // starting point.
  for (int n = 0; n < 10; ++n) settled = topShifts(steady, n);
  const double smoothed = topShifts(busy, 10);
  // Drops the history, so the same busy frame is now measured as the first of a stream.
  ASSERT_EQ(Library().Flush(handle_), 0);
  const double fresh = topShifts(busy, 11);
  // Guards the next check, which means something only if the busy frame really moves the depth.
  ASSERT_GT(fresh - settled, 0.5) << "the busy frame reads as nearer";
  // With settled at 2 and fresh at 4, for example, smoothed has to stay below 3.
  EXPECT_LT(smoothed - settled, 0.5 * (fresh - settled));
}

TEST_F(StereoLibrary, LookAheadHoldsOneFrame) {
  ASSERT_EQ(Library().SetAlgo(handle_, STEREO_ALGO_LOOK_AHEAD), 0);
  // The shifted texture gives b another luma than a, so the first view shows which frame a pair
  // was made from.
  Planes a = Texture(), b = Texture(3), first, second;
  FrameTimeSpan t{};
  EXPECT_EQ(Pair(a, 100, first, second, &t), STEREO_NO_PAIR);
  ASSERT_EQ(Pair(b, 200, first, second, &t), STEREO_PAIR);
  EXPECT_EQ(t.Start, 100);  // the pair of the held frame
  EXPECT_EQ(first.y, a.y);
  ASSERT_EQ(Pair(a, 300, first, second, &t), STEREO_PAIR);
  EXPECT_EQ(t.Start, 200);
  EXPECT_EQ(first.y, b.y);
  // Asked again with no frame added: the end of the stream gives the held
  // frame's pair, and then nothing.
  ASSERT_EQ(Fetch(first, second, &t), STEREO_PAIR);
  EXPECT_EQ(t.Start, 300);
  EXPECT_EQ(t.Stop, 310);
  EXPECT_EQ(first.y, a.y);
  // The drained pair has to be converted like the others, not handed out as two copies of the
  // input.
  EXPECT_NE(second.y, a.y);
  EXPECT_EQ(Fetch(first, second, &t), STEREO_NO_PAIR);
  // The stream goes on after its end as a new one.
  EXPECT_EQ(Pair(b, 400, first, second, &t), STEREO_NO_PAIR);
  ASSERT_EQ(Pair(a, 500, first, second, &t), STEREO_PAIR);
  EXPECT_EQ(t.Start, 400);
  // A flush forgets the held frame.
  ASSERT_EQ(Library().Flush(handle_), 0);
  // Frame 500 was still held before the flush, so a pair here would mean that it survived.
  EXPECT_EQ(Fetch(first, second, &t), STEREO_NO_PAIR);
  EXPECT_EQ(Pair(b, 600, first, second, &t), STEREO_NO_PAIR);
}

TEST_F(StereoLibrary, AlgorithmsWithoutLookAheadHoldNothingAtTheEnd) {
  for (const int32_t algorithm : {STEREO_ALGO_DEPTH_CUES, STEREO_ALGO_CONSTANT_SHIFT}) {
    // Both algorithms run on the same handle, so the second also shows that a switch between
    // streams takes effect.
    ASSERT_EQ(Library().SetAlgo(handle_, algorithm), 0);
    Planes in = Texture(), first, second;
    FrameTimeSpan t{};
    ASSERT_EQ(Pair(in, 100, first, second, &t), STEREO_PAIR) << algorithm;
    // The pair came at once with its frame, which leaves nothing to give at the end.
    EXPECT_EQ(Fetch(first, second, &t), STEREO_NO_PAIR) << algorithm;
  }
}

TEST(StereoLibraryHandles, AreIdsThatRefuseBadAndStaleUse) {
  const Plenar& lib = Library();
  int32_t a = 0, b = 0;
  ASSERT_EQ(lib.Init(&a, ""), 0);
  ASSERT_EQ(lib.Init(&b, ""), 0);
  EXPECT_NE(a, b);
  EXPECT_GT(a, 0);
  EXPECT_GT(b, 0);
  // In turn: an empty width, an odd width, an odd height, a pitch below the width, and a width of
  // 32768.
  const struct {
    int32_t w, h, pitch;
  } bad[] = {{0, 32, 0}, {63, 32, 64}, {64, 31, 64}, {64, 32, 32}, {1 << 15, 32, 1 << 15}};
  for (const auto& s : bad) EXPECT_EQ(lib.SetInfo(a, StereoSourceInfo{8, s.w, s.h, s.pitch, {}}), -1) << s.w;
  Planes p;
  FrameTimeSpan stamp{}, *record = &stamp;
  // Also shows that none of the refused sizes above was kept.
  EXPECT_EQ(lib.AddFrame(a, p.p, p.pitch, &record, 1), -1);  // not told of a picture size
  // Release sets the caller's handle to 0, so the old id is saved first for the stale calls below.
  const int32_t released = a;
  EXPECT_EQ(lib.Release(&a), 0);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(lib.SetDepthRatio(released, 50), -1);
  // Its slot taken again: the old handle still names nothing.
  int32_t c = 0;
  ASSERT_EQ(lib.Init(&c, ""), 0);
  EXPECT_NE(c, released);
  EXPECT_EQ(lib.SetDepthRatio(released, 50), -1);
  EXPECT_EQ(lib.SetDepthRatio(c, 50), 0);
  EXPECT_EQ(lib.Release(&c), 0);
  EXPECT_EQ(lib.Release(&b), 0);
  // With nowhere to write the handle, the start is refused.
  EXPECT_EQ(lib.Init(nullptr, ""), -1);
}

}  // namespace
