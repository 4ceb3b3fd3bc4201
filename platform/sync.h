// Events, locks and interlocked counters for the engine's threads.
#pragma once

#include <cstdint>
#include <type_traits>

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

// Interlocked operations: the engine's one way to share a word between
// threads without a lock. They work on plain words (32-bit counters and
// flags, pointers, a 64-bit time on an 8-byte boundary), so a shared field of
// a fixed-layout record keeps its declared type. Loads acquire, stores
// release and the read-modify-writes do both, as the system's interlocked
// calls do; the builtins below are the only place the engine names them.
template <typename T>
struct InterlockedValue {  // a value argument takes the word's type, so 0 and nullptr serve
  using Type = T;
};
template <typename T>
constexpr bool kInterlockedWord = (std::is_integral<T>::value || std::is_pointer<T>::value) &&
                                  __atomic_always_lock_free(sizeof(T), 0);

// Increment and decrement return the new value.
inline uint32_t InterlockedIncrement(volatile uint32_t* value) {
  return __atomic_add_fetch(value, 1u, __ATOMIC_ACQ_REL);
}
inline uint32_t InterlockedDecrement(volatile uint32_t* value) {
  return __atomic_sub_fetch(value, 1u, __ATOMIC_ACQ_REL);
}
// Exchange and compare-exchange return the value that was there before; the
// comparison stores exchange only where that value equals comparand.
template <typename T>
inline T InterlockedExchange(volatile T* value, typename InterlockedValue<T>::Type exchange) {
  static_assert(kInterlockedWord<T>, "a word the processor exchanges whole");
  return __atomic_exchange_n(value, exchange, __ATOMIC_ACQ_REL);
}
template <typename T>
inline T InterlockedCompareExchange(volatile T* value, typename InterlockedValue<T>::Type exchange,
                                    typename InterlockedValue<T>::Type comparand) {
  static_assert(kInterlockedWord<T>, "a word the processor exchanges whole");
  __atomic_compare_exchange_n(value, &comparand, exchange, false, __ATOMIC_ACQ_REL,
                              __ATOMIC_ACQUIRE);
  return comparand;
}
template <typename T>
inline T AtomicLoad(const volatile T* value) {
  static_assert(kInterlockedWord<T>, "a word the processor loads whole");
  return __atomic_load_n(value, __ATOMIC_ACQUIRE);
}
template <typename T>
inline void AtomicStore(volatile T* value, typename InterlockedValue<T>::Type v) {
  static_assert(kInterlockedWord<T>, "a word the processor stores whole");
  __atomic_store_n(value, v, __ATOMIC_RELEASE);
}

}  // namespace platform
