#include "engine/gfx/gfx_install.h"

#include <algorithm>

#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/gfx/base/draw_state.h"
#include "engine/gfx/builtins/gpu_builtins.h"
#include "engine/gfx/device/embedded_images.h"
#include "engine/gfx/device/gpu_device.h"
#include "engine/gfx/device/gpu_state.h"
#include "engine/gfx/device/vertex_batch.h"
#include "engine/gfx/device/vertex_format.h"
#include "engine/gfx/draw/primitives.h"
#include "engine/gfx/frame/display.h"
#include "engine/gfx/frame/graphics.h"
#include "engine/gfx/legacy3d/legacy3d_builtins.h"
#include "engine/gfx/lights/lights.h"
#include "engine/gfx/shaders/shaders.h"
#include "engine/gfx/surfaces/surfaces.h"
#include "engine/gfx/textures/texture_pixels.h"
#include "engine/gfx/textures/texture_table.h"
#include "engine/gfx/vertex/vertex_buffers.h"
#include "engine/gfx/view/matrices.h"
#include "engine/runner/base/game_vars.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/builtin_vars/builtin_vars.h"
#include "engine/runner/builtins/misc_functions.h"
#include "engine/runner/data/chunk_dispatch.h"
#include "engine/runner/data/data_format.h"
#include "engine/runner/data/game_data.h"
#include "engine/runner/data/general_header.h"
#include "engine/runner/host/screen_save.h"
#include "engine/runner/motion/mp_grid_table.h"
#include "engine/runner/paths/path.h"
#include "engine/runner/rooms/room_switch.h"

namespace {

bool InitGraphics() {
    const GeneralHeader& header = g_GeneralHeader;
    const int32_t width = header.window_width > 0 ? header.window_width : 640;
    const int32_t height = header.window_height > 0 ? header.window_height : 480;
    // Without a device the run ends at once with exit code 1 (the reason is
    // already printed).
    if (GR_D3D_Init(width, height, header.option_flags)) return true;
    g_ExitCode = 1;
    return false;
}

void StartFrame() {
    GR_StartFrame();
}

void EndFrame(bool present) {
    GR_EndFrame(present);
}

void ApplyDisplayMode() {
    GR_Display_ApplyMode();
}

// The snapshot command wants the screen blue first (it swaps to RGBA).
bool ReadScreen(std::vector<uint8_t>* pixels, int32_t* width, int32_t* height) {
    *width = Display_GetScreenWidth();
    *height = Display_GetScreenHeight();
    *pixels = GR_Screen_ReadPixels(0, 0, *width, *height);
    for (size_t i = 0; i + 3 < pixels->size(); i += 4)
        std::swap((*pixels)[i], (*pixels)[i + 2]);
    return !pixels->empty();
}

ChunkResult LoadShaders(DataImage& image, const Chunk& chunk, std::string* error) {
    return ChunkResult_From(Shader_LoadChunk(image, chunk, error), *error);
}

// Formats are freed at shut-down; their ids go on counting until the run
// ends.
void FreeVertexFormats() {
    GR_Batch_Flush();
    VertexFormat_ResetBuilder();
    VertexFormat_FreeAll();
}

// Shaders, vertex buffers and formats go before the device that holds their
// GPU objects; lights, models and format ids start again with the next run.
void Shutdown() {
    Shader_FreeAll();
    VertexBuffer_FreeAll();
    VertexFormat_ResetBuilder();
    VertexFormat_ResetIds();
    Light_Reset();
    Legacy3D_Reset();
    GR_Shutdown();
}

} // namespace

void Gfx_Install() {
    g_ResourceCountHooks.surfaces = GR_Surface_Count;
    DrawHooks& d = g_DrawHooks;
    d.index_embedded_images = [] { EmbeddedImages_Init(EmbeddedImages_ProgramTable()); };
    d.circle_precision_default = GR_Draw_ResetCirclePrecision;
    d.init_graphics = InitGraphics;
    d.start_frame = StartFrame;
    d.end_frame = EndFrame;
    d.keep_window_size = GR_KeepWindowSize;
    d.apply_display_mode = ApplyDisplayMode;
    d.apply_all_states = GPUState_ApplyAll;
    d.reset_states = GPUState_Reset;
    d.drawing_defaults = GR_Draw_ResetState;
    d.free_textures = GR_Texture_Shutdown;
    d.shutdown = Shutdown;
    d.free_vertex_formats = FreeVertexFormats;
    g_BuiltinFamilies.three_d = Init3DFunctions;
    g_BuiltinFamilies.shaders = InitShaderFunctions;
    // A clear drawn over a smaller viewport selects no shader for its own
    // drawing, then the one applied before again, applying each.
    g_ClearShaderHooks.select_none = []() -> void* {
        CShader* applied = Shader_Applied();
        Shader_SetWanted(nullptr);
        if (Shader_Pending()) Shader_ApplyPending();
        return applied;
    };
    g_ClearShaderHooks.select_again = [](void* shader) {
        Shader_SetWanted(static_cast<CShader*>(shader));
        if (Shader_Pending()) Shader_ApplyPending();
    };
    g_BuiltinFamilies.vertex_formats = InitVertexFormatFunctions;
    g_BuiltinFamilies.vertex_buffers = InitVertexBufferFunctions;
    ChunkDispatch_SetLoader(data_format::kTagSHDR, LoadShaders);
    g_GameDataHooks.reset_graphics = [] {
        Shader_FreeAll();
        TextureGroups_Clear();
        EmbeddedImages_Clear();
    };
    g_ScreenSaveHooks.read_screen = ReadScreen;
    // The splash shows with interpolation on and gives the setting back.
    d.interpolation = [](bool* saved, bool set) {
        *saved = g_GpuFlags.interpolation[0];
        GR_SetTextureInterpolation(set);
    };
    // Paths and motion grids are drawn with the drawing state's colour and
    // depth.
    g_PathDrawHooks.line_strip = [](const PathDrawVertex* vertices, int32_t count) {
        GR_Draw_PrimitiveBegin(kPrimLineStrip, -1);
        for (int32_t i = 0; i < count; ++i)
            GR_Primitive_AddVertex(vertices[i].x, vertices[i].y);
        GR_Primitive_End();
    };
    g_MotionGridDrawHooks.rectangle_colour = GR_Draw_RectangleColour;
    // View variables written by scripts make the next sprite draw find the
    // visible area again; display_aa reads the device's multisample levels.
    g_GameVariableHooks.mark_cull_bounds_dirty = GR_MarkCullBoundsDirty;
    g_InstanceVariableHooks.display_aa = [] { return int32_t(GpuDevice_MultisampleSupport()); };
    // A game starts with its default draw colour and the display's
    // interpolation.
    g_RoomSwitchHooks.set_draw_colour = GR_Draw_SetColour;
    g_RoomSwitchHooks.reset_interpolation = [] { GR_SetTextureInterpolation(g_Display.interpolate_pixels); };
    TexturePages_Install();
}
