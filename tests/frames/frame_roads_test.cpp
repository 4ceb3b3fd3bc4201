// The add-frame and get-frame roads as a host sees them, with fake strategies
// that write checkable pictures in place of the real filters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chain/scoped_machine.h"
#include "platform/thread.h"
#include "frames/frame_fakes.h"
#include "frames/frame_helpers.h"

namespace zvframes {
namespace {

constexpr uint32_t W = 128, H = 64;

// The host's release callback answers this.
int32_t g_release = 0;

Script Filter(uint32_t planes, uint8_t delta) {
  Script s;
  s.What = Kind::Filter;
  s.OutputPlanes = planes;
  s.Delta = delta;
  return s;
}

// One strategy in the chain that nobody switches on, so that the chain is
// not empty.
std::map<uint32_t, Script> Idle() { return {{METHOD_DENOISE_TEMPORAL, Filter(3, 10)}}; }

Script Holding(Kind kind, uint32_t delay = 0, uint8_t delta = 0) {
  Script s;
  s.What = kind;
  s.Delay = delay;
  s.Delta = delta;
  return s;
}

Script Scripted(Kind kind, uint32_t planes, std::vector<std::vector<int32_t>> results) {
  Script s;
  s.What = kind;
  s.OutputPlanes = planes;
  s.Results.assign(results.begin(), results.end());
  return s;
}

// Every byte of plane a equals f(byte of b at the same place) over w x h.
template <typename F>
::testing::AssertionResult PlaneIs(const uint8_t* a, uint32_t pa, const uint8_t* b, uint32_t pb,
                                   uint32_t w, uint32_t h, F f) {
  for (uint32_t r = 0; r < h; ++r) {
    for (uint32_t c = 0; c < w; ++c) {
      const uint8_t want = f(b[size_t{r} * pb + c]);
      if (a[size_t{r} * pa + c] != want) {
        return ::testing::AssertionFailure()
               << "at row " << r << " column " << c << ": " << int(a[size_t{r} * pa + c])
               << ", want " << int(want);
      }
    }
  }
  return ::testing::AssertionSuccess();
}

auto Plus(int d) {
  return [d](uint8_t v) { return static_cast<uint8_t>(v + d); };
}

class FrameRoads : public ::testing::Test {
 protected:
  zvtest::ScopedMachine machine_{zvtest::NormalMachine(8)};
};

TEST_F(FrameRoads, BeforeAnySetParamTheFrameIsStoredAndCopiedBack) {
  ScopedFakes fakes(Idle());
  Engine e;
  ASSERT_EQ(e.Init(Planar(W, H), Planar(W, H)), RESULT_OK);
  HostPicture in(Planar(W, H)), out(Planar(W, H));
  in.Randomise(1);
  PlaneSet ip = in.Planes(), op = out.Planes();
  EXPECT_EQ(e->AddFrame(&ip, 100, 200), RESULT_QUEUED);
  int64_t start = 7, stop = 8;
  EXPECT_EQ(e->GetFrame(&op, &start, &stop), RESULT_FAILED);
  EXPECT_TRUE(PlaneIs(out.Y.data(), W, in.Y.data(), W, W, H, Plus(0)));
  EXPECT_TRUE(PlaneIs(out.V.data(), W / 2, in.V.data(), W / 2, W / 2, H / 2, Plus(0)));
  EXPECT_EQ(start, 7);  // no strategy ran: the host's times stay
  EXPECT_EQ(stop, 8);
  EXPECT_EQ(e->GetFrame(&op, &start, &stop), RESULT_NEED_INPUT);
}

// Without a scaler the picture keeps the source size: only the area that fits
// is copied and a larger destination is cleared around it.
TEST_F(FrameRoads, CopyBackOfAnotherSizeStaysInsideTheDestination) {
  struct Case {
    uint32_t w, h;
  };
  for (Case c : {Case{96, 48}, Case{160, 80}, Case{96, 80}}) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    ScopedFakes fakes(Idle());
    Engine e;
    ASSERT_EQ(e.Init(Planar(W, H), Planar(c.w, c.h)), RESULT_OK);
    HostPicture in(Planar(W, H)), out(Planar(c.w, c.h), 0xEE);
    in.Randomise(2);
    PlaneSet ip = in.Planes(), op = out.Planes();
    ASSERT_EQ(e->AddFrame(&ip, 0, 1), RESULT_QUEUED);
    EXPECT_EQ(e->GetFrame(&op, nullptr, nullptr), RESULT_FAILED);
    EXPECT_TRUE(out.GuardsIntact());
    const uint32_t fw = std::min(W, c.w), fh = std::min(H, c.h);
    EXPECT_TRUE(PlaneIs(out.Y.data(), c.w, in.Y.data(), W, fw, fh, Plus(0)));
    EXPECT_TRUE(PlaneIs(out.U.data(), c.w / 2, in.U.data(), W / 2, fw / 2, fh / 2, Plus(0)));
    for (uint32_t r = 0; r < c.h; ++r) {
      for (uint32_t x = 0; x < c.w; ++x) {
        if (r < fh && x < fw) continue;
        ASSERT_EQ(out.Y.data()[r * c.w + x], 0) << r << "," << x;
        if (r < c.h / 2 && x < c.w / 2 && (r >= fh / 2 || x >= fw / 2)) {
          ASSERT_EQ(out.V.data()[r * (c.w / 2) + x], 128) << r << "," << x;
        }
      }
    }
  }
}

TEST_F(FrameRoads, UninitialisedTooSmallOrEmptyAnswersAsTheRoadsSay) {
  ScopedFakes fakes(Idle());
  HostPicture pic(Planar(W, H));
  PlaneSet p = pic.Planes();
  {
    Engine e;
    EXPECT_EQ(e->AddFrame(&p, 0, 1), RESULT_INVALID_ARG);  // before Init, yet pending
    EXPECT_EQ(e->GetFrame(&p, nullptr, nullptr), RESULT_INVALID_ARG);
    ASSERT_EQ(e.Init(Planar(W, H), Planar(W, H)), RESULT_OK);
    EXPECT_EQ(e->GetFrame(&p, nullptr, nullptr), RESULT_NEED_INPUT);
    EXPECT_EQ(e->AddFrame(nullptr, 0, 1), RESULT_INVALID_ARG);
  }
  {
    Engine e;  // no strategy at all for a picture narrower than 64
    ASSERT_EQ(e.Init(Planar(62, H), Planar(62, H)), RESULT_OK);
    EXPECT_EQ(e->AddFrame(&p, 0, 1), RESULT_INVALID_ARG);
  }
}

TEST_F(FrameRoads, NullLumaTakesTheDefaultInputIntoTheHostsRecord) {
  ScopedFakes fakes(Idle());
  Engine e;
  ASSERT_EQ(e.Init(Planar(W, H), Planar(W, H)), RESULT_OK);
  PlaneSet empty = {};
  EXPECT_EQ(e->AddFrame(&empty, 0, 1), RESULT_INVALID_ARG);

  HostPicture pic(Planar(W, H));
  pic.Randomise(3);
  PlaneSet def = pic.Planes();
  def.Aux[0] = 11;
  def.Aux[4] = 44;
  ASSERT_EQ(e->Control(CONTROL_SET_DEFAULT_INPUT, &def, nullptr), RESULT_OK);
  PlaneSet in = {};
  EXPECT_EQ(e->AddFrame(&in, 0, 1), RESULT_QUEUED);
  EXPECT_EQ(in.Y, def.Y);
  EXPECT_EQ(in.V, def.V);
  EXPECT_EQ(in.Aux[4], 44u);
  HostPicture out(Planar(W, H));
  PlaneSet op = out.Planes();
  EXPECT_EQ(e->GetFrame(&op, nullptr, nullptr), RESULT_FAILED);
  EXPECT_TRUE(PlaneIs(out.Y.data(), W, pic.Y.data(), W, W, H, Plus(0)));
}

// Deblocking works in place on the add-frame road; the motion denoiser is the
// split point and gets the host's chroma; the sharpener runs last and gets
// the host's luma. Nothing is copied back.
TEST_F(FrameRoads, HostPlanesAreLentToTheStrategiesThatWriteThemLast) {
  ScopedFakes fakes({{METHOD_DEBLOCK, Filter(0, 1)},
                     {METHOD_DENOISE_TEMPORAL, Filter(3, 10)},
                     {METHOD_SHARPEN_ADAPTIVE, Filter(OUTPUT_PLANE_LUMA, 100)}});
  Engine e;
  ASSERT_EQ(e.Init(Planar(W, H), Planar(W, H)), RESULT_OK);
  ASSERT_EQ(e.Enable(FEATURE_DEBLOCK), RESULT_OK);
  ASSERT_EQ(e.Enable(FEATURE_DENOISE), RESULT_OK);
  ASSERT_EQ(e.Enable(FEATURE_SHARPEN), RESULT_OK);

  HostPicture in(Planar(W, H)), original(Planar(W, H)), out(Planar(W, H));
  in.Randomise(4);
  original.Randomise(4);
  PlaneSet ip = in.Planes(), op = out.Planes();
  ASSERT_EQ(e->AddFrame(&ip, 10, 20), RESULT_OK);
  int64_t start = 0, stop = 0;
  ASSERT_EQ(e->GetFrame(&op, &start, &stop), RESULT_OK);

  FakeStrategy* deblock = ScopedFakes::Get(METHOD_DEBLOCK);
  FakeStrategy* denoise = ScopedFakes::Get(METHOD_DENOISE_TEMPORAL);
  FakeStrategy* sharpen = ScopedFakes::Get(METHOD_SHARPEN_ADAPTIVE);
  ASSERT_TRUE(deblock && denoise && sharpen);
  ASSERT_EQ(denoise->Calls.size(), 1u);
  EXPECT_EQ(deblock->Calls[0].LentY, nullptr);
  EXPECT_EQ(deblock->Calls[0].LentU, nullptr);
  EXPECT_EQ(denoise->Calls[0].LentY, nullptr);
  EXPECT_EQ(denoise->Calls[0].LentU, op.U);
  EXPECT_EQ(denoise->Calls[0].LentV, op.V);
  EXPECT_EQ(sharpen->Calls[0].LentY, op.Y);
  EXPECT_EQ(sharpen->Calls[0].LentU, nullptr);

  // The in-place deblocker is first in this chain, so it works on a copy of
  // the input luma and the host's input stays as it was.
  EXPECT_TRUE(PlaneIs(in.Y.data(), W, original.Y.data(), W, W, H, Plus(0)));
  EXPECT_TRUE(PlaneIs(out.Y.data(), W, original.Y.data(), W, W, H, Plus(111)));
  EXPECT_TRUE(PlaneIs(out.U.data(), W / 2, original.U.data(), W / 2, W / 2, H / 2, Plus(10)));
  EXPECT_TRUE(PlaneIs(out.V.data(), W / 2, original.V.data(), W / 2, W / 2, H / 2, Plus(10)));
  EXPECT_EQ(start, 10);
  EXPECT_EQ(stop, 20);
}

TEST_F(FrameRoads, OwnOutputIsLentWithItsSizeUnlessAPlaneIsCopiedBack) {
  struct Case {
    const char* name;
    bool sharpenOnly;  // then the chroma has to be copied back
  };
  for (Case c : {Case{"all planes lent", false}, Case{"chroma copied", true}}) {
    SCOPED_TRACE(c.name);
    std::map<uint32_t, Script> scripts = {{METHOD_SHARPEN_ADAPTIVE, Filter(OUTPUT_PLANE_LUMA, 3)}};
    if (!c.sharpenOnly) scripts[METHOD_DENOISE_TEMPORAL] = Filter(3, 5);
    ScopedFakes fakes(scripts);
    Engine e;
    const uint32_t pitch = W + 64;
    ASSERT_EQ(e.Init(Planar(W, H), Planar(W, H, pitch)), RESULT_OK);
    ASSERT_EQ(e.Enable(FEATURE_SHARPEN), RESULT_OK);
    if (!c.sharpenOnly) {
      ASSERT_EQ(e.Enable(FEATURE_DENOISE), RESULT_OK);
    }
    PlaneSet def = {};
    for (uint32_t i = 0; i < 5; ++i) def.Aux[i] = 100 + i;
    ASSERT_EQ(e->Control(CONTROL_SET_DEFAULT_INPUT, &def, nullptr), RESULT_OK);

    HostPicture in(Planar(W, H));
    in.Randomise(5);
    for (int frame = 0; frame < 2; ++frame) {
      PlaneSet ip = in.Planes(), op = {};
      op.Aux[2] = 999;
      ASSERT_EQ(e->AddFrame(&ip, 0, 1), RESULT_QUEUED);
      ASSERT_EQ(e->GetFrame(&op, nullptr, nullptr), RESULT_OK);
      ASSERT_NE(op.Y, nullptr);
      EXPECT_EQ(op.U, op.Y + size_t{pitch} * H);
      EXPECT_EQ(op.V, op.U + size_t{pitch} * H / 4);
      if (c.sharpenOnly) {
        for (uint32_t a : op.Aux) EXPECT_EQ(a, 0u);
      } else {
        EXPECT_EQ(op.Aux[0], pitch * H * 3 / 2);
        for (uint32_t i = 1; i < 5; ++i) EXPECT_EQ(op.Aux[i], 100 + i);
      }
      const int chroma = c.sharpenOnly ? 0 : 5;
      EXPECT_TRUE(PlaneIs(op.Y, pitch, in.Y.data(), W, W, H, Plus(3 + chroma)));
      EXPECT_TRUE(PlaneIs(op.U, pitch / 2, in.U.data(), W / 2, W / 2, H / 2, Plus(chroma)));
    }
  }
}

struct MergeCase {
  const char* name;
  uint32_t method;  // the strategy at the split point
  std::vector<int32_t> results;
  int32_t want;
};

// The get-frame road's merge of four workers' results.
TEST_F(FrameRoads, GetFrameMergesWorkerResultsByTheStrategysRule) {
  const std::vector<MergeCase> cases = {
      {"all done", METHOD_DENOISE_TEMPORAL, {0, 0, 0, 0}, RESULT_OK},
      {"last worker stands", METHOD_DENOISE_TEMPORAL, {5, 0, 0, 0}, RESULT_OK},
      {"last worker's 5", METHOD_DENOISE_TEMPORAL, {0, 0, 0, 5}, RESULT_MORE_OUTPUT},
      {"an earlier failure wins", METHOD_DENOISE_TEMPORAL, {-1, 0, 0, 0}, RESULT_FAILED},
      {"first failure in worker order", METHOD_DENOISE_TEMPORAL, {0, -3, 0, -4}, RESULT_NO_MEMORY},
      {"temporal: largest", METHOD_FRAME_RATE_UP, {5, 0, 0, 0}, RESULT_MORE_OUTPUT},
      {"temporal: hold back", METHOD_FRAME_RATE_UP, {1, 0, 0, 0}, RESULT_NEED_INPUT},
      {"temporal: failure wins", METHOD_FRAME_RATE_UP, {5, 0, -3, 0}, RESULT_NO_MEMORY},
      {"temporal: later failure", METHOD_FRAME_RATE_UP, {-4, 0, -3, 0}, RESULT_NO_MEMORY},
  };
  for (const MergeCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedFakes fakes({{c.method, Scripted(Kind::Filter, 3, {c.results})}});
    Engine e(4);
    ASSERT_EQ(e.Init(Planar(W, H), Planar(W, H)), RESULT_OK);
    ASSERT_EQ(e.Enable(c.method == METHOD_FRAME_RATE_UP ? FEATURE_FRAME_RATE_UP : FEATURE_DENOISE),
              RESULT_OK);
    HostPicture in(Planar(W, H)), out(Planar(W, H));
    PlaneSet ip = in.Planes(), op = out.Planes();
    ASSERT_EQ(e->AddFrame(&ip, 0, 1), RESULT_QUEUED);
    EXPECT_EQ(e->GetFrame(&op, nullptr, nullptr), c.want);
    // Whatever the last call answered, the workers are idle: the next frame
    // runs through.
    ASSERT_EQ(e->AddFrame(&ip, 0, 1), RESULT_QUEUED);
    EXPECT_EQ(e->GetFrame(&op, nullptr, nullptr), RESULT_OK);
  }
}

// The add-frame road: the first failure in worker order, else the largest
// result; a 5 before the split point is not passed on; a 1 holds the frame.
TEST_F(FrameRoads, AddFrameMergesWorkerResultsAndHoldsBack) {
  const std::vector<MergeCase> cases = {
      {"done", METHOD_DEBLOCK, {0, 0, 0, 0}, RESULT_OK},
      {"a 5 is not passed on", METHOD_DEBLOCK, {0, 0, 5, 0}, RESULT_OK},
      {"held back", METHOD_DEBLOCK, {0, 1, 0, 0}, RESULT_NEED_INPUT},
      {"first failure", METHOD_DEBLOCK, {0, -4, 1, -1}, RESULT_UNSUPPORTED},
  };
  for (const MergeCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedFakes fakes({{METHOD_DEBLOCK, Scripted(Kind::Filter, 0, {c.results})},
                       {METHOD_DENOISE_TEMPORAL, Filter(3, 1)}});
    Engine e(4);
    ASSERT_EQ(e.Init(Planar(W, H), Planar(W, H)), RESULT_OK);
    ASSERT_EQ(e.Enable(FEATURE_DEBLOCK), RESULT_OK);
    ASSERT_EQ(e.Enable(FEATURE_DENOISE), RESULT_OK);
    HostPicture in(Planar(W, H)), out(Planar(W, H));
    PlaneSet ip = in.Planes(), op = out.Planes();
    EXPECT_EQ(e->AddFrame(&ip, 0, 1), c.want);
    // Pending in every case; a frame that never left the add-frame road
    // reaches the denoiser without a picture.
    EXPECT_EQ(e->GetFrame(&op, nullptr, nullptr),
              c.want == RESULT_OK ? RESULT_OK : RESULT_INVALID_ARG);
    ASSERT_EQ(e->AddFrame(&ip, 0, 1), RESULT_OK);
    EXPECT_EQ(e->GetFrame(&op, nullptr, nullptr), RESULT_OK);
  }
}

// A strategy without an input picture (-2) is passed over; the next one runs
// on the unchanged source. If it was the last to run, the call fails with -2.
TEST_F(FrameRoads, NoInputIsPassedOver) {
  ScopedFakes fakes({{METHOD_DENOISE_TEMPORAL, Scripted(Kind::Filter, 3, {{-2}, {0}})},
                     {METHOD_SHARPEN_ADAPTIVE, Scripted(Kind::Filter, 1, {{0}, {-2}})}});
  Engine e;
  ASSERT_EQ(e.Init(Planar(W, H), Planar(W, H)), RESULT_OK);
  ASSERT_EQ(e.Enable(FEATURE_DENOISE), RESULT_OK);
  ASSERT_EQ(e.Enable(FEATURE_SHARPEN), RESULT_OK);
  HostPicture in(Planar(W, H)), out(Planar(W, H));
  PlaneSet ip = in.Planes(), op = out.Planes();
  ASSERT_EQ(e->AddFrame(&ip, 0, 1), RESULT_QUEUED);
  EXPECT_EQ(e->GetFrame(&op, nullptr, nullptr), RESULT_OK);
  EXPECT_EQ(ScopedFakes::Get(METHOD_SHARPEN_ADAPTIVE)->Calls.size(), 1u);
  ASSERT_EQ(e->AddFrame(&ip, 0, 1), RESULT_QUEUED);
  EXPECT_EQ(e->GetFrame(&op, nullptr, nullptr), RESULT_INVALID_ARG);
}

// The stabiliser holds two frames back, then delivers them in order with
// their own times; the drain gives up the held frames one per call.
TEST_F(FrameRoads, HoldBackAndDrain) {
  ScopedFakes fakes({{METHOD_STABILIZE, Holding(Kind::Stabiliser, 2)}});
  Engine e;
  ASSERT_EQ(e.Init(Planar(W, H), Planar(W, H)), RESULT_OK);
  int64_t start = TIMESTAMP_FLUSH, stop = 0;
  HostPicture out(Planar(W, H));
  PlaneSet op = out.Planes();
  EXPECT_EQ(e->GetFrame(&op, &start, &stop), RESULT_FAILED);  // nothing runs yet
  ASSERT_EQ(e.Enable(FEATURE_STABILIZE), RESULT_OK);

  std::vector<HostPicture> frames;
  for (int i = 0; i < 5; ++i) {
    frames.emplace_back(Planar(W, H));
    frames.back().Randomise(10 + i);
  }
  const std::vector<int32_t> want = {1, 1, 0, 0, 0};
  for (int i = 0; i < 5; ++i) {
    PlaneSet ip = frames[i].Planes();
    ASSERT_EQ(e->AddFrame(&ip, 1000 * i, 1000 * i + 500), RESULT_QUEUED);
    start = 1000 * i;
    ASSERT_EQ(e->GetFrame(&op, &start, &stop), want[i]) << i;
    if (want[i] == 0) {
      EXPECT_EQ(start, 1000 * (i - 2));
      EXPECT_EQ(stop, 1000 * (i - 2) + 500);
      EXPECT_TRUE(PlaneIs(out.Y.data(), W, frames[i - 2].Y.data(), W, W, H, Plus(0)));
    }
  }
  for (int i = 3; i < 5; ++i) {
    start = TIMESTAMP_FLUSH;
    ASSERT_EQ(e->GetFrame(&op, &start, &stop), RESULT_OK) << i;
    EXPECT_EQ(start, 1000 * i);
    EXPECT_TRUE(PlaneIs(out.U.data(), W / 2, frames[i].U.data(), W / 2, W / 2, H / 2, Plus(0)));
  }
  start = TIMESTAMP_FLUSH;
  EXPECT_EQ(e->GetFrame(&op, &start, &stop), RESULT_FAILED);
  const Seen& drain = ScopedFakes::Get(METHOD_STABILIZE)->Calls.back();
  EXPECT_FALSE(drain.SourceHasPicture);
  EXPECT_EQ(drain.DstStart, TIMESTAMP_FLUSH);
  start = TIMESTAMP_FLUSH + 1;  // an ordinary request: nothing pending
  EXPECT_EQ(e->GetFrame(&op, &start, &stop), RESULT_NEED_INPUT);
}

// A second frame added without a GetFrame replaces the first even when a
// strategy before the split point holds it back: the first, whose planes the
// second one's run may already have overwritten, is never finished.
TEST_F(FrameRoads, HeldBackSecondFrameLeavesNoPictureToFinish) {
  ScopedFakes fakes({{METHOD_DEBLOCK, Scripted(Kind::Filter, 3, {{0}, {1}})},
                     {METHOD_SHARPEN_ADAPTIVE, Filter(3, 5)}});
  Engine e;
  ASSERT_EQ(e.Init(Planar(W, H), Planar(W, H)), RESULT_OK);
  ASSERT_EQ(e.Enable(FEATURE_DEBLOCK), RESULT_OK);
  ASSERT_EQ(e.Enable(FEATURE_SHARPEN), RESULT_OK);
  HostPicture a(Planar(W, H), 10), b(Planar(W, H), 20), out(Planar(W, H));
  PlaneSet ap = a.Planes(), bp = b.Planes(), op = out.Planes();
  ASSERT_EQ(e->AddFrame(&ap, 0, 1), RESULT_OK);
  ASSERT_EQ(e->AddFrame(&bp, 2, 3), RESULT_NEED_INPUT);
  EXPECT_EQ(e->GetFrame(&op, nullptr, nullptr), RESULT_INVALID_ARG);
  EXPECT_FALSE(ScopedFakes::Get(METHOD_SHARPEN_ADAPTIVE)->Calls.back().SourceHasPicture);
}

// A drain right after a frame was held back before the split point runs every
// active strategy from the first slot: the packed destination goes to the
// output converter, which writes it last, and not to the stabiliser.
TEST_F(FrameRoads, DrainAfterHoldBackDeliversThroughTheOutputConverter) {
  ScopedFakes fakes({{METHOD_STABILIZE, Holding(Kind::Stabiliser, 1)}});
  Engine e;
  ASSERT_EQ(e.Init(Packed(W, H), Packed(W, H)), RESULT_OK);
  ASSERT_EQ(e.Enable(FEATURE_STABILIZE), RESULT_OK);
  HostPicture in(Packed(W, H)), out(Packed(W, H), 0xEE);
  in.Randomise(40);
  PlaneSet ip = in.Planes(), op = out.Planes();
  ASSERT_EQ(e->AddFrame(&ip, 300, 340), RESULT_NEED_INPUT);
  int64_t start = TIMESTAMP_FLUSH, stop = 0;
  ASSERT_EQ(e->GetFrame(&op, &start, &stop), RESULT_OK);
  EXPECT_EQ(start, 300);
  EXPECT_EQ(ScopedFakes::Get(METHOD_STABILIZE)->Calls.back().LentY, nullptr);
  for (uint32_t r = 0; r < H; ++r) {
    for (uint32_t b = 0; b < 2 * W; b += 2) {
      ASSERT_EQ(out.Y.data()[r * 2 * W + b], in.Y.data()[r * 2 * W + b]) << r << "," << b;
    }
  }
}

// After a 5 the next call without a new frame runs the strategies again on a
// source without a picture, and the frame-rate up-converter delivers what it
// owes, with its own times.
TEST_F(FrameRoads, MoreOutputIsFetchedWithoutNewInput) {
  ScopedFakes fakes({{METHOD_FRAME_RATE_UP, Holding(Kind::FrameRate, 0, 7)}});
  Engine e;
  ASSERT_EQ(e.Init(Planar(W, H), Planar(W, H)), RESULT_OK);
  ASSERT_EQ(e.Enable(FEATURE_FRAME_RATE_UP), RESULT_OK);
  HostPicture in(Planar(W, H)), out(Planar(W, H));
  in.Randomise(20);
  PlaneSet ip = in.Planes(), op = out.Planes();
  ASSERT_EQ(e->AddFrame(&ip, 400, 800), RESULT_QUEUED);
  int64_t start = 400, stop = 0;
  ASSERT_EQ(e->GetFrame(&op, &start, &stop), RESULT_MORE_OUTPUT);
  EXPECT_EQ(start, 400);
  EXPECT_EQ(stop, 800);
  std::fill(out.Y.data(), out.Y.data() + out.Y.size(), 0);
  ASSERT_EQ(e->GetFrame(&op, &start, &stop), RESULT_OK);
  EXPECT_EQ(start, 800);
  EXPECT_EQ(stop, 1200);
  EXPECT_TRUE(PlaneIs(out.Y.data(), W, in.Y.data(), W, W, H, Plus(7)));
  const std::vector<Seen>& calls = ScopedFakes::Get(METHOD_FRAME_RATE_UP)->Calls;
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_FALSE(calls[1].SourceHasPicture);
  EXPECT_EQ(calls[1].LentY, op.Y);
  EXPECT_EQ(e->GetFrame(&op, &start, &stop), RESULT_NEED_INPUT);
}

struct CallbackState {
  int32_t releaseResult = 0;
  int64_t seenStart = 0;
  bool sideInfoZeroed = false;
};

int32_t RecordingCallback(uint32_t event, void* a, void* b, void* user) {
  CallbackState* state = static_cast<CallbackState*>(user);
  if (event == CALLBACK_GET_SIDE_INFO) {
    g_log.push_back("get");
    state->seenStart = *static_cast<int64_t*>(a);
    const uint8_t* info = static_cast<const uint8_t*>(b);
    state->sideInfoZeroed = std::all_of(info, info + sizeof(FrameSideInfo), [](uint8_t v) { return v == 0; });
    std::memset(b, 0xFF, sizeof(FrameSideInfo));  // the next frame must see it zeroed again
    return 123;
  }
  if (event == CALLBACK_RELEASE_SIDE_INFO) {
    g_log.push_back(b == nullptr && user == nullptr ? "release" : "release with arguments");
    return g_release;
  }
  return 0;
}

TEST_F(FrameRoads, CallbackOrderAndTheReleaseResult) {
  ScopedFakes fakes({{METHOD_DEBLOCK, Filter(0, 1)}, {METHOD_DENOISE_TEMPORAL, Filter(3, 1)}});
  Engine e;
  ASSERT_EQ(e.Init(Planar(W, H), Planar(W, H)), RESULT_OK);
  ASSERT_EQ(e.Enable(FEATURE_DEBLOCK), RESULT_OK);
  ASSERT_EQ(e.Enable(FEATURE_DENOISE), RESULT_OK);
  CallbackState state;
  CallbackRecord cb = {&RecordingCallback, &state};
  ASSERT_EQ(e->Control(CONTROL_SET_CALLBACK, &cb, nullptr), RESULT_OK);

  HostPicture in(Planar(W, H)), out(Planar(W, H));
  PlaneSet ip = in.Planes(), op = out.Planes();
  for (int frame = 0; frame < 2; ++frame) {
    g_log.clear();
    g_release = 7;
    EXPECT_EQ(e->AddFrame(&ip, 55 + frame, 60), RESULT_OK);  // release not sent on success
    EXPECT_EQ(e->GetFrame(&op, nullptr, nullptr), 7);
    EXPECT_EQ(state.seenStart, 55 + frame);
    EXPECT_TRUE(state.sideInfoZeroed);
    // The first frame configures the chain (the denoiser asks for the worker
    // count) before the host is asked for side information.
    std::vector<std::string> want = {"get", "notify 2 16", "release"};
    if (frame == 0) want.insert(want.begin(), "notify 16 1");
    EXPECT_EQ(g_log, want);
  }
  // A failing call hands the host what the release callback returns, 0 too.
  g_release = 0;
  EXPECT_EQ(e->AddFrame(nullptr, 0, 1), 0);
  g_release = -9;
  EXPECT_EQ(e->GetFrame(nullptr, nullptr, nullptr), -9);

  // Without a user value nothing is called, but the strategies still get
  // the side information while the function is set.
  cb.User = nullptr;
  ASSERT_EQ(e->Control(CONTROL_SET_CALLBACK, &cb, nullptr), RESULT_OK);
  g_log.clear();
  EXPECT_EQ(e->AddFrame(&ip, 0, 1), RESULT_OK);
  EXPECT_EQ(e->GetFrame(&op, nullptr, nullptr), RESULT_OK);
  EXPECT_EQ(g_log, std::vector<std::string>{"notify 2 16"});
}

// A source-size stabiliser in a down-scaling chain is never lent the smaller
// destination's planes, not even on a drain, which starts at the first slot.
TEST_F(FrameRoads, OnlyDestinationSizedOutputIsLent) {
  const uint32_t SW = 256, SH = 128;
  ScopedFakes fakes({{METHOD_STABILIZE, Holding(Kind::Stabiliser, 1)},
                     {METHOD_RESIZE, Holding(Kind::Scaler)}});
  Engine e;
  ASSERT_EQ(e.Init(Planar(SW, SH), Planar(W, H)), RESULT_OK);
  ASSERT_EQ(e.Enable(FEATURE_STABILIZE), RESULT_OK);
  ASSERT_EQ(e.Enable(FEATURE_RESIZE), RESULT_OK);
  HostPicture in(Planar(SW, SH)), out(Planar(W, H));
  in.Randomise(30);
  PlaneSet ip = in.Planes(), op = out.Planes();
  // The stabiliser runs before the split point and holds the frame back.
  ASSERT_EQ(e->AddFrame(&ip, 0, 1), RESULT_NEED_INPUT);
  ASSERT_EQ(e->GetFrame(&op, nullptr, nullptr), RESULT_INVALID_ARG);
  int64_t start = TIMESTAMP_FLUSH;
  ASSERT_EQ(e->GetFrame(&op, &start, nullptr), RESULT_OK);
  EXPECT_TRUE(out.GuardsIntact());
  EXPECT_EQ(ScopedFakes::Get(METHOD_STABILIZE)->Calls.back().LentU, nullptr);
  const Seen& scaled = ScopedFakes::Get(METHOD_RESIZE)->Calls.back();
  EXPECT_EQ(scaled.LentY, op.Y);
  EXPECT_EQ(scaled.LentU, op.U);
  for (uint32_t r = 0; r < H; ++r) {
    for (uint32_t c = 0; c < W; ++c) ASSERT_EQ(out.Y.data()[r * W + c], in.Y.data()[2 * r * SW + 2 * c]);
  }
}

// The split view beside the stabilised picture on a 1920-wide frame: the
// unprocessed source, a black separator, and the processed picture.
// In split mode 2 the planes that were not lent (a stabiliser that writes
// its own output) are copied back before the view is drawn over them.
TEST_F(FrameRoads, SplitViewColumns) {
  constexpr uint32_t SW = 1920, SH = 32;
  constexpr int kProcessed = 50;
  struct Case {
    uint32_t mode, planes;  // planes: what the stabiliser says it writes
  };
  for (Case c : {Case{SPLIT_HALF, 3}, Case{SPLIT_HALF, 0}, Case{SPLIT_SIDE_BY_SIDE, 3}}) {
    const uint32_t mode = c.mode;
    SCOPED_TRACE(std::to_string(mode) + (c.planes ? ", lent" : ", own output"));
    Script stabiliser = Holding(Kind::Stabiliser, 0, kProcessed);
    stabiliser.OutputPlanes = c.planes;
    ScopedFakes fakes({{METHOD_STABILIZE, stabiliser}});
    Engine e;
    ASSERT_EQ(e.Init(Planar(SW, SH), Planar(SW, SH)), RESULT_OK);
    ASSERT_EQ(e.Enable(FEATURE_STABILIZE), RESULT_OK);
    ASSERT_EQ(e.SetSplitMode(mode), RESULT_OK);
    HostPicture in(Planar(SW, SH)), out(Planar(SW, SH));
    auto srcLuma = [](uint32_t r, uint32_t c) { return static_cast<uint8_t>(c * 7 + r); };
    auto srcChroma = [](uint32_t r, uint32_t c) { return static_cast<uint8_t>(c * 3 + r + 1); };
    for (uint32_t r = 0; r < SH; ++r) {
      for (uint32_t c = 0; c < SW; ++c) in.Y.data()[r * SW + c] = srcLuma(r, c);
    }
    for (uint32_t r = 0; r < SH / 2; ++r) {
      for (uint32_t c = 0; c < SW / 2; ++c) {
        in.U.data()[r * SW / 2 + c] = in.V.data()[r * SW / 2 + c] = srcChroma(r, c);
      }
    }
    PlaneSet ip = in.Planes(), op = out.Planes();
    op.Aux[0] = 5;
    ASSERT_EQ(e->AddFrame(&ip, 0, 1), RESULT_QUEUED);
    ASSERT_EQ(e->GetFrame(&op, nullptr, nullptr), RESULT_OK);
    EXPECT_EQ(op.Aux[0], 0u);
    const Seen& call = ScopedFakes::Get(METHOD_STABILIZE)->Calls.back();
    EXPECT_EQ(call.LentY != nullptr, mode == SPLIT_HALF && c.planes != 0);

    // Source column, or -1 for the separator, of each output column, and
    // whether it shows the processed picture.
    auto lumaFrom = [&](uint32_t c, bool* processed) -> int {
      *processed = c >= 962;
      if (c >= 958 && c < 962) return -1;
      if (mode == SPLIT_HALF) return c;
      return c < 958 ? c + 478 : c - 962 + 510;
    };
    auto chromaFrom = [&](uint32_t c, bool* processed) -> int {
      *processed = c >= 481;
      if (c == 479 || c == 480) return -1;
      if (mode == SPLIT_HALF) return c;
      return c < 479 ? c + 239 : c - 481 + 255;
    };
    for (uint32_t r = 0; r < SH; ++r) {
      for (uint32_t c = 0; c < SW; ++c) {
        bool processed;
        const int from = lumaFrom(c, &processed);
        const uint8_t want = from < 0 ? 0 : static_cast<uint8_t>(srcLuma(r, from) + (processed ? kProcessed : 0));
        ASSERT_EQ(out.Y.data()[r * SW + c], want) << "luma row " << r << " column " << c;
      }
    }
    for (uint32_t r = 0; r < SH / 2; ++r) {
      for (uint32_t c = 0; c < SW / 2; ++c) {
        bool processed;
        const int from = chromaFrom(c, &processed);
        const uint8_t want =
            from < 0 ? 0x80 : static_cast<uint8_t>(srcChroma(r, from) + (processed ? kProcessed : 0));
        ASSERT_EQ(out.U.data()[r * SW / 2 + c], want) << "chroma row " << r << " column " << c;
        ASSERT_EQ(out.V.data()[r * SW / 2 + c], want) << "chroma row " << r << " column " << c;
      }
    }
  }
}

// On a narrow picture the side-by-side table reaches past the row end; the
// view stops at the last column of the source and leaves the rest alone.
TEST_F(FrameRoads, SideBySideViewOfANarrowPictureStaysInItsRows) {
  constexpr uint32_t SW = 64, SH = 32;
  ScopedFakes fakes({{METHOD_STABILIZE, Holding(Kind::Stabiliser, 0, 1)}});
  Engine e;
  ASSERT_EQ(e.Init(Planar(SW, SH), Planar(SW, SH)), RESULT_OK);
  ASSERT_EQ(e.Enable(FEATURE_STABILIZE), RESULT_OK);
  ASSERT_EQ(e.SetSplitMode(SPLIT_SIDE_BY_SIDE), RESULT_OK);
  HostPicture in(Planar(SW, SH), 10), out(Planar(SW, SH), 0xEE);
  PlaneSet ip = in.Planes(), op = out.Planes();
  ASSERT_EQ(e->AddFrame(&ip, 0, 1), RESULT_QUEUED);
  ASSERT_EQ(e->GetFrame(&op, nullptr, nullptr), RESULT_OK);
  EXPECT_TRUE(out.GuardsIntact());
  // Source side 14-43 to 0-29, separator 30-33, processed 46-63 to 34-51.
  for (uint32_t c = 0; c < SW; ++c) {
    const uint8_t want = c < 30 ? 10 : c < 34 ? 0 : c < 52 ? 11 : 0xEE;
    ASSERT_EQ(out.Y.data()[(SH - 1) * SW + c], want) << c;
  }
}

// A packed source has no chroma planes: before the first configuration the
// stored frame is copied back without reading whatever the host left in its
// input record's U and V.
TEST_F(FrameRoads, PackedSourceBeforeTheFirstConfigurationHasNoChromaToRead) {
  ScopedFakes fakes(Idle());
  Engine e;
  ASSERT_EQ(e.Init(Packed(W, H), Planar(W, H)), RESULT_OK);
  HostPicture in(Packed(W, H)), out(Planar(W, H), 0xEE);
  in.Randomise(50);
  GuardedPlane u(16, 1, 0x77), v(16, 1, 0x77);
  PlaneSet ip = in.Planes(), op = out.Planes();
  ip.U = u.data();
  ip.V = v.data();
  ASSERT_EQ(e->AddFrame(&ip, 0, 1), RESULT_QUEUED);
  EXPECT_EQ(e->GetFrame(&op, nullptr, nullptr), RESULT_FAILED);
  EXPECT_TRUE(out.GuardsIntact());
  for (size_t i = 0; i < out.U.size(); ++i) {
    ASSERT_EQ(out.U.data()[i], 0xEE) << i;
    ASSERT_EQ(out.V.data()[i], 0xEE) << i;
  }
}

// Calls back into the engine from the host callback.
struct Reentry {
  IZorvexAccess* Engine = nullptr;
  InitParams Params = {};
  uint32_t Event = 0;  // the callback event that calls in
  int Call = 0;        // 0 Uninit, 1 Init, 2 Reset
  std::vector<int32_t> Results;
};

// The release event carries no user value: the callback finds its state here.
Reentry* g_reentry = nullptr;

int32_t ReenteringCallback(uint32_t event, void*, void*, void*) {
  Reentry* r = g_reentry;
  if (!r || event != r->Event) return 0;
  switch (r->Call) {
    case 0: r->Results.push_back(r->Engine->Uninit(INIT_FLAG_ENGINE)); break;
    case 1: r->Results.push_back(r->Engine->Init(INIT_FLAG_ENGINE, &r->Params)); break;
    default: r->Results.push_back(r->Engine->Reset(0)); break;
  }
  return 0;
}

// The lock lets the callback call in again, but a call that would tear down
// or reset the chain under the running road is refused, and the road ends
// as if it had not been made.
TEST_F(FrameRoads, TeardownFromTheHostCallbackIsRefusedWhileARoadRuns) {
  const char* calls[] = {"Uninit", "Init", "Reset"};
  for (uint32_t event : {uint32_t{CALLBACK_GET_SIDE_INFO}, uint32_t{CALLBACK_RELEASE_SIDE_INFO}}) {
    for (int call = 0; call < 3; ++call) {
      SCOPED_TRACE(std::string(calls[call]) + (event == CALLBACK_GET_SIDE_INFO ? " from get" : " from release"));
      ScopedFakes fakes({{METHOD_DEBLOCK, Filter(0, 1)}, {METHOD_DENOISE_TEMPORAL, Filter(3, 10)}});
      Engine e;
      ASSERT_EQ(e.Init(Planar(W, H), Planar(W, H)), RESULT_OK);
      ASSERT_EQ(e.Enable(FEATURE_DEBLOCK), RESULT_OK);
      ASSERT_EQ(e.Enable(FEATURE_DENOISE), RESULT_OK);
      Reentry reentry;
      reentry.Engine = e.get();
      reentry.Params.Source = reentry.Params.Destination = Planar(W, H);
      reentry.Event = event;
      reentry.Call = call;
      g_reentry = &reentry;
      CallbackRecord cb = {&ReenteringCallback, &reentry};
      ASSERT_EQ(e->Control(CONTROL_SET_CALLBACK, &cb, nullptr), RESULT_OK);

      HostPicture in(Planar(W, H)), original(Planar(W, H)), out(Planar(W, H));
      in.Randomise(60);
      original.Randomise(60);
      PlaneSet ip = in.Planes(), op = out.Planes();
      EXPECT_EQ(e->AddFrame(&ip, 0, 1), RESULT_OK);
      EXPECT_EQ(e->GetFrame(&op, nullptr, nullptr), RESULT_OK);
      EXPECT_EQ(reentry.Results, std::vector<int32_t>{RESULT_INVALID_ARG});
      EXPECT_TRUE(PlaneIs(out.Y.data(), W, original.Y.data(), W, W, H, Plus(11)));
      // Outside the roads the same calls work.
      CallbackRecord none = {};
      ASSERT_EQ(e->Control(CONTROL_SET_CALLBACK, &none, nullptr), RESULT_OK);
      EXPECT_EQ(e->Reset(0), RESULT_OK);
      EXPECT_EQ(e->Init(INIT_FLAG_ENGINE, &reentry.Params), RESULT_OK);
      g_reentry = nullptr;
    }
  }
}

// An Init whose workers did not all start leaves an engine whose roads answer
// -2 at once instead of waiting on a worker that never runs; the next Init
// works.
TEST_F(FrameRoads, WorkersThatNeverStartedLeaveTheRoadsAnsweringAtOnce) {
  ScopedFakes fakes({{METHOD_DENOISE_TEMPORAL, Filter(3, 10)}});
  Engine e;
  platform::SetThreadStartRefusedForTesting(true);
  const int32_t refused = e.Init(Planar(W, H), Planar(W, H));
  platform::SetThreadStartRefusedForTesting(false);
  EXPECT_LT(refused, 0);
  ASSERT_EQ(e.Enable(FEATURE_DENOISE), RESULT_OK);
  HostPicture in(Planar(W, H)), out(Planar(W, H));
  in.Randomise(70);
  PlaneSet ip = in.Planes(), op = out.Planes();
  EXPECT_EQ(e->AddFrame(&ip, 0, 1), RESULT_INVALID_ARG);
  EXPECT_EQ(e->GetFrame(&op, nullptr, nullptr), RESULT_INVALID_ARG);
  int64_t start = TIMESTAMP_FLUSH;
  EXPECT_EQ(e->GetFrame(&op, &start, nullptr), RESULT_INVALID_ARG);

  ASSERT_EQ(e.Init(Planar(W, H), Planar(W, H)), RESULT_OK);
  ASSERT_EQ(e.Enable(FEATURE_DENOISE), RESULT_OK);
  ASSERT_EQ(e->AddFrame(&ip, 0, 1), RESULT_QUEUED);
  ASSERT_EQ(e->GetFrame(&op, nullptr, nullptr), RESULT_OK);
  EXPECT_TRUE(PlaneIs(out.U.data(), W / 2, in.U.data(), W / 2, W / 2, H / 2, Plus(10)));
}

// A negative NOTIFY_SIDE_INFO or NOTIFY_FRAME_DONE stops the road that sent
// it. The host gets the result, or what the release callback answers; a frame
// that failed on the add-frame road stays pending with nothing to finish,
// one that failed on the get-frame road is no longer pending. Either way the
// workers are idle and the next frame runs through.
TEST_F(FrameRoads, NegativeNotificationsStopTheirRoad) {
  struct Case {
    bool addRoad;
    uint32_t id;
    bool user;  // a user value: the release callback runs
  };
  std::vector<Case> cases;
  for (bool addRoad : {true, false}) {
    for (uint32_t id : {uint32_t{NOTIFY_SIDE_INFO}, uint32_t{NOTIFY_FRAME_DONE}}) {
      for (bool user : {false, true}) cases.push_back({addRoad, id, user});
    }
  }
  constexpr int32_t kNotify = -7, kRelease = 33;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.addRoad ? "add" : "get") + " road, id " + std::to_string(c.id) +
                 (c.user ? ", release callback" : ""));
    ScopedFakes fakes({{METHOD_DEBLOCK, Filter(0, 1)}, {METHOD_DENOISE_TEMPORAL, Filter(3, 10)}});
    Engine e;
    ASSERT_EQ(e.Init(Planar(W, H), Planar(W, H)), RESULT_OK);
    ASSERT_EQ(e.Enable(FEATURE_DEBLOCK), RESULT_OK);
    ASSERT_EQ(e.Enable(FEATURE_DENOISE), RESULT_OK);
    HostPicture in(Planar(W, H)), out(Planar(W, H));
    PlaneSet ip = in.Planes(), op = out.Planes();
    ASSERT_EQ(e->AddFrame(&ip, 0, 1), RESULT_OK);  // configures the chain
    ASSERT_EQ(e->GetFrame(&op, nullptr, nullptr), RESULT_OK);

    FakeStrategy* s = ScopedFakes::Get(c.addRoad ? METHOD_DEBLOCK : METHOD_DENOISE_TEMPORAL);
    ASSERT_NE(s, nullptr);
    s->NotifyMask = c.id;
    s->Plan.NotifyResult = kNotify;
    CallbackState state;
    CallbackRecord cb = {&RecordingCallback, c.user ? &state : nullptr};
    ASSERT_EQ(e->Control(CONTROL_SET_CALLBACK, &cb, nullptr), RESULT_OK);
    g_release = kRelease;
    const int32_t want = c.user ? kRelease : kNotify;
    if (c.addRoad) {
      EXPECT_EQ(e->AddFrame(&ip, 0, 1), want);
    } else {
      ASSERT_EQ(e->AddFrame(&ip, 0, 1), RESULT_OK);  // no release callback on success
      EXPECT_EQ(e->GetFrame(&op, nullptr, nullptr), want);
    }

    s->Plan.NotifyResult = 0;
    cb.User = nullptr;
    ASSERT_EQ(e->Control(CONTROL_SET_CALLBACK, &cb, nullptr), RESULT_OK);
    EXPECT_EQ(e->GetFrame(&op, nullptr, nullptr), c.addRoad ? RESULT_INVALID_ARG : RESULT_NEED_INPUT);
    ASSERT_EQ(e->AddFrame(&ip, 0, 1), RESULT_OK);
    EXPECT_EQ(e->GetFrame(&op, nullptr, nullptr), RESULT_OK);
  }
}

// Init without the engine flag does nothing, also to an engine that a
// successful Init has set up: its features and frames go on as before.
TEST_F(FrameRoads, InitWithoutTheEngineFlagLeavesAnInitialisedEngineAsItWas) {
  ScopedFakes fakes({{METHOD_DENOISE_TEMPORAL, Filter(3, 10)}});
  Engine e;
  ASSERT_EQ(e.Init(Planar(W, H), Planar(W, H)), RESULT_OK);
  ASSERT_EQ(e.Enable(FEATURE_DENOISE), RESULT_OK);
  HostPicture in(Planar(W, H)), out(Planar(W, H));
  in.Randomise(80);
  PlaneSet ip = in.Planes(), op = out.Planes();
  ASSERT_EQ(e->AddFrame(&ip, 0, 1), RESULT_QUEUED);
  ASSERT_EQ(e->GetFrame(&op, nullptr, nullptr), RESULT_OK);

  InitParams other = {};
  other.Source = other.Destination = Planar(2 * W, 2 * H);
  EXPECT_EQ(e->Init(0, &other), RESULT_FAILED);
  std::fill(out.Y.data(), out.Y.data() + out.Y.size(), 0);
  ASSERT_EQ(e->AddFrame(&ip, 0, 1), RESULT_QUEUED);
  ASSERT_EQ(e->GetFrame(&op, nullptr, nullptr), RESULT_OK);
  EXPECT_TRUE(PlaneIs(out.Y.data(), W, in.Y.data(), W, W, H, Plus(10)));
  EXPECT_TRUE(out.GuardsIntact());
}

// A destination-side strategy given a source-sized picture (the sizes
// differ and no scaler runs) is cut bands of the destination's size; the
// chain gives it only the part of each band that lies in its picture.
TEST_F(FrameRoads, BandsNeverLieOutsideThePictureTheStrategyReceives) {
  struct Case {
    uint32_t dw, dh;
  };
  for (Case c : {Case{2 * W, 2 * H}, Case{W + 64, H}, Case{W, 3 * H}}) {
    SCOPED_TRACE(std::to_string(c.dw) + "x" + std::to_string(c.dh));
    ScopedFakes fakes({{METHOD_SHARPEN_ADAPTIVE, Filter(OUTPUT_PLANE_LUMA, 3)}});
    Engine e(4);
    ASSERT_EQ(e.Init(Planar(W, H), Planar(c.dw, c.dh)), RESULT_OK);
    ASSERT_EQ(e.Enable(FEATURE_SHARPEN), RESULT_OK);
    HostPicture in(Planar(W, H)), out(Planar(c.dw, c.dh));
    in.Randomise(90);
    PlaneSet ip = in.Planes(), op = out.Planes();
    ASSERT_EQ(e->AddFrame(&ip, 0, 1), RESULT_QUEUED);
    ASSERT_EQ(e->GetFrame(&op, nullptr, nullptr), RESULT_OK);
    EXPECT_TRUE(out.GuardsIntact());
    FakeStrategy* s = ScopedFakes::Get(METHOD_SHARPEN_ADAPTIVE);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->OutputSide, 1u);
    const Seen& call = s->Calls.back();
    EXPECT_EQ(call.SrcWidth, W);
    EXPECT_EQ(call.SrcHeight, H);
    uint32_t covered = 0;
    for (uint32_t t = 0; t < 4; ++t) {
      const BandRect& b = s->DstBands[t];
      EXPECT_LE(b.Top, b.Bottom) << t;
      EXPECT_LE(b.Bottom, H) << t;
      EXPECT_LE(b.Right, W) << t;
      covered += b.Bottom - b.Top;
    }
    EXPECT_EQ(covered, std::min(H, c.dh));
  }
}

}  // namespace
}  // namespace zvframes
