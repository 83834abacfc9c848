// debug_event("ResourceCounts") in a tool-built game: every line of the
// listing comes from the subsystem that owns the resource, through the
// engine's real wiring.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/system/console.h"
#include "engine/core/value/rvalue.h"
#include "engine/runner/data/data_format.h"
#include "engine/testing/test_harness.h"
#include "tests/runner/support/builtin_call.h"
#include "tests/runner/support/compiled_probe_game.h"

namespace {

using test_support::CallBuiltin;

using test_support::Str;

// Builds a sprite with a single 1x1 frame, whose four bytes are its one pixel. The listing counts
// sprites, so two calls give "Sprites: 2" whatever the picture holds.
datapack::Sprite Dot(const char* name) {
    datapack::Sprite sprite;
    sprite.name = name;
    sprite.frames = {datapack::Picture{1, 1, {255, 255, 255, 255}}};
    return sprite;
}

TEST(ResourceCountsTest, TheListingCountsWhatEachOwnerHolds) {
    // Static because the create code below is a lambda without captures, which can still reach a
    // static local. It keeps its text if the test runs again in the same process, hence the clear.
    static std::string listing;
    listing.clear();

    probe_game::Game game("zr_resource_counts");
    game.description.header.game_name = "counts";
    // Audio emitters need the new audio, which a game with sounds switches on.
    game.description.options.flags |= data_format::optn::kNewAudio;
    game.description.sound_names = {"sndQuiet"};
    game.description.sprites = {Dot("sprA"), Dot("sprB")};
    datapack::Path line;
    line.name = "pLine";
    line.points = {{0, 0, 100}, {10, 0, 100}};
    // One path comes from the data and another from path_add in the create code, which together
    // make "Paths: 2".
    game.description.paths.push_back(line);
    // Only registered here: the lambda runs later, as oCounter's create event, while the harness
    // starts.
    const int32_t create = game.Code("zal_make_and_count", [](CInstance* self) {
        // Drops each result at once. The handles are lost but nothing destroys the resources, so
        // they still exist when the listing is taken.
        auto call = [self](const char* name, test_support::Args args) {
            RValue result = CallBuiltin(name, std::move(args), self);
            RValue_Free(&result);
        };
        // Two lists and one map are made but no queue or priority queue, so those two lines of the
        // listing read 0.
        call("ds_list_create", {});
        call("ds_list_create", {});
        call("ds_map_create", {});
        call("ds_grid_create", {RValue(2.0), RValue(2.0)});
        call("ds_stack_create", {});
        call("mp_grid_create",
             {RValue(0.0), RValue(0.0), RValue(4.0), RValue(4.0), RValue(8.0), RValue(8.0)});
        call("surface_create", {RValue(8.0), RValue(8.0)});
        call("path_add", {});
        call("buffer_create", {RValue(16.0), RValue(0.0), RValue(1.0)});
        call("audio_emitter_create", {});
        call("audio_emitter_create", {});
        // The one handle that is kept, because the three emitters below are created in this
        // system: 1 system, 3 emitters.
        RValue system = CallBuiltin("part_system_create", {});
        call("part_type_create", {});
        call("part_emitter_create", {RValue(system.real)});
        call("part_emitter_create", {RValue(system.real)});
        call("part_emitter_create", {RValue(system.real)});

        TErrStreamConsole text;
        tagIConsole* saved = g_DebugConsole;
        // The console is a local object, so the saved pointer must be back in place before the
        // lambda returns, or the global would dangle.
        g_DebugConsole = &text;
        call("debug_event", {Str("ResourceCounts")});
        g_DebugConsole = saved;
        listing = text.Text();
    });
    game.description.objects.push_back(datapack::ObjectWithEvents("oCounter", {{ev_create, 0, create}}));
    datapack::Room first;
    first.name = "rmFirst";
    first.instances = {datapack::RoomInstance{0, 0, 0, 100001}};
    // Has no instances and is never entered, yet it counts: "Rooms: 2" covers the game's rooms,
    // not just the running one.
    datapack::Room second;
    second.name = "rmSecond";
    game.description.rooms = {first, second};
    game.Write();

    RunnerHarness harness({game.file});
    // The listing is filled during the start, so no frame has to be stepped before the comparison.
    ASSERT_TRUE(harness.Start());
    // The instance counted is the one running its create event; the
    // application surface is made after the first room's create events.
    EXPECT_EQ(listing, "Resource Counts\n"
                       "DS Lists: 2\n"
                       "DS Maps: 1\n"
                       "DS Queues: 0\n"
                       "DS Grids: 1\n"
                       "DS Priority: 0\n"
                       "DS Stacks: 1\n"
                       "MP Grids: 1\n"
                       "Instances: 1\n"
                       "Sprites: 2\n"
                       "Surfaces: 1\n"
                       "Paths: 2\n"
                       "Buffers: 1\n"
                       "Fonts: 0\n"
                       "Rooms: 2\n"
                       "Timelines: 0\n"
                       "Audio Emitters: 2\n"
                       "Particle Systems: 1\n"
                       "Particle Types: 1\n"
                       "Particle Emitters: 3\n");
}

} // namespace
