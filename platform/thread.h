// Threads that can fail to start without throwing.
#pragma once

#include <cstdint>

namespace platform {

class Thread;
using ThreadProcFn = uint32_t (*)(void* arg);

// Starts proc(arg) at once with the default stack; null when the system
// refuses a new thread. *threadId (optional) receives a process-unique id.
Thread* StartThread(ThreadProcFn proc, void* arg, uint32_t* threadId);
// Waits without limit for the thread to end, then releases it.
void JoinThread(Thread* thread);

// Test hook: while set, StartThread refuses to start threads.
void SetThreadStartRefusedForTesting(bool refused);

}  // namespace platform
