#include "engine/runner/motion/motion_commands_game.h"

#include <string>

#include "engine/core/system/error_report.h"
#include "engine/core/object/instance.h"
#include "engine/runner/resources/resource_libraries.h"

PathTableHooks g_PathTableHooks;

void Command_SetSprite(CInstance* instance, int32_t sprite) {
    if (instance == nullptr) return;
    if (g_Sprites != nullptr && g_Sprites->Exists(sprite)) {
        instance->SetSpriteIndex(sprite);
        return;
    }
    const std::string text = "Setting instance to non-existing sprite: " + std::to_string(sprite);
    Error_ShowWithCallStack(text.c_str(), false);
}

int32_t Path_CountUsed() {
    const int32_t count = g_PathTableHooks.slot_count != nullptr ? g_PathTableHooks.slot_count() : 0;
    int32_t used = 0;
    for (int32_t i = 0; i < count; ++i)
        if (g_Paths != nullptr && g_Paths->Exists(i)) ++used;
    return used;
}

void Path_ClearTable() {
    if (g_PathTableHooks.clear_table != nullptr) g_PathTableHooks.clear_table();
}
