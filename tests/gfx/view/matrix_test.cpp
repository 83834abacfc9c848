// The matrix builders, the frustum, the world transforms with their stack,
// the 2D view's visible rectangle and the drawing depth.
#include <cmath>

#include "engine/gfx/base/matrix4.h"
#include "tests/gfx/support/gfx_test.h"

namespace {

::testing::AssertionResult Near(const Matrix4& got, const std::vector<float>& want) {
    // The comparison is absolute rather than exact because a quarter turn in float leaves a cosine
    // of around 4e-8 instead of 0. `want` must hold 16 values; the first element that differs ends
    // the check and is named in the failure.
    for (int i = 0; i < 16; ++i) {
        if (std::fabs(got.m[i] - want[size_t(i)]) > 1e-5f) {
            return ::testing::AssertionFailure()
                   << "element " << i << " is " << got.m[i] << ", wanted " << want[size_t(i)];
        }
    }
    return ::testing::AssertionSuccess();
}

const std::vector<float> kIdentityF = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

TEST(MatrixBuilders, MatchTheirFormulas) {
    struct Case {
        const char* what;
        void (*build)(Matrix4*);
        std::vector<float> want;
    };
    // The first four rows would divide by zero (width, height, far minus near, tangent of the
    // angle) and must give the identity instead. In the ortho row, 2/4 = 0.5 and 2/2 = 1 scale x
    // and y, while 1/(3-1) = 0.5 with offset -0.5 maps z from 1..3 to 0..1. In the perspective
    // row, z gets 3/(3-1) = 1.5 with offset -1.5, and element 11 copies z into w for the divide.
    // The field of view is in radians, the rotations are in degrees.
    const Case cases[] = {
        {"ortho 0 wide", [](Matrix4* m) { Matrix_BuildOrtho(m, 0, 10, 1, 100); }, kIdentityF},
        {"perspective 0 high", [](Matrix4* m) { Matrix_BuildPerspective(m, 10, 0, 1, 100); }, kIdentityF},
        {"perspective near = far", [](Matrix4* m) { Matrix_BuildPerspective(m, 10, 10, 5, 5); }, kIdentityF},
        {"fov 0", [](Matrix4* m) { Matrix_BuildPerspectiveFov(m, 0, 1, 1, 100); }, kIdentityF},
        {"ortho",
         [](Matrix4* m) { Matrix_BuildOrtho(m, 4, 2, 1, 3); },
         {0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.5f, 0, 0, 0, -0.5f, 1}},
        {"perspective",
         [](Matrix4* m) { Matrix_BuildPerspective(m, 2, 4, 1, 3); },
         {1, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1.5f, 1, 0, 0, -1.5f, 0}},
        {"fov 90 degrees",
         [](Matrix4* m) { Matrix_BuildPerspectiveFov(m, 1.5707964f, 2, 1, 3); },
         {0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.5f, 1, 0, 0, -1.5f, 0}},
        // Positive angles turn x towards -y about z: m1 = -sin.
        {"rotation z 90",
         [](Matrix4* m) { Matrix_BuildRotationZ(m, 90); },
         {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        {"rotation x 90",
         [](Matrix4* m) { Matrix_BuildRotationX(m, 90); },
         {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1}},
        {"rotation y 90",
         [](Matrix4* m) { Matrix_BuildRotationY(m, 90); },
         {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1}},
        // The axis builder turns the other way.
        {"rotation about z axis 90",
         [](Matrix4* m) {
             // The axis has length 5 but the expected result is a plain quarter turn, so the
             // length of the axis must not affect the matrix.
             float axis[3] = {0, 0, 5};
             Matrix_BuildRotationAxis(m, axis, 90);
         },
         {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        // Looking from -10 on z towards the origin with y up: the identity
        // moved 10 along z.
        {"look-at",
         [](Matrix4* m) { Matrix_BuildLookAt(m, 0, 0, -10, 0, 0, 0, 0, 1, 0); },
         {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 10, 1}},
        {"composed transform without turns",
         [](Matrix4* m) { Matrix_Build(m, 3, 4, 5, 0, 0, 0, 1, 1, 1); },
         {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 4, 5, 1}},
        {"composed transform scaled",
         [](Matrix4* m) { Matrix_Build(m, 0, 0, 0, 0, 0, 0, 2, 3, 4); },
         {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        Matrix4 m;
        c.build(&m);
        EXPECT_TRUE(Near(m, c.want)) << c.what;
    }
}

TEST(MatrixBuilders, MultiplyAppliesTheLeftMatrixFirst) {
    Matrix4 translate, rotate, both;
    Matrix_Identity(&translate);
    translate.m[12] = 10;
    Matrix_BuildRotationZ(&rotate, 90);
    // With the operands swapped, the turn would leave the origin in place and the point would end
    // at (10, 0) instead of (0, -10).
    Matrix_Multiply(&both, translate, rotate);
    float x = 0, y = 0, z = 0;
    Matrix_TransformPoint(both, &x, &y, &z);
    // (0,0) moved to (10,0), then turned: x -> -y.
    EXPECT_NEAR(x, 0.0f, 1e-5f);
    EXPECT_NEAR(y, -10.0f, 1e-5f);
    // Matrix_Inverse works in place, so it gets a copy. The point still holds (0, -10, 0) from the
    // transform above, and the inverse has to bring it back to the origin.
    Matrix4 inverse = both;
    ASSERT_TRUE(Matrix_Inverse(&inverse));
    Matrix_TransformPoint(inverse, &x, &y, &z);
    EXPECT_NEAR(x, 0.0f, 1e-5f);
    // All zeros, so the determinant is 0 and no inverse exists; the return value reports it.
    Matrix4 singular{};
    EXPECT_FALSE(Matrix_Inverse(&singular));
}

TEST(Frustum, PlanesOfTheIdentityAndOfAScaledProjection) {
    Matrix4 m;
    Matrix_Identity(&m);
    FrustumPlanes planes;
    Frustum_FromMatrix(&planes, m);
    // Each row is a, b, c, d of a plane whose inside satisfies ax + by + cz + d >= 0. For the
    // identity they bound x and y to -1..1 and z to 0..1: the first row says x >= -1, the fifth z
    // >= 0.
    const float want[6][4] = {{1, 0, 0, 1}, {-1, 0, 0, 1}, {0, -1, 0, 1},
                              {0, 1, 0, 1}, {0, 0, 1, 0},  {0, 0, -1, 1}};
    for (int p = 0; p < 6; ++p)
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(planes.plane[p][k], want[p][k], 1e-6f) << p << "," << k;
    // Doubling x makes the first plane (2, 0, 0, 1) before scaling. Divided by its normal's length
    // of 2 it becomes (1, 0, 0, 0.5), which puts the edge at x = -0.5.
    m.m[0] = 2;
    Frustum_FromMatrix(&planes, m);
    EXPECT_NEAR(planes.plane[0][0], 1.0f, 1e-6f);
    EXPECT_NEAR(planes.plane[0][3], 0.5f, 1e-6f);
}

class TransformTest : public GfxTest {};

TEST_F(TransformTest, WorldTransformsComposeInOrderOfApplication) {
    GR_Transform_SetTranslation(10, 0, 0);
    float x = 0, y = 0, z = 0;
    GR_TransformVertex(&x, &y, &z);
    EXPECT_FLOAT_EQ(x, 10.0f);
    // The rotation is applied after the translation already set, so the origin goes to (10, 0) and
    // then to (0, -10).
    GR_Transform_AddRotationZ(90);
    // GR_TransformVertex overwrites its arguments, so the point is put back to the origin first.
    x = y = z = 0;
    GR_TransformVertex(&x, &y, &z);
    EXPECT_NEAR(x, 0.0f, 1e-4f);
    EXPECT_NEAR(y, -10.0f, 1e-4f);
}

TEST_F(TransformTest, TheStackHoldsFiftyOneEntries) {
    GR_TransformStack_Clear();
    // Pushes 0 to 50 succeed, and the 52nd is refused by its return value.
    for (int i = 0; i < 51; ++i)
        ASSERT_TRUE(GR_TransformStack_Push()) << i;
    EXPECT_FALSE(GR_TransformStack_Push());
    // Changes the world matrix after the last push, so finding the identity again below shows that
    // Top loaded the saved entry.
    GR_Transform_SetTranslation(5, 5, 5);
    EXPECT_TRUE(GR_TransformStack_Top());
    Matrix4 world;
    GR_GetMatrix(kMatrixWorld, &world);
    EXPECT_TRUE(Near(world, kIdentityF));
    // On an empty stack Pop, Top and Discard each return false.
    GR_TransformStack_Clear();
    EXPECT_TRUE(GR_TransformStack_Empty());
    EXPECT_FALSE(GR_TransformStack_Pop());
    EXPECT_FALSE(GR_TransformStack_Top());
    EXPECT_FALSE(GR_TransformStack_Discard());
}

TEST_F(TransformTest, VisibleRectangleAndDepth) {
    GR_SetView2D(0, 0, 640, 480, 0);
    const IntRect r = GR_GetVisibleRect();
    EXPECT_EQ((std::vector<int32_t>{r.left, r.top, r.right, r.bottom}),
              (std::vector<int32_t>{0, 0, 640, 480}));
    GR_SetDepth(20000);
    EXPECT_EQ(GR_GetDepth(), 0.0f); // 2D mode, game data before version 2
    // The same depth is set again in 3D mode, where it is no longer 0 but limited to the range
    // -16000 to 16000.
    GR_Set3DMode(true);
    GR_SetDepth(20000);
    EXPECT_EQ(GR_GetDepth(), 16000.0f);
    GR_SetDepth(-20000);
    EXPECT_EQ(GR_GetDepth(), -16000.0f);
    // Switches the mode back so that it does not carry over into later tests.
    GR_Set3DMode(false);
}

} // namespace
