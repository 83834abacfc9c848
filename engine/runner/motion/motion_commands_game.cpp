/*
 * Changes an instance's sprite once the sprite library confirms the index; while g_Sprites is null
 * the index counts as non-existing and is reported, and a null instance is ignored silently.
 */
#include "engine/runner/motion/motion_commands_game.h"

#include <string>

#include "engine/core/object/instance.h"
#include "engine/core/system/error_report.h"
#include "engine/runner/resources/resource_libraries.h"

void Command_SetSprite(CInstance* instance, int32_t sprite) {
    if (instance == nullptr) return;
    if (g_Sprites != nullptr && g_Sprites->Exists(sprite)) {
        instance->SetSpriteIndex(sprite);
        return;
    }
    const std::string text = "Setting instance to non-existing sprite: " + std::to_string(sprite);
    Error_ShowWithCallStack(text.c_str(), false);
}
