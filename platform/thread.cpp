#include "platform/thread.h"

#include <pthread.h>

#include <atomic>
#include <new>

namespace platform {

class Thread {
 public:
  pthread_t handle;
  ThreadProcFn proc;
  void* arg;
};

namespace {
std::atomic<bool> g_refuseStart{false};
std::atomic<uint32_t> g_nextThreadId{1};

void* Trampoline(void* p) {
  Thread* t = static_cast<Thread*>(p);
  t->proc(t->arg);
  return nullptr;
}
}  // namespace

Thread* StartThread(ThreadProcFn proc, void* arg, uint32_t* threadId) {
  if (!proc || g_refuseStart.load()) return nullptr;
  Thread* t = new (std::nothrow) Thread;
  if (!t) return nullptr;
  t->proc = proc;
  t->arg = arg;
  if (pthread_create(&t->handle, nullptr, Trampoline, t) != 0) {
    delete t;
    return nullptr;
  }
  if (threadId) *threadId = g_nextThreadId.fetch_add(1);
  return t;
}

void JoinThread(Thread* t) {
  if (!t) return;
  pthread_join(t->handle, nullptr);
  delete t;
}

void SetThreadStartRefusedForTesting(bool refused) { g_refuseStart.store(refused); }

}  // namespace platform
