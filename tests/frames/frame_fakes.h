// Picture-writing fake strategies for the frame-road tests: each does a small,
// checkable piece of work (adds a constant to the planes it writes, holds
// frames back, repeats frames, scales) and records what the chain lent it.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "chain/strategy.h"
#include "chain/strategy_factory.h"

namespace zvframes {

using namespace TalZorvex;

enum class Kind {
  Filter,      // output = source + delta in the planes it writes, band by band
  Stabiliser,  // holds Delay frames, then outputs them in order; drains one per call
  FrameRate,   // two outputs per input: the first answered 5, the second 0
  Scaler,      // nearest-neighbour scaling to the destination size
};

// What the fake of one method does. Scripted results, when given, replace
// the work of that many calls: worker t answers Results[t] (the last entry
// for workers beyond the list) and nothing is written.
struct Script {
  Kind What = Kind::Filter;
  uint32_t OutputPlanes = OUTPUT_PLANE_LUMA | OUTPUT_PLANE_CHROMA;
  uint8_t Delta = 1;
  uint32_t Delay = 2;
  int64_t TimeShift = 0;  // added to the source times of every output
  std::deque<std::vector<int32_t>> Results;
  int32_t NotifyResult = 0;
};

// What one call saw, recorded by worker 0 before it wrote anything.
struct Seen {
  bool SourceHasPicture;
  int64_t DstStart;  // the destination's start time as the chain gave it
  uint8_t* LentY;
  uint8_t* LentU;
  uint8_t* LentV;
  uint32_t SrcWidth, SrcHeight;  // the picture the call was given
};

// One picture of the fakes' own: planar, width + 32 bytes per luma row so that
// its pitch differs from the host's.
struct Picture {
  uint32_t Width = 0, Height = 0, PitchY = 0, PitchUV = 0;
  std::vector<uint8_t> Y, U, V;
  int64_t Start = 0, Stop = 0;
  void Resize(uint32_t w, uint32_t h) {
    if (w == Width && h == Height && !Y.empty()) return;
    Width = w;
    Height = h;
    PitchY = w + 32;
    PitchUV = PitchY / 2;
    Y.assign(size_t{PitchY} * h, 0);
    U.assign(size_t{PitchUV} * (h / 2), 0);
    V.assign(size_t{PitchUV} * (h / 2), 0);
  }
  void CopyFrom(const FrameDesc& f) {
    Resize(f.Width, f.Height);
    for (uint32_t r = 0; r < f.Height; ++r) std::memcpy(&Y[size_t{r} * PitchY], f.Y + size_t{r} * f.PitchY, f.Width);
    for (uint32_t r = 0; r < f.Height / 2; ++r) {
      std::memcpy(&U[size_t{r} * PitchUV], f.U + size_t{r} * f.PitchUV, f.Width / 2);
      std::memcpy(&V[size_t{r} * PitchUV], f.V + size_t{r} * f.PitchUV, f.Width / 2);
    }
    Start = f.Start;
    Stop = f.Stop;
  }
};

class FakeStrategy;
inline std::mutex g_mutex;  // guards the registry below
inline std::map<uint32_t, Script> g_scripts;
inline std::map<uint32_t, FakeStrategy*> g_instances;
// Host-thread events in order: "notify <method> <id>", and whatever the
// tests' callbacks add (guarded by g_mutex while engines run on several
// threads).
inline std::vector<std::string> g_log;

// Adds delta to rows [top, bottom) of a w-byte-wide plane.
inline void AddRows(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch,
                    uint32_t w, uint32_t top, uint32_t bottom, uint8_t delta) {
  for (uint32_t r = top; r < bottom; ++r) {
    const uint8_t* s = src + size_t{r} * srcPitch;
    uint8_t* d = dst + size_t{r} * dstPitch;
    for (uint32_t c = 0; c < w; ++c) d[c] = static_cast<uint8_t>(s[c] + delta);
  }
}

class FakeStrategy : public IStrategy {
 public:
  explicit FakeStrategy(uint32_t method) : ClassMethod(method) {
    std::lock_guard<std::mutex> hold(g_mutex);
    Plan = g_scripts[method];
    g_instances[method] = this;
  }
  ~FakeStrategy() override {
    std::lock_guard<std::mutex> hold(g_mutex);
    if (g_instances[ClassMethod] == this) g_instances.erase(ClassMethod);
  }

  int32_t Init(const InitParams* params) override {
    if (!params) return RESULT_INVALID_ARG;
    Params = *params;
    OutputPlanes = Plan.OutputPlanes;
    return RESULT_OK;
  }
  int32_t Uninit() override { return RESULT_OK; }

  int32_t Process(uint32_t, FrameDesc* src, FrameDesc* dst, BandRect* srcBand, BandRect* dstBand,
                  uint32_t worker) override {
    const uint64_t call = ++calls_[worker];
    if (worker < 16) {
      SrcBands[worker] = *srcBand;
      DstBands[worker] = *dstBand;
    }
    if (worker == 0) {
      Result0 = RunWorker0(src, dst);
      published_.store(call, std::memory_order_release);
    } else {
      // The other workers start once worker 0 has described the frame.
      while (published_.load(std::memory_order_acquire) < call) std::this_thread::yield();
    }
    if (Plan.What == Kind::Filter && Result0 >= 0) {
      const BandRect& band = OutputSide ? *dstBand : *srcBand;
      FilterBand(band.Top, band.Bottom);
    }
    if (scripted_) return ScriptedResult(worker);
    return worker == 0 ? Result0 : RESULT_OK;
  }

  int32_t GetSourceFrame(FormatDesc* geometry, PlaneSet* planes, uint32_t full) override {
    if (!geometry || !planes || !full || !hasOutput_) return RESULT_FAILED;
    geometry->Width = geometry->Width2 = lastSource_.Width;
    geometry->Height = geometry->Height2 = lastSource_.Height;
    geometry->Pitch = lastSource_.PitchY;
    planes->Y = lastSource_.Y.data();
    planes->U = lastSource_.U.data();
    planes->V = lastSource_.V.data();
    return RESULT_OK;
  }

  int32_t Notify(uint32_t id, void*) override {
    std::lock_guard<std::mutex> hold(g_mutex);
    g_log.push_back("notify " + std::to_string(ClassMethod) + " " + std::to_string(id));
    return Plan.NotifyResult;
  }

  int32_t Reset() override {
    held_.clear();
    owed_ = false;
    return RESULT_OK;
  }

  const uint32_t ClassMethod;
  Script Plan;
  InitParams Params = {};
  std::vector<Seen> Calls;  // one entry per frame call, written by worker 0
  BandRect SrcBands[16] = {}, DstBands[16] = {};  // each worker's bands in its last call
  int32_t Result0 = 0;

 private:
  int32_t ScriptedResult(uint32_t worker) const {
    return worker < scriptedResults_.size() ? scriptedResults_[worker] : scriptedResults_.back();
  }

  // A scripted call whose worker 0 answers a failure writes nothing; any
  // other call does the fake's work.
  int32_t RunWorker0(FrameDesc* src, FrameDesc* dst) {
    Calls.push_back({src && src->Y, dst ? dst->Start : 0, dst ? dst->Y : nullptr,
                     dst ? dst->U : nullptr, dst ? dst->V : nullptr, src ? src->Width : 0,
                     src ? src->Height : 0});
    scripted_ = !Plan.Results.empty();
    if (scripted_) {
      scriptedResults_ = Plan.Results.front();
      Plan.Results.pop_front();
      if (ScriptedResult(0) < 0) return RESULT_FAILED;
    }
    switch (Plan.What) {
      case Kind::Filter: return StartFilter(src, dst);
      case Kind::Stabiliser: return Stabilise(src, dst);
      case Kind::FrameRate: return RepeatFrames(src, dst);
      case Kind::Scaler: return Scale(src, dst);
    }
    return RESULT_FAILED;
  }

  // Worker 0 completes the destination record; every worker then filters its
  // own band into it.
  int32_t StartFilter(FrameDesc* src, FrameDesc* dst) {
    if (!src || !src->Y || !dst) return RESULT_INVALID_ARG;
    src_ = *src;
    FrameDesc out = *dst;
    own_.Resize(src->Width, src->Height);
    const bool luma = Plan.OutputPlanes & OUTPUT_PLANE_LUMA;
    const bool chroma = Plan.OutputPlanes & OUTPUT_PLANE_CHROMA;
    if (Plan.OutputPlanes == 0) {
      out.Y = src->Y;  // in place
      out.PitchY = src->PitchY;
    } else if (!out.Y) {
      out.Y = luma ? own_.Y.data() : src->Y;
      out.PitchY = luma ? own_.PitchY : src->PitchY;
    }
    if (!out.U) {
      out.U = chroma ? own_.U.data() : src->U;
      out.V = chroma ? own_.V.data() : src->V;
      out.PitchUV = chroma ? own_.PitchUV : src->PitchUV;
    }
    if (!out.Width) out.Width = src->Width;
    if (!out.Height) out.Height = src->Height;
    out.Flags = src->Flags | Method;
    out.Start = src->Start + Plan.TimeShift;
    out.Stop = src->Stop + Plan.TimeShift;
    *dst = out;
    dst_ = out;
    return RESULT_OK;
  }

  // Rows [top, bottom) of the source-size picture.
  void FilterBand(uint32_t top, uint32_t bottom) {
    bottom = std::min(bottom, src_.Height);
    const uint8_t d = Plan.Delta;
    if (Plan.OutputPlanes == 0) {
      AddRows(src_.Y, src_.PitchY, src_.Y, src_.PitchY, src_.Width, top, bottom, d);
      return;
    }
    if (Plan.OutputPlanes & OUTPUT_PLANE_LUMA) {
      AddRows(src_.Y, src_.PitchY, dst_.Y, dst_.PitchY, src_.Width, top, bottom, d);
    }
    if (Plan.OutputPlanes & OUTPUT_PLANE_CHROMA) {
      AddRows(src_.U, src_.PitchUV, dst_.U, dst_.PitchUV, src_.Width / 2, top / 2, bottom / 2, d);
      AddRows(src_.V, src_.PitchUV, dst_.V, dst_.PitchUV, src_.Width / 2, top / 2, bottom / 2, d);
    }
  }

  // Writes a held picture (+ delta) into the destination: into the lent
  // planes where the chain lent them, else into the fake's own picture.
  int32_t Deliver(const Picture& p, FrameDesc* dst) {
    own_.Resize(p.Width, p.Height);
    FrameDesc out = *dst;
    if (!out.Y) {
      out.Y = own_.Y.data();
      out.PitchY = own_.PitchY;
    }
    if (!out.U) {
      out.U = own_.U.data();
      out.V = own_.V.data();
      out.PitchUV = own_.PitchUV;
    }
    out.Width = p.Width;
    out.Height = p.Height;
    AddRows(p.Y.data(), p.PitchY, out.Y, out.PitchY, p.Width, 0, p.Height, Plan.Delta);
    AddRows(p.U.data(), p.PitchUV, out.U, out.PitchUV, p.Width / 2, 0, p.Height / 2, Plan.Delta);
    AddRows(p.V.data(), p.PitchUV, out.V, out.PitchUV, p.Width / 2, 0, p.Height / 2, Plan.Delta);
    out.Flags |= Method;
    out.Start = p.Start + Plan.TimeShift;
    out.Stop = p.Stop + Plan.TimeShift;
    *dst = out;
    lastSource_ = p;
    hasOutput_ = true;
    return RESULT_OK;
  }

  int32_t Stabilise(FrameDesc* src, FrameDesc* dst) {
    if (!dst) return RESULT_INVALID_ARG;
    if (dst->Start == TIMESTAMP_FLUSH) {
      if (held_.empty()) return RESULT_FAILED;
      Picture p = held_.front();
      held_.pop_front();
      return Deliver(p, dst);
    }
    if (!src || !src->Y) return RESULT_INVALID_ARG;
    held_.emplace_back();
    held_.back().CopyFrom(*src);
    if (held_.size() <= Plan.Delay) return RESULT_NEED_INPUT;
    Picture p = held_.front();
    held_.pop_front();
    return Deliver(p, dst);
  }

  int32_t RepeatFrames(FrameDesc* src, FrameDesc* dst) {
    if (!dst) return RESULT_INVALID_ARG;
    if (owed_) {
      owed_ = false;
      Picture p = held_.front();
      p.Start = p.Stop;
      p.Stop = p.Stop + (p.Stop - held_.front().Start);
      return Deliver(p, dst);
    }
    if (dst->Start == TIMESTAMP_FLUSH) {
      if (held_.empty()) return RESULT_FAILED;
      Picture p = held_.front();
      held_.clear();
      return Deliver(p, dst);
    }
    if (!src || !src->Y) return RESULT_INVALID_ARG;
    held_.clear();
    held_.emplace_back();
    held_.back().CopyFrom(*src);
    owed_ = true;
    const int32_t r = Deliver(held_.front(), dst);
    return r < 0 ? r : RESULT_MORE_OUTPUT;
  }

  int32_t Scale(FrameDesc* src, FrameDesc* dst) {
    if (!src || !src->Y || !dst) return RESULT_INVALID_ARG;
    const uint32_t w = Params.Destination.Width, h = Params.Destination.Height;
    own_.Resize(w, h);
    FrameDesc out = *dst;
    if (!out.Y) {
      out.Y = own_.Y.data();
      out.PitchY = own_.PitchY;
    }
    if (!out.U) {
      out.U = own_.U.data();
      out.V = own_.V.data();
      out.PitchUV = own_.PitchUV;
    }
    out.Width = w;
    out.Height = h;
    auto scalePlane = [](const uint8_t* s, uint32_t sp, uint32_t sw, uint32_t sh, uint8_t* d,
                         uint32_t dp, uint32_t dw, uint32_t dh) {
      for (uint32_t r = 0; r < dh; ++r) {
        for (uint32_t c = 0; c < dw; ++c) d[size_t{r} * dp + c] = s[size_t{r * sh / dh} * sp + c * sw / dw];
      }
    };
    scalePlane(src->Y, src->PitchY, src->Width, src->Height, out.Y, out.PitchY, w, h);
    scalePlane(src->U, src->PitchUV, src->Width / 2, src->Height / 2, out.U, out.PitchUV, w / 2, h / 2);
    scalePlane(src->V, src->PitchUV, src->Width / 2, src->Height / 2, out.V, out.PitchUV, w / 2, h / 2);
    out.Flags = src->Flags | Method;
    out.Start = src->Start;
    out.Stop = src->Stop;
    *dst = out;
    return RESULT_OK;
  }

  uint64_t calls_[16] = {};
  std::atomic<uint64_t> published_{0};
  bool scripted_ = false;
  std::vector<int32_t> scriptedResults_;
  FrameDesc src_ = {};
  FrameDesc dst_ = {};
  Picture own_;
  std::deque<Picture> held_;
  Picture lastSource_;
  bool hasOutput_ = false;
  bool owed_ = false;
};

inline IStrategy* MakeFake(uint32_t method) {
  bool known;
  {
    std::lock_guard<std::mutex> hold(g_mutex);
    known = g_scripts.count(method) != 0;
  }
  return known ? new FakeStrategy(method) : nullptr;
}

// While this lives the factory makes a fake for every method given a script
// and nothing for the others, except the colour-space converter, which
// stays real.
class ScopedFakes {
 public:
  explicit ScopedFakes(std::map<uint32_t, Script> scripts) {
    {
      std::lock_guard<std::mutex> hold(g_mutex);
      g_scripts = std::move(scripts);
      g_instances.clear();
    }
    g_log.clear();
    for (uint32_t m = METHOD_DELIGHT; m <= METHOD_FRAME_RATE_UP; m <<= 1) {
      if (m == METHOD_COLOR_CONVERT) continue;
      saved_[m] = ReplaceStrategyMakerForTesting(m, &MakeFake);
    }
  }
  ~ScopedFakes() {
    for (auto& [m, maker] : saved_) ReplaceStrategyMakerForTesting(m, maker);
    std::lock_guard<std::mutex> hold(g_mutex);
    g_scripts.clear();
  }
  ScopedFakes(const ScopedFakes&) = delete;
  ScopedFakes& operator=(const ScopedFakes&) = delete;

  static FakeStrategy* Get(uint32_t method) {
    std::lock_guard<std::mutex> hold(g_mutex);
    auto it = g_instances.find(method);
    return it == g_instances.end() ? nullptr : it->second;
  }

 private:
  std::map<uint32_t, StrategyMaker> saved_;
};

}  // namespace zvframes
