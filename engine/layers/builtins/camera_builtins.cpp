// Bindings of the camera builtins and of the view accessors, and the
// family's registration. A camera argument is a camera id; an unknown id
// leaves the default result (-1) and changes nothing.
#include "engine/layers/builtins/camera_builtins.h"

#include "engine/core/builtins/argument_getters.h"
#include "engine/core/builtins/builtin_results.h"
#include "engine/core/builtins/builtin_rows.h"
#include "engine/core/system/error_report.h"
#include "engine/core/value/ref_array.h"
#include "engine/core/value/value_convert.h"
#include "engine/layers/builtins/layer_builtin_support.h"
#include "engine/layers/cameras/camera_manager.h"
#include "engine/runner/base/game_vars.h"

// Gives scripts their access to cameras and room views. Most camera bindings put -1 in the result,
// check the argument count, look the camera up by id, and then read or change it, so an early
// return leaves the -1 in place. Cameras are looked up afresh in each call and no pointer is kept
// between calls. Changes to the view rectangle mark the camera dirty, while setting a matrix first
// settles any such pending change. The view accessors skip the count check and hand the view index
// and value to the game variable routines.
#define ZR_BUILTIN_TABLE "engine/layers/builtins/camera_builtin_table.inc"
#include "engine/core/builtins/builtin_table_declarations.h"

namespace {

// The pointer is null when the manager has no camera with that id, so callers test it before use.
CCamera* CameraArg(const RValue* args) {
    return CCameraManager::GetCamera(QbGetInt32(args, 0));
}

// Replaces the -1 already in the result with a one-row array of doubles, in the same element order
// that MatrixArg reads. A matrix fetched by a getter can therefore be passed to a setter without
// rearranging it.
void SetMatrix(RValue& result, const Matrix4& m) {
    SetNumberArray(result, std::vector<double>(std::begin(m.m), std::end(m.m)));
}

// Argument 1 as 16 floats: false after the script error when it is not an
// array whose first row holds 16 values.
bool MatrixArg(const RValue* args, Matrix4* out, const char* invalid, const char* wrong_length) {
    const RValue& v = args[1];
    // The order of the tests matters: the kind is checked before the array pointer is used, and
    // the row count before row 0 is touched.
    if (v.Kind() != VALUE_ARRAY || v.arr == nullptr || v.arr->m_RowCount < 1) {
        Error_ShowWithCallStack(invalid, false);
        return false;
    }
    const RefArrayRow& row = v.arr->m_Rows[0];
    // The matrix has to be flat. An array of 4 rows with 4 values each has a length of 4 in row 0
    // and is refused, and rows after the first are not looked at.
    if (row.m_Length != 16) {
        Error_ShowWithCallStack(wrong_length, false);
        return false;
    }
    // Values are narrowed to float, so a number such as 0.1 is stored as the nearest float and may
    // not compare equal when read back.
    for (int32_t i = 0; i < 16; ++i)
        out->m[i] = float(RValue_GetReal(&row.m_Items[i]));
    return true;
}

} // namespace

// ---- Creation, selection and application ---------------------------------------------------

void F_CameraCreate(ZR_BUILTIN_ARGS) {
    // The default is written before the count check because that check only reports the error and
    // leaves the result to its caller.
    QbSetReal(result, -1);
    if (!LayerBuiltin_CountOk(argc)) return;
    QbSetReal(result, CCameraManager::CreateCamera()->id);
}

// Arguments 0 to 3 are read without looking at argc, so the count rule has to demand at least
// four. The rest are optional and filled from the left: a call with six arguments sets the angle
// and target, while the speeds stay at -1 and the borders at 0.
void F_CameraCreateView(ZR_BUILTIN_ARGS) {
    QbSetReal(result, -1);
    if (!LayerBuiltin_CountOk(argc)) return;
    CCamera* c = CCameraManager::CreateCamera();
    c->SetViewX(QbGetFloat(args, 0));
    c->SetViewY(QbGetFloat(args, 1));
    c->SetViewWidth(QbGetFloat(args, 2));
    c->SetViewHeight(QbGetFloat(args, 3));
    c->SetViewAngle(argc > 4 ? QbGetFloat(args, 4) : 0.0f);
    c->target = argc > 5 ? QbGetInt32(args, 5) : -1;
    c->speed_x = argc > 6 ? QbGetFloat(args, 6) : -1.0f;
    c->speed_y = argc > 7 ? QbGetFloat(args, 7) : -1.0f;
    c->border_x = argc > 8 ? QbGetFloat(args, 8) : 0.0f;
    c->border_y = argc > 9 ? QbGetFloat(args, 9) : 0.0f;
    // Rebuilt at once, after every field is in place, where the position, size and angle setters
    // only mark the view dirty.
    c->Rebuild();
    QbSetReal(result, c->id);
}

// The result is -1 whether or not a camera was destroyed, so a script cannot learn the outcome
// from it.
void F_CameraDestroy(ZR_BUILTIN_ARGS) {
    QbSetReal(result, -1);
    if (!LayerBuiltin_CountOk(argc)) return;
    CCameraManager::DestroyCamera(QbGetInt32(args, 0));
}

void F_CameraApply(ZR_BUILTIN_ARGS) {
    QbSetReal(result, -1);
    if (!LayerBuiltin_CountOk(argc)) return;
    if (CCamera* c = CameraArg(args)) c->Apply();
}

void F_CameraGetActive(ZR_BUILTIN_ARGS) {
    CCamera* c = CCameraManager::GetActiveCamera();
    QbSetReal(result, c != nullptr ? c->id : -1);
}

// The stored id is checked against the manager on each call, since its camera may have been
// destroyed after it was chosen. The result is then -1, but g_DefaultCameraId itself is left
// alone.
void F_CameraGetDefault(ZR_BUILTIN_ARGS) {
    QbSetReal(result, CCameraManager::GetCamera(g_DefaultCameraId) != nullptr ? g_DefaultCameraId : -1);
}

// An id without a camera is ignored and the earlier default stays in force.
void F_CameraSetDefault(ZR_BUILTIN_ARGS) {
    const int32_t id = QbGetInt32(args, 0);
    if (CCameraManager::GetCamera(id) != nullptr) g_DefaultCameraId = id;
}

// ---- Matrices -----------------------------------------------------------------------------

void F_CameraGetViewMat(ZR_BUILTIN_ARGS) {
    QbSetReal(result, -1);
    if (!LayerBuiltin_CountOk(argc)) return;
    // Success yields an array and failure the number -1, so a script can tell them apart by type.
    if (CCamera* c = CameraArg(args)) SetMatrix(result, c->GetViewMat());
}

void F_CameraGetProjMat(ZR_BUILTIN_ARGS) {
    QbSetReal(result, -1);
    if (!LayerBuiltin_CountOk(argc)) return;
    // Reads through GetDeviceProjMat, whereas F_CameraSetProjMat stores through SetProjMat; do not
    // rely on the two giving identical numbers.
    if (CCamera* c = CameraArg(args)) SetMatrix(result, c->GetDeviceProjMat());
}

void F_CameraSetViewMat(ZR_BUILTIN_ARGS) {
    QbSetReal(result, -1);
    if (!LayerBuiltin_CountOk(argc)) return;
    CCamera* c = CameraArg(args);
    // The camera is checked before the matrix, so an unknown id ends the call without an array
    // error.
    if (c == nullptr) return;
    Matrix4 m;
    if (!MatrixArg(args, &m, "camera_set_view_mat() - array invalid (has it been created properly?)",
                   "camera_set_view_mat() - must be 16 entries in array")) {
        return;
    }
    // A pending rectangle change is settled before the matrix is stored. Left dirty, the view
    // could be rebuilt later over the matrix given here.
    if (c->IsViewDirty()) c->Rebuild();
    c->SetViewMat(m);
}

void F_CameraSetProjMat(ZR_BUILTIN_ARGS) {
    QbSetReal(result, -1);
    if (!LayerBuiltin_CountOk(argc)) return;
    CCamera* c = CameraArg(args);
    if (c == nullptr) return;
    Matrix4 m;
    if (!MatrixArg(args, &m, "camera_set_proj_mat() - array invalid (has it been created properly?)",
                   "camera_set_proj_mat() - must be 16 entries in array")) {
        return;
    }
    // The view's dirty flag matters for the projection too, because Rebuild works on the camera as
    // a whole; it has to run before SetProjMat, not after.
    if (c->IsViewDirty()) c->Rebuild();
    c->SetProjMat(m);
}

// ---- Scripts, following and the view rectangle ----------------------------------------------

#define CAMERA_INT_FIELD(Setter, Getter, field)                                                              \
    void Setter(ZR_BUILTIN_ARGS) {                                                                           \
        QbSetReal(result, -1);                                                                               \
        if (!LayerBuiltin_CountOk(argc)) return;                                                             \
        if (CCamera* c = CameraArg(args)) c->field = QbGetInt32(args, 1);                                    \
    }                                                                                                        \
    void Getter(ZR_BUILTIN_ARGS) {                                                                           \
        QbSetReal(result, -1);                                                                               \
        if (!LayerBuiltin_CountOk(argc)) return;                                                             \
        if (CCamera* c = CameraArg(args)) QbSetReal(result, c->field);                                       \
    }
// The setters store any integer unchecked and do not mark the view dirty. A getter returns -1 both
// for an unknown camera and for a field that holds -1.
CAMERA_INT_FIELD(F_CameraSetBeginScript, F_CameraGetBeginScript, begin_script)
CAMERA_INT_FIELD(F_CameraSetEndScript, F_CameraGetEndScript, end_script)
CAMERA_INT_FIELD(F_CameraSetUpdateScript, F_CameraGetUpdateScript, update_script)
CAMERA_INT_FIELD(F_CameraSetViewTarget, F_CameraGetViewTarget, target)
#undef CAMERA_INT_FIELD

void F_CameraSetViewPos(ZR_BUILTIN_ARGS) {
    QbSetReal(result, -1);
    if (!LayerBuiltin_CountOk(argc)) return;
    if (CCamera* c = CameraArg(args)) {
        c->SetViewX(QbGetFloat(args, 1));
        c->SetViewY(QbGetFloat(args, 2));
        // Marked once, after both coordinates are stored, so the new position is taken up as a
        // pair.
        c->SetViewDirty();
    }
}

void F_CameraSetViewSize(ZR_BUILTIN_ARGS) {
    QbSetReal(result, -1);
    if (!LayerBuiltin_CountOk(argc)) return;
    if (CCamera* c = CameraArg(args)) {
        c->SetViewWidth(QbGetFloat(args, 1));
        c->SetViewHeight(QbGetFloat(args, 2));
        c->SetViewDirty();
    }
}

void F_CameraSetViewAngle(ZR_BUILTIN_ARGS) {
    QbSetReal(result, -1);
    if (!LayerBuiltin_CountOk(argc)) return;
    if (CCamera* c = CameraArg(args)) {
        c->SetViewAngle(QbGetFloat(args, 1));
        c->SetViewDirty();
    }
}

void F_CameraSetViewSpeed(ZR_BUILTIN_ARGS) {
    QbSetReal(result, -1);
    if (!LayerBuiltin_CountOk(argc)) return;
    if (CCamera* c = CameraArg(args)) {
        // Speeds and borders are plain fields, written without marking the view dirty, unlike the
        // rectangle and angle.
        c->speed_x = QbGetFloat(args, 1);
        c->speed_y = QbGetFloat(args, 2);
    }
}

void F_CameraSetViewBorder(ZR_BUILTIN_ARGS) {
    QbSetReal(result, -1);
    if (!LayerBuiltin_CountOk(argc)) return;
    if (CCamera* c = CameraArg(args)) {
        c->border_x = QbGetFloat(args, 1);
        c->border_y = QbGetFloat(args, 2);
    }
}

// The value expression is pasted into a scope where the camera is called c, so it has to use that
// name. A camera whose x is -1 gives the same result as an unknown id.
#define CAMERA_GETTER(Name, value)                                                                           \
    void Name(ZR_BUILTIN_ARGS) {                                                                             \
        QbSetReal(result, -1);                                                                               \
        if (!LayerBuiltin_CountOk(argc)) return;                                                             \
        if (CCamera* c = CameraArg(args)) QbSetReal(result, value);                                          \
    }
CAMERA_GETTER(F_CameraGetViewX, c->GetViewX())
CAMERA_GETTER(F_CameraGetViewY, c->GetViewY())
CAMERA_GETTER(F_CameraGetViewWidth, c->GetViewWidth())
CAMERA_GETTER(F_CameraGetViewHeight, c->GetViewHeight())
CAMERA_GETTER(F_CameraGetViewSpeedX, c->speed_x)
CAMERA_GETTER(F_CameraGetViewSpeedY, c->speed_y)
CAMERA_GETTER(F_CameraGetViewBorderX, c->border_x)
CAMERA_GETTER(F_CameraGetViewBorderY, c->border_y)
CAMERA_GETTER(F_CameraGetViewAngle, c->GetViewAngle())
#undef CAMERA_GETTER

// ---- Views ----------------------------------------------------------------------------------

#define VIEW_ACCESSORS(Getter, Setter, Row)                                                                  \
    void Getter(ZR_BUILTIN_ARGS) {                                                                           \
        GV_##Row##_Get(self, QbGetInt32(args, 0), &result);                                                  \
    }                                                                                                        \
    void Setter(ZR_BUILTIN_ARGS) {                                                                           \
        RValue value;                                                                                        \
        RValue_SetReal(&value, QbGetReal(args, 1));                                                          \
        GV_##Row##_Set(self, QbGetInt32(args, 0), &value);                                                   \
    }
VIEW_ACCESSORS(F_ViewGetCamera, F_ViewSetCamera, ViewCamera)
VIEW_ACCESSORS(F_ViewGetVisible, F_ViewSetVisible, ViewVisible)
VIEW_ACCESSORS(F_ViewGetXPort, F_ViewSetXPort, ViewXPort)
VIEW_ACCESSORS(F_ViewGetYPort, F_ViewSetYPort, ViewYPort)
VIEW_ACCESSORS(F_ViewGetWPort, F_ViewSetWPort, ViewWPort)
VIEW_ACCESSORS(F_ViewGetHPort, F_ViewSetHPort, ViewHPort)
VIEW_ACCESSORS(F_ViewGetSurfaceId, F_ViewSetSurfaceId, ViewSurfaceId)
#undef VIEW_ACCESSORS

// ---- Registration -------------------------------------------------------------------------

namespace {
// Expands the table named at the top into rows, so a builtin's row and its binding here have to be
// kept in step.
const BuiltinRow kCameraBuiltinRows[] = {
#include "engine/layers/builtins/camera_builtin_table.inc"
};
} // namespace

void InitCameraFunctions() {
    Builtins_RegisterRows(kCameraBuiltinRows);
}

// The count is taken from the array itself and follows the table when rows are added or removed.
int32_t CameraBuiltins_RowCount() {
    return int32_t(std::size(kCameraBuiltinRows));
}
