// The miscellaneous builtin family: events and alarms, debugging aids, DLL
// calls, variables by name and the game speed. Function_Misc_Init registers
// it once at start-up.
#pragma once

#include <cstdint>

struct RValue;

// The extension layer's DLL calls, filled in when it starts. The external_
// builtins exist only while external calls are allowed: outside Steam mode,
// which "-steam", the header's option flag 0x1000 and a run launched by
// another game switch on.
struct ExternalCallHooks {
    // A definition id, or -1. Kinds are 1 for text, anything else a number.
    int32_t (*define)(const char* library, const char* function, int32_t convention, int32_t argc,
                      const int32_t* kinds, int32_t result_kind) = nullptr;
    // Calls definition id with argc values; the result is its number or text.
    void (*call)(int32_t id, int32_t argc, const RValue* args, RValue* result) = nullptr;
    void (*free_library)(const char* library) = nullptr;
};
extern ExternalCallHooks g_ExternalCallHooks;

void Function_Misc_Init();
