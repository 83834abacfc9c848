// Watch expressions and breakpoint conditions: code the debugger compiles
// into the engine's bytecode and sends with tables naming the variables,
// functions and string constants it refers to. The engine binds the names,
// patches the code and runs it in the context of the paused code (its self,
// other and locals) with errors captured.
//
// A compiled expression: byte list text (unused), u32 code size and the code
// bytes; u32 g variable groups {byte list name, u32 r, r x {u32 scope, u32
// offset}}; u32 f function groups {byte list name, u32 r, r x u32 offset};
// u32 s strings (byte lists); u32 k string places (u32 offset). A variable or
// function place names an instruction and patches the operand after it; a
// string place names a push's operand and rewrites the push before it.
#pragma once

#include <cstdint>

class DebugReader;
class DebugWriter;
struct RValue;

constexpr char kDebugUnableToEvaluate[] = "Unable to evaluate";
// Instructions an evaluation may run, the code it calls included; one that
// runs on past them, or past its processor time (debug_server.h), ends as an
// error.
constexpr int64_t kDebugEvaluationBudget = 10000000;

// Command 10: u32 n, then n {u32 tag, compiled expression}; the reply is
// u32 n, then per watch u32 tag and the value. The watches share the time
// left to the pass's evaluations. False when the request ends early or an
// expression's places lie outside its code.
bool Debug_EvaluateWatches(DebugReader* request, DebugWriter* reply);
// A breakpoint condition (the stored bytes of a compiled expression); the
// value it yields, with g_CapturedError set when it failed.
void Debug_EvaluateCondition(const uint8_t* bytes, uint32_t length, RValue* result);
// Frees the instance that stands in for self and other while no code is
// held (a new run makes a new one).
void Debug_ResetWatches();
// The text of entry `index` of the string table of the expression being
// evaluated, or null.
const char* Debug_WatchString(uint32_t index);
