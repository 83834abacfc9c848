/*
 * Connects script calls to the 3D render state, the world transform, immediate primitives, shapes
 * and stored models. A handler reads its arguments by position, converts them to the type the
 * engine call takes and forwards them; handlers that answer the script write into result. Model
 * handlers first turn the index in argument 0 into a pointer and do nothing more when there is no
 * such model. The handlers are reached through the row table near the end, which
 * InitLegacy3DFunctions registers, and Legacy3D_Reset clears the state they share between runs.
 */
#include "engine/gfx/legacy3d/legacy3d_builtins.h"

#include <cmath>
#include <iterator>

#include "engine/core/builtins/argument_getters.h"
#include "engine/core/builtins/builtin_results.h"
#include "engine/core/builtins/builtin_rows.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/console.h"
#include "engine/core/value/value_array.h"
#include "engine/core/value/x86_arith.h"
#include "engine/gfx/device/gpu_state.h"
#include "engine/gfx/legacy3d/models3d.h"
#include "engine/gfx/legacy3d/primitive3d.h"
#include "engine/gfx/legacy3d/shapes3d.h"
#include "engine/gfx/view/matrices.h"
#include "engine/runner/resources/resource_lists.h"

// Both pointers start as null, so the two buffer handlers test theirs before calling it.
ModelBufferHooks g_ModelBufferHooks;

namespace {

// ---- Mode, switches and projections ------------------------------------------

void F_D3DStart(ZR_BUILTIN_ARGS) {
    GR_Set3DMode(true);
    RValue_SetReal(&result, 1.0);
}

void F_D3DEnd(ZR_BUILTIN_ARGS) {
    GR_Set3DMode(false);
    RValue_SetReal(&result, 1.0);
}

void F_D3DSetPerspective(ZR_BUILTIN_ARGS) {
    GR_SetPerspective(QbGetBool(args, 0));
}

void F_D3DSetHidden(ZR_BUILTIN_ARGS) {
    // The current 3D mode goes along with the flag, so the value passed is the mode at the time of
    // this call; the handler does not follow later mode changes by itself.
    GR_SetHiddenSurfaceRemoval(QbGetBool(args, 0), GR_Get3DMode());
}

void F_D3DSetDepth(ZR_BUILTIN_ARGS) {
    GR_SetDepth(QbGetFloat(args, 0));
}

void F_D3DSetShading(ZR_BUILTIN_ARGS) {
    GR_SetShading(QbGetBool(args, 0));
}

void F_D3DSetFog(ZR_BUILTIN_ARGS) {
    // The colour is rounded and taken through 64 bits before it is narrowed, so a script number
    // above the signed 32-bit range, such as 4294967295, keeps all its 32 bits.
    const uint32_t colour = uint32_t(X86_DoubleToInt64(std::nearbyint(QbGetReal(args, 1))));
    // The last two arguments are read as whole numbers and only then widened to double.
    GR_SetFog(QbGetBool(args, 0), colour, double(QbGetInt32(args, 2)), double(QbGetInt32(args, 3)));
}

void F_D3DSetCulling(ZR_BUILTIN_ARGS) {
    GR_SetCulling(QbGetBool(args, 0));
}

void F_D3DSetZWriteEnable(ZR_BUILTIN_ARGS) {
    GR_SetZWriteEnable(QbGetBool(args, 0));
}

void F_D3DSetProjection(ZR_BUILTIN_ARGS) {
    // Nine floats are forwarded in script order; the extended form below takes thirteen in the
    // same way.
    GR_SetProjection(QbGetFloat(args, 0), QbGetFloat(args, 1), QbGetFloat(args, 2), QbGetFloat(args, 3),
                     QbGetFloat(args, 4), QbGetFloat(args, 5), QbGetFloat(args, 6), QbGetFloat(args, 7),
                     QbGetFloat(args, 8));
}

void F_D3DSetProjectionExt(ZR_BUILTIN_ARGS) {
    GR_SetProjectionExt(QbGetFloat(args, 0), QbGetFloat(args, 1), QbGetFloat(args, 2), QbGetFloat(args, 3),
                        QbGetFloat(args, 4), QbGetFloat(args, 5), QbGetFloat(args, 6), QbGetFloat(args, 7),
                        QbGetFloat(args, 8), QbGetFloat(args, 9), QbGetFloat(args, 10), QbGetFloat(args, 11),
                        QbGetFloat(args, 12));
}

void F_D3DSetProjectionOrtho(ZR_BUILTIN_ARGS) {
    GR_SetProjectionOrtho(QbGetFloat(args, 0), QbGetFloat(args, 1), QbGetFloat(args, 2), QbGetFloat(args, 3),
                          QbGetFloat(args, 4));
}

void F_D3DSetProjectionPerspective(ZR_BUILTIN_ARGS) {
    GR_SetProjectionPerspective(QbGetFloat(args, 0), QbGetFloat(args, 1), QbGetFloat(args, 2),
                                QbGetFloat(args, 3), QbGetFloat(args, 4));
}

// ---- World transform -------------------------------------------------------------

void F_TransformSetIdentity(ZR_BUILTIN_ARGS) {
    GR_Transform_SetIdentity();
}

void F_TransformSetTranslation(ZR_BUILTIN_ARGS) {
    GR_Transform_SetTranslation(QbGetFloat(args, 0), QbGetFloat(args, 1), QbGetFloat(args, 2));
}

void F_TransformSetScaling(ZR_BUILTIN_ARGS) {
    GR_Transform_SetScaling(QbGetFloat(args, 0), QbGetFloat(args, 1), QbGetFloat(args, 2));
}

void F_TransformSetRotationX(ZR_BUILTIN_ARGS) {
    GR_Transform_SetRotationX(QbGetFloat(args, 0));
}

void F_TransformSetRotationY(ZR_BUILTIN_ARGS) {
    GR_Transform_SetRotationY(QbGetFloat(args, 0));
}

void F_TransformSetRotationZ(ZR_BUILTIN_ARGS) {
    GR_Transform_SetRotationZ(QbGetFloat(args, 0));
}

void F_TransformSetRotationAxis(ZR_BUILTIN_ARGS) {
    GR_Transform_SetRotationAxis(QbGetFloat(args, 0), QbGetFloat(args, 1), QbGetFloat(args, 2),
                                 QbGetFloat(args, 3));
}

void F_TransformAddTranslation(ZR_BUILTIN_ARGS) {
    GR_Transform_AddTranslation(QbGetFloat(args, 0), QbGetFloat(args, 1), QbGetFloat(args, 2));
}

void F_TransformAddScaling(ZR_BUILTIN_ARGS) {
    GR_Transform_AddScaling(QbGetFloat(args, 0), QbGetFloat(args, 1), QbGetFloat(args, 2));
}

void F_TransformAddRotationX(ZR_BUILTIN_ARGS) {
    GR_Transform_AddRotationX(QbGetFloat(args, 0));
}

void F_TransformAddRotationY(ZR_BUILTIN_ARGS) {
    GR_Transform_AddRotationY(QbGetFloat(args, 0));
}

void F_TransformAddRotationZ(ZR_BUILTIN_ARGS) {
    GR_Transform_AddRotationZ(QbGetFloat(args, 0));
}

void F_TransformAddRotationAxis(ZR_BUILTIN_ARGS) {
    GR_Transform_AddRotationAxis(QbGetFloat(args, 0), QbGetFloat(args, 1), QbGetFloat(args, 2),
                                 QbGetFloat(args, 3));
}

void F_TransformStackClear(ZR_BUILTIN_ARGS) {
    GR_TransformStack_Clear();
}

void F_TransformStackEmpty(ZR_BUILTIN_ARGS) {
    // The bool of the stack call becomes the script's answer, here and in the push, pop, top and
    // discard handlers; the clear handler sets no result.
    QbSetTruth(result, GR_TransformStack_Empty());
}

void F_TransformStackPush(ZR_BUILTIN_ARGS) {
    QbSetTruth(result, GR_TransformStack_Push());
}

void F_TransformStackPop(ZR_BUILTIN_ARGS) {
    QbSetTruth(result, GR_TransformStack_Pop());
}

void F_TransformStackTop(ZR_BUILTIN_ARGS) {
    QbSetTruth(result, GR_TransformStack_Top());
}

void F_TransformStackDiscard(ZR_BUILTIN_ARGS) {
    QbSetTruth(result, GR_TransformStack_Discard());
}

void F_TransformVertex(ZR_BUILTIN_ARGS) {
    // The three coordinates are transformed in place, so the array holds the input before the call
    // and the answer after it.
    float xyz[3] = {QbGetFloat(args, 0), QbGetFloat(args, 1), QbGetFloat(args, 2)};
    GR_TransformVertex(&xyz[0], &xyz[1], &xyz[2]);
    // The result is made undefined first, so the element writes start from no earlier value.
    // Filling runs from index 2 down to 0: the highest index is asked for first and the later
    // writes fall below it.
    RValue_SetUndefined(&result);
    for (int i = 2; i >= 0; --i)
        RValue_SetReal(Array_GetWritableElement(&result, i), double(xyz[i]));
}

// ---- Primitives ------------------------------------------------------------------

void F_PrimitiveBegin(ZR_BUILTIN_ARGS) {
    // -1 means no texture, the same value that NativeOf in models3d.cpp maps to a null native
    // texture.
    GR_Primitive3D_Begin(QbGetInt32(args, 0), -1);
}

void F_PrimitiveBeginTexture(ZR_BUILTIN_ARGS) {
    // The texture is read as a pointer or an integer because it can be a small texture id or a
    // texture-page handle.
    GR_Primitive3D_Begin(QbGetInt32(args, 0), QbGetPtrOrInt(args, 1));
}

void F_PrimitiveEnd(ZR_BUILTIN_ARGS) {
    GR_Primitive3D_End();
}

void F_Vertex(ZR_BUILTIN_ARGS) {
    // Vertex forms without a colour argument, like this one, take the current draw colour; the
    // forms with one carry their own.
    GR_Primitive3D_Vertex(QbGetFloat(args, 0), QbGetFloat(args, 1), QbGetFloat(args, 2));
}

void F_VertexColour(ZR_BUILTIN_ARGS) {
    GR_Primitive3D_VertexColour(QbGetFloat(args, 0), QbGetFloat(args, 1), QbGetFloat(args, 2),
                                QbGetColour(args, 3), QbGetFloat(args, 4));
}

void F_VertexTexture(ZR_BUILTIN_ARGS) {
    GR_Primitive3D_VertexTexture(QbGetFloat(args, 0), QbGetFloat(args, 1), QbGetFloat(args, 2),
                                 QbGetFloat(args, 3), QbGetFloat(args, 4));
}

void F_VertexTextureColour(ZR_BUILTIN_ARGS) {
    GR_Primitive3D_VertexTextureColour(QbGetFloat(args, 0), QbGetFloat(args, 1), QbGetFloat(args, 2),
                                       QbGetFloat(args, 3), QbGetFloat(args, 4), QbGetColour(args, 5),
                                       QbGetFloat(args, 6));
}

void F_VertexNormal(ZR_BUILTIN_ARGS) {
    GR_Primitive3D_VertexNormal(QbGetFloat(args, 0), QbGetFloat(args, 1), QbGetFloat(args, 2),
                                QbGetFloat(args, 3), QbGetFloat(args, 4), QbGetFloat(args, 5));
}

void F_VertexNormalColour(ZR_BUILTIN_ARGS) {
    GR_Primitive3D_VertexNormalColour(QbGetFloat(args, 0), QbGetFloat(args, 1), QbGetFloat(args, 2),
                                      QbGetFloat(args, 3), QbGetFloat(args, 4), QbGetFloat(args, 5),
                                      QbGetColour(args, 6), QbGetFloat(args, 7));
}

void F_VertexNormalTexture(ZR_BUILTIN_ARGS) {
    GR_Primitive3D_VertexNormalTexture(QbGetFloat(args, 0), QbGetFloat(args, 1), QbGetFloat(args, 2),
                                       QbGetFloat(args, 3), QbGetFloat(args, 4), QbGetFloat(args, 5),
                                       QbGetFloat(args, 6), QbGetFloat(args, 7));
}

void F_VertexNormalTextureColour(ZR_BUILTIN_ARGS) {
    // The longest vertex form shows the order the shorter ones keep: position at 0 to 2, normal at
    // 3 to 5, texture coordinates at 6 and 7, then the colour and a last float. Record kind 9
    // stores its fields in this same order.
    GR_Primitive3D_VertexNormalTextureColour(QbGetFloat(args, 0), QbGetFloat(args, 1), QbGetFloat(args, 2),
                                             QbGetFloat(args, 3), QbGetFloat(args, 4), QbGetFloat(args, 5),
                                             QbGetFloat(args, 6), QbGetFloat(args, 7), QbGetColour(args, 8),
                                             QbGetFloat(args, 9));
}

void F_FrustumBuild(ZR_BUILTIN_ARGS) {
    Frustum_Build();
    // The answer is 0 whatever the build did; the frustum itself stays in module state until the
    // next build or Legacy3D_Reset.
    RValue_SetReal(&result, 0.0);
}

void F_FrustumTestSphere(ZR_BUILTIN_ARGS) {
    QbSetTruth(result, Frustum_TestSphere(QbGetFloat(args, 0), QbGetFloat(args, 1), QbGetFloat(args, 2),
                                          QbGetFloat(args, 3)));
}

// ---- Shapes -----------------------------------------------------------------------

// x1, y1, z1, x2, y2, z2, texture, hrepeat, vrepeat from argument `first` on.
Shape3D ShapeOf(const RValue* args, int first) {
    // Nine arguments must exist from `first` on. With `first` 0 the texture comes from argument 6
    // and the repeats from 7 and 8, so a shape's extra arguments begin at 9.
    const RValue* a = args + first;
    return Shape3D{QbGetFloat(a, 0),    QbGetFloat(a, 1), QbGetFloat(a, 2),
                   QbGetFloat(a, 3),    QbGetFloat(a, 4), QbGetFloat(a, 5),
                   QbGetPtrOrInt(a, 6), QbGetFloat(a, 7), QbGetFloat(a, 8)};
}

void F_DrawBlock(ZR_BUILTIN_ARGS) {
    GR_Draw3D_Block(ShapeOf(args, 0));
}

void F_DrawCone(ZR_BUILTIN_ARGS) {
    // The flag sits at 9 because the texture takes position 6. In a model record call it is also
    // at 9, but there the model index takes position 0 and no texture is passed.
    GR_Draw3D_Cone(ShapeOf(args, 0), QbGetBool(args, 9), QbGetInt32(args, 10));
}

void F_DrawCylinder(ZR_BUILTIN_ARGS) {
    GR_Draw3D_Cylinder(ShapeOf(args, 0), QbGetBool(args, 9), QbGetInt32(args, 10));
}

void F_DrawEllipsoid(ZR_BUILTIN_ARGS) {
    GR_Draw3D_Ellipsoid(ShapeOf(args, 0), QbGetInt32(args, 9));
}

void F_DrawFloor(ZR_BUILTIN_ARGS) {
    GR_Draw3D_Floor(ShapeOf(args, 0));
}

void F_DrawWall(ZR_BUILTIN_ARGS) {
    GR_Draw3D_Wall(ShapeOf(args, 0));
}

// ---- Models ------------------------------------------------------------------------

C3DModel* ModelOf(const RValue* args) {
    // Gives null for an index out of range and for a destroyed model, so callers test the pointer
    // before they use it.
    return Model_Get(QbGetInt32(args, 0));
}

void F_ModelCreate(ZR_BUILTIN_ARGS) {
    // The number returned is a slot index, and the slot of a destroyed model can be handed out
    // again.
    RValue_SetReal(&result, double(Model_Create()));
}

void F_ModelDestroy(ZR_BUILTIN_ARGS) {
    Model_Destroy(QbGetInt32(args, 0));
}

void F_ModelClear(ZR_BUILTIN_ARGS) {
    if (C3DModel* model = ModelOf(args)) model->Clear();
}

// Appends a record of kind `Kind` with the arguments after the model index.
template <int32_t Kind> void F_ModelRecord(ZR_BUILTIN_ARGS) {
    C3DModel* model = ModelOf(args);
    if (model == nullptr) return;
    ModelRecord record;
    record.kind = Kind;
    // Argument 0 is the model, so field i comes from argument i + 1. A call with six arguments
    // fills fields 0 to 4; fields without an argument keep what ModelRecord starts with. Arguments
    // beyond the tenth field are ignored.
    for (int32_t i = 0; i + 1 < argc && i < 10; ++i) {
        const int n = i + 1;
        // Field 8 of kinds 11 and 12 is a flag stored as 1 or 0. This test has to come before the
        // integer test, which is true for that field as well and would store the plain number. The
        // single field of kind 0 is read as an integer but kept as a float, and Replay rounds it
        // back.
        if ((Kind == 11 || Kind == 12) && i == 8)
            record.values[i].i = QbGetBool(args, n) ? 1 : 0;
        else if (ModelRecord_IsIntegerField(Kind, i))
            record.values[i].i = QbGetInt32(args, n);
        else
            record.values[i].f = Kind == 0 ? float(QbGetInt32(args, n)) : QbGetFloat(args, n);
    }
    model->Add(record);
}

void F_ModelDraw(ZR_BUILTIN_ARGS) {
    if (C3DModel* model = ModelOf(args))
        model->Draw(QbGetFloat(args, 1), QbGetFloat(args, 2), QbGetFloat(args, 3), QbGetPtrOrInt(args, 4));
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    // No separator is added, as the lines from ToLines already end in a line feed.
    for (const std::string& line : lines)
        text += line;
    return text;
}

void F_ModelSave(ZR_BUILTIN_ARGS) {
    C3DModel* model = ModelOf(args);
    const char* name = QbGetString(args, 1);
    // Without a model, a name or a writer nothing is written and the script gets no sign of it.
    if (model == nullptr || name == nullptr || g_RunnerHooks.write_save_file == nullptr) return;
    // Files get the padded number format, buffers the compact one; FromText reads both, since the
    // number parser skips leading spaces.
    g_RunnerHooks.write_save_file(name, Joined(model->ToLines(true)));
}

void F_ModelLoad(ZR_BUILTIN_ARGS) {
    // The answer stays 0 on every early return below.
    RValue_SetReal(&result, 0.0);
    C3DModel* model = ModelOf(args);
    const char* name = QbGetString(args, 1);
    if (model == nullptr || name == nullptr) return;
    std::string path, data;
    bool found = false;
    // The save area is asked first and hides a bundled file of the same name: once it has the
    // file, a failed read there does not fall back to the bundle. The path only serves as the test
    // for presence, while the readers take the name.
    if (g_ResourceFileHooks.save_file_path != nullptr && g_ResourceFileHooks.save_file_path(name, &path))
        found = g_RunnerHooks.read_save_file != nullptr && g_RunnerHooks.read_save_file(name, data);
    else if (g_ResourceFileHooks.bundle_file_path != nullptr &&
             g_ResourceFileHooks.bundle_file_path(name, &path))
        found = g_RunnerHooks.read_bundle_file != nullptr && g_RunnerHooks.read_bundle_file(name, data);
    // A file that is not found leaves the model as it was.
    if (!found) {
        g_DebugConsole->Output("d3d_model_load - unable to find file %s\n", name);
        return;
    }
    // The answer is 1 as soon as the file has been read. A parse error after that is reported only
    // on the console, and the model is then empty, because FromText clears it before parsing.
    RValue_SetReal(&result, 1.0);
    std::string error;
    if (!model->FromText(reinterpret_cast<const uint8_t*>(data.data()), data.size(), &error))
        g_DebugConsole->Output("d3d_model_load - %s: %s\n", name, error.c_str());
}

void F_ModelSaveBuffer(ZR_BUILTIN_ARGS) {
    C3DModel* model = ModelOf(args);
    if (model == nullptr || g_ModelBufferHooks.write_strings == nullptr) return;
    // The lines are passed singly, so each ends in a line feed and a zero byte in the buffer.
    // SplitLines treats both as line ends and reads them back without empty lines.
    g_ModelBufferHooks.write_strings(QbGetInt32(args, 1), model->ToLines(false));
}

void F_ModelLoadBuffer(ZR_BUILTIN_ARGS) {
    C3DModel* model = ModelOf(args);
    if (model == nullptr) return;
    g_DebugConsole->Output("Calling d3d_model_load_buffer\n");
    std::vector<uint8_t> bytes;
    std::string error;
    // A missing hook or unknown buffer empties the model, unlike F_ModelLoad, which keeps the old
    // records when it finds no file.
    if (g_ModelBufferHooks.used_bytes == nullptr ||
        !g_ModelBufferHooks.used_bytes(QbGetInt32(args, 1), &bytes)) {
        model->Clear();
        return;
    }
    if (!model->FromText(bytes.data(), bytes.size(), &error))
        g_DebugConsole->Output("d3d_model_load_buffer - %s\n", error.c_str());
}

} // namespace

// The rows are included inside the braces, so the table file has to hold only BuiltinRow
// initialisers. They can name the handlers above, which have internal linkage, because they are
// compiled as part of this source file.
const BuiltinRow kLegacy3DBuiltinRows[] = {
#include "engine/gfx/legacy3d/legacy3d_builtin_table.inc"
};
// The count is exported because the header declares the array without a bound, so other sources
// cannot take its size.
const size_t kLegacy3DBuiltinRowCount = std::size(kLegacy3DBuiltinRows);

void InitLegacy3DFunctions() {
    Builtins_RegisterRows(kLegacy3DBuiltinRows);
}

void Legacy3D_Reset() {
    // The models own their recorders, so after this call the primitive module must not keep a
    // pointer to one. The pointer is cleared before Begin, which then starts a primitive of kind 0
    // with no texture and no recorder.
    Model_FreeAll();
    GR_Primitive3D_SetRecorder(nullptr);
    GR_Primitive3D_Begin(0, -1);
    Frustum_Reset();
}
