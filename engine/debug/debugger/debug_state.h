// The debugger's state replies: instance records (command 7), the state of
// command 11, running or paused, and array pages (command 12).
#pragma once

#include <cstdint>

class DebugReader;
class DebugWriter;

// Section bits of a state request; a clear bit sends the section's short
// form (u32 0, or 0xFFFFFFFF for the call stack). The last three only act
// while paused.
constexpr int32_t kDebugSectionInstances = 1 << 0;
constexpr int32_t kDebugSectionRenderState = 1 << 1;
constexpr int32_t kDebugSectionSurfaces = 1 << 2;
constexpr int32_t kDebugSectionGlobals = 1 << 3;
constexpr int32_t kDebugSectionLocals = 1 << 4;
constexpr int32_t kDebugSectionSelf = 1 << 5;
constexpr int32_t kDebugSectionCallStack = 1 << 6;

// Rows of an array page; a whole small array is at most this many rows.
constexpr int32_t kDebugArrayPageRows = 10;

// Request u32 n, then n instance ids; per id the id, then u32 1 and the
// instance record (the fields of debug_instance_fields.inc and the set
// instance variables), or u32 0 when no instance has the id.
bool Debug_CmdInstanceBuiltins(DebugReader* request, DebugWriter* reply);
// Rows of the instance record's field table.
int32_t Debug_InstanceFieldCount();

// Request s32 section flags. While the game runs: u32 0, then the globals
// section, six data-structure slot counts and the instance list section.
// While paused: u32 1, the memory in use, u64 0, then the paused code's
// place (u64 all ones between scripts; else its code base and next offset,
// self and other, its locals, self's instance record and the call stack),
// the globals, the captured output, the counts, the instance list, the
// render state, the surfaces and the pending error text (sent once). False
// when the request ends early.
bool Debug_CmdState(DebugReader* request, DebugWriter* reply);

// Request u32 n, then n {reference, s32 first row}; per array the reference,
// the row count, the first row used, the row count k of the page and k rows
// (u32 length and the values). A reference that names no array reachable
// from a live object's variables answers as an empty array.
bool Debug_CmdArrays(DebugReader* request, DebugWriter* reply);
