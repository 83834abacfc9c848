// The debugger's access to data structures: pages of a structure's elements
// (command 13) and the write of one element (command 17). Kinds in the
// debugger's numbering: 0 list, 1 map, 2 stack (from the top), 3 queue (from
// the head), 4 priority queue (storage order), 5 grid (by column).
#pragma once

#include <cstdint>

class DebugReader;
class DebugWriter;

constexpr int32_t kDebugDsPageSize = 50;
constexpr int32_t kDebugDsGridWholeCells = 400;

// Command 13: u32 n, then n {u32 kind, u32 handle, u32 start}. False when the
// request ends early.
bool Debug_CmdDataStructures(DebugReader* request, DebugWriter* reply);
// Command 17: {u32 kind, u32 handle, u32 position, u32 second position, u32
// value type, value (type 1: a text byte list, else f64)}; u32 1 when
// written. False when the request ends early.
bool Debug_CmdWriteDataStructure(DebugReader* request, DebugWriter* reply);
// The six slot counts (lists, stacks, maps, queues, priority queues, grids).
void Debug_PackDSCounts(DebugWriter* reply);
