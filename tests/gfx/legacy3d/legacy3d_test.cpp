// The legacy 3D interface on the device: the primitive builder cutting long
// primitives into seamless pieces, vertex colours, the frustum and transform
// stack builtins, the switches, the shapes' tessellation and the model cache.
#include <cmath>
#include <limits>

#include "engine/core/builtins/builtins.h"
#include "engine/gfx/device/gpu_state.h"
#include "engine/gfx/legacy3d/graphics_recorder.h"
#include "engine/gfx/legacy3d/legacy3d_builtins.h"
#include "engine/gfx/legacy3d/models3d.h"
#include "engine/gfx/legacy3d/primitive3d.h"
#include "engine/gfx/textures/texture_table.h"
#include "tests/gfx/support/gfx_test.h"
#include "tests/gfx/support/page_image.h"
#include "tests/gfx/support/script_values.h"

namespace {

using namespace gfx_test;

class Legacy3DTest : public GfxTest {
  protected:
    void SetUp() override {
        GfxTest::SetUp();
        Legacy3D_Reset();
        InitLegacy3DFunctions();
    }
    void TearDown() override {
        Legacy3D_Reset();
        GfxTest::TearDown();
    }
    // What a model records when drawn once with `texture`.
    static const GraphicsRecorder& Recorded(double model, double texture = -1) {
        Invoke("d3d_model_draw", {Real(model), Real(0), Real(0), Real(0), Real(texture)});
        return *Model_Get(int32_t(model))->Cache().back();
    }
};

TEST_F(Legacy3DTest, TheTableHoldsEveryLegacyName) {
    // 13 mode and switch rows, 20 transform rows, 15 primitive rows, 2
    // frustum rows, 6 shapes, 28 model rows.
    EXPECT_EQ(kLegacy3DBuiltinRowCount, 84u);
    for (size_t i = 0; i < kLegacy3DBuiltinRowCount; ++i) {
        const BuiltinRow& row = kLegacy3DBuiltinRows[i];
        const bool frustum = std::string(row.name).rfind("frustum_", 0) == 0;
        EXPECT_TRUE(BuiltinRow_Registered(row, false, false)) << row.name;
        EXPECT_EQ(BuiltinRow_Registered(row, true, false), frustum) << row.name;
        int32_t id = -1;
        EXPECT_TRUE(Function_FindBuiltin(row.name, &id)) << row.name;
    }
}

bool SameVertex(const Vertex3D& a, const Vertex3D& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// z of the cross product of a triangle's edges: its winding in the xy plane.
float Winding(const Vertex3D* t) {
    return (t[1].x - t[0].x) * (t[2].y - t[0].y) - (t[1].y - t[0].y) * (t[2].x - t[0].x);
}

TEST_F(Legacy3DTest, LongPrimitivesAreCutIntoSeamlessPieces) {
    GraphicsRecorder recorder(0, -1, nullptr);
    GR_Primitive3D_SetRecorder(&recorder);
    // A line strip of 2,500 vertices: pieces of 1000, 1000 and 502, each
    // after the first starting with the previous piece's last vertex.
    Invoke("d3d_primitive_begin", {Real(kPrimLineStrip)});
    for (int i = 0; i < 2500; ++i)
        Invoke("d3d_vertex", {Real(i), Real(i % 7), Real(0)});
    Invoke("d3d_primitive_end");
    EXPECT_EQ(GR_Primitive3D_Count(), 502);
    const std::vector<Vertex3D>& lines = recorder.Lines();
    ASSERT_EQ(lines.size(), 2u * 2499u);
    for (size_t i = 0; i < 2499; ++i)
        EXPECT_EQ(lines[2 * i].x, float(i)) << i;

    // A triangle strip of 1,500 vertices keeps its winding across the cut.
    Invoke("d3d_primitive_begin", {Real(kPrimTriangleStrip)});
    for (int i = 0; i < 1500; ++i)
        Invoke("d3d_vertex", {Real(i / 2), Real(i % 2), Real(0)});
    Invoke("d3d_primitive_end");
    EXPECT_EQ(GR_Primitive3D_Count(), 502);
    const std::vector<Vertex3D>& triangles = recorder.Triangles();
    ASSERT_EQ(triangles.size(), 3u * 1498u);
    // Triangle t is made of strip vertices t, t + 1 and t + 2, all turning
    // the same way.
    const bool turn = Winding(&triangles[0]) > 0;
    for (size_t t = 0; t < 1498; ++t) {
        const Vertex3D* tri = &triangles[3 * t];
        float sum = 0;
        for (int k = 0; k < 3; ++k)
            sum += tri[k].x * 2 + tri[k].y;
        EXPECT_EQ(sum, float(3 * t + 3)) << t;
        EXPECT_NE(Winding(tri), 0.0f) << t;
        EXPECT_EQ(Winding(tri) > 0, turn) << t;
    }

    // A fan keeps its centre.
    Invoke("d3d_primitive_begin", {Real(kPrimTriangleFan)});
    for (int i = 0; i < 1200; ++i)
        Invoke("d3d_vertex", {Real(std::cos(i * 0.005)), Real(std::sin(i * 0.005)), Real(0)});
    Invoke("d3d_primitive_end");
    ASSERT_EQ(triangles.size(), 3u * (1498u + 1198u));
    for (size_t t = 1498; t < 1498 + 1198; ++t)
        EXPECT_TRUE(SameVertex(triangles[3 * t], triangles[3 * 1498])) << t;
    GR_Primitive3D_SetRecorder(nullptr);

    // A triangle list of 1,200 vertices goes to the batch as 999 (333 whole
    // triangles), then 201.
    const int64_t reservations = GR_Batch_Statistics().reservations;
    Invoke("d3d_primitive_begin", {Real(kPrimTriangleList)});
    for (int i = 0; i < 1200; ++i)
        Invoke("d3d_vertex", {Real(i), Real(0), Real(0)});
    EXPECT_EQ(GR_Primitive3D_Count(), 201);
    Invoke("d3d_primitive_end");
    EXPECT_EQ(GR_Batch_Statistics().reservations - reservations, 2);

    // Kinds outside 1..6 are never drawn, however many vertices they get.
    Invoke("d3d_primitive_begin", {Real(9)});
    for (int i = 0; i < 2100; ++i)
        Invoke("d3d_vertex", {Real(i), Real(0), Real(0)});
    Invoke("d3d_primitive_end");
    EXPECT_EQ(GR_Batch_Statistics().reservations - reservations, 2);
}

TEST_F(Legacy3DTest, VerticesMarkWhetherTheyCarryTheirOwnColour) {
    GR_Draw_SetColour(0x000000);
    Invoke("d3d_primitive_begin", {Real(kPrimPointList)});
    Invoke("d3d_vertex_colour", {Real(1), Real(2), Real(3), Real(0), Real(1)});
    Invoke("d3d_vertex", {Real(1), Real(2), Real(3)});
    GR_Draw_SetColour(0x0000FF);
    GR_Draw_SetAlpha(0.5f);
    Invoke("d3d_vertex_normal_texture",
           {Real(1), Real(2), Real(3), Real(0), Real(0), Real(1), Real(0.5), Real(0.25)});
    Invoke("d3d_vertex_normal_texture_colour", {Real(1), Real(2), Real(3), Real(0), Real(1), Real(0),
                                                Real(0.5), Real(0.25), Real(0x00FF00), Real(0.2)});
    const Vertex3D* v = GR_Primitive3D_Vertices();
    EXPECT_EQ(v[0].colour, 0xFF000001u);
    EXPECT_EQ(v[1].colour, 0xFF000000u);
    // Red 0xFF with bit 0 cleared, alpha 127.
    EXPECT_EQ(v[2].colour, 0x7F0000FEu);
    EXPECT_EQ(v[2].nz, 1.0f);
    EXPECT_EQ(v[2].u, 0.5f);
    EXPECT_EQ(v[3].colour, 0x3300FF01u);
    EXPECT_EQ(v[3].ny, 1.0f);
    EXPECT_EQ(v[3].v, 0.25f);
}

// Texture coordinates of a texture-page entry cover its area of the page;
// those of a texture id, or of a value that names nothing, pass unchanged.
TEST_F(Legacy3DTest, PageEntriesMapTextureCoordinatesIntoTheirArea) {
    PageImage image({{8, 4, 8, 8, 0, 0, 8, 8, 8, 8, 0}},
                    {PageImage::Raw(16, 16, std::vector<uint32_t>(256, ~0u))});
    std::string error;
    ASSERT_TRUE(image.Load(&error)) << error;
    const TPageEntry* entry = TPage_Get(0);
    ASSERT_NE(entry, nullptr);
    const struct {
        double texture;
        float u, v;
    } cases[] = {
        {double(TPage_Handle(0)), 0.75f, 0.75f},
        {double(entry->texture), 0.5f, 1.0f},
        {12345, 0.5f, 1.0f},
    };
    for (const auto& c : cases) {
        Invoke("d3d_primitive_begin_texture", {Real(kPrimPointList), Real(c.texture)});
        Invoke("d3d_vertex_texture", {Real(0), Real(0), Real(0), Real(0.5), Real(1)});
        EXPECT_EQ(GR_Primitive3D_Vertices()[0].u, c.u) << c.texture;
        EXPECT_EQ(GR_Primitive3D_Vertices()[0].v, c.v) << c.texture;
        Invoke("d3d_primitive_end");
    }
}

TEST_F(Legacy3DTest, FrustumTransformStackAndSwitches) {
    EXPECT_EQ(CallNumber("frustum_test_sphere", {Real(0), Real(0), Real(0), Real(0)}), 1);
    // Looking from the origin along +z.
    Invoke("d3d_set_projection_ext", {Real(0), Real(0), Real(0), Real(0), Real(0), Real(1), Real(0), Real(1),
                                      Real(0), Real(60), Real(1), Real(1), Real(1000)});
    EXPECT_EQ(CallNumber("frustum_build"), 0);
    EXPECT_EQ(CallNumber("frustum_test_sphere", {Real(0), Real(0), Real(-5000), Real(10)}), 0);
    EXPECT_EQ(CallNumber("frustum_test_sphere", {Real(0), Real(0), Real(100), Real(10)}), 1);
    EXPECT_EQ(CallNumber("frustum_test_sphere", {Real(500), Real(0), Real(100), Real(10)}), 0);

    EXPECT_EQ(CallNumber("d3d_transform_stack_empty"), 1);
    EXPECT_EQ(CallNumber("d3d_transform_stack_pop"), 0);
    for (int i = 0; i < 51; ++i)
        ASSERT_EQ(CallNumber("d3d_transform_stack_push"), 1) << i;
    EXPECT_EQ(CallNumber("d3d_transform_stack_push"), 0);
    EXPECT_EQ(CallNumber("d3d_transform_stack_empty"), 0);
    Invoke("d3d_transform_stack_clear");
    EXPECT_EQ(CallNumber("d3d_transform_stack_empty"), 1);

    Invoke("d3d_transform_set_translation", {Real(10), Real(0), Real(0)});
    Invoke("d3d_transform_add_rotation_z", {Real(90)});
    const std::vector<double> p = CallArray("d3d_transform_vertex", {Real(1), Real(0), Real(0)});
    ASSERT_EQ(p.size(), 3u);
    EXPECT_NEAR(p[0], 0.0, 1e-4);
    EXPECT_NEAR(std::fabs(p[1]), 11.0, 1e-4);

    // Fog start and end pass through 16-bit integers.
    Invoke("d3d_set_fog", {Real(1), Real(0x123456), Real(0), Real(70000)});
    EXPECT_TRUE(g_GpuFlags.fog);
    EXPECT_EQ(g_GpuFlags.fog_end, 4464.0f);
    EXPECT_EQ(g_GpuFlags.fog_colour, 0x123456u);
    EXPECT_EQ(GPUState_GetRenderState(13), 1u);
    // A colour that is not a number, or past the 64-bit range, keeps the low
    // bits of the most negative integer: black.
    for (double colour : {std::numeric_limits<double>::quiet_NaN(), 1e300}) {
        Invoke("d3d_set_fog", {Real(1), Real(colour), Real(0), Real(100)});
        EXPECT_EQ(g_GpuFlags.fog_colour, 0u) << colour;
    }
    Invoke("d3d_set_fog", {Real(0), Real(0), Real(0), Real(0)});
    EXPECT_EQ(GPUState_GetRenderState(13), 0u);

    EXPECT_EQ(CallNumber("d3d_start"), 1);
    EXPECT_TRUE(GR_Get3DMode());
    EXPECT_EQ(GPUState_GetRenderState(1), 1u);
    Invoke("d3d_set_hidden", {Real(0)});
    EXPECT_EQ(GPUState_GetRenderState(1), 0u);
    EXPECT_EQ(CallNumber("d3d_end"), 1);
    EXPECT_FALSE(GR_Get3DMode());
}

TEST_F(Legacy3DTest, ShapesTessellateAsTheyShould) {
    const double m = CallNumber("d3d_model_create");
    // Cylinder: steps 1 is a prism (3 steps): top fan 3, side 6, bottom 3.
    Invoke("d3d_model_cylinder", {Real(m), Real(0), Real(0), Real(0), Real(10), Real(10), Real(10), Real(2),
                                  Real(1), Real(1), Real(1)});
    EXPECT_EQ(Recorded(m).Triangles().size(), 3u * 12u);
    // ... steps 500 uses 128: 128 + 256 + 128; u reaches hrepeat at the seam.
    Invoke("d3d_model_clear", {Real(m)});
    Invoke("d3d_model_cylinder", {Real(m), Real(0), Real(0), Real(0), Real(10), Real(10), Real(10), Real(2),
                                  Real(1), Real(1), Real(500)});
    const std::vector<Vertex3D>& cylinder = Recorded(m).Triangles();
    EXPECT_EQ(cylinder.size(), 3u * 512u);
    float umax = 0.0f;
    for (const Vertex3D& v : cylinder)
        umax = std::max(umax, v.u);
    EXPECT_EQ(umax, 2.0f);

    // Ellipsoid: steps 4 and 3 both make two bands (of 5 and 4 vertex pairs).
    Invoke("d3d_model_clear", {Real(m)});
    Invoke("d3d_model_ellipsoid",
           {Real(m), Real(0), Real(0), Real(0), Real(10), Real(10), Real(10), Real(1), Real(1), Real(4)});
    EXPECT_EQ(Recorded(m).Triangles().size(), 3u * 2u * 8u);
    Invoke("d3d_model_clear", {Real(m)});
    Invoke("d3d_model_ellipsoid",
           {Real(m), Real(0), Real(0), Real(0), Real(10), Real(10), Real(10), Real(1), Real(1), Real(3)});
    EXPECT_EQ(Recorded(m).Triangles().size(), 3u * 2u * 6u);

    // A floor without extent draws nothing and keeps texture repeat off.
    GR_SetTextureRepeat(false);
    Invoke("d3d_model_clear", {Real(m)});
    Invoke("d3d_model_floor",
           {Real(m), Real(5), Real(0), Real(3), Real(5), Real(10), Real(3), Real(1), Real(1)});
    EXPECT_TRUE(Recorded(m).Triangles().empty());
    EXPECT_FALSE(GR_GetTextureRepeat());

    // Normals of walls and a flat floor.
    const struct {
        const char* builtin;
        double x1, y1, x2, y2;
        float n[3];
    } quads[] = {
        {"d3d_model_wall", 0, 0, 10, 0, {0, -1, 0}},
        {"d3d_model_wall", 10, 0, 0, 0, {0, 1, 0}},
        {"d3d_model_floor", 0, 0, 10, 10, {0, 0, 1}},
    };
    for (const auto& q : quads) {
        Invoke("d3d_model_clear", {Real(m)});
        Invoke(q.builtin, {Real(m), Real(q.x1), Real(q.y1), Real(0), Real(q.x2), Real(q.y2),
                           Real(q.builtin[10] == 'w' ? 5 : 0), Real(1), Real(1)});
        const std::vector<Vertex3D>& t = Recorded(m).Triangles();
        ASSERT_EQ(t.size(), 6u) << q.builtin;
        EXPECT_EQ(t[0].nx, q.n[0]) << q.builtin;
        EXPECT_EQ(t[0].ny, q.n[1]) << q.builtin;
        EXPECT_EQ(t[0].nz, q.n[2]) << q.builtin;
    }
}

TEST_F(Legacy3DTest, ModelsRecordOncePerTextureAndKeepTheirOwnColours) {
    const double m = CallNumber("d3d_model_create");
    EXPECT_EQ(m, 0);
    Invoke("d3d_model_primitive_begin", {Real(m), Real(kPrimTriangleStrip)});
    for (int i = 0; i < 5; ++i)
        Invoke("d3d_model_vertex_colour", {Real(m), Real(i), Real(i % 2), Real(0), Real(0x0000FF), Real(1)});
    Invoke("d3d_model_primitive_end", {Real(m)});
    // A strip of 5 vertices records (0, 1, 2), (3, 2, 1), (2, 3, 4).
    const std::vector<Vertex3D>& t = Recorded(m).Triangles();
    const float expected[9] = {0, 1, 2, 3, 2, 1, 2, 3, 4};
    ASSERT_EQ(t.size(), 9u);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(t[size_t(i)].x, expected[i]) << i;
    const C3DModel& model = *Model_Get(0);
    EXPECT_EQ(model.Cache().front()->ColourKey(), 0u);

    // Other draw colours never touch vertices with their own colour.
    GR_Draw_SetColour(0x00FF00);
    Recorded(m);
    EXPECT_EQ(model.Cache().size(), 1u);
    for (const Vertex3D& v : model.Cache().front()->Triangles())
        EXPECT_EQ(v.colour, 0xFF0000FFu);

    // A second texture value builds a second recorder; the first is reused.
    const int32_t texture = GR_Texture_CreateTarget(4, 4, false, false, 0);
    Recorded(m, texture);
    Recorded(m, -1);
    EXPECT_EQ(model.Cache().size(), 2u);
    // A texture id that was freed is recorded again.
    GR_Texture_Free(texture);
    Recorded(m, texture);
    EXPECT_EQ(model.Cache().size(), 2u);
    EXPECT_EQ(model.Cache().back()->Native(), nullptr);

    // Colourless records follow the draw colour through recolouring.
    const double plain = CallNumber("d3d_model_create");
    Invoke("d3d_model_block",
           {Real(plain), Real(0), Real(0), Real(0), Real(1), Real(1), Real(1), Real(1), Real(1)});
    GR_Draw_SetColour(0x0000FF);
    EXPECT_EQ(Recorded(plain).Triangles()[0].colour, 0xFF0000FEu);
    GR_Draw_SetColour(0x00FF00);
    EXPECT_EQ(Recorded(plain).Triangles()[0].colour, 0xFF00FF00u);
    EXPECT_EQ(Model_Get(int32_t(plain))->Cache().size(), 1u);

    // Destroyed slots are reused lowest first; other indices are ignored.
    Invoke("d3d_model_destroy", {Real(m)});
    Invoke("d3d_model_vertex", {Real(m), Real(0), Real(0), Real(0)});
    Invoke("d3d_model_draw", {Real(99), Real(0), Real(0), Real(0), Real(-1)});
    EXPECT_EQ(CallNumber("d3d_model_create"), 0);
}

TEST_F(Legacy3DTest, TheTextFormRoundTripsAndRefusesDamagedInput) {
    const double m = CallNumber("d3d_model_create");
    Invoke("d3d_model_cylinder", {Real(m), Real(0), Real(0), Real(0), Real(10), Real(10), Real(10), Real(2),
                                  Real(1), Real(1), Real(24)});
    Invoke("d3d_model_vertex_colour", {Real(m), Real(1.5), Real(2), Real(3), Real(0x0000FF), Real(0.5)});
    C3DModel& model = *Model_Get(int32_t(m));
    const std::vector<std::string> lines = model.ToLines(true);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "100\n");
    EXPECT_EQ(lines[1], "2\n");
    EXPECT_EQ(lines[3], "3     1.5000     2.0000     3.0000   255.0000     0.5000     0.0000     0.0000     "
                        "0.0000     0.0000     0.0000\n");
    EXPECT_EQ(model.ToLines(false)[3],
              "3 1.5000 2.0000 3.0000 255.0000 0.5000 0.0000 0.0000 0.0000 0.0000 0.0000\n");

    // Read back with zero bytes and CRs as line ends.
    std::string text;
    for (const std::string& line : lines)
        text += line.substr(0, line.size() - 1) + std::string(1, '\0') + "\r\n";
    C3DModel copy;
    std::string error;
    ASSERT_TRUE(copy.FromText(reinterpret_cast<const uint8_t*>(text.data()), text.size(), &error)) << error;
    ASSERT_EQ(copy.Records().size(), 2u);
    EXPECT_EQ(copy.Records()[0].kind, 11);
    EXPECT_EQ(copy.Records()[0].values[8].i, 1);
    EXPECT_EQ(copy.Records()[0].values[9].i, 24);
    EXPECT_EQ(copy.Records()[1].values[3].i, 255);
    EXPECT_EQ(copy.Records()[1].values[0].f, 1.5f);

    const struct {
        std::string text;
        const char* message;
    } damaged[] = {
        {"100 \n0\n", "not a model (the first line is not the version \"100\")"},
        {"", "not a model"},
        {std::string("\x89PNG\r\n\x1a\n", 8), "not a model"},
        {"100\nmany\n", "the record count \"many\" is not a number of records"},
        {"100\n-3\n", "is not a number of records"},
        {"100\n99999999999\n", "is not a number of records"},
        {"100\n3\n2 0 0 0 0 0 0 0 0 0 0\n", "the model announces 3 records but holds 1"},
        {"100\n1\n2 0 0 0\n", "record 1 is not a kind and ten numbers: \"2 0 0 0\""},
        {"100\n1\nx 0 0 0 0 0 0 0 0 0 0\n", "record 1 is not a kind"},
    };
    for (const auto& d : damaged) {
        std::string why;
        EXPECT_FALSE(copy.FromText(reinterpret_cast<const uint8_t*>(d.text.data()), d.text.size(), &why))
            << d.text;
        EXPECT_NE(why.find(d.message), std::string::npos) << why;
        EXPECT_TRUE(copy.Records().empty());
    }
    // A version line alone is an empty model; unknown kinds load and draw as
    // nothing.
    const std::string bare = "100\n";
    EXPECT_TRUE(copy.FromText(reinterpret_cast<const uint8_t*>(bare.data()), bare.size(), &error));
    const std::string odd = "100\n1\n77 1e30 nan inf -inf 0 0 0 0 0 0\n";
    EXPECT_TRUE(copy.FromText(reinterpret_cast<const uint8_t*>(odd.data()), odd.size(), &error));
    copy.Draw(0, 0, 0, -1);
    EXPECT_TRUE(copy.Cache().front()->Triangles().empty());
}

} // namespace
