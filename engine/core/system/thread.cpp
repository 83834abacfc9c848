/*
 * Runs a worker function on a POSIX thread and lets its owner ask it to stop and wait for its end.
 * Start passes the object to a trampoline on the new thread, which sets the priority and calls
 * Entry; Entry stores the exit code and clears the running flag. RequestStop only raises a flag,
 * so the worker has to poll StopRequested and return by itself.
 */
#include "engine/core/system/thread.h"

#include <cerrno>
#include <ctime>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

Thread::Thread() = default;

Thread::~Thread() {
    // Joining keeps the object alive while the worker uses it. No stop is requested here, so this
    // blocks until the function returns.
    if (started) WaitForExit();
}

void* Thread::Entry(void* self) {
    auto* thread = static_cast<Thread*>(self);
    uint32_t code = thread->function(thread);
    thread->exit_code = code;
    // Stored last with release order, so an owner that loads 0 with acquire order also sees the
    // exit code.
    thread->running.store(0, std::memory_order_release);
    return nullptr;
}

bool Thread_ApplyPriority(int priority) {
    // Linux gives unprivileged threads no real-time class, so the three
    // levels map onto the calling thread's nice value.
    int nice_value;
    switch (priority) {
    case kThreadPriorityBelowNormal:
        nice_value = 5;
        break;
    case kThreadPriorityNormal:
        nice_value = 0;
        break;
    case kThreadPriorityTimeCritical:
        nice_value = -10;
        break;
    default:
        return true;
    }
    pid_t tid = static_cast<pid_t>(syscall(SYS_gettid));
    return setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice_value) == 0;
}

namespace {
struct StartBlock {
    Thread* thread;
    int priority;
};
} // namespace

bool Thread::Start(Function fn, void* data, const char* /*name*/, int priority) {
    function = fn;
    user_data = data;
    // Set before the thread exists: a worker that finished at once would otherwise have its 0
    // overwritten by a late 1.
    running = 1;
    // The priority is applied on the new thread itself, before it runs the
    // worker function, since nice values are per thread on Linux.
    auto* block = new StartBlock{this, priority};
    auto trampoline = [](void* arg) -> void* {
        auto* b = static_cast<StartBlock*>(arg);
        Thread* t = b->thread;
        Thread_ApplyPriority(b->priority);
        // The new thread frees the block; when creation fails, Start does it instead, so exactly
        // one side deletes it.
        delete b;
        return Thread::Entry(t);
    };
    int rc = pthread_create(&m_handle, nullptr, trampoline, block);
    if (rc != 0) {
        delete block;
        last_error = static_cast<uint32_t>(rc);
        running = 0;
        return false;
    }
    started = true;
    return true;
}

void Thread::WaitForExit() {
    if (!started) return;
    pthread_join(m_handle, nullptr);
    // Makes a second call, the destructor's included, return without joining twice.
    started = false;
}

void Thread::RequestStop() {
    term_mutex.Lock();
    stop_requested = 1;
    term_mutex.Unlock();
}

bool Thread::StopRequested() {
    term_mutex.Lock();
    bool stop = stop_requested != 0;
    term_mutex.Unlock();
    return stop;
}

void Thread_Sleep(int64_t milliseconds) {
    if (milliseconds <= 0) return;
    timespec ts{static_cast<time_t>(milliseconds / 1000), static_cast<long>((milliseconds % 1000) * 1000000)};
    // The unslept time is written back into ts, so a signal does not restart the full wait.
    while (clock_nanosleep(CLOCK_MONOTONIC, 0, &ts, &ts) == EINTR) {
    }
}
