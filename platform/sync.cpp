#include "platform/sync.h"

#include <pthread.h>
#include <time.h>

#include <cerrno>
#include <new>

namespace platform {

class Event {
 public:
  pthread_mutex_t mutex;
  pthread_cond_t cond;
  bool signalled = false;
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
  pthread_mutex_lock(&e->mutex);
  e->signalled = true;
  pthread_cond_signal(&e->cond);
  pthread_mutex_unlock(&e->mutex);
}

void ResetEvent(Event* e) {
  if (!e) return;
  pthread_mutex_lock(&e->mutex);
  e->signalled = false;
  pthread_mutex_unlock(&e->mutex);
}

bool WaitForEvent(Event* e, uint32_t timeoutMs) {
  if (!e) return false;
  pthread_mutex_lock(&e->mutex);
  if (timeoutMs == kWaitForever) {
    while (!e->signalled) pthread_cond_wait(&e->cond, &e->mutex);
  } else {
    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += timeoutMs / 1000;
    deadline.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
      deadline.tv_sec += 1;
      deadline.tv_nsec -= 1000000000L;
    }
    while (!e->signalled) {
      if (pthread_cond_timedwait(&e->cond, &e->mutex, &deadline) == ETIMEDOUT) break;
    }
  }
  const bool taken = e->signalled;
  e->signalled = false;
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
