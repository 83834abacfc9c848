/*
 * Runs small worker lambdas on real threads to check when a lock blocks and how a thread starts,
 * ends and reports. A worker gets its data through the user_data pointer given to Start and
 * answers through an atomic or its exit code. The final results are read only after WaitForExit,
 * which also keeps the test's local variables alive for as long as the worker uses them.
 */
#include <atomic>
#include <chrono>

#include <gtest/gtest.h>

#include "engine/core/system/mutex.h"
#include "engine/core/system/thread.h"

namespace {

struct Shared {
    Mutex* lock;
    std::atomic<bool> entered{false};
};

TEST(Mutex, ReentrantOnOneThreadAndExclusiveAcrossThreads) {
    Mutex m("test");
    ASSERT_TRUE(m.Lock());
    ASSERT_TRUE(m.Lock()); // same thread enters again at once

    Shared shared{&m};
    Thread other;
    ASSERT_TRUE(other.Start(
        [](Thread* t) -> uint32_t {
            auto* s = static_cast<Shared*>(t->user_data);
            s->lock->Lock();
            s->entered = true;
            s->lock->Unlock();
            return 0;
        },
        &shared, "waiter", kThreadPriorityNormal));

    // Gives the waiter time to reach Lock. If it starts late, the check below still passes, so
    // slow machines cause no false failure.
    Thread_Sleep(20);
    m.Unlock();
    Thread_Sleep(20);
    EXPECT_FALSE(shared.entered) << "second thread entered while one entry was still held";
    m.Unlock();
    other.WaitForExit();
    EXPECT_TRUE(shared.entered);
}

TEST(Mutex, SameNameGivesIndependentLocks) {
    Mutex a("same"), b("same");
    // Holding a throughout makes sharing visible: if equal names meant one lock, the worker would
    // block on b and WaitForExit would not return.
    a.Lock();
    std::atomic<bool> got{false};
    Thread t;
    t.Start(
        [](Thread* th) -> uint32_t {
            auto* p = static_cast<std::pair<Mutex*, std::atomic<bool>*>*>(th->user_data);
            p->first->Lock();
            *p->second = true;
            p->first->Unlock();
            return 0;
        },
        new std::pair<Mutex*, std::atomic<bool>*>(&b, &got), "b", 1);
    t.WaitForExit();
    // The pair may be freed only after the worker has exited, because the worker reads it through
    // the same pointer.
    delete static_cast<std::pair<Mutex*, std::atomic<bool>*>*>(t.user_data);
    EXPECT_TRUE(got);
    a.Unlock();
}

TEST(Thread, PriorityOutsideTheThreeStartsAtDefault) {
    Thread t;
    ASSERT_TRUE(t.Start([](Thread*) -> uint32_t { return 7; }, nullptr, "p3", 3));
    t.WaitForExit();
    EXPECT_EQ(t.running.load(), 0);
    EXPECT_EQ(t.exit_code, 7u);
    EXPECT_EQ(t.last_error, 0u);
}

TEST(Thread, EveryPriorityStartsEvenWhenTheSystemRefusesIt) {
    for (int priority : {kThreadPriorityBelowNormal, kThreadPriorityNormal, kThreadPriorityTimeCritical}) {
        Thread t;
        ASSERT_TRUE(t.Start([](Thread*) -> uint32_t { return 1; }, nullptr, "prio", priority)) << priority;
        t.WaitForExit();
        EXPECT_EQ(t.exit_code, 1u);
    }
}

TEST(Thread, WorkerStopsOnRequest) {
    Thread t;
    std::atomic<int> rounds{0};
    ASSERT_TRUE(t.Start(
        [](Thread* th) -> uint32_t {
            auto* r = static_cast<std::atomic<int>*>(th->user_data);
            while (!th->StopRequested()) {
                ++*r;
                Thread_Sleep(1);
            }
            return 0;
        },
        &rounds, "loop", kThreadPriorityNormal));
    // Let the worker run at least one round before asking it to stop.
    while (rounds.load() == 0)
        Thread_Sleep(1);
    t.RequestStop();
    t.WaitForExit();
    EXPECT_EQ(t.running.load(), 0);
}

} // namespace
