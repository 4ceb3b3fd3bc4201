#include "platform/sync.h"

#include <pthread.h>
#include <time.h>

#include <cerrno>
#include <new>

namespace platform {

namespace {

int64_t MonotonicNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// A frame runs its filters back to back, so an event that was set a moment
// ago is likely to be set again within microseconds: a waiter on such an
// event spins briefly before it sleeps, which saves the tens of microseconds
// a sleeping thread takes to wake. An event that has been quiet (an idle
// worker between frames) is waited for without spinning.
constexpr int64_t kRecentNs = 2000000;  // 2 ms
constexpr int64_t kSpinNs = 50000;      // 50 us

inline void CpuRelax() { __asm__ __volatile__("pause" ::: "memory"); }

}  // namespace

class Event {
 public:
  pthread_mutex_t mutex;
  pthread_cond_t cond;
  uint32_t signalled = 0;
  alignas(8) int64_t lastSetNs = 0;  // loaded whole on a 32-bit processor too
  uint32_t sleepers = 0;  // guarded by mutex

  bool TryTake() {
    return InterlockedCompareExchange(&signalled, 0u, 1u) == 1u;
  }
};

Event* CreateAutoResetEvent() {
  Event* e = new (std::nothrow) Event;
  if (!e) return nullptr;
  pthread_condattr_t attr;
  pthread_condattr_init(&attr);
  // Timed waits measure a monotonic clock, so a change of the wall clock
  // cannot stretch the 5 ms poll of an idle worker.
  pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
  bool ok = pthread_mutex_init(&e->mutex, nullptr) == 0;
  if (ok && pthread_cond_init(&e->cond, &attr) != 0) {
    pthread_mutex_destroy(&e->mutex);
    ok = false;
  }
  pthread_condattr_destroy(&attr);
  if (!ok) {
    delete e;
    return nullptr;
  }
  return e;
}

void DestroyEvent(Event* e) {
  if (!e) return;
  pthread_cond_destroy(&e->cond);
  pthread_mutex_destroy(&e->mutex);
  delete e;
}

void SetEvent(Event* e) {
  if (!e) return;
  AtomicStore(&e->lastSetNs, MonotonicNs());
  pthread_mutex_lock(&e->mutex);
  AtomicStore(&e->signalled, 1u);
  if (e->sleepers) pthread_cond_signal(&e->cond);
  pthread_mutex_unlock(&e->mutex);
}

void ResetEvent(Event* e) {
  if (!e) return;
  pthread_mutex_lock(&e->mutex);
  AtomicStore(&e->signalled, 0u);
  pthread_mutex_unlock(&e->mutex);
}

bool WaitForEvent(Event* e, uint32_t timeoutMs) {
  if (!e) return false;
  if (e->TryTake()) return true;
  if (timeoutMs == 0) return false;

  const int64_t now = MonotonicNs();
  if (now - AtomicLoad(&e->lastSetNs) < kRecentNs) {
    const int64_t spinEnd = now + kSpinNs;
    for (uint32_t i = 1;; ++i) {
      CpuRelax();
      if (AtomicLoad(&e->signalled) && e->TryTake()) return true;
      if ((i & 63) == 0 && MonotonicNs() >= spinEnd) break;
    }
  }

  timespec deadline;
  if (timeoutMs != kWaitForever) {
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += timeoutMs / 1000;
    deadline.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
      deadline.tv_sec += 1;
      deadline.tv_nsec -= 1000000000L;
    }
  }
  pthread_mutex_lock(&e->mutex);
  ++e->sleepers;
  bool taken = e->TryTake();
  while (!taken) {
    if (timeoutMs == kWaitForever) {
      pthread_cond_wait(&e->cond, &e->mutex);
    } else if (pthread_cond_timedwait(&e->cond, &e->mutex, &deadline) == ETIMEDOUT) {
      taken = e->TryTake();
      break;
    }
    taken = e->TryTake();
  }
  --e->sleepers;
  pthread_mutex_unlock(&e->mutex);
  return taken;
}

static_assert(sizeof(pthread_mutex_t) <= 48, "CriticalSection storage too small");

CriticalSection::CriticalSection() {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(reinterpret_cast<pthread_mutex_t*>(storage_), &attr);
  pthread_mutexattr_destroy(&attr);
}

CriticalSection::~CriticalSection() {
  pthread_mutex_destroy(reinterpret_cast<pthread_mutex_t*>(storage_));
}

void CriticalSection::Enter() { pthread_mutex_lock(reinterpret_cast<pthread_mutex_t*>(storage_)); }
void CriticalSection::Leave() { pthread_mutex_unlock(reinterpret_cast<pthread_mutex_t*>(storage_)); }

}  // namespace platform
