// The graphic family through the builtin table on the graphics device:
// colours, the drawing state, primitives against a golden picture, surfaces
// (sizes, the target stack, copies, pixels and saves), texture coordinates
// and settings, the screen save and the display's timing settings.
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/object/instance.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/error_report.h"
#include "engine/core/system/qb_error.h"
#include "engine/core/system/timing.h"
#include "engine/core/value/value_array.h"
#include "engine/gfx/textures/texture_table.h"
#include "engine/runner/base/frame_state.h"
#include "engine/sprites/builtins/graphic_builtins.h"
#include "engine/sprites/images/image_decode.h"
#include "engine/sprites/sprite/draw_switches.h"
#include "engine/sprites/sprite/sprite.h"
#include "engine/sprites/sprite/sprite_runtime.h"
#include "engine/sprites/sprite/sprite_table.h"
#include "platform/display_state.h"
#include "tests/gfx/support/gfx_test.h"
#include "tests/runner/support/builtin_call.h"
#include "tests/sprites/support/builtin_values.h"
#include "tests/support/golden_image.h"

namespace {

using test_support::CallArray;
using test_support::CallBuiltin;
using test_support::CallNumber;
using test_support::Real;
using test_support::Text;

// Save-area files kept in memory for the test.
std::map<std::string, std::string> s_files;
// Messages handed to the QbError handler that SetUp installs. They are kept in order, so tests can
// check both their text and how many arrived.
std::vector<std::string> s_fatal;

class GraphicBuiltinsTest : public GfxTest {
  protected:
    void SetUp() override {
        GfxTest::SetUp();
        // A static local is initialised once per process, so the names are registered by the first
        // test's SetUp and later tests reuse the table.
        static const bool registered = [] {
            InitGraphicFunctions();
            return true;
        }();
        (void)registered;
        // The whole hook structure is copied before one member is replaced, so TearDown can
        // restore it with a single assignment.
        m_hooks = g_RunnerHooks;
        // Returning true tells the caller that the write succeeded. A second save under the same
        // name replaces the first.
        g_RunnerHooks.write_save_file = [](const std::string& name, const std::string& data) {
            s_files[name] = data;
            return true;
        };
        // Both containers live at file scope and outlast a single test. Checks such as "no file
        // was written" or "exactly one fatal message" hold only from an empty start.
        s_files.clear();
        s_fatal.clear();
        m_previous = QbError_SetHandler([](const char* message) { s_fatal.push_back(message); });
        // Reported() looks at the last message, so one left by an earlier test could satisfy a
        // check here.
        Error_SetLastMessage("");
        Error_ClearAborting();
    }
    void TearDown() override {
        // The handler and hooks go back before the base class tears down, in the reverse of the
        // order in which SetUp installed them.
        QbError_SetHandler(m_previous);
        g_RunnerHooks = m_hooks;
        GfxTest::TearDown();
    }
    // Looks for a substring, so any text the error report puts around the message does not matter.
    // The message stays until it is replaced, so a test that checks several calls in a row has to
    // clear it in between.
    static bool Reported(const char* message) {
        return Error_LastMessage().find(message) != std::string::npos;
    }

    // A saved PNG decoded; empty when it was not written or does not decode.
    static std::vector<uint8_t> SavedPng(const std::string& name, int32_t* w, int32_t* h) {
        std::vector<uint8_t> rgba;
        *w = *h = -1;
        // find() is used because operator[] would insert an empty entry, and that would upset the
        // tests that check a file is absent.
        const auto it = s_files.find(name);
        if (it == s_files.end()) return rgba;
        ReadPNG(reinterpret_cast<const uint8_t*>(it->second.data()), it->second.size(), false, &rgba, w, h);
        return rgba;
    }

    // A w x h surface cleared to the colour.
    static int32_t FilledSurface(int32_t w, int32_t h, uint32_t colour, float alpha = 1.0f) {
        // The surface is created through the builtin, but cleared through the graphics calls
        // directly. The target is reset before returning, so callers start with the target stack
        // as it was.
        const int32_t id = int32_t(CallNumber("surface_create", {Real(w), Real(h)}));
        GR_Surface_SetTargetExt(0, id);
        GR_Draw_ClearAlpha(colour, alpha);
        GR_Surface_ResetTarget();
        return id;
    }

    // State from before SetUp, needed by TearDown.
    RunnerHooks m_hooks;
    QbErrorHandler m_previous = nullptr;
};

// The family's names by their declared argument count, as the argument lists
// of the drawing, image, surface, texture, screen and display tables give
// them.
struct CountGroup {
    // The declared argument count that each name in the group must report.
    int32_t count;
    // Names separated by blanks. Adjacent literals are joined without a separator, so each one
    // that is followed by another must end in a space, or two names would fuse into one that is
    // not registered.
    const char* names;
};
// Both spellings of an alias are listed, since each is looked up by its own name.
const CountGroup kCountGroups[] = {
    {0, "draw_primitive_end draw_get_alpha draw_get_colour draw_get_color draw_get_alpha_test "
        "draw_get_alpha_test_ref_value draw_get_circle_precision draw_get_swf_aa_level "
        "draw_get_enable_skeleton_blendmodes draw_self surface_reset_target surface_get_target "
        "surface_get_depth_disable display_get_width display_get_height display_get_colordepth "
        "display_get_frequency display_get_orientation display_mouse_get_x display_mouse_get_y "
        "display_get_sleep_margin display_get_timing_method display_get_windows_vertex_buffer_method "
        "display_get_windows_alternate_sync"},
    {1, "draw_clear draw_primitive_begin draw_set_alpha draw_set_colour draw_set_color draw_set_alpha_test "
        "draw_set_alpha_test_ref_value draw_set_blend_mode draw_set_circle_precision draw_enable_drawevent "
        "shader_enable_corner_id draw_enable_swf_aa draw_set_swf_aa_level draw_enable_skeleton_blendmodes "
        "colour_get_red color_get_red colour_get_green color_get_green colour_get_blue color_get_blue "
        "colour_get_hue color_get_hue colour_get_saturation color_get_saturation colour_get_value "
        "color_get_value texture_get_uvs surface_exists surface_free surface_get_width surface_get_height "
        "surface_get_texture surface_set_target surface_get_target_ext surface_depth_disable texture_exists "
        "texture_get_width texture_get_height texture_preload texture_set_blending texture_set_interpolation "
        "texture_set_repeat texture_global_scale screen_save display_set_colordepth display_set_frequency "
        "display_set_sleep_margin display_set_timing_method display_set_ui_visibility "
        "display_set_windows_vertex_buffer_method display_set_windows_alternate_sync"},
    {2, "draw_point draw_clear_alpha draw_primitive_begin_texture draw_vertex draw_set_blend_mode_ext "
        "draw_getpixel_ext draw_getpixel sprite_get_texture sprite_get_uvs surface_create "
        "surface_set_target_ext surface_save texture_set_priority texture_set_interpolation_ext "
        "texture_set_repeat_ext display_mouse_set display_set_size display_reset"},
    {3, "draw_point_colour draw_point_color make_colour_rgb make_colour make_color_rgb make_color "
        "make_colour_hsv make_color_hsv merge_colour merge_color draw_surface draw_surface_tiled "
        "surface_create_special surface_create_ext surface_resize surface_getpixel_ext surface_getpixel"},
    {4, "draw_circle draw_line draw_path draw_vertex_colour draw_vertex_color draw_vertex_texture "
        "draw_set_colour_write_enable draw_set_color_write_enable draw_sprite draw_sprite_tiled surface_copy "
        "display_set_all display_test_all"},
    {5, "draw_arrow draw_button draw_ellipse draw_line_width draw_rectangle draw_roundrect "
        "draw_surface_stretched screen_save_part"},
    {6, "draw_circle_colour draw_circle_color draw_line_colour draw_line_color draw_vertex_texture_colour "
        "draw_vertex_texture_color draw_sprite_stretched surface_save_part"},
    {7, "draw_ellipse_colour draw_ellipse_color draw_line_width_colour draw_line_width_color "
        "draw_roundrect_ext draw_roundrect_colour draw_roundrect_color draw_triangle draw_surface_part "
        "draw_surface_stretched_ext draw_surface_tiled_ext"},
    {8,
     "draw_sprite_part draw_sprite_stretched_ext draw_sprite_tiled_ext draw_surface_ext surface_copy_part"},
    {9, "draw_rectangle_colour draw_rectangle_color draw_roundrect_colour_ext draw_roundrect_color_ext "
        "draw_sprite_ext collision_shape"},
    {10, "draw_triangle_colour draw_triangle_color"},
    {11, "draw_healthbar draw_sprite_pos draw_shape_string draw_surface_part_ext"},
    {12, "draw_sprite_part_ext draw_shape"},
    {15, "draw_surface_general"},
    {16, "draw_sprite_general"},
};

TEST_F(GraphicBuiltinsTest, EveryBuiltinIsRegisteredWithItsArgumentCount) {
    for (const CountGroup& group : kCountGroups) {
        std::istringstream names(group.names);
        // Extraction skips blanks and fails at the end of the string, which ends the loop.
        for (std::string name; names >> name;) {
            int32_t id = -1;
            // This one is an ASSERT because the id is used just below: without a match there is
            // nothing valid to ask about.
            ASSERT_TRUE(Function_FindBuiltin(name.c_str(), &id)) << name;
            const char* registered = nullptr;
            BuiltinFunction function = nullptr;
            // No group has a count of -2, so a count that the call leaves untouched cannot pass
            // the comparison.
            int32_t count = -2;
            Code_Function_GetInfo(id, &registered, &function, &count);
            EXPECT_EQ(count, group.count) << name;
            EXPECT_NE(function, nullptr) << name;
        }
    }
    // Aliases share their implementation.
    for (const auto& [a, b] : {std::pair{"draw_set_colour", "draw_set_color"},
                               {"make_colour_rgb", "make_color"},
                               {"merge_colour", "merge_color"}}) {
        // The lookups are not checked here, because these names are all in the table above and the
        // loop has already asserted that they exist.
        int32_t ia = -1, ib = -1;
        Function_FindBuiltin(a, &ia);
        Function_FindBuiltin(b, &ib);
        const char* name = nullptr;
        int32_t count = 0;
        BuiltinFunction fa = nullptr, fb = nullptr;
        Code_Function_GetInfo(ia, &name, &fa, &count);
        Code_Function_GetInfo(ib, &name, &fb, &count);
        // Comparing the function pointers shows that both names lead to the same code, which equal
        // argument counts alone would not.
        EXPECT_EQ(fa, fb) << a;
    }
}

TEST_F(GraphicBuiltinsTest, ColoursAreComputedAsScriptsExpect) {
    // The arguments are doubles, so a row can hold negative and out-of-range values just as a
    // script would pass them.
    struct Case {
        const char* name;
        std::vector<double> args;
        double expected;
    };
    // Red is the lowest byte of a colour and blue the third: 255 + 128 * 256 = 33023, and 16711680
    // is 0xFF0000, so its blue is 255. The value of 0x804020 is its largest part, 0x80 = 128.
    // Merging 0 and 255 half-way gives 127.5 per part, and the expected 0x80 shows that it rounds
    // up.
    const Case cases[] = {
        {"make_colour_rgb", {255, 128, 0}, 33023},
        {"make_color", {300, 0, 0}, 300},              // neither clamped nor masked
        {"make_colour_rgb", {-1, 0, 0}, 4294967295.0}, // read back unsigned
        {"colour_get_blue", {16711680}, 255},
        {"color_get_red", {-1}, 255}, // the bytes of the two's complement
        {"colour_get_green", {0x00AB00}, 0xAB},
        {"make_colour_hsv", {0, 255, 255}, 255},
        {"make_colour_hsv", {0, 300, -5}, 0}, // parts clamped before conversion
        {"colour_get_value", {0x804020}, 128},
        {"colour_get_saturation", {0xFFFFFF}, 0},
        {"merge_colour", {0x000000, 0xFFFFFF, 0.5}, 0x808080},
        {"merge_color", {0x0000FF, 0xFF0000, 0}, 0x0000FF},
    };
    for (const Case& c : cases) {
        std::vector<RValue> args;
        for (double a : c.args)
            args.push_back(Real(a));
        EXPECT_EQ(CallNumber(c.name, std::move(args)), c.expected) << c.name << " " << c.args[0];
    }
    // The hue passes through a colour with 8-bit parts and back, which can cost a step, so the
    // result may be off by 1.
    EXPECT_NEAR(
        CallNumber("colour_get_hue", {Real(CallNumber("make_colour_hsv", {Real(85), Real(255), Real(255)}))}),
        85, 1);
}

TEST_F(GraphicBuiltinsTest, DrawingStateReadsBackWithoutItsAlphaAndWithinItsRanges) {
    // 255 is pure red with no alpha bits. Alpha is set separately afterwards, and the colour must
    // still read back as 255.
    CallNumber("draw_set_colour", {Real(255)});
    CallNumber("draw_set_alpha", {Real(0.5)});
    EXPECT_EQ(CallNumber("draw_get_colour"), 255);
    // The tolerance leaves room for an alpha kept in 8 bits, where 0.5 comes back as 127/255 =
    // 0.498 or 128/255 = 0.502.
    EXPECT_NEAR(CallNumber("draw_get_alpha"), 0.5, 0.01);

    // The level is held within 0 to 1: 2 reads back as 1, and -1 as 0.
    CallNumber("draw_set_swf_aa_level", {Real(2)});
    EXPECT_EQ(CallNumber("draw_get_swf_aa_level"), 1);
    CallNumber("draw_set_swf_aa_level", {Real(-1)});
    EXPECT_EQ(CallNumber("draw_get_swf_aa_level"), 0);
    // The switches are global, so they are put back to their defaults before the next setting is
    // tried.
    g_DrawSwitches = DrawSwitches{};

    // The setter returns -1 although the setting takes effect, as the getter on the next line
    // shows.
    EXPECT_EQ(CallNumber("draw_enable_skeleton_blendmodes", {Real(1)}), -1);
    EXPECT_EQ(CallNumber("draw_get_enable_skeleton_blendmodes"), 1);
    g_DrawSwitches = DrawSwitches{};

    // The precision is not kept as given: 33 reads back as 32.
    CallNumber("draw_set_circle_precision", {Real(33)});
    EXPECT_EQ(CallNumber("draw_get_circle_precision"), 32);

    // The two factors land unchanged in two separate render states, the first argument in state 6
    // and the second in state 35.
    CallNumber("draw_set_blend_mode_ext", {Real(2), Real(4)});
    EXPECT_EQ(GPUState_GetRenderState(6), 2u);
    EXPECT_EQ(GPUState_GetRenderState(35), 4u);
    CallNumber("draw_set_colour_write_enable", {Real(1), Real(1), Real(0), Real(1)});
    // The four flags are packed as bits in argument order: 1 + 2 + 0 + 8 = 11, with the third one,
    // blue, left out.
    EXPECT_EQ(GPUState_GetRenderState(24), 11u);
    CallNumber("draw_set_alpha_test", {Real(1)});
    CallNumber("draw_set_alpha_test_ref_value", {Real(40)});
    EXPECT_EQ(CallNumber("draw_get_alpha_test"), 1);
    EXPECT_EQ(CallNumber("draw_get_alpha_test_ref_value"), 40);

    CallNumber("draw_enable_drawevent", {Real(0)});
    EXPECT_FALSE(g_DrawingEnabled);
    // Besides testing the way back, this leaves the global flag on for the tests that draw later.
    CallNumber("draw_enable_drawevent", {Real(1)});
    EXPECT_TRUE(g_DrawingEnabled);
}

TEST_F(GraphicBuiltinsTest, PrimitivesDrawAsTheGoldenShows) {
    // The clear colour has equal parts, and the pixel check at (1, 1) below relies on nothing
    // being drawn over that corner.
    CallNumber("draw_clear", {Real(0x282828)});
    // Yellow, as red is the low byte. It stays the current colour for the shapes that take no
    // colour of their own, up to the change to white below.
    CallNumber("draw_set_colour", {Real(0x00FFFF)});
    // Round rectangles: an outline argument above 0 draws the outline, 0 and
    // -1 fill.
    CallNumber("draw_roundrect_ext", {Real(2), Real(2), Real(20), Real(14), Real(6), Real(6), Real(0.5)});
    CallNumber("draw_roundrect_ext", {Real(23), Real(2), Real(41), Real(14), Real(6), Real(6), Real(0)});
    CallNumber("draw_roundrect_ext", {Real(44), Real(2), Real(62), Real(14), Real(6), Real(6), Real(-1)});
    CallNumber("draw_triangle_colour", {Real(2), Real(30), Real(20), Real(30), Real(11), Real(17),
                                        Real(0x0000FF), Real(0x00FF00), Real(0xFF0000), Real(0)});
    // The last argument is 1 here, which draws the outline in the current colour, while the
    // triangle before it was filled from its three corner colours.
    CallNumber("draw_triangle", {Real(23), Real(30), Real(41), Real(30), Real(32), Real(17), Real(1)});
    // Health bar at 50 %: the middle colour is the half-way merge of red and
    // green.
    CallNumber("draw_healthbar", {Real(44), Real(18), Real(62), Real(30), Real(50), Real(0x000000),
                                  Real(0x0000FF), Real(0x00FF00), Real(0), Real(1), Real(1)});
    CallNumber("draw_set_colour", {Real(0xFFFFFF)});
    // Three pixels wide around y = 36, so the pixel read back at (4, 36) lies on the line.
    CallNumber("draw_line_width", {Real(2), Real(36), Real(62), Real(36), Real(3)});
    CallNumber("draw_circle_colour", {Real(12), Real(42), Real(5), Real(0xFFFFFF), Real(0xFF0000), Real(0)});
    CallNumber("draw_rectangle_colour", {Real(24), Real(39), Real(40), Real(46), Real(0x0000FF),
                                         Real(0x00FF00), Real(0xFF0000), Real(0xFFFFFF), Real(0)});
    // The vertices have to come between begin and end. Three of them make one triangle, and the
    // last has half alpha, so the fill fades towards the top.
    CallNumber("draw_primitive_begin", {Real(4)}); // triangle list
    CallNumber("draw_vertex_colour", {Real(44), Real(46), Real(0x00FF00), Real(1)});
    CallNumber("draw_vertex_colour", {Real(62), Real(46), Real(0x00FF00), Real(1)});
    CallNumber("draw_vertex_colour", {Real(53), Real(39), Real(0xFFFFFF), Real(0.5)});
    CallNumber("draw_primitive_end");
    EXPECT_TRUE(MatchesGolden("tests/sprites/golden/graphic_primitives.png", Screen(), kWidth, kHeight));
    // Pixels under room positions of the 1:1 view; only the _ext form keeps alpha.
    EXPECT_EQ(CallNumber("draw_getpixel", {Real(4), Real(36)}), 0xFFFFFF);
    // Opaque white with its alpha is 0xFFFFFFFF. The unsigned literal keeps the expected value
    // positive when it is compared with a double.
    EXPECT_EQ(CallNumber("draw_getpixel_ext", {Real(4), Real(36)}), 0xFFFFFFFFu);
    EXPECT_EQ(CallNumber("draw_getpixel", {Real(1), Real(1)}), 0x282828);
    // A position left of the view reads as 0 and not as the clear colour.
    EXPECT_EQ(CallNumber("draw_getpixel", {Real(-3), Real(1)}), 0);
}

TEST_F(GraphicBuiltinsTest, SurfaceSizesAreCheckedAndTheAppSurfaceOnlyRecordsItsSize) {
    const int32_t id = FilledSurface(8, 8, 0);
    // A size to ask for and whether the resize must take it.
    struct Case {
        int32_t w, h;
        bool accepted;
    };
    // The rows cover a zero, one above the limit of 8192, a negative and a valid size. The valid
    // one comes last, so the surface is left at 16 x 12 for the checks after the loop.
    const Case cases[] = {{0, 10, false}, {8193, 10, false}, {10, -1, false}, {16, 12, true}};
    for (const Case& c : cases) {
        // Without this, the message from a refused row would still be there when the accepted row
        // checks that nothing was reported.
        Error_SetLastMessage("");
        const double r = CallNumber("surface_resize", {Real(id), Real(c.w), Real(c.h)});
        EXPECT_EQ(r == 1, c.accepted) << c.w << "x" << c.h;
        EXPECT_EQ(Reported("Invalid surface dimensions"), !c.accepted) << c.w << "x" << c.h;
    }
    EXPECT_EQ(CallNumber("surface_get_width", {Real(id)}), 16);
    EXPECT_EQ(CallNumber("surface_get_height", {Real(id)}), 12);

    // The largest size is accepted for the application surface, which only
    // records it.
    const int32_t app = FilledSurface(4, 4, 0);
    GR_Surface_SetApplicationSurface(app);
    // Clears the display state first, so the pending flag and requested size seen below can only
    // come from this resize.
    platform::Display_ResetState();
    EXPECT_EQ(CallNumber("surface_resize", {Real(app), Real(8192), Real(8192)}), 1);
    EXPECT_EQ(platform::Display_State().app_surface_requested_width, 8192);
    EXPECT_TRUE(platform::Display_State().app_surface_resize_pending);
    // The surface itself is still 4 wide: the request was noted but not carried out.
    EXPECT_EQ(GR_Surface_Get(app)->width, 4);
    // The application surface and the display state are global, so both are undone before the
    // remaining checks.
    GR_Surface_SetApplicationSurface(kApplicationSurfaceNone);
    platform::Display_ResetState();

    Error_SetLastMessage("");
    CallNumber("surface_resize", {Real(9999), Real(4), Real(4)});
    EXPECT_TRUE(Reported("Surface does not exist"));

    // A zero size at creation goes to the fatal handler, unlike a refused resize, which only
    // leaves a message. The count of exactly 1 below covers both: none of the resizes above added
    // an entry.
    CallNumber("surface_create", {Real(0), Real(4)});
    ASSERT_EQ(s_fatal.size(), 1u);
    EXPECT_EQ(s_fatal[0], "Can't create a surface with either a width or height of 0");
    EXPECT_EQ(CallNumber("surface_create_ext", {Text("x"), Real(4), Real(4)}), -1);
    EXPECT_TRUE(Reported("surface_create_ext() not supported"));
}

TEST_F(GraphicBuiltinsTest, ATargetCannotBeFreedAndAFreedSurfaceIsReported) {
    const int32_t id = FilledSurface(8, 8, 0);
    // Makes the surface the current target, which is what blocks the free that follows.
    EXPECT_EQ(CallNumber("surface_set_target", {Real(id)}), 1);
    EXPECT_EQ(CallNumber("surface_get_target"), id);
    CallNumber("surface_free", {Real(id)});
    EXPECT_TRUE(
        Reported("Surface in use via surface_set_target(). It can not be freed until it has been removed "
                 "from the surface stack."));
    // The refused free must leave the surface intact. The same call works once the target has been
    // reset.
    EXPECT_EQ(CallNumber("surface_exists", {Real(id)}), 1);
    EXPECT_EQ(CallNumber("surface_reset_target"), 1);
    CallNumber("surface_free", {Real(id)});
    EXPECT_EQ(CallNumber("surface_exists", {Real(id)}), 0);

    // A builtin that takes a surface id first, with its full argument count including that id.
    struct Use {
        const char* name;
        int argc;
    };
    for (const Use& u : {Use{"draw_surface_part", 7}, Use{"draw_surface_stretched", 5},
                         Use{"surface_getpixel", 3}, Use{"surface_save", 2}, Use{"surface_copy", 4}}) {
        // All rows expect the same text, so a message left by the previous row would hide a
        // builtin that reports nothing.
        Error_SetLastMessage("");
        std::vector<RValue> args = {Real(id)};
        // The first argument is the freed id and the rest are fillers: a file name for
        // surface_save, which needs a string, and 1 for the others.
        for (int i = 1; i < u.argc; ++i) {
            args.emplace_back();
            if (u.name == std::string("surface_save"))
                RValue_SetString(&args.back(), "f.png");
            else
                RValue_SetReal(&args.back(), 1);
        }
        // The result's kind differs between these builtins, so it is taken as a raw value and
        // freed here.
        RValue r = CallBuiltin(u.name, std::move(args));
        RValue_Free(&r);
        EXPECT_TRUE(Reported("Trying to use non-existing surface.")) << u.name;
    }
    // surface_save was among the calls, and it must not write a file for a surface that is gone.
    EXPECT_TRUE(s_files.empty());
}

TEST_F(GraphicBuiltinsTest, CopiesReplaceTheDestinationAndPixelsReadBack) {
    const int32_t dest = FilledSurface(8, 8, 0xFF0000);      // blue
    const int32_t src = FilledSurface(4, 4, 0x0000FF, 0.5f); // half-transparent red
    // The 4 x 4 source placed at (2, 2) covers 2 to 5 both ways. So (3, 3) must be red, while (1,
    // 1) and (6, 6) lie just outside and stay blue.
    CallNumber("surface_copy", {Real(dest), Real(2), Real(2), Real(src)});
    // Blending is off during the copy: the pixel is the source's, alpha too.
    const double copied = CallNumber("surface_getpixel_ext", {Real(dest), Real(3), Real(3)});
    EXPECT_EQ(uint32_t(copied) & 0xFFFFFFu, 0x0000FFu);
    // The top byte is the alpha: 0.5 * 255 = 127.5, so 127 and 128 both pass.
    EXPECT_NEAR(double(uint32_t(copied) >> 24), 127, 1);
    EXPECT_EQ(CallNumber("surface_getpixel", {Real(dest), Real(3), Real(3)}), 0x0000FF);
    EXPECT_EQ(CallNumber("surface_getpixel", {Real(dest), Real(1), Real(1)}), 0xFF0000);
    EXPECT_EQ(CallNumber("surface_getpixel", {Real(dest), Real(6), Real(6)}), 0xFF0000);

    const int32_t green = FilledSurface(4, 4, 0x00FF00);
    // Copies 2 x 1 pixels to (0, 6), which covers x 0 to 1 on row 6 only. The checks read the last
    // pixel inside, then its neighbours to the right and below.
    CallNumber("surface_copy_part",
               {Real(dest), Real(0), Real(6), Real(green), Real(0), Real(0), Real(2), Real(1)});
    EXPECT_EQ(CallNumber("surface_getpixel", {Real(dest), Real(1), Real(6)}), 0x00FF00);
    EXPECT_EQ(CallNumber("surface_getpixel", {Real(dest), Real(2), Real(6)}), 0xFF0000);
    EXPECT_EQ(CallNumber("surface_getpixel", {Real(dest), Real(1), Real(7)}), 0xFF0000);
    // Whatever targets the copies used must have been taken off the stack again.
    EXPECT_EQ(GR_Surface_StackDepth(), 0);
}

TEST_F(GraphicBuiltinsTest, SavedSurfacesAndScreenReadBackEqual) {
    const int32_t id = FilledSurface(6, 5, 0xFF0000);
    GR_Surface_SetTargetExt(0, id);
    // One green pixel in the corner makes the picture asymmetric, so a flipped or shifted save
    // would not compare equal. The alpha is given explicitly to make it opaque.
    GR_Draw_PointColour(0, 0, 0x00FF00 | 0xFF000000u);
    GR_Surface_ResetTarget();
    CallNumber("surface_save", {Real(id), Text("whole.png")});
    int32_t w = 0, h = 0;
    std::vector<uint8_t> saved = SavedPng("whole.png", &w, &h);
    EXPECT_EQ(w, 6);
    EXPECT_EQ(h, 5);
    EXPECT_EQ(saved, GR_Surface_GrabPixels(id, 0, 0, 6, 5));

    // A part is clipped to the surface.
    CallNumber("surface_save_part", {Real(id), Text("part.png"), Real(-2), Real(3), Real(5), Real(9)});
    saved = SavedPng("part.png", &w, &h);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(saved, GR_Surface_GrabPixels(id, 0, 3, 3, 2));
    // x = 6 is the first column past a surface 6 wide, so nothing is left after clipping and no
    // file may be written.
    CallNumber("surface_save_part", {Real(id), Text("none.png"), Real(6), Real(0), Real(2), Real(2)});
    EXPECT_EQ(s_files.count("none.png"), 0u);

    // The screen: a negative x shortens the width; the picture is made opaque.
    GR_Draw_ClearAlpha(0x0000FF, 0.25f);
    GR_Draw_PointColour(10, 2, 0xFF00FF00u);
    // Submits the batched point before the screen is read back.
    GR_Batch_Flush();
    // -10 + 50 = 40 columns remain, starting at screen column 0, so the point drawn at x = 10 is
    // also at x = 10 in the picture.
    CallNumber("screen_save_part", {Text("screen.png"), Real(-10), Real(0), Real(50), Real(40)});
    saved = SavedPng("screen.png", &w, &h);
    // These are ASSERTs because the pixel reads below index into the decoded data, which is empty
    // if the save failed.
    ASSERT_EQ(w, 40);
    ASSERT_EQ(h, 40);
    EXPECT_EQ(PixelOf(saved, w, 10, 2), 0xFF00FF00u);
    // The screen was cleared with alpha 0.25. The mask keeps only the red and alpha bytes of the
    // expected colour.
    EXPECT_EQ(PixelOf(saved, w, 0, 0), Rgb(255, 0, 0) & 0xFF0000FFu);
}

// A three-frame 4 x 4 sprite (red, green, blue frames): the frame argument
// below 0 means the caller's image index, truncated, except for
// draw_sprite_pos, which wraps it.
TEST_F(GraphicBuiltinsTest, ANegativeFrameIsTheCallersImageIndex) {
    // Without interpolation the scaled draw gives the plain frame colours, so exact comparison
    // works.
    GR_SetTextureInterpolation(false);
    Sprite_Reset();
    const int32_t index = Sprite_AddEmpty();
    // A strip 12 wide and 4 high that holds the three frames side by side. It starts at 255
    // throughout and the loop writes only the first three bytes of a pixel, so alpha stays opaque.
    // Column 5 gives 5 / 4 = 1, so only its green byte is 255.
    std::vector<uint8_t> rgba(12 * 4 * 4, 255);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 12; ++x)
            for (int k = 0; k < 3; ++k)
                rgba[(size_t(y) * 12 + size_t(x)) * 4 + size_t(k)] = k == x / 4 ? 255 : 0;
    SpriteFileOptions o;
    // Splits the 12 columns into three frames of 4.
    o.frames = 3;
    o.keep_alpha = true;
    Sprite_LoadFromPixels(Sprite_Data(index), rgba.data(), 12, 4, o);
    Sprite_Relink(index);

    CInstance caller(0, 0, 100001, 0, false);
    caller.image_index = 0.9f; // truncated: frame 0, not 1 and not the wrapped -1
    RValue r = CallBuiltin("draw_sprite", {Real(index), Real(-1), Real(0), Real(0)}, &caller);
    RValue_Free(&r);
    // 1.2 is cut to frame 1, the green one.
    caller.image_index = 1.2f;
    r = CallBuiltin("draw_sprite_stretched", {Real(index), Real(-1), Real(8), Real(0), Real(4), Real(4)},
                    &caller);
    RValue_Free(&r);
    // The image index is still 1.2 here, so green would mean that it had been used. Blue shows
    // that -1 was wrapped to frame 2. The eight numbers after the frame are the corners in turn,
    // from (16, 0) round to (16, 4).
    r = CallBuiltin("draw_sprite_pos",
                    {Real(index), Real(-1), Real(16), Real(0), Real(20), Real(0), Real(20), Real(4), Real(16),
                     Real(4), Real(1)},
                    &caller);
    RValue_Free(&r);
    // The three draws start at x = 0, 8 and 16, and each is read one pixel in from its corner.
    EXPECT_EQ(Pixel(1, 1), Rgb(255, 0, 0));
    EXPECT_EQ(Pixel(9, 1), Rgb(0, 255, 0));
    EXPECT_EQ(Pixel(17, 1), Rgb(0, 0, 255)) << "frame -1 wraps to the last frame";

    Error_SetLastMessage("");
    // Only one sprite was added after the reset, so an index 5 higher does not exist.
    r = CallBuiltin("draw_sprite", {Real(index + 5), Real(0), Real(0), Real(0)}, &caller);
    RValue_Free(&r);
    EXPECT_TRUE(Reported("Trying to draw non-existing sprite."));
    Sprite_Free();
}

TEST_F(GraphicBuiltinsTest, TextureCoordinatesAndSettings) {
    // Plain numbers that name no texture give the full range, and not an error or an empty array.
    for (const RValue& v : {Real(-1), Real(0), Real(3)})
        EXPECT_EQ(CallArray("texture_get_uvs", {RValue(v)}), (std::vector<double>{0, 0, 1, 1, 0, 0, 1, 1}));

    CallNumber("texture_global_scale", {Real(4)});
    EXPECT_EQ(Image_GetGlobalScale(), 4);
    for (double bad : {3.0, 0.0, -2.0})
        CallNumber("texture_global_scale", {Real(bad)});
    // One fatal message for each refused value: 3 is not a power of 2, and 0 and -2 are not
    // positive.
    EXPECT_EQ(s_fatal.size(), 3u);
    if (!s_fatal.empty())
        EXPECT_EQ(s_fatal[0],
                  "texture global scale needs to be a positive power of 2 integer (i.e. 1, 2, 4, 8....)");
    // The scale is global and would otherwise stay at 4 for later tests.
    Image_SetGlobalScale(1);

    CallNumber("texture_set_repeat_ext", {Real(2), Real(1)});
    CallNumber("texture_set_interpolation_ext", {Real(9), Real(0)}); // no such stage: nothing
    // Repeat switched on for stage 2 reads as 0 in both states 2 and 3. Stage 1 was not named and
    // still reads 1, so the setting reached only its own stage.
    EXPECT_EQ(GPUState_GetSamplerState(2, 2), 0u);
    EXPECT_EQ(GPUState_GetSamplerState(2, 3), 0u);
    EXPECT_EQ(GPUState_GetSamplerState(1, 2), 1u);

    const int32_t surface = FilledSurface(4, 4, 0);
    RValue texture = CallBuiltin("surface_get_texture", {Real(surface)});
    // The texture comes back as a pointer value and not a number, and texture_exists has to accept
    // it in that form.
    EXPECT_EQ(texture.Kind(), VALUE_PTR);
    std::vector<RValue> args;
    args.push_back(texture);
    EXPECT_EQ(CallNumber("texture_exists", std::move(args)), 1);
}

TEST_F(GraphicBuiltinsTest, DisplayTimingSettings) {
    // The timing switch is global, so its value is kept and put back after the checks.
    const bool sleeping = g_SleepTiming;
    CallNumber("display_set_timing_method", {Real(0)});
    EXPECT_EQ(CallNumber("display_get_timing_method"), 0);
    // 2 is not a known method and leaves the setting alone. The method was set to 0 first, so a 2
    // taken as "on" would show up as 1.
    CallNumber("display_set_timing_method", {Real(2)});
    EXPECT_EQ(CallNumber("display_get_timing_method"), 0);
    CallNumber("display_set_timing_method", {Real(1)});
    EXPECT_EQ(CallNumber("display_get_timing_method"), 1);
    g_SleepTiming = sleeping;

    const int32_t margin = Timing_GetSleepMargin();
    CallNumber("display_set_sleep_margin", {Real(-1)});
    // The margin reads back unsigned, so -1 becomes 2^32 - 1 = 4294967295.
    EXPECT_EQ(CallNumber("display_get_sleep_margin"), 4294967295.0);
    Timing_SetSleepMargin(margin);

    EXPECT_EQ(CallNumber("display_get_orientation"), 0);
    // The call returns 0 even though 1 was passed in.
    EXPECT_EQ(CallNumber("display_set_windows_alternate_sync", {Real(1)}), 0);
}

} // namespace
