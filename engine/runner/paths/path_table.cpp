// The path table: one slot per path index, each with its path (or none) and
// its name. Slots are never reused or compacted.
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/system/error_report.h"
#include "engine/runner/paths/path.h"

namespace {

// The slot owns its path and gives it up through Delete. A null path marks an empty slot, whose
// index stays taken.
struct PathSlot {
    CPath* path = nullptr;
    std::string name;
};

// Reached through a pointer that is never freed, so paths held at exit stay
// reachable from code that runs during static destruction.
std::vector<PathSlot>& Slots() {
    static auto* slots = new std::vector<PathSlot>;
    return *slots;
}

bool InRange(int32_t index) {
    return index >= 0 && size_t(index) < Slots().size();
}

int32_t AppendSlot(CPath* path) {
    std::vector<PathSlot>& slots = Slots();
    // The size before the push is the new index: with three slots present, the new path gets index
    // 3 and the name "__newpath3".
    const int32_t index = int32_t(slots.size());
    slots.push_back({path, "__newpath" + std::to_string(index)});
    return index;
}

} // namespace

void Path_Init() {
    Path_FreeAll();
}

void Path_FreeAll() {
    std::vector<PathSlot>& slots = Slots();
    for (PathSlot& slot : slots)
        if (slot.path != nullptr) slot.path->Delete();
    // Swapping with a fresh vector gives back the storage too, which clear() would keep.
    std::vector<PathSlot>().swap(slots);
}

// Takes over the path and grows the table as needed: setting index 5 in a table of two slots
// leaves slots 2 to 4 empty. The resize comes before the slot reference is taken, because growing
// can move the slots.
void Path_Set(int32_t index, CPath* path, const char* name) {
    if (index < 0) return;
    std::vector<PathSlot>& slots = Slots();
    if (size_t(index) >= slots.size()) slots.resize(size_t(index) + 1);
    PathSlot& slot = slots[size_t(index)];
    // Setting the same pointer again must not delete the path that is about to be stored.
    if (slot.path != nullptr && slot.path != path) slot.path->Delete();
    slot.path = path;
    slot.name = path != nullptr && name != nullptr ? name : "";
}

int32_t Path_Add() {
    return AppendSlot(new CPath);
}

int32_t Path_Duplicate(int32_t source) {
    const CPath* from = Path_Data(source);
    if (from == nullptr) return -1;
    auto* copy = new CPath;
    copy->Assign(*from);
    return AppendSlot(copy);
}

bool Path_Assign(int32_t target, int32_t source) {
    const CPath* from = Path_Data(source);
    if (from == nullptr || !InRange(target)) return false;
    // A missing source has already returned false without a message, so the error appears only for
    // an existing path.
    if (target == source) {
        Error_ShowWithCallStack("ERROR: Can not assign a path to itself!", false);
        return false;
    }
    PathSlot& slot = Slots()[size_t(target)];
    // An empty slot can be a target: it gets a new path, while its name stays as it was.
    if (slot.path == nullptr) slot.path = new CPath;
    slot.path->Assign(*from);
    return true;
}

// Empties the slot without removing it, so later indices and Path_Number do not change.
bool Path_Delete(int32_t index) {
    if (!Path_Exists(index)) return false;
    PathSlot& slot = Slots()[size_t(index)];
    slot.path->Delete();
    slot.path = nullptr;
    std::string().swap(slot.name);
    return true;
}

CPath* Path_Data(int32_t index) {
    return InRange(index) ? Slots()[size_t(index)].path : nullptr;
}

bool Path_Exists(int32_t index) {
    return Path_Data(index) != nullptr;
}

int32_t Path_Number() {
    return int32_t(Slots().size());
}

// The pointer leads into the slot's own string, so it must not be kept across calls that rename,
// delete or add paths.
const char* Path_Name(int32_t index) {
    if (!Path_Exists(index)) return "<undefined>";
    return Slots()[size_t(index)].name.c_str();
}

int32_t Path_Find(const char* name) {
    if (name == nullptr) return -1;
    const std::vector<PathSlot>& slots = Slots();
    for (size_t i = 0; i < slots.size(); ++i)
        if (slots[i].path != nullptr && slots[i].name == name) return int32_t(i);
    return -1;
}

int32_t Path_CountUsed() {
    int32_t used = 0;
    for (int32_t i = 0; i < Path_Number(); ++i)
        used += Path_Exists(i) ? 1 : 0;
    return used;
}
