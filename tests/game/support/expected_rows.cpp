/*
 * Builds the code-row names by joining a fixed prefix, an owner's name and a suffix, walking
 * hand-written lists of scripts, object events and room instance counts. An entry's place in those
 * lists decides its row's place in the result, so an insertion shifts the names after it. Nothing
 * is read from the game here, so a change to its scripts, events or room instances needs the same
 * edit by hand. A separate lookup tells whether a variable's name is on a short fixed list.
 */
#include "tests/game/support/expected_rows.h"

#include <utility>

namespace game_test {

namespace {

// The scripts in script-index order.
// clang-format off
const char* const kScripts[] = {
    "set_map_global", "get_map_global", "save_load_impl", "save_globals", "load_globals", "save_game",
    "load_game", "save_keys", "load_keys", "save_options", "load_options", "window_set_scale",
    "compute_max_scale", "window_max_scale", "input_define_action", "input_assign_wait", "input_assign_key",
    "input_assign_gamepad_button", "input_assign_gamepad_axis", "input_assign_gamepad_hat",
    "input_set_gamepad", "input_read", "input_held", "input_held_time", "input_pressed",
    "input_pressed_repeat", "input_released", "input_raw_axis", "input_string", "input_string_sprite",
    "input_key_string", "input_any_key", "input_any_gamepad_button", "input_any_gamepad_axis",
    "input_any_gamepad_hat", "list_create", "draw_text_sprite", "string_width_sprite", "sprite_text_impl",
    "true_mouse", "pos_choose", "npow2", "instance_adjacent", "center_origin", "string_split",
    "string_extract", "intersect_rect", "draw_text_centered", "grid_set", "grid_get", "string_split_once",
    "string_trim", "outside_view", "script_execute_array", "room_get_height", "room_get_width",
    "grid_place_free", "thue_morse", "draw_silhouette", "get_silhouette_surface", "get_scratch_surface",
    "init_outline", "draw_outline", "draw_outline_ext", "draw_outline_wrapped", "draw_self_wrapped",
    "make_color_hsl_240", "draw_stencil_with_gradient", "draw_stencil_with_gradient_outline", "move",
    "round_ties_down", "check_collision_basic", "check_collision_grid", "handle_collision_basic", "on_ground",
    "die", "undie", "hurt", "execute_line", "execute_text_command", "process_command", "get_label",
    "is_label", "variable_get", "variable_set", "apply_operator", "shunting_yard", "expression_process",
    "sfx_play",
};
// clang-format on

const char* const kBossTriggerCollision = "Collision_95f88789_8607_4ac7_8210_79b272257887";
// A collision event's suffix is a long identifier instead of a small number, so a constant keeps
// the table readable. It is joined into the row name unchanged, so it must match the generated
// name character for character, underscores included.
const char* const kFlowerShotCollision = "Collision_e168dddd_e202_42d9_949a_7e82377ccf6e";

// The objects in table order with their event rows.
// clang-format off
const std::vector<std::pair<std::string, std::vector<std::string>>> kObjectEvents = {
    {"oInit", {"Create_0", "Alarm_0", "Other_10", "PreCreate_0"}},
    {"oInput", {"Create_0", "Step_1", "Step_2", "PreCreate_0", "CleanUp_0"}},
    {"oNPC", {"Create_0", "Destroy_0", "Alarm_0", "Step_1", "Other_10", "Other_11", "Other_4",
              "PreCreate_0", "CleanUp_0"}},
    {"oTextbox", {"Create_0", "Destroy_0", "Step_0", "Other_10", "Other_11", "Other_25", "Other_20",
                  "Other_21", "PreCreate_0", "CleanUp_0"}},
    {"oTextboxDrawer", {"Create_0", "Draw_73", "PreCreate_0", "CleanUp_0"}},
    {"oBounds", {"PreCreate_0"}},
    {"oBlock", {"Create_0", "PreCreate_0"}},
    {"oFinalBlock", {"Create_0", "PreCreate_0"}},
    {"oPinkBlock", {"PreCreate_0"}},
    {"oPurpleBlock", {"PreCreate_0"}},
    {"oSnowBlock", {"PreCreate_0"}},
    {"oBossBlock", {"PreCreate_0"}},
    {"oFlowerBossBlock", {"Create_0", "Draw_0", "PreCreate_0"}},
    {"oActor", {"Create_0", "Draw_0", "PreCreate_0"}},
    {"oChar", {"Create_0", "Destroy_0", "Step_0", "Step_2", "Other_4", "Other_10", "PreCreate_0"}},
    {"oCheckpoint", {"PreCreate_0"}},
    {"oStarIn", {"Create_0", "Other_10", "Other_7", "Draw_0", "PreCreate_0"}},
    {"oStarOut", {"Create_0", "Other_10", "Other_7", "Draw_0", "PreCreate_0"}},
    {"oHazard", {"Create_0", "PreCreate_0"}},
    {"oEnemy", {"Create_0", "PreCreate_0"}},
    {"oPresent", {"Create_0", "PreCreate_0"}},
    {"oHeartPresent", {"PreCreate_0"}},
    {"oMegaPresent", {"Create_0", "PreCreate_0"}},
    {"oSlimey", {"Create_0", "Step_1", "PreCreate_0"}},
    {"oWigglis", {"Create_0", "Step_1", "PreCreate_0"}},
    {"oFlowerfluff", {"Create_0", "Step_1", "PreCreate_0"}},
    {"oMegaSlimey", {"Create_0", "Step_1", "Other_13", "PreCreate_0"}},
    {"oMegaWigglis", {"Create_0", "Step_1", "Other_13", "PreCreate_0"}},
    {"oMegaFlowerfluff", {"Create_0", "Alarm_1", "Step_1", "Other_13", "PreCreate_0"}},
    {"oBossTrigger", {"Create_0", kBossTriggerCollision, "PreCreate_0"}},
    {"oSlimeyProjectile", {"Step_1", "PreCreate_0"}},
    {"oFinalProjectile", {"Create_0", "Step_1", "Draw_0", "PreCreate_0"}},
    {"oFlowerProjectile", {"Create_0", "Step_1", kFlowerShotCollision, "PreCreate_0"}},
    {"oWigglisProjectile", {"Create_0", "Step_1", "PreCreate_0"}},
    {"oProjectile", {"PreCreate_0"}},
    {"oBoss", {"Create_0", "Alarm_2", "Other_12", "Draw_73", "PreCreate_0"}},
    {"oFinalBoss", {"Create_0", "Destroy_0", "Step_1", "Step_0", "Draw_73", "PreCreate_0"}},
    {"oPresence", {"Create_0", "Step_0", "Draw_0", "PreCreate_0"}},
    {"oTileGrid", {"Create_0", "Other_4", "PreCreate_0"}},
    {"oTilesetter", {"Create_0", "Other_5", "Other_10", "Other_11", "PreCreate_0"}},
    {"oCamera", {"Create_0", "Step_0", "Step_2", "Other_4", "Draw_73", "PreCreate_0"}},
    {"oExitControl", {"Create_0", "Destroy_0", "PreCreate_0", "CleanUp_0"}},
    {"oWarning", {"Other_4", "PreCreate_0"}},
    {"oSolid", {"PreCreate_0"}},
};
// clang-format on

} // namespace

// The list is built anew on each call. kObjectEvents is filled during static initialisation, so do
// not call this from another file's static initialiser, which may run before the table exists.
std::vector<std::string> ExpectedCodeRows() {
    std::vector<std::string> rows;
    // Script rows come first, so a script's index is also its row's index: set_map_global gives
    // zal_Script_set_map_global at 0.
    for (const char* script : kScripts)
        rows.push_back(std::string("zal_Script_") + script);
    // One object's events finish before the next object's begin: oInit gives four rows, then
    // oInput's Create_0 follows. Events keep the table's order, which is not sorted: oTextbox has
    // Other_25 before Other_20.
    for (const auto& [object, events] : kObjectEvents) {
        for (const std::string& event : events)
            rows.push_back("zal_Object_" + object + "_" + event);
    }
    // Appends the room's own row, then one row per instance, numbered from 0. For rmSnow, 29
    // instances give zal_RoomCC_rmSnow_0_Create to zal_RoomCC_rmSnow_28_Create, so 30 rows with
    // the room's own.
    const auto room = [&](const std::string& name, int instances) {
        rows.push_back("zal_Room_" + name + "_Create");
        for (int n = 0; n < instances; ++n)
            rows.push_back("zal_RoomCC_" + name + "_" + std::to_string(n) + "_Create");
    };
    // The order of these calls is the order of the room rows. A count of 0 skips only the loop, so
    // the room still gets its Create row.
    room("rmGo", 0);
    room("rmTemplate", 0);
    room("rmSnow", 29);
    room("rmPink", 79);
    room("rmPurple", 40);
    room("rmFinal", 0);
    room("rmTitle", 0);
    return rows;
}

// Matches whole names, case included: rm is found, rmSnow is not. Only the name is looked at, not
// its place in the variable table, so the caller must pick out the rows past the game's own first.
bool IsFurtherVariableName(const std::string& name) {
    for (const char* further :
         {"axes", "result", "collision", "data", "rm", "line", "precedence", "previous_token", "token",
          "token_array", "conditionals", "elifs", "new_line", "if_line", "cond", "effect"}) {
        if (name == further) return true;
    }
    return false;
}

} // namespace game_test
