// The debugger's view of script objects (command 8): member lists.
#pragma once

class DebugReader;
class DebugWriter;

// Request u32 n, then n references; per reference the reference, then u32 1
// and the member list (u32 count, then per for-in property its name and the
// value reading it gives), or u32 0 for a null reference or one that names
// no live object. False when the request ends early.
bool Debug_CmdObjectMembers(DebugReader* request, DebugWriter* reply);
