/*
 * Takes the process from its arguments to its exit code. Runner_Main loops over passes: each
 * parses g_ProcessCommandLine, wires the hooks, loads and starts one game, runs frames while
 * g_GameRunning holds and then shuts down; g_RestartRequested decides whether another pass
 * follows. The order inside a pass follows from what each step needs: the command line settles the
 * file, the file's header sizes the window, and the graphics device opens on that window before
 * the chunks are handed out. A start that fails before Run_Start leaves g_GameRunning false, so no
 * frame runs, yet Runner_EndPass still cleans up.
 */
#include "engine/runner/frame/startup.h"
#include "engine/runner/frame/runner_wiring.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "engine/core/builtins/constants.h"
#include "engine/core/memory/memory_manager.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/console.h"
#include "engine/core/system/error_report.h"
#include "engine/core/system/os_support.h"
#include "engine/core/system/qb_error.h"
#include "engine/core/system/timing.h"
#include "engine/core/text/crc32.h"
#include "engine/core/vm/vm_execute.h"
#include "engine/ds/array_builtins.h"
#include "engine/ds/ds_builtins.h"
#include "engine/ds/math_builtins.h"
#include "engine/ds/random_builtins.h"
#include "engine/ds/string_builtins.h"
#include "engine/runner/base/command_line.h"
#include "engine/runner/base/frame_state.h"
#include "engine/runner/base/game_vars.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/builtin_vars/builtin_vars.h"
#include "engine/runner/builtins/game_builtins.h"
#include "engine/runner/builtins/misc_builtins.h"
#include "engine/runner/builtins/motion_planning_builtins.h"
#include "engine/runner/builtins/resource_builtins.h"
#include "engine/runner/data/data_format.h"
#include "engine/runner/data/game_data.h"
#include "engine/runner/data/game_options.h"
#include "engine/runner/data/general_header.h"
#include "engine/runner/data/string_table.h"
#include "engine/runner/frame/frame_loop.h"
#include "engine/runner/frame/game_load.h"
#include "engine/runner/frame/shutdown.h"
#include "engine/runner/frame/splash.h"
#include "engine/runner/frame/step.h"
#include "engine/runner/host/crash_report.h"
#include "engine/runner/host/executable_path.h"
#include "engine/runner/host/unflatten.h"
#include "engine/runner/instances/deferred_changes.h"
#include "engine/runner/instances/spatial_index.h"
#include "engine/runner/objects/event_install.h"
#include "engine/runner/objects/step_passes.h"
#include "engine/runner/paths/path.h"
#include "engine/runner/resources/resource_lists.h"
#include "engine/runner/rooms/room.h"
#include "engine/runner/rooms/room_switch.h"
#include "platform/dialog.h"
#include "platform/display_state.h"
#include "platform/window.h"

// The arguments of the coming pass. The first pass gets argv as it is, program name included;
// Runner_Relaunch replaces the list with one that begins at "-game".
std::vector<std::string> g_ProcessCommandLine;
// Cleared at the start of a pass and set by Runner_Relaunch when another should follow.
// Runner_ResetRun reads it to decide how much to reset, and Runner_EndPass returns it.
bool g_RestartRequested = false;
StartupOptions g_StartupOptions;

namespace {

constexpr int kVersionMajor = 1;
constexpr int kVersionMinor = 0;
constexpr int kVersionRelease = 999;
constexpr int kVersionBuild = 32908;

// Each thread has its own copy, false until that thread sets it, so Runner_IsMainThread needs no
// lock and answers false on a thread that ran neither Runner_InstallProcessHooks nor Runner_Init.
thread_local bool t_isMainThread = false;

void Label(const char* label) {
    g_LoaderConsole->Output("%s\n", label);
}

// ---- Window messages as the engine sees them -----------------------------

void OnQuit() {
    // Only lowers the flag: the frame in progress is finished, and Runner_MainLoop stops at its
    // next test.
    g_GameRunning = false;
}

// A game that wants full screen but is not in it when the window is
// activated or deactivated (the window was restored from its minimised
// state, or the mode was lost meanwhile) applies the display mode again ten
// frames later.
void OnActivated(bool) {
    RunnerHook_Call(g_InputHooks.clear_held);
    if (platform::Display_State().fullscreen && !platform::Window_GetFullscreen()) {
        g_DebugConsole->Output("Trying to reset display as we're not in fullscreen\n");
        g_DisplayResetCountdown = kDisplayResetFrames;
    }
}

void OnResizeRequested(int32_t, int32_t) {
    // Every request puts the countdown back to its full length, so requests that arrive closer
    // together than that keep postponing the reset. The size itself is not used here.
    g_DisplayResetCountdown = kDisplayResetFrames;
}

// Alt+F4 in a run launched by another game ends that game instead of
// closing the window.
void OnAltF4() {
    RunnerHook_Call(g_RunnerHooks.game_end, false, 0);
}

// Alt+Enter switches between full screen and the window when the game's
// options allow it; the display reset applies it at the next frame. The
// game's keyboard then never sees that Return: a game waiting for Enter
// does not also take the shortcut's.
bool OnAltEnter() {
    if (!g_GameOptions.alt_enter_full_screen) return false;
    RunnerHook_Call(g_InputHooks.toggle_fullscreen);
    return true;
}

// Copies the input hooks as they stand now, so g_InputHooks must be filled before the window is
// made; a hook replaced later has no effect until the next pass installs the callbacks again. The
// Alt+F4 choice is also made per pass, from the launched flag that Runner_Relaunch sets.
void InstallWindowCallbacks() {
    platform::WindowCallbacks callbacks;
    callbacks.quit = OnQuit;
    callbacks.key_down = g_InputHooks.key_down;
    callbacks.key_up = g_InputHooks.key_up;
    callbacks.character = g_InputHooks.character;
    callbacks.mouse_move = g_InputHooks.mouse_move;
    callbacks.mouse_down = g_InputHooks.mouse_down;
    callbacks.mouse_up = g_InputHooks.mouse_up;
    callbacks.mouse_wheel = g_InputHooks.mouse_wheel;
    callbacks.activated = OnActivated;
    callbacks.resize_requested = OnResizeRequested;
    callbacks.devices_changed = g_InputHooks.devices_changed;
    callbacks.alt_f4 = g_GameData.launched ? OnAltF4 : nullptr;
    callbacks.alt_enter = OnAltEnter;
    platform::Window_SetCallbacks(callbacks);
}

void PumpMessages() {
    platform::Window_PumpMessages();
}
void PostQuit() {
    platform::Window_PostQuit();
}

// "Create Window": the header's size and styles. A run that needs a window
// and cannot have one ends here with a clear reason.
bool CreateMainWindow() {
    InstallWindowCallbacks();
    // Counts as success, so the start-up goes on without a window. The callbacks are already in
    // place by then.
    if (g_Headless || g_StartupOptions.no_window) return true;
    const GeneralHeader& header = g_GeneralHeader;
    platform::WindowSettings settings;
    // Each side falls back by itself: a header with width 800 and height 0 gives a window of 800 x
    // 480.
    settings.width = header.window_width > 0 ? header.window_width : 640;
    settings.height = header.window_height > 0 ? header.window_height : 480;
    namespace gen8 = data_format::gen8;
    settings.borderless = (header.option_flags & gen8::kFlagBorderless) != 0;
    settings.resizable = (header.option_flags & gen8::kFlagResizable) != 0;
    settings.fullscreen = (header.option_flags & gen8::kFlagFullScreen) != 0;
    settings.keep_aspect = (header.option_flags & gen8::kFlagKeepAspect) != 0;
    // The cursor shows only when both the header's flag and the game's option ask for it.
    settings.show_cursor = (header.option_flags & gen8::kFlagShowCursor) != 0 && g_GameOptions.show_cursor;
    settings.caption = header.display_name;
    settings.renderer_threads = g_GameOptions.renderer_threads;
    // The window layer fits and centres the frame, registers the icons and
    // creates the window; the labels follow those steps.
    Label("AdjustWindowRectEx");
    // Both of the window's icons are the one embedded image.
    std::vector<uint8_t> icon;
    int32_t icon_width = 0, icon_height = 0;
    if (!RunnerHook_Ask(g_DrawHooks.program_icon, false, &icon, &icon_width, &icon_height)) {
        g_OutputConsole->Output("Unable to load icon\n");
        g_OutputConsole->Output("Unable to load small icon\n");
        // Drops whatever the hook may have left in the buffer before reporting failure. A missing
        // icon is logged but does not stop the window from being created.
        icon.clear();
    }
    platform::Window_SetIcon(icon, icon_width, icon_height);
    Label("RegisterClassEx");
    Label("CreateWindowEx");
    std::string reason;
    if (platform::Window_Create(settings, &reason)) return true;
    g_OutputConsole->Output("Failed to create mainwindow\n");
    std::fprintf(stderr,
                 "rodoro: cannot open the game window: %s.\n"
                 "Start it from a graphical desktop session, or add -headless to run without a window.\n",
                 reason.c_str());
    std::fflush(stderr);
    return false;
}

// The game options' display mode at start: the option values 1 to 6 pick
// a colour depth, a size and a refresh rate; any other value leaves that
// part of the mode as it is.
struct StartDisplayMode {
    int32_t width = -1, height = -1, frequency = -1, colour_depth = -1;
};

// Each option is one-based and checked against the length of its own table. Depth 2, resolution 4
// and frequency 3 give 32 bits, 1024 x 768 and 85 Hz; with resolution 0 the width and height stay
// -1, which the caller reads as not given.
StartDisplayMode StartDisplayModeOf(int32_t colour_depth, int32_t resolution, int32_t frequency) {
    static constexpr int32_t kDepths[] = {16, 32};
    static constexpr int32_t kSizes[][2] = {{320, 240},  {640, 480},   {800, 600},
                                            {1024, 768}, {1280, 1024}, {1600, 1200}};
    static constexpr int32_t kFrequencies[] = {60, 70, 85, 100, 120};
    StartDisplayMode mode;
    if (colour_depth >= 1 && colour_depth <= 2) mode.colour_depth = kDepths[colour_depth - 1];
    if (resolution >= 1 && resolution <= 6) {
        mode.width = kSizes[resolution - 1][0];
        mode.height = kSizes[resolution - 1][1];
    }
    if (frequency >= 1 && frequency <= 5) mode.frequency = kFrequencies[frequency - 1];
    return mode;
}

// Applied as the display-mode builtins apply a mode: the size becomes the
// window's requested size (a part not given keeps the window's), colour
// depth and refresh rate stay the desktop's, and the window side of the
// display reset takes it before the device opens on the window.
void ApplyStartDisplayMode() {
    const GameOptions& o = g_GameOptions;
    if (!o.change_display_mode) return;
    const StartDisplayMode mode = StartDisplayModeOf(o.colour_depth, o.resolution, o.frequency);
    platform::DisplayState& d = platform::Display_State();
    if (mode.width > 0 || mode.height > 0) {
        d.requested_width = mode.width > 0 ? mode.width : d.window_width;
        d.requested_height = mode.height > 0 ? mode.height : d.window_height;
    }
    platform::Display_ApplyWindowReset();
}

// "Init Graphics": the display mode the game options ask for, the device,
// then the textures of every background and sprite.
bool InitGraphics() {
    ApplyStartDisplayMode();
    Label("GR_D3D_Init()");
    // The second argument is the answer when no hook is set, so a run without a graphics device
    // still passes this step.
    if (!RunnerHook_Ask(g_DrawHooks.init_graphics, true)) return false;
    Label("Background_InitTextures()");
    Background_InitTextures();
    Label("Sprite_InitTextures()");
    RunnerHook_Call(g_DrawHooks.init_sprite_textures);
    return true;
}

// The game file made absolute against the working directory.
std::string AbsolutePath(const std::string& file) {
    std::error_code error;
    // The path is folded as text only, so the file need not exist and symbolic links are not
    // resolved: "games/../demo/a.dat" given in /srv becomes "/srv/demo/a.dat". On an error the
    // caller gets its own string back unchanged.
    std::filesystem::path path = std::filesystem::absolute(OS_GamePath(file), error);
    return error ? file : path.lexically_normal().string();
}

// The folder comes without a closing slash: "/opt/game/run" gives "/opt/game". A path without a
// slash gives an empty string, and so does a program directly in the root.
std::string ProgramFolder() {
    std::string program = GetProgramPath();
    size_t slash = program.find_last_of('/');
    return slash == std::string::npos ? std::string() : program.substr(0, slash);
}

// A fixed seed makes the std::rand sequence the same in every run. Otherwise the seed is the time
// in whole seconds on the usual platforms, so two starts within one second share it.
uint32_t CalendarSeed() {
    return g_StartupOptions.fixed_seed ? *g_StartupOptions.fixed_seed
                                       : static_cast<uint32_t>(std::time(nullptr));
}

} // namespace

// When the dialog is cancelled, *chosen keeps its old value; only the result tells the caller that
// nothing was picked.
bool AskForGameFile(std::string* chosen) {
    std::optional<std::string> file = OpenFileDialog();
    if (file) *chosen = *file;
    return file.has_value();
}

bool Runner_IsMainThread() {
    return t_isMainThread;
}

void Runner_ErrorHook(const char* message, uint32_t) {
    // The message goes in as an argument and not as the format, so a percent sign inside it is
    // printed and not interpreted.
    QbError("%s", message);
}

// Runs on every pass, so it has to put back what an earlier game changed as well as set up a fresh
// process. The allocation failure hook goes in first, so that a failure in one of the later steps
// is already reported through it.
bool Runner_InitSubsystems() {
    MemoryManager_SetAllocationFailureHook(Runner_ErrorHook);
    RunnerHook_Call(g_DrawHooks.index_embedded_images);
    Timing_Init();
    CRC32_Init();
    RunnerHook_Call(g_RunnerHooks.clear_input);
    TempDirectory_Find();
    RunnerHook_Call(g_DrawHooks.circle_precision_default);
    Code_Constant_Init();
    RunnerHook_Call(g_InputHooks.app_surface_switches);
    RunnerHook_Call(g_DrawHooks.particles_reset);

    // Stays false until Run_Start. This is what keeps Runner_MainLoop from running a frame when a
    // later start-up step fails.
    g_GameRunning = false;
    g_NewRoom = kRoomChangeNone;
    g_Paused = false;
    g_FrameCounter = 0;
    g_DrawingEnabled = true;
    // Runner_EndPass posts a quit at the end of each pass. Without this reset, one still pending
    // could reach the next game, whose messages are first pumped a few lines below.
    platform::Window_ResetQuit();
    RunnerHook_Call(g_InputHooks.reset_run_variables);

    Variable_BuiltIn_Init();
    Path_FreeAll();
    RunnerHook_Call(g_InputHooks.high_score_init);
    Step_Reset();
    RunnerHook_Call(g_DrawHooks.camera_builtins);
    platform::Window_PumpMessages();
    return true;
}

// Carries the pass from reading the game file to a started game, and stops at the first step that
// reports failure. The labels are printed before the step they name, so the last one in the log
// shows how far a failed start came; a few of them have no step of their own.
bool Runner_Init() {
    Label("Create Error Form");
    MemoryManager_EnablePools();
    g_LoaderConsole->Output(
        "\n***************************************\n*     Quenby Games Runner v%d.%d(%d)[r%d]    *\n"
        "***************************************\t \n",
        kVersionMajor, kVersionMinor, kVersionRelease, kVersionBuild);
    MemoryManager_CreateMutex();
    t_isMainThread = true;
    RunnerLoadGame();

    Label("Get Resolution");
    Code_Load();

    Label("Create Window");
    if (!CreateMainWindow()) {
        g_ExitCode = 1;
        return false;
    }

    Label("Init Graphics");
    if (!InitGraphics()) return false;

    Label("IO Init");
    RunnerHook_Call(g_InputHooks.init);
    RunnerHook_Call(g_ServiceHooks.files_start);
    Label("Process Messages");
    platform::Window_PumpMessages();
    Label("Splash!");
    Splash_Show();
    Label("Start Frame");
    RunnerHook_Call(g_DrawHooks.start_frame);
    Label("Part Create Textures");
    RunnerHook_Call(g_DrawHooks.create_particle_textures);
    Label("Debug Init Remote Interface");
    Label("VM Init");
    // Either source is enough to turn tracing on. The flag is assigned on every pass, so a game
    // with neither turns off what an earlier one had on.
    g_VMTrace = g_CommandLine.trace || g_GameOptions.trace;
    VM_Init();
    Label("Create Score Form");
    Label("Create Load Form");
    Label("Do The Work");
    return Runner_DoTheWork();
}

// Reads the chunks, prepares the result and starts the game, in that order, since each step works
// on what the one before it built. Both failure paths set exit code 1 and return before Run_Start,
// so no game code is started on half-loaded data.
bool Runner_DoTheWork() {
    std::srand(CalendarSeed());
    CRC32_Init();
    if (!LoadGameData()) {
        g_DebugConsole->Output("Failed to load the game\n");
        g_ExitCode = 1;
        return false;
    }
    Label("PrepareGame()");
    if (!PrepareGame()) {
        g_ExitCode = 1;
        return false;
    }
    RunnerHook_Call(g_DrawHooks.warm_up);
    Label("Run_Start");
    Run_Start();
    RunnerHook_Call(g_AudioHooks.post_system_status);
    return true;
}

void Run_Start() {
    if (!g_GameRunning) {
        // Raised before StartGame, so code that runs inside it already sees a running game. If the
        // game was running on entry, StartGame is skipped and the call only lifts the pause and
        // enters the main loop state again.
        g_GameRunning = true;
        StartGame();
    }
    g_GameRunning = true;
    g_Paused = false;
    Run_EnterMainLoop();
    if (g_GeneralHeader.debug_flag == 0) {
        const CommandLineSwitches& s = g_CommandLine;
        // A null name and an interval of 0 stand for a run without a profile dump. The name points
        // into g_CommandLine, so it holds only as long as that string is left unchanged.
        RunnerHook_Call(g_DebugHooks.profiler_start, s.profile_dump ? s.profile_dump_file.c_str() : nullptr,
                        s.profile_dump ? s.profile_dump_interval : 0);
    }
}

// Registers the builtin functions family by family. The Runner's own families and those of ds are
// called directly; the others go through g_BuiltinFamilies, which must be filled before this runs.
// Each label is printed ahead of its group, but a group can hold more than its label says:
// "Shaders.." also covers vertex formats, steam and push notifications, so a stop after that label
// may lie in any of the four.
void InitZALFunctions() {
    const BuiltinFamilyHooks& f = g_BuiltinFamilies;
    Label("HighScore..");
    RunnerHook_Call(f.high_score_load);
    Label("Game..");
    InitGameFunctions();
    Label("Math..");
    InitMathFunctions();
    InitRandomFunctions();
    InitStringFunctions();
    InitArrayFunctions();
    Label("Graphic..");
    RunnerHook_Call(f.graphic);
    RunnerHook_Call(f.text);
    Label("Action..");
    RunnerHook_Call(f.action);
    Label("File..");
    RunnerHook_Call(f.file);
    InitCommandLineFunctions();
    Label("Resource..");
    InitResourceFunctions();
    Label("Interaction..");
    RunnerHook_Call(f.interaction);
    Label("3D..");
    RunnerHook_Call(f.three_d);
    Label("Particle..");
    RunnerHook_Call(f.particle);
    Label("Misc..");
    Function_Misc_Init();
    Label("DS..");
    InitDSFunctions();
    Label("Sound..");
    RunnerHook_Call(f.sound);
    Label("Physics..");
    RunnerHook_Call(f.physics);
    Label("Gamepad..");
    RunnerHook_Call(f.gamepad);
    Label("Buffers..");
    RunnerHook_Call(f.buffers);
    RunnerHook_Call(f.vertex_buffers);
    Label("Networking..");
    RunnerHook_Call(f.networking);
    Label("Shaders..");
    RunnerHook_Call(f.shaders);
    RunnerHook_Call(f.vertex_formats);
    RunnerHook_Call(f.steam);
    RunnerHook_Call(f.push_notifications);
    Label("Quenby..");
    RunnerHook_Call(f.platform);
    RunnerHook_Call(f.live_tiles);
    RunnerHook_Call(f.layers);
    Label("Fini");
}

bool Runner_StartPass() {
    g_RestartRequested = false;
    std::string default_game = GameData_DefaultFileName();
    // Set before the command line is parsed, so a game named there takes the place of the default.
    if (!default_game.empty()) g_GameFileName = default_game;

    Runner_ParseCommandLine(g_ProcessCommandLine);
    if (g_Headless) Runner_InstallHeadlessCrashFilter();
    if (!g_GameFileName.empty()) {
        // Made absolute before the working directory is set from it: a relative name would mean
        // another file once the directory has changed.
        g_GameFileName = AbsolutePath(g_GameFileName);
        WorkingDirectory_Init(g_GameFileName);
    }

    Runner_Wire();
    // "-debug" takes the physics library's assertions as "Debug" in
    // "options.ini" does.
    if (g_CommandLine.debug_mode) RunnerHook_Call(g_GameOptionsHooks.install_physics_assert_handler);
    // Runs after Runner_Wire, so it can add to or replace the hooks set there, and before the
    // subsystems start, which already call many of them.
    if (g_StartupOptions.after_install != nullptr) g_StartupOptions.after_install();

    Runner_InitSubsystems();
    return Runner_Init();
}

void Runner_RunOnePass() {
    RunnerHook_Call(g_InputHooks.save_previous_key_state);
    Runner_Frame();
    // Pumped after the frame, so a quit that arrives here ends the main loop before another frame
    // begins.
    platform::Window_PumpMessages();
}

void Runner_MainLoop() {
    while (g_GameRunning)
        Runner_RunOnePass();
}

// The order matters. The game end and the end hooks run while the game's data still exists; the
// profiler, for one, is dumped before Runner_Shutdown frees it. Runner_Relaunch must come before
// Runner_ResetRun, which clears the save area, launcher folder and id counters unless the restart
// flag is already set.
bool Runner_EndPass() {
    Runner_GameEnd();
    Runner_EndHooks();
    platform::Window_PostQuit();
    Runner_Shutdown();
    Runner_Relaunch();
    Runner_ResetRun();
    return g_RestartRequested;
}

void Runner_InstallProcessHooks() {
    t_isMainThread = true;
    platform::Window_SetMainThread();
    g_RunnerHooks.pump_messages = PumpMessages;
    g_RunnerHooks.post_quit = PostQuit;
    g_RunnerHooks.game_string = [](uint32_t index, const char** text) {
        // Reads g_GameData.image at each call and captures nothing, so the one hook serves
        // whichever game the current pass has loaded.
        return StringTable_Lookup(g_GameData.image, index, text);
    };
    // Listeners are added to a list, unlike the hooks above, which are simply overwritten. The
    // flag keeps a second call in the same process from adding DS_SetRuntimeChecks twice.
    static bool listening = false;
    if (!listening) Runner_AddReleaseModeListener(DS_SetRuntimeChecks);
    listening = true;
}

int Runner_Main(int argc, char** argv) {
    // Cleared once for the process and not per pass, so a 1 left by a failed start stays through
    // later passes until something else writes the code.
    g_ExitCode = 0;
    Runner_InstallProcessHooks();
    // An aborting error report ends the process right after the report.
    Error_SetAbortHandler(Error_EndRunAtOnce);
    platform::Window_InstallQuitSignals();
    g_ProcessCommandLine.assign(argv, argv + argc);
    // Done once, ahead of the first pass, so it is finished before any game file is looked for.
    Runner_UnflattenFiles(ProgramFolder());
    do {
        Runner_StartPass();
        Runner_MainLoop();
    } while (Runner_EndPass());
    // Each pass destroys its own window in Runner_Shutdown; the window layer itself is closed only
    // here, after the last pass.
    platform::Window_Shutdown();
    return g_ExitCode;
}
