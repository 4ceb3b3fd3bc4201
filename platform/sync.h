// Events, locks and interlocked counters for the engine's threads.
#pragma once

#include <cstdint>

namespace platform {

// An auto-reset event: one token, taken by the wait that it releases. Setting
// an event that is already set leaves a single token.
class Event;

Event* CreateAutoResetEvent();  // unsignalled; null when it cannot be made
void DestroyEvent(Event* event);
void SetEvent(Event* event);
void ResetEvent(Event* event);

constexpr uint32_t kWaitForever = 0xFFFFFFFFu;
// True when the wait took the token, false on a time-out.
bool WaitForEvent(Event* event, uint32_t timeoutMs);

// A re-entrant lock: the thread that holds it may take it again.
class CriticalSection {
 public:
  CriticalSection();
  ~CriticalSection();
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;
  void Enter();
  void Leave();

 private:
  alignas(void*) unsigned char storage_[48];
};

class ScopedLock {
 public:
  explicit ScopedLock(CriticalSection& cs) : cs_(cs) { cs_.Enter(); }
  ~ScopedLock() { cs_.Leave(); }
  ScopedLock(const ScopedLock&) = delete;
  ScopedLock& operator=(const ScopedLock&) = delete;

 private:
  CriticalSection& cs_;
};

// Interlocked operations on plain 32-bit words; each returns the new value.
inline uint32_t InterlockedIncrement(volatile uint32_t* value) {
  return __atomic_add_fetch(value, 1u, __ATOMIC_ACQ_REL);
}
inline uint32_t InterlockedDecrement(volatile uint32_t* value) {
  return __atomic_sub_fetch(value, 1u, __ATOMIC_ACQ_REL);
}
inline uint32_t AtomicLoad(const volatile uint32_t* value) {
  return __atomic_load_n(value, __ATOMIC_ACQUIRE);
}
inline void AtomicStore(volatile uint32_t* value, uint32_t v) {
  __atomic_store_n(value, v, __ATOMIC_RELEASE);
}

}  // namespace platform
