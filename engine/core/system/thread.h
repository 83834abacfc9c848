// Worker thread object with a stop request guarded by its own lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <pthread.h>

#include "engine/core/system/mutex.h"

enum ThreadPriority : int {
    kThreadPriorityBelowNormal = 0,
    kThreadPriorityNormal = 1,
    kThreadPriorityTimeCritical = 2,
};

class Thread {
  public:
    using Function = uint32_t (*)(Thread*);

    Thread();
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts the worker once. Priorities 0..2 are applied as far as the
    // system allows (a refused priority is not an error); any other value
    // keeps the default. Returns false, with last_error set, when the system
    // thread cannot be created.
    bool Start(Function function, void* user_data, const char* name, int priority);
    // Waits without time-out until the worker function has returned.
    void WaitForExit();

    // Owner side of the stop protocol.
    void RequestStop();
    // Worker side: reads the stop request under the term mutex.
    bool StopRequested();

    bool started = false;
    uint32_t last_error = 0;
    volatile uint8_t stop_requested = 0;
    // Cleared by the worker as its function returns; an owner that sees 0
    // also sees everything the function wrote.
    std::atomic<uint8_t> running{0};
    void* user_data = nullptr;
    Function function = nullptr;
    Mutex term_mutex{"TermMutex"};
    uint32_t exit_code = 0;

  private:
    static void* Entry(void* self);
    pthread_t m_handle{};
};

void Thread_Sleep(int64_t milliseconds);

// Applies one of the three engine priorities to the calling thread. Returns
// false when the system refused it; callers treat that as harmless.
bool Thread_ApplyPriority(int priority);
