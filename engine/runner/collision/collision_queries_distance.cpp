// Distance queries (nearest and furthest instance, box distances) and the
// copy of found instances into a ds_list.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>

#include "engine/core/object/instance.h"
#include "engine/core/value/rvalue.h"
#include "engine/ds/ds_handles.h"
#include "engine/ds/ds_list.h"
#include "engine/runner/collision/collision_queries.h"
#include "engine/runner/collision/collision_queries_walk.h"
#include "engine/runner/objects/object_instance_iterator.h"

namespace {

// Squared distance from (x, y) to the instance's position, in single
// precision.
float SquaredDistance(const CInstance* i, float x, float y) {
    const float dx = i->x - x;
    const float dy = i->y - y;
    return dx * dx + dy * dy;
}

// The first live instance of the walk whose squared distance is strictly
// better than every earlier one.
template <typename Better> CInstance* Extreme(float x, float y, int32_t target, float start, Better better) {
    if (target != kTargetAll && (target < 0 || target >= kInstanceIdBase)) return nullptr;
    CInstance* best = nullptr;
    float best_distance = start;
    CollisionQuery_Walk(target, true, [&](CInstance* i) {
        const float d = SquaredDistance(i, x, y);
        if (better(d, best_distance)) {
            best = i;
            best_distance = d;
        }
        return true;
    });
    return best;
}

void RefreshBox(CInstance* i) {
    if (i->instance_flags & kInstanceBBoxDirty) i->ComputeBoundingBox(true);
}

// Gap between [a_low, a_high] and [b_low, b_high] (edges included): positive
// when a lies after b, negative when before, 0 when they overlap.
int64_t Gap(int32_t a_low, int32_t a_high, int32_t b_low, int32_t b_high) {
    if (int64_t(a_low) - b_high > 0) return int64_t(a_low) - b_high;
    if (a_high < b_low) return int64_t(a_high) - b_low;
    return 0;
}

} // namespace

CInstance* Command_InstanceNearest(float x, float y, int32_t target) {
    return Extreme(x, y, target, FLT_MAX, [](float d, float best) { return d < best; });
}

CInstance* Command_InstanceFurthest(float x, float y, int32_t target) {
    return Extreme(x, y, target, -1.0f, [](float d, float best) { return d > best; });
}

double Instance_PointDistance(CInstance* instance, double x, double y) {
    RefreshBox(instance);
    double dx = 0, dy = 0;
    if (instance->bbox_left > x) {
        dx = x - instance->bbox_left;
    } else if (x > instance->bbox_right) {
        dx = x - instance->bbox_right;
    }
    if (instance->bbox_top > y) {
        dy = y - instance->bbox_top;
    } else if (y > instance->bbox_bottom) {
        dy = y - instance->bbox_bottom;
    }
    return std::sqrt(dx * dx + dy * dy);
}

float Instance_BoxDistance(CInstance* a, CInstance* b) {
    RefreshBox(a);
    RefreshBox(b);
    const double gx = double(Gap(a->bbox_left, a->bbox_right, b->bbox_left, b->bbox_right));
    const double gy = double(Gap(a->bbox_top, a->bbox_bottom, b->bbox_top, b->bbox_bottom));
    return float(std::sqrt(gx * gx + gy * gy));
}

float Command_DistanceToObject(CInstance* self, CInstance* other, int32_t target) {
    float best = kDistanceToObjectNone;
    if (self == nullptr) return best;
    for (CInstanceIterator it(target, self, other); it.Current() != nullptr; it.Next()) {
        CInstance* i = it.Current();
        if (i == self || !i->IsEligible()) continue;
        best = std::min(best, Instance_BoxDistance(i, self));
    }
    return best;
}

void Instance_CopyFoundToList(const FoundInstances& found, int32_t list_id, float x, float y, bool ordered) {
    CDS_List* list = GetDsList(list_id);
    if (list == nullptr) return;
    if (!ordered) {
        for (CInstance* i : found)
            list->Add(RValue::Real(double(i->id)));
        return;
    }
    std::vector<std::pair<float, CInstance*>> sorted;
    sorted.reserve(found.size());
    for (CInstance* i : found) {
        // An instance at a NaN position sorts last rather than breaking the order.
        const float d = SquaredDistance(i, x, y);
        sorted.emplace_back(std::isnan(d) ? INFINITY : d, i);
    }
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& entry : sorted)
        list->Add(RValue::Real(double(entry.second->id)));
}
