// Every code row of the game, declared in code-table order from the header
// datapack generates from the manifest: a script row has the script shape,
// every other row the event shape. Each row is defined exactly once, either
// by the code that implements it or, until then, in stub_rows.cpp.
#pragma once

#include <cstdint>

#include "game_manifest.h"

class CInstance;
struct RValue;

#define ZAL_DECLARE_script(fn)                                                                               \
    RValue* fn(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** args);
#define ZAL_DECLARE_event(fn) void fn(CInstance* self, CInstance* other);
#define ZAL_DECLARE_ROW(index, fn, shape) ZAL_DECLARE_##shape(fn)
GAME_MANIFEST_CODE_ROWS(ZAL_DECLARE_ROW)
#undef ZAL_DECLARE_ROW
#undef ZAL_DECLARE_event
#undef ZAL_DECLARE_script
