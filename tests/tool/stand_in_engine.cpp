// A stand-in for libzorvex.so with the public interface and the simplest
// behaviour that keeps its promises: frames pass through unchanged (scaled
// by nearest neighbour and converted between 4:2:0 and YUY2 as the formats
// ask), and with frame-rate up-conversion each frame leaves twice, with the
// times the engine gives (2N - 1 frames, the last one at the drain). The
// tool's tests run on it when the engine lacks the filters they need.
//
// The host callback works as the engine's does: side information is asked
// for in every AddFrame, and the release event ends every GetFrame (and a
// failing AddFrame) with its answer as the result. With
// ZV_STAND_IN_TABLES naming a file, each delivered frame appends the
// quantiser table that its side information points to, read at delivery
// (later than the callback, as a deblocker that borrows the table reads
// it), one line per frame: "KIND SIZE v0 v1 ...", or "none".
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include <new>
#include <vector>

#include "zorvex.h"

namespace {

struct Frame {
  std::vector<uint8_t> y, u, v;  // planar 4:2:0, unpadded, source size
  int64_t start = 0, stop = 0;
  FrameSideInfo side{};  // as the host's callback filled it
};

class StandIn : public IZorvexAccess {
 public:
  int32_t Init(uint32_t flags, InitParams* p) override {
    if (!(flags & INIT_FLAG_ENGINE) || !p) return RESULT_FAILED;
    params_ = *p;
    return RESULT_OK;
  }
  int32_t Uninit(uint32_t) override { return RESULT_OK; }
  int32_t Reset(uint32_t) override { return RESULT_OK; }
  int32_t GetParam(uint32_t feature, ParamRecord* out) override {
    if (out && (features_ & feature)) *out = {7, 1, 0, 0};
    return RESULT_OK;
  }
  int32_t SetParam(uint32_t feature, ParamRecord* in) override {
    if (!in) return RESULT_INVALID_ARG;
    if ((in->Mask & PARAM_MASK_ENABLED) && in->Enabled) features_ |= feature;
    else features_ &= ~feature;
    return RESULT_OK;
  }
  int32_t Control(uint32_t id, void* in, void* out) override {
    if (id == CONTROL_GET_VALID_RECT && out)
      *static_cast<ValidRect*>(out) = {0, 0, params_.Destination.Height, params_.Destination.Width};
    if (id == CONTROL_SET_CALLBACK && in) callback_ = *static_cast<CallbackRecord*>(in);
    return RESULT_OK;
  }

  int32_t AddFrame(PlaneSet* in, int64_t start, int64_t stop) override {
    const int32_t result = Add(in, start, stop);
    if (result < 0 && callback_.Fn && callback_.User)
      return callback_.Fn(CALLBACK_RELEASE_SIDE_INFO, &side_, nullptr, nullptr);
    return result;
  }

  int32_t GetFrame(PlaneSet* out, int64_t* start, int64_t* stop) override {
    const int32_t result = Get(out, start, stop);
    if (callback_.Fn && callback_.User) return callback_.Fn(CALLBACK_RELEASE_SIDE_INFO, &side_, nullptr, nullptr);
    return result;
  }

 private:
  int32_t Add(PlaneSet* in, int64_t start, int64_t stop) {
    if (!in || !in->Y) return RESULT_INVALID_ARG;
    if (callback_.Fn && callback_.User) {
      memset(&side_, 0, sizeof side_);
      callback_.Fn(CALLBACK_GET_SIDE_INFO, &start, &side_, callback_.User);
    }
    const FormatDesc& s = params_.Source;
    Frame f;
    f.start = start, f.stop = stop;
    f.side = side_;
    f.y.resize(size_t{s.Width} * s.Height);
    f.u.resize(f.y.size() / 4);
    f.v.resize(f.y.size() / 4);
    for (uint32_t r = 0; r < s.Height; ++r)
      for (uint32_t c = 0; c < s.Width; ++c) {
        const bool packed = s.Format == FORMAT_PACKED422;
        f.y[r * s.Width + c] = packed ? in->Y[r * s.Pitch + 2 * c] : in->Y[r * s.Pitch + c];
        if (r % 2 || c % 2) continue;
        const size_t i = (r / 2) * (s.Width / 2) + c / 2;
        f.u[i] = packed ? in->Y[r * s.Pitch + 2 * c + 1] : in->U[(r / 2) * (s.Pitch / 2) + c / 2];
        f.v[i] = packed ? in->Y[r * s.Pitch + 2 * c + 3] : in->V[(r / 2) * (s.Pitch / 2) + c / 2];
      }
    if (!(features_ & FEATURE_FRAME_RATE_UP)) {
      Queue(f, f.start, f.stop);
    } else if (added_++ == 0) {
      Queue(f, f.start, f.start + (f.stop - f.start) / 2);
    } else {
      // The frame before, from its start to its middle, then the step
      // towards this one, up to this one's start.
      if (added_ > 2) Queue(last_, last_.start, last_.start + (last_.stop - last_.start) / 2);
      Queue(f, tail_stop_, f.start);
    }
    last_ = f;
    return RESULT_QUEUED;
  }

  int32_t Get(PlaneSet* out, int64_t* start, int64_t* stop) {
    if (!out || !start || !stop) return RESULT_INVALID_ARG;
    if (*start == TIMESTAMP_FLUSH) {
      if (!(features_ & FEATURE_FRAME_RATE_UP) || !added_ || drained_) return RESULT_FAILED;
      drained_ = true;
      Queue(last_, tail_stop_, last_.stop);
    }
    if (queue_.empty()) return RESULT_NEED_INPUT;
    const Frame f = queue_.front();
    queue_.erase(queue_.begin());
    Write(f, out);
    RecordTable(f.side);
    *start = f.start;
    *stop = f.stop;
    return queue_.empty() ? RESULT_OK : RESULT_MORE_OUTPUT;
  }

  void RecordTable(const FrameSideInfo& side) const {
    const char* path = getenv("ZV_STAND_IN_TABLES");
    if (!path) return;
    std::string line = "none";
    if (side.QuantTable) {
      line = std::to_string(side.TableKind) + " " + std::to_string(side.QuantTableSize);
      for (uint32_t i = 0; i < side.QuantTableSize; ++i) line += " " + std::to_string(side.QuantTable[i]);
    }
    if (FILE* f = fopen(path, "a")) {
      fprintf(f, "%s\n", line.c_str());
      fclose(f);
    }
  }

  void Queue(const Frame& f, int64_t start, int64_t stop) {
    queue_.push_back(f);
    queue_.back().start = start;
    queue_.back().stop = stop;
    tail_stop_ = stop;
  }

  void Write(const Frame& f, PlaneSet* out) const {
    const FormatDesc& s = params_.Source;
    const FormatDesc& d = params_.Destination;
    for (uint32_t r = 0; r < d.Height; ++r) {
      const uint32_t sr = r * s.Height / d.Height;
      for (uint32_t c = 0; c < d.Width; ++c) {
        const uint32_t sc = c * s.Width / d.Width;
        const uint8_t y = f.y[sr * s.Width + sc];
        const size_t ci = (sr / 2) * (s.Width / 2) + sc / 2;
        if (d.Format == FORMAT_PACKED422) {
          out->Y[r * d.Pitch + 2 * c] = y;
          out->Y[r * d.Pitch + 2 * c + 1] = c % 2 ? f.v[ci] : f.u[ci];
        } else {
          out->Y[r * d.Pitch + c] = y;
          if (r % 2 || c % 2) continue;
          out->U[(r / 2) * (d.Pitch / 2) + c / 2] = f.u[ci];
          out->V[(r / 2) * (d.Pitch / 2) + c / 2] = f.v[ci];
        }
      }
    }
  }

  InitParams params_{};
  CallbackRecord callback_{};
  FrameSideInfo side_{};
  uint32_t features_ = 0;
  std::vector<Frame> queue_;
  Frame last_;
  int added_ = 0;
  bool drained_ = false;
  int64_t tail_stop_ = 0;
};

const char* const kTexts[4] = {"stand-in engine for the tool's tests", nullptr, nullptr, nullptr};

}  // namespace

extern "C" {
ZORVEX_API int32_t ZorvexGetVer(ZorvexVersion* v) {
  if (!v) return RESULT_INVALID_ARG;
  *v = {2, 0, 1, {kTexts[0], kTexts[1], kTexts[2], kTexts[3]}};
  return RESULT_OK;
}
ZORVEX_API int32_t ZorvexGetCaps(uint32_t kind, uint32_t features, ZorvexCaps* caps) {
  if (kind != CAPS_KIND_FEATURES || !(features & 0xFDF)) return RESULT_UNSUPPORTED;
  if (!caps) return RESULT_INVALID_ARG;
  caps->Level = CAPS_LEVEL_FULL;
  caps->MaxWidth = 1920, caps->MaxHeight = 1200, caps->MaxFrameRate = 60, caps->Format = FORMAT_PLANAR420;
  return RESULT_OK;
}
ZORVEX_API IZorvexAccess* ZorvexCreate(const ZorvexCreateParams* params, int32_t* error) {
  IZorvexAccess* engine = params ? new (std::nothrow) StandIn : nullptr;
  if (error) *error = !params ? RESULT_INVALID_ARG : engine ? RESULT_OK : RESULT_NO_MEMORY;
  return engine;
}
ZORVEX_API int32_t ZorvexFree(IZorvexAccess* engine) {
  delete engine;
  return RESULT_OK;
}
}
