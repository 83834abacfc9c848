/*
 * Keeps a recursive lock on the heap, created by Init, spun on briefly and then waited for, and
 * freed on destruction.
 */
#include "engine/core/system/mutex.h"

void Mutex::Init(const char* /*name*/) {
    if (m_lock == nullptr) m_lock = new std::recursive_mutex();
}

Mutex::~Mutex() {
    delete m_lock;
    m_lock = nullptr;
}

bool Mutex::Lock() {
    for (int i = 0; i < kSpinCount; ++i) {
        if (m_lock->try_lock()) return true;
    }
    m_lock->lock();
    return true;
}

void Mutex::Unlock() {
    m_lock->unlock();
}
