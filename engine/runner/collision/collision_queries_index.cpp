// The index road: the spatial index gives the instances whose entries
// overlap the query's rectangle (or may cross its segment), in index order;
// each is then filtered (live, in the target, not the caller where the query
// says so) and tested with the instance's own collision test.
//
// The candidates are gathered first and tested after the search has ended:
// a test may recompute an out-of-date box, which moves that instance's
// entry, and the tree must not change under a running search.
#include "engine/runner/collision/collision_queries_index.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <vector>

#include "engine/core/object/instance.h"
#include "engine/core/object/instance_math.h"
#include "engine/core/object/with_iterator.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/runner/instances/spatial_index.h"
#include "engine/runner/objects/object.h"

namespace {

// Candidates of one search. Searches do not nest, but the gathering list is
// kept per call depth all the same, so a test that ever ran a query would
// not overwrite its caller's candidates.
class Candidates {
  public:
    Candidates() : m_list(Acquire()) {}
    ~Candidates() {
        m_list.clear();
        --s_depth;
    }
    Candidates(const Candidates&) = delete;
    Candidates& operator=(const Candidates&) = delete;

    void InRect(const IntRect& rect) { Spatial_Search(rect, &Gather, &m_list); }
    void OnSegment(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        Spatial_SearchSegment(x1, y1, x2, y2, &Gather, &m_list);
    }
    const std::vector<CInstance*>& List() const { return m_list; }

  private:
    static bool Gather(CInstance* found, void* context) {
        static_cast<std::vector<CInstance*>*>(context)->push_back(found);
        return true;
    }
    static std::vector<CInstance*>& Acquire() {
        static std::deque<std::vector<CInstance*>> lists; // growing keeps references
        if (size_t(s_depth) >= lists.size()) lists.resize(size_t(s_depth) + 1);
        return lists[size_t(s_depth++)];
    }
    static inline int32_t s_depth = 0;
    std::vector<CInstance*>& m_list;
};

// Whether an instance belongs to the target: -3 takes everything, an id
// only its instance, an object index its instances and its descendants'.
class TargetFilter {
  public:
    explicit TargetFilter(int32_t target)
        : m_target(target), m_object(target >= 0 && target < kInstanceIdBase ? Object_Get(target) : nullptr) {
    }
    bool Accepts(const CInstance* i) const {
        if (m_target == kTargetAll) return true;
        if (m_target >= kInstanceIdBase) return i->id == m_target;
        return m_object != nullptr && i->object != nullptr && Object_IsSelfOrDescendant(i->object, m_object);
    }

  private:
    int32_t m_target;
    CObject* m_object;
};

// Tests the live candidates of the target in index order; the first that
// passes is returned, or, with a found list, every one is appended.
template <typename Test>
CInstance* TestCandidates(const Candidates& candidates, int32_t target, FoundInstances* found, Test&& test) {
    const TargetFilter filter(target);
    for (CInstance* i : candidates.List()) {
        if (!i->IsEligible() || !filter.Accepts(i) || !test(i)) continue;
        if (found == nullptr) return i;
        found->push_back(i);
    }
    return nullptr;
}

// Whole pixels by rounding down: an entry (an inclusive integer box)
// overlaps the floored rectangle exactly when the box meets the rectangle
// as the rectangle and line tests see it. Truncation toward zero would
// lose boxes just left of or above a negative fractional corner.
int32_t Pixel(float v) {
    return TruncToInt(std::floor(v));
}

IntRect PixelRect(float x1, float y1, float x2, float y2) {
    const int32_t ax = Pixel(x1), ay = Pixel(y1), bx = Pixel(x2), by = Pixel(y2);
    return {std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by)};
}

} // namespace

CollisionRoad CollisionIndex_Road(int32_t target) {
    switch (Command_QueryMode(target)) {
    case -1:
        return CollisionRoad::kNothing;
    case 1:
        return CollisionRoad::kIndex;
    default:
        return CollisionRoad::kWalk;
    }
}

bool CollisionIndex_On() {
    return g_SpatialIndex.enabled;
}

void CollisionIndex_RefreshMoved() {
    Spatial_RefreshMoved();
}

CInstance* CollisionIndex_Rectangle(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                    bool precise, bool notme, FoundInstances* found) {
    Spatial_RefreshMoved();
    Candidates candidates;
    candidates.InRect(PixelRect(x1, y1, x2, y2));
    return TestCandidates(candidates, target, found, [&](CInstance* i) {
        return !(notme && i == self) && i->CollisionRectangle(x1, y1, x2, y2, precise);
    });
}

CInstance* CollisionIndex_Line(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                               bool precise, bool notme, FoundInstances* found) {
    Spatial_RefreshMoved();
    Candidates candidates;
    candidates.OnSegment(Pixel(x1), Pixel(y1), Pixel(x2), Pixel(y2));
    return TestCandidates(candidates, target, found, [&](CInstance* i) {
        return !(notme && i == self) && i->CollisionLine(x1, y1, x2, y2, precise);
    });
}

CInstance* CollisionIndex_Place(CInstance* self, const IntRect& box, int32_t target, FoundInstances* found) {
    Candidates candidates;
    candidates.InRect(box);
    return TestCandidates(candidates, target, found,
                          [&](CInstance* i) { return i != self && i->Collision(self, true); });
}

bool CollisionIndex_Empty(CInstance* self, const IntRect& box, int32_t target) {
    Candidates candidates;
    candidates.InRect(box);
    return TestCandidates(candidates, target, nullptr, [&](CInstance* i) {
               return i->id != self->id && i->Collision(self, true);
           }) == nullptr;
}

bool CollisionIndex_Free(CInstance* self, const IntRect& box) {
    Candidates candidates;
    candidates.InRect(box);
    return TestCandidates(candidates, kTargetAll, nullptr, [&](CInstance* i) {
               return (i->instance_flags & kInstanceSolid) != 0 && i->id != self->id &&
                      i->Collision(self, true);
           }) == nullptr;
}

bool CollisionIndex_PositionMeeting(int32_t px, int32_t py, int32_t target) {
    Spatial_RefreshMoved();
    Candidates candidates;
    candidates.InRect({px, py, px, py});
    return TestCandidates(candidates, target, nullptr, [&](CInstance* i) {
               return i->CollisionPoint(float(px), float(py), true);
           }) != nullptr;
}
