// The debugger's view of surfaces and textures (command 18): their pixels as
// the device reads them back.
#pragma once

class DebugReader;
class DebugWriter;

// Request s32 n, then n {u32 id, u32 id kind: 0 surface, else texture}; per
// entry s32 texture id, s32 surface id (-1 for a texture), u32 width, u32
// height, u32 byte count and the RGBA pixels, or s32 -1 alone when the item
// or its read-back is missing. False when the request ends early.
bool Debug_CmdPixels(DebugReader* request, DebugWriter* reply);
