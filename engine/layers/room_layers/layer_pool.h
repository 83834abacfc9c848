// A pool of layer records of one kind: a free list of reset records. Taking
// from an empty pool first makes a batch of records and doubles the next
// batch's size; a returned record is reset to its defaults and put at the
// head of the free list. Records are never released while the program runs.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

template <typename T> class LayerPool {
  public:
    explicit LayerPool(int32_t batch) : m_batch(batch > 0 ? batch : 1) {}
    LayerPool(const LayerPool&) = delete;
    LayerPool& operator=(const LayerPool&) = delete;

    T* Take() {
        if (m_free.empty()) Grow();
        T* record = m_free.back();
        m_free.pop_back();
        return record;
    }

    void Give(T* record) {
        if (record == nullptr) return;
        record->Reset();
        m_free.push_back(record);
    }

    int32_t Capacity() const { return m_capacity; }
    int32_t FreeCount() const { return int32_t(m_free.size()); }

  private:
    void Grow() {
        auto batch = std::make_unique<T[]>(size_t(m_batch));
        // Handed out from the front of the batch first.
        for (int32_t i = m_batch - 1; i >= 0; --i)
            m_free.push_back(&batch[size_t(i)]);
        m_capacity += m_batch;
        m_batches.push_back(std::move(batch));
        m_batch *= 2;
    }

    int32_t m_batch;
    int32_t m_capacity = 0;
    std::vector<std::unique_ptr<T[]>> m_batches;
    std::vector<T*> m_free;
};
