// A whole engine run for the physics tests: a game written by the data-file
// tool with one room that has a world (or not), started through the harness
// with the engine's own wiring; builtins called by name as compiled code
// calls them, with self set to an instance when a test needs one.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/builtins/builtin_variables.h"
#include "engine/core/object/instance.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/error_report.h"
#include "engine/core/value/ref_array.h"
#include "engine/physics/world/physics_world.h"
#include "engine/runner/rooms/room.h"
#include "tests/io/support/io_game.h"

namespace physics_test {

using io_test::Val;

class PhysicsRun : public io_test::GameRun {
  protected:
    // A run ended by an error leaves the abort flag behind for the next.
    void TearDown() override {
        io_test::GameRun::TearDown();
        Error_ClearAborting();
    }
    // One room, rmWorld; with a world when physics is set (gravity (0, 10),
    // 0.1 metres a pixel unless changed in the room). The game is version-2
    // data, so the speed is the game speed, which the world's update speed
    // and its frame rate follow.
    datapack::Room& WorldRoom(bool physics = true, int32_t speed = 60) {
        game.rooms.clear();
        datapack::Room room;
        room.name = "rmWorld";
        room.speed = speed;
        game.header.game_speed = float(speed);
        room.physics = physics;
        game.rooms.push_back(room);
        return game.rooms.back();
    }
    // An object with the given events; its index.
    int32_t Object(const std::string& name, std::vector<datapack::ObjectEvent> events = {},
                   int32_t parent = -1) {
        datapack::Object o;
        o.name = name;
        o.parent = parent;
        o.events = std::move(events);
        game.objects.push_back(std::move(o));
        return int32_t(game.objects.size()) - 1;
    }
    // A placed instance of the room; its id.
    int32_t Place(int32_t object, float x, float y) {
        datapack::RoomInstance inst;
        inst.object = object;
        inst.x = x;
        inst.y = y;
        inst.id = 100001 + int32_t(game.rooms.back().instances.size());
        game.rooms.back().instances.push_back(inst);
        return inst.id;
    }
    // A 1 x 1 sprite, which objects with physics need for their bodies; its
    // index.
    int32_t Sprite() {
        datapack::Sprite sprite;
        sprite.name = "sprDot" + std::to_string(game.sprites.size());
        sprite.frames = {datapack::Picture{1, 1, {255, 255, 255, 255}}};
        game.sprites.push_back(sprite);
        return int32_t(game.sprites.size()) - 1;
    }
    // The builtin variable read on the instance; undefined reads as NaN.
    static double Var(CInstance* self, const char* name, int32_t index = ARRAY_INDEX_NONE) {
        const BuiltinVariableEntry* entry = Variable_BuiltIn_Entry(Variable_BuiltIn_Find(name));
        EXPECT_NE(entry, nullptr) << name;
        if (entry == nullptr) return -999;
        Val v;
        entry->getter(self, index, &v.v);
        return v.v.Kind() == VALUE_UNDEFINED ? std::nan("") : v.Num();
    }
    // The builtin variable written on the instance; false when the write failed.
    static bool SetVar(CInstance* self, const char* name, double value) {
        const BuiltinVariableEntry* entry = Variable_BuiltIn_Entry(Variable_BuiltIn_Find(name));
        EXPECT_NE(entry, nullptr) << name;
        if (entry == nullptr || entry->setter == nullptr) {
            ADD_FAILURE() << name << " has no setter";
            return false;
        }
        RValue v(value);
        return entry->setter(self, ARRAY_INDEX_NONE, &v);
    }
    static CPhysicsWorld* World() { return PhysicsWorld_Running(); }
    static CInstance* Inst(int32_t id) { return Instance_FindById(id); }

    // Calls a builtin with self (and other) set to an instance.
    static Val CallOn(CInstance* self, const char* name, test_support::Args args = {}) {
        RValue result = test_support::CallBuiltin(name, std::move(args), self);
        Val out(result);
        RValue_Free(&result);
        return out;
    }
};

} // namespace physics_test
