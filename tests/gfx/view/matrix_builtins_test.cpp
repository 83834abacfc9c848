// The matrix builtins through the builtin table: results as arrays, the
// stack of version-2 data and the refusals of malformed matrices.
#include <string>
#include <vector>

#include "engine/core/builtins/builtins.h"
#include "engine/core/system/qb_error.h"
#include "engine/core/value/value_array.h"
#include "engine/gfx/builtins/matrix_builtins.h"
#include "engine/gfx/view/matrix_stack.h"
#include "tests/gfx/support/gfx_test.h"
#include "tests/runner/support/builtin_call.h"

namespace {

using test_support::CallBuiltin;

RValue Real(double d) {
    RValue v;
    RValue_SetReal(&v, d);
    return v;
}

// Elements are written from the last index down to 0, so the first write already reaches the
// highest index and the later ones land below it. The test `i-- > 0` compares before it
// decrements, which lets an unsigned index finish at 0 without wrapping inside the body. An empty
// list leaves v as it was constructed, not an array.
RValue Array(const std::vector<double>& values) {
    RValue v;
    for (size_t i = values.size(); i-- > 0;)
        RValue_SetReal(Array_GetWritableElement(&v, int32_t(i)), values[i]);
    return v;
}

// Anything but an array gives an empty vector, so a refused call shows up as a wrong size. Only
// row 0 is read, and its elements are taken as reals without looking at their kind.
std::vector<double> Values(const RValue& v) {
    std::vector<double> out;
    if (v.Kind() != VALUE_ARRAY || v.arr == nullptr) return out;
    for (int32_t i = 0; i < v.arr->m_Rows[0].m_Length; ++i)
        out.push_back(v.arr->m_Rows[0].m_Items[i].real);
    return out;
}

// File-level because the handler installed in SetUp captures nothing and so cannot reach a fixture
// member.
std::vector<std::string> s_errors;

class MatrixBuiltinsTest : public GfxTest {
  protected:
    void SetUp() override {
        GfxTest::SetUp();
        g_Version2Mode = true;
        InitMatrixFunctions();
        s_errors.clear();
        // Recording the message and returning lets a test carry on after a refused call and look
        // at its result. The earlier handler is kept so that TearDown can put it back.
        m_previous = QbError_SetHandler([](const char* message) { s_errors.push_back(message); });
    }
    void TearDown() override {
        QbError_SetHandler(m_previous);
        GfxTest::TearDown();
    }
    QbErrorHandler m_previous = nullptr;
};

const std::vector<double> kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The two matrices are chosen so that order matters: a moves (1, 2, 3) to (6, 2, 3), then b turns
// and doubles that, so the 5 ends up as 10 along the y axis. Multiplied the other way round, the 5
// would stay unturned and undoubled on x.
TEST_F(MatrixBuiltinsTest, MultiplyThenTransformEqualsTransformingTwice) {
    RValue a = CallBuiltin("matrix_build",
                           {Real(5), Real(0), Real(0), Real(0), Real(0), Real(0), Real(1), Real(1), Real(1)});
    RValue b = CallBuiltin(
        "matrix_build", {Real(0), Real(0), Real(0), Real(0), Real(0), Real(90), Real(2), Real(2), Real(2)});
    RValue ab = CallBuiltin("matrix_multiply", {a, b});
    RValue once = CallBuiltin("matrix_transform_vertex", {ab, Real(1), Real(2), Real(3)});
    RValue first = CallBuiltin("matrix_transform_vertex", {a, Real(1), Real(2), Real(3)});
    const std::vector<double> p = Values(first);
    // Stops the test here if the transform failed, since p[0] to p[2] are indexed next.
    ASSERT_EQ(p.size(), 3u);
    RValue twice = CallBuiltin("matrix_transform_vertex", {b, Real(p[0]), Real(p[1]), Real(p[2])});
    const std::vector<double> x = Values(once), y = Values(twice);
    ASSERT_EQ(x.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(x[i], y[i], 1e-4) << i;
    for (RValue* v : {&a, &b, &ab, &once, &first, &twice})
        RValue_Free(v);
}

TEST_F(MatrixBuiltinsTest, SetThenGetNarrowsToFloat) {
    RValue m = Array({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0.1});
    RValue none = CallBuiltin("matrix_set", {Real(2), m});
    RValue got = CallBuiltin("matrix_get", {Real(2)});
    const std::vector<double> v = Values(got);
    ASSERT_EQ(v.size(), 16u);
    EXPECT_EQ(v[0], 1.0);
    // 0.1 has no exact binary form, so passing through float changes it to about 0.1000000015.
    // Element 0 is a small whole number, which float holds exactly.
    EXPECT_EQ(v[15], double(0.1f));
    RValue_Free(&got);
    RValue_Free(&none);
    RValue_Free(&m);
}

TEST_F(MatrixBuiltinsTest, ShortOrMissingMatricesAreRefusedWithOneMessage) {
    RValue short_matrix = Array({1, 2, 3});
    RValue r1 = CallBuiltin("matrix_multiply", {short_matrix, Array(kIdentity)});
    RValue r2 = CallBuiltin("matrix_transform_vertex", {Array({1, 2}), Real(0), Real(0), Real(0)});
    // One message per call, although the second array of the first call is valid. The assertion
    // also guards the two index reads below.
    ASSERT_EQ(s_errors.size(), 2u);
    EXPECT_EQ(s_errors[0], "Illegal matrix expected array with 16 elements");
    EXPECT_EQ(s_errors[1], "Illegal matrix expected array with 16 elements");
    EXPECT_EQ(r1.Kind(), VALUE_UNDEFINED);
    RValue_Free(&short_matrix);
}

TEST_F(MatrixBuiltinsTest, TheStackPushesFiftyTimesAndARejectedPushKeepsItsDepth) {
    RValue r = CallBuiltin("matrix_stack_clear", {});
    // The comma expression stores the result in r and then yields its address, so each pass calls
    // the builtin and frees what it returned.
    for (int i = 0; i < 50; ++i)
        RValue_Free((r = CallBuiltin("matrix_stack_push", {}), &r));
    EXPECT_EQ(MatrixStack_Depth(), 50);
    MatrixStack_Clear();
    RValue pushed =
        CallBuiltin("matrix_stack_push", {Real(3)}); // not a matrix: reported, the raised depth stays
    EXPECT_EQ(MatrixStack_Depth(), 1);
    // An identity with 7 at element 12, the x translation. Its push takes the depth from 1 to 2,
    // and the 7 identifies this entry when the top is read.
    RValue translate = Array({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 7, 0, 0, 1});
    RValue_Free((r = CallBuiltin("matrix_stack_push", {translate}), &r));
    RValue top = CallBuiltin("matrix_stack_top", {});
    EXPECT_EQ(Values(top)[12], 7.0);
    RValue empty = CallBuiltin("matrix_stack_is_empty", {});
    EXPECT_EQ(empty.real, 0.0);
    for (int i = 0; i < 3; ++i)
        RValue_Free((r = CallBuiltin("matrix_stack_pop", {}), &r));
    // The third pop went below the bottom: entry 0 is the identity.
    RValue bottom = CallBuiltin("matrix_stack_top", {});
    EXPECT_EQ(Values(bottom), kIdentity);
    for (RValue* v : {&pushed, &translate, &top, &empty, &bottom})
        RValue_Free(v);
}

} // namespace
