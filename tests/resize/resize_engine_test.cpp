// The scaler through the engine's public interface, in a chain that holds a
// strategy for every method: exact 2x with packed pictures on either side
// fills every slot of the chain, and the picture still reaches the host.
#include <gtest/gtest.h>

#include <map>

#include "chain/scoped_machine.h"
#include "filters/common/filter_frames.h"
#include "frames/frame_helpers.h"
#include "resize/resize_fixture.h"

namespace {

using namespace TalZorvex;
using namespace zvresize;
using zvframes::Engine;
using zvframes::HostPicture;

// Stands in for the filters of other methods: hands the picture on.
class PassOn : public IStrategy {
 public:
  explicit PassOn(uint32_t) {}
  int32_t Init(const InitParams*) override { return RESULT_OK; }
  int32_t Uninit() override { return RESULT_OK; }
  int32_t Process(uint32_t, FrameDesc* src, FrameDesc* dst, BandRect*, BandRect*,
                  uint32_t worker) override {
    if (!src || !src->Y || !dst) return RESULT_INVALID_ARG;  // as every filter answers a drain
    PassThrough(*src, dst, worker);
    return RESULT_OK;
  }
};
IStrategy* MakePassOn(uint32_t method) { return new PassOn(method); }

// Every method but the scalers and the converters gets a PassOn while this
// lives; without sharpeners the scaler is the chain's last planar strategy,
// which the chain lends the host's planes.
class FullChain {
 public:
  explicit FullChain(bool sharpeners) {
    constexpr uint32_t kSharpeners =
        METHOD_SHARPEN_STAR | METHOD_SHARPEN_ADAPTIVE | METHOD_SHARPEN_FIXED;
    for (uint32_t m = METHOD_DELIGHT; m <= METHOD_FRAME_RATE_UP; m <<= 1) {
      if (m & (METHOD_RESERVED | METHOD_LOGO | METHOD_COLOR_CONVERT | METHOD_RESIZE |
               METHOD_RESIZE_2X | METHOD_RESIZE_2X_AVERAGE)) {
        continue;
      }
      const bool none = !sharpeners && (m & kSharpeners);
      saved_[m] = ReplaceStrategyMakerForTesting(m, none ? nullptr : &MakePassOn);
    }
  }
  ~FullChain() {
    for (auto& [m, maker] : saved_) ReplaceStrategyMakerForTesting(m, maker);
  }

 private:
  std::map<uint32_t, StrategyMaker> saved_;
};

uint32_t MethodOf(uint32_t feature) {
  return feature == FEATURE_RESIZE_2X           ? METHOD_RESIZE_2X
         : feature == FEATURE_RESIZE_2X_AVERAGE ? METHOD_RESIZE_2X_AVERAGE
                                                : METHOD_RESIZE;
}

TEST(ResizeThroughTheEngine, PackedSidesAtExactTwiceKeepTheirConverters) {
  zvtest::ScopedMachine machine(zvtest::NormalMachine(8));
  constexpr uint32_t W = 160, H = 96;
  struct Row {
    const char* name;
    bool packedSource, packedDestination, sharpeners;
    uint32_t extraPitch;  // destination pitch beyond its row
  } rows[] = {
      {"planar to planar", false, false, true, 0},
      {"planar to packed", false, true, true, 0},
      {"packed to planar", true, false, true, 0},
      {"packed to packed", true, true, true, 0},
      {"planar to planar, scaler last, wide pitch", false, false, false, 48},
      {"packed to planar, scaler last, wide pitch", true, false, false, 48},
  };
  for (const Row& r : rows) {
    FullChain chain(r.sharpeners);
    for (uint32_t feature : {FEATURE_RESIZE_2X, FEATURE_RESIZE_2X_AVERAGE, FEATURE_RESIZE}) {
      SCOPED_TRACE(testing::Message() << r.name << ", feature " << feature);
      const FormatDesc src = r.packedSource ? zvframes::Packed(W, H) : zvframes::Planar(W, H);
      const FormatDesc dst = r.packedDestination
                                 ? zvframes::Packed(2 * W, 2 * H)
                                 : zvframes::Planar(2 * W, 2 * H, 2 * W + r.extraPitch);
      Engine e(4);
      ASSERT_EQ(e.Init(src, dst), RESULT_OK);
      ASSERT_EQ(e.Enable(feature), RESULT_OK);
      HostPicture in(src), out(dst);
      in.Randomise(21);
      // The luma the chain works on: a packed source's luma samples pass the
      // input converter unchanged.
      Picture planar(W, H);
      for (uint32_t y = 0; y < H; ++y) {
        for (uint32_t x = 0; x < W; ++x) {
          planar.At(0, x, y) =
              r.packedSource ? in.Y.data()[y * src.Pitch + 2 * x] : in.Y.data()[y * src.Pitch + x];
        }
      }
      if (!r.packedSource) {
        std::memcpy(planar.U(), in.U.data(), W * H / 4);
        std::memcpy(planar.V(), in.V.data(), W * H / 4);
      }
      const Picture want = Scale(MethodOf(feature), planar, 2 * W, 2 * H, 1);

      PlaneSet ip = in.Planes(), op = out.Planes();
      ASSERT_GE(e->AddFrame(&ip, 0, 40), 0);
      int64_t start = 0, stop = 0;
      ASSERT_EQ(e->GetFrame(&op, &start, &stop), RESULT_OK);
      EXPECT_TRUE(out.GuardsIntact());
      for (uint32_t y = 0; y < 2 * H; ++y) {
        for (uint32_t x = 0; x < 2 * W; ++x) {
          const uint8_t got =
              r.packedDestination ? op.Y[y * dst.Pitch + 2 * x] : op.Y[y * dst.Pitch + x];
          ASSERT_EQ(got, want.At(0, x, y)) << x << "," << y;
        }
      }
      if (!r.packedSource && !r.packedDestination) {
        for (uint32_t y = 0; y < H; ++y) {
          ASSERT_EQ(0, std::memcmp(op.U + y * dst.Pitch / 2, want.U() + y * W, W)) << y;
          ASSERT_EQ(0, std::memcmp(op.V + y * dst.Pitch / 2, want.V() + y * W, W)) << y;
        }
      }
    }
  }
}

}  // namespace
