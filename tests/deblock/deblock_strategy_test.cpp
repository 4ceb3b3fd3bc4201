// The deblocking strategy: its levels, the quantiser table's copy and
// borrow, the same picture for any number of workers, and the engine's
// FEATURE_DEBLOCK with a host that hands its tables over a callback.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "chain/strategy_factory.h"
#include "deblock/deblock_pictures.h"
#include "filters/deblock/deblock_slice.h"
#include "filters/deblock/yv12_deblock.h"
#include "frames/frame_helpers.h"

namespace {

using namespace TalZorvex;
using zvframes::GuardedPlane;

struct Deleter {
  void operator()(CYV12Deblock* s) const { s->Release(); }
};
using Strategy = std::unique_ptr<CYV12Deblock, Deleter>;

Strategy Make(uint32_t method, uint32_t level = 2) {
  Strategy s(new CYV12Deblock(method));
  s->Method = method;
  InitParams params = {};
  EXPECT_EQ(s->Init(&params), RESULT_OK);
  ParamRecord r = {PARAM_MASK_LEVEL, 0, level, 0};
  EXPECT_EQ(s->SetParam(&r), RESULT_OK);
  return s;
}

struct Picture {
  uint32_t W, H, Pitch;
  GuardedPlane Y, U, V;
  Picture(uint32_t w, uint32_t h, uint32_t seed, uint32_t pitch = 0)
      : W(w), H(h), Pitch(pitch ? pitch : w), Y(Pitch, h), U(Pitch / 2, h / 2, 128),
        V(Pitch / 2, h / 2, 128) {
    zvdeblock::FillBlocky(Y.data(), Pitch, int(Pitch), int(h), seed);
  }
  FrameDesc Desc() {
    FrameDesc d = {};
    d.Y = Y.data();
    d.U = U.data();
    d.V = V.data();
    d.Width = W;
    d.Height = H;
    d.PitchY = Pitch;
    d.PitchUV = Pitch / 2;
    d.Start = 1000;
    d.Stop = 2000;
    return d;
  }
  std::vector<uint8_t> Luma() const { return {Y.data(), Y.data() + Y.size()}; }
};

// The chain's bands: height / workers with bit 0 cleared, the last to the bottom.
std::vector<BandRect> Bands(uint32_t w, uint32_t h, uint32_t workers) {
  const uint32_t rows = (h / workers) & ~1u;
  std::vector<BandRect> bands(workers);
  for (uint32_t i = 0; i < workers; ++i) {
    bands[i] = {0, i * rows, w, i + 1 == workers ? h : (i + 1) * rows};
  }
  return bands;
}

// One frame on `workers` threads at once, as the chain runs it.
std::vector<int32_t> RunFrame(CYV12Deblock& s, FrameDesc& src, FrameDesc& dst, uint32_t workers,
                              uint32_t cutHeight = 0) {
  std::vector<BandRect> bands = Bands(src.Width, cutHeight ? cutHeight : src.Height, workers);
  std::vector<BandRect> dstBands = bands;
  std::vector<int32_t> results(workers, -100);
  std::vector<std::thread> threads;
  for (uint32_t i = 0; i < workers; ++i) {
    threads.emplace_back([&, i] {
      results[i] = s.Process(SPLIT_OFF, &src, &dst, &bands[i], &dstBands[i], i);
    });
  }
  for (auto& t : threads) t.join();
  return results;
}

// The luma after one frame of s on `workers` workers.
std::vector<uint8_t> Filter(CYV12Deblock& s, Picture& pic, uint32_t workers, uint32_t cutHeight = 0) {
  FrameDesc src = pic.Desc(), dst = {};
  for (int32_t r : RunFrame(s, src, dst, workers, cutHeight)) EXPECT_EQ(r, RESULT_OK);
  EXPECT_TRUE(pic.Y.GuardsIntact());
  return pic.Luma();
}

std::vector<uint8_t> ConstantTable(uint32_t w, uint32_t h, uint8_t qp) {
  return std::vector<uint8_t>(size_t(w / 16) * ((h + 15) / 16), qp);
}

FrameSideInfo SideInfo(std::vector<uint8_t>& table, uint32_t kind = 0) {
  FrameSideInfo info = {};
  info.TableKind = kind;
  info.QuantTable = table.data();
  info.QuantTableSize = uint32_t(table.size());
  return info;
}

TEST(DeblockStrategy, LevelsSelectTheTableFilters) {
  const struct {
    uint32_t level, flags;
  } cases[] = {{0, 16}, {1, 16}, {2, 3}, {3, 3}, {4, 19}, {7, 3}, {9, 19}};
  for (const auto& c : cases) {
    Strategy s = Make(METHOD_DEBLOCK, c.level);
    EXPECT_EQ(s->FilterFlags, c.flags) << "level " << c.level;
    EXPECT_EQ(s->SetParam(nullptr), RESULT_OK);
    EXPECT_EQ(s->FilterFlags, c.flags);
  }
  Strategy fresh(new CYV12Deblock(METHOD_DEBLOCK));
  EXPECT_EQ(fresh->FilterFlags, 3u);
  EXPECT_EQ(fresh->Level, 2u);
  EXPECT_EQ(fresh->Init(nullptr), RESULT_INVALID_ARG);
}

TEST(DeblockStrategy, DrainAndBadRecords) {
  Strategy s = Make(METHOD_DEBLOCK);
  FrameDesc src = {};
  src.Start = 7;
  src.Stop = 9;
  FrameDesc dst = {};
  dst.Start = TIMESTAMP_FLUSH;
  BandRect band = {0, 0, 64, 64};
  // A drain: nothing written, so the drain time stays for the strategies after.
  EXPECT_EQ(s->Process(SPLIT_OFF, &src, &dst, &band, &band, 0), RESULT_INVALID_ARG);
  EXPECT_EQ(dst.Start, TIMESTAMP_FLUSH);
  EXPECT_EQ(dst.Stop, 0);
  EXPECT_EQ(s->Process(SPLIT_OFF, nullptr, &dst, &band, &band, 0), RESULT_INVALID_ARG);
  EXPECT_EQ(s->Process(SPLIT_OFF, &src, nullptr, &band, &band, 0), RESULT_INVALID_ARG);
  EXPECT_EQ(s->Notify(NOTIFY_SIDE_INFO, nullptr), RESULT_INVALID_ARG);
  EXPECT_EQ(s->Notify(NOTIFY_SIDE_INFO_COPY, nullptr), RESULT_INVALID_ARG);
}

TEST(DeblockStrategy, CompletesTheDestinationInPlace) {
  Strategy s = Make(METHOD_DEBLOCK);
  Picture pic(64, 48, 1);
  FrameDesc src = pic.Desc(), dst = {};
  src.Flags = 0x100;
  RunFrame(*s, src, dst, 2);
  EXPECT_EQ(dst.Y, src.Y);
  EXPECT_EQ(dst.U, src.U);
  EXPECT_EQ(dst.PitchY, src.PitchY);
  EXPECT_EQ(dst.Width, 64u);
  EXPECT_EQ(dst.Flags, 0x102u);
  EXPECT_EQ(dst.Start, 1000);
  EXPECT_EQ(s->OutputPlanes, 0u);
}

// Every path, every worker count: the same bytes, and the same as one band
// of the portable kernels.
TEST(DeblockStrategy, SameBytesForAnyWorkerCount) {
  const uint32_t w = 200, h = 300;
  std::vector<uint8_t> table = zvdeblock::RandomTable(size_t(w / 16) * ((h + 15) / 16), 51, 5);
  struct Path {
    const char* name;
    uint32_t method, level, kind;
    bool table;
  } const paths[] = {
      {"dering", METHOD_DEBLOCK, 0, 0, true},        {"edges", METHOD_DEBLOCK, 2, 0, true},
      {"edges and dering", METHOD_DEBLOCK, 4, 5, true}, {"fixed, offset 4", METHOD_DEBLOCK, 2, 0, false},
      {"strong, offset 8", METHOD_DEBLOCK_STRONG, 2, 0, true},
  };
  for (const Path& p : paths) {
    SCOPED_TRACE(p.name);
    // The reference: the whole picture as one band of the portable kernels.
    Picture ref(w, h, 77);
    const uint32_t h8 = h & ~7u;
    const DeblockBand whole = {ref.Y.data(), ptrdiff_t(ref.Pitch), int(w), 0, h8, h8};
    if (p.method == METHOD_DEBLOCK && p.table) {
      QpLookup q;
      q.Table = table.data();
      q.Size = uint32_t(table.size());
      q.MbWidth = w / 16;
      q.Range51 = p.kind == QP_KIND_RANGE51;
      std::vector<uint8_t> scratch(DeringScratchBytes(whole, w));
      DeblockSlice(kDeblockKernels_C, whole, q, p.level == 0 ? 16 : p.level == 2 ? 3 : 19,
                   scratch.data(), w, [] { return true; });
    } else {
      DeblockFixed(kDeblockKernels_C, whole, p.method == METHOD_DEBLOCK ? 4 : 8, [] { return true; });
    }
    Picture untouched(w, h, 77);
    ASSERT_NE(ref.Luma(), untouched.Luma());
    for (uint32_t workers : {1u, 2u, 4u, 16u, 4u}) {
      Strategy s = Make(p.method, p.level);
      FrameSideInfo info = SideInfo(table, p.kind);
      if (p.table) s->Notify(NOTIFY_SIDE_INFO_COPY, &info);
      Picture pic(w, h, 77);
      EXPECT_EQ(Filter(*s, pic, workers), ref.Luma()) << workers << " workers";
    }
  }
}

// Bands cut for a taller picture: the bands below this one sit out, and the
// rest still meet at every step.
TEST(DeblockStrategy, BandsCutForATallerPicture) {
  const uint32_t w = 96, h = 64;
  auto t = ConstantTable(w, h, 20);
  for (uint32_t level : {2u, 4u}) {
    Picture a(w, h, 4), b(w, h, 4);
    Strategy sa = Make(METHOD_DEBLOCK, level), sb = Make(METHOD_DEBLOCK, level);
    FrameSideInfo info = SideInfo(t);
    sa->Notify(NOTIFY_SIDE_INFO_COPY, &info);
    sb->Notify(NOTIFY_SIDE_INFO_COPY, &info);
    EXPECT_EQ(Filter(*sa, a, 4, 2 * h), Filter(*sb, b, 1));
  }
}

TEST(DeblockStrategy, CopiedTableOutlivesTheHostsRecord) {
  const uint32_t w = 96, h = 64;
  Picture expected(w, h, 3), pic(w, h, 3);
  {
    Strategy s = Make(METHOD_DEBLOCK);
    auto host = ConstantTable(w, h, 20);
    FrameSideInfo info = SideInfo(host);
    s->Notify(NOTIFY_SIDE_INFO, &info);
    Filter(*s, expected, 2);
  }
  Strategy s = Make(METHOD_DEBLOCK);
  {
    auto host = std::make_unique<std::vector<uint8_t>>(ConstantTable(w, h, 20));
    FrameSideInfo info = SideInfo(*host);
    EXPECT_EQ(s->Notify(NOTIFY_SIDE_INFO_COPY, &info), RESULT_OK);
    EXPECT_EQ(s->OwnsQpTable, 1u);
  }  // the host's table is gone
  // A frame whose side information brings no table keeps the copy.
  FrameSideInfo none = {};
  s->Notify(NOTIFY_SIDE_INFO, &none);
  EXPECT_EQ(Filter(*s, pic, 2), expected.Luma());
}

TEST(DeblockStrategy, LargerLaterCopyGetsRoom) {
  Strategy s = Make(METHOD_DEBLOCK);
  std::vector<uint8_t> small(4, 9), large(4096, 12);
  FrameSideInfo a = SideInfo(small), b = SideInfo(large);
  s->Notify(NOTIFY_SIDE_INFO_COPY, &a);
  s->Notify(NOTIFY_SIDE_INFO_COPY, &b);  // overruns a 4-byte buffer unless it grows
  EXPECT_EQ(s->QpTableSize, 4096u);
  EXPECT_EQ(0, std::memcmp(s->QpTable, large.data(), large.size()));
  s->Notify(NOTIFY_SIDE_INFO_COPY, &a);
  EXPECT_EQ(s->QpTableSize, 4u);
}

TEST(DeblockStrategy, CopyAndBorrowNeverTouchTheHostsTable) {
  Strategy s = Make(METHOD_DEBLOCK);
  std::vector<uint8_t> copied(30, 5), lent(30, 7);
  const auto lentBefore = lent;
  FrameSideInfo c = SideInfo(copied), l = SideInfo(lent);
  s->Notify(NOTIFY_SIDE_INFO_COPY, &c);
  s->Notify(NOTIFY_SIDE_INFO, &l);  // the own copy goes, the host's table is lent
  EXPECT_EQ(s->QpTable, lent.data());
  EXPECT_EQ(s->OwnsQpTable, 0u);
  s->Notify(NOTIFY_SIDE_INFO_COPY, &c);  // a copy after a borrow writes its own buffer
  EXPECT_NE(s->QpTable, lent.data());
  EXPECT_EQ(s->OwnsQpTable, 1u);
  EXPECT_EQ(lent, lentBefore);
  // Both bits: a copy only.
  s->Notify(NOTIFY_SIDE_INFO | NOTIFY_SIDE_INFO_COPY, &l);
  EXPECT_EQ(s->OwnsQpTable, 1u);
}

// The host frees its table once the frame is over: the next frame without
// side information runs the fixed filter and reads nothing of it.
TEST(DeblockStrategy, LentTableServesOneFrame) {
  const uint32_t w = 128, h = 96;
  Picture withTable(w, h, 8), fixed(w, h, 8);
  {
    Strategy ref = Make(METHOD_DEBLOCK);
    auto t = ConstantTable(w, h, 24);
    FrameSideInfo info = SideInfo(t);
    ref->Notify(NOTIFY_SIDE_INFO_COPY, &info);
    Filter(*ref, withTable, 4);
    Strategy plain = Make(METHOD_DEBLOCK);
    Filter(*plain, fixed, 4);
  }
  ASSERT_NE(withTable.Luma(), fixed.Luma());
  Strategy s = Make(METHOD_DEBLOCK);
  auto host = std::make_unique<std::vector<uint8_t>>(ConstantTable(w, h, 24));
  FrameSideInfo info = SideInfo(*host);
  s->Notify(NOTIFY_SIDE_INFO, &info);
  Picture first(w, h, 8), second(w, h, 8);
  EXPECT_EQ(Filter(*s, first, 4), withTable.Luma());
  host.reset();
  EXPECT_EQ(Filter(*s, second, 4), fixed.Luma());

  // A drain frame, which reads no table, uses up the lend as well.
  host = std::make_unique<std::vector<uint8_t>>(ConstantTable(w, h, 24));
  info = SideInfo(*host);
  s->Notify(NOTIFY_SIDE_INFO, &info);
  FrameDesc drain = {}, dst = {};
  for (int32_t r : RunFrame(*s, drain, dst, 1)) EXPECT_EQ(r, RESULT_INVALID_ARG);
  host.reset();
  Picture third(w, h, 8);
  EXPECT_EQ(Filter(*s, third, 4), fixed.Luma());
}

// A table shorter than the picture needs: the macroblocks it lacks stay
// unfiltered, as with entries of 0.
TEST(DeblockStrategy, ShortTableLeavesTheRestUnfiltered) {
  const uint32_t w = 160, h = 128;
  auto full = zvdeblock::RandomTable(size_t(w / 16) * (h / 16), 31, 4);
  const size_t have = full.size() / 3;
  std::vector<uint8_t> zeroed = full;
  std::fill(zeroed.begin() + have, zeroed.end(), 0);
  auto heapShort = std::make_unique<uint8_t[]>(have);
  std::memcpy(heapShort.get(), full.data(), have);
  for (uint32_t level : {2u, 4u}) {
    Picture a(w, h, 6), b(w, h, 6);
    Strategy sa = Make(METHOD_DEBLOCK, level), sb = Make(METHOD_DEBLOCK, level);
    FrameSideInfo shortInfo = {};
    shortInfo.QuantTable = heapShort.get();
    shortInfo.QuantTableSize = uint32_t(have);
    FrameSideInfo zeroInfo = SideInfo(zeroed);
    sa->Notify(NOTIFY_SIDE_INFO, &shortInfo);
    sb->Notify(NOTIFY_SIDE_INFO, &zeroInfo);
    EXPECT_EQ(Filter(*sa, a, 2), Filter(*sb, b, 2));
  }
}

TEST(DeblockStrategy, StrongMethodIgnoresTheTable) {
  const uint32_t w = 96, h = 80;
  Picture a(w, h, 2), b(w, h, 2);
  Strategy withTable = Make(METHOD_DEBLOCK_STRONG), without = Make(METHOD_DEBLOCK_STRONG);
  auto t = ConstantTable(w, h, 30);
  FrameSideInfo info = SideInfo(t);
  withTable->Notify(NOTIFY_SIDE_INFO_COPY, &info);
  EXPECT_EQ(Filter(*withTable, a, 2), Filter(*without, b, 2));
}

// Odd sizes and a wide pitch: nothing outside the picture's rows changes.
TEST(DeblockStrategy, NothingPastTheRow) {
  for (uint32_t w : {8u, 9u, 21u, 70u, 101u}) {
    const uint32_t h = 45, pitch = w + 13;
    std::vector<uint8_t> t = ConstantTable(w, h, 31);
    for (uint32_t level : {2u, 4u}) {
      Picture pic(w, h, 9, pitch), orig(w, h, 9, pitch);
      Strategy s = Make(METHOD_DEBLOCK, level);
      FrameSideInfo info = SideInfo(t);
      s->Notify(NOTIFY_SIDE_INFO_COPY, &info);
      Filter(*s, pic, 2);
      for (uint32_t y = 0; y < h; ++y) {
        EXPECT_EQ(0, std::memcmp(pic.Y.data() + y * pitch + w, orig.Y.data() + y * pitch + w,
                                 pitch - w))
            << "width " << w << " row " << y;
      }
      // The rows below the last multiple of 8 stay as they were.
      EXPECT_EQ(0, std::memcmp(pic.Y.data() + 40 * pitch, orig.Y.data() + 40 * pitch, 5 * pitch));
    }
  }
}

// ---------------------------------------------------------------------------
// Through the engine: the host hands a table per frame over its callback
// and frees it when the engine gives the side information back.

struct Host {
  uint32_t W, H;
  uint8_t Qp;
  std::vector<uint8_t>* Live = nullptr;
  int Released = 0;

  // The release event comes without the user value.
  static Host* current;
  static int32_t Callback(uint32_t event, void* a, void* b, void*) {
    Host* h = current;
    if (event == CALLBACK_GET_SIDE_INFO) {
      auto* info = static_cast<FrameSideInfo*>(b);
      h->Live = new std::vector<uint8_t>(ConstantTable(h->W, h->H, h->Qp));
      info->QuantTable = h->Live->data();
      info->QuantTableSize = uint32_t(h->Live->size());
    } else if (event == CALLBACK_RELEASE_SIDE_INFO) {
      (void)a;
      delete h->Live;
      h->Live = nullptr;
      ++h->Released;
    }
    return RESULT_OK;
  }
};
Host* Host::current = nullptr;

TEST(DeblockEngine, FeatureDeblockWithTheHostsTables) {
  const uint32_t w = 176, h = 144;
  Picture expected(w, h, 21);
  {
    Strategy s = Make(METHOD_DEBLOCK);
    auto t = ConstantTable(w, h, 18);
    FrameSideInfo info = SideInfo(t);
    s->Notify(NOTIFY_SIDE_INFO_COPY, &info);
    Filter(*s, expected, 1);
  }
  zvframes::Engine engine(4);
  ASSERT_EQ(engine.Init(zvframes::Planar(w, h), zvframes::Planar(w, h)), RESULT_OK);
  ASSERT_EQ(engine.Enable(FEATURE_DEBLOCK, 2), RESULT_OK);
  Host host{w, h, 18};
  Host::current = &host;
  CallbackRecord cb = {&Host::Callback, &host};
  ASSERT_EQ(engine->Control(CONTROL_SET_CALLBACK, &cb, nullptr), RESULT_OK);
  for (int frame = 0; frame < 3; ++frame) {
    zvframes::HostPicture in(zvframes::Planar(w, h)), out(zvframes::Planar(w, h));
    zvdeblock::FillBlocky(in.Y.data(), w, int(w), int(h), 21);
    PlaneSet inPlanes = in.Planes(), outPlanes = out.Planes();
    const int32_t added = engine->AddFrame(&inPlanes, 0, 1);
    ASSERT_GE(added, 0);
    int64_t start = 0, stop = 0;
    ASSERT_EQ(engine->GetFrame(&outPlanes, &start, &stop), RESULT_OK);
    EXPECT_EQ(host.Live, nullptr);
    EXPECT_EQ(0, std::memcmp(out.Y.data(), expected.Y.data(), expected.Y.size())) << "frame " << frame;
  }
  EXPECT_EQ(host.Released, 3);
}

// CONTROL_SET_SIDE_INFO: the engine's deblocker keeps a copy of the host's
// table for every later frame, the host's record gone at once.
TEST(DeblockEngine, TableSetByControl) {
  const uint32_t w = 176, h = 144;
  Picture expected(w, h, 22);
  {
    Strategy s = Make(METHOD_DEBLOCK, 4);
    auto t = ConstantTable(w, h, 26);
    FrameSideInfo info = SideInfo(t, QP_KIND_RANGE51);
    s->Notify(NOTIFY_SIDE_INFO_COPY, &info);
    Filter(*s, expected, 1);
  }
  zvframes::Engine engine(4);
  ASSERT_EQ(engine.Init(zvframes::Planar(w, h), zvframes::Planar(w, h)), RESULT_OK);
  ASSERT_EQ(engine.Enable(FEATURE_DEBLOCK, 4), RESULT_OK);
  {
    auto t = std::make_unique<std::vector<uint8_t>>(ConstantTable(w, h, 26));
    FrameSideInfo info = SideInfo(*t, QP_KIND_RANGE51);
    ASSERT_EQ(engine->Control(CONTROL_SET_SIDE_INFO, &info, nullptr), RESULT_OK);
  }
  for (int frame = 0; frame < 2; ++frame) {
    zvframes::HostPicture in(zvframes::Planar(w, h)), out(zvframes::Planar(w, h));
    zvdeblock::FillBlocky(in.Y.data(), w, int(w), int(h), 22);
    PlaneSet inPlanes = in.Planes(), outPlanes = out.Planes();
    ASSERT_GE(engine->AddFrame(&inPlanes, 0, 1), 0);
    int64_t start = 0, stop = 0;
    ASSERT_EQ(engine->GetFrame(&outPlanes, &start, &stop), RESULT_OK);
    EXPECT_EQ(0, std::memcmp(out.Y.data(), expected.Y.data(), expected.Y.size())) << "frame " << frame;
  }
}

}  // namespace
