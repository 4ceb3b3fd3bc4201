// The sharpener as the chain drives it: its level tables, the destination
// record, frames of another size, odd sizes, and the same bytes from 1, 2,
// 4 and 16 workers running their bands at once.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "chain/strategy_factory.h"
#include "filters/sharpen/sharpen.h"
#include "filters/sharpen/sharpen_kernels.h"
#include "filters_common/filter_check.h"

namespace {

using namespace TalZorvex;
using filter_check::KernelPlane;
using filter_check::Rng;

constexpr uint32_t kMethods[] = {METHOD_SHARPEN_STAR, METHOD_SHARPEN_ADAPTIVE, METHOD_SHARPEN_FIXED};
constexpr int64_t kDrain = -1000000000;

// A sharpener placed as the chain places it: destination side, initialised
// for w x h, strength loaded by a null SetParam.
struct Placed {
  CYV12Sharpen* S;
  explicit Placed(uint32_t method, uint32_t w, uint32_t h, uint32_t level = 2) : S(new CYV12Sharpen(method)) {
    S->Method = method;
    S->Level = level;
    S->OutputSide = 1;
    InitParams p = {};
    p.Source = {w, w, h, w, h, FORMAT_PLANAR420};
    p.Destination = p.Source;
    EXPECT_EQ(S->Init(&p), RESULT_OK);
    EXPECT_EQ(S->SetParam(nullptr), RESULT_OK);
  }
  ~Placed() { S->Release(); }
  CYV12Sharpen* operator->() { return S; }
};

// The chain's band split: even bands, the last one taking the rest.
std::vector<BandRect> ChainBands(uint32_t w, uint32_t h, uint32_t workers) {
  uint32_t t = workers, bandH = h / t;
  if (bandH < 16) {
    t = std::max((h / 16) & ~1u, 1u);
    bandH = h / t;
  }
  bandH &= ~1u;
  std::vector<BandRect> bands;
  for (uint32_t i = 0; i < t; ++i) bands.push_back({0, i * bandH, w, i + 1 == t ? h : i * bandH + bandH});
  return bands;
}

// Every band's Process at once, one thread each; the results in order.
std::vector<int32_t> RunBands(IStrategy* s, FrameDesc* src, FrameDesc* dst, std::vector<BandRect> bands) {
  std::vector<int32_t> results(bands.size());
  std::vector<std::thread> threads;
  for (uint32_t i = 0; i < bands.size(); ++i) {
    threads.emplace_back([&, i] { results[i] = s->Process(1, src, dst, &bands[i], &bands[i], i); });
  }
  for (auto& t : threads) t.join();
  return results;
}

FrameDesc Frame(KernelPlane& y, uint8_t* u, uint8_t* v, uint32_t w, uint32_t h) {
  FrameDesc f = {};
  f.Y = y.Row(0);
  f.U = u;
  f.V = v;
  f.Width = w;
  f.Height = h;
  f.PitchY = y.Pitch();
  f.PitchUV = w / 2;
  f.Flags = 0x8;
  f.Start = 1000;
  f.Stop = 2000;
  return f;
}

TEST(Sharpen, StrengthByMethodAndLevel) {
  struct Row {
    uint32_t Method, Level;
    float Strength;
  };
  const Row kRows[] = {
      {METHOD_SHARPEN_STAR, 0, 0.4f},       {METHOD_SHARPEN_STAR, 4, 2.2f},
      {METHOD_SHARPEN_STAR, 7, 1.5f},       {METHOD_SHARPEN_FIXED, 1, 0.8f},
      {METHOD_SHARPEN_FIXED, 3, 1.8f},      {METHOD_SHARPEN_ADAPTIVE, 0, 16.0f},
      {METHOD_SHARPEN_ADAPTIVE, 2, 32.0f},  {METHOD_SHARPEN_ADAPTIVE, 4, 48.0f},
      {METHOD_SHARPEN_ADAPTIVE, 7, 32.0f},  // level 7 behaves as level 2
  };
  for (const Row& r : kRows) {
    CYV12Sharpen s(r.Method);
    EXPECT_EQ(s.Strength, r.Method == METHOD_SHARPEN_ADAPTIVE ? 32.0f : 1.5f) << "as constructed";
    const ParamRecord level = {PARAM_MASK_LEVEL, 0, r.Level, 0};
    EXPECT_EQ(s.SetParam(&level), RESULT_OK);
    EXPECT_EQ(s.SetParam(nullptr), RESULT_OK) << "no record keeps the level";
    EXPECT_EQ(s.Strength, r.Strength) << "method " << r.Method << ", level " << r.Level;
    EXPECT_EQ(s.CachedLevel, r.Level % 5);
  }
}

TEST(Sharpen, InitChoosesTheEvenRegionAndItsPlane) {
  CYV12Sharpen s(METHOD_SHARPEN_ADAPTIVE);
  EXPECT_EQ(s.Init(nullptr), RESULT_INVALID_ARG);
  s.OutputSide = 1;
  InitParams p = {};
  p.Source = {64, 64, 48, 64, 48, FORMAT_PLANAR420};
  p.Destination = {101, 101, 77, 101, 77, FORMAT_PLANAR420};
  ASSERT_EQ(s.Init(&p), RESULT_OK);
  EXPECT_EQ(s.OutputPlanes, static_cast<uint32_t>(OUTPUT_PLANE_LUMA));
  EXPECT_EQ(s.Region.Right, 102);
  EXPECT_EQ(s.Region.Bottom, 78);
  uint8_t* plane = s.OwnLuma;
  ASSERT_NE(plane, nullptr);
  EXPECT_EQ(s.Init(&p), RESULT_OK);
  EXPECT_EQ(s.OwnLuma, plane) << "a second Init keeps the plane";
  s.Uninit();
  EXPECT_EQ(s.OwnLuma, nullptr);
}

TEST(Sharpen, FrameRecordRules) {
  constexpr uint32_t w = 64, h = 48;
  Rng rng(2);
  KernelPlane y(w, h, w);
  y.Randomise(rng);
  std::vector<uint8_t> u(w * h / 4), v(w * h / 4);
  for (uint32_t method : kMethods) {
    SCOPED_TRACE(method);
    Placed s(method, w, h);
    const BandRect whole = {0, 0, w, h};

    // Nothing to sharpen (a drain): nothing written, the marker stays.
    FrameDesc src = Frame(y, u.data(), v.data(), w, h), dst = {};
    src.Y = nullptr;
    dst.Start = kDrain;
    EXPECT_EQ(s->Process(1, &src, &dst, nullptr, nullptr, 0), RESULT_INVALID_ARG);
    EXPECT_EQ(dst.Start, kDrain);
    EXPECT_EQ(dst.Y, nullptr);
    EXPECT_EQ(s->Process(1, nullptr, &dst, nullptr, nullptr, 0), RESULT_INVALID_ARG);

    // Own luma, chroma handed on by pointer, flags and times.
    src = Frame(y, u.data(), v.data(), w, h);
    dst = {};
    EXPECT_EQ(s->Process(1, &src, &dst, const_cast<BandRect*>(&whole), const_cast<BandRect*>(&whole), 0),
              RESULT_OK);
    EXPECT_EQ(dst.Y, s->OwnLuma);
    EXPECT_EQ(dst.U, u.data());
    EXPECT_EQ(dst.V, v.data());
    EXPECT_EQ(dst.PitchY, w);
    EXPECT_EQ(dst.PitchUV, w / 2);
    EXPECT_EQ(dst.Width, w);
    EXPECT_EQ(dst.Height, h);
    EXPECT_EQ(dst.Flags, 0x8u | method);
    EXPECT_EQ(dst.Start, 1000);
    EXPECT_EQ(dst.Stop, 2000);

    // A frame of another size than Init's goes on untouched.
    KernelPlane other(w / 2, h / 2, w / 2);
    other.Randomise(rng);
    src = Frame(other, u.data(), v.data(), w / 2, h / 2);
    dst = {};
    EXPECT_EQ(s->Process(1, &src, &dst, const_cast<BandRect*>(&whole), const_cast<BandRect*>(&whole), 0),
              RESULT_OK);
    EXPECT_EQ(dst.Y, other.Row(0));
    EXPECT_EQ(dst.Width, w / 2);
    EXPECT_EQ(dst.Flags, 0x8u) << "not sharpened";
  }
  // Process before Init: no own plane; the times still go on.
  CYV12Sharpen bare(METHOD_SHARPEN_STAR);
  FrameDesc src = Frame(y, u.data(), v.data(), w, h), dst = {};
  EXPECT_EQ(bare.Process(1, &src, &dst, nullptr, nullptr, 0), RESULT_INVALID_ARG);
  EXPECT_EQ(dst.Y, nullptr);
  EXPECT_EQ(dst.Start, 1000);
}

// The lent plane is exactly the picture (odd width, pitch = width, guards
// around it): the sharpener writes every pixel of it and nothing else, the
// kernels' answer for the picture's own width.
TEST(Sharpen, OddSizesStayInsideTheLentPlane) {
  constexpr uint32_t w = 101, h = 77;
  Rng rng(3);
  KernelPlane y(w, h, 104, 3);
  y.Randomise(rng);
  std::vector<uint8_t> u(52 * 38), v(52 * 38);
  for (uint32_t method : kMethods) {
    SCOPED_TRACE(method);
    Placed s(method, w, h);
    KernelPlane lent(w, h, w, 1), want(w, h, w, 1);
    lent.Randomise(rng);
    want.CopyFrom(lent);
    const BandRect whole = {0, 0, w, h};
    switch (method) {
      case METHOD_SHARPEN_STAR:
        SharpenStar4_C(want.Row(0), y.Row(0), w, h, 104, w, StarRowsOf(0, h, h), 1.5f);
        break;
      case METHOD_SHARPEN_FIXED:
        SharpenStar3_C(want.Row(0), y.Row(0), w, h, 104, w, StarRowsOf(0, h, h));
        break;
      default: {
        std::vector<int16_t> scratch(size_t{h + 4} * 112 + 8);
        auto* sp = reinterpret_cast<int16_t*>((reinterpret_cast<uintptr_t>(scratch.data()) + 15) & ~uintptr_t{15});
        SharpenAdaptive_C({want.Row(0), static_cast<int32_t>(w), y.Row(0), 104, w, h, sp, 112, 32, kAdaptiveWhole});
      }
    }
    FrameDesc src = Frame(y, u.data(), v.data(), w, h), dst = {};
    dst.Y = lent.Row(0);
    dst.Width = w;
    dst.Height = h;
    dst.PitchY = w;
    {
      filter_check::Sealed sealed({&y, &lent});
      EXPECT_EQ(s->Process(1, &src, &dst, const_cast<BandRect*>(&whole), const_cast<BandRect*>(&whole), 0),
                RESULT_OK);
    }
    EXPECT_EQ(dst.Y, lent.Row(0));
    EXPECT_EQ(lent.Diff(want), "");
  }
}

TEST(Sharpen, SameBytesFromAnyNumberOfWorkers) {
  struct Shape {
    uint32_t W, H, Pitch;
  };
  const Shape kShapes[] = {{720, 576, 720}, {719, 575, 736}, {176, 144, 176}};
  Rng rng(4);
  for (const Shape& shape : kShapes) {
    KernelPlane y(shape.W, shape.H, shape.Pitch, 5);
    y.Randomise(rng);
    std::vector<uint8_t> u(shape.Pitch * shape.H / 4), v(shape.Pitch * shape.H / 4);
    for (uint32_t method : kMethods) {
      SCOPED_TRACE(testing::Message() << shape.W << "x" << shape.H << " method " << method);
      std::vector<uint8_t> first;
      // The chain's bands for 1, 2, 4 and 16 workers, and 2-row bands as
      // strong down-scaling with many workers gives them.
      std::vector<std::vector<BandRect>> splits;
      for (uint32_t workers : {1u, 2u, 4u, 16u}) splits.push_back(ChainBands(shape.W, shape.H, workers));
      std::vector<BandRect> thin;
      for (uint32_t top = 0; top < 30; top += 2) thin.push_back({0, top, shape.W, top + 2});
      thin.push_back({0, 30, shape.W, shape.H});
      splits.push_back(thin);
      for (const auto& bands : splits) {
        Placed s(method, shape.W, shape.H, 3);
        FrameDesc src = Frame(y, u.data(), v.data(), shape.W, shape.H), dst = {};
        for (int32_t r : RunBands(s.S, &src, &dst, bands)) ASSERT_EQ(r, RESULT_OK);
        std::vector<uint8_t> out(dst.Y, dst.Y + size_t{shape.W} * shape.H);
        if (first.empty()) {
          first = out;
        } else {
          ASSERT_EQ(out, first) << bands.size() << " bands";
        }
      }
    }
  }
}

}  // namespace
