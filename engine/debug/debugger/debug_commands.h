// The debugger's requests: each packet {u32 0xBE11C0DE, u32 44, u32 size,
// u32 command, payload} is dispatched by its command number; replies start
// {u32 0xBE11C0DE, u32 total size, u32 command}. Commands 3, 4, 6, 9, 14 and
// 20 send no reply. A request that ends before the fields its command reads,
// or whose contents are damaged, is refused with a console line and gets no
// reply.
#pragma once

#include <cstddef>
#include <cstdint>

class qbSocket;
class DebugReader;
class DebugWriter;

enum DebugCommand : uint32_t {
    kDebugCmdStatus = 1,
    kDebugCmdGameStructure = 2,
    kDebugCmdPause = 3,
    kDebugCmdResume = 4,
    kDebugCmdStep = 6,
    kDebugCmdInstances = 7,
    kDebugCmdObjectMembers = 8,
    kDebugCmdBreakpoints = 9,
    kDebugCmdWatches = 10,
    kDebugCmdState = 11,
    kDebugCmdArrays = 12,
    kDebugCmdDataStructures = 13,
    kDebugCmdRestart = 14,
    kDebugCmdPicked = 15,
    kDebugCmdBuffers = 16,
    kDebugCmdWriteDataStructure = 17,
    kDebugCmdPixels = 18,
    kDebugCmdBatch = 19,
    kDebugCmdQuit = 20,
    kDebugCmdDebugInfo = 21,
};

// Handles one request of a logged-in client; replies go to the client.
void ProcessDebugPacket(qbSocket* client, const uint8_t* bytes, size_t count);
// Writes the reply body of a command that has one; false for a command it
// does not know (a console line, nothing written).
bool Debug_ReadCommand(uint32_t command, DebugReader* request, DebugWriter* reply);
