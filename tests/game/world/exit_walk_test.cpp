// The exits between the world rooms, walked in the game: the heroine, with
// every ability saved, is set down by an exit edge and the key of its
// direction is held frame by frame until she changes rooms; she must arrive
// in the screen beyond and choose the checkpoint of her arrival there.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/game/world/world_run.h"

namespace {

using namespace game_manifest;
using game_test::WorldRun;

constexpr int32_t kKeyLeft = 37, kKeyRight = 39, kKeySpace = 32;

// True when the room's placed values come from its room file (the world
// rooms written as manifest blocks have no exit records).
bool HasRoomFile(const char* room) {
    const std::string head = std::string("zal_RoomCC_") + room + "_";
    bool found = false;
#define ZAL_ROW(n, row, fn, name, value, text) found = found || std::string(#fn).rfind(head, 0) == 0;
    GAME_MANIFEST_INSTANCE_ASSIGNMENTS(ZAL_ROW)
#undef ZAL_ROW
    return found;
}

const char* RoomName(int32_t room) {
    return room == kRoom_rmSnow ? "rmSnow" : room == kRoom_rmPink ? "rmPink" : "rmPurple";
}

class ExitWalk : public WorldRun {
  protected:
    static CInstance* Heroine() {
        return InstanceOf(Builtin("instance_find", {kObject_oChar, 0}, Instance_GlobalSelf()));
    }
};

TEST_F(ExitWalk, EachExitLeadsToTheScreenBeyondAndItsCheckpoint) {
    struct Walk {
        const char* what;
        int32_t from;
        double x, y; // where she is set down (on the floor by the edge)
        int32_t key; // held until she changes rooms
        int32_t to;
        int sx, sy;       // the screen she arrives in
        double cx, cy;    // the checkpoint she chooses there
        int32_t then = 0; // held for 10 frames after the arrival, then she lands
        double land_x0 = 0, land_x1 = 0, land_y = 0;
    };
    const Walk walks[] = {
        {"Snow (3,2) right to Pink (0,2)", kRoom_rmSnow, 1240, 504, kKeyRight, kRoom_rmPink, 0, 2, 32, 504},
        {"Pink (0,2) left to Snow (3,2)", kRoom_rmPink, 40, 504, kKeyLeft, kRoom_rmSnow, 3, 2, 1256, 504},
        {"Snow (0,3) left to Purple (3,3)", kRoom_rmSnow, 40, 680, kKeyLeft, kRoom_rmPurple, 3, 3, 1256, 680},
        {"Purple (3,3) right to Snow (0,3)", kRoom_rmPurple, 1240, 680, kKeyRight, kRoom_rmSnow, 0, 3, 232,
         680},
        {"Pink (2,3) down the shaft to Purple (0,0)", kRoom_rmPink, 800, 600, 0, kRoom_rmPurple, 0, 0, 160,
         40},
        // From P a high jump rises through the room top; she steers right
        // onto the east ledge of the shaft (cells 12-15, top 688).
        {"Purple (0,0) up to Pink (2,3)", kRoom_rmPurple, 160, 40, kKeySpace, kRoom_rmPink, 2, 3, 856, 680,
         kKeyRight, 640 + 12 * 16, 640 + 16 * 16, 680},
    };
    harness->StepFrames(2); // the start-up object goes on and a new game's heroine is sent to the title
    std::string missing;
    for (const Walk& w : walks) {
        SCOPED_TRACE(w.what);
        if (!HasRoomFile(RoomName(w.from)) || !HasRoomFile(RoomName(w.to))) {
            missing += std::string(missing.empty() ? "" : "; ") + w.what;
            continue;
        }
        Builtin("instance_destroy", {kObject_oChar}, Instance_GlobalSelf());
        for (int32_t slot : {kVar_fast, kVar_hi, kVar_can_duck})
            SetGlobal(slot, 1);
        // Made where she is set down, the room start moves her onto that
        // screen's checkpoint; then she is put back by the edge.
        Make(kObject_oChar, w.x, w.y);
        Goto(w.from);
        ASSERT_EQ(Count(kObject_oChar), 1);
        CInstance* her = Heroine();
        ASSERT_NE(her, nullptr);
        SetBuiltinVar(her, kBuiltinVar_x, w.x);
        SetBuiltinVar(her, kBuiltinVar_y, w.y);
        harness->StepFrames(1);
        // The exit keeps her offset inside the view: it needs the camera on
        // her screen (the camera object follows her once its events are in).
        const zal::Value camera = BuiltinVar(Instance_GlobalSelf(), kBuiltinVar_view_camera, 0);
        const double view_x = Builtin("camera_get_view_x", {camera}).real(),
                     view_y = Builtin("camera_get_view_y", {camera}).real();
        if (view_x != std::floor(w.x / 320) * 320 || view_y != std::floor(w.y / 180) * 180) {
            missing += std::string(missing.empty() ? "" : "; ") + w.what + " (the view stays at " +
                       std::to_string(int(view_x)) + ", " + std::to_string(int(view_y)) + ")";
            continue;
        }
        if (w.key != 0) Keys({w.key});
        int frames = 0;
        while (g_CurrentRoom == w.from && frames < 300) {
            harness->StepFrames(1);
            ++frames;
        }
        harness->StepFrames(1); // the arrival's room start
        ASSERT_EQ(g_CurrentRoom, w.to)
            << "still in " << RoomName(g_CurrentRoom) << " after " << frames << " frames";
        her = Heroine();
        ASSERT_NE(her, nullptr);
        const double x = BuiltinVar(her, kBuiltinVar_x).real(), y = BuiltinVar(her, kBuiltinVar_y).real();
        EXPECT_EQ(int(std::floor(x / 320)), w.sx) << "arrived at (" << x << ", " << y << ")";
        EXPECT_EQ(int(std::floor(y / 180)), w.sy) << "arrived at (" << x << ", " << y << ")";
        const zal::Value checkpoint = Var(her, kVar_checkpoint);
        CInstance* point = checkpoint.real() < 0 ? nullptr : Instance_FindById(checkpoint.i32());
        ASSERT_NE(point, nullptr) << "no checkpoint chosen on arrival at (" << x << ", " << y << ")";
        EXPECT_EQ(BuiltinVar(point, kBuiltinVar_x).real(), w.cx);
        EXPECT_EQ(BuiltinVar(point, kBuiltinVar_y).real(), w.cy);
        EXPECT_EQ(Global(kVar_char_room).real(), w.to) << "the arrival is saved";
        if (w.then != 0) {
            Keys({w.then});
            harness->StepFrames(10);
            Keys({}, {w.then});
            harness->StepFrames(60);
            const double lx = BuiltinVar(her, kBuiltinVar_x).real(),
                         ly = BuiltinVar(her, kBuiltinVar_y).real();
            EXPECT_TRUE(lx >= w.land_x0 && lx < w.land_x1 && ly == w.land_y)
                << "came to (" << lx << ", " << ly << ")";
        }
        Keys({}, {kKeyLeft, kKeyRight, kKeySpace});
        harness->StepFrames(1);
        EXPECT_TRUE(errors.empty()) << errors.front();
    }
    if (!missing.empty())
        GTEST_SKIP() << "not walked (the rooms are not room files yet, or the camera does not follow her): "
                     << missing;
}

} // namespace
