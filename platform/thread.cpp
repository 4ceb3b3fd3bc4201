/*
 * Wraps pthreads in a heap record that StartThread creates and JoinThread frees, so a started
 * thread must be joined exactly once.
 */
#include "platform/thread.h"

#include <pthread.h>

#include <new>

#include "platform/sync.h"

namespace platform {

class Thread {
 public:
  pthread_t handle;
  ThreadProcFn proc;
  void* arg;
};

namespace {
uint32_t g_refuseStart = 0;
uint32_t g_lastThreadId = 0;

void* Trampoline(void* p) {
  Thread* t = static_cast<Thread*>(p);
  t->proc(t->arg);
  return nullptr;
}
}  // namespace

Thread* StartThread(ThreadProcFn proc, void* arg, uint32_t* threadId) {
  if (!proc || AtomicLoad(&g_refuseStart)) return nullptr;
  Thread* t = new (std::nothrow) Thread;
  if (!t) return nullptr;
  t->proc = proc;
  t->arg = arg;
  // proc and arg are set first because the new thread may read them at once.
  if (pthread_create(&t->handle, nullptr, Trampoline, t) != 0) {
    delete t;
    return nullptr;
  }
  // proc may already be running here, so it can't rely on *threadId being set.
  if (threadId) *threadId = InterlockedIncrement(&g_lastThreadId);
  return t;
}

void JoinThread(Thread* t) {
  if (!t) return;
  pthread_join(t->handle, nullptr);
  delete t;
}

void SetThreadStartRefusedForTesting(bool refused) {
  AtomicStore(&g_refuseStart, refused ? 1u : 0u);
}

}  // namespace platform
