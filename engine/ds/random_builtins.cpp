// Script bindings of the random family. Whole-number draws are made on
// 64-bit integers and stored as numbers; seeds are unsigned 32-bit values.
#include "engine/ds/random_builtins.h"

#include <iterator>

#include "engine/core/builtins/argument_getters.h"
#include "engine/core/system/random.h"
#include "engine/ds/random_functions.h"

namespace {

void F_Random(ZR_BUILTIN_ARGS) {
    const double n = QbGetReal(args, 0);
    RValue_SetReal(&result, Random_Real(1.0) * n);
}

void F_RandomRange(ZR_BUILTIN_ARGS) {
    const double a = QbGetReal(args, 0);
    const double b = QbGetReal(args, 1);
    RValue_SetReal(&result, Random_Range(a, b));
}

void F_IRandom(ZR_BUILTIN_ARGS) {
    RValue_SetReal(&result, static_cast<double>(Random_IRandom(QbGetInt64(args, 0))));
}

void F_IRandomRange(ZR_BUILTIN_ARGS) {
    const int64_t a = QbGetInt64(args, 0);
    const int64_t b = QbGetInt64(args, 1);
    RValue_SetReal(&result, static_cast<double>(Random_IRandomRange(a, b)));
}

// A copy of one argument, its kind kept; exactly one word per pick.
void F_Choose(ZR_BUILTIN_ARGS) {
    RValue_SetReal(&result, 0.0);
    if (argc <= 0) return;
    result = args[Random_ChooseIndex(argc)];
}

void F_RandomGetSeed(ZR_BUILTIN_ARGS) {
    RValue_SetReal(&result, static_cast<double>(Random_GetSeed()));
}

void F_RandomSetSeed(ZR_BUILTIN_ARGS) {
    Random_Seed(QbGetUint32(args, 0));
    RValue_SetReal(&result, 0.0);
}

void F_Randomize(ZR_BUILTIN_ARGS) {
    RValue_SetReal(&result, static_cast<double>(Random_Randomize()));
}

void F_RandomUseOldVersion(ZR_BUILTIN_ARGS) {
    Random_SetVariant(QbGetInt32(args, 0) > 0);
    RValue_SetReal(&result, 0.0);
}

} // namespace

const BuiltinRow kRandomBuiltinRows[] = {
#include "engine/ds/random_builtin_table.inc"
};
const size_t kRandomBuiltinRowCount = std::size(kRandomBuiltinRows);

void InitRandomFunctions() {
    Builtins_RegisterRows(kRandomBuiltinRows);
}
