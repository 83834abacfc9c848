// CInstanceIterator: the instances named by a target. -1 is self, -2 other
// (nothing when that is the global object or a struct), -3 every instance of
// the running room, 100000 and above an instance id, anything else an object
// index (its instances and its descendants', then those waiting in the step's
// object-change and activation-change lists whose object is exactly that
// one). No flag test is made: callers skip deactivated and marked instances
// themselves.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/containers/slinked_list.h"

class CInstance;

class CInstanceIterator {
  public:
    CInstanceIterator(int32_t target, CInstance* self, CInstance* other);

    CInstance* Current() const { return m_current; }
    void Next();

  private:
    enum class Source { kNone, kRoom, kObject, kObjectChanges, kActivationChanges };

    void EnterDeferred(Source source);
    bool SettleDeferred();

    CInstance* m_current = nullptr;
    Source m_source = Source::kNone;
    int32_t m_target = 0;
    SLinkedList<CInstance>::Node* m_node = nullptr;
    size_t m_position = 0;
};
