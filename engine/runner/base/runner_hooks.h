// The calls through which the start-up, the frame, the step and the shut-down
// reach subsystems that build on the Runner (drawing, input, audio, files,
// platform services, debugging). Each subsystem fills in
// its table when it starts; an entry left empty does nothing, and one that
// answers gives the stated default. Call sites go through RunnerHook_Call so
// that each stand-in stays one line.
#pragma once

#include <cstdint>
#include <vector>

class CInstance;
class IniFile;

// Drawing: the graphics device, sprites, particles and the draw pipeline.
struct DrawHooks {
    // Core start: the program's embedded image table indexed, circle
    // precision, camera builtins.
    void (*index_embedded_images)() = nullptr;
    void (*circle_precision_default)() = nullptr;
    void (*camera_builtins)() = nullptr;
    // The program's icon, from its embedded image table: RGBA rows from the
    // top; false when it cannot be made.
    bool (*program_icon)(std::vector<uint8_t>* rgba, int32_t* width, int32_t* height) = nullptr;
    bool (*init_graphics)() = nullptr; // the device on the window; empty: true
    // Every sprite's textures, once the device exists.
    void (*init_sprite_textures)() = nullptr;
    // Before the first frame: the drawing the first frames do most, once, out
    // of sight (see Draw_WarmUp).
    void (*warm_up)() = nullptr;
    void (*start_frame)() = nullptr;
    void (*end_frame)(bool present) = nullptr;
    void (*keep_window_size)() = nullptr;
    void (*apply_display_mode)() = nullptr;
    void (*apply_all_states)() = nullptr;
    void (*reset_states)() = nullptr;
    void (*draw_all)() = nullptr;
    void (*drawing_defaults)() = nullptr;
    void (*particles_update)() = nullptr;
    // A particle system whose depth was set during a step pass moves to the
    // layer of its new depth once the pass is over.
    void (*apply_particle_depth)(int32_t system) = nullptr;
    void (*create_particle_textures)() = nullptr;
    void (*particles_reset)() = nullptr;
    // Splash: the texture of "splash.png" or of the embedded image with its
    // size (false when it cannot be made), one cleared frame with that
    // texture fitted into the display (Splash_FitRect), and the texture's
    // release.
    bool (*splash_texture)(bool embedded, float* width, float* height) = nullptr;
    void (*splash_frame)(float image_width, float image_height) = nullptr;
    void (*splash_release)() = nullptr;
    void (*interpolation)(bool* saved, bool set) = nullptr;
    void (*free_particles)() = nullptr;
    void (*free_pending_sprite_loads)() = nullptr;
    void (*free_sprites)() = nullptr;
    void (*free_vertex_formats)() = nullptr;
    void (*free_textures)() = nullptr;
    void (*free_text_cache)() = nullptr;
    // Game restart: the text font and alignments back to their defaults.
    void (*text_reset)() = nullptr;
    void (*shutdown)() = nullptr;
};

// Input, gamepads, virtual keys and gestures.
struct InputHooks {
    // Core start: application-surface switches and the window table.
    void (*app_surface_switches)() = nullptr;
    void (*init)() = nullptr;
    void (*end)() = nullptr;
    void (*update)() = nullptr;
    void (*save_previous_key_state)() = nullptr;
    void (*draw_virtual_keys)() = nullptr;
    void (*announce_gamepads)() = nullptr;
    void (*free_gestures)() = nullptr;
    void (*load_virtual_buttons)(const IniFile& ini) = nullptr;
    // Window messages turned into input calls.
    void (*key_down)(int32_t key, int32_t modifiers, bool repeat) = nullptr;
    void (*key_up)(int32_t key, int32_t modifiers) = nullptr;
    void (*character)(uint32_t character) = nullptr;
    void (*mouse_move)(int32_t x, int32_t y) = nullptr;
    void (*mouse_down)(int32_t button, int32_t x, int32_t y) = nullptr;
    void (*mouse_up)(int32_t button, int32_t x, int32_t y) = nullptr;
    void (*mouse_wheel)(bool up, int32_t modifiers, int32_t x, int32_t y) = nullptr;
    void (*clear_held)() = nullptr;
    void (*devices_changed)() = nullptr;
    // Alt+Enter: full screen to the window or back, through the window's
    // state, which the display reset applies.
    void (*toggle_fullscreen)() = nullptr;
    // The legacy interaction state: score, lives and health with their
    // captions back to their start values (core start, end of a run); the
    // high-score table's defaults and its save at shut-down.
    void (*reset_run_variables)() = nullptr;
    void (*high_score_init)() = nullptr;
    void (*save_high_scores)() = nullptr;
};

// Audio.
struct AudioHooks {
    void (*update)() = nullptr;
    void (*stop_all)() = nullptr;
    void (*post_system_status)() = nullptr;
    void (*legacy_quit)() = nullptr;
    void (*free_legacy_sounds)() = nullptr;
    // The audio debug views, drawn by the debug overlay inside its drawing
    // state: the mixer's sources and the chosen sync group.
    void (*draw_source_debug)() = nullptr;
    void (*draw_sync_group_debug)() = nullptr;
};

// Files, buffers, networking, platform services and Steam.
struct ServiceHooks {
    // The file layer's start ("IO Init"): what writers killed in an earlier
    // run left in the save area is cleared away.
    void (*files_start)() = nullptr;
    // A game_load queued by a script, applied at the start of a step.
    void (*process_queued_load)() = nullptr;
    // Extensions finalised at game end; false when a function cannot be
    // located.
    bool (*extensions_finalise)() = nullptr;
    void (*network_step)() = nullptr;
    void (*steam_callbacks)() = nullptr;
    void (*platform_step)() = nullptr;
    void (*save_achievement_cache)() = nullptr;
    void (*network_free)() = nullptr;
    void (*steam_shutdown)() = nullptr;
    void (*files_close_all)() = nullptr;
    void (*buffers_free_all)() = nullptr;
    // Saved games: written at once, loaded at the start of the next step.
    // A null file name is only reported.
    void (*game_save)(const char* file) = nullptr;
    void (*game_load)(const char* file) = nullptr;
    void (*game_save_buffer)(int32_t buffer) = nullptr;
    void (*game_load_buffer)(int32_t buffer) = nullptr;
};

// The builtin families, registered by InitZALFunctions in this order, each
// by its owner.
struct BuiltinFamilyHooks {
    void (*high_score_load)() = nullptr; // not a family: the score table read
    void (*graphic)() = nullptr;
    void (*text)() = nullptr; // the text builtins of the graphic family
    void (*action)() = nullptr;
    void (*file)() = nullptr;
    void (*interaction)() = nullptr;
    void (*three_d)() = nullptr;
    void (*particle)() = nullptr;
    void (*sound)() = nullptr;
    void (*physics)() = nullptr;
    void (*gamepad)() = nullptr;
    void (*buffers)() = nullptr;
    void (*vertex_buffers)() = nullptr;
    void (*networking)() = nullptr;
    void (*shaders)() = nullptr;
    void (*vertex_formats)() = nullptr;
    void (*steam)() = nullptr;
    void (*push_notifications)() = nullptr;
    void (*platform)() = nullptr;
    void (*live_tiles)() = nullptr;
    void (*layers)() = nullptr;
};

// Profiler, debug overlay and debugger.
constexpr int32_t kDebuggerSurfaceEventKind = 4;
struct DebugHooks {
    void (*profiler_begin_frame)() = nullptr;
    void (*profiler_end_frame)() = nullptr;
    // Around the whole step, only while the profiler is active.
    void (*profiler_begin_step)() = nullptr;
    void (*profiler_end_step)() = nullptr;
    // True for a frame being profiled: scopes are opened only then.
    bool (*profiler_active)() = nullptr;
    // The profiler's own bookkeeping time in the current frame (microseconds).
    int64_t (*profiler_idle_time)() = nullptr;
    void (*profiler_scope_begin)(int32_t kind, int32_t id) = nullptr;
    void (*profiler_scope_end)() = nullptr;
    void (*profiler_start)(const char* file, int32_t interval) = nullptr;
    void (*profiler_dump)() = nullptr;
    void (*profiler_free)() = nullptr;
    void (*timing_bar_begin)(uint32_t colour, const char* name) = nullptr;
    void (*timing_bar_end)() = nullptr;
    // Microseconds the frame's drawing spent waiting on the device (the room
    // clears), added to the frame's draw-wait time.
    void (*draw_wait_add)(int64_t microseconds) = nullptr;
    void (*debugger_update)() = nullptr;
    void (*debugger_rearm)() = nullptr;
    // An entry of the debugger's event log (kind 1 dialogs and messages, 2
    // room switches, restarts, loads and saves, 4 surfaces and textures).
    void (*debugger_log_event)(int32_t kind, const char* text) = nullptr;
    // Closes the debug server and forgets the debugger's state (shut-down).
    void (*debugger_free)() = nullptr;
    // A debugger client is logged in; the debugger's thread serves it while
    // a modal dialog holds the main thread.
    bool (*debugger_connected)() = nullptr;
    void (*debugger_thread_start)() = nullptr;
    void (*debugger_thread_stop)() = nullptr;
    // The display frame's begin (the timing markers start again) and end
    // (the debug overlay drawn over the frame before the batch goes out).
    void (*overlay_frame_begin)() = nullptr;
    void (*overlay_draw)() = nullptr;
    void (*overlay_release)() = nullptr;
    // The overlay's text (its own font, outlined) and filled rectangles in
    // window pixels, for views other subsystems draw over the frame; the text
    // is drawn as given. Both texts answer their width in pixels.
    float (*overlay_text_outlined)(float x, float y, uint32_t outline, uint32_t colour,
                                   const char* text) = nullptr;
    void (*overlay_rect)(float x, float y, float w, float h, uint32_t colour) = nullptr;
    float (*overlay_text_width)(const char* text) = nullptr;
};

extern DrawHooks g_DrawHooks;
extern InputHooks g_InputHooks;
extern AudioHooks g_AudioHooks;
extern ServiceHooks g_ServiceHooks;
extern DebugHooks g_DebugHooks;
extern BuiltinFamilyHooks g_BuiltinFamilies;

// Calls the hook when it is set.
template <typename... Params, typename... Args>
inline void RunnerHook_Call(void (*hook)(Params...), Args&&... args) {
    if (hook != nullptr) hook(static_cast<Args&&>(args)...);
}

// The hook's answer, or the fallback when it is not set.
template <typename R, typename... Params, typename... Args>
inline R RunnerHook_Ask(R (*hook)(Params...), R fallback, Args&&... args) {
    return hook != nullptr ? hook(static_cast<Args&&>(args)...) : fallback;
}

// Empties every table (tests).
void RunnerHooks_Reset();
