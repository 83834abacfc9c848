// Short readers of builtin arguments and results shared by the physics
// bindings; each is the core's typed getter of the same kind.
#pragma once

#include <cstdint>

#include "engine/core/builtins/argument_getters.h"
#include "engine/core/value/rvalue.h"

namespace physics_args {} // namespace physics_args
