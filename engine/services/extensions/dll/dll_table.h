// Functions exported by shared libraries, defined once and then called from
// scripts. A definition locates the library (inside the game's folder only,
// never where a game can write), loads it once per path, finds the symbol
// and records a row of the DLL table; a call turns the script's values into
// machine arguments (8-byte doubles, or pointers to zero-terminated UTF-8
// text), calls the function and turns its result back into a value. At most 16 arguments, more than 4
// only when all are numbers. Rows are never removed while the engine runs.
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

struct RValue;

constexpr int32_t kDllMaxArguments = 16;
constexpr int32_t kDllMaxMixedArguments = 4;
// Argument and result types of a row.
constexpr int32_t kDllTypeReal = 0;
constexpr int32_t kDllTypeString = 1;

// Defines a function: the new row's index, or -1. types holds count entries
// (0 number, 1 text). The convention (0 caller-cleans, 1 callee-cleans) is
// accepted and not consulted: this platform has one calling convention. The
// symbol is looked up under its name, then under "_<name>@<argument bytes>"
// (8 per number, 4 per text). A function whose name contains
// "RegisterCallbacks" is called at once with the four engine entry points of
// dll_callbacks.h.
int32_t DLL_Define(const char* path, const char* name, int32_t convention, int32_t count,
                   const int32_t* types, int32_t result_type);
// Calls row index with count values; the result is real 0 when no call is
// made (a bad index, another count, a freed library, or "-ext").
void DLL_Call(int32_t index, int32_t count, const RValue* args, RValue* result);
// Unloads the library loaded for that path (the resolved path, or a name
// that resolves to it); its rows then make no calls until a function of the
// library is defined again.
void DLL_Free(const char* path);

// "_<name>@<bytes>": 8 bytes per number and 4 per text of the count types.
std::string DLL_DecoratedName(const char* name, int32_t count, const int32_t* types);

// The library path a definition loads: the game-folder path of the name, or
// "" with the reason in *refusal (when given) when the name is empty, lies
// outside the game's folder or where the game can write (the save area, the
// launcher's folder, a chosen save location), or the running game file may
// itself have been written by a game.
std::string DLL_ResolvePath(const char* path, std::string* refusal = nullptr);

int32_t DLL_Count();
// Row fields for diagnostics and tests; false for a bad index.
struct DllRowInfo {
    std::string path;
    bool loaded = false;
    bool decorated = false;
    int32_t count = 0;
};
bool DLL_RowInfo(int32_t index, DllRowInfo* info);
// Deletes every row; libraries stay loaded (process exit).
void DLL_FreeTable();
