// A complete host: creates an engine, initialises it for planar 4:2:0 in and
// out, switches on the features its command line names, hands the engine a
// quantiser table for every frame through the host callback, pushes frames
// in, pulls every frame out, drains what the engine still holds and frees it.
//
//   zorvex-host-example [--FEATURE ...] [FRAMES]
//
// FEATURE is one of delight, denoise, deblock, sharpen, cleanup, fruc, stereo,
// stabilize (sharpen when none is named); FRAMES defaults to 10.
#include <zorvex.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kWidth = 320, kHeight = 240;
constexpr int64_t kFrameTime = 400000;  // 25 fps in 100 ns units
constexpr uint32_t kLevel = 2;          // the level zorvex takes when none is given
// Bounds on loops that end by themselves, so that a faulty engine cannot
// hang the host.
constexpr int kMaxOutputsPerFetch = 64;
constexpr int kMaxDrainCalls = 4096;
constexpr int kMaxIdleDrainCalls = 3;

struct Feature {
  const char* name;
  uint32_t bit;
};
constexpr Feature kFeatures[] = {
    {"delight", FEATURE_DELIGHT}, {"denoise", FEATURE_DENOISE}, {"deblock", FEATURE_DEBLOCK},
    {"sharpen", FEATURE_SHARPEN}, {"cleanup", FEATURE_CLEANUP}, {"fruc", FEATURE_FRAME_RATE_UP},
    {"stereo", FEATURE_STEREO_3D}, {"stabilize", FEATURE_STABILIZE},
};

struct Frame420 {
  std::vector<uint8_t> y = std::vector<uint8_t>(kWidth * kHeight);
  std::vector<uint8_t> u = std::vector<uint8_t>(kWidth * kHeight / 4, 128);
  std::vector<uint8_t> v = std::vector<uint8_t>(kWidth * kHeight / 4, 128);
  PlaneSet planes() { return PlaneSet{y.data(), u.data(), v.data(), {}}; }
};

// A moving diagonal ramp, so that every frame differs.
void Paint(Frame420& f, uint32_t n) {
  for (uint32_t r = 0; r < kHeight; ++r)
    for (uint32_t c = 0; c < kWidth; ++c) f.y[r * kWidth + c] = static_cast<uint8_t>((r + c + 4 * n) & 0xff);
}

// What a decoder would hand over: one quantiser per 16x16 macroblock, row by
// row, on the MPEG scale 1..31 (table kind 1; kind 5 is H.264's 0..51). The
// engine may read a table until the callback hands the next one, in the
// GetFrame calls between, so a host keeps each frame's table that long.
std::vector<uint8_t> g_quantTable((kWidth / 16) * (kHeight / 16), 8);
constexpr uint32_t kTableKindMpeg = 1;

// The host callback. The engine ignores its answer to CALLBACK_GET_SIDE_INFO,
// but its answer to CALLBACK_RELEASE_SIDE_INFO replaces the result of the
// call that sends it: every GetFrame, and an AddFrame that failed. So the
// host sets the callback's user value only across AddFrame (Arm below), where
// the release event means a failure and is answered with one; GetFrame then
// returns the engine's own result.
int32_t SideInfoCallback(uint32_t event, void*, void* b, void* user) {
  if (event == CALLBACK_RELEASE_SIDE_INFO) return RESULT_FAILED;
  if (event == CALLBACK_GET_SIDE_INFO && b && user) {
    const auto* table = static_cast<const std::vector<uint8_t>*>(user);
    auto* info = static_cast<FrameSideInfo*>(b);  // zeroed by the engine
    info->TableKind = kTableKindMpeg;
    info->QuantTable = const_cast<uint8_t*>(table->data());
    info->QuantTableSize = static_cast<uint32_t>(table->size());
  }
  return RESULT_OK;
}

// With the user value null the engine calls the callback for neither event,
// but still hands the side information it holds to the filters.
void Arm(IZorvexAccess* engine, bool armed) {
  CallbackRecord record{&SideInfoCallback, armed ? &g_quantTable : nullptr};
  engine->Control(CONTROL_SET_CALLBACK, &record, nullptr);
}

struct Host {
  explicit Host(IZorvexAccess* e) : engine(e) {}

  IZorvexAccess* engine;
  Frame420 in, out;
  int framesIn = 0, framesOut = 0;
  int64_t lastStart = 0;

  void Deliver(int64_t start, int64_t stop) {
    ++framesOut;
    std::printf("frame out: %lld..%lld\n", static_cast<long long>(start), static_cast<long long>(stop));
  }

  // GetFrame answers 0 for a frame with nothing more pending, 5 for a frame
  // with another one ready (ask again, without new input), 1 for nothing yet.
  bool Fetch(int64_t start) {
    for (int i = 0; i < kMaxOutputsPerFetch; ++i) {
      PlaneSet planes = out.planes();
      int64_t outStart = start, outStop = 0;
      const int32_t code = engine->GetFrame(&planes, &outStart, &outStop);
      if (code == RESULT_NEED_INPUT) return true;
      if (code != RESULT_OK && code != RESULT_MORE_OUTPUT) {
        std::fprintf(stderr, "GetFrame failed: %d\n", code);
        return false;
      }
      Deliver(outStart, outStop);
      if (code == RESULT_OK) return true;
    }
    std::fprintf(stderr, "the engine kept offering more frames\n");
    return false;
  }

  // AddFrame answers 0 (the filters before the split ran) or 4 (stored for
  // GetFrame): GetFrame finishes the frame. It answers 1 when a filter holds
  // the frame back: nothing is pending then, and a GetFrame would fail.
  bool Push(uint32_t n) {
    Paint(in, n);
    PlaneSet planes = in.planes();
    const int64_t start = n * kFrameTime;
    Arm(engine, true);
    const int32_t code = engine->AddFrame(&planes, start, start + kFrameTime);
    Arm(engine, false);
    if (code < 0) {
      std::fprintf(stderr, "AddFrame failed: %d\n", code);
      return false;
    }
    ++framesIn;
    lastStart = start;
    return code == RESULT_NEED_INPUT || Fetch(start);
  }

  // At the end of the stream each GetFrame with the flush time asks the
  // filters to give up one held frame. After a 5 the frame still pending is
  // fetched as at any other time, with an ordinary start time. A 1 may be
  // followed by more frames; a failure means nothing is left.
  bool Drain() {
    int idle = 0;
    for (int i = 0; i < kMaxDrainCalls && idle < kMaxIdleDrainCalls; ++i) {
      PlaneSet planes = out.planes();
      int64_t outStart = TIMESTAMP_FLUSH, outStop = 0;
      const int32_t code = engine->GetFrame(&planes, &outStart, &outStop);
      if (code == RESULT_NEED_INPUT) {
        ++idle;
        continue;
      }
      if (code != RESULT_OK && code != RESULT_MORE_OUTPUT) return true;
      idle = 0;
      Deliver(outStart, outStop);
      if (code == RESULT_MORE_OUTPUT && !Fetch(lastStart)) return false;
    }
    return true;
  }
};

const Feature* FindFeature(const char* option) {
  if (std::strncmp(option, "--", 2) != 0) return nullptr;
  for (const Feature& f : kFeatures)
    if (std::strcmp(option + 2, f.name) == 0) return &f;
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  uint32_t frames = 10;
  std::vector<const Feature*> features;
  for (int i = 1; i < argc; ++i) {
    char* end = nullptr;
    const unsigned long n = std::strtoul(argv[i], &end, 10);
    if (const Feature* f = FindFeature(argv[i])) {
      features.push_back(f);
    } else if (argv[i][0] >= '0' && argv[i][0] <= '9' && *end == '\0' && n >= 1 && n <= 100000) {
      frames = static_cast<uint32_t>(n);
    } else {
      std::fprintf(stderr, "usage: zorvex-host-example [--FEATURE ...] [FRAMES]   (1 to 100000 frames)\n"
                           "  FEATURE: delight denoise deblock sharpen cleanup fruc stereo stabilize\n");
      return 2;
    }
  }
  if (features.empty()) features.push_back(FindFeature("--sharpen"));

  ZorvexVersion version{};
  if (ZorvexGetVer(&version) == RESULT_OK)
    std::printf("engine %u.%u.%u\n", version.Major, version.Minor, version.Build);

  ZorvexCreateParams create{CREATE_VERSION_VALID, 1, 0};  // one worker per processor
  int32_t code = RESULT_FAILED;
  IZorvexAccess* engine = ZorvexCreate(&create, &code);
  if (!engine || code < 0) {
    std::fprintf(stderr, "ZorvexCreate failed: %d (-4: this processor lacks SSE2)\n", code);
    return 1;
  }

  InitParams init{};
  init.Source = FormatDesc{kWidth, kWidth, kHeight, 0, 0, FORMAT_PLANAR420};
  init.Destination = init.Source;
  code = engine->Init(INIT_FLAG_ENGINE, &init);
  if (code < 0) {
    std::fprintf(stderr, "Init failed: %d\n", code);
    ZorvexFree(engine);
    return 1;
  }

  // The capability query refuses a feature this machine cannot run (a sibling
  // library missing); a feature reads back enabled only when this engine has
  // a filter for it.
  bool ok = true;
  for (const Feature* f : features) {
    ZorvexCaps caps{};
    ParamRecord on{PARAM_MASK_ENABLED | PARAM_MASK_LEVEL, 1, kLevel, 0}, back{};
    if (ZorvexGetCaps(CAPS_KIND_FEATURES, f->bit, &caps) != RESULT_OK || engine->SetParam(f->bit, &on) < 0 ||
        engine->GetParam(f->bit, &back) < 0 || !back.Enabled) {
      std::fprintf(stderr, "--%s is not available here\n", f->name);
      ok = false;
    }
  }

  Host host(engine);
  for (uint32_t n = 0; ok && n < frames; ++n) ok = host.Push(n);
  if (ok) ok = host.Drain();

  engine->Uninit(INIT_FLAG_ENGINE);
  ZorvexFree(engine);
  std::printf("%d frames in, %d frames out\n", host.framesIn, host.framesOut);
  return ok ? 0 : 1;
}
