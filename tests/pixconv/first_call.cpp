// The conversion table before and at its one-time setup. Both tests mean
// something only while the setup has not yet run in their process, so they
// live in a program of their own, which nothing else initialises (and ctest
// runs each test in a process of its own); a test that finds the setup done
// says so and skips.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "pixconv/pixel_conv.h"
#include "pixconv/pixel_conv_install.h"
#include "platform/sync.h"

namespace {

// Every slot holds its portable kernel from load: a caller that reads one
// before the setup never calls through null.
TEST(FirstCall, SlotsHoldTheirPortableKernelsBeforeTheSetup) {
  if (platform::AtomicLoad(&CpuFeatureFlags) != 0) {
    GTEST_SKIP() << "the setup already ran in this process";
  }
  std::vector<PixelConvPair> portable(kPixelConvEntryCount);
  PixconvFillTableForTesting(portable.data(), 0);
  for (uint32_t i = 0; i < kPixelConvEntryCount; ++i) {
    EXPECT_NE(PixelConvTable[i].Plain, nullptr) << i;
    EXPECT_EQ(PixelConvTable[i].Plain, portable[i].Plain) << i;
    EXPECT_EQ(PixelConvTable[i].Deint, portable[i].Deint) << i;
  }
  // The plane copy runs before the setup.
  const uint8_t src[2][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
  uint8_t dst[2][4] = {};
  PixelConvTable[PCT_COPY_PLANE].PlainAs<PackedToPackedFn>()(&dst[0][0], 4, &src[0][0], 4, 3, 2);
  EXPECT_EQ(dst[1][2], 7);
  EXPECT_EQ(dst[1][3], 0);
}

// Engines that initialise at once all see a complete table when
// InitPixelConv returns.
TEST(FirstCall, ConcurrentFirstCallsAllSeeCompleteTable) {
  if (platform::AtomicLoad(&CpuFeatureFlags) != 0) {
    GTEST_SKIP() << "the setup already ran in this process";
  }
  constexpr int kThreads = 8;
  std::vector<PixelConvPair> want(kPixelConvEntryCount);
  PixconvFillTableForTesting(want.data(), DetectCpuFeatures());
  std::atomic<int> ready{0};
  std::atomic<int> complete{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&] {
      ready.fetch_add(1);
      while (ready.load() < kThreads) {
      }
      InitPixelConv();
      const bool ok = std::memcmp(PixelConvTable, want.data(), sizeof(PixelConvPair) * want.size()) == 0 &&
                      YuvToRgbTables.TabVR[0] == -1673472 &&
                      platform::AtomicLoad(&CpuFeatureFlags) == DetectCpuFeatures();
      if (ok) complete.fetch_add(1);
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(complete.load(), kThreads);
}

}  // namespace
