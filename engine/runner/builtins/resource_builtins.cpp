// Registration of the resource builtins, and the asset, script and texture
// builtins.
#include "engine/runner/builtins/resource_builtins.h"
#include "engine/core/builtins/builtin_results.h"
#include "engine/runner/resources/resource_libraries.h"
#include "engine/runner/resources/resource_lists.h"

#include <algorithm>
#include <iterator>

#include "engine/core/builtins/argument_getters.h"
#include "engine/core/builtins/builtin_rows.h"
#include "engine/core/builtins/constants.h"
#include "engine/core/object/object_base.h"
#include "engine/core/object/script.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/console.h"
#include "engine/core/system/error_report.h"
#include "engine/runner/builtins/resource_builtin_table.h"
#include "engine/runner/objects/object.h"
#include "engine/runner/objects/timeline.h"
#include "engine/runner/paths/path.h"
#include "engine/runner/rooms/room.h"

// Starting at 0 keeps textures without a group silent in Texture_ReportChange, which needs a level
// of 2 or more for them. Textures of a group are reported whatever the level.
int32_t g_TextureDebugLevel = 0;
// Until a function is installed here the pointer is null, and F_ScriptExecute treats its first
// argument as a script index.
ScriptExecuteHooks g_ScriptExecuteHooks;

namespace {

// The rows come from the same table that resource_builtin_table.h turns into declarations, so a
// new row needs a matching function definition in one of the binding files.
const BuiltinRow kResourceBuiltinRows[] = {
#include "engine/runner/builtins/resource_builtin_table.inc"
};

constexpr int32_t kScriptArgumentLimit = 16; // the local array; one less are passed

// The group named by a string argument, or the texture id of a number.
struct TextureTarget {
    // Non-null only when a name was given and found; the pointer refers to the graphics layer's
    // own record and is not owned here.
    const TextureGroupInfo* group = nullptr;
    int32_t texture = -1;
    // Tells an unknown name apart from a numeric target. Both leave group null, so without this
    // flag a misspelt name would be handled as texture -1.
    bool unknown_group = false;
};

TextureTarget ReadTarget(const RValue* args, const char* builtin) {
    TextureTarget target;
    // Only a string is taken as a group name; any other kind goes through QbGetInt32 and is used
    // as a texture id.
    if (args[0].Kind() == VALUE_STRING) {
        const std::string name = QbGetString(args, 0);
        target.group = g_Graphics->FindGroup(name);
        if (target.group == nullptr) {
            target.unknown_group = true;
            RB_Log("%s(): Texture group %s not found", builtin, name.c_str());
        }
    } else {
        target.texture = QbGetInt32(args, 0);
    }
    return target;
}

void TouchTarget(const RValue* args, const char* builtin, bool flush) {
    const TextureTarget target = ReadTarget(args, builtin);
    // The group's list is copied, so the loop does not depend on the group record while Flush or
    // Prefetch runs. An unknown name leaves the list empty and nothing is touched.
    std::vector<int32_t> textures;
    if (target.group != nullptr)
        textures = target.group->textures;
    else if (!target.unknown_group)
        textures.push_back(target.texture);
    for (int32_t texture : textures) {
        if (flush)
            g_Graphics->Flush(texture);
        else
            g_Graphics->Prefetch(texture);
    }
}

// The list a texturegroup_get_* builtin gives for its group.
template <typename List>
void GroupList(RValue& result, int argc, const RValue* args, const char* builtin, List list) {
    // A wrong argument count shows an error and answers the number -1, so args[0] is not read when
    // no argument was given.
    if (argc != 1) {
        const std::string message = std::string(builtin) + "() - needs the name of the texture group";
        Error_Show(message.c_str(), false);
        return QbSetReal(result, -1);
    }
    // An unknown group is not an error here: numbers stays empty and the script gets an empty row
    // rather than -1.
    const TextureGroupInfo* group = g_Graphics->FindGroup(QbGetString(args, 0));
    std::vector<double> numbers;
    if (group != nullptr)
        for (int32_t value : list(*group))
            numbers.push_back(value);
    RB_NumberRow(result, numbers);
}

} // namespace

void InitResourceFunctions() {
    Builtins_RegisterRows(kResourceBuiltinRows);
    g_RunnerHooks.find_asset = [](const std::string& name) { return Asset_FindIndex(name); };
}

int32_t ResourceFunctions_RegisteredCount(bool version2) {
    int32_t count = 0;
    for (const BuiltinRow& row : kResourceBuiltinRows)
        if (BuiltinRow_Registered(row, version2, false)) ++count;
    return count;
}

int32_t ResourceFunctions_TableSize() {
    return int32_t(std::size(kResourceBuiltinRows));
}

// ---- Assets -------------------------------------------------------------------------

int32_t Asset_FindIndex(const std::string& name) {
    int32_t index = -1;
    // Each failed search leaves a negative index that the next one overwrites, so the first hit
    // ends the function. The order decides clashes: a name shared by a sprite and a room gives the
    // sprite's index.
    if ((index = g_Sprites->Find(name)) >= 0) return index;
    if ((index = g_Sounds->Find(name)) >= 0) return index;
    if ((index = Object_Find(name)) >= 0) return index;
    if ((index = g_Sounds->AudioFind(name)) >= 0) return index;
    if ((index = Background_Find(name)) >= 0) return index;
    if ((index = Path_Find(name.c_str())) >= 0) return index;
    if ((index = Font_Find(name)) >= 0) return index;
    if ((index = TimeLine_Find(name)) >= 0) return index;
    if ((index = Script_Find(name.c_str())) >= 0) return index;
    if ((index = Room_Find(name.c_str())) >= 0) return index;
    return g_Graphics->FindShader(name);
}

int32_t Asset_GetType(const std::string& name) {
    // The search order differs from Asset_FindIndex, which tries sprites and sounds before
    // objects. If sprite 3 and object 5 share a name, that function gives 3 while this one gives
    // type 0, the object. The two answers belong together only when names are unique across kinds.
    if (Object_Find(name) >= 0) return 0;
    if (g_Sprites->Find(name) >= 0) return 1;
    if (g_Sounds->Find(name) >= 0 || g_Sounds->AudioFind(name) >= 0) return 2;
    if (Background_Find(name) >= 0) return 4;
    if (Path_Find(name.c_str()) >= 0) return 5;
    if (Font_Find(name) >= 0) return 7;
    if (TimeLine_Find(name) >= 0) return 8;
    // The returned numbers do not follow the search order: scripts (6) and rooms (3) are tried
    // after timelines (8). Sorting these lines by number would change which kind wins a shared
    // name.
    if (Script_Find(name.c_str()) >= 0) return 6;
    if (Room_Find(name.c_str()) >= 0) return 3;
    if (g_Graphics->FindShader(name) >= 0) return 10;
    return -1;
}

void F_AssetGetIndex(ZR_BUILTIN_ARGS) {
    const std::string name = QbGetString(args, 0);
    // Set before the lookup, so the answer is undefined wherever Code_Constant_Find writes
    // nothing.
    RValue_SetUndefined(&result);
    Code_Constant_Find(name.c_str(), &result);
}

void F_AssetGetType(ZR_BUILTIN_ARGS) {
    QbSetReal(result, Asset_GetType(QbGetString(args, 0)));
}

// ---- Scripts -------------------------------------------------------------------------

void F_ScriptExists(ZR_BUILTIN_ARGS) {
    QbSetTruth(result, Script_Exists(QbGetInt32(args, 0)));
}

void F_ScriptGetName(ZR_BUILTIN_ARGS) {
    QbSetText(result, Script_GetName(QbGetInt32(args, 0)));
}

void F_ScriptGetText(ZR_BUILTIN_ARGS) {
    const CScript* script = Script_Data(QbGetInt32(args, 0));
    if (script == nullptr) return RValue_SetString(&result, nullptr);
    QbSetText(result, script->GetSourceText());
}

void F_ScriptExecute(ZR_BUILTIN_ARGS) {
    if (argc < 1) return;
    const auto call_function = g_ScriptExecuteHooks.call_function_object;
    // The tests run from left to right, so the hook is called only with the collector on, an
    // object value and a hook installed. If it answers false, control goes on and the value is
    // read as a script index. The function value itself is dropped from the list: the hook gets
    // argc - 1 arguments starting at args + 1.
    if (g_GCEnabled && args[0].Kind() == VALUE_OBJECT && call_function != nullptr &&
        call_function(result, self, other, args[0], argc - 1, args + 1))
        return;
    const int32_t script = QbGetInt32(args, 0);
    if (!Script_Exists(script)) return RB_Report("Trying to execute non-existing script.");

    RValue arguments[kScriptArgumentLimit];
    // The first argument names the script and is not passed on. With argc 4 three arguments are
    // passed; with argc 20 the count is min(19, 15) = 15, the rest are dropped, and the last slot
    // of the array stays unused.
    const int32_t passed = std::min(argc - 1, kScriptArgumentLimit - 1);
    for (int32_t i = 0; i < passed; ++i)
        arguments[i] = args[i + 1];

    // Scripts can call script_execute themselves, so the count is saved and put back. If an outer
    // script with 3 arguments runs an inner one with 1, the outer would otherwise see a count of 1
    // afterwards.
    const int32_t saved_count = g_ScriptArgumentCount;
    g_ScriptArgumentCount = passed;
    RValue local_result;
    Script_Perform(script, self, other, passed, &local_result, arguments);
    g_ScriptArgumentCount = saved_count;

    // The script wrote to a local value, and result must take its copy before that local is
    // released on the next line.
    result = local_result;
    RValue_Free(&local_result);
    // Goes over all sixteen slots, not just the passed ones, so the copies are released whatever
    // the count was.
    for (RValue& argument : arguments)
        RValue_Free(&argument);
}

// ---- Textures ------------------------------------------------------------------------

void F_TextureIsReady(ZR_BUILTIN_ARGS) {
    const TextureTarget target = ReadTarget(args, "texture_is_ready");
    bool ready = false;
    if (target.group != nullptr) {
        // Starts true and is cleared by the first texture that is not loaded, after which IsLoaded
        // is no longer asked. A group without textures therefore counts as ready, while an unknown
        // group name gives false.
        ready = true;
        for (int32_t texture : target.group->textures)
            ready = ready && g_Graphics->IsLoaded(texture);
    } else if (!target.unknown_group) {
        ready = g_Graphics->IsLoaded(target.texture);
    }
    QbSetTruth(result, ready);
}

void F_TexturePrefetch(ZR_BUILTIN_ARGS) {
    TouchTarget(args, "texture_prefetch", false);
    // The answer is -1 in every case, so a script cannot tell from it whether the group was found;
    // an unknown name shows up only in the log.
    QbSetReal(result, -1);
}

void F_TextureFlush(ZR_BUILTIN_ARGS) {
    TouchTarget(args, "texture_flush", true);
    QbSetReal(result, -1);
}

void F_TextureGroupGetTextures(ZR_BUILTIN_ARGS) {
    // The lambda picks which list of the group GroupList copies; the name is passed only for its
    // error message. The three builtins below follow the same pattern.
    GroupList(result, argc, args, "texturegroup_get_textures",
              [](const TextureGroupInfo& g) { return g.textures; });
}
void F_TextureGroupGetSprites(ZR_BUILTIN_ARGS) {
    GroupList(result, argc, args, "texturegroup_get_sprites",
              [](const TextureGroupInfo& g) { return g.sprites; });
}
void F_TextureGroupGetFonts(ZR_BUILTIN_ARGS) {
    GroupList(result, argc, args, "texturegroup_get_fonts",
              [](const TextureGroupInfo& g) { return g.fonts; });
}
void F_TextureGroupGetTilesets(ZR_BUILTIN_ARGS) {
    GroupList(result, argc, args, "texturegroup_get_tilesets",
              [](const TextureGroupInfo& g) { return g.tilesets; });
}

void F_TextureDebugMessages(ZR_BUILTIN_ARGS) {
    g_TextureDebugLevel = QbGetInt32(args, 0);
    QbSetReal(result, -1);
}

void Texture_ReportChange(int32_t texture, int32_t width, int32_t height, bool unpacked) {
    // Must come before the group lookup, so that -1 is not looked up or printed as a texture.
    if (texture == -1) return;
    const char* what = unpacked ? "unpacked" : "flushed";
    if (const TextureGroupInfo* group = g_Graphics->GroupOfTexture(texture)) {
        g_OutputConsole->Output("Texture %s - Group: \"%s\", Texture ID: %d, Width: %d, Height %d\n", what,
                                group->name.c_str(), texture, width, height);
    } else if (g_TextureDebugLevel > 1) {
        g_OutputConsole->Output("Texture %s - Group: None, Texture ID: %d, Width: %d, Height %d\n", what,
                                texture, width, height);
    }
}
