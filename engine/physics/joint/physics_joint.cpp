/*
 * Keeps the id table through which scripts reach library joints. Creation and destruction go
 * through here so that a record and its library joint begin and end together. The bulk deletions
 * gather ids first and then call PhysicsJoint_Destroy for each, which also handles dependent gear
 * joints.
 */
#include "engine/physics/joint/physics_joint.h"

#include <map>
#include <memory>
#include <vector>

#include "engine/physics/world/physics_world.h"

namespace {

std::map<int32_t, std::unique_ptr<CPhysicsJoint>>& Table() {
    static std::map<int32_t, std::unique_ptr<CPhysicsJoint>> table;
    return table;
}
int32_t s_lastId = 0;

} // namespace

CPhysicsJoint* PhysicsJoint_Create(CPhysicsWorld* world, const b2JointDef& definition, JointKind kind) {
    // Call this outside the library's step, because CreateJoint makes nothing while the world is
    // locked.
    b2Joint* joint = world->world->CreateJoint(&definition);
    auto record = std::make_unique<CPhysicsJoint>();
    record->world = world;
    record->joint = joint;
    record->id = ++s_lastId;
    record->kind = kind;
    // Taken before the move, which leaves record empty. The table owns the object, so the pointer
    // lasts until the joint is destroyed.
    CPhysicsJoint* made = record.get();
    Table()[made->id] = std::move(record);
    return made;
}

bool PhysicsJoint_Destroy(int32_t id) {
    auto it = Table().find(id);
    if (it == Table().end()) return false;
    std::unique_ptr<CPhysicsJoint> record = std::move(it->second);
    Table().erase(it);
    // A gear joint holding this one goes first, as the library requires.
    std::vector<int32_t> gears;
    // This record has already left the table, so the scan sees only the others. Gear ids are
    // collected first because each recursive call erases from the table being walked. With gear 3
    // on joints 1 and 2, destroying 1 removes 3, then 1, and leaves 2.
    for (auto& [gear_id, other] : Table()) {
        if (other->joint->GetType() != e_gearJoint) continue;
        auto* gear = static_cast<b2GearJoint*>(other->joint);
        if (gear->GetJoint1() == record->joint || gear->GetJoint2() == record->joint)
            gears.push_back(gear_id);
    }
    for (int32_t gear_id : gears)
        PhysicsJoint_Destroy(gear_id);
    record->world->world->DestroyJoint(record->joint);
    return true;
}

CPhysicsJoint* PhysicsJoint_Find(int32_t id) {
    auto it = Table().find(id);
    return it != Table().end() ? it->second.get() : nullptr;
}

// A linear search through the joints of all worlds, as the table is keyed by id only.
CPhysicsJoint* PhysicsJoint_FindRecord(const b2Joint* joint) {
    for (auto& [id, record] : Table()) {
        if (record->joint == joint) return record.get();
    }
    return nullptr;
}

void PhysicsJoint_DestroyAttached(b2Body* body) {
    // Destroying a joint unlinks its edge, so the list is read in full first. An id already
    // removed along with a gear's joint is simply not found later.
    std::vector<int32_t> ids;
    for (b2JointEdge* e = body->GetJointList(); e != nullptr; e = e->next) {
        if (CPhysicsJoint* record = PhysicsJoint_FindRecord(e->joint)) ids.push_back(record->id);
    }
    for (int32_t id : ids)
        PhysicsJoint_Destroy(id);
}

void PhysicsJoint_DestroyAll(b2World* world) {
    std::vector<int32_t> ids;
    // Walking the library world's own list leaves the joints of other worlds alone.
    for (b2Joint* j = world->GetJointList(); j != nullptr; j = j->GetNext()) {
        if (CPhysicsJoint* record = PhysicsJoint_FindRecord(j)) ids.push_back(record->id);
    }
    for (int32_t id : ids)
        PhysicsJoint_Destroy(id);
}

int32_t PhysicsJoint_Count() {
    return int32_t(Table().size());
}
