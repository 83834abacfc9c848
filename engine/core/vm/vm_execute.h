// Running bytecode: a run of one code entry (VM_Execute) in one of two loops,
// the bytecode call and return inside a run, the pre-resolution of a code
// buffer, and the runtime-error routine every instruction uses.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "engine/core/vm/vm_frame.h"

struct CCode;
struct CScript;

// Runs a code entry to its end. `result` (or null) receives the value left
// on top of the stack; it is left untouched when the stack is empty. `locals`
// null makes a locals object for the run. The argc values at args are copied
// to the run's stack, each holding its own reference for the run; the caller
// keeps its values. The arguments object (or null) goes into slot 0 of the
// locals object while the collector is on.
void VM_Execute(CCode* code, QbObjectBase* self, QbObjectBase* other, RValue* result, QbObjectBase* locals,
                int32_t argc, const RValue* args, QbObjectBase* arguments_object);

// The two loops: run a prepared frame until its code ends at call depth 0,
// then give back its stack block. The debugger-aware loop dispatches on the
// instruction word itself (so breakpoints act), services the debugger and
// stops for step requests; it frees a locals object the run made only when
// asked to.
void VM_ExecuteLoop(VMFrame* frame, RValue* result, bool free_locals);
void VM_ExecuteLoopFast(VMFrame* frame, RValue* result);

// Starts a bytecode call of a script inside the running frame; the argc
// arguments are the 16-byte values at sp. Returns the callee's stack top.
// A null script is the error "call to non-existent script"; a script whose
// entry has no bytecode releases the arguments and leaves the number 0.
uint8_t* VM_CallScript(CScript* script, int32_t argc, uint8_t* sp, VMFrame* frame, QbObjectBase* locals,
                       QbObjectBase* arguments_object);
// Returns from the innermost bytecode call of the frame; the result is the
// address just above the callee's arguments (no value is pushed).
uint8_t* VM_PopFrame(uint8_t* sp, VMFrame* frame);

// Builds a buffer's pre-resolved handlers and index map once.
void VMBuffer_Prepare(VMBuffer* buffer);

// Moves the frame to byte offset `target` of its code: pc and the next
// handler follow. A target outside the code or not on an instruction is a
// runtime error; a stopped run does not move. False when the jump was
// refused.
bool VM_JumpTo(VMFrame* frame, int64_t target);

// The runtime error of every instruction (printf-style). Sets the error
// flag; while errors are captured the run stops silently, otherwise the
// message is shown with the call stack as a fatal error, which ends the
// process with exit code -1 (a relaunched game ends instead, and its run
// stops).
void VM_Error(VMFrame* frame, const char* format, ...) __attribute__((format(printf, 2, 3)));
void VM_ErrorV(VMFrame* frame, const char* format, va_list args);

// Receives the formatted message of VM_Error in place of the report and the
// end of the process; the run stops as it does for a captured error. Tests
// install one that records messages. Returns the previous handler; null
// restores the default.
using VMErrorHandler = void (*)(const char* message);
VMErrorHandler VM_SetErrorHandler(VMErrorHandler handler);

// Stops the frame's run after the current instruction.
void VM_StopRun(VMFrame* frame);

// The fatal error "Stack overflow detected - %s" for the frame's code entry
// (nested runs or bytecode calls beyond their limits, or a stack beyond
// kVMStackLimit); the run stops.
void VM_StackOverflow(VMFrame* frame);
constexpr int32_t kVMMaxNestedRuns = 512;
constexpr int32_t kVMMaxCallDepth = 100000;

// Connects the interpreter to the core: code entries with bytecode run here,
// error reports find the running code, and variable names resolve against
// the running entry. Clears the breakpoint table. Run once at start-up.
void VM_Init();
