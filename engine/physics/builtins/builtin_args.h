// Short readers of builtin arguments and results shared by the physics
// bindings; each is the core's typed getter of the same kind.
#pragma once

#include <cstdint>

#include "engine/core/builtins/argument_getters.h"
#include "engine/core/value/rvalue.h"

namespace physics_args {

inline int32_t I(RValue* args, int n) {
    return QbGetInt32(args, n);
}
inline uint32_t U(RValue* args, int n) {
    return uint32_t(QbGetInt32(args, n));
}
inline float F(RValue* args, int n) {
    return QbGetFloat(args, n);
}
inline bool B(RValue* args, int n) {
    return QbGetBool(args, n);
}
inline void SetNumber(RValue& result, double value) {
    RValue_SetReal(&result, value);
}

} // namespace physics_args
