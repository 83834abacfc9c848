// Script bindings of the array family, the kind tests and the bool, int64
// and ptr conversions. The messages of the array builtins are fatal errors
// through QbError; when the run survives one (errors captured), the builtin
// returns with its result as it stood.
#include "engine/ds/array_builtins.h"

#include <cmath>
#include <iterator>

#include "engine/core/builtins/argument_getters.h"
#include "engine/core/system/error_report.h"
#include "engine/core/system/qb_error.h"
#include "engine/core/value/value_array.h"
#include "engine/core/value/value_convert.h"
#include "engine/ds/array_functions.h"
#include "engine/ds/math_functions.h"

namespace {

// The array tests of the element builtins compare the whole kind word;
// those of array_copy and array_equals only its low 24 bits.
bool IsArrayWord(const RValue& v) {
    return v.kind == VALUE_ARRAY;
}
bool IsArrayKind(const RValue& v) {
    return v.Kind() == VALUE_ARRAY;
}

// The flag may still be set by an earlier access that nobody cleared; each
// access here is judged on its own.
void ClearIndexError() {
    g_ArrayIndexError.flag = false;
}

bool ReportIndexError(const char* form) {
    if (!g_ArrayIndexError.flag) return false;
    const ArrayIndexError& e = g_ArrayIndexError;
    QbError("%s [%d,%d] out of range [%d,%d]", form, e.row, e.column, e.row_count, e.row_length);
    return true;
}

// Stores into the record the array value holds, in place. A value without
// a record has nowhere to store: reported as out of range, like a negative
// index.
void StoreInPlace(RValue* array, int32_t index, const RValue* value) {
    ClearIndexError();
    if (array->arr == nullptr) {
        g_ArrayIndexError = ArrayIndexError{true, Array_IndexRow(index), Array_IndexColumn(index), 0, -1};
        return;
    }
    Array_SetValueCore(array, value, index);
}

void F_ArrayCreate(ZR_BUILTIN_ARGS) {
    const int32_t n = argc >= 1 ? QbGetInt32(args, 0) : 0;
    if (!Array_CreateFilled(&result, n, argc >= 2 ? &args[1] : nullptr))
        QbError("array_create :: size %d is too large (at most %d)", n, Array_CreateMaxLength());
}

} // namespace

// The array literal of compiled code: one row holding copies of the
// arguments in order; no arguments make an empty array.
void F_NewZALArray(ZR_BUILTIN_ARGS) {
    Array_CreateFilled(&result, argc, nullptr);
    for (int32_t i = 0; i < argc; ++i)
        Array_SetValueCore(&result, &args[i], i);
}

namespace {

void F_ArrayCopy(ZR_BUILTIN_ARGS) {
    if (argc != 5) return QbError("array_copy :: takes 5 arguments");
    if (!IsArrayKind(args[0])) return QbError("array_copy :: argument 0 is not an array");
    if (!IsArrayKind(args[2])) return QbError("array_copy :: argument 2 is not an array");
    const int32_t dest_index = QbGetInt32(args, 1);
    const int32_t src_index = QbGetInt32(args, 3);
    const int32_t length = QbGetInt32(args, 4);
    Array_CopyElements(&args[0], dest_index, &args[2], src_index, length);
}

void F_ArrayEquals(ZR_BUILTIN_ARGS) {
    RValue_SetBool(&result, false);
    if (argc != 2) return QbError("array_equals :: takes 2 arguments");
    if (!IsArrayKind(args[0])) return QbError("array_equals :: argument 0 is not an array");
    if (!IsArrayKind(args[1])) return QbError("array_equals :: argument 1 is not an array");
    RValue_SetBool(&result, Array_ElementsEqual(&args[0], &args[1], Math_GetEpsilon()));
}

// Reads element `index` of args[0] into result.
void Read(RValue& result, RValue* args, int32_t index, const char* form) {
    ClearIndexError();
    Array_GetValue(&result, &args[0], index);
    ReportIndexError(form);
}

void F_ArrayGet(ZR_BUILTIN_ARGS) {
    if (!IsArrayWord(args[0])) return QbError("array_get :: argument 0 is not an array");
    Read(result, args, QbGetInt32(args, 1), "array_get :: Index");
}

// Stores args[value_at] at index; with `pre` the result becomes a copy of
// the stored value.
void Write(RValue& result, RValue* args, int32_t index, int value_at, const char* form, bool pre) {
    StoreInPlace(&args[0], index, &args[value_at]);
    if (ReportIndexError(form)) return;
    if (pre) result = args[value_at];
}

// The result becomes the old element; the value is stored only when that
// element exists, so a post form never extends the array.
void ReadThenWrite(RValue& result, RValue* args, int32_t index, int value_at, const char* form) {
    ClearIndexError();
    Array_GetValue(&result, &args[0], index);
    if (!IsArrayWord(args[0]) || ReportIndexError(form)) return;
    StoreInPlace(&args[0], index, &args[value_at]);
}

template <bool Pre> void ArraySet(ZR_BUILTIN_ARGS) {
    if (argc != 3) return QbError("array_set :: takes 3 arguments");
    if (!IsArrayWord(args[0])) return QbError("array_set :: argument 0 is not an array");
    Write(result, args, QbGetInt32(args, 1), 2,
          Pre ? "array_set_pre :: variable Index" : "array_set :: variable Index", Pre);
}

constexpr auto F_ArraySet = ArraySet<false>;
constexpr auto F_ArraySetPre = ArraySet<true>;

void F_ArraySetPost(ZR_BUILTIN_ARGS) {
    ReadThenWrite(result, args, QbGetInt32(args, 1), 2, "array_set_post :: variable Index");
}

int32_t Index2D(RValue* args) {
    return Array_PackIndex(QbGetInt32(args, 1), QbGetInt32(args, 2));
}

void F_ArrayGet2D(ZR_BUILTIN_ARGS) {
    if (argc != 3) return QbError("array_get_2D :: takes 3 arguments");
    if (!IsArrayWord(args[0])) return QbError("array_get_2D :: argument 0 is not an array");
    Read(result, args, Index2D(args), "array_get_2d :: variable Index");
}

// 0 plain store, 1 pre, 2 post.
template <int Form> void ArraySet2D(ZR_BUILTIN_ARGS) {
    if (argc != 4) return QbError("array_set_2d :: takes 4 arguments");
    if (!IsArrayWord(args[0])) return QbError("array_set_2d :: argument 0 is not an array");
    const int32_t index = Index2D(args);
    if (Form == 2) return ReadThenWrite(result, args, index, 3, "array_set_2d_post :: variable Index");
    Write(result, args, index, 3,
          Form == 1 ? "array_set_2d_pre :: variable Index" : "array_set_2d :: variable Index", Form == 1);
}

constexpr auto F_ArraySet2D = ArraySet2D<0>;
constexpr auto F_ArraySet2DPre = ArraySet2D<1>;
constexpr auto F_ArraySet2DPost = ArraySet2D<2>;

void F_ArrayLength1d(ZR_BUILTIN_ARGS) {
    RValue_SetReal(&result, Array_Length1d(&args[0]));
}

void F_ArrayLength2d(ZR_BUILTIN_ARGS) {
    RValue_SetReal(&result, Array_Length2d(&args[0], QbGetInt32(args, 1)));
}

void F_ArrayHeight2d(ZR_BUILTIN_ARGS) {
    RValue_SetReal(&result, argc == 1 ? Array_Height2d(&args[0]) : 0);
}

template <uint32_t Kind> void IsKind(ZR_BUILTIN_ARGS) {
    RValue_SetReal(&result, args[0].kind == Kind ? 1.0 : 0.0);
}

constexpr auto F_IsReal = IsKind<VALUE_REAL>;
constexpr auto F_IsString = IsKind<VALUE_STRING>;
constexpr auto F_IsArray = IsKind<VALUE_ARRAY>;
constexpr auto F_IsPtr = IsKind<VALUE_PTR>;
constexpr auto F_IsVec3 = IsKind<VALUE_VEC3>;
constexpr auto F_IsUndefined = IsKind<VALUE_UNDEFINED>;
constexpr auto F_IsInt32 = IsKind<VALUE_INT32>;
constexpr auto F_IsVec4 = IsKind<VALUE_VEC4>;
constexpr auto F_IsMatrix = IsKind<VALUE_VEC44>;
constexpr auto F_IsInt64 = IsKind<VALUE_INT64>;
constexpr auto F_IsBool = IsKind<VALUE_BOOL>;

// Reads the argument as a number with errors captured, so a value that is
// no number gives 0 and leaves no trace.
double QuietReal(RValue* args) {
    const bool captured = g_ErrorsCaptured;
    const bool error = g_CapturedError;
    g_ErrorsCaptured = true;
    const double d = QbGetReal(args, 0);
    g_ErrorsCaptured = captured;
    g_CapturedError = error;
    return d;
}

void F_IsNan(ZR_BUILTIN_ARGS) {
    RValue_SetReal(&result, std::isnan(QuietReal(args)) ? 1.0 : 0.0);
}

void F_IsInfinity(ZR_BUILTIN_ARGS) {
    RValue_SetReal(&result, std::isinf(QuietReal(args)) ? 1.0 : 0.0);
}

void F_TypeOf(ZR_BUILTIN_ARGS) {
    RValue_SetString(&result, RValue_KindName(&args[0]));
}

void F_Bool(ZR_BUILTIN_ARGS) {
    RValue_SetBool(&result, RValue_GetBool(&args[0]));
}

void F_Int64(ZR_BUILTIN_ARGS) {
    RValue_SetInt64(&result, RValue_GetInt64(&args[0]));
}

void F_Ptr(ZR_BUILTIN_ARGS) {
    RValue_SetPtr(&result, reinterpret_cast<void*>(RValue_GetPtr(&args[0])));
}

} // namespace

const BuiltinRow kArrayBuiltinRows[] = {
#include "engine/ds/array_builtin_table.inc"
};
const size_t kArrayBuiltinRowCount = std::size(kArrayBuiltinRows);

void InitArrayFunctions() {
    Builtins_RegisterRows(kArrayBuiltinRows);
}
