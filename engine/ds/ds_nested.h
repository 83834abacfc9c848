// Destruction of the structures that nesting marks name. A clear collects
// the marked ids of the values it releases; each named list or map is taken
// out of its table at once (so a cycle of marks meets an empty slot) and
// destroyed from a work list rather than by recursion, so chains of any
// length end without deep stacks. Runs under "DsMutex".
#pragma once

#include <vector>

#include "engine/core/value/rvalue.h"

class CDS_List;
class CDS_Map;

class DsNestedRelease {
  public:
    // keep: the structure being cleared; a mark that names it is skipped.
    explicit DsNestedRelease(const void* keep) : m_keep(keep) {}
    ~DsNestedRelease() { Run(); }
    DsNestedRelease(const DsNestedRelease&) = delete;
    DsNestedRelease& operator=(const DsNestedRelease&) = delete;

    // When value carries a mark naming a live list or map, takes that
    // structure out of its table for destruction. Ids that name nothing are
    // skipped silently.
    void Collect(const RValue& value);
    // Destroys every collected structure and whatever they own in turn.
    void Run();

  private:
    const void* m_keep;
    std::vector<CDS_List*> m_lists;
    std::vector<CDS_Map*> m_maps;
};

// The id a marked value names: numbers truncate toward zero, integers keep
// their low 32 bits, strings parse as decimal. False for other kinds.
bool DsNested_IdOf(const RValue& value, int32_t* id);
