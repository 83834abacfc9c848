// The engine as the executable wires it: every seam of engine/ and
// platform/ (every hook table scripts/seams finds in their headers) is filled
// by its owner, so no capability can silently do nothing, and the listing of
// scripts/seams names the filler of each filled slot; and the motion pass
// moves instances over real frames.
#include <unistd.h>

#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/audio/sound/buffer_sounds.h"
#include "engine/core/gc/gc.h"
#include "engine/core/object/code.h"
#include "engine/core/object/instance.h"
#include "engine/core/object/object_base.h"
#include "engine/core/object/path_hooks.h"
#include "engine/core/object/script.h"
#include "engine/core/object/sprite_hooks.h"
#include "engine/core/object/variables.h"
#include "engine/core/subsystem_hooks/debugger_hooks.h"
#include "engine/core/subsystem_hooks/game_file_paths.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/subsystem_hooks/script_runtime_hooks.h"
#include "engine/core/system/process_exit.h"
#include "engine/core/value/rvalue.h"
#include "engine/debug/debugger/debug_server.h"
#include "engine/ds/ds_builtins.h"
#include "engine/ds/secure_map.h"
#include "engine/gfx/device/image_decode_hooks.h"
#include "engine/gfx/draw/primitives.h"
#include "engine/gfx/legacy3d/legacy3d_builtins.h"
#include "engine/gfx/textures/texture_table.h"
#include "engine/gfx/vertex/vertex_buffers.h"
#include "engine/gfx/view/active_camera.h"
#include "engine/input/gestures/gesture_settings.h"
#include "engine/input/state/input_state.h"
#include "engine/io/json/json_value.h"
#include "engine/io/net/net_server.h"
#include "engine/io/saved_games/saved_game_sections.h"
#include "engine/layers/drawing/draw_hooks.h"
#include "engine/runner/async/async_hooks.h"
#include "engine/runner/async/async_requests.h"
#include "engine/runner/base/event_numbering.h"
#include "engine/runner/base/game_vars.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/builtin_vars/builtin_vars.h"
#include "engine/runner/builtins/misc_builtins.h"
#include "engine/runner/builtins/misc_functions.h"
#include "engine/runner/builtins/resource_builtins.h"
#include "engine/runner/data/game_data.h"
#include "engine/runner/data/game_options.h"
#include "engine/runner/data/general_header.h"
#include "engine/runner/data/texture_handover.h"
#include "engine/runner/host/screen_save.h"
#include "engine/runner/motion/mp_grid_table.h"
#include "engine/runner/objects/event_dispatch.h"
#include "engine/runner/objects/step_passes.h"
#include "engine/runner/paths/path.h"
#include "engine/runner/resources/resource_lists.h"
#include "engine/runner/rooms/boundary_pass.h"
#include "engine/runner/rooms/layer_hooks.h"
#include "engine/runner/rooms/room.h"
#include "engine/runner/rooms/room_switch.h"
#include "engine/services/achievements/achievement_journal.h"
#include "engine/sprites/builtins/graphic_builtins.h"
#include "engine/testing/test_harness.h"
#include "platform/dialog.h"
#include "platform/display_state.h"
#include "tests/runner/support/compiled_probe_game.h"

namespace {

// A seam table: a struct of function pointers with one global instance.
struct SeamTable {
    // Must match the table name as the listing spells it, because both tests join kSeams to the
    // listing on this text.
    const char* type;
    // Address of the live global, not a copy, so NullSlots sees what the slots hold when it runs
    // rather than when kSeams was built.
    const void* table;
    // In bytes. Divided by the size of a pointer it gives the slot count, which works only while a
    // table holds nothing but function pointers.
    size_t size;
};
// Takes name, address and size from one pair of arguments, so an entry's text cannot drift from
// the type it measures.
#define ZR_SEAM(type, global)                                                                                \
    SeamTable {                                                                                              \
#type, &global, sizeof(type)                                                                         \
    }
// Qualifies the address and the size with the namespace but leaves it out of the text, so the
// listing has to name these tables without "platform::".
#define ZR_PLATFORM_SEAM(type, global)                                                                       \
    SeamTable {                                                                                              \
#type, &platform::global, sizeof(platform::type)                                                     \
    }

// Entries may stand in any order, since they are looked up by name. A table that the listing has
// and this array lacks fails the first test below, so a new table needs a line here.
const SeamTable kSeams[] = {
    ZR_SEAM(GCDataStructureHooks, g_GCDataStructureHooks),
    ZR_SEAM(CodeHooks, g_CodeHooks),
    ZR_SEAM(InstanceHooks, g_InstanceHooks),
    ZR_SEAM(ObjectModelHooks, g_ObjectModelHooks),
    ZR_SEAM(PathHooks, g_PathHooks),
    ZR_SEAM(FunctionLookupHooks, g_FunctionLookupHooks),
    ZR_SEAM(SpriteHooks, g_SpriteHooks),
    ZR_SEAM(VariableNameHooks, g_VariableNameHooks),
    ZR_SEAM(DebuggerHooks, g_DebuggerHooks),
    ZR_SEAM(GameFilePathHooks, g_GameFilePaths),
    ZR_SEAM(RunnerHooks, g_RunnerHooks),
    ZR_SEAM(ScriptRuntimeHooks, g_ScriptRuntimeHooks),
    ZR_SEAM(ProcessExitHooks, g_ProcessExitHooks),
    ZR_SEAM(RValueScriptHooks, g_RValueScriptHooks),
    ZR_SEAM(DsBufferHooks, g_DsBufferHooks),
    ZR_SEAM(SecureMapJsonHooks, g_SecureMapJsonHooks),
    ZR_SEAM(ImageDecodeHooks, g_ImageDecodeHooks),
    ZR_SEAM(TextureGroupHooks, g_TextureGroupHooks),
    ZR_SEAM(VertexSourceBufferHooks, g_VertexSourceBuffers),
    ZR_SEAM(ModelBufferHooks, g_ModelBufferHooks),
    ZR_SEAM(GestureDisplayHooks, g_GestureDisplayHooks),
    ZR_SEAM(JsonObjectHooks, g_JsonObjectHooks),
    ZR_SEAM(SavedGameHooks, g_SavedGameHooks),
    ZR_SEAM(AsyncBufferHooks, g_AsyncBufferHooks),
    ZR_SEAM(AsyncHttpHooks, g_AsyncHttpHooks),
    ZR_SEAM(GameVariableHooks, g_GameVariableHooks),
    ZR_SEAM(AudioHooks, g_AudioHooks),
    ZR_SEAM(BuiltinFamilyHooks, g_BuiltinFamilies),
    ZR_SEAM(DebugHooks, g_DebugHooks),
    ZR_SEAM(DrawHooks, g_DrawHooks),
    ZR_SEAM(InputHooks, g_InputHooks),
    ZR_SEAM(ServiceHooks, g_ServiceHooks),
    ZR_SEAM(InstanceVariableHooks, g_InstanceVariableHooks),
    ZR_SEAM(ExternalCallHooks, g_ExternalCallHooks),
    ZR_SEAM(MiscHooks, g_MiscHooks),
    ZR_SEAM(ResourceCountHooks, g_ResourceCountHooks),
    ZR_SEAM(ScriptExecuteHooks, g_ScriptExecuteHooks),
    ZR_SEAM(GameDataHooks, g_GameDataHooks),
    ZR_SEAM(GameOptionsHooks, g_GameOptionsHooks),
    ZR_SEAM(GeneralHeaderHooks, g_GeneralHeaderHooks),
    ZR_SEAM(TextureHooks, g_TextureHooks),
    ZR_SEAM(ScreenSaveHooks, g_ScreenSaveHooks),
    ZR_SEAM(MotionGridDrawHooks, g_MotionGridDrawHooks),
    ZR_SEAM(AsyncHooks, g_AsyncHooks),
    ZR_SEAM(StepInputHooks, g_StepInputHooks),
    ZR_SEAM(PathDrawHooks, g_PathDrawHooks),
    ZR_SEAM(BackgroundContentHooks, g_BackgroundContentHooks),
    ZR_SEAM(FontContentHooks, g_FontContentHooks),
    ZR_SEAM(ResourceFileHooks, g_ResourceFileHooks),
    ZR_SEAM(BoundaryCameraHooks, g_BoundaryCameraHooks),
    ZR_SEAM(LayerHooks, g_LayerHooks),
    ZR_SEAM(RoomPhysicsHooks, g_RoomPhysicsHooks),
    ZR_SEAM(RoomSwitchHooks, g_RoomSwitchHooks),
    ZR_SEAM(AchievementPlatformHooks, g_AchievementPlatformHooks),
    ZR_SEAM(AudioSourceBufferHooks, g_AudioSourceBuffers),
    ZR_SEAM(LayerDrawHooks, g_LayerDrawHooks),
    ZR_SEAM(InputUpdateHooks, g_InputUpdateHooks),
    ZR_SEAM(NetDebuggerHooks, g_NetDebuggerHooks),
    ZR_SEAM(ActiveCameraHooks, g_ActiveCameraHooks),
    ZR_SEAM(ClearShaderHooks, g_ClearShaderHooks),
    ZR_SEAM(GraphicWindowHooks, g_GraphicWindowHooks),
    ZR_PLATFORM_SEAM(CameraMatrixHooks, g_CameraMatrixHooks),
    ZR_PLATFORM_SEAM(ChosenFileHooks, g_ChosenFileHooks),
};

// Slots no owner fills yet, each with the subsystem that is to fill it. A
// name ending in ".*" covers a whole table. The list must stay exact: a slot
// that gets filled must leave it.
const std::map<std::string, std::string> kUnfilled = {
    {"LayerHooks.reset_gui_size",
     "room layers (empty by design: the layers' reset at each game data load, GameDataHooks.reset_cameras, "
     "already returns the GUI size to its defaults)"},
    {"CodeHooks.debug_info", "the debugger"},
    {"DrawHooks.free_pending_sprite_loads", "sprites (downloads in flight are released with their requests)"},
    {"RunnerHooks.prepare_for_dialog", "dialogs (nothing to prepare on this platform)"},
    {"StepInputHooks.window_visible", "window operations (the window is always reported visible)"},
    {"AchievementPlatformHooks.post",
     "a platform achievement service (none exists on this platform: the journal keeps every change)"},
};

// One line of the slot listing scripts/seams prints: the slot, the value
// stored in it, where and by what function ("-" for the three when nothing
// fills it).
struct ListedSlot {
    // The part of the first column before its first dot.
    std::string table;
    // The part after that dot. Joined again as "table.slot" it is the key used by kUnfilled and by
    // the set of null slots.
    std::string slot;
    std::string value;
    // The wiring test decides from this field alone whether the listing claims a filler: any text
    // other than "-" counts as one.
    std::string where;
    std::string installer;
};

// The listing, every table with its slots in declaration order; *problems
// gets what the script says on its error output or its failing status.
std::vector<ListedSlot> SlotListing(std::string* problems) {
    // Error output is merged into the pipe, so a complaint of the script arrives as an ordinary
    // line, normally fails the column check below and ends up in *problems.
    const std::string command = std::string(ZR_SOURCE_DIR) + "/scripts/seams --slots 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        *problems += "cannot run " + command + "\n";
        // The empty listing is not taken for a good one: the callers expect *problems to be empty,
        // and the line just added breaks that.
        return {};
    }
    std::string output;
    char chunk[4096];
    // Appends exactly the bytes read, as the chunk is not null-terminated. A count of zero, at the
    // end or on an error, ends the loop.
    for (size_t got; (got = fread(chunk, 1, sizeof chunk, pipe)) > 0;)
        output.append(chunk, got);
    // pclose waits for the script and returns its status. What was printed is still parsed after a
    // failure, so the report also shows the lines that explain it.
    if (pclose(pipe) != 0) *problems += "scripts/seams failed\n";
    std::vector<ListedSlot> slots;
    std::stringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::stringstream cells(line);
        // An empty cell between two tabs is kept, but one after the last tab is lost: "a\tb\tc\t"
        // gives three fields and is reported below. That is why an absent value has to be written
        // as "-".
        for (std::string field; std::getline(cells, field, '\t');)
            fields.push_back(field);
        // A blank line yields no fields at all, so the first one may be read only after this
        // check.
        const size_t dot = fields.empty() ? std::string::npos : fields[0].find('.');
        if (fields.size() != 4 || dot == std::string::npos) {
            *problems += "not a slot line: " + line + "\n";
            // Skipping a bad line can leave its table one name short, in which case NullSlots
            // reports that table too.
            continue;
        }
        // Splits at the first dot: "CodeHooks.debug_info" becomes table "CodeHooks" and slot
        // "debug_info".
        slots.push_back(
            {fields[0].substr(0, dot), fields[0].substr(dot + 1), fields[1], fields[2], fields[3]});
    }
    return slots;
}

// "Table.slot" of every slot left null, read through the slot names of the
// listing; a table whose slot count does not match its size is a problem.
std::set<std::string> NullSlots(const std::vector<ListedSlot>& listing, std::string* problems) {
    std::set<std::string> null_slots;
    for (const SeamTable& seam : kSeams) {
        // Position matters here: names[i] labels the i-th pointer of the table, which holds only
        // because the listing keeps declaration order.
        std::vector<std::string> names;
        // A slot may take several rows in a row and still counts once: rows a, a, b give names a,
        // b. Only the previous name is compared, so rows of one slot must be adjacent; a, b, a
        // would give three names and fail the size check.
        for (const ListedSlot& listed : listing)
            if (listed.table == seam.type && (names.empty() || names.back() != listed.slot))
                names.push_back(listed.slot);
        // With 8-byte pointers, three names need a table of 24 bytes. The check also keeps the
        // copy below inside the vector, which is sized from the names. A table that fails it is
        // skipped, so none of its slots are returned as null.
        if (names.size() * sizeof(void*) != seam.size) {
            *problems += std::string(seam.type) + ": " + std::to_string(names.size()) +
                         " listed slots do not match its size\n";
            continue;
        }
        std::vector<void*> slots(names.size());
        // Copies the raw bytes, since the slots have many different function types. It relies on a
        // function pointer having the size of a void* and the same null representation, as on
        // POSIX systems.
        std::memcpy(slots.data(), seam.table, seam.size);
        for (size_t i = 0; i < names.size(); ++i)
            if (slots[i] == nullptr) null_slots.insert(std::string(seam.type) + "." + names[i]);
    }
    return null_slots;
}

// Tries the exact slot first, then its whole table: "CodeHooks.debug_info" is also covered by an
// entry "CodeHooks.*".
bool Listed(const std::string& slot) {
    if (kUnfilled.count(slot) != 0) return true;
    return kUnfilled.count(slot.substr(0, slot.find('.')) + ".*") != 0;
}

// Compares names only, in both directions, and so needs no running game. The other test depends on
// it, because a table absent from kSeams would never have its pointers read.
TEST(EngineWiringTest, EveryHookTableOfTheEngineAndThePlatformIsChecked) {
    std::string problems;
    std::set<std::string> declared;
    for (const ListedSlot& listed : SlotListing(&problems))
        declared.insert(listed.table);
    // Stands before the comparisons because a failed script leaves few or no declared tables, and
    // then the names in kSeams are reported as unknown as well.
    EXPECT_EQ(problems, "");
    std::set<std::string> checked;
    for (const SeamTable& seam : kSeams)
        checked.insert(seam.type);
    std::string missing;
    for (const std::string& table : declared)
        if (checked.count(table) == 0) missing += "  " + table + "\n";
    EXPECT_EQ(missing, "") << "hook tables the wiring check does not read: add them to kSeams";
    std::string unknown;
    for (const std::string& table : checked)
        if (declared.count(table) == 0) unknown += "  " + table + "\n";
    EXPECT_EQ(unknown, "") << "tables in kSeams that scripts/seams does not find";
}

// Starts a minimal game in this process, since the tables are globals read straight from memory,
// then holds three sources against each other: the pointers, kUnfilled and the listing.
TEST(EngineWiringTest, EverySeamTheEngineCallsIsFilledByItsOwner) {
    probe_game::Game game("rodoro_wiring");
    game.description.header.game_name = "wiring";
    game.description.objects.push_back(datapack::ObjectWithEvents("oThing", {}));
    datapack::Room room;
    room.name = "rmOnly";
    room.instances = {datapack::RoomInstance{0, 0, 0, 100001}};
    game.description.rooms.push_back(room);
    game.Write();

    RunnerHarness harness({game.file});
    ASSERT_TRUE(harness.Start());
    // The tables are read after a full start and one frame, so slots filled along the way count as
    // filled.
    ASSERT_EQ(harness.StepFrames(1), 1);

    std::string problems;
    const std::vector<ListedSlot> listing = SlotListing(&problems);
    // The harness is still in scope here, so the pointers are those of a started engine.
    const std::set<std::string> null_slots = NullSlots(listing, &problems);
    EXPECT_EQ(problems, "");
    std::string unowned;
    for (const std::string& slot : null_slots)
        if (!Listed(slot)) unowned += "  " + slot + "\n";
    EXPECT_EQ(unowned, "") << "seam slots nobody fills (fill them, or list them with their owner)";
    std::string stale;
    // The reverse check: an entry whose slot is no longer null is reported, which keeps kUnfilled
    // from hiding a slot that loses its filler later.
    for (const auto& [slot, owner] : kUnfilled) {
        // The length is tested first because size() - 2 would wrap around for a shorter name and
        // compare would throw.
        const bool whole_table = slot.size() > 2 && slot.compare(slot.size() - 2, 2, ".*") == 0;
        bool still_null = false;
        // For a whole table only the star is cut off. The dot stays in the prefix, so "CodeHooks."
        // cannot match a table whose name merely begins with CodeHooks. One null slot is enough to
        // keep such an entry.
        for (const std::string& null_slot : null_slots)
            still_null |=
                whole_table ? null_slot.rfind(slot.substr(0, slot.size() - 1), 0) == 0 : null_slot == slot;
        if (!still_null) stale += "  " + slot + " (" + owner + ")\n";
    }
    EXPECT_EQ(stale, "") << "listed as unfilled but filled now: take them off the list";

    // The listing of scripts/seams says who fills each slot: it must name a
    // filler for exactly the slots the running engine holds filled.
    std::string misread;
    for (const ListedSlot& listed : listing) {
        const std::string slot = listed.table + "." + listed.slot;
        const bool has_filler = listed.where != "-";
        // Equality means disagreement: a named filler with a null pointer, or no filler with a
        // pointer set. A table skipped by NullSlots has no null slots recorded, so its "-" rows
        // show up here too.
        if (has_filler == (null_slots.count(slot) != 0))
            misread +=
                "  " + slot +
                (has_filler ? ": listed as filled by " + listed.value + " at " + listed.where + ", but null"
                            : ": filled, but the listing names no filler") +
                "\n";
    }
    EXPECT_EQ(misread, "") << "scripts/seams does not read these stores right";
}

// Three movers through the step's motion pass: one falls under gravity
// (speed grows before the move), one slides to rest under friction, one
// follows a straight path at ten pixels a step and stops at its end, which
// raises the end-of-path event once.
TEST(EngineWiringTest, GravityFrictionAndPathsMoveInstancesOverRealFrames) {
    // Static so that the event lambdas below, which capture nothing, can still write to them.
    static CInstance* faller;
    static CInstance* slider;
    static CInstance* walker;
    static int32_t path_ends;
    // Statics outlive the test body, so a repeated run in one process would otherwise begin with
    // pointers into the previous game and an old count.
    faller = slider = walker = nullptr;
    path_ends = 0;

    probe_game::Game game("rodoro_motion");
    game.description.header.game_name = "motion";
    datapack::Path line;
    line.name = "pLine";
    line.closed = false;
    // A straight run of 100 pixels from x 0 to x 100, which takes ten steps at ten pixels each.
    line.points = {{0, 50, 100}, {100, 50, 100}};
    game.description.paths.push_back(line);
    // Code returns the number by which an object's event list refers to this function.
    const int32_t fall = game.Code("zal_fall", [](CInstance* self) {
        faller = self;
        self->gravity = 0.5f;
        self->gravity_direction = 270.0f;
    });
    const int32_t slide = game.Code("zal_slide", [](CInstance* self) {
        slider = self;
        // Friction comes off before the move, so the steps are 3, 2, 1 and 0 pixels rather than 4,
        // 3, 2 and 1.
        self->SetSpeed(4.0f);
        self->friction = 1.0f;
    });
    const int32_t walk = game.Code("zal_walk", [](CInstance* self) {
        walker = self;
        // The first argument is the index of pLine, the only path in the game.
        self->StartPath(0, 10.0f, 1.0f, 0.0f, false, 0);
    });
    const int32_t ended = game.Code("zal_path_end", [](CInstance*) { ++path_ends; });
    // The order of these three pushes fixes the object indices 0, 1 and 2 that the room's
    // instances refer to.
    game.description.objects.push_back(datapack::ObjectWithEvents("oFaller", {{ev_create, 0, fall}}));
    game.description.objects.push_back(datapack::ObjectWithEvents("oSlider", {{ev_create, 0, slide}}));
    game.description.objects.push_back(
        datapack::ObjectWithEvents("oWalker", {{ev_create, 0, walk}, {ev_other, ev_end_of_path, ended}}));
    datapack::Room room;
    room.name = "rmMotion";
    // The third value of each instance picks its object. The walker is placed at (0, 50), the
    // first point of its path.
    room.instances = {datapack::RoomInstance{0, 0, 0, 100001}, datapack::RoomInstance{0, 0, 1, 100002},
                      datapack::RoomInstance{0, 50, 2, 100003}};
    game.description.rooms.push_back(room);
    game.Write();

    RunnerHarness harness({game.file});
    ASSERT_TRUE(harness.Start());
    // The create events have to run during Start, before any stepped frame. Stopping here also
    // keeps the checks below from following a null pointer.
    ASSERT_TRUE(faller != nullptr && slider != nullptr && walker != nullptr);
    ASSERT_EQ(harness.StepFrames(4), 4);
    // Speed grows by 0.5 before each move, so the four frames add 0.5, 1, 1.5 and 2, making 5.
    // Moving first would give 3.
    EXPECT_FLOAT_EQ(faller->y, 0.5f + 1.0f + 1.5f + 2.0f);
    EXPECT_FLOAT_EQ(faller->vspeed, 2.0f);
    // Comes to 6. The fourth frame adds nothing, as friction has already brought the speed to
    // zero.
    EXPECT_FLOAT_EQ(slider->x, 3.0f + 2.0f + 1.0f + 0.0f);
    EXPECT_FLOAT_EQ(slider->speed, 0.0f);
    // Four steps of ten pixels. The path position is computed rather than summed from exact
    // values, hence the tolerance.
    EXPECT_NEAR(walker->x, 40.0f, 1e-3);
    EXPECT_NEAR(walker->y, 50.0f, 1e-3);
    // At 40 of 100 pixels the end-of-path event must not have been raised yet.
    EXPECT_EQ(path_ends, 0);

    // Makes twelve frames in all. The path needs ten, so the spare ones would expose a walker that
    // runs on or an event raised again.
    ASSERT_EQ(harness.StepFrames(8), 8);
    EXPECT_NEAR(walker->x, 100.0f, 1e-3);
    EXPECT_EQ(path_ends, 1);
    // Still where it stopped eight frames ago: friction must not push the speed below zero and
    // send the slider back.
    EXPECT_FLOAT_EQ(slider->x, 6.0f);
}

} // namespace
