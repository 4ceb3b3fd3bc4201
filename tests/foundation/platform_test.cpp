/*
 * Checks the platform layer directly: events, the lock, aligned memory, machine queries and text
 * conversion. Each test makes the objects it needs, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/memory.h"
#include "platform/sync.h"
#include "platform/system_info.h"
#include "platform/text.h"

namespace {

TEST(Platform, AutoResetEventIsOneToken) {
  platform::Event* e = platform::CreateAutoResetEvent();
  ASSERT_NE(e, nullptr);
  EXPECT_FALSE(platform::WaitForEvent(e, 0));
  platform::SetEvent(e);
  platform::SetEvent(e);
  EXPECT_TRUE(platform::WaitForEvent(e, 0));
  EXPECT_FALSE(platform::WaitForEvent(e, 5));
  platform::SetEvent(e);
  platform::ResetEvent(e);
  EXPECT_FALSE(platform::WaitForEvent(e, 0));

  // A waiter on another thread takes a token set later.
  std::atomic<bool> woke{false};
  std::thread waiter([&] { woke = platform::WaitForEvent(e, platform::kWaitForever); });
  // The token may be set before or after the thread starts to wait. It is kept until taken, so the
  // wait succeeds either way.
  platform::SetEvent(e);
  waiter.join();
  EXPECT_TRUE(woke);
  platform::DestroyEvent(e);
}

TEST(Platform, CriticalSectionIsReentrantAndExclusive) {
  platform::CriticalSection cs;
  int counter = 0;
  auto work = [&] {
    for (int i = 0; i < 10000; ++i) {
      platform::ScopedLock outer(cs);
      // The second lock on the same thread would hang if the section were not re-entrant. The
      // counter is a plain int, so only exclusion makes it reach 2 * 10000.
      platform::ScopedLock inner(cs);
      ++counter;
    }
  };
  std::thread a(work), b(work);
  a.join();
  b.join();
  EXPECT_EQ(counter, 20000);
}

TEST(Platform, AlignedAllocation) {
  // Size 0 must also give a pointer that is not null.
  for (size_t size : {size_t(0), size_t(1), size_t(17), size_t(1920 * 1080)}) {
    void* p = platform::AlignedAlloc(size);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    platform::AlignedFree(p);
  }
  platform::AlignedFree(nullptr);
}

TEST(Platform, MachineFacts) {
  EXPECT_GT(platform::ProcessorCount(), 0u);
  EXPECT_EQ(platform::CounterFrequency(), 1000000000);
  const int64_t a = platform::QueryCounter();
  EXPECT_LE(a, platform::QueryCounter());
  EXPECT_FALSE(platform::ComputerName().empty());
}

TEST(Platform, TextRoundTrip) {
  const std::string utf8 = "Quenlab \xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xA5";
  const std::u16string utf16 = platform::Utf8ToUtf16(utf8);
  // Eight ASCII characters, one unit each for the two accented and currency signs, and a surrogate
  // pair for the last character make 12.
  EXPECT_EQ(utf16.size(), 8u + 1 + 1 + 2);
  EXPECT_EQ(platform::Utf16ToUtf8(utf16), utf8);
}

}  // namespace
