/*
 * Implements the script side of the engine's matrices: handlers that read or set one of three
 * current matrices, build and combine new ones, and drive the matrix stack. Data mostly takes one
 * path: an array argument is checked by IsMatrix, copied into a Matrix4 by ReadMatrix, worked on
 * by the maths or state functions, and handed back through WriteMatrix. The handlers keep no state
 * of their own, so calls affect each other only through the engine's matrices and the stack.
 * InitMatrixFunctions registers the row table, which makes the handlers reachable.
 */
#include "engine/gfx/builtins/matrix_builtins.h"

#include <iterator>

#include "engine/core/builtins/argument_getters.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/error_report.h"
#include "engine/core/system/qb_error.h"
#include "engine/core/value/value_array.h"
#include "engine/core/value/value_convert.h"
#include "engine/gfx/base/draw_state.h"
#include "engine/gfx/base/matrix4.h"
#include "engine/gfx/view/matrices.h"
#include "engine/gfx/view/matrix_stack.h"

namespace {

constexpr const char* kShortMatrix = "Illegal matrix expected array with 16 elements";

// The first row of an array value, or null.
const RefArrayRow* FirstRow(const RValue& v) {
    // The kind is tested before the array pointer is used, and an array without rows gives null,
    // so row 0 is read only when it exists.
    if (v.Kind() != VALUE_ARRAY || v.arr == nullptr || v.arr->m_RowCount < 1) return nullptr;
    return &v.arr->m_Rows[0];
}

// Looks only at the first row and accepts extra elements: a row of 20 passes, and ReadMatrix then
// uses its first 16.
bool IsMatrix(const RValue& v) {
    const RefArrayRow* row = FirstRow(v);
    return row != nullptr && row->m_Length >= 16;
}

// Call only after IsMatrix has accepted the value; the row pointer is not checked again here.
// Elements are narrowed to float.
Matrix4 ReadMatrix(const RValue& v) {
    Matrix4 m;
    const RefArrayRow* row = FirstRow(v);
    for (int i = 0; i < 16; ++i)
        m.m[i] = float(RValue_GetReal(&row->m_Items[i]));
    return m;
}

// Drops whatever the result held, then writes from the highest index down, so the first write
// already names the array's last element.
void WriteReals(RValue& result, const float* values, int32_t n) {
    RValue_SetUndefined(&result);
    for (int32_t i = n - 1; i >= 0; --i)
        RValue_SetReal(Array_GetWritableElement(&result, i), double(values[i]));
}

void WriteMatrix(RValue& result, const Matrix4& m) {
    WriteReals(result, m.m, 16);
}

void F_MatrixGet(ZR_BUILTIN_ARGS) {
    // The unsigned cast lets one comparison refuse both ends: -1 becomes 4294967295 and fails the
    // test just as 3 does.
    const uint32_t type = uint32_t(QbGetInt32(args, 0));
    if (type > 2) return Error_ShowWithCallStack("Illegal matrix type", true);
    Matrix4 m;
    GR_GetMatrix(int32_t(type), &m);
    WriteMatrix(result, m);
}

void F_MatrixSet(ZR_BUILTIN_ARGS) {
    const uint32_t type = uint32_t(QbGetInt32(args, 0));
    if (type > 2) return Error_ShowWithCallStack("Illegal matrix type", true);
    // A value that is no array and an array that is too short are reported differently; neither
    // changes the current matrix.
    if (args[1].Kind() != VALUE_ARRAY) return QbError("%s", kShortMatrix);
    if (!IsMatrix(args[1])) return Error_ShowWithCallStack("Illegal matrix", true);
    GR_SetMatrix(int32_t(type), ReadMatrix(args[1]));
    // Only a new world matrix marks the cull bounds as outdated; the other two types leave them
    // alone.
    if (type == uint32_t(kMatrixWorld)) GR_MarkCullBoundsDirty();
}

void F_MatrixBuildIdentity(ZR_BUILTIN_ARGS) {
    Matrix4 m;
    Matrix_Identity(&m);
    WriteMatrix(result, m);
}

void F_MatrixBuild(ZR_BUILTIN_ARGS) {
    if (argc != 9) return Error_ShowWithCallStack("Illegal argument count or type", true);
    float v[9];
    for (int i = 0; i < 9; ++i)
        v[i] = QbGetFloat(args, i);
    Matrix4 m;
    // The three middle arguments are angles in degrees, negated on the way to radians: 90 is
    // passed on as about -1.5708.
    Matrix_Build(&m, v[0], v[1], v[2], -v[3] * kDegreesToRadians, -v[4] * kDegreesToRadians,
                 -v[5] * kDegreesToRadians, v[6], v[7], v[8]);
    WriteMatrix(result, m);
}

void F_MatrixBuildLookAt(ZR_BUILTIN_ARGS) {
    float v[9];
    for (int i = 0; i < 9; ++i)
        v[i] = QbGetFloat(args, i);
    Matrix4 m;
    Matrix_BuildLookAt(&m, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
    WriteMatrix(result, m);
}

void F_MatrixBuildProjectionOrtho(ZR_BUILTIN_ARGS) {
    Matrix4 m;
    Matrix_BuildOrtho(&m, QbGetFloat(args, 0), QbGetFloat(args, 1), QbGetFloat(args, 2), QbGetFloat(args, 3));
    WriteMatrix(result, m);
}

void F_MatrixBuildProjectionPerspective(ZR_BUILTIN_ARGS) {
    const float w = QbGetFloat(args, 0), h = QbGetFloat(args, 1);
    // Tested before anything is built, so a refused call leaves the result as it was on entry.
    if (w == 0.0f || h == 0.0f) {
        return Error_ShowWithCallStack(
            "matrix_build_projection_perspective() - can't have width or height of zero", true);
    }
    Matrix4 m;
    Matrix_BuildPerspective(&m, w, h, QbGetFloat(args, 2), QbGetFloat(args, 3));
    WriteMatrix(result, m);
}

void F_MatrixBuildProjectionPerspectiveFov(ZR_BUILTIN_ARGS) {
    const float fov = QbGetFloat(args, 0), aspect = QbGetFloat(args, 1);
    if (fov == 0.0f || aspect == 0.0f) {
        return Error_ShowWithCallStack(
            "matrix_build_projection_perspective_fov() - can't have fov or aspect of zero", true);
    }
    Matrix4 m;
    // Unlike the angles of F_MatrixBuild, the field of view keeps its sign: 60 degrees becomes
    // about 1.0472.
    Matrix_BuildPerspectiveFov(&m, fov * kDegreesToRadians, aspect, QbGetFloat(args, 2), QbGetFloat(args, 3));
    WriteMatrix(result, m);
}

void F_MatrixMultiply(ZR_BUILTIN_ARGS) {
    // The count comes first, so the second argument is looked at only when it was passed.
    if (argc != 2) return QbError("Illegal argument count expected 2 got %d", argc);
    if (args[0].Kind() != VALUE_ARRAY || args[1].Kind() != VALUE_ARRAY) {
        return QbError("Illegal argument type expected array");
    }
    if (!IsMatrix(args[0]) || !IsMatrix(args[1])) return QbError("%s", kShortMatrix);
    Matrix4 m;
    Matrix_Multiply(&m, ReadMatrix(args[0]), ReadMatrix(args[1]));
    WriteMatrix(result, m);
}

void F_MatrixTransformVertex(ZR_BUILTIN_ARGS) {
    if (args[0].Kind() != VALUE_ARRAY) return Error_ShowWithCallStack("Illegal argument type", true);
    if (!IsMatrix(args[0])) return QbError("%s", kShortMatrix);
    float p[3] = {QbGetFloat(args, 1), QbGetFloat(args, 2), QbGetFloat(args, 3)};
    // The point is transformed in place, so p holds the input before this call and the three
    // returned numbers after it.
    Matrix_TransformPoint(ReadMatrix(args[0]), &p[0], &p[1], &p[2]);
    WriteReals(result, p, 3);
}

void F_MatrixStackPush(ZR_BUILTIN_ARGS) {
    // Checked ahead of every other path, because the error cases below raise the depth too and
    // must not pass the limit.
    if (MatrixStack_Depth() >= kMatrixStackTop) {
        return Error_ShowWithCallStack("matrix_stack_push() - stack is full", true);
    }
    if (argc == 0) {
        MatrixStack_Push(nullptr);
        return;
    }
    // A single argument that is no matrix is reported after the depth was
    // raised; the raised depth stays and the new top keeps what it held.
    if (args[0].Kind() != VALUE_ARRAY) {
        if (argc != 1) return QbError("%s", kShortMatrix);
        MatrixStack_Raise();
        return Error_ShowWithCallStack("matrix_stack_push() - argument must be matrix", false);
    }
    // A short array raises the depth whatever the argument count, whereas a non-array among
    // several arguments is refused with the depth unchanged.
    if (!IsMatrix(args[0])) {
        MatrixStack_Raise();
        return Error_ShowWithCallStack("matrix_stack_multiply() - matrix not valid", true);
    }
    const Matrix4 m = ReadMatrix(args[0]);
    MatrixStack_Push(&m);
}

void F_MatrixStackPop(ZR_BUILTIN_ARGS) {
    MatrixStack_Pop();
}

void F_MatrixStackSet(ZR_BUILTIN_ARGS) {
    if (argc != 1 || args[0].Kind() != VALUE_ARRAY) {
        return Error_ShowWithCallStack("matrix_stack_set() - expects matrix", false);
    }
    if (!IsMatrix(args[0])) return Error_ShowWithCallStack("matrix_stack_set() - Illegal matrix", true);
    MatrixStack_Set(ReadMatrix(args[0]));
}

void F_MatrixStackClear(ZR_BUILTIN_ARGS) {
    MatrixStack_Clear();
}

void F_MatrixStackTop(ZR_BUILTIN_ARGS) {
    WriteMatrix(result, MatrixStack_Top());
}

void F_MatrixStackIsEmpty(ZR_BUILTIN_ARGS) {
    RValue_SetReal(&result, MatrixStack_Depth() == 0 ? 1.0 : 0.0);
}

} // namespace

// The handlers have internal linkage, so the rows naming them must be included here, after their
// definitions.
const BuiltinRow kMatrixBuiltinRows[] = {
#include "engine/gfx/builtins/matrix_builtin_table.inc"
};
const size_t kMatrixBuiltinRowCount = std::size(kMatrixBuiltinRows);

// g_Version2Mode must be settled before this runs, as it decides whether the draw colour and the
// stack are reset.
void InitMatrixFunctions() {
    if (g_Version2Mode) g_DrawState.colour = 0xFFFFFFFFu;
    Builtins_RegisterRows(kMatrixBuiltinRows);
    if (g_Version2Mode) MatrixStack_Clear();
}
