// Vector sprites through the real engine wiring: written into SPRT by the
// data-file tool and read at start-up, and added from ".qbs" files at run
// time; their masks drive the instance collisions, collision_shape tests
// their shapes, and damaged data leaves an empty slot or a failed add with a
// console line.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/object/instance.h"
#include "engine/gfx/surfaces/surfaces.h"
#include "engine/gfx/textures/texture_pixels.h"
#include "engine/runner/base/event_numbering.h"
#include "engine/runner/resources/resource_libraries.h"
#include "engine/sprites/sprite/sprite.h"
#include "engine/sprites/sprite/sprite_table.h"
#include "tests/gfx/support/shader_game.h"
#include "tests/io/support/io_game.h"
#include "tests/sprites/support/ell_meetings.h"
#include "tests/sprites/support/sprite_fixtures.h"
#include "tests/support/golden_image.h"
#include "tools/datapack/vector_builder.h"

namespace {

using datapack::VectorBuilder;
using datapack::VectorFill;
using datapack::VectorPlaced;

using sprite_test::Ell;
using sprite_test::Text;

class VectorRunTest : public io_test::GameRun {
  protected:
    // Sprite 0 drawn at the origin onto `surface`, cleared to transparent
    // first.
    void DrawOnto(double surface) {
        Call("surface_set_target", {N(surface)});
        Call("draw_clear_alpha", {N(0), N(0)});
        Call("draw_sprite", {N(0), N(0), N(0), N(0)});
        Call("surface_reset_target");
    }
    uint32_t SurfacePixel(double surface, int x, int y) {
        return uint32_t(Call("surface_getpixel_ext", {N(surface), N(x), N(y)}).Num());
    }
    // How many times `line` stands in the console's text.
    static size_t Occurrences(const std::string& console, const std::string& line) {
        size_t n = 0;
        for (size_t at = console.find(line); at != std::string::npos; at = console.find(line, at + 1))
            ++n;
        return n;
    }
};

// Format-8 vector data for the sprite whose first page entry is a 2 x 2
// picture (red, green / blue, white), its bitmap shape of id 7 first.
VectorBuilder FourColourPage(datapack::Sprite* sprite) {
    sprite->vector_format = 8;
    sprite->vector_bitmaps = {
        datapack::Picture{2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255}}};
    VectorBuilder b(8);
    b.AddPageBitmap(7, 2, 2, 0);
    return b;
}

TEST_F(VectorRunTest, GameDataVectorSpritesCollideByTheirMasks) {
    datapack::Sprite ell{"sEll", 8, 8};
    ell.collision_kind = 1;
    ell.vector_data = Ell(true);
    datapack::Sprite box{"sBox", 4, 4};
    box.bbox_mode = 1;
    box.bbox_right = box.bbox_bottom = 3;
    box.frames = {sprite_test::Frame(4, 4, 7)};
    datapack::Sprite bad{"sBad", 8, 8};
    bad.vector_data = Ell(false);
    bad.vector_data.resize(bad.vector_data.size() / 2); // cut off
    game.sprites = {ell, box, bad};
    game.objects.resize(2);
    game.objects[0].name = "oEll";
    game.objects[0].sprite = 0;
    game.objects[1].name = "oBox";
    game.objects[1].sprite = 1;
    datapack::Room room;
    room.name = "rmVector";
    room.instances = {{100, 100, 0, 100001}, {200, 200, 1, 100002}};
    game.rooms = {room};
    io_test::Recorder recorder;
    Start();
    Frames(1);

    const CSprite* s = Sprite_Data(0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->kind, kSpriteKindVector);
    EXPECT_EQ(s->frame_count, 1);
    EXPECT_TRUE(s->masks_built);
    EXPECT_EQ(Sprite_Data(2), nullptr) << "damaged vector data leaves the slot empty";
    EXPECT_NE(recorder.Debug().find("SPRT: sprite 2 left empty: SPRT: vector data: "), std::string::npos)
        << recorder.Debug();

    CInstance* box_instance = Instance_FindById(100002);
    ASSERT_NE(box_instance, nullptr);
    sprite_test::ExpectEllMeetings(box_instance);
    // collision_shape(sprite, shape id, x, y, angle, xscale, yscale, px, py)
    EXPECT_EQ(Call("collision_shape", {N(0), N(2), N(10), N(10), N(0), N(1), N(1), N(14), N(17.5)}).Num(), 1);
    EXPECT_EQ(Call("collision_shape", {N(0), N(2), N(10), N(10), N(0), N(1), N(1), N(14), N(12)}).Num(), 0);
    EXPECT_EQ(Call("collision_shape", {N(1), N(2), N(10), N(10), N(0), N(1), N(1), N(14), N(17.5)}).Num(), 0)
        << "a bitmap sprite has no shapes";

    // Drawn by the drawing builtins: the whole frame, and one shape by id.
    const double surface = Call("surface_create", {N(32), N(32)}).Num();
    Call("surface_set_target", {N(surface)});
    Call("draw_clear_alpha", {N(0), N(0)});
    Call("draw_sprite", {N(0), N(0), N(4), N(4)});
    Call("draw_shape", {N(0), N(2), N(1), N(0), N(16), N(4), N(1), N(1), N(0), N(0xFFFFFF), N(0), N(1)});
    Call("surface_reset_target");
    const auto pixel = [&](int x, int y) {
        return Call("surface_getpixel_ext", {N(surface), N(x), N(y)}).Num();
    };
    const double red = double(0xFF0000FFu);
    EXPECT_EQ(pixel(4, 6), red) << "the L's left column";
    EXPECT_EQ(pixel(10, 11), red) << "its bottom row";
    EXPECT_EQ(pixel(8, 6), 0) << "clear inside the L";
    EXPECT_EQ(pixel(20, 11), red) << "the bottom bar drawn alone";
    EXPECT_EQ(pixel(16, 6), 0) << "without the column";
}

// The cull radius is the distance from the origin to the box's farthest
// corner; corners 2^32 apart lie farther than the integer range reaches, and
// the radius stays at its largest value instead of wrapping to a small one.
TEST_F(VectorRunTest, ABoxWiderThanTheIntegerRangeHasTheLargestCullRadius) {
    datapack::Sprite wide{"sWide", 8, 8};
    wide.vector_data = Ell(false);
    wide.bbox_mode = 2;
    wide.origin_x = wide.origin_y = -2000000000;
    wide.bbox_left = wide.bbox_top = -2000000000;
    wide.bbox_right = wide.bbox_bottom = 2000000000;
    datapack::Sprite near = wide;
    near.name = "sNear";
    near.origin_x = near.origin_y = 0;
    near.bbox_left = near.bbox_top = 0;
    near.bbox_right = 3;
    near.bbox_bottom = 4;
    game.sprites = {wide, near};
    Start();
    Frames(1);
    ASSERT_NE(Sprite_Data(0), nullptr);
    EXPECT_EQ(Sprite_Data(0)->cull_radius, INT32_MAX);
    ASSERT_NE(Sprite_Data(1), nullptr);
    EXPECT_EQ(Sprite_Data(1)->cull_radius, 5) << "the 3-4-5 corner";
}

// An alpha that is not a number draws the shapes clear, through the sprite
// drawing and through draw_shape, as an alpha of 0 does.
TEST_F(VectorRunTest, AnAlphaThatIsNotANumberDrawsClear) {
    datapack::Sprite ell{"sEll", 8, 8};
    ell.vector_data = Ell(false);
    game.sprites = {ell};
    Start();
    Frames(1);
    const double nan = std::nan("");
    const double surface = Call("surface_create", {N(16), N(16)}).Num();
    Call("surface_set_target", {N(surface)});
    Call("draw_clear_alpha", {N(0), N(0)});
    // draw_sprite_ext(sprite, frame, x, y, xscale, yscale, angle, colour, alpha)
    Call("draw_sprite_ext", {N(0), N(0), N(0), N(0), N(1), N(1), N(0), N(0xFFFFFF), N(nan)});
    Call("draw_shape", {N(0), N(2), N(1), N(0), N(8), N(0), N(1), N(1), N(0), N(0xFFFFFF), N(0), N(nan)});
    Call("draw_sprite_ext", {N(0), N(0), N(0), N(8), N(1), N(1), N(0), N(0xFFFFFF), N(1)});
    Call("surface_reset_target");
    const auto pixel = [&](int x, int y) {
        return Call("surface_getpixel_ext", {N(surface), N(x), N(y)}).Num();
    };
    EXPECT_EQ(pixel(0, 4), 0) << "the L's column drawn with alpha NaN";
    EXPECT_EQ(pixel(12, 7), 0) << "the bar drawn alone with alpha NaN";
    EXPECT_EQ(pixel(0, 12), double(0xFF0000FFu)) << "the L drawn with alpha 1 below";
}

// A geometry record of more than 65536 vertices: as a fill it is skipped
// with a message; as a line its vertices are cut to 65536 without one, and
// the triangles over the first ones draw.
TEST_F(VectorRunTest, LongLinesAreCutAndLongFillsSkipped) {
    // A 6 x 6 box followed by 69996 copies of its last corner: every further
    // triangle of the fan is empty.
    const auto many = [](float x) {
        std::vector<datapack::VectorPoint> points = {{x, 2}, {x + 6, 2}, {x + 6, 8}, {x, 8}};
        points.resize(70000, points.back());
        return points;
    };
    datapack::Sprite long_parts{"sLong", 24, 10};
    VectorBuilder b;
    b.AddShape(1, {many(2)}, {VectorFill{0xFF0000FFu}}, {datapack::VectorLine{many(14), 0xFF00FF00u}});
    b.AddFrame({VectorPlaced{0, 1}});
    b.SetBounds(0, 24, 0, 10);
    long_parts.vector_data = b.Build();
    game.sprites = {long_parts};
    io_test::Recorder recorder;
    Start();
    Frames(1);
    ASSERT_NE(Sprite_Data(0), nullptr);
    const double surface = Call("surface_create", {N(24), N(10)}).Num();
    DrawOnto(surface);
    const auto pixel = [&](int x, int y) { return SurfacePixel(surface, x, y); };
    EXPECT_EQ(pixel(5, 5), 0u) << "the fill is skipped";
    EXPECT_EQ(pixel(17, 5), 0xFF00FF00u) << "the line draws";
    EXPECT_TRUE(MatchesGolden("tests/sprites/golden/vector_long_line.png",
                              GR_Surface_GrabPixels(int32_t(surface), 0, 0, 24, 10), 24, 10));
    const std::string console = recorder.Debug();
    EXPECT_EQ(Occurrences(console, "SWF subshape has too many verts!!\n"), 1u) << console;
}

// A geometry record past the scratch buffers is skipped whole: a fill of
// more than 65536 vertices takes the line of its record with it; with
// anti-aliasing, a line whose fringe has more than 65536 offsets is not
// drawn either. Records that fit still draw.
TEST_F(VectorRunTest, ARecordPastTheBuffersIsSkippedWhole) {
    // A 6 x 6 box at x, followed by copies of its last corner up to n points.
    const auto box = [](float x, size_t n) {
        std::vector<datapack::VectorPoint> points = {{x, 2}, {x + 6, 2}, {x + 6, 8}, {x, 8}};
        points.resize(n, points.back());
        return points;
    };
    datapack::Sprite sprite{"sRecords", 48, 10};
    VectorBuilder b;
    datapack::VectorLine with_long_fill{box(14, 4), 0xFF00FF00u, 0};
    datapack::VectorLine long_line{box(26, 70000), 0xFFFF0000u};
    datapack::VectorLine short_line{box(38, 4), 0xFF00FFFFu};
    b.AddShape(1, {box(2, 70000)}, {VectorFill{0xFF0000FFu}}, {with_long_fill, long_line, short_line});
    b.AddFrame({VectorPlaced{0, 1}});
    b.SetBounds(0, 48, 0, 10);
    sprite.vector_data = b.Build();
    game.sprites = {sprite};
    io_test::Recorder recorder;
    Start();
    Frames(1);
    ASSERT_NE(Sprite_Data(0), nullptr);
    const double surface = Call("surface_create", {N(48), N(10)}).Num();
    const auto draw = [&](bool antialias) {
        Call("draw_enable_swf_aa", {N(antialias ? 1 : 0)});
        DrawOnto(surface);
    };
    const auto pixel = [&](int x, int y) { return SurfacePixel(surface, x, y); };
    const auto count = [&](const std::string& line) { return Occurrences(recorder.Debug(), line); };
    draw(false);
    EXPECT_EQ(pixel(5, 5), 0u) << "the long fill is skipped";
    EXPECT_EQ(pixel(17, 5), 0u) << "and the line of its record with it";
    EXPECT_EQ(pixel(29, 5), 0xFFFF0000u) << "a long line is cut and draws";
    EXPECT_EQ(pixel(41, 5), 0xFF00FFFFu);
    EXPECT_TRUE(MatchesGolden("tests/sprites/golden/vector_skipped_records.png",
                              GR_Surface_GrabPixels(int32_t(surface), 0, 0, 48, 10), 48, 10));
    EXPECT_EQ(count("SWF subshape has too many verts!!\n"), 1u);
    EXPECT_EQ(count("SWF subshape has too many aa verts!!\n"), 0u);

    draw(true);
    EXPECT_EQ(pixel(17, 5), 0u);
    EXPECT_EQ(pixel(29, 5), 0u) << "the long line's fringe does not fit: the line is skipped";
    EXPECT_EQ(pixel(41, 5), 0xFF00FFFFu) << "a short line draws with its fringe";
    EXPECT_EQ(count("SWF subshape has too many verts!!\n"), 2u);
    EXPECT_EQ(count("SWF subshape has too many aa verts!!\n"), 1u);
    Call("draw_enable_swf_aa", {N(0)}); // the switch outlives the run
}

TEST_F(VectorRunTest, BitmapFillsDrawFromTheTexturePagesFromFormat8) {
    // The four-colour picture packed onto the pages and filling a 16 x 16
    // square, 8 pixels a texel.
    datapack::Sprite tiles{"sTiles", 16, 16};
    VectorBuilder b = FourColourPage(&tiles);
    VectorFill fill;
    fill.bitmap_id = 7;
    fill.scale = 8;
    b.AddShape(1, {{{0, 0}, {16, 0}, {16, 16}, {0, 16}}}, {fill});
    b.AddFrame({VectorPlaced{1, 1}});
    b.SetBounds(0, 16, 0, 16);
    tiles.vector_data = b.Build();
    game.sprites = {tiles};
    double surface = -1;
    StartWithWatcher({{ev_create, 0, Code([&](CInstance*) {
                           surface = Call("surface_create", {N(16), N(16)}).Num();
                           Call("surface_set_target", {N(surface)});
                           Call("draw_clear_alpha", {N(0), N(0)});
                           Call("draw_sprite", {N(0), N(0), N(0), N(0)});
                           Call("surface_reset_target");
                       })}});
    ASSERT_NE(Sprite_Data(0), nullptr);
    const auto pixel = [&](int x, int y) {
        return uint32_t(Call("surface_getpixel_ext", {N(surface), N(x), N(y)}).Num());
    };
    EXPECT_EQ(pixel(4, 4), 0xFF0000FFu);
    EXPECT_EQ(pixel(12, 4), 0xFF00FF00u);
    EXPECT_EQ(pixel(4, 12), 0xFFFF0000u);
    EXPECT_EQ(pixel(12, 12), 0xFFFFFFFFu);
}

// A 32 x 16 window on a dark grey room whose one instance draws the sprite
// in its draw event on the bare screen (the application surface off).
class VectorScreenTest : public VectorRunTest {
  protected:
    std::vector<uint8_t> DrawnOnTheScreen(const datapack::Sprite& sprite, io_test::Body draw) {
        game.sprites = {sprite};
        StartOnTheBareScreen(32, 16, 0x282828, {{ev_draw, 0, Code(std::move(draw))}});
        return GR_Screen_ReadPixels(0, 0, 32, 16);
    }
    static void DrawSprite(CInstance*) { Call("draw_sprite", {N(0), N(0), N(4), N(2)}); }
};

// A white diamond clips a red bar below it (depths up to 2); a yellow square
// at depth 3 is drawn whole after the layer has ended. The screen's stencil
// buffer does the clipping as a surface's does.
TEST_F(VectorScreenTest, ClipLayersClipOnTheBareScreen) {
    VectorBuilder b;
    b.AddShape(1, {{{0, 0}, {16, 0}, {16, 12}, {0, 12}}}, {VectorFill{0xFF0000FFu}});
    b.AddShape(2, {{{6, 0}, {12, 6}, {6, 12}, {0, 6}}}, {VectorFill{0xFFFFFFFFu}});
    b.AddShape(3, {{{0, 0}, {6, 0}, {6, 6}, {0, 6}}}, {VectorFill{0xFF00FFFFu}});
    b.AddFrame({VectorPlaced{1, 1, 2, 2, 0}, VectorPlaced{0, 2, 0, 0, 0}, VectorPlaced{2, 3, 0, 18, 3}});
    b.SetBounds(0, 24, 0, 12);
    datapack::Sprite clipped{"sClipped", 24, 12};
    clipped.vector_data = b.Build();
    const std::vector<uint8_t> picture = DrawnOnTheScreen(clipped, DrawSprite);
    EXPECT_TRUE(MatchesGolden("tests/sprites/golden/vector_screen_clip.png", picture, 32, 16));
    EXPECT_EQ(PixelOf(picture, 32, 5, 3), 0xFF282828u) << "inside the bar, outside the diamond";
    EXPECT_EQ(PixelOf(picture, 32, 12, 8), 0xFF0000FFu) << "inside both";
}

// A white solid square of a sprite whose first page entry is the four-colour
// picture, drawn under a shader that multiplies
// the base texture by the vertex colour: the fill takes the entry's top-left
// texel, red. Without the shader it stays white.
TEST_F(VectorScreenTest, SolidFillsUnderAShaderSampleTheFirstPageEntry) {
    const char* const fragment = R"(#version 330 core
uniform sampler2D zr_BaseTexture;
in vec4 v_colour;
in vec2 v_uv;
out vec4 out_colour;
void main() { out_colour = texture(zr_BaseTexture, v_uv) * v_colour; }
)";
    game.shaders.push_back({"shTextured",
                            0,
                            kTexturedVertexShader,
                            fragment,
                            {},
                            {},
                            {"in_Position", "in_Color", "in_TexCoord"}});
    datapack::Sprite paged{"sPaged", 24, 8};
    VectorBuilder b = FourColourPage(&paged);
    b.AddShape(1, {{{0, 0}, {8, 0}, {8, 8}, {0, 8}}}, {VectorFill{0xFFFFFFFFu}});
    b.AddFrame({VectorPlaced{1, 1}});
    b.SetBounds(0, 24, 0, 8);
    paged.vector_data = b.Build();
    const std::vector<uint8_t> picture = DrawnOnTheScreen(paged, [](CInstance*) {
        Call("gpu_set_texfilter", {N(0)});
        Call("shader_set", {N(0)});
        Call("draw_sprite", {N(0), N(0), N(4), N(2)});
        Call("shader_reset");
        Call("draw_sprite", {N(0), N(0), N(16), N(2)});
    });
    EXPECT_TRUE(MatchesGolden("tests/sprites/golden/vector_shader_solid.png", picture, 32, 16));
    EXPECT_EQ(PixelOf(picture, 32, 8, 6), 0xFF0000FFu) << "under the shader";
    EXPECT_EQ(PixelOf(picture, 32, 20, 6), 0xFFFFFFFFu) << "without it";
}

TEST_F(VectorRunTest, VectorFilesAddedAtRunTime) {
    io_test::WriteFile(Bundle("ell.QBS"), Text(Ell(true)));
    io_test::WriteFile(Bundle("plain.qbs"), Text(Ell(false)));
    io_test::WriteFile(Bundle("cut.qbs"), Text(Ell(true)).substr(0, 60));
    io_test::Recorder recorder;
    double ell = -2, plain = -2, cut = -2;
    StartWithWatcher({{ev_create, 0, Code([&](CInstance*) {
                           ell = Call("sprite_add", {S("ell.QBS"), N(1), N(0), N(0), N(3), N(4)}).Num();
                           plain = Call("sprite_add", {S("plain.qbs"), N(1), N(0), N(0), N(0), N(0)}).Num();
                           cut = Call("sprite_add", {S("cut.qbs"), N(1), N(0), N(0), N(0), N(0)}).Num();
                       })}});
    ASSERT_GE(ell, 0);
    const CSprite* s = Sprite_Data(int32_t(ell));
    EXPECT_EQ(s->kind, kSpriteKindVector);
    EXPECT_TRUE(s->precise) << "a file with masks is precise";
    EXPECT_EQ(s->origin_x, 3);
    EXPECT_EQ(s->origin_y, 4);
    EXPECT_EQ(Call("sprite_get_width", {N(ell)}).Num(), 8);
    EXPECT_EQ(Call("sprite_get_number", {N(ell)}).Num(), 1);
    ASSERT_GE(plain, 0);
    EXPECT_FALSE(Sprite_Data(int32_t(plain))->precise) << "without masks it is not";
    EXPECT_EQ(cut, -1);
    EXPECT_NE(recorder.Debug().find("Vector sprite cut.qbs not loaded: "), std::string::npos)
        << recorder.Debug();
    EXPECT_EQ(Sprite_Number(), int32_t(plain) + 1) << "the failed add gave its slot back";
}

} // namespace
