/*
 * Connects the input and output code to the rest of the engine by filling hook tables with
 * functions. Most functions here are thin adapters that give a service the signature its hook
 * expects, turning an id into a buffer or an absent file into an empty path. Io_Install puts them
 * in place, and the work itself is done when a hook is called. StartFiles and CloseFiles frame a
 * run, the first clearing leftovers on disk and the second dropping the file state of the run that
 * ends.
 */
#include "engine/io/io_install.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/subsystem_hooks/game_file_paths.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/console.h"
#include "engine/ds/ds_builtins.h"
#include "engine/ds/secure_map.h"
#include "engine/gfx/legacy3d/legacy3d_builtins.h"
#include "engine/gfx/vertex/vertex_buffers.h"
#include "engine/io/async/async_save_load.h"
#include "engine/io/buffers/buffer_table.h"
#include "engine/io/builtins/io_builtins.h"
#include "engine/io/files/file_system.h"
#include "engine/io/files/file_tables.h"
#include "engine/io/files/ini_document.h"
#include "engine/io/gif/gif_writer.h"
#include "engine/io/http/http_builtins.h"
#include "engine/io/http/http_client.h"
#include "engine/io/json/json_value.h"
#include "engine/io/net/net_slots.h"
#include "engine/io/net/network.h"
#include "engine/io/sandbox/sandbox.h"
#include "engine/io/saved_games/saved_game.h"
#include "engine/runner/async/async_requests.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/builtins/misc_functions.h"
#include "engine/runner/resources/resource_lists.h"
#include "platform/dialog.h"

namespace {

bool ReadSaveFile(const std::string& name, std::string& data) {
    return LoadSave_ReadSaveFile(name, &data);
}
bool ReadBundleFile(const std::string& name, std::string& data) {
    return LoadSave_ReadBundleFile(name, &data);
}
// The empty string means that the file is not there. BundleFilePath follows the same rule, while
// BundleFileName and SaveFileName return a name without asking whether the file exists.
std::string SaveFilePath(const std::string& name) {
    const std::string path = LoadSave_GetSaveFileName(name);
    return LoadSave_FileExists(path) ? path : std::string();
}
std::string BundleFilePath(const std::string& name) {
    const std::string path = LoadSave_GetBundleFileName(name);
    return LoadSave_FileExists(path) ? path : std::string();
}
std::string BundleFileName(const std::string& name) {
    return LoadSave_GetBundleFileName(name);
}
std::string SaveFileName(const std::string& name) {
    const std::string path = LoadSave_GetSaveFilePath(name);
    // The directory is made up front, so that a file can be created at the returned path; an empty
    // path is passed on with nothing made.
    if (!path.empty()) CreateDirectoryForFile(path);
    return path;
}
bool WriteSaveFile(const std::string& name, const std::string& data) {
    return LoadSave_WriteSaveFile(name, data.data(), data.size());
}
bool WriteSaveFileFrom(const std::string& name, const FileByteSource& source) {
    return LoadSave_WriteSaveFileFrom(name, source);
}

double WriteBufferText(int32_t buffer_id, const std::string& text) {
    RValue value;
    RValue_SetString(&value, text.c_str());
    const int32_t code = Buffer_WriteById(buffer_id, kBufferText, value);
    RValue_Free(&value);
    return code;
}

bool ReadBufferBytes(int32_t buffer_id, size_t max, std::string* out) {
    IBuffer* buffer = Buffer_Get(buffer_id);
    if (buffer == nullptr) return false;
    const int64_t want = int64_t(std::min<size_t>(max, size_t(INT32_MAX)));
    // The text is sized first because ReadBytes fills it in place, then cut to the count that was
    // read. With a max of 100 and a buffer of 40 bytes it starts at 40, and ends at 25 when only
    // 25 could be read.
    out->assign(size_t(std::min<int64_t>(want, buffer->Size())), '\0');
    out->resize(size_t(buffer->ReadBytes(out->data(), 1, int64_t(out->size()))));
    return true;
}

bool MapToJson(int32_t map_id, std::string* json) {
    return DsMap_ToJSONString(map_id, json);
}
int32_t MapFromJson(const char* json) {
    // A map id of -1 asks for a new map, whose id is returned; a text that is no JSON object gives
    // -1.
    return DsMap_FromJSONString(json != nullptr ? json : "", -1);
}

void ProcessQueuedLoad() {
    GameLoad_ProcessQueued();
}
void SaveGame(const char* file) {
    GameSave_ToFile(file != nullptr ? file : "");
}
void SaveGameBuffer(int32_t buffer) {
    GameSave_ToBuffer(buffer);
}
void LoadGameBuffer(int32_t buffer) {
    GameLoad_FromBuffer(buffer);
}
void LoadGame(const char* file) {
    if (file == nullptr) {
        g_DebugConsole->Output("WARNING: Game load failed, null filename passed\n");
        return;
    }
    GameLoad_FromFile(file);
}

// The full path of a resource file in the save area or the bundle, when it
// is there.
bool SaveFilePath(const std::string& name, std::string* path) {
    // On false the path is left as it was, so the result has to be tested first. This overload
    // reports absence by its return value, the one above by an empty string.
    if (!LoadSave_SaveFileExists(name)) return false;
    *path = LoadSave_GetSaveFileName(name);
    return true;
}

bool BundleFilePath(const std::string& name, std::string* path) {
    if (!LoadSave_BundleFileExists(name)) return false;
    *path = LoadSave_GetBundleFileName(name);
    return true;
}

// A file the player chose in a dialog, as an exact entry of the list.
void AllowChosen(SandboxList list, const std::string& path) {
    // A relative choice is resolved against the current directory. An empty result or one ending
    // in a slash names no single file and is not added, which keeps a whole directory from being
    // allowed by one choice.
    const std::string full = Sandbox_FullPath(path, Sandbox_Roots().current);
    if (!full.empty() && full.back() != '/') LoadSave_AddAllowedPath(list, full, false);
}

void StartFiles() {
    const int removed = Sandbox_RemoveStaleTemporaries();
    if (removed > 0)
        g_DebugConsole->Output(
            "Removed %d unfinished temporary file(s) of earlier writes from the save area\n", removed);
}

void CloseFiles() {
    // What the player chose in this run's dialogs is not the next run's.
    LoadSave_ClearAllowedPaths();
    GameLoad_ClearQueue();
    AsyncSaveLoad_Reset();
    FileTables_CloseAll();
    FileFind_Close();
    IniDocument_Reset();
    HTTP_StopAll();
}

bool UsedBufferBytes(int32_t id, std::vector<uint8_t>* out) {
    const IBuffer* buffer = Buffer_Get(id);
    if (buffer == nullptr) return false;
    // The clamp keeps the copied range inside the block: a used size of 50 in a buffer of 32 bytes
    // copies 32.
    out->assign(buffer->Data(), buffer->Data() + std::clamp(buffer->UsedSize(), 0, buffer->Size()));
    return true;
}

bool ReadBufferRange(int32_t id, int64_t offset, int64_t count, std::vector<uint8_t>* out) {
    const IBuffer* buffer = Buffer_Get(id);
    if (buffer == nullptr) return false;
    // The count must not be negative, as it becomes the size of the vector. The bytes start as
    // zero, so those the copy does not reach read as zero.
    out->assign(size_t(count), 0);
    if (count > 0)
        Buffer_CopyMemoryOut(out->data(), count, buffer->Data(), buffer->Size(), offset, count, 0, false,
                             buffer->Wraps());
    return true;
}

// Each text with its zero byte at the buffer's position, then back to the
// start.
bool WriteBufferStrings(int32_t id, const std::vector<std::string>& texts) {
    IBuffer* buffer = Buffer_Get(id);
    if (buffer == nullptr) return false;
    for (const std::string& text : texts)
        buffer->WriteString(text.c_str());
    buffer->Seek(kBufferSeekStart, 0);
    return true;
}

} // namespace

void Io_Install() {
    g_RunnerHooks.read_save_file = ReadSaveFile;
    g_RunnerHooks.read_bundle_file = ReadBundleFile;
    // Two functions share each of the names SaveFilePath and BundleFilePath; the type of the hook
    // picks one, here the form returning a string and in g_ResourceFileHooks below the form with
    // an out parameter.
    g_GameFilePaths.save_file_path = SaveFilePath;
    g_GameFilePaths.bundle_file_path = BundleFilePath;
    g_GameFilePaths.bundle_file_name = BundleFileName;
    g_GameFilePaths.save_file_name = SaveFileName;
    g_RunnerHooks.write_save_file = WriteSaveFile;
    g_RunnerHooks.write_save_file_from = WriteSaveFileFrom;

    // The HTTP builtins register with the file family.
    g_BuiltinFamilies.file = [] {
        InitFileFunctions();
        // The family has one hook for both sets, so this call belongs inside the lambda: assigning
        // InitHttpFunctions to the hook would replace the file functions.
        InitHttpFunctions();
    };
    Http_Install();
    // The GIF writer registers with the buffer family.
    g_BuiltinFamilies.buffers = [] {
        InitBufferFunctions();
        InitGifFunctions();
    };
    g_BuiltinFamilies.networking = InitNetworkFunctions;
    g_ServiceHooks.network_step = Network_Tick;
    g_ServiceHooks.network_free = Network_Shutdown;
    g_ResourceFileHooks.save_file_path = SaveFilePath;
    g_ResourceFileHooks.bundle_file_path = BundleFilePath;
    g_ServiceHooks.process_queued_load = ProcessQueuedLoad;
    g_ServiceHooks.game_save = SaveGame;
    g_ServiceHooks.game_load = LoadGame;
    g_ServiceHooks.game_save_buffer = SaveGameBuffer;
    g_ServiceHooks.game_load_buffer = LoadGameBuffer;
    g_ServiceHooks.files_start = StartFiles;
    // The hook passes only a path; the lambda adds the list it goes to, so a file chosen for
    // reading does not become writable by that choice.
    platform::g_ChosenFileHooks.allow_read = [](const std::string& path) {
        AllowChosen(SandboxList::kRead, path);
    };
    platform::g_ChosenFileHooks.allow_write = [](const std::string& path) {
        AllowChosen(SandboxList::kWrite, path);
    };
    g_ServiceHooks.files_close_all = CloseFiles;
    g_ServiceHooks.buffers_free_all = [] {
        Gif_CloseAll();
        Buffer_FreeAll();
    };
    g_ResourceCountHooks.buffers = Buffer_Count;
    g_AsyncBufferHooks.free_buffer = Buffer_Free;

    // These hooks hand out copies of the bytes, so the vectors stay valid when the buffer is
    // resized or deleted afterwards.
    g_VertexSourceBuffers.used_bytes = UsedBufferBytes;
    g_VertexSourceBuffers.read_bytes = ReadBufferRange;
    g_ModelBufferHooks.used_bytes = UsedBufferBytes;
    g_ModelBufferHooks.write_strings = WriteBufferStrings;

    g_DsBufferHooks.write_text = WriteBufferText;
    g_DsBufferHooks.read_bytes = ReadBufferBytes;
    g_SecureMapJsonHooks.to_json = MapToJson;
    g_SecureMapJsonHooks.from_json = MapFromJson;
}
