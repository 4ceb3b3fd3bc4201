// The smallest complete host: creates an engine, initialises it for planar
// 4:2:0 in and out, switches sharpening on, pushes a few frames in, pulls
// every frame out, drains what the engine still holds and frees it.
//
//   zorvex-host-example [FRAMES]
#include <zorvex.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr uint32_t kWidth = 320, kHeight = 240;
constexpr int64_t kFrameTime = 400000;  // 25 fps in 100 ns units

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

// Pulls frames until the engine has none ready: 0 is a frame and nothing
// more pending, 5 a frame with another one pending, 1 nothing yet.
// Returns the number delivered, or -1 on a failure.
int Pull(IZorvexAccess* engine, Frame420& out, bool drain) {
  int delivered = 0;
  for (;;) {
    PlaneSet planes = out.planes();
    int64_t start = drain ? TIMESTAMP_FLUSH : 0, stop = 0;
    const int32_t r = engine->GetFrame(&planes, &start, &stop);
    if (r == RESULT_OK || r == RESULT_MORE_OUTPUT) {
      ++delivered;
      std::printf("frame out: %lld..%lld\n", static_cast<long long>(start), static_cast<long long>(stop));
      if (r == RESULT_MORE_OUTPUT || drain) continue;
      return delivered;
    }
    if (r == RESULT_NEED_INPUT) return delivered;  // held back: feed more input
    // A drain ends with a failure code once nothing is held any more.
    if (drain) return delivered;
    std::fprintf(stderr, "GetFrame failed: %d\n", r);
    return -1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  uint32_t frames = 10;
  if (argc > 1) {
    char* end = nullptr;
    const unsigned long n = std::strtoul(argv[1], &end, 10);
    if (argv[1][0] < '0' || argv[1][0] > '9' || *end != '\0' || n == 0 || n > 100000) {
      std::fprintf(stderr, "usage: zorvex-host-example [FRAMES]   (1 to 100000)\n");
      return 2;
    }
    frames = static_cast<uint32_t>(n);
  }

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

  // A feature reads back enabled only when this engine has a filter for it.
  ParamRecord on{PARAM_MASK_ENABLED | PARAM_MASK_LEVEL, 1, 2, 0}, back{};
  code = engine->SetParam(FEATURE_SHARPEN, &on);
  if (code < 0 || engine->GetParam(FEATURE_SHARPEN, &back) < 0 || !back.Enabled)
    std::printf("sharpening is not available here; frames pass through\n");

  Frame420 in, out;
  int in_count = 0, out_count = 0;
  for (uint32_t n = 0; n < frames; ++n) {
    Paint(in, n);
    PlaneSet planes = in.planes();
    code = engine->AddFrame(&planes, n * kFrameTime, (n + 1) * kFrameTime);
    // 0: the first filters ran; 4: stored for GetFrame; 1: held back.
    if (code < 0) {
      std::fprintf(stderr, "AddFrame failed: %d\n", code);
      break;
    }
    ++in_count;
    const int pulled = Pull(engine, out, false);
    if (pulled < 0) break;
    out_count += pulled;
  }
  const int drained = Pull(engine, out, true);
  if (drained > 0) out_count += drained;

  engine->Uninit(INIT_FLAG_ENGINE);
  ZorvexFree(engine);
  std::printf("%d frames in, %d frames out\n", in_count, out_count);
  return in_count == static_cast<int>(frames) && out_count >= in_count ? 0 : 1;
}
