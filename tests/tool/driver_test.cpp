// The tool's engine driver against scripted stand-ins for the engine: every
// result code of the frame roads, the hold-back and drain protocol, and
// engines that misbehave.
#include "engine_driver.h"

#include <gtest/gtest.h>

#include <string.h>

#include <deque>
#include <vector>

namespace zvtool {
namespace {

// How the stand-in treats frames.
enum class Script {
  kFrameDoubler,  // like the frame-rate up-converter: 2N - 1 frames, 5 for the second of a pair
  kHolder,        // like the stabiliser: holds 29 frames back, then one out per frame in
  kHeldEarly,     // AddFrame itself answers 1 for the first frames
  kFailsAtThird,  // GetFrame fails on the third frame
  kAlwaysMore,    // GetFrame answers 5 forever
  kDrainIdles,    // the drain answers 1 forever
  kAddFailsAtThird,  // AddFrame fails on the third frame
};

struct Out {
  int64_t start, stop;
  uint8_t marker;  // the first luma byte of the input it came from
};

// Plays an engine from a script. Add decides which frames go into queue_ or held_, Get hands them
// out, and the public AddFrame and GetFrame wrap both with the host callback. Frames are reduced
// to their times and one luma byte, enough to check order and origin.
class ScriptedEngine : public IZorvexAccess {
 public:
  explicit ScriptedEngine(Script script) : script_(script) {}
  int32_t Init(uint32_t, InitParams* p) override {
    params = *p;
    return 0;
  }
  int32_t Uninit(uint32_t) override { return 0; }
  int32_t Reset(uint32_t) override { return 0; }
  int32_t GetParam(uint32_t, ParamRecord* out) override {
    *out = {7, 1, 2, 0};
    return 0;
  }
  int32_t SetParam(uint32_t, ParamRecord*) override { return 0; }
  int32_t Control(uint32_t id, void* in, void*) override {
    if (id == CONTROL_SET_CALLBACK) callback_ = *static_cast<CallbackRecord*>(in);
    return 0;
  }

  // The host callback as the engine calls it: side information asked for
  // in AddFrame, the release event ending every GetFrame and a failing
  // AddFrame with its answer as the result. A table is borrowed until a
  // later frame brings another, and read at every delivery.
  int32_t AddFrame(PlaneSet* in, int64_t start, int64_t stop) override {
    if (callback_.Fn && callback_.User) {
      // Cleared first, so a callback that fills in nothing leaves QuantTable null and the earlier
      // table stays in use.
      memset(&side_, 0, sizeof side_);
      callback_.Fn(CALLBACK_GET_SIDE_INFO, &start, &side_, callback_.User);
      if (side_.QuantTable) borrowed = side_;
    }
    const int32_t result = Add(in, start, stop);
    if (result < 0 && callback_.Fn && callback_.User) {
      ++releases;
      // The callback's answer replaces Add's own code, so a scripted RESULT_NO_MEMORY reaches the
      // driver as whatever the callback returned.
      return callback_.Fn(CALLBACK_RELEASE_SIDE_INFO, &side_, nullptr, nullptr);
    }
    return result;
  }
  int32_t GetFrame(PlaneSet* out, int64_t* start, int64_t* stop) override {
    // Get's result survives only when no callback is set at this point; otherwise the release
    // event's answer hides it, even for a frame that was delivered.
    const int32_t result = Get(out, start, stop);
    if (callback_.Fn && callback_.User) {
      ++releases;
      return callback_.Fn(CALLBACK_RELEASE_SIDE_INFO, &side_, nullptr, nullptr);
    }
    return result;
  }

  InitParams params{};
  int get_calls = 0;
  int releases = 0;
  FrameSideInfo borrowed{};  // the side information of the table in use
  std::vector<std::vector<uint8_t>> tables_seen;  // the table in use at each delivery

 private:
  // Returns RESULT_QUEUED when GetFrame may be asked, 1 when the frame is held without output, or
  // an error. added_ counts from 1 and includes the frame being added.
  int32_t Add(PlaneSet* in, int64_t start, int64_t stop) {
    ++added_;
    if (script_ == Script::kAddFailsAtThird && added_ == 3) return RESULT_NO_MEMORY;
    pending_ = true;
    const Out frame{start, stop, in->Y[0]};
    // Three frames are held with the answer 1; the fourth releases them ahead of itself, so the
    // GetFrame calls after it yield four frames.
    if (script_ == Script::kHeldEarly && added_ <= 3) {
      held_.push_back(frame);
      pending_ = false;
      return 1;
    }
    switch (script_) {
      // Traced with 400000-unit frames: the first gives 0..200000, the second 200000..400000, the
      // third both 400000..600000 and 600000..800000. Output trails input by one frame, whose
      // interval is left to the drain.
      case Script::kFrameDoubler:
        if (added_ == 1) queue_.push_back({start, start + (stop - start) / 2, frame.marker});
        else if (added_ == 2) queue_.push_back({last_.start + (last_.stop - last_.start) / 2, start, frame.marker});
        else {
          queue_.push_back({last_.start, last_.start + (last_.stop - last_.start) / 2, last_.marker});
          queue_.push_back({last_.start + (last_.stop - last_.start) / 2, start, frame.marker});
        }
        last_ = frame;
        break;
      case Script::kHolder:
        held_.push_back(frame);
        // The 30th frame pushes out the first, leaving 29 held from then on; shorter inputs give
        // nothing before the drain.
        if (held_.size() == 30) queue_.push_back(held_.front()), held_.pop_front();
        break;
      case Script::kHeldEarly:
        while (!held_.empty()) queue_.push_back(held_.front()), held_.pop_front();
        queue_.push_back(frame);
        break;
      default:
        queue_.push_back(frame);
    }
    return RESULT_QUEUED;
  }

  // On entry *start says which call this is: TIMESTAMP_FLUSH for a drain, anything else for an
  // ordinary request. On delivery the same variable carries the frame's start time back.
  int32_t Get(PlaneSet* out, int64_t* start, int64_t* stop) {
    ++get_calls;
    const bool drain = *start == TIMESTAMP_FLUSH;
    if (script_ == Script::kAlwaysMore) return Deliver(out, {0, 1, 0}, start, stop, RESULT_MORE_OUTPUT);
    if (script_ == Script::kFailsAtThird && added_ == 3) return RESULT_NO_MEMORY;
    if (drain) {
      if (script_ == Script::kDrainIdles) return RESULT_NEED_INPUT;
      if (script_ == Script::kFrameDoubler && !drained_) {
        drained_ = true;
        // The last input's whole interval comes out as one frame, starting where the last delivery
        // stopped. With three inputs, 2 x 3 - 2 = 4 frames before the drain and this one make 5.
        return Deliver(out, {last_stop_, last_.stop, last_.marker}, start, stop, RESULT_OK);
      }
      if (script_ == Script::kHolder && !held_.empty()) {
        const Out next = held_.front();
        held_.pop_front();
        return Deliver(out, next, start, stop, RESULT_OK);
      }
      // Nothing left to drain is answered as a failure, which the driver has to take as the normal
      // end and not as an error.
      return RESULT_FAILED;
    }
    // kHeldEarly answers a GetFrame call made after AddFrame returned 1 with an error, where the
    // other scripts would ask for input.
    if (!pending_) return script_ == Script::kHeldEarly ? RESULT_INVALID_ARG : RESULT_NEED_INPUT;
    if (queue_.empty()) {
      pending_ = false;
      return RESULT_NEED_INPUT;
    }
    const Out next = queue_.front();
    queue_.pop_front();
    pending_ = !queue_.empty();
    // queue_ is tested after the pop, so the first of two frames is answered with
    // RESULT_MORE_OUTPUT and the second with RESULT_OK.
    return Deliver(out, next, start, stop, queue_.empty() ? RESULT_OK : RESULT_MORE_OUTPUT);
  }

  int32_t Deliver(PlaneSet* out, const Out& frame, int64_t* start, int64_t* stop, int32_t code) {
    out->Y[0] = frame.marker;
    // Reads the table through the borrowed pointer at this moment, so a driver that overwrote the
    // table too soon shows up when the bytes are compared with the expected ones.
    if (borrowed.QuantTable)
      tables_seen.emplace_back(borrowed.QuantTable, borrowed.QuantTable + borrowed.QuantTableSize);
    last_stop_ = frame.stop;
    *start = frame.start;
    *stop = frame.stop;
    return code;
  }
  Script script_;
  CallbackRecord callback_{};
  FrameSideInfo side_{};
  int added_ = 0;
  bool pending_ = false;
  bool drained_ = false;
  Out last_{};
  int64_t last_stop_ = 0;
  std::deque<Out> queue_;
  std::deque<Out> held_;
};

// The entry's lambdas capture nothing, so they reach the current test's engine through these
// globals. The engine lives on the test's stack, and freeing it only counts.
ScriptedEngine* g_engine = nullptr;
int g_freed = 0;
const EngineEntry kScripted = {
    [](const ZorvexCreateParams*, int32_t* error) -> IZorvexAccess* {
      *error = 0;
      return g_engine;
    },
    [](IZorvexAccess*) -> int32_t {
      ++g_freed;
      return 0;
    },
};

struct DriveResult {
  DriverStatus status;
  std::string error;
  std::vector<Out> out;
};

// Runs one script from Open to Drain and keeps what came out. Each input carries its index as its
// first luma byte, so the markers show which input an output came from. The inner block destroys
// the driver before g_freed is checked and while the engine is still alive.
DriveResult Drive(Script script, int frames, Layout dst = Layout::Planar420) {
  ScriptedEngine engine(script);
  g_engine = &engine;
  g_freed = 0;
  DriveResult run;
  {
    EngineDriver driver(kScripted);
    EngineSetup setup;
    setup.src_width = setup.dst_width = 64;
    setup.src_height = setup.dst_height = 32;
    setup.dst_layout = dst;
    setup.features = {{FEATURE_SHARPEN, 2, 0}};
    run.status = driver.Open(setup);
    EXPECT_EQ(run.status, DriverStatus::kOk) << driver.error();
    const FrameHandler keep = [&](const Picture& p, int64_t start, int64_t stop) {
      run.out.push_back({start, stop, p.y()[0]});
      return true;
    };
    Picture in;
    in.Allocate(Layout::Planar420, 64, 32);
    for (int i = 0; i < frames && run.status == DriverStatus::kOk; ++i) {
      in.y()[0] = static_cast<uint8_t>(i);
      run.status = driver.Push(&in, FrameStartTime(i, 25, 1), FrameStartTime(i + 1, 25, 1), keep);
    }
    if (run.status == DriverStatus::kOk) run.status = driver.Drain(keep);
    run.error = driver.error();
    EXPECT_EQ(driver.frames_out(), run.out.size());
    const FormatDesc& d = engine.params.Destination;
    EXPECT_EQ(d.Format, dst == Layout::Packed422 ? FORMAT_PACKED422 : FORMAT_PLANAR420);
    EXPECT_EQ(d.Pitch % 32, 0u);
    EXPECT_GE(d.Pitch, dst == Layout::Packed422 ? 128u : 64u);
  }
  EXPECT_EQ(g_freed, 1) << "the engine is freed exactly once";
  return run;
}

// Outputs must cover the input's time without gap or overlap. Markers may repeat, since a doubler
// gives two frames from one input, but must not go back.
void ExpectInOrder(const std::vector<Out>& out, int frames) {
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.front().start, 0);
  EXPECT_EQ(out.back().stop, FrameStartTime(frames, 25, 1));
  for (size_t i = 1; i < out.size(); ++i) {
    EXPECT_EQ(out[i].start, out[i - 1].stop) << "frame " << i;
    EXPECT_GE(out[i].marker, out[i - 1].marker) << "frame " << i;
  }
}

TEST(EngineDriver, FrameDoublingGivesTwiceLessOne) {
  for (int frames : {2, 3, 10}) {
    const DriveResult run = Drive(Script::kFrameDoubler, frames);
    ASSERT_EQ(run.status, DriverStatus::kOk) << run.error;
    EXPECT_EQ(run.out.size(), static_cast<size_t>(2 * frames - 1)) << frames << " frames in";
    ExpectInOrder(run.out, frames);
    EXPECT_EQ(run.out.back().marker, frames - 1) << "the drain gives up the last frame";
  }
}

TEST(EngineDriver, HeldFramesComeOutAtTheDrain) {
  // 5 and 29 come out wholly at the drain, 30 gives its first frame during the pushes, and 64
  // gives 35 there and 29 at the drain.
  for (int frames : {5, 29, 30, 31, 64}) {
    const DriveResult run = Drive(Script::kHolder, frames, Layout::Packed422);
    ASSERT_EQ(run.status, DriverStatus::kOk) << run.error;
    ASSERT_EQ(run.out.size(), static_cast<size_t>(frames));
    ExpectInOrder(run.out, frames);
    for (int i = 0; i < frames; ++i) EXPECT_EQ(run.out[i].marker, i);
  }
  // Frames that AddFrame itself holds back are not asked for until it has
  // one to give.
  const DriveResult early = Drive(Script::kHeldEarly, 6);
  ASSERT_EQ(early.status, DriverStatus::kOk) << early.error;
  EXPECT_EQ(early.out.size(), 6u);
}

TEST(EngineDriver, FailuresAndEndlessAnswersStop) {
  DriveResult run = Drive(Script::kFailsAtThird, 10);
  EXPECT_EQ(run.status, DriverStatus::kFailed);
  EXPECT_EQ(run.error, "the engine failed on input frame 3 (GetFrame: code -3)");
  EXPECT_EQ(run.out.size(), 2u);
  // The engine never stops offering, so the driver must give up by itself; it does so on the first
  // input, before the other two are pushed.
  run = Drive(Script::kAlwaysMore, 3);
  EXPECT_EQ(run.status, DriverStatus::kFailed);
  EXPECT_EQ(run.error, "the engine kept offering more frames on input frame 1");
  run = Drive(Script::kDrainIdles, 4);
  EXPECT_EQ(run.status, DriverStatus::kOk) << "a drain that gives nothing ends";
  EXPECT_EQ(run.out.size(), 4u);
}

// The smallest picture the engine takes, with one feature.
EngineSetup SmallSetup(uint32_t feature) {
  EngineSetup setup;
  setup.src_width = setup.dst_width = 64;
  setup.src_height = setup.dst_height = 32;
  setup.features = {{feature, 2, 0}};
  return setup;
}

TEST(EngineDriver, AFailedWriteStopsTheRun) {
  ScriptedEngine engine(Script::kHolder);
  g_engine = &engine;
  EngineDriver driver(kScripted);
  ASSERT_EQ(driver.Open(SmallSetup(FEATURE_SHARPEN)), DriverStatus::kOk);
  Picture in;
  in.Allocate(Layout::Planar420, 64, 32);
  int writes = 0;
  const FrameHandler fail_second = [&](const Picture&, int64_t, int64_t) { return ++writes < 2; };
  // Ten frames stay below the 30 the holder needs, so no write happens here and both fall in the
  // drain.
  for (int i = 0; i < 10; ++i) ASSERT_EQ(driver.Push(&in, i, i + 1, fail_second), DriverStatus::kOk);
  EXPECT_EQ(driver.Drain(fail_second), DriverStatus::kStopped);
  EXPECT_EQ(writes, 2);
}

// Each frame's table reaches the engine through the callback; the one the
// engine holds stays intact while frames without a table follow, and the
// release event never stands in for a GetFrame's own result.
TEST(EngineDriver, HandsEachTableAndKeepsTheOneInUse) {
  const struct {
    Script script;
    int frames, outputs;
  } cases[] = {{Script::kFrameDoubler, 7, 13}, {Script::kHolder, 40, 40}, {Script::kAddFailsAtThird, 5, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.script));
    ScriptedEngine engine(c.script);
    g_engine = &engine;
    EngineDriver driver(kScripted);
    EngineSetup setup = SmallSetup(FEATURE_DEBLOCK);
    setup.quant_tables = true;
    ASSERT_EQ(driver.Open(setup), DriverStatus::kOk);
    int outputs = 0;
    const FrameHandler keep = [&](const Picture&, int64_t, int64_t) { return ++outputs, true; };
    Picture in;
    in.Allocate(Layout::Planar420, 64, 32);
    // Frames 1, 4, 5 ... bring tables (4 x 2 macroblocks, values telling
    // the frame); 2 and 3 bring none.
    std::vector<std::vector<uint8_t>> in_use;  // what the engine must see at each delivery
    std::vector<uint8_t> current;
    DriverStatus status = DriverStatus::kOk;
    for (int i = 1; i <= c.frames && status == DriverStatus::kOk; ++i) {
      QuantTable table;
      table.kind = i % 2 ? kTableKindH264 : kTableKindMpeg;
      table.mb_width = 4, table.mb_height = 2;
      // Frame 1 brings 10..17 and frame 4 brings 40..47; from frame 25 on the bytes wrap, 250 + 6
      // giving 0.
      if (i != 2 && i != 3)
        for (uint8_t k = 0; k < 8; ++k) table.entries.push_back(static_cast<uint8_t>(10 * i + k));
      const int before = outputs;
      status = driver.Push(&in, FrameStartTime(i - 1, 25, 1), FrameStartTime(i, 25, 1), keep, &table);
      if (!table.entries.empty()) {
        if (status == DriverStatus::kOk || c.script != Script::kAddFailsAtThird) current = table.entries;
        EXPECT_EQ(engine.borrowed.TableKind, table.kind);
        EXPECT_EQ(engine.borrowed.QuantTableSize, 8u);
      }
      table.entries.assign(8, 0);  // the driver holds its own copy
      // Outputs are matched with the latest table given, not with the table of the frame they came
      // from: the doubler's first four deliveries, over frames 1 to 3, all expect frame 1's table.
      for (int k = before; k < outputs; ++k) in_use.push_back(current);
    }
    if (c.script == Script::kAddFailsAtThird) {
      // The release event answers a failing AddFrame: a failure still.
      EXPECT_EQ(status, DriverStatus::kFailed);
      // Add failed with RESULT_NO_MEMORY, which shows as -3 when it comes straight from GetFrame;
      // the -1 here is the callback's answer to the release event.
      EXPECT_EQ(driver.error(), "the engine failed on input frame 3 (AddFrame: code -1)");
      EXPECT_EQ(engine.releases, 1);
    } else {
      ASSERT_EQ(status, DriverStatus::kOk) << driver.error();
      const int before = outputs;
      ASSERT_EQ(driver.Drain(keep), DriverStatus::kOk);
      for (int k = before; k < outputs; ++k) in_use.push_back(current);
      EXPECT_EQ(engine.releases, 0);
    }
    EXPECT_EQ(outputs, c.outputs);
    EXPECT_EQ(engine.tables_seen, in_use);
  }
}

TEST(EngineDriver, RefusesPicturesTheEngineCannotTake) {
  // Each row breaks one rule in an otherwise acceptable setup. Sizes the engine cannot take end in
  // kFailed, while options that do not go together end in kBadRequest.
  const struct {
    uint32_t sw, sh, dw, dh;
    uint32_t split;
    uint32_t feature;
    Layout dst;
    DriverStatus status;
    const char* message;
  } cases[] = {
      {62, 32, 62, 32, 0, FEATURE_SHARPEN, Layout::Planar420, DriverStatus::kFailed,
       "picture size 62x32 is too small for the engine (at least 64x32)"},
      {64, 32, 64, 30, 0, FEATURE_SHARPEN, Layout::Planar420, DriverStatus::kFailed,
       "picture size 64x30 is too small for the engine (at least 64x32)"},
      {66, 34, 133, 68, 0, FEATURE_SHARPEN, Layout::Planar420, DriverStatus::kFailed,
       "odd picture size 133x68 is not supported"},
      {64, 32, 64, 32, SPLIT_HALF, FEATURE_SHARPEN, Layout::Planar420, DriverStatus::kBadRequest,
       "--split shows the source beside the stabilised picture: it needs --stabilize"},
      {64, 32, 64, 32, SPLIT_SIDE_BY_SIDE, FEATURE_STABILIZE, Layout::Packed422, DriverStatus::kBadRequest,
       "--split needs planar 4:2:0 output (Y4M), not raw YUY2"},
  };
  for (const auto& c : cases) {
    ScriptedEngine engine(Script::kHolder);
    g_engine = &engine;
    EngineDriver driver(kScripted);
    EngineSetup setup;
    setup.src_width = c.sw, setup.src_height = c.sh, setup.dst_width = c.dw, setup.dst_height = c.dh;
    setup.split_mode = c.split;
    setup.dst_layout = c.dst;
    setup.features = {{c.feature, 2, 0}};
    EXPECT_EQ(driver.Open(setup), c.status);
    EXPECT_EQ(driver.error(), c.message);
  }
}

}  // namespace
}  // namespace zvtool
