// The engine as the executable wires it: every seam of engine/ and
// platform/ (every hook table their headers declare) is filled by its owner,
// so no capability can silently do nothing; and the motion pass moves
// instances over real frames.
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/gc/gc.h"
#include "engine/core/object/code.h"
#include "engine/core/object/instance.h"
#include "engine/core/object/object_base.h"
#include "engine/core/object/path_hooks.h"
#include "engine/core/object/script.h"
#include "engine/core/object/sprite_hooks.h"
#include "engine/core/object/variables.h"
#include "engine/core/seams/debugger_hooks.h"
#include "engine/core/seams/game_file_paths.h"
#include "engine/core/seams/runner_state.h"
#include "engine/core/seams/script_runtime_hooks.h"
#include "engine/core/system/process_exit.h"
#include "engine/core/value/rvalue.h"
#include "engine/debug/debugger/debug_server.h"
#include "engine/ds/ds_builtins.h"
#include "engine/ds/secure_map.h"
#include "engine/audio/sound/buffer_sounds.h"
#include "engine/gfx/device/image_decode_hooks.h"
#include "engine/gfx/legacy3d/legacy3d_builtins.h"
#include "engine/gfx/vertex/vertex_buffers.h"
#include "engine/input/gestures/gesture_settings.h"
#include "engine/input/state/input_state.h"
#include "engine/io/buffers/buffer_exchange.h"
#include "engine/io/json/json_value.h"
#include "engine/io/net/net_server.h"
#include "engine/io/saved_games/saved_game_sections.h"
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
#include "engine/runner/testing/test_harness.h"
#include "engine/layers/drawing/draw_hooks.h"
#include "engine/services/achievements/achievement_journal.h"
#include "engine/sprites/builtins/graphic_builtins.h"
#include "engine/sprites/sprite/sprite_draw_hooks.h"
#include "platform/dialog.h"
#include "platform/display_state.h"
#include "tests/runner/support/compiled_probe_game.h"

namespace {

// A seam table: a struct of function pointers with one global instance.
struct SeamTable {
    const char* type;
    const char* header; // under the source root
    const void* table;
    size_t size;
};
#define ZR_SEAM(type, global, header) SeamTable{#type, header, &global, sizeof(type)}
#define ZR_PLATFORM_SEAM(type, global, header) SeamTable{#type, header, &platform::global, sizeof(platform::type)}

const SeamTable kSeams[] = {
    ZR_SEAM(GCDataStructureHooks, g_GCDataStructureHooks, "engine/core/gc/gc.h"),
    ZR_SEAM(CodeHooks, g_CodeHooks, "engine/core/object/code.h"),
    ZR_SEAM(InstanceHooks, g_InstanceHooks, "engine/core/object/instance.h"),
    ZR_SEAM(ObjectModelHooks, g_ObjectModelHooks, "engine/core/object/object_base.h"),
    ZR_SEAM(PathHooks, g_PathHooks, "engine/core/object/path_hooks.h"),
    ZR_SEAM(FunctionLookupHooks, g_FunctionLookupHooks, "engine/core/object/script.h"),
    ZR_SEAM(SpriteHooks, g_SpriteHooks, "engine/core/object/sprite_hooks.h"),
    ZR_SEAM(VariableNameHooks, g_VariableNameHooks, "engine/core/object/variables.h"),
    ZR_SEAM(DebuggerHooks, g_DebuggerHooks, "engine/core/seams/debugger_hooks.h"),
    ZR_SEAM(GameFilePathHooks, g_GameFilePaths, "engine/core/seams/game_file_paths.h"),
    ZR_SEAM(RunnerHooks, g_RunnerHooks, "engine/core/seams/runner_state.h"),
    ZR_SEAM(ScriptRuntimeHooks, g_ScriptRuntimeHooks, "engine/core/seams/script_runtime_hooks.h"),
    ZR_SEAM(ProcessExitHooks, g_ProcessExitHooks, "engine/core/system/process_exit.h"),
    ZR_SEAM(RValueScriptHooks, g_RValueScriptHooks, "engine/core/value/rvalue.h"),
    ZR_SEAM(DsBufferHooks, g_DsBufferHooks, "engine/ds/ds_builtins.h"),
    ZR_SEAM(SecureMapJsonHooks, g_SecureMapJsonHooks, "engine/ds/secure_map.h"),
    ZR_SEAM(ImageDecodeHooks, g_ImageDecodeHooks, "engine/gfx/device/image_decode_hooks.h"),
    ZR_SEAM(VertexSourceBufferHooks, g_VertexSourceBuffers, "engine/gfx/vertex/vertex_buffers.h"),
    ZR_SEAM(ModelBufferHooks, g_ModelBufferHooks, "engine/gfx/legacy3d/legacy3d_builtins.h"),
    ZR_SEAM(GestureDisplayHooks, g_GestureDisplayHooks, "engine/input/gestures/gesture_settings.h"),
    ZR_SEAM(JsonObjectHooks, g_JsonObjectHooks, "engine/io/json/json_value.h"),
    ZR_SEAM(SavedGameHooks, g_SavedGameHooks, "engine/io/saved_games/saved_game_sections.h"),
    ZR_SEAM(AsyncBufferHooks, g_AsyncBufferHooks, "engine/runner/async/async_requests.h"),
    ZR_SEAM(AsyncHttpHooks, g_AsyncHttpHooks, "engine/runner/async/async_requests.h"),
    ZR_SEAM(GameVariableHooks, g_GameVariableHooks, "engine/runner/base/game_vars.h"),
    ZR_SEAM(AudioHooks, g_AudioHooks, "engine/runner/base/runner_hooks.h"),
    ZR_SEAM(BuiltinFamilyHooks, g_BuiltinFamilies, "engine/runner/base/runner_hooks.h"),
    ZR_SEAM(DebugHooks, g_DebugHooks, "engine/runner/base/runner_hooks.h"),
    ZR_SEAM(DrawHooks, g_DrawHooks, "engine/runner/base/runner_hooks.h"),
    ZR_SEAM(InputHooks, g_InputHooks, "engine/runner/base/runner_hooks.h"),
    ZR_SEAM(ServiceHooks, g_ServiceHooks, "engine/runner/base/runner_hooks.h"),
    ZR_SEAM(InstanceVariableHooks, g_InstanceVariableHooks, "engine/runner/builtin_vars/builtin_vars.h"),
    ZR_SEAM(ExternalCallHooks, g_ExternalCallHooks, "engine/runner/builtins/misc_builtins.h"),
    ZR_SEAM(MiscHooks, g_MiscHooks, "engine/runner/builtins/misc_functions.h"),
    ZR_SEAM(ResourceCountHooks, g_ResourceCountHooks, "engine/runner/builtins/misc_functions.h"),
    ZR_SEAM(ScriptExecuteHooks, g_ScriptExecuteHooks, "engine/runner/builtins/resource_builtins.h"),
    ZR_SEAM(GameDataHooks, g_GameDataHooks, "engine/runner/data/game_data.h"),
    ZR_SEAM(GameOptionsHooks, g_GameOptionsHooks, "engine/runner/data/game_options.h"),
    ZR_SEAM(GeneralHeaderHooks, g_GeneralHeaderHooks, "engine/runner/data/general_header.h"),
    ZR_SEAM(TextureHooks, g_TextureHooks, "engine/runner/data/texture_handover.h"),
    ZR_SEAM(ScreenSaveHooks, g_ScreenSaveHooks, "engine/runner/host/screen_save.h"),
    ZR_SEAM(MotionGridDrawHooks, g_MotionGridDrawHooks, "engine/runner/motion/mp_grid_table.h"),
    ZR_SEAM(AsyncHooks, g_AsyncHooks, "engine/runner/objects/step_passes.h"),
    ZR_SEAM(StepInputHooks, g_StepInputHooks, "engine/runner/objects/step_passes.h"),
    ZR_SEAM(PathDrawHooks, g_PathDrawHooks, "engine/runner/paths/path.h"),
    ZR_SEAM(BackgroundContentHooks, g_BackgroundContentHooks, "engine/runner/resources/resource_lists.h"),
    ZR_SEAM(FontContentHooks, g_FontContentHooks, "engine/runner/resources/resource_lists.h"),
    ZR_SEAM(ResourceFileHooks, g_ResourceFileHooks, "engine/runner/resources/resource_lists.h"),
    ZR_SEAM(BoundaryCameraHooks, g_BoundaryCameraHooks, "engine/runner/rooms/boundary_pass.h"),
    ZR_SEAM(LayerHooks, g_LayerHooks, "engine/runner/rooms/layer_hooks.h"),
    ZR_SEAM(RoomPhysicsHooks, g_RoomPhysicsHooks, "engine/runner/rooms/room.h"),
    ZR_SEAM(RoomSwitchHooks, g_RoomSwitchHooks, "engine/runner/rooms/room_switch.h"),
    ZR_SEAM(DebuggerProfilerHooks, g_DebuggerProfilerHooks, "engine/debug/debugger/debug_server.h"),
    ZR_SEAM(AchievementPlatformHooks, g_AchievementPlatformHooks, "engine/services/achievements/achievement_journal.h"),
    ZR_SEAM(AudioSourceBufferHooks, g_AudioSourceBuffers, "engine/audio/sound/buffer_sounds.h"),
    ZR_SEAM(LayerDrawHooks, g_LayerDrawHooks, "engine/layers/drawing/draw_hooks.h"),
    ZR_SEAM(InputUpdateHooks, g_InputUpdateHooks, "engine/input/state/input_state.h"),
    ZR_SEAM(NetDebuggerHooks, g_NetDebuggerHooks, "engine/io/net/net_server.h"),
    ZR_SEAM(SpriteDrawHooks, g_SpriteDrawHooks, "engine/sprites/sprite/sprite_draw_hooks.h"),
    ZR_SEAM(GraphicWindowHooks, g_GraphicWindowHooks, "engine/sprites/builtins/graphic_builtins.h"),
    ZR_SEAM(BufferGraphicsExchange, g_BufferGraphics, "engine/io/buffers/buffer_exchange.h"),
    ZR_PLATFORM_SEAM(CameraMatrixHooks, g_CameraMatrixHooks, "platform/display_state.h"),
    ZR_PLATFORM_SEAM(ChosenFileHooks, g_ChosenFileHooks, "platform/dialog.h"),
};

// Slots no owner fills yet, each with the subsystem that is to fill it. A
// name ending in ".*" covers a whole table. The list must stay exact: a slot
// that gets filled must leave it.
const std::map<std::string, std::string> kUnfilled = {
    {"LayerHooks.*", "room layers"},
    {"CodeHooks.debug_info", "the debugger"},
    {"DrawHooks.free_pending_sprite_loads", "sprites (downloads in flight are released with their requests)"},
    {"GameOptionsHooks.install_physics_assert_handler", "a physics library with a replaceable assertion hook"},
    {"RunnerHooks.prepare_for_dialog", "dialogs (nothing to prepare on this platform)"},
    {"StepInputHooks.window_visible", "window operations (the window is always reported visible)"},
    {"AchievementPlatformHooks.post",
     "a platform achievement service (none exists on this platform: the journal keeps every change)"},
};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string WithoutComments(const std::string& header) {
    return std::regex_replace(ReadFile(std::string(ZR_SOURCE_DIR) + "/" + header), std::regex("//[^\n]*"), "");
}

// The slot names of struct `type` in declaration order, read from its
// header; a member that is itself a struct of the same header adds its
// slots as "member.slot". False when a member is not a function pointer:
// the table cannot be read as a row of pointers then.
bool AddSlotNames(const std::string& text, const std::string& type, const std::string& prefix,
                  std::vector<std::string>* names, std::string* problem) {
    const std::string opening = "struct " + type + " {";
    const size_t start = text.find(opening);
    if (start == std::string::npos) {
        *problem = "no definition of " + type;
        return false;
    }
    int depth = 1;
    std::string body;
    for (size_t at = start + opening.size(); at < text.size() && depth > 0; ++at) {
        depth += text[at] == '{' ? 1 : text[at] == '}' ? -1 : 0;
        if (depth > 0) body += text[at];
    }
    const std::regex pointer(R"(\(\s*\*\s*(\w+)\s*\))");
    const std::regex nested(R"(^\s*(\w+)\s+(\w+)\s*$)");
    std::stringstream members(body);
    for (std::string member; std::getline(members, member, ';');) {
        if (member.find_first_not_of(" \t\r\n") == std::string::npos) continue;
        std::smatch match;
        if (std::regex_search(member, match, pointer)) {
            names->push_back(prefix + match[1].str());
        } else if (std::regex_match(member, match, nested)) {
            if (!AddSlotNames(text, match[1], prefix + match[2].str() + ".", names, problem)) return false;
        } else {
            *problem = type + " has a member that is not a function pointer:" + member;
            return false;
        }
    }
    return true;
}

// "Table.slot" of every slot left null.
std::set<std::string> NullSlots(std::string* problems) {
    std::set<std::string> null_slots;
    for (const SeamTable& seam : kSeams) {
        std::string problem;
        std::vector<std::string> names;
        if (!AddSlotNames(WithoutComments(seam.header), seam.type, "", &names, &problem) ||
            names.size() * sizeof(void*) != seam.size) {
            *problems += (problem.empty() ? std::string(seam.type) + ": slot count does not match its size"
                                          : seam.header + std::string(": ") + problem) +
                         "\n";
            continue;
        }
        std::vector<void*> slots(names.size());
        std::memcpy(slots.data(), seam.table, seam.size);
        for (size_t i = 0; i < names.size(); ++i)
            if (slots[i] == nullptr) null_slots.insert(std::string(seam.type) + "." + names[i]);
    }
    return null_slots;
}

bool Listed(const std::string& slot) {
    if (kUnfilled.count(slot) != 0) return true;
    return kUnfilled.count(slot.substr(0, slot.find('.')) + ".*") != 0;
}

// Every "extern <Name>Hooks g_<name>;" in a header of engine/ or platform/,
// as "Name (header)".
std::set<std::string> DeclaredHookTables() {
    std::set<std::string> tables;
    const std::regex declaration(R"(\bextern\s+(\w+Hooks)\s+g_\w+\s*;)");
    for (const char* root : {"engine", "platform"}) {
        const std::filesystem::path folder = std::filesystem::path(ZR_SOURCE_DIR) / root;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            if (entry.path().extension() != ".h") continue;
            const std::string header = std::filesystem::relative(entry.path(), ZR_SOURCE_DIR).string();
            const std::string text = WithoutComments(header);
            for (std::sregex_iterator it(text.begin(), text.end(), declaration), end; it != end; ++it)
                tables.insert((*it)[1].str() + " (" + header + ")");
        }
    }
    return tables;
}

TEST(EngineWiringTest, EveryHookTableOfTheEngineAndThePlatformIsChecked) {
    std::set<std::string> listed;
    for (const SeamTable& seam : kSeams)
        listed.insert(std::string(seam.type) + " (" + seam.header + ")");
    std::string missing;
    for (const std::string& table : DeclaredHookTables())
        if (listed.count(table) == 0) missing += "  " + table + "\n";
    EXPECT_EQ(missing, "") << "hook tables the wiring check does not read: add them to kSeams";
}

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
    ASSERT_EQ(harness.StepFrames(1), 1);

    std::string problems;
    const std::set<std::string> null_slots = NullSlots(&problems);
    EXPECT_EQ(problems, "");
    std::string unowned;
    for (const std::string& slot : null_slots)
        if (!Listed(slot)) unowned += "  " + slot + "\n";
    EXPECT_EQ(unowned, "") << "seam slots nobody fills (fill them, or list them with their owner)";
    std::string stale;
    for (const auto& [slot, owner] : kUnfilled) {
        const bool whole_table = slot.size() > 2 && slot.compare(slot.size() - 2, 2, ".*") == 0;
        bool still_null = false;
        for (const std::string& null_slot : null_slots)
            still_null |= whole_table ? null_slot.rfind(slot.substr(0, slot.size() - 1), 0) == 0 : null_slot == slot;
        if (!still_null) stale += "  " + slot + " (" + owner + ")\n";
    }
    EXPECT_EQ(stale, "") << "listed as unfilled but filled now: take them off the list";
}

// Three movers through the step's motion pass: one falls under gravity
// (speed grows before the move), one slides to rest under friction, one
// follows a straight path at ten pixels a step and stops at its end, which
// raises the end-of-path event once.
TEST(EngineWiringTest, GravityFrictionAndPathsMoveInstancesOverRealFrames) {
    static CInstance* faller;
    static CInstance* slider;
    static CInstance* walker;
    static int32_t path_ends;
    faller = slider = walker = nullptr;
    path_ends = 0;

    probe_game::Game game("rodoro_motion");
    game.description.header.game_name = "motion";
    datapack::Path line;
    line.name = "pLine";
    line.closed = false;
    line.points = {{0, 50, 100}, {100, 50, 100}};
    game.description.paths.push_back(line);
    const int32_t fall = game.Code("zal_fall", [](CInstance* self) {
        faller = self;
        self->gravity = 0.5f;
        self->gravity_direction = 270.0f;
    });
    const int32_t slide = game.Code("zal_slide", [](CInstance* self) {
        slider = self;
        self->SetSpeed(4.0f);
        self->friction = 1.0f;
    });
    const int32_t walk = game.Code("zal_walk", [](CInstance* self) {
        walker = self;
        self->StartPath(0, 10.0f, 1.0f, 0.0f, false, 0);
    });
    const int32_t ended = game.Code("zal_path_end", [](CInstance*) { ++path_ends; });
    game.description.objects.push_back(datapack::ObjectWithEvents("oFaller", {{ev_create, 0, fall}}));
    game.description.objects.push_back(datapack::ObjectWithEvents("oSlider", {{ev_create, 0, slide}}));
    game.description.objects.push_back(
        datapack::ObjectWithEvents("oWalker", {{ev_create, 0, walk}, {ev_other, ev_end_of_path, ended}}));
    datapack::Room room;
    room.name = "rmMotion";
    room.instances = {datapack::RoomInstance{0, 0, 0, 100001}, datapack::RoomInstance{0, 0, 1, 100002},
                      datapack::RoomInstance{0, 50, 2, 100003}};
    game.description.rooms.push_back(room);
    game.Write();

    RunnerHarness harness({game.file});
    ASSERT_TRUE(harness.Start());
    ASSERT_TRUE(faller != nullptr && slider != nullptr && walker != nullptr);
    ASSERT_EQ(harness.StepFrames(4), 4);
    EXPECT_FLOAT_EQ(faller->y, 0.5f + 1.0f + 1.5f + 2.0f);
    EXPECT_FLOAT_EQ(faller->vspeed, 2.0f);
    EXPECT_FLOAT_EQ(slider->x, 3.0f + 2.0f + 1.0f + 0.0f);
    EXPECT_FLOAT_EQ(slider->speed, 0.0f);
    EXPECT_NEAR(walker->x, 40.0f, 1e-3);
    EXPECT_NEAR(walker->y, 50.0f, 1e-3);
    EXPECT_EQ(path_ends, 0);

    ASSERT_EQ(harness.StepFrames(8), 8);
    EXPECT_NEAR(walker->x, 100.0f, 1e-3);
    EXPECT_EQ(path_ends, 1);
    EXPECT_FLOAT_EQ(slider->x, 6.0f);
}

} // namespace
