/*
 * Finds a game's data, reads it and prepares it to run. RunnerLoadGame puts the bytes into
 * g_GameData.image, from a file or from a compiled program; Code_Load makes a first pass for the
 * header, strings, code and variables; LoadGameData empties the resource lists and sends the
 * chunks through the dispatch table; PrepareGame readies extensions, constants, scripts and
 * timelines. The stages depend on this order, because the second pass uses counts and flags set by
 * the first. Inner readers return damage as a message, which the outer functions report through
 * GameData_Fail.
 */
#include "engine/runner/frame/game_load.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/core/builtins/builtins.h"
#include "engine/core/builtins/constants.h"
#include "engine/core/gc/gc.h"
#include "engine/core/object/code.h"
#include "engine/core/object/object_base.h"
#include "engine/core/object/script.h"
#include "engine/core/object/variables.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/console.h"
#include "engine/core/system/os_support.h"
#include "engine/core/system/process_exit.h"
#include "engine/core/text/ini_file.h"
#include "engine/runner/base/command_line.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/data/chunk_dispatch.h"
#include "engine/runner/data/code_lists.h"
#include "engine/runner/data/data_container.h"
#include "engine/runner/data/data_format.h"
#include "engine/runner/data/game_data.h"
#include "engine/runner/data/game_options.h"
#include "engine/runner/data/general_header.h"
#include "engine/runner/data/language.h"
#include "engine/runner/data/room_order.h"
#include "engine/runner/data/string_table.h"
#include "engine/runner/data/texture_handover.h"
#include "engine/runner/data/variable_chunks.h"
#include "engine/runner/frame/startup.h"
#include "engine/runner/host/executable_path.h"
#include "engine/runner/objects/object.h"
#include "engine/runner/objects/timeline.h"
#include "engine/runner/paths/path.h"
#include "engine/runner/resources/resource_libraries.h"
#include "engine/runner/resources/resource_lists.h"
#include "engine/runner/rooms/room.h"

namespace df = data_format;

namespace {

void ReadOptionsIni(const std::string& game_file) {
    const std::string path = GameData_BesideFile(game_file, "options.ini");
    g_LoaderConsole->Output("QbG Game launching. Game file: %s\n", game_file.c_str());
    if (path.empty()) return;
    g_LoaderConsole->Output("Checking if INIFile exists at %s\n", path.c_str());
    if (!FileExists(path)) return;
    g_LoaderConsole->Output("INIFile %s Exists, loading....\n", path.c_str());
    std::unique_ptr<uint8_t[]> bytes;
    size_t size = 0;
    // Made even if reading then fails, so that an empty document stands in and options_ini is not
    // null when it is used below.
    auto ini = std::make_unique<IniFile>();
    if (GameData_ReadWholeFile(path, &bytes, &size)) {
        ini->ParseText(std::string_view(reinterpret_cast<const char*>(bytes.get()), size));
    }
    // A launched run keeps the launching game's document.
    if (!(g_GameData.launched && g_GameData.options_ini != nullptr)) g_GameData.options_ini = std::move(ini);
    // In a launched run this may be the launching game's document instead of the one just parsed.
    const IniFile& document = *g_GameData.options_ini;
    RunnerHook_Call(g_InputHooks.load_virtual_buttons, document);
    Options_LoadIni(document);
}

// The debug-information file beside the game file; a game without one (a
// relaunched game among them) keeps nothing of the previous game's.
void ReadDebugFile(const std::string& game_file) {
    g_GameData.debug_bytes.reset();
    g_GameData.debug_image = DataImage{};
    // Loading an empty image is how the recorded section offsets are set back to 0.
    DebugFile_Load(g_GameData.debug_image);
    // The extension after the last dot is replaced, so demo.dat is paired with demo.qbdebug.
    const size_t dot = game_file.rfind('.');
    if (dot == std::string::npos) return;
    const std::string path = game_file.substr(0, dot) + ".qbdebug";
    if (!FileExists(path)) return;
    size_t size = 0;
    if (!GameData_ReadWholeFile(path, &g_GameData.debug_bytes, &size)) return;
    g_GameData.debug_image = DataImage{g_GameData.debug_bytes.get(), size};
    DebugFile_Load(g_GameData.debug_image);
}

// Runs a Runner-owned first-pass reader; false with the message on damage.
bool FirstPassChunk(DataImage& image, const Chunk& chunk, std::string* error) {
    // The order of chunks in the file matters here: CODE and VARI both fail unless the general
    // header came before them. Tags without a case are left for the second pass.
    switch (chunk.tag) {
    case df::kTagCODE: {
        g_LoaderConsole->Output("Code_Load()\n");
        // Says only that the file has a non-empty CODE chunk; it is set for compiled games too.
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
        // The table is local and dropped afterwards, so this call serves as a check. Code_SetChunk
        // is given the chunk only if the check passes.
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
        // Copied out at once because later steps depend on them; g_GCEnabled, for one, decides
        // whether the second pass starts the collector thread.
        g_VariableNewLayout = g_GeneralHeader.new_format;
        g_GCEnabled = g_GeneralHeader.collector_enabled;
        g_LoaderConsole->Output("InitZALFunctions\n");
        InitZALFunctions();
        return true;
    case df::kTagOPTN:
        // Only the display mode is taken from the options in this pass, and no outcome of it ends
        // the load.
        Options_LoadDisplayMode(image, chunk);
        return true;
    case df::kTagVARI:
        g_LoaderConsole->Output("VARI_Load()\n");
        g_GameData.vari_offset = chunk.offset;
        // Counted in 32-bit words; a remainder under 4 bytes is dropped.
        g_GameData.vari_words = chunk.length / 4;
        return VARI_Load(image, chunk, error);
    default:
        return true;
    }
}

// Empties what an earlier game may have left, so that the second pass starts from nothing. It must
// run before the chunk loaders, since it would wipe out what they fill in. Lists kept by other
// modules are reset through hooks, and an unset hook is skipped.
void ResetResourceLists() {
    const GameDataHooks& h = g_GameDataHooks;
    ResourceNames_Clear(NamedResource::Sound);
    RunnerHook_Call(h.reset_sounds);
    ResourceNames_Clear(NamedResource::Sprite);
    RunnerHook_Call(h.reset_sprites);
    RunnerHook_Call(h.reset_graphics);
    RunnerHook_Call(h.reset_extensions);
    Background_Init();
    Path_Init();
    Script_FreeAll();
    Font_Init();
    TimeLine_Init();
    Object_Init();
    Room_Init();
    RoomOrder_SetLength(0);
    Options_SetDefaults();
    if (g_Version2Mode && h.reset_cameras != nullptr) h.reset_cameras();
    Language_Clear();
    CodeLists_Clear();
    // The recorded page entries are offsets into one particular image and mean nothing in the
    // next.
    TextureHandover_Clear();
}

// The variable tables named from the link record and the global object.
void BindBeforeChunks() {
    CompiledGameLink* link = g_GameData.link.get();
    if (link != nullptr) {
        Variable_BindCompiledGame(link);
    } else {
        // One size has to cover both kinds of variable: with 40 globals and 100 instance variables
        // it is 100. The first pass must have set both counts by now.
        GlobalObject_Create(std::max(g_VariableGlobalCount, g_VariableInstanceCount));
    }
}

// Every variable row and builtin row bound by name. A builtin the engine
// does not provide would be called through id -1; the load ends instead.
bool BindAfterChunks(std::string* error) {
    CompiledGameLink* link = g_GameData.link.get();
    if (link == nullptr) return true;
    Variable_BindCompiledGameIds(link);
    // The list may be absent altogether; otherwise a null pointer ends it.
    for (CompiledFuncRef** row = link->builtin_refs; row != nullptr && *row != nullptr; ++row) {
        // An id still negative after the binding above means the name was not found. The name
        // itself may be null, so the message allows for that.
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

bool RunnerLoadGame() {
    GameDataState& state = g_GameData;
    g_LoaderConsole->Output("RunnerLoadGame: %s\n", g_GameFileName.c_str());

    // The compiled game hands over its link record before any data is read.
    state.link.reset();
    // Whether a link record exists is what later tells a compiled game from one run from its data
    // file: it decides how the variable tables are made and whether names are bound after loading.
    if (g_GameDataHooks.get_link_record != nullptr) {
        state.link = std::make_unique<CompiledGameLink>();
        g_GameDataHooks.get_link_record(state.link.get());
    }
    // Called with null as well, because the previous record has just been destroyed and the code
    // module must not keep pointing at it.
    Code_SetCompiledLink(state.link.get());
    const bool embedded = state.link != nullptr && state.link->embedded_data != nullptr;

    // For embedded data the program's own path stands in as the game file, so options.ini and the
    // debug file are looked for beside the program.
    std::string name = embedded ? GetProgramPath() : g_GameFileName;
    if (name.empty()) {
        std::string chosen;
        // A headless run does not ask; it reports the missing file on stderr instead.
        if (!g_Headless && AskForGameFile(&chosen)) {
            name = chosen;
        }
        if (name.empty()) {
            const std::string text = "No game data file was given and none was found beside the program.";
            if (g_Headless) std::fprintf(stderr, "%s\n", text.c_str());
            // A first game ends the process with code 1. A launched one only requests the end of
            // the game, and the process goes on.
            if (!state.launched) Process_Exit(1);
            GameData_RequestGameEnd();
            return false;
        }
    }
    // Absolute from here on, so a later change of working directory cannot change which file is
    // meant.
    name = GameData_AbsolutePath(name);
    g_LoaderConsole->Output("RunnerLoadGame() - %s\n", name.c_str());
    g_GameFileName = name;

    ReadOptionsIni(name);
    ReadDebugFile(name);

    g_LoaderConsole->Output("Reading File %s\n", name.c_str());
    size_t size = 0;
    if (embedded) {
        // A private copy: loaders patch the data in place.
        size = state.link->embedded_length;
        // The extra byte is zeroed by make_unique and left out of the image's size, so text that
        // runs up to the very end of the data is still terminated.
        state.bytes = std::make_unique<uint8_t[]>(size_t(size) + 1);
        std::memcpy(state.bytes.get(), state.link->embedded_data, size);
        state.image = DataImage{state.bytes.get(), size};
    } else if (GameData_ReadWholeFile(name, &state.bytes, &size)) {
        g_LoaderConsole->Output("Loaded File %s(%d)\n", name.c_str(), int(size));
        state.image = DataImage{state.bytes.get(), size};
    } else {
        g_OutputConsole->Output("FAILED to load File %s\n", name.c_str());
        // With no data pointer, the container check below is skipped and LoadGameData gives up at
        // once.
        state.image = DataImage{};
        const std::string text = "Unable to find game!!: " + name;
        if (g_Headless) {
            std::fprintf(stderr, "%s\n", text.c_str());
        } else {
            ShowMessageBox(text);
        }
        if (!state.launched) Process_Exit(1);
        GameData_RequestGameEnd();
    }
    if (state.image.data != nullptr) {
        if (Container_HasMagic(state.image)) g_LoaderConsole->Output("IFF wad found\n");
        std::vector<Chunk> chunks;
        std::string error;
        // Only checks the container at this point: the chunk list is thrown away, and both later
        // passes walk the image again.
        if (!Container_Walk(state.image, &chunks, &error)) {
            GameData_Fail(error);
            // Dropping the image keeps LoadGameData from reading a damaged container.
            state.image = DataImage{};
        }
    }
    // Set by the first game only, so it still names that game after another has been launched.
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
    Options_ResetDisplayMode();
    std::vector<Chunk> chunks;
    if (!Container_Walk(image, &chunks, error)) return false;
    // Variable and function references may only point into the code.
    Occurrences_Clear();
    // Done ahead of the main loop because VARI may stand before CODE in the file, and its chains
    // can only be checked against a known code area. Without a CODE chunk the area stays empty and
    // any occurrence is refused.
    for (const Chunk& chunk : chunks) {
        if (chunk.tag == df::kTagCODE) Occurrences_SetCodeArea(image, chunk);
    }
    for (const Chunk& chunk : chunks) {
        // An empty chunk counts as absent: an empty CODE chunk needs no header and does not set
        // code_chunk_present.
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
    // The variable tables or the global object are set up before any chunk loader runs.
    BindBeforeChunks();
    if (g_GCEnabled) GC_StartThread();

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
            // Only the first unknown tag is kept for the message. The loop goes on so that every
            // other one is logged too, and the load fails after the last chunk.
            if (unknown.empty()) unknown = tag;
            continue;
        }
        if (chunk.tag == df::kTagTXTR) seen_textures = true;
        // TXTR rewrites the page entries and groups recorded before it. One read later would keep
        // plain texture indexes where engine ids are expected.
        if ((chunk.tag == df::kTagTPAG || chunk.tag == df::kTagTGIN) && seen_textures) {
            *error = tag + ": comes after TXTR, whose hand-over rewrites it";
            return false;
        }
        // A known tag that is passed over, or that has no loader yet, does not fail the load as an
        // unknown one does.
        if (route->passed_over) continue;
        if (route->loader == nullptr) {
            g_LoaderConsole->Output("%s: %s not loaded by this build yet\n", tag.c_str(), route->owner);
            continue;
        }
        if (route->loader(image, chunk, error) == ChunkResult::kDamaged) return false;
        // A loader may leave a message without reporting damage; clearing it keeps it from being
        // taken for a later failure.
        error->clear();
    }
    if (!unknown.empty()) {
        *error = "unknown chunk tag \"" + unknown + "\"";
        return false;
    }
    if (g_GameDataHooks.build_resource_object != nullptr) g_GameDataHooks.build_resource_object();
    return BindAfterChunks(error);
}

bool LoadGameData() {
    g_LoaderConsole->Output("LoadGameData()\n");
    // An empty image means that RunnerLoadGame has already reported the failure, so nothing more
    // is shown.
    if (g_GameData.image.data == nullptr) return false;
    std::string error;
    if (LoadGameData_ReadChunks(g_GameData.image, &error)) return true;
    GameData_Fail(error);
    return false;
}

// Debug information is optional, so each path returns true, and a file that is missing, malformed
// or damaged leaves the offsets and the count at 0.
bool DebugFile_Load(const DataImage& image) {
    GameDataState& state = g_GameData;
    state.debug_info = state.debug_scripts = state.debug_instances = 0;
    state.debug_instance_count = 0;
    // The second word must equal the number of bytes after the header: with an 8-byte header, a
    // file of 108 bytes has to say 100. Testing the header's presence first also keeps the
    // subtraction from wrapping.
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
        // The recorded offset skips the section's first word, so a chunk body at 200 is recorded
        // as 204.
        if (chunk.tag == df::kTagDBGI) state.debug_info = chunk.offset + 4;
        if (chunk.tag == df::kTagSCPT) state.debug_scripts = chunk.offset + 4;
        if (chunk.tag == df::kTagINST) {
            // Here the first word is kept as the number of instances, and the list begins right
            // after it.
            state.debug_instance_count = int32_t(image.U32(chunk.offset));
            state.debug_instances = chunk.offset + 4;
        }
    }
    return true;
}

// Runs the preparation steps in a fixed order. The first one to fail shows its message and ends
// the preparation, and the steps after it are not tried.
bool PrepareGame() {
    const GameDataHooks& h = g_GameDataHooks;
    g_LoaderConsole->Output("Extension_Prepare() \n");
    // An unset hook counts as success, so a build without extensions passes this step.
    if (h.prepare_extensions != nullptr && !h.prepare_extensions()) {
        return PrepareFailed("Failed to prepare extension packages.");
    }
    g_LoaderConsole->Output("Code_Constant_Prepare() \n");
    if (!Code_Constant_Prepare(g_GameOptions.constant_names))
        return PrepareFailed("Failed to define the constants.");
    g_LoaderConsole->Output("Script_Prepare() \n");
    // Handed over before Script_PrepareAll, so the initialisers are known when the scripts are
    // prepared.
    Script_SetGlobalInitialisers(g_GlobalInitCode);
    if (!Script_PrepareAll()) return PrepareFailed("Failed to compile the scripts.");
    g_LoaderConsole->Output("TimeLine_Prepare() \n");
    if (!TimeLine_Prepare()) {
        return PrepareFailed("Failed to compile the actions in the time lines.");
    }
    g_LoaderConsole->Output("Object_Prepare() \n");
    g_LoaderConsole->Output("Preparing %d objects:\n", g_ObjectCount);
    g_LoaderConsole->Output("Room_Prepare() \n");
    g_LoaderConsole->Output("Sound_Prepare() \n");
    if (h.prepare_sound != nullptr) h.prepare_sound();
    g_LoaderConsole->Output("InitGraphics() \n");
    g_LoaderConsole->Output("Finished PrepareGame() \n");
    return true;
}
