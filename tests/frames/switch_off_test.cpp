// A temporal filter switched off mid-stream, through the shared library as a
// host uses it: the frames it holds come out first, in order, then later
// frames pass it by; switched on again it starts afresh, and Reset drops
// what it held. The host follows the README: after every AddFrame that does
// not hold the frame back it calls GetFrame until the answer is not 5.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "frames/frame_helpers.h"

namespace {

using namespace zvframes;

constexpr uint32_t W = 128, H = 64;
constexpr int64_t kDuration = 400000;
constexpr int kNone = -1;

struct Delivered {
  int32_t result;
  int64_t start, stop;
};

// A textured picture that moves a little from frame to frame.
void Paint(HostPicture& p, int n) {
  const FormatDesc& f = p.Format;
  const bool packed = f.Format == FORMAT_PACKED422;
  for (uint32_t y = 0; y < H; ++y) {
    for (uint32_t x = 0; x < W; ++x) {
      const uint32_t u = x + 2 * static_cast<uint32_t>(n), v = y + static_cast<uint32_t>(n);
      const uint8_t luma = static_cast<uint8_t>(40 + ((u * 7) ^ (v * 13)) % 170);
      if (packed) {
        p.Y.data()[y * f.Pitch + 2 * x] = luma;
        p.Y.data()[y * f.Pitch + 2 * x + 1] = 128;
      } else {
        p.Y.data()[y * f.Pitch + x] = luma;
      }
    }
  }
  if (!packed) {
    std::memset(p.U.data(), 128, p.U.size());
    std::memset(p.V.data(), 120, p.V.size());
  }
}

ParamRecord On(uint32_t level = 2, uint32_t extra = 0) {
  return {PARAM_MASK_ENABLED | PARAM_MASK_LEVEL | PARAM_MASK_EXTRA, 1, level, extra};
}
const ParamRecord kOff = {PARAM_MASK_ENABLED, 0, 0, 0};

class Host {
 public:
  Host(Engine& e, const FormatDesc& src, const FormatDesc& dst)
      : e_(e), src_(src), out_(dst) {}

  // Inputs first to last-1, input k timed [k, k + 1) x kDuration. After the
  // frame delivered as number afterFrame, or after adding input afterAdd,
  // the host calls step once.
  void Feed(int first, int last) {
    for (int k = first; k < last; ++k) {
      HostPicture in(src_);
      Paint(in, k);
      PlaneSet ip = in.Planes();
      const int32_t added = e_->AddFrame(&ip, k * kDuration, (k + 1) * kDuration);
      ASSERT_GE(added, 0) << "input " << k;
      if (k == afterAdd) Step();
      if (added == RESULT_NEED_INPUT) continue;
      int32_t r;
      do {
        r = Get(false);
        ASSERT_TRUE(r == RESULT_OK || r == RESULT_MORE_OUTPUT || r == RESULT_NEED_INPUT)
            << "input " << k << " answered " << r;
      } while (r == RESULT_MORE_OUTPUT);
    }
  }
  void Drain() {
    for (int guard = 0; guard < 200; ++guard) {
      const int32_t r = Get(true);
      if (r != RESULT_OK && r != RESULT_MORE_OUTPUT) return;
    }
    ADD_FAILURE() << "the drain does not end";
  }
  void Switch(uint32_t feature, const ParamRecord& record) {
    ParamRecord r = record;
    ASSERT_EQ(e_->SetParam(feature, &r), RESULT_OK);
  }

  std::vector<Delivered> got;
  int afterFrame = kNone, afterAdd = kNone;
  std::function<void()> step;
  bool GuardsIntact() const { return out_.GuardsIntact(); }

 private:
  int32_t Get(bool flush) {
    PlaneSet op = out_.Planes();
    int64_t start = flush ? TIMESTAMP_FLUSH : 0, stop = 0;
    const int32_t r = e_->GetFrame(&op, &start, &stop);
    if (r == RESULT_OK || r == RESULT_MORE_OUTPUT) {
      got.push_back({r, start, stop});
      if (static_cast<int>(got.size()) == afterFrame) Step();
    }
    return r;
  }
  void Step() {
    if (step) step();
  }

  Engine& e_;
  FormatDesc src_;
  HostPicture out_;
};

// Frames that cover [first, last) x kDuration back to back, in order.
void ExpectTiled(const std::vector<Delivered>& got, int first, int last) {
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.front().start, first * kDuration);
  EXPECT_EQ(got.back().stop, last * kDuration);
  for (size_t i = 1; i < got.size(); ++i) {
    ASSERT_EQ(got[i].start, got[i - 1].stop) << "frame " << i;
  }
}

// One frame per input, inputs first to last-1 in order.
void ExpectEachInputOnce(const std::vector<Delivered>& got, int first, int last) {
  ASSERT_EQ(got.size(), static_cast<size_t>(last - first));
  for (int k = first; k < last; ++k) {
    const Delivered& d = got[static_cast<size_t>(k - first)];
    ASSERT_EQ(d.start, k * kDuration) << "frame " << k - first;
    ASSERT_EQ(d.stop, (k + 1) * kDuration) << "frame " << k - first;
  }
}

struct Sides {
  const char* name;
  FormatDesc src, dst;
};
const Sides kSides[] = {
    {"planar to YUY2", Planar(W, H), Packed(W, H)},
    {"YUY2 to planar", Packed(W, H), Planar(W, H)},
    {"YUY2 to YUY2", Packed(W, H), Packed(W, H)},
};

// Alone: the stabiliser's 29 held frames come out before the frame that
// follows them; later frames pass it by.
TEST(SwitchOff, TheStabilisersHeldFramesComeOutFirst) {
  for (const Sides& sides : kSides) {
    SCOPED_TRACE(sides.name);
    Engine e(4);
    ASSERT_EQ(e.Init(sides.src, sides.dst), RESULT_OK);
    Host host(e, sides.src, sides.dst);
    host.Switch(FEATURE_STABILIZE, On());
    host.Feed(0, 35);
    ASSERT_EQ(host.got.size(), 6u);
    host.Switch(FEATURE_STABILIZE, kOff);
    host.Feed(35, 40);
    host.Drain();
    ExpectEachInputOnce(host.got, 0, 40);
    EXPECT_TRUE(host.GuardsIntact());
  }
}

// Alone: the doubler's newest input, which only its drain would give, comes
// out whole before the later frames; switched off while it owes a frame,
// that frame comes out first.
TEST(SwitchOff, TheDoublersHeldFrameComesOutFirst) {
  struct Case {
    int afterFrame;  // switched off after this frame, else between inputs 5 and 6
    size_t frames;
  };
  // Inputs 0 to 5 give 10 frames up to input 5's start, the drain gives
  // input 5 whole, inputs 6 to 8 pass by. Switched off after frame 7, a 5:
  // the owed frame and input 4 whole come out, and inputs 5 to 8 pass by.
  for (const Case c : {Case{kNone, 10 + 1 + 3}, Case{7, 7 + 2 + 4}}) {
    const int afterFrame = c.afterFrame;
    SCOPED_TRACE(afterFrame == kNone ? "between inputs" : "while a frame is owed");
    Engine e(4);
    ASSERT_EQ(e.Init(Planar(W, H), Packed(W, H)), RESULT_OK);
    Host host(e, Planar(W, H), Packed(W, H));
    host.Switch(FEATURE_FRAME_RATE_UP, On());
    host.afterFrame = afterFrame;
    host.step = [&] { host.Switch(FEATURE_FRAME_RATE_UP, kOff); };
    host.Feed(0, 6);
    if (afterFrame == kNone) host.Switch(FEATURE_FRAME_RATE_UP, kOff);
    host.Feed(6, 9);
    host.Drain();
    ExpectTiled(host.got, 0, 9);
    EXPECT_EQ(host.got.size(), c.frames);
  }
}

// Alone: switched off between the two views of a pair, the second view
// comes out first, with the pair's times.
TEST(SwitchOff, TheSecondViewComesOutFirst) {
  // Switched off after the first view of input 3: its second view comes out,
  // then the pair of the frame the one-frame-late algorithm still holds.
  struct Case {
    uint32_t algorithm;
    size_t pairedInputs;
  };
  for (const Case& c : {Case{1, 4}, Case{2, 5}}) {
    SCOPED_TRACE(c.algorithm);
    Engine e(4);
    ASSERT_EQ(e.Init(Planar(W, H), Packed(W, H)), RESULT_OK);
    Host host(e, Planar(W, H), Packed(W, H));
    host.Switch(FEATURE_STEREO_3D, On(60, c.algorithm));
    host.afterFrame = 7;  // the first view of input 3
    host.step = [&] { host.Switch(FEATURE_STEREO_3D, kOff); };
    host.Feed(0, 8);
    host.Drain();
    ASSERT_EQ(host.got.size(), 8u + c.pairedInputs);
    std::vector<Delivered> frames;
    for (size_t i = 0; i < host.got.size(); ++i) {
      if (i < 2 * c.pairedInputs && i % 2 == 1) {
        EXPECT_EQ(host.got[i].start, host.got[i - 1].start) << "view pair " << i / 2;
        EXPECT_EQ(host.got[i].stop, host.got[i - 1].stop) << "view pair " << i / 2;
        continue;
      }
      frames.push_back(host.got[i]);
    }
    ExpectEachInputOnce(frames, 0, 8);
  }
}

// Behind or ahead of another temporal filter, with packed sides too: every
// input still comes out, and the frames tile the stream's time.
TEST(SwitchOff, BesideAnotherTemporalFilterNothingIsLost) {
  struct Case {
    const char* name;
    uint32_t off;          // the feature switched off
    bool packed;           // YUY2 on both sides
    int afterAdd;          // switched between AddFrame and GetFrame of this input
    size_t frames;         // frames expected for inputs 0 to 39
  };
  // The stabiliser ahead of the doubler, switched off after input 34.
  // Stabiliser off: all 40 inputs reach the doubler, 2 x 40 - 1 frames.
  // Doubler off: it had the stabiliser's frames 0 to 5 (11 frames with its
  // drain), then 34 frames pass it by. With YUY2 sides the doubler runs on
  // the add-frame road, so with input 35 added it already had frame 6.
  const Case cases[] = {
      {"stabiliser off", FEATURE_STABILIZE, false, kNone, 2 * 40 - 1},
      {"stabiliser off, YUY2", FEATURE_STABILIZE, true, kNone, 2 * 40 - 1},
      {"doubler off", FEATURE_FRAME_RATE_UP, false, kNone, 2 * 6 - 1 + 34},
      {"doubler off, YUY2", FEATURE_FRAME_RATE_UP, true, kNone, 2 * 6 - 1 + 34},
      {"stabiliser off with a frame pending, YUY2", FEATURE_STABILIZE, true, 35, 2 * 40 - 1},
      {"doubler off with a frame pending, YUY2", FEATURE_FRAME_RATE_UP, true, 35, 2 * 7 - 1 + 33},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FormatDesc f = c.packed ? Packed(W, H) : Planar(W, H);
    Engine e(4);
    ASSERT_EQ(e.Init(f, f), RESULT_OK);
    Host host(e, f, f);
    host.Switch(FEATURE_STABILIZE, On());
    host.Switch(FEATURE_FRAME_RATE_UP, On());
    host.afterAdd = c.afterAdd;
    host.step = [&] { host.Switch(c.off, kOff); };
    host.Feed(0, 35);
    if (c.afterAdd == kNone) host.Switch(c.off, kOff);
    host.Feed(35, 40);
    host.Drain();
    ExpectTiled(host.got, 0, 40);
    EXPECT_EQ(host.got.size(), c.frames);
    EXPECT_TRUE(host.GuardsIntact());
  }
}

// The doubler ahead of 2D-to-3D: switched off, its held frame still becomes
// a pair; 2D-to-3D switched off between the views of a pair gives its
// second view before the doubler's owed frame passes it by.
TEST(SwitchOff, TheDoublerAheadOfStereo) {
  struct Case {
    const char* name;
    uint32_t off;
    int afterFrame;
  };
  const Case cases[] = {
      {"doubler off", FEATURE_FRAME_RATE_UP, kNone},
      {"stereo off between views", FEATURE_STEREO_3D, 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Engine e(4);
    ASSERT_EQ(e.Init(Planar(W, H), Planar(W, H)), RESULT_OK);
    Host host(e, Planar(W, H), Planar(W, H));
    host.Switch(FEATURE_FRAME_RATE_UP, On());
    host.Switch(FEATURE_STEREO_3D, On(60, 1));
    host.afterFrame = c.afterFrame;
    host.step = [&] { host.Switch(c.off, kOff); };
    host.Feed(0, 4);
    if (c.afterFrame == kNone) host.Switch(c.off, kOff);
    host.Feed(4, 7);
    host.Drain();
    // Pairs while stereo runs, each frame once after it is off.
    std::vector<Delivered> frames;
    const bool stereoStays = c.off != FEATURE_STEREO_3D;
    const size_t paired = stereoStays ? host.got.size() : static_cast<size_t>(c.afterFrame + 1);
    for (size_t i = 0; i < host.got.size(); ++i) {
      if (i < paired && i % 2 == 1) {
        EXPECT_EQ(host.got[i].start, host.got[i - 1].start) << "view pair " << i / 2;
        EXPECT_EQ(host.got[i].stop, host.got[i - 1].stop) << "view pair " << i / 2;
        continue;
      }
      frames.push_back(host.got[i]);
    }
    ExpectTiled(frames, 0, 7);
    // Inputs 0 to 3 doubled (6 frames), input 3 whole from the doubler's
    // drain and 3 more whole; or doubled throughout.
    EXPECT_EQ(frames.size(), stereoStays ? 6u + 1u + 3u : 2u * 7u - 1u);
  }
}

// Switched on again, it starts afresh: the first frame it gives comes 29
// inputs later and nothing from before comes out twice. Switched off and on
// with no frame between, it restarts at once and its held frames are
// dropped, as a restart does.
TEST(SwitchOff, SwitchedOnAgainItStartsAfresh) {
  for (const int passing : {2, 0}) {
    SCOPED_TRACE(std::to_string(passing) + " frames between");
    Engine e(4);
    ASSERT_EQ(e.Init(Planar(W, H), Packed(W, H)), RESULT_OK);
    Host host(e, Planar(W, H), Packed(W, H));
    host.Switch(FEATURE_STABILIZE, On());
    host.Feed(0, 35);
    host.Switch(FEATURE_STABILIZE, kOff);
    host.Feed(35, 35 + passing);
    host.Switch(FEATURE_STABILIZE, On());
    const int restart = 35 + passing;
    host.Feed(restart, 70);
    const size_t before = passing > 0 ? static_cast<size_t>(restart) : 6u;
    ASSERT_EQ(host.got.size(), before + static_cast<size_t>(70 - restart - 29));
    host.Drain();
    // Frames 0 to 5 came out while it ran; then every later input, or those
    // from the restart on.
    const int firstAfter = passing > 0 ? 6 : restart;
    ExpectEachInputOnce({host.got.begin(), host.got.begin() + 6}, 0, 6);
    ExpectEachInputOnce({host.got.begin() + 6, host.got.end()}, firstAfter, 70);
  }
}

// Reset drops what the switched-off strategy held, and the frame waiting
// behind it still comes out.
TEST(SwitchOff, ResetDropsTheHeldFrames) {
  Engine e(4);
  ASSERT_EQ(e.Init(Planar(W, H), Packed(W, H)), RESULT_OK);
  Host host(e, Planar(W, H), Packed(W, H));
  host.Switch(FEATURE_STABILIZE, On());
  host.Feed(0, 35);
  host.Switch(FEATURE_STABILIZE, kOff);
  host.afterAdd = 35;
  host.step = [&] { EXPECT_EQ(e->Reset(0), RESULT_OK); };
  host.Feed(35, 40);
  host.Drain();
  std::vector<Delivered> later(host.got.begin() + 6, host.got.end());
  ExpectEachInputOnce(later, 35, 40);
}

}  // namespace
