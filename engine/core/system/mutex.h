// Named re-entrant in-process lock. The name is descriptive only: two locks
// created with the same name are independent.
#pragma once

#include <mutex>

class Mutex {
  public:
    explicit Mutex(const char* name = nullptr) { Init(name); }
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    // Creates the lock on storage that was not constructed (locks made lazily
    // by their owners); calling it on a constructed Mutex is harmless.
    void Init(const char* name);

    // Spins a bounded number of times, then blocks. Re-entrant: the same
    // thread may lock again and must unlock as often as it locked.
    bool Lock();
    void Unlock();

  private:
    static constexpr int kSpinCount = 1024;
    std::recursive_mutex* m_lock = nullptr;
};

// RAII form of a Lock/Unlock pair.
class MutexGuard {
  public:
    explicit MutexGuard(Mutex& m) : m_mutex(m) { m_mutex.Lock(); }
    ~MutexGuard() { m_mutex.Unlock(); }
    MutexGuard(const MutexGuard&) = delete;
    MutexGuard& operator=(const MutexGuard&) = delete;

  private:
    Mutex& m_mutex;
};
