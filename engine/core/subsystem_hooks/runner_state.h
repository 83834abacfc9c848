// Process-wide state of the Runner that the runtime core reads or sets, and
// the hooks through which the core calls up into higher subsystems. The
// Runner fills the hooks in at start-up; until then each has a safe default.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// ---- Options from the command line -------------------------------------
extern bool g_Headless;                          // "-headless": no dialogs, no message boxes
extern bool g_NoErrorDialogs;                    // "-noerrors"
extern bool g_SteamMode;                         // "-steam"
extern bool g_CodeExecutionOn;                   // cleared by "-oldexec"
extern std::string g_OutputFileName;             // "-output", empty when not given
extern std::string g_DebugOutputFileName;        // "-debugoutput", empty when not given
extern bool g_SleepMarginFromCommandLine;        // "-sleepmargin" given: "options.ini" does not override it
extern bool g_VertexBufferMethodFromCommandLine; // "-multivb" or "-novb" given
extern bool g_ManualVsyncFromCommandLine;        // "-manualvsync" given

// ---- Settings read from "options.ini" -----------------------------------
extern int32_t g_VertexBufferMethod;  // read and kept; nothing acts on it
extern int32_t g_AlternateSyncMethod; // read and kept; nothing acts on it

// ---- Game data ---------------------------------------------------------
extern bool g_Version2Mode;           // general header declares format version 2 or more
extern int32_t g_GameDataVersion;     // the general header's format version
extern bool g_AbortOnError;           // options chunk: every error ends the game
extern std::string g_GameDisplayName; // caption of message boxes

// ---- Run state ---------------------------------------------------------
extern int32_t g_ExitCode;       // the process exit code
extern int32_t g_NewRoom;        // pending room change, -1 none
extern bool g_GameRunning;       // true while the frame loop runs
extern bool g_RelaunchRequested; // another game file is waiting to be launched
extern bool g_ArgumentRelative;
extern int32_t g_AsyncLoadMap; // ds_map id of the async event being dispatched, -1 none
extern int64_t g_EventPassCounter;

// The running room (null between rooms) and the instance spatial index's
// switches, read by the instance core.
struct CRoom;
extern CRoom* g_RunRoom;
struct SpatialIndexState {
    bool enabled = false;              // options flag bit 26, or version-2 mode
    bool second_option = false;        // options flag bit 27, or version-2 mode
    bool holds_every_instance = false; // every instance is in the index
};
extern SpatialIndexState g_SpatialIndex;

constexpr int32_t kRoomChangeNone = -1;
constexpr int32_t kRoomChangeEndGame = -100;
constexpr int32_t kRoomChangeRestart = -200;
constexpr int32_t kRoomChangeLoad = -300;
constexpr int32_t kRoomChangeRelaunch = -400;

// ---- The current event, read by error reports ---------------------------
constexpr int32_t kEventTypeRoomCreation = -2;
constexpr int32_t kEventTypeShader = -1;
constexpr int32_t kEventTypeTimeline = 100000;

extern int32_t g_EventType;      // event type, or one of the three markers above
extern int32_t g_EventSubtype;   // subtype, or a timeline moment's step
extern int32_t g_EventObject;    // object index or timeline index
extern int32_t g_EventAction;    // current action index, 0-based
extern int32_t g_CurrentRoom;    // current room index
extern std::string g_ShaderName; // shader being compiled
extern bool g_ShaderIsFragment;

// The bytes of a file written piece by piece: each call points *bytes at the
// next piece and answers its length; 0 at the end; below 0 when the bytes
// cannot be had, which abandons the write and leaves no file behind. A
// piece stays valid until the next call.
using FileByteSource = std::function<int64_t(const char** bytes)>;

// ---- Hooks filled in by higher subsystems --------------------------------
struct RunnerHooks {
    // Drains the window's pending messages; only acts on the main thread.
    void (*pump_messages)() = nullptr;
    // Requests the game end (the body of game_end) with optional exit code.
    void (*game_end)(bool has_code, int32_t code) = nullptr;
    // Resource names for error texts; "<undefined>" when there is none.
    std::string (*object_name)(int32_t index) = nullptr;
    std::string (*room_name)(int32_t index) = nullptr;
    std::string (*timeline_name)(int32_t index) = nullptr;
    // Readable event name ("Create Event", "Alarm Event for alarm %d", ...).
    std::string (*event_name)(int32_t type, int32_t subtype) = nullptr;
    // Called before every modal dialog and message box.
    void (*prepare_for_dialog)() = nullptr;
    // Forgets held keys and buttons (after an error dialog).
    void (*clear_input)() = nullptr;
    // Posts the quit message to the main window; the frame loop ends at its
    // next message drain.
    void (*post_quit)() = nullptr;
    // Puts plain text on the system clipboard.
    void (*set_clipboard_text)(const std::string& text) = nullptr;
    // Hands an error report to a connected remote debugger, which holds the
    // game paused until it resumes; false when no debugger is connected.
    bool (*debugger_show_error)(const std::string& text) = nullptr;
    // Index of the first sprite, sound, object, audio asset, background,
    // path, font, timeline, script, room or shader with exactly that name, in
    // that order of kinds; -1 when none.
    int32_t (*find_asset)(const std::string& name) = nullptr;
    // Registers the platform constants (operating systems, devices, ...)
    // after the built-in rows.
    void (*register_platform_constants)() = nullptr;
    // Game file access, filled in by the files subsystem. A name is a game
    // file name; the hook maps it into the save area or the bundle folder and
    // refuses names that leave it. Reads give the whole file.
    bool (*read_save_file)(const std::string& name, std::string& data) = nullptr;
    bool (*read_bundle_file)(const std::string& name, std::string& data) = nullptr;
    // Creates the folders of the name, then writes exactly the given bytes;
    // the second from a source, piece by piece (a source that fails leaves
    // no file and the old one untouched).
    bool (*write_save_file)(const std::string& name, const std::string& data) = nullptr;
    bool (*write_save_file_from)(const std::string& name, const FileByteSource& source) = nullptr;
    // Entry `index` of the game's string table (the bytecode's string
    // constants): the text, or null for an empty entry; false for an index
    // outside the table.
    bool (*game_string)(uint32_t index, const char** text) = nullptr;
};

extern RunnerHooks g_RunnerHooks;

// Convenience wrappers that fall back to safe defaults when a hook is unset.
void Runner_PumpMessages();
std::string Runner_ObjectName(int32_t index);
std::string Runner_RoomName(int32_t index);
std::string Runner_TimeLineName(int32_t index);
std::string Runner_EventName(int32_t type, int32_t subtype);
void Runner_PrepareForDialog();
