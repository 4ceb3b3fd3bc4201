// The lighting-curve strategy: its Init against missing and failing
// libraries, its records and level table, and its frames on several workers
// at once, with stand-in libraries and with our own.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "chain/strategy_factory.h"
#include "filters/delight/enhancer_tables.h"
#include "filters/delight/yv12_delight.h"
#include "frames/frame_helpers.h"
#include "platform/module.h"

namespace {

using namespace TalZorvex;
using zvframes::GuardedPlane;

// The library the next Init loads; empty: none is found.
std::string g_libraryPath;
// The path is read at every load, so a test that changes g_libraryPath between two Inits changes
// what the second one finds.
platform::ModuleHandle LoadChosen() {
  return g_libraryPath.empty() ? nullptr : platform::LoadModule(g_libraryPath);
}

// Sets the stand-in's answers through its own entry (the strategy holds the
// same module, so both see the same state).
class FakeLibrary {
 public:
  explicit FakeLibrary(const char* path) : module_(platform::LoadModule(path)) {}
  // The strategy may still hold its module here: a test's locals are destroyed before TearDown
  // releases delight_.
  ~FakeLibrary() { platform::FreeModule(module_); }
  bool Loaded() const { return module_ != nullptr; }
  // An answer of 0 lets the step succeed. The answers must be set before the Init or the frame
  // that is meant to meet them.
  void Answers(int32_t init, int32_t video) {
    reinterpret_cast<void (*)(int32_t, int32_t)>(platform::ResolveSymbol(module_, "FakeEnhancerAnswers"))(init,
                                                                                                          video);
  }
  int32_t Calls(int32_t entry) {
    return reinterpret_cast<int32_t (*)(int32_t)>(platform::ResolveSymbol(module_, "FakeEnhancerCalls"))(entry);
  }

 private:
  platform::ModuleHandle module_;
};

// Both sides get the same 4:2:0 layout with pitch equal to width. Frames run later may still have
// a wider pitch, which comes from their FrameDesc.
InitParams Params(uint32_t w, uint32_t h) {
  InitParams p = {};
  p.Source = {w, w, h, w, h, FORMAT_PLANAR420};
  p.Destination = p.Source;
  return p;
}

// A planar picture with guard bytes around each plane.
struct Picture {
  uint32_t Width, Height, Pitch;
  GuardedPlane Y, U, V;
  // Chroma sizes are halved with integer division: 481 luma rows give 240 chroma rows, and a pitch
  // of 104 gives 52.
  Picture(uint32_t w, uint32_t h, uint32_t pitch, uint8_t fill = 0)
      : Width(w), Height(h), Pitch(pitch), Y(pitch, h, fill), U(pitch / 2, h / 2, fill), V(pitch / 2, h / 2, fill) {}
  // The record only borrows the planes, so the Picture must outlive each frame run with it. The
  // flags and times are arbitrary values that FrameRecordsAndChecks looks for in the output.
  FrameDesc Desc() {
    return {Y.data(), U.data(), V.data(), Width, Height, Pitch, Pitch / 2, 0x2000, 1000, 2000};
  }
  // Values run from 16 to 15 + spread, so spread must not exceed 240 or the cast wraps; 220 gives
  // 16 to 235. The same seed and layout give the same picture, which the comparisons between
  // worker counts need.
  void Fill(uint32_t seed, uint32_t spread) {
    std::mt19937 rng(seed);
    for (GuardedPlane* p : {&Y, &U, &V}) {
      for (size_t i = 0; i < p->size(); ++i) p->data()[i] = static_cast<uint8_t>(16 + rng() % spread);
    }
  }
  bool Intact() const { return Y.GuardsIntact() && U.GuardsIntact() && V.GuardsIntact(); }
  // Reads through d, not through this Picture's planes, so it also serves for a frame the strategy
  // owns. Only Width and Height are taken from here. Pitch padding is dropped, so pictures of
  // different pitches can be compared.
  std::vector<uint8_t> Bytes(const FrameDesc& d) const {
    std::vector<uint8_t> out;
    for (uint32_t r = 0; r < Height; ++r) out.insert(out.end(), d.Y + r * d.PitchY, d.Y + r * d.PitchY + Width);
    for (uint8_t* plane : {d.U, d.V}) {
      for (uint32_t r = 0; r < Height / 2; ++r) {
        out.insert(out.end(), plane + r * d.PitchUV, plane + r * d.PitchUV + Width / 2);
      }
    }
    return out;
  }
};

// The chain's bands: height / count rows each with bit 0 cleared, the last
// to the bottom.
std::vector<BandRect> Bands(uint32_t width, uint32_t height, uint32_t count) {
  // Even band starts keep two workers from sharing a chroma row, which covers two luma rows. With
  // 481 rows, 4 workers get 120 rows each and the last takes 360 to 481; with 35 rows, 16 workers
  // get 2 each and the last takes 30 to 35.
  const uint32_t h = (height / count) & ~1u;
  std::vector<BandRect> bands;
  for (uint32_t i = 0; i < count; ++i) bands.push_back({0, i * h, width, i + 1 == count ? height : (i + 1) * h});
  return bands;
}

// One frame on count workers at once, as the chain runs it.
std::vector<int32_t> RunFrame(IStrategy& s, FrameDesc* src, FrameDesc* dst, uint32_t count) {
  std::vector<BandRect> bands = Bands(src->Width, src->Height, count);
  std::vector<int32_t> results(count);
  std::vector<std::thread> workers;
  for (uint32_t i = 0; i < count; ++i) {
    // i is captured by value because the loop goes on changing it. Each worker writes only its own
    // slot of results, so no lock is needed.
    workers.emplace_back([&, i] { results[i] = s.Process(SPLIT_OFF, src, dst, &bands[i], &bands[i], i); });
  }
  // The workers wait for each other inside Process, so they have to run at the same time. One that
  // is never released shows up as a hang here.
  for (std::thread& t : workers) t.join();
  return results;
}

// Gives each test a fresh strategy whose library comes from LoadChosen, and puts the earlier
// loader back afterwards.
class DelightStrategy : public ::testing::Test {
 protected:
  void SetUp() override { previous_ = ReplaceEnhancerLoaderForTesting(LoadChosen); }
  // Holder has no destructor, so this release is what frees the strategy, also when an assertion
  // ends the test early.
  void TearDown() override {
    delight_.Release();
    ReplaceEnhancerLoaderForTesting(previous_);
  }
  // The worker count is announced before Init, and it must match the number of workers later
  // passed to RunFrame. The result is Init's own; SetParam follows only when that succeeded.
  int32_t Start(uint32_t workers, uint32_t w, uint32_t h) {
    delight_->Notify(NOTIFY_THREAD_COUNT, &workers);
    const InitParams p = Params(w, h);
    const int32_t r = delight_->Init(&p);
    if (r == RESULT_OK) delight_->SetParam(nullptr);
    return r;
  }

  // Owns one strategy, which is given up through Release and not deleted. Clearing s makes a
  // second Release harmless, and a test may put a new strategy in s after releasing the old one.
  struct Holder {
    CYV12Delight* s = new CYV12Delight(METHOD_DELIGHT);
    void Release() {
      if (s) s->Release();
      s = nullptr;
    }
    CYV12Delight* operator->() { return s; }
    CYV12Delight& operator*() { return *s; }
  } delight_;
  EnhancerLoader previous_ = nullptr;
};

// A library that loads but will not start stays held, while one that lacks an entry point does not
// count as loaded. The parameter records exist only after an Init that succeeded.
TEST_F(DelightStrategy, InitAgainstTheLibrarysAnswers) {
  FakeLibrary fake(ZV_FAKE_ENHANCER);
  ASSERT_TRUE(fake.Loaded());
  const struct {
    const char* name;
    const char* library;
    int32_t initAnswer;
    int32_t result;
    bool loaded;  // the module held with every entry point
  } cases[] = {
      {"no library", "", 0, RESULT_UNAVAILABLE, false},
      {"cannot run here", ZV_FAKE_ENHANCER, 7, RESULT_UNAVAILABLE, true},
      {"refuses to start", ZV_FAKE_ENHANCER, 3, RESULT_FAILED, true},
      {"an entry point missing", ZV_FAKE_ENHANCER_WITHOUT_RESET, 0, RESULT_FAILED, false},
      {"starts", ZV_FAKE_ENHANCER, 0, RESULT_OK, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    g_libraryPath = c.library;
    fake.Answers(c.initAnswer, 0);
    CYV12Delight d(METHOD_DELIGHT);
    const InitParams p = Params(64, 32);
    EXPECT_EQ(d.Init(&p), c.result);
    // Library can be null after a failed Init, so it is tested before Loaded is read.
    EXPECT_EQ(d.Library && d.Library->Loaded, c.loaded);
    EXPECT_EQ(d.Params != nullptr, c.result == RESULT_OK);
  }
  EXPECT_EQ(delight_->Init(nullptr), RESULT_INVALID_ARG);
}

TEST_F(DelightStrategy, RecordsAndLevels) {
  FakeLibrary fake(ZV_FAKE_ENHANCER);
  fake.Answers(0, 0);
  g_libraryPath = ZV_FAKE_ENHANCER;
  const InitParams p = Params(1920, 1080);
  ASSERT_EQ(delight_->Init(&p), RESULT_OK);
  // This refers into records the strategy owns, so e must not be used after the Uninit below.
  const EnhancerParams& e = *delight_->Params;
  EXPECT_EQ(delight_->EnhancerHandle, 77u);
  EXPECT_EQ(e.Histogram->BinCount, 256u);
  // One sample for each 4x4 block of luma: 1920 / 4 * 1080 / 4 = 480 * 270 = 129600.
  EXPECT_EQ(e.Histogram->SampleCount, 129600u);
  EXPECT_EQ(e.ChromaLut, e.LumaLut + 256);
  // The OR is 0 only if both ends of the luma table are 0, and the AND below is 255 only if both
  // ends of the chroma table are 255.
  EXPECT_EQ(e.LumaLut[0] | e.LumaLut[255], 0);
  EXPECT_EQ(e.ChromaLut[0] & e.ChromaLut[255], 255);
  EXPECT_EQ(e.Control->Strength, 50);
  EXPECT_EQ(e.Control->Param1, 32);
  EXPECT_EQ(e.Control->Param3, 1);
  // Levels 0 to 4 give 20 + 15 * level. Beyond them, 7 gives the strength of level 2 and 9 that of
  // level 4.
  const struct {
    uint32_t level;
    int32_t strength;
  } levels[] = {{0, 20}, {1, 35}, {2, 50}, {3, 65}, {4, 80}, {7, 50}, {9, 80}};
  for (const auto& l : levels) {
    ParamRecord r = {PARAM_MASK_LEVEL, 0, l.level, 0};
    EXPECT_EQ(delight_->SetParam(&r), RESULT_OK);
    EXPECT_EQ(e.Control->Strength, l.strength) << l.level;
  }
  EXPECT_EQ(delight_->Reset(), RESULT_OK);
  EXPECT_EQ(fake.Calls(2), 1);
  // Uninit ends the instance and frees everything; a second one calls nothing.
  EXPECT_EQ(delight_->Uninit(), RESULT_OK);
  EXPECT_EQ(delight_->Uninit(), RESULT_OK);
  // The count is read through the fake's own module handle, as the strategy has already let its
  // library go.
  EXPECT_EQ(fake.Calls(1), 1);
  EXPECT_EQ(delight_->Params, nullptr);
  EXPECT_EQ(delight_->Library, nullptr);
  EXPECT_EQ(delight_->EnhancerHandle, 0u);
}

// A second Init ends the first one's instance before it lets the module go.
TEST_F(DelightStrategy, InitAgainEndsTheEarlierInstance) {
  FakeLibrary fake(ZV_FAKE_ENHANCER);
  fake.Answers(0, 0);
  g_libraryPath = ZV_FAKE_ENHANCER;
  ASSERT_EQ(Start(2, 64, 32), RESULT_OK);
  g_libraryPath = "";
  const InitParams bigger = Params(128, 64);
  // Even an Init that finds no library must first end the instance left from the earlier one.
  EXPECT_EQ(delight_->Init(&bigger), RESULT_UNAVAILABLE);
  EXPECT_EQ(fake.Calls(1), 1);
  EXPECT_EQ(delight_->VideoEnhancer, nullptr);
  // Found again, at the larger size: the records and the own frame follow it.
  g_libraryPath = ZV_FAKE_ENHANCER;
  ASSERT_EQ(delight_->Init(&bigger), RESULT_OK);
  // 128 / 4 * 64 / 4 = 32 * 16 = 512 samples.
  EXPECT_EQ(delight_->Params->Histogram->SampleCount, 16u * 32);
  Picture in(128, 64, 128);
  in.Fill(2, 200);
  FrameDesc src = in.Desc(), dst = {};
  // Start's worker count of 2 still holds, as no new count is announced before the second Init.
  EXPECT_EQ(RunFrame(*delight_, &src, &dst, 2), (std::vector<int32_t>{0, 0}));
  // The last luma byte has index 8191, far beyond the 3072 bytes of a whole 64x32 frame, so it is
  // right only if the own frame grew.
  EXPECT_EQ(dst.Y[128 * 64 - 1], 255 - src.Y[128 * 64 - 1]);
}

TEST_F(DelightStrategy, FrameRecordsAndChecks) {
  FakeLibrary fake(ZV_FAKE_ENHANCER);
  fake.Answers(0, 0);
  g_libraryPath = ZV_FAKE_ENHANCER;
  ASSERT_EQ(Start(2, 64, 32), RESULT_OK);
  // The source pitch of 80 differs from the output's 64, so mixing up the two pitches shows in the
  // pixel checks.
  Picture in(64, 32, 80);
  in.Fill(1, 200);
  // An empty dst lends no planes, which makes the strategy write into its own frame.
  FrameDesc src = in.Desc(), dst = {};
  std::vector<int32_t> r = RunFrame(*delight_, &src, &dst, 2);
  EXPECT_EQ(r, (std::vector<int32_t>{0, 0}));
  EXPECT_EQ(dst.Y, delight_->OwnFrame);
  EXPECT_EQ(dst.U, delight_->OwnFrame + 64 * 32);
  // U starts at 64 * 32 = 2048 and takes 32 * 16 = 512 bytes, so V starts at 2560.
  EXPECT_EQ(dst.V, delight_->OwnFrame + 64 * 32 * 5 / 4);
  EXPECT_EQ(dst.PitchY, 64u);
  EXPECT_EQ(dst.PitchUV, 32u);
  EXPECT_EQ(dst.Width, 64u);
  EXPECT_EQ(dst.Flags, 0x2000u | METHOD_DELIGHT);
  EXPECT_EQ(dst.Start, 1000);
  EXPECT_EQ(dst.Stop, 2000);
  EXPECT_EQ(dst.Y[5], 255 - src.Y[5]);  // the stand-in inverts luma
  // Row 31 lies in the second worker's band, rows 16 to 32, so this checks that worker's output as
  // well.
  EXPECT_EQ(dst.Y[31 * 64 + 63], 255 - src.Y[31 * 80 + 63]);

  // Missing records, planes and bands: -2 on every worker, none left waiting.
  BandRect band = {0, 0, 64, 32};
  FrameDesc none = {};
  // These calls come from a single thread, so each must return without waiting for the other
  // worker.
  EXPECT_EQ(delight_->Process(SPLIT_OFF, nullptr, &dst, &band, &band, 0), RESULT_INVALID_ARG);
  EXPECT_EQ(delight_->Process(SPLIT_OFF, &none, &dst, &band, &band, 1), RESULT_INVALID_ARG);
  EXPECT_EQ(delight_->Process(SPLIT_OFF, &src, nullptr, &band, &band, 0), RESULT_INVALID_ARG);
  // The frame above filled dst in, so it is cleared to start again without planes.
  dst = {};
  EXPECT_EQ(delight_->Process(SPLIT_OFF, &src, &dst, &band, &band, 5), RESULT_INVALID_ARG) << "no such worker";
  FrameDesc noBand = {};
  r.assign(2, 0);
  // Worker 1 has valid arguments and needs worker 0 to go on, hence the second thread. Worker 0
  // reports its missing bands but must still release worker 1, which returns OK.
  std::thread other([&] { r[1] = delight_->Process(SPLIT_OFF, &src, &noBand, &band, &band, 1); });
  r[0] = delight_->Process(SPLIT_OFF, &src, &noBand, nullptr, nullptr, 0);
  other.join();
  EXPECT_EQ(r, (std::vector<int32_t>{RESULT_INVALID_ARG, RESULT_OK}));

  // A picture of another size passes untouched.
  Picture other2(96, 32, 96);
  FrameDesc src2 = other2.Desc(), dst2 = {};
  EXPECT_EQ(RunFrame(*delight_, &src2, &dst2, 2), (std::vector<int32_t>{0, 0}));
  // The output points at the source planes themselves, so nothing was copied.
  EXPECT_EQ(dst2.Y, src2.Y);
  EXPECT_EQ(dst2.Width, 96u);
}

// A failing call: worker 0 answers -1, releases the others, and the frame
// leaves as it came, not through the half-written tables.
TEST_F(DelightStrategy, FailingCurveLeavesTheFrameAndReleasesEveryWorker) {
  FakeLibrary fake(ZV_FAKE_ENHANCER);
  fake.Answers(0, 5);
  g_libraryPath = ZV_FAKE_ENHANCER;
  for (uint32_t workers : {1u, 2u, 16u}) {
    SCOPED_TRACE(workers);
    delight_.Release();
    delight_.s = new CYV12Delight(METHOD_DELIGHT);
    ASSERT_EQ(Start(workers, 96, 481), RESULT_OK);
    // A row that no worker copied would keep its 0xCC fill and fail the comparison of bytes.
    Picture in(96, 481, 96), out(96, 481, 112, 0xCC);
    in.Fill(3, 220);
    FrameDesc src = in.Desc();
    FrameDesc dst = {out.Y.data(), out.U.data(), out.V.data(), 0, 0, 112, 56, 0, 0, 0};
    // Repeating the failure shows that the workers are still in step for the next frame.
    for (int frame = 0; frame < 3; ++frame) {
      std::vector<int32_t> r = RunFrame(*delight_, &src, &dst, workers);
      EXPECT_EQ(r[0], RESULT_FAILED);
      for (uint32_t i = 1; i < workers; ++i) EXPECT_EQ(r[i], RESULT_OK);
      EXPECT_EQ(out.Bytes(dst), in.Bytes(src));
      EXPECT_TRUE(out.Intact());
    }
  }
}

// Our own library: the same bytes on 1, 2 and 16 workers, odd heights and
// widths included (481 rows on 4 workers end with a band of 121), into the
// strategy's own frame and into lent planes with guard bytes.
TEST_F(DelightStrategy, SameBytesOnAnyWorkerCount) {
  g_libraryPath = "";
  // TearDown puts the loader from before SetUp back, so this change ends with the test.
  ReplaceEnhancerLoaderForTesting(nullptr);  // the real sibling beside this program
  const struct {
    uint32_t width, height, pitch;
    bool lent;
  } cases[] = {{640, 480, 640, false}, {640, 481, 672, true}, {99, 481, 104, true}, {66, 35, 66, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << (c.lent ? " lent" : ""));
    std::vector<std::vector<uint8_t>> results;
    for (uint32_t workers : {1u, 2u, 4u, 16u}) {
      // A new strategy for each worker count starts every run from the same state, so the runs
      // differ only in how the picture is cut.
      CYV12Delight* d = new CYV12Delight(METHOD_DELIGHT);
      d->Notify(NOTIFY_THREAD_COUNT, &workers);
      const InitParams p = Params(c.width, c.height);
      ASSERT_EQ(d->Init(&p), RESULT_OK);
      d->SetParam(nullptr);
      std::vector<uint8_t> bytes;
      // The frames differ, but their seeds do not depend on the worker count. Gathering the bytes
      // of all three also compares what one frame carries over to the next.
      for (uint32_t frame = 0; frame < 3; ++frame) {
        Picture in(c.width, c.height, c.pitch), out(c.width, c.height, c.pitch + 8, 0xCC);
        in.Fill(100 + frame, 90);  // dark
        FrameDesc src = in.Desc(), dst = {};
        if (c.lent) dst = {out.Y.data(), out.U.data(), out.V.data(), 0, 0, c.pitch + 8, (c.pitch + 8) / 2, 0, 0, 0};
        const std::vector<int32_t> r = RunFrame(*d, &src, &dst, workers);
        EXPECT_EQ(r, std::vector<int32_t>(workers, 0));
        // Without lent planes dst points into the strategy's own frame, so the bytes are taken
        // before the next frame or the Release.
        std::vector<uint8_t> b = out.Bytes(dst);
        bytes.insert(bytes.end(), b.begin(), b.end());
        EXPECT_TRUE(out.Intact() && in.Intact());
      }
      d->Release();
      results.push_back(bytes);
    }
    for (size_t i = 1; i < results.size(); ++i) EXPECT_TRUE(results[i] == results[0]) << "run " << i;
  }
}

TEST(DelightFactory, MethodOneMakesTheLightingCurve) {
  IStrategy* s = CreateStrategy(METHOD_DELIGHT);
  // The cast also gives null if the factory returned nothing, so one check covers both cases.
  ASSERT_NE(dynamic_cast<CYV12Delight*>(s), nullptr);
  EXPECT_EQ(s->Level, 2u);
  EXPECT_EQ(s->Format, FORMAT_PLANAR420);
  s->Release();
}

}  // namespace
