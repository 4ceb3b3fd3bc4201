// The up-converter where other strategies surround it: a later strategy
// that writes chroma (the output converter of a packed destination), a
// stabiliser ahead of it that drains too, and a drain asked for while a
// frame is still pending. Every input still gives two frames, back to back.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "chain/scoped_machine.h"
#include "chain/strategy_factory.h"
#include "frames/frame_fakes.h"
#include "frames/frame_helpers.h"
#include "fru/fru_fixtures.h"
#include "temporal/fru/fru_strategy.h"

namespace {

using namespace zvframes;

constexpr uint32_t W = 128, H = 64;
constexpr int64_t kDuration = 400000;

struct Delivered {
  int32_t result;
  int64_t start, stop;
};

// Pictures of a textured pan in the source format.
std::vector<HostPicture> Pan(const FormatDesc& f, int count) {
  fru_test::Scene scene(W + 64, H + 64, 11);
  std::vector<HostPicture> out;
  for (int k = 0; k < count; ++k) {
    out.emplace_back(f);
    const fru_test::Picture p = scene.View(W, H, 40 - 3 * k, 30 + k);
    HostPicture& h = out.back();
    for (uint32_t y = 0; y < H; ++y) {
      for (uint32_t x = 0; x < W; ++x) {
        const uint8_t luma = p.y[y * p.pitch + x];
        if (f.Format == FORMAT_PLANAR420) {
          h.Y.data()[y * f.Pitch + x] = luma;
        } else {
          h.Y.data()[y * f.Pitch + 2 * x] = luma;
          h.Y.data()[y * f.Pitch + 2 * x + 1] = 128;
        }
      }
    }
    if (f.Format == FORMAT_PLANAR420) {
      std::memset(h.U.data(), 128, h.U.size());
      std::memset(h.V.data(), 128, h.V.size());
    }
  }
  return out;
}

// Every input, each followed by gets while the engine says more is
// pending, then drains until it fails.
std::vector<Delivered> Double(Engine& e, std::vector<HostPicture>& in, HostPicture& out) {
  std::vector<Delivered> got;
  const auto get = [&](bool flush) {
    PlaneSet op = out.Planes();
    int64_t start = flush ? TIMESTAMP_FLUSH : 0, stop = 0;
    const int32_t r = e->GetFrame(&op, &start, &stop);
    if (r >= 0 && r != RESULT_NEED_INPUT) got.push_back({r, start, stop});
    return r;
  };
  for (size_t k = 0; k < in.size(); ++k) {
    PlaneSet ip = in[k].Planes();
    const int32_t added = e->AddFrame(&ip, static_cast<int64_t>(k) * kDuration,
                                      static_cast<int64_t>(k + 1) * kDuration);
    EXPECT_GE(added, 0) << "input " << k;
    if (added == RESULT_NEED_INPUT) continue;
    while (get(false) == RESULT_MORE_OUTPUT) {
    }
  }
  for (int guard = 0; guard < 64 && get(true) >= 0; ++guard) {
  }
  return got;
}

void ExpectTiled(const std::vector<Delivered>& got, size_t inputs) {
  ASSERT_EQ(got.size(), 2 * inputs - 1);
  EXPECT_EQ(got.front().start, 0);
  EXPECT_EQ(got.back().stop, static_cast<int64_t>(inputs) * kDuration);
  for (size_t i = 1; i < got.size(); ++i) EXPECT_EQ(got[i].start, got[i - 1].stop) << "frame " << i;
}

class FruInTheChain : public ::testing::Test {
 protected:
  zvtest::ScopedMachine machine_{zvtest::NormalMachine(8)};
};

// The output converter writes chroma after the up-converter, so the
// up-converter runs on the add-frame road; its 5 must still bring the owed
// frame out.
TEST_F(FruInTheChain, PackedDestination) {
  Engine e(4);
  ASSERT_EQ(e.Init(Planar(W, H), Packed(W, H)), RESULT_OK);
  ASSERT_EQ(e.Enable(FEATURE_FRAME_RATE_UP), RESULT_OK);
  auto in = Pan(Planar(W, H), 6);
  HostPicture out(Packed(W, H));
  ExpectTiled(Double(e, in, out), in.size());
  EXPECT_TRUE(out.GuardsIntact());
}

IStrategy* MakeRealFru(uint32_t) { return new CYV12FRU; }

// A stabiliser ahead of the up-converter: once it is empty on a drain, the
// up-converter still gives up what it holds.
TEST_F(FruInTheChain, StabiliserAhead) {
  Script stabiliser;
  stabiliser.What = Kind::Stabiliser;
  stabiliser.Delay = 2;
  stabiliser.Delta = 0;
  ScopedFakes fakes({{METHOD_STABILIZE, stabiliser}});
  ReplaceStrategyMakerForTesting(METHOD_FRAME_RATE_UP, MakeRealFru);  // the fakes restore it
  Engine e(4);
  ASSERT_EQ(e.Init(Planar(W, H), Planar(W, H)), RESULT_OK);
  ASSERT_EQ(e.Enable(FEATURE_STABILIZE), RESULT_OK);
  ASSERT_EQ(e.Enable(FEATURE_FRAME_RATE_UP), RESULT_OK);
  auto in = Pan(Planar(W, H), 6);
  HostPicture out(Planar(W, H));
  ExpectTiled(Double(e, in, out), in.size());
}

// A drain asked for right after a frame went in finishes that frame first;
// with a packed source the input converter is not run again on its own
// planar result.
TEST_F(FruInTheChain, DrainWhileAFrameIsPending) {
  Engine e(4);
  ASSERT_EQ(e.Init(Packed(W, H), Planar(W, H)), RESULT_OK);
  ASSERT_EQ(e.Enable(FEATURE_FRAME_RATE_UP), RESULT_OK);
  auto in = Pan(Packed(W, H), 1);
  HostPicture out(Planar(W, H));
  PlaneSet ip = in[0].Planes(), op = out.Planes();
  ASSERT_GE(e->AddFrame(&ip, 0, kDuration), 0);
  int64_t start = TIMESTAMP_FLUSH, stop = 0;
  ASSERT_EQ(e->GetFrame(&op, &start, &stop), RESULT_OK);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(stop, kDuration / 2);
  for (uint32_t y = 0; y < H; ++y) {
    for (uint32_t x = 0; x < W; ++x) {
      ASSERT_EQ(out.Y.data()[y * W + x], in[0].Y.data()[y * 2 * W + 2 * x]) << x << "," << y;
    }
  }
  start = TIMESTAMP_FLUSH;
  EXPECT_LT(e->GetFrame(&op, &start, &stop), 0);  // a first input alone owes nothing more
}

// An up-converter switched off while it owes a frame gives that frame and
// its newest input whole before the next input passes it by.
TEST_F(FruInTheChain, SwitchedOffWhileAFrameIsOwed) {
  Engine e(4);
  ASSERT_EQ(e.Init(Planar(W, H), Packed(W, H)), RESULT_OK);
  ASSERT_EQ(e.Enable(FEATURE_FRAME_RATE_UP), RESULT_OK);
  auto in = Pan(Planar(W, H), 4);
  HostPicture out(Packed(W, H));
  PlaneSet op = out.Planes();
  int64_t start = 0, stop = 0;
  for (int k = 0; k < 3; ++k) {
    PlaneSet ip = in[k].Planes();
    ASSERT_GE(e->AddFrame(&ip, k * kDuration, (k + 1) * kDuration), 0);
    ASSERT_EQ(e->GetFrame(&op, &start, &stop), k < 2 ? RESULT_OK : RESULT_MORE_OUTPUT);
  }
  ParamRecord off = {PARAM_MASK_ENABLED, 0, 0, 0};
  ASSERT_EQ(e->SetParam(FEATURE_FRAME_RATE_UP, &off), RESULT_OK);
  PlaneSet ip = in[3].Planes();
  ASSERT_GE(e->AddFrame(&ip, 3 * kDuration, 4 * kDuration), 0);
  const Delivered expected[] = {{RESULT_MORE_OUTPUT, 3 * kDuration / 2, 2 * kDuration},
                                {RESULT_MORE_OUTPUT, 2 * kDuration, 3 * kDuration},
                                {RESULT_OK, 3 * kDuration, 4 * kDuration}};
  for (const Delivered& d : expected) {
    start = stop = 0;
    EXPECT_EQ(e->GetFrame(&op, &start, &stop), d.result);
    EXPECT_EQ(start, d.start);
    EXPECT_EQ(stop, d.stop);
  }
  EXPECT_EQ(e->GetFrame(&op, &start, &stop), RESULT_NEED_INPUT);
}

}  // namespace

// The real stabiliser ahead, with packed pictures on both sides: its 29
// held frames and the up-converter's owed frames all come out at the drain.
TEST(FruWithTheStabiliser, EveryInputGivesTwoFramesWithPackedSides) {
  zvtest::ScopedMachine machine{zvtest::NormalMachine(8)};
  for (const bool packedSource : {false, true}) {
    Engine e(4);
    const FormatDesc src = packedSource ? Packed(W, H) : Planar(W, H);
    ASSERT_EQ(e.Init(src, Packed(W, H)), RESULT_OK);
    ASSERT_EQ(e.Enable(FEATURE_STABILIZE), RESULT_OK);
    ASSERT_EQ(e.Enable(FEATURE_FRAME_RATE_UP), RESULT_OK);
    auto in = Pan(src, 35);
    HostPicture out(Packed(W, H));
    ExpectTiled(Double(e, in, out), in.size());
    EXPECT_TRUE(out.GuardsIntact());
  }
}

// Two doublers in series: every frame the up-converter gives becomes the two
// views of 2D-to-3D, so both owe frames at once and neither debt is lost.
TEST(FruWithStereo, EveryFrameOfTheUpConverterGivesTwoViews) {
  zvtest::ScopedMachine machine{zvtest::NormalMachine(8)};
  Engine e(4);
  ASSERT_EQ(e.Init(Planar(W, H), Planar(W, H)), RESULT_OK);
  ASSERT_EQ(e.Enable(FEATURE_FRAME_RATE_UP), RESULT_OK);
  ParamRecord stereo{PARAM_MASK_ENABLED | PARAM_MASK_LEVEL | PARAM_MASK_EXTRA, 1, 100, 1};
  ASSERT_EQ(e->SetParam(FEATURE_STEREO_3D, &stereo), RESULT_OK);
  auto in = Pan(Planar(W, H), 6);
  HostPicture out(Planar(W, H));
  const std::vector<Delivered> got = Double(e, in, out);
  ASSERT_EQ(got.size(), 2 * (2 * in.size() - 1));
  std::vector<Delivered> frames;
  for (size_t i = 0; i < got.size(); i += 2) {
    EXPECT_EQ(got[i].start, got[i + 1].start) << "view pair " << i / 2;
    EXPECT_EQ(got[i].stop, got[i + 1].stop) << "view pair " << i / 2;
    frames.push_back(got[i]);
  }
  ExpectTiled(frames, in.size());
}
