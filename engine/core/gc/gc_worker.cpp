// The worker thread "GC Thread": it releases the variables of the objects a
// collection found unreachable and hands the objects and their cells back.
//
// Hand-over: the main thread fills the batch only while the worker has
// finished every batch it was given (done == requested), then raises
// `requested`; the worker releases the batch and raises `done`; the main
// thread reads the worker's output lists and reuses the batch only after it
// has seen `done` reach `requested`. Both counters live under one lock, so
// every write made before a raise is seen by the other side after it. The
// objects of a batch have left the object table and the remembered sets, so
// nothing else reaches them while the worker runs.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "engine/core/gc/gc_internal.h"
#include "engine/core/system/thread.h"

namespace {

// The pacing of the worker: the budget between two batches is capped here.
constexpr int64_t kBudgetCapMicroseconds = 40000;

// The lock and its two conditions. Never destroyed: the worker still waits
// on them while the process exits.
struct Sync {
    std::mutex lock;
    std::condition_variable batch_ready;
    std::condition_variable batch_done;
};
Sync& s_sync = *new Sync;
int32_t s_requested = 0; // written by the main thread, under the lock
int32_t s_done = 0;      // written by the worker, under the lock

// The batch: written by the main thread while the worker is idle, read by
// the worker while it works.
std::vector<QbObjectBase*> s_batch;
// The worker's output: written by the worker while it works, taken by the
// main thread once it has seen the batch done.
QbObjectBase* s_freedHead = nullptr;
QbObjectBase* s_freedTail = nullptr;
SlotCellList s_freedCells;

Thread* s_thread = nullptr;

// The worker paces itself on the system's monotonic clock: the engine clock
// may be a test clock that only the main thread moves.
int64_t NowMicroseconds() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void ReleaseBatch() {
    for (QbObjectBase* object : s_batch) {
        Object_Finalise(object, false, &s_freedCells);
        object->enclosing_scope = nullptr;
        object->pool_link = s_freedHead;
        if (s_freedHead == nullptr) s_freedTail = object;
        s_freedHead = object;
    }
}

uint32_t WorkerMain(Thread*) {
    bool have_previous = false;
    int64_t previous_start = 0;
    bool have_estimate = false;
    int64_t estimate = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> hold(s_sync.lock);
            s_sync.batch_ready.wait(hold, [] { return s_done < s_requested; });
        }
        const int64_t now = NowMicroseconds();
        bool has_deadline = false;
        int64_t deadline = 0;
        if (have_previous) {
            deadline = now + std::min(now - previous_start, kBudgetCapMicroseconds);
            has_deadline = true;
        }
        previous_start = now;
        have_previous = true;

        ReleaseBatch();
        {
            std::lock_guard<std::mutex> hold(s_sync.lock);
            ++s_done;
        }
        s_sync.batch_done.notify_all();

        // Leaves the rest of the frame's budget to the main thread, learning
        // how long that rest is.
        if (!has_deadline) continue;
        const int64_t remaining = deadline - NowMicroseconds();
        if (!have_estimate) {
            estimate = 0;
            have_estimate = true;
        } else if (double(estimate) > double(remaining) * 0.9) {
            estimate = int64_t(double(remaining) * 0.9);
        } else {
            estimate += int64_t(double(remaining - estimate) * 0.02);
        }
        estimate = std::max<int64_t>(estimate, 0);
        if (estimate > 0) std::this_thread::sleep_for(std::chrono::microseconds(estimate));
    }
}

} // namespace

void GC_StartThread() {
    if (s_thread != nullptr) return;
    // Never stopped: it ends with the process.
    s_thread = new Thread();
    if (!s_thread->Start(WorkerMain, nullptr, "GC Thread", kThreadPriorityNormal)) {
        delete s_thread;
        s_thread = nullptr;
    }
}

bool GCWorker_Running() {
    return s_thread != nullptr;
}

void GCWorker_Drain() {
    {
        std::unique_lock<std::mutex> hold(s_sync.lock);
        s_sync.batch_done.wait(hold, [] { return s_done >= s_requested; });
    }
    if (s_freedHead != nullptr) {
        s_freedTail->pool_link = g_ObjectPool;
        g_ObjectPool = s_freedHead;
        s_freedHead = s_freedTail = nullptr;
    }
    if (s_freedCells.head != nullptr) {
        s_freedCells.tail->ptr = g_SlotCellFreeList.head;
        if (g_SlotCellFreeList.head == nullptr) g_SlotCellFreeList.tail = s_freedCells.tail;
        g_SlotCellFreeList.head = s_freedCells.head;
        g_SlotCellFreeList.count += s_freedCells.count;
        s_freedCells = SlotCellList{};
    }
    s_batch.clear();
}

void GCWorker_Add(QbObjectBase* object) {
    object->class_name = nullptr;
    object->prototype = nullptr;
    ObjectTable_Remove(object);
    s_batch.push_back(object);
}

void GCWorker_Submit() {
    if (s_batch.empty()) return;
    {
        std::lock_guard<std::mutex> hold(s_sync.lock);
        ++s_requested;
    }
    s_sync.batch_ready.notify_one();
}
