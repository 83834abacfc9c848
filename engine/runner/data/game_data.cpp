#include "engine/runner/data/game_data.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/core/builtins/builtins.h"
#include "engine/core/object/code.h"
#include "engine/core/system/console.h"
#include "engine/core/builtins/constants.h"
#include "engine/core/text/ini_file.h"
#include "engine/core/object/object_base.h"
#include "engine/core/system/os_support.h"
#include "engine/core/seams/runner_state.h"
#include "engine/core/object/script.h"
#include "engine/core/object/variables.h"
#include "engine/runner/data/chunk_dispatch.h"
#include "engine/runner/data/code_lists.h"
#include "engine/runner/base/command_line.h"
#include "engine/runner/data/data_container.h"
#include "engine/runner/data/data_format.h"
#include "engine/runner/data/game_options.h"
#include "engine/runner/data/general_header.h"
#include "engine/runner/data/language.h"
#include "engine/runner/host/executable_path.h"
#include "engine/runner/rooms/room_order.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/data/string_table.h"
#include "engine/runner/data/texture_handover.h"
#include "engine/runner/data/variable_chunks.h"

namespace df = data_format;

GameDataState g_GameData;
GameDataHooks g_GameDataHooks;

namespace {

// Reads a whole file into a new block; false when it cannot be opened or
// read, or is 4 GiB or larger.
bool ReadWholeFile(const std::string& path, std::unique_ptr<uint8_t[]>* bytes, size_t* size) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    bool ok = std::fseek(file, 0, SEEK_END) == 0;
    const long length = ok ? std::ftell(file) : -1;
    ok = ok && length >= 0 && uint64_t(length) <= std::numeric_limits<uint32_t>::max() &&
         std::fseek(file, 0, SEEK_SET) == 0;
    if (ok) {
        // One spare byte so that even an empty file has a block.
        auto block = std::make_unique<uint8_t[]>(size_t(length) + 1);
        ok = std::fread(block.get(), 1, size_t(length), file) == size_t(length);
        if (ok) {
            *bytes = std::move(block);
            *size = size_t(length);
        }
    }
    std::fclose(file);
    return ok;
}

// The name with everything from its last separator on replaced by the
// leaf; empty when the name has no separator.
std::string BesideFile(const std::string& name, const char* leaf) {
    size_t cut = name.rfind('/');
    if (cut == std::string::npos) cut = name.rfind('\\');
    if (cut == std::string::npos) return std::string();
    return name.substr(0, cut) + "/" + leaf;
}

std::string AbsolutePath(const std::string& name) {
    if (name.empty() || name[0] == '/') return name;
    return File_GetCurrentDirectory() + "/" + name;
}

void RequestGameEnd() {
    if (g_RunnerHooks.game_end != nullptr) g_RunnerHooks.game_end(false, 0);
}

void ReadOptionsIni(const std::string& game_file) {
    const std::string path = BesideFile(game_file, "options.ini");
    g_LoaderConsole->Output("QbG Game launching. Game file: %s\n", game_file.c_str());
    if (path.empty()) return;
    g_LoaderConsole->Output("Checking if INIFile exists at %s\n", path.c_str());
    if (!FileExists(path)) return;
    g_LoaderConsole->Output("INIFile %s Exists, loading....\n", path.c_str());
    std::unique_ptr<uint8_t[]> bytes;
    size_t size = 0;
    auto ini = std::make_unique<IniFile>();
    if (ReadWholeFile(path, &bytes, &size)) {
        ini->ParseText(std::string_view(reinterpret_cast<const char*>(bytes.get()), size));
    }
    // A launched run keeps the launching game's document.
    if (!(g_GameData.launched && g_GameData.options_ini != nullptr)) g_GameData.options_ini = std::move(ini);
    const IniFile& document = *g_GameData.options_ini;
    RunnerHook_Call(g_InputHooks.load_virtual_buttons, document);
    Options_LoadIni(document);
}

void ReadDebugFile(const std::string& game_file) {
    const size_t dot = game_file.rfind('.');
    if (dot == std::string::npos) return;
    const std::string path = game_file.substr(0, dot) + ".qbdebug";
    if (!FileExists(path)) return;
    size_t size = 0;
    if (!ReadWholeFile(path, &g_GameData.debug_bytes, &size)) return;
    g_GameData.debug_image = DataImage{g_GameData.debug_bytes.get(), size};
    DebugFile_Load(g_GameData.debug_image);
}

// Runs a Runner-owned first-pass reader; false with the message on damage.
bool FirstPassChunk(DataImage& image, const Chunk& chunk, std::string* error) {
    switch (chunk.tag) {
    case df::kTagCODE: {
        g_LoaderConsole->Output("Code_Load()\n");
        g_GameData.code_chunk_present = true;
        if (g_GeneralHeader.offset == 0) {
            *error = "CODE: comes before the general header that gives its format";
            return false;
        }
        // The chunk is checked even when the code is compiled and the code
        // records take nothing from it.
        const GameDataView view{image.data, image.size};
        CodeChunkTable table;
        std::string message;
        if (!CodeChunk_Read(view, chunk.offset, chunk.length, g_GeneralHeader.data_version, &table,
                            &message) ||
            !Code_SetChunk(view, chunk.offset, chunk.length, g_GeneralHeader.data_version, &message)) {
            *error = "CODE: " + message;
            return false;
        }
        return true;
    }
    case df::kTagSTRG:
        g_LoaderConsole->Output("ID_STRG\n");
        return StringTable_Load(image, chunk, error);
    case df::kTagGEN7:
    case df::kTagGEN8:
    case df::kTagGENL:
        g_LoaderConsole->Output("Get Header Information\n");
        if (!General_FirstPass(image, chunk, g_GameData.launched, error)) return false;
        g_VariableNewLayout = g_GeneralHeader.new_format;
        g_LoaderConsole->Output("InitZALFunctions\n");
        if (g_GeneralHeaderHooks.init_zal_functions != nullptr) g_GeneralHeaderHooks.init_zal_functions();
        return true;
    case df::kTagVARI:
        g_LoaderConsole->Output("VARI_Load()\n");
        g_GameData.vari_offset = chunk.offset;
        g_GameData.vari_words = chunk.length / 4;
        return VARI_Load(image, chunk, error);
    default:
        return true;
    }
}

void ResetResourceLists() {
    const GameDataHooks& h = g_GameDataHooks;
    for (void (*reset)() : {h.reset_sounds, h.reset_sprites, h.reset_backgrounds, h.reset_paths}) {
        if (reset != nullptr) reset();
    }
    Script_FreeAll();
    for (void (*reset)() : {h.reset_fonts, h.reset_timelines, h.reset_objects, h.reset_rooms}) {
        if (reset != nullptr) reset();
    }
    RoomOrder_SetLength(0);
    Options_SetDefaults();
    if (g_Version2Mode && h.reset_cameras != nullptr) h.reset_cameras();
    Language_Clear();
    CodeLists_Clear();
    TextureHandover_Clear();
}

// The variable tables named from the link record and the global object.
void BindBeforeChunks() {
    CompiledGameLink* link = g_GameData.link.get();
    if (link != nullptr) {
        Variable_BindCompiledGame(link);
    } else {
        GlobalObject_Create(std::max(g_VariableGlobalCount, g_VariableInstanceCount));
    }
}

// Every variable row and builtin row bound by name. A builtin the engine
// does not provide would be called through id -1; the load ends instead.
bool BindAfterChunks(std::string* error) {
    CompiledGameLink* link = g_GameData.link.get();
    if (link == nullptr) return true;
    Variable_BindCompiledGameIds(link);
    for (CompiledFuncRef** row = link->builtin_refs; row != nullptr && *row != nullptr; ++row) {
        if ((*row)->id < 0) {
            *error = std::string("the compiled game calls the builtin function \"") +
                     ((*row)->name != nullptr ? (*row)->name : "") + "\", which this engine does not provide";
            return false;
        }
    }
    return true;
}

// Shows a preparation failure and gives false.
bool PrepareFailed(const char* message) {
    ShowMessageBox(message);
    return false;
}

} // namespace

std::string GameData_DefaultFileName() {
    const std::string path = BesideFile(GetProgramPath(), "data.win");
    return !path.empty() && FileExists(path) ? path : std::string();
}

void GameData_Fail(const std::string& message) {
    const std::string text = "Failed to load the game data file \"" + g_GameFileName + "\":\n" + message;
    g_OutputConsole->Output("%s\n", text.c_str());
    if (g_Headless) {
        std::fprintf(stderr, "%s\n", text.c_str());
    } else {
        ShowMessageBox(text);
    }
    if (g_GameData.launched) {
        RequestGameEnd();
        return;
    }
    std::exit(1);
}

void GameData_Clear() {
    const bool launched = g_GameData.launched;
    std::string first = std::move(g_GameData.first_game_file_name);
    std::unique_ptr<IniFile> ini = std::move(g_GameData.options_ini);
    g_GameData = GameDataState{};
    g_GameData.launched = launched;
    g_GameData.first_game_file_name = std::move(first);
    g_GameData.options_ini = std::move(ini);
    Code_SetCompiledLink(nullptr);
    Code_ForgetChunk();
    Occurrences_Clear();
    General_Reset();
    StringTable_Clear();
    Language_Clear();
    CodeLists_Clear();
    TextureHandover_Clear();
}

bool RunnerLoadGame() {
    GameDataState& state = g_GameData;
    g_LoaderConsole->Output("RunnerLoadGame: %s\n", g_GameFileName.c_str());

    // The compiled game hands over its link record before any data is read.
    state.link.reset();
    if (g_GameDataHooks.get_link_record != nullptr) {
        state.link = std::make_unique<CompiledGameLink>();
        g_GameDataHooks.get_link_record(state.link.get());
    }
    Code_SetCompiledLink(state.link.get());
    const bool embedded = state.link != nullptr && state.link->embedded_data != nullptr;

    std::string name = embedded ? GetProgramPath() : g_GameFileName;
    if (name.empty()) {
        std::string chosen;
        if (!g_Headless && g_GameDataHooks.ask_for_game_file != nullptr &&
            g_GameDataHooks.ask_for_game_file(&chosen)) {
            name = chosen;
        }
        if (name.empty()) {
            const std::string text = "No game data file was given and none was found beside the program.";
            if (g_Headless) std::fprintf(stderr, "%s\n", text.c_str());
            if (!state.launched) std::exit(1);
            RequestGameEnd();
            return false;
        }
    }
    name = AbsolutePath(name);
    g_LoaderConsole->Output("RunnerLoadGame() - %s\n", name.c_str());
    g_GameFileName = name;

    ReadOptionsIni(name);
    ReadDebugFile(name);

    g_LoaderConsole->Output("Reading File %s\n", name.c_str());
    size_t size = 0;
    if (embedded) {
        // A private copy: loaders patch the data in place.
        size = state.link->embedded_length;
        state.bytes = std::make_unique<uint8_t[]>(size_t(size) + 1);
        std::memcpy(state.bytes.get(), state.link->embedded_data, size);
        state.image = DataImage{state.bytes.get(), size};
    } else if (ReadWholeFile(name, &state.bytes, &size)) {
        g_LoaderConsole->Output("Loaded File %s(%d)\n", name.c_str(), int(size));
        state.image = DataImage{state.bytes.get(), size};
    } else {
        g_OutputConsole->Output("FAILED to load File %s\n", name.c_str());
        state.image = DataImage{};
        const std::string text = "Unable to find game!!: " + name;
        if (g_Headless) {
            std::fprintf(stderr, "%s\n", text.c_str());
        } else {
            ShowMessageBox(text);
        }
        if (!state.launched) std::exit(1);
        RequestGameEnd();
    }
    if (state.image.data != nullptr) {
        if (Container_HasMagic(state.image)) g_LoaderConsole->Output("IFF wad found\n");
        std::vector<Chunk> chunks;
        std::string error;
        if (!Container_Walk(state.image, &chunks, &error)) {
            GameData_Fail(error);
            state.image = DataImage{};
        }
    }
    if (state.first_game_file_name.empty()) state.first_game_file_name = g_GameFileName;
    return false;
}

bool Code_LoadChecked(DataImage& image, std::string* error) {
    // Nothing read from an earlier file may be taken for this one's.
    Code_ForgetChunk();
    General_Reset();
    StringTable_Clear();
    g_GameData.code_chunk_present = false;
    g_GameData.vari_offset = g_GameData.vari_words = 0;
    std::vector<Chunk> chunks;
    if (!Container_Walk(image, &chunks, error)) return false;
    // Variable and function references may only point into the code.
    Occurrences_Clear();
    for (const Chunk& chunk : chunks) {
        if (chunk.tag == df::kTagCODE) Occurrences_SetCodeArea(image, chunk);
    }
    for (const Chunk& chunk : chunks) {
        if (chunk.length == 0) continue;
        if (!FirstPassChunk(image, chunk, error)) return false;
    }
    return true;
}

void Code_Load() {
    std::string error;
    if (!Code_LoadChecked(g_GameData.image, &error)) GameData_Fail(error);
}

bool LoadGameData_ReadChunks(DataImage& image, std::string* error) {
    g_LoaderConsole->Output("initialise everything!\n");
    ResetResourceLists();
    BindBeforeChunks();

    std::vector<Chunk> chunks;
    if (!Container_Walk(image, &chunks, error)) return false;
    bool seen_textures = false;
    std::string unknown;
    for (const Chunk& chunk : chunks) {
        const std::string tag = Chunk_TagText(chunk.tag);
        g_LoaderConsole->Output("Process Chunk: %s   %d\n", tag.c_str(), int(chunk.length));
        if (chunk.length == 0) continue;
        const ChunkRoute* route = ChunkDispatch_Find(chunk.tag);
        if (route == nullptr) {
            g_DebugConsole->Output("unknown Chunk %s:%d\n", tag.c_str(), int32_t(chunk.tag));
            if (unknown.empty()) unknown = tag;
            continue;
        }
        if (chunk.tag == df::kTagTXTR) seen_textures = true;
        if ((chunk.tag == df::kTagTPAG || chunk.tag == df::kTagTGIN) && seen_textures) {
            *error = tag + ": comes after TXTR, whose hand-over rewrites it";
            return false;
        }
        if (route->passed_over) continue;
        if (route->loader == nullptr) {
            g_LoaderConsole->Output("%s: %s not loaded by this build yet\n", tag.c_str(), route->owner);
            continue;
        }
        if (route->loader(image, chunk, error) == ChunkResult::kDamaged) return false;
        error->clear();
    }
    if (!unknown.empty()) {
        *error = "unknown chunk tag \"" + unknown + "\"";
        return false;
    }
    return BindAfterChunks(error);
}

bool LoadGameData() {
    g_LoaderConsole->Output("LoadGameData()\n");
    if (g_GameData.image.data == nullptr) return false;
    std::string error;
    if (LoadGameData_ReadChunks(g_GameData.image, &error)) return true;
    GameData_Fail(error);
    return false;
}

bool DebugFile_Load(const DataImage& image) {
    GameDataState& state = g_GameData;
    state.debug_info = state.debug_scripts = state.debug_instances = 0;
    state.debug_instance_count = 0;
    if (!image.Has(0, df::kContainerHeaderSize) || image.U32(4) != image.size - df::kContainerHeaderSize) {
        return true;
    }
    std::vector<Chunk> chunks;
    std::string error;
    if (!Container_Walk(image, &chunks, &error)) {
        g_DebugConsole->Output("debug information dropped: %s\n", error.c_str());
        return true;
    }
    for (const Chunk& chunk : chunks) {
        g_LoaderConsole->Output("Process Chunk: %s   %d\n", Chunk_TagText(chunk.tag).c_str(),
                                int(chunk.length));
        if (chunk.length < 8) continue; // every section has a first word and a second
        if (chunk.tag == df::kTagDBGI) state.debug_info = chunk.offset + 4;
        if (chunk.tag == df::kTagSCPT) state.debug_scripts = chunk.offset + 4;
        if (chunk.tag == df::kTagINST) {
            state.debug_instance_count = int32_t(image.U32(chunk.offset));
            state.debug_instances = chunk.offset + 4;
        }
    }
    return true;
}

bool PrepareGame() {
    const GameDataHooks& h = g_GameDataHooks;
    g_LoaderConsole->Output("Extension_Prepare() \n");
    if (h.prepare_extensions != nullptr && !h.prepare_extensions()) {
        return PrepareFailed("Failed to prepare extension packages.");
    }
    g_LoaderConsole->Output("Code_Constant_Prepare() \n");
    if (!Code_Constant_Prepare(g_GameOptions.constant_names))
        return PrepareFailed("Failed to define the constants.");
    g_LoaderConsole->Output("Script_Prepare() \n");
    Script_SetGlobalInitialisers(g_GlobalInitCode);
    if (!Script_PrepareAll()) return PrepareFailed("Failed to compile the scripts.");
    g_LoaderConsole->Output("TimeLine_Prepare() \n");
    if (h.prepare_timelines != nullptr && !h.prepare_timelines()) {
        return PrepareFailed("Failed to compile the actions in the time lines.");
    }
    g_LoaderConsole->Output("Object_Prepare() \n");
    g_LoaderConsole->Output("Preparing %d objects:\n", h.object_count != nullptr ? h.object_count() : 0);
    g_LoaderConsole->Output("Room_Prepare() \n");
    g_LoaderConsole->Output("Sound_Prepare() \n");
    if (h.prepare_sound != nullptr) h.prepare_sound();
    g_LoaderConsole->Output("InitGraphics() \n");
    g_LoaderConsole->Output("Finished PrepareGame() \n");
    return true;
}
