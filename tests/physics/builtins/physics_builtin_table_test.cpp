// The physics builtin table: every name registered at start-up with its
// declared argument count, in the table's order.
#include <gtest/gtest.h>

#include "engine/core/builtins/builtins.h"
#include "engine/physics/builtins/physics_builtins.h"
#include "tests/physics/support/physics_game.h"

namespace {

using physics_test::PhysicsRun;

// Adding or removing a table row means changing this number and the distance between the first and
// last ids in the next test.
TEST(PhysicsBuiltinTable, HoldsEveryPhysicsName) {
    EXPECT_EQ(PhysicsBuiltin_RowCount(), 98u);
}

// Looks the names up after a real start-up, so it covers the registration as well as the table.
// The rows are a sample with differing counts, from 0 up to 13.
TEST_F(PhysicsRun, StartUpRegistersThePhysicsNamesWithTheirCounts) {
    WorldRoom(false);
    Start();
    struct Row {
        const char* name;
        int32_t count;
    } rows[] = {
        {"physics_world_create", 1},
        {"physics_fixture_create", 0},
        {"physics_fixture_bind_ext", 4},
        {"physics_draw_debug", 0},
        {"physics_joint_prismatic_create", 13},
        {"physics_joint_revolute_create", 11},
        {"physics_joint_gear_create", 5},
        {"physics_joint_set_value", 3},
        {"physics_particle_group_add_point", 3},
        {"physics_particle_group_polygon", 1},
        {"physics_particle_group_end", 0},
        {"physics_particle_count", 0},
        {"physics_particle_get_max_count", 0},
        {"physics_particle_set_gravity_scale", 1},
    };
    // The lookup by name yields an id, and the id leads to the registered entry that holds the
    // count.
    for (const Row& row : rows) {
        int32_t id = -1;
        ASSERT_TRUE(Code_Function_Find(row.name, &id)) << row.name;
        const BuiltinFunctionEntry* entry = Code_Function_Row(id);
        ASSERT_NE(entry, nullptr) << row.name;
        EXPECT_EQ(entry->argument_count, row.count) << row.name;
    }
    // Registered in the table's order.
    int32_t first = -1, last = -1;
    ASSERT_TRUE(Code_Function_Find("physics_world_create", &first));
    ASSERT_TRUE(Code_Function_Find("physics_particle_set_gravity_scale", &last));
    // The 98 rows take consecutive ids, so the last is 97 above the first.
    EXPECT_EQ(last - first, 97);
}

} // namespace
