// Animation events through the real engine wiring: an instance of a
// skeleton sprite whose object has the animation update and animation event
// handlers (compiled code of the test). Each pose of its draw runs the update
// handler; passing the "step" event of the animation runs the event handler
// with event_data naming a map of the event, gone again afterwards.
#include "engine/core/object/instance.h"
#include "engine/ds/ds_handles.h"
#include "engine/runner/base/event_numbering.h"
#include "engine/runner/builtin_vars/builtin_vars.h"
#include "tests/io/support/io_game.h"
#include "tests/sprites/support/skeleton_fixture.h"

namespace {

struct SeenEvent {
    std::string name, text;
    double track, integer, real;
};

class SkeletonEventsTest : public io_test::GameRun {};

TEST_F(SkeletonEventsTest, PosesRunTheUpdateEventAndPassedEventsTheirHandler) {
    static int32_t updates;
    static std::vector<SeenEvent> seen;
    static int32_t map_seen;
    updates = 0;
    seen.clear();
    map_seen = -1;
    const int32_t on_update = Code([](CInstance*) { ++updates; });
    const int32_t on_event = Code([](CInstance*) {
        const int32_t map = g_InstanceVariableHooks.event_data_map();
        map_seen = map;
        const auto field = [map](const char* key) {
            return io_test::CallBuiltin("ds_map_find_value", {N(map), S(key)});
        };
        seen.push_back({field("name").Text(), field("string").Text(), field("track").Num(),
                        field("integer").Num(), field("float").Num()});
    });
    game.sprites = {skeleton_test::Sprite("sSkel")};
    datapack::Object object = datapack::ObjectWithEvents(
        "oSkel", {{ev_other, kOtherAnimationUpdate, on_update}, {ev_other, kOtherAnimationEvent, on_event}});
    object.sprite = 0;
    game.objects = {object};
    datapack::Room room;
    room.name = "rmSkel";
    room.instances = {{20, 40, 0, 100001}};
    game.rooms = {room};
    Start();

    Frames(1);
    EXPECT_EQ(updates, 1) << "the draw posed the skeleton once";
    EXPECT_TRUE(seen.empty());
    // The event lies half a second in: 30 frames of the sprite's 30 a second
    // at 60 steps a second.
    Frames(40);
    EXPECT_EQ(updates, 41);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].name, "step");
    EXPECT_EQ(seen[0].text, "tap") << "the event data's text when the key has none";
    EXPECT_EQ(seen[0].track, 0);
    EXPECT_EQ(seen[0].integer, 3);
    EXPECT_EQ(seen[0].real, 1.5);
    EXPECT_EQ(g_InstanceVariableHooks.event_data_map(), -1) << "event_data is -1 outside the event";
    EXPECT_FALSE(DS_Exists(map_seen, DS_TYPE_MAP)) << "the event's map is destroyed after it";
}

// A draw event drawing its own skeleton sprite poses the instance's
// skeleton, as the default draw would: the update handler runs at each draw
// and the animation's event reaches the instance. In rooms drawn layer by
// layer (version-2 data) and in rooms without layers alike.
TEST_F(SkeletonEventsTest, ADrawEventsSkeletonDrawIsTheInstancesOwn) {
    for (const int32_t major_version : {1, 2}) {
        SCOPED_TRACE(major_version);
        static int32_t updates;
        static std::vector<std::string> seen;
        updates = 0;
        seen.clear();
        game.header.major_version = major_version;
        game.code.clear();
        io_test::g_Bodies.clear();
        const int32_t on_draw = Code([](CInstance* self) {
            io_test::CallBuiltin("draw_sprite", {N(0), N(self->GetImageIndex()), N(self->x), N(self->y)});
        });
        const int32_t on_update = Code([](CInstance*) { ++updates; });
        const int32_t on_event = Code([](CInstance*) {
            const int32_t map = g_InstanceVariableHooks.event_data_map();
            seen.push_back(io_test::CallBuiltin("ds_map_find_value", {N(map), S("name")}).Text());
        });
        game.sprites = {skeleton_test::Sprite("sSkel")};
        datapack::Object object =
            datapack::ObjectWithEvents("oSkel", {{ev_draw, ev_draw_normal, on_draw},
                                                 {ev_other, kOtherAnimationUpdate, on_update},
                                                 {ev_other, kOtherAnimationEvent, on_event}});
        object.sprite = 0;
        game.objects = {object};
        datapack::Room room;
        room.name = "rmSkel";
        room.instances = {{20, 40, 0, 100001}};
        game.rooms = {room};
        Start();
        Frames(1);
        EXPECT_EQ(updates, 1) << "the draw event's draw posed the instance's skeleton";
        EXPECT_TRUE(seen.empty());
        Frames(40);
        EXPECT_EQ(updates, 41);
        EXPECT_EQ(seen, std::vector<std::string>{"step"});
        harness.reset();
    }
}

} // namespace
