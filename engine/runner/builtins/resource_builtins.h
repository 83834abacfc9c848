// The resource builtins: asset lookup, scripts, objects, room editing,
// texture groups, and the sprite, background, font, path, timeline and sound
// builtins. InitResourceFunctions registers the whole family once per
// start-up, after the general header's first pass has set the version-2
// mode that chooses some of the names.
#pragma once

#include <cstdint>
#include <string>

class CInstance;
struct RValue;

// Registers every builtin of the family with its argument count.
void InitResourceFunctions();
// The number of names InitResourceFunctions registers in this mode, and
// over both modes (the table's rows).
int32_t ResourceFunctions_RegisteredCount(bool version2);
int32_t ResourceFunctions_TableSize();

// The index of the first resource named exactly `name`, searched in the
// order sprite, legacy sound, object, audio asset, background, path, font,
// timeline, script, room, shader; -1 when none. Installed as the core's
// asset lookup (so asset_get_index and the constant table find resources).
int32_t Asset_FindIndex(const std::string& name);
// The kind of the first resource named exactly `name`, searched in the order
// object 0, sprite 1, legacy sound 2, audio asset 2, background 4, path 5,
// font 7, timeline 8, script 6, room 3, shader 10; -1 when none.
int32_t Asset_GetType(const std::string& name);

// Every instance of the running room (active, then deactivated) showing
// this sprite gets its bounding box marked out of date and its spatial-index
// entry refreshed.
void Sprite_MarkInstancesDirty(int32_t sprite);

// How script_execute calls a function object of the script runtime (with
// the collector on). False when the value is not a function object.
struct ScriptExecuteHooks {
    bool (*call_function_object)(RValue& result, CInstance* self, CInstance* other, const RValue& function,
                                 int argc, RValue* args) = nullptr;
};
extern ScriptExecuteHooks g_ScriptExecuteHooks;

// Settings of fonts added at run time, read by the font code.
extern bool g_FontAddAntialias;          // on at start
extern int32_t g_FontDynamicTextureSize; // 1024 at start
// The texture-debug level set by texture_debug_messages.
extern int32_t g_TextureDebugLevel;

// What the texture layer reports when it unpacks (true) or releases a
// texture: a line on the output console for a texture of a group; for
// others only when the texture-debug level is above 1. Nothing for -1.
void Texture_ReportChange(int32_t texture, int32_t width, int32_t height, bool unpacked);
