// Path builtins: each reads its arguments, finds the path and calls its
// operation.
#include "engine/core/builtins/argument_getters.h"
#include "engine/core/builtins/builtin_results.h"
#include "engine/runner/builtins/resource_builtin_table.h"
#include "engine/runner/paths/path.h"
#include "engine/runner/resources/resource_libraries.h"

namespace {

// The path of the first argument, or null when it does not exist.
CPath* ExistingPath(const RValue* args) {
    // No report is made for a missing path. The editing builtins that use this then do nothing and
    // leave result alone, while the getters answer -1, or false for the closed flag.
    return Path_Data(QbGetInt32(args, 0));
}

} // namespace

// ---- Paths -----------------------------------------------------------------------------

void F_PathExists(ZR_BUILTIN_ARGS) {
    QbSetTruth(result, Path_Exists(QbGetInt32(args, 0)));
}
void F_PathName(ZR_BUILTIN_ARGS) {
    QbSetText(result, Path_Name(QbGetInt32(args, 0)));
}
void F_PathAdd(ZR_BUILTIN_ARGS) {
    QbSetReal(result, Path_Add());
}
void F_PathDelete(ZR_BUILTIN_ARGS) {
    // The index is read once and used for both the check and the deletion. A missing path is
    // reported and answers 0; otherwise the answer is whether Path_Delete succeeded.
    const int32_t path = QbGetInt32(args, 0);
    if (!Path_Exists(path)) {
        RB_Report("Trying to delete non-existing path.");
        return QbSetReal(result, 0);
    }
    QbSetTruth(result, Path_Delete(path));
}
void F_PathDuplicate(ZR_BUILTIN_ARGS) {
    const int32_t path = QbGetInt32(args, 0);
    if (!Path_Exists(path)) {
        RB_Report("Trying to duplicate non-existing path.");
        // QbSetReal gives back void, so returning its call both sets the answer and leaves the
        // function before the duplication.
        return QbSetReal(result, 0);
    }
    QbSetReal(result, Path_Duplicate(path));
}
void F_PathAssign(ZR_BUILTIN_ARGS) {
    // No existence check comes first, as it does for deleting and duplicating. A false from
    // Path_Assign is the one sign of failure, so a single message covers every cause.
    if (!Path_Assign(QbGetInt32(args, 0), QbGetInt32(args, 1))) RB_Report("Error assigning a path.");
}
void F_PathAppend(ZR_BUILTIN_ARGS) {
    const int32_t path = QbGetInt32(args, 0), appended = QbGetInt32(args, 1);
    // The path being extended is checked first, so when both are missing only this message
    // appears. RB_Report is returned as a void expression, which ends the builtin without touching
    // result.
    if (!Path_Exists(path)) return RB_Report("Appending to non-existing path.");
    if (!Path_Exists(appended)) return RB_Report("Appending a non-existing path.");
    // Both lookups come after both checks, because the first pointer is used at once without a
    // null test.
    Path_Data(path)->Append(Path_Data(appended));
}

void F_PathAddPoint(ZR_BUILTIN_ARGS) {
    // The remaining arguments are read only once the path is known to exist, so a call with a
    // missing path converts nothing but its first argument.
    if (CPath* path = ExistingPath(args))
        path->AddPoint(QbGetFloat(args, 1), QbGetFloat(args, 2), QbGetFloat(args, 3));
}
void F_PathInsertPoint(ZR_BUILTIN_ARGS) {
    // The point's index takes slot 1 and moves the three point values to slots 2 to 4, one later
    // than in F_PathAddPoint. The index is passed on as given, so its range is the path's own
    // concern.
    if (CPath* path = ExistingPath(args))
        path->InsertPoint(QbGetInt32(args, 1), QbGetFloat(args, 2), QbGetFloat(args, 3), QbGetFloat(args, 4));
}
void F_PathChangePoint(ZR_BUILTIN_ARGS) {
    if (CPath* path = ExistingPath(args))
        path->ChangePoint(QbGetInt32(args, 1), QbGetFloat(args, 2), QbGetFloat(args, 3), QbGetFloat(args, 4));
}
void F_PathDeletePoint(ZR_BUILTIN_ARGS) {
    if (CPath* path = ExistingPath(args)) path->DeletePoint(QbGetInt32(args, 1));
}
void F_PathClearPoints(ZR_BUILTIN_ARGS) {
    if (CPath* path = ExistingPath(args)) path->Clear();
}
void F_PathReverse(ZR_BUILTIN_ARGS) {
    if (CPath* path = ExistingPath(args)) path->Reverse();
}
void F_PathMirror(ZR_BUILTIN_ARGS) {
    if (CPath* path = ExistingPath(args)) path->Mirror();
}
void F_PathFlip(ZR_BUILTIN_ARGS) {
    if (CPath* path = ExistingPath(args)) path->Flip();
}
void F_PathRotate(ZR_BUILTIN_ARGS) {
    if (CPath* path = ExistingPath(args)) path->Rotate(QbGetFloat(args, 1));
}
void F_PathRescale(ZR_BUILTIN_ARGS) {
    if (CPath* path = ExistingPath(args)) path->Rescale(QbGetFloat(args, 1), QbGetFloat(args, 2));
}
void F_PathShift(ZR_BUILTIN_ARGS) {
    if (CPath* path = ExistingPath(args)) path->Shift(QbGetFloat(args, 1), QbGetFloat(args, 2));
}
void F_PathSetKind(ZR_BUILTIN_ARGS) {
    if (CPath* path = ExistingPath(args)) path->SetKind(QbGetInt32(args, 1));
}
void F_PathSetClosed(ZR_BUILTIN_ARGS) {
    if (CPath* path = ExistingPath(args)) path->SetClosed(QbGetBool(args, 1));
}
void F_PathSetPrecision(ZR_BUILTIN_ARGS) {
    if (CPath* path = ExistingPath(args)) path->SetPrecision(QbGetInt32(args, 1));
}

void F_PathGetKind(ZR_BUILTIN_ARGS) {
    const CPath* path = ExistingPath(args);
    // The answer -1 stands for a missing path; the numeric getters below use the same value, so a
    // script can test any of them in the same way.
    QbSetReal(result, path != nullptr ? path->GetKind() : -1);
}
void F_PathGetPrecision(ZR_BUILTIN_ARGS) {
    const CPath* path = ExistingPath(args);
    QbSetReal(result, path != nullptr ? path->GetPrecision() : -1);
}
void F_PathGetNumber(ZR_BUILTIN_ARGS) {
    const CPath* path = ExistingPath(args);
    QbSetReal(result, path != nullptr ? path->GetNumber() : -1);
}
void F_PathGetClosed(ZR_BUILTIN_ARGS) {
    const CPath* path = ExistingPath(args);
    // There is no -1 here: a missing path reads the same as an open one. The null test must stay
    // on the left, since it is what keeps GetClosed from being called through a null pointer.
    QbSetTruth(result, path != nullptr && path->GetClosed());
}
void F_PathGetLength(ZR_BUILTIN_ARGS) {
    const CPath* path = ExistingPath(args);
    QbSetReal(result, path != nullptr ? path->GetLength() : -1.0f);
}

void F_PathGetPointX(ZR_BUILTIN_ARGS) {
    const CPath* path = ExistingPath(args);
    // The point index is read only when the path exists and goes to GetPoint unchanged. The x, y
    // and speed getters each fetch the point again and take one field from it.
    QbSetReal(result, path != nullptr ? path->GetPoint(QbGetInt32(args, 1)).x : -1.0f);
}
void F_PathGetPointY(ZR_BUILTIN_ARGS) {
    const CPath* path = ExistingPath(args);
    QbSetReal(result, path != nullptr ? path->GetPoint(QbGetInt32(args, 1)).y : -1.0f);
}
void F_PathGetPointSpeed(ZR_BUILTIN_ARGS) {
    const CPath* path = ExistingPath(args);
    QbSetReal(result, path != nullptr ? path->GetPoint(QbGetInt32(args, 1)).speed : -1.0f);
}
void F_PathGetX(ZR_BUILTIN_ARGS) {
    const CPath* path = ExistingPath(args);
    // The position in slot 1 is a float and is passed on without clamping, unlike the
    // whole-numbered point index of the getters above. The y and speed versions work the same way.
    QbSetReal(result, path != nullptr ? path->XPosition(QbGetFloat(args, 1)) : -1.0f);
}
void F_PathGetY(ZR_BUILTIN_ARGS) {
    const CPath* path = ExistingPath(args);
    QbSetReal(result, path != nullptr ? path->YPosition(QbGetFloat(args, 1)) : -1.0f);
}
void F_PathGetSpeed(ZR_BUILTIN_ARGS) {
    const CPath* path = ExistingPath(args);
    QbSetReal(result, path != nullptr ? path->Speed(QbGetFloat(args, 1)) : -1.0f);
}
void F_PathGetTime(ZR_BUILTIN_ARGS) {
    const CPath* path = ExistingPath(args);
    // Scales the path's total time by the argument: with a GetTime of 200 and an argument of 0.25
    // the answer is 50. A missing path gives -1 without reading the argument.
    QbSetReal(result, path != nullptr ? path->GetTime() * QbGetFloat(args, 1) : -1.0f);
}
