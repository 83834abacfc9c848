#include "engine/wiring/engine_wiring.h"

#include "engine/actions/action_builtins.h"
#include "engine/audio/audio_install.h"
#include "engine/audio/sound/buffer_sounds.h"
#include "engine/debug/debug_install.h"
#include "engine/debug/debugger/debugger_install.h"
#include "engine/gfx/gfx_install.h"
#include "engine/input/gestures/gesture_events.h"
#include "engine/input/gestures/gesture_settings.h"
#include "engine/input/input_install.h"
#include "engine/input/scores/score_counters.h"
#include "engine/input/state/input_state.h"
#include "engine/input/window/coordinates.h"
#include "engine/input/window/window_ops.h"
#include "engine/io/buffers/buffer_table.h"
#include "engine/io/io_install.h"
#include "engine/io/json/json_value.h"
#include "engine/io/saved_games/saved_game_sections.h"
#include "engine/layers/cameras/camera_manager.h"
#include "engine/layers/drawing/draw_hooks.h"
#include "engine/layers/drawing/draw_pipeline.h"
#include "engine/layers/layers_install.h"
#include "engine/layers/room_layers/layer_save.h"
#include "engine/particles/particles_install.h"
#include "engine/physics/physics_install.h"
#include "engine/runner/async/async_requests.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/builtin_vars/builtin_vars.h"
#include "engine/script/array/array_storage.h"
#include "engine/script/builtins/compiler_support.h"
#include "engine/script/script_install.h"
#include "engine/services/device_input/device_input_builtins.h"
#include "engine/services/platform_builtins.h"
#include "engine/services/services_install.h"
#include "engine/sprites/builtins/graphic_builtins.h"
#include "engine/sprites/skeleton/skeleton_instance.h"
#include "engine/sprites/sprites_install.h"
#include "engine/text/text_install.h"
#include "engine/wiring/graphics_library.h"

void Engine_InstallSubsystems() {
    Async_Install();
    Script_Install();
    g_JsonObjectHooks.for_each_property = JS_ForEachOwnProperty;
    g_JsonObjectHooks.for_each_element = JS_ForEachElement;
    Gfx_Install();
    Sprites_Install();
    Text_Install();
    Layers_Install();
    // Particle systems stand on room layers: installed after the layers.
    Particles_Install();
    Input_Install();
    Audio_Install();
    Io_Install();
    Services_Install();
    Physics_Install();
    Debugger_Install();
    Debug_Install();
    GraphicsLibrary_Install();
    g_BuiltinFamilies.action = InitActionFunctions;
    // The screen builtins save the part of the window the picture is shown in.
    g_GraphicWindowHooks.app_surface_rect = Window_GetAppSurfaceRect;
    // The draw pipeline reads the window's colour and the mouse from input.
    g_LayerDrawHooks.window_colour = Window_ClearColour;
    g_LayerDrawHooks.mouse_window_x = IO_GetMouseWindowX;
    g_LayerDrawHooks.mouse_window_y = IO_GetMouseWindowY;
    // Gestures measure in inches of the display and report GUI positions.
    g_GestureDisplayHooks.dpi = Display_GetDPI;
    g_GestureDisplayHooks.to_gui = Display_ToGUI;
    // event_data: the map of the skeleton animation event or of the gesture
    // event being delivered.
    g_InstanceVariableHooks.event_data_map = [] {
        const int32_t skeleton = Skeleton_EventDataMap();
        return skeleton >= 0 ? skeleton : Gesture_EventDataMap();
    };
    // Saved games carry the cameras, each room's layers ...
    SavedGameHooks& saves = g_SavedGameHooks;
    saves.cameras = {CCameraManager::Serialise, CCameraManager::Deserialise, CCameraManager::ApplyStaged,
                     CCameraManager::DiscardStaged};
    saves.write_layers = LayerSave_Write;
    saves.read_layers = LayerSave_Read;
    saves.apply_layers = LayerSave_Apply;
    saves.discard_layers = LayerSave_Discard;
    saves.size_app_surface = Draw_UpdateAppSurfaceSize;
    // ... and the score, lives and health with their display settings.
    saves.scores = Scores_Get;
    saves.restore_scores = Scores_Restore;
    // Buffer sounds read the bytes of the game's buffers and hold them.
    g_AudioSourceBuffers.bytes = Buffer_UsedBytes;
    g_AudioSourceBuffers.hold = Buffer_Hold;
    // Recorders hand their samples to the game in new buffers.
    g_AudioSourceBuffers.create = Buffer_CreateInUse;
}
