/*
 * Turns one received packet into an action or a reply. ProcessDebugPacket hands it to Dispatch,
 * which reads the command number and either acts at once, as for pause or step, or has a reply
 * built. Commands that read a payload and answer it go through SendReply and Debug_ReadCommand,
 * and a batch calls the latter once per sub-command. Replies share the one writer in
 * g_DebugServer, so each is sent before the next is begun. A handler that runs out of input leaves
 * the reader marked as failed, which stops SendReply from sending.
 */
#include "engine/debug/debugger/debug_commands.h"

#include <string>

#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/console.h"
#include "engine/debug/debugger/debug_buffers.h"
#include "engine/debug/debugger/debug_ds.h"
#include "engine/debug/debugger/debug_events.h"
#include "engine/debug/debugger/debug_members.h"
#include "engine/debug/debugger/debug_paused.h"
#include "engine/debug/debugger/debug_pixels.h"
#include "engine/debug/debugger/debug_server.h"
#include "engine/debug/debugger/debug_state.h"
#include "engine/debug/debugger/debug_structure.h"
#include "engine/debug/debugger/debug_watch.h"
#include "engine/debug/debugger/debug_wire.h"
#include "engine/debug/profiler/profiler.h"
#include "engine/runner/base/frame_state.h"
#include "engine/runner/data/game_data.h"

namespace {

// Reports the runner's state and also applies the two settings carried in the flags. Reporting
// drains: the frame-rate samples and the captured output start afresh after each call.
void WriteStatus(DebugReader* request, DebugWriter* reply) {
    const uint32_t tag = request->U32();
    const int32_t flags = request->S32();
    if (request->Failed()) return;
    DebuggerServer& d = g_DebugServer;
    reply->U32(g_Paused ? 1 : 0);
    reply->U32(tag);
    if (g_Version2Mode) {
        reply->U32(uint32_t(d.fps_samples.size()));
        for (float sample : d.fps_samples)
            reply->F32(sample);
        reply->S32(g_Fps);
        d.fps_samples.clear();
    } else {
        // With no frames counted the average is 0, which avoids a division by zero. The cast below
        // drops the fraction, so a sum of 179 over 3 frames is sent as 59.
        const float average = d.fps_count > 0 ? d.fps_sum / float(d.fps_count) : 0.0f;
        reply->S32(int32_t(average));
        d.fps_sum = 0.0f;
        d.fps_count = 0;
    }
    reply->U32(Debug_MemoryInUse());
    reply->U64(0);
    // Outside version 2 mode the event log is neither sent nor emptied here.
    if (g_Version2Mode) Debug_WriteEvents(reply);
    Debug_WriteOutput(reply);
    // Bit 0 turns profiling on, while bit 1 turns frame pacing off: flags 3 means profile and run
    // unpaced, flags 0 the reverse of both.
    g_Profiler.SetDebuggerEnabled((flags & 1) != 0);
    g_FramePacingOn = (flags & 2) == 0;
    std::string profile;
    g_Profiler.WriteToDebugger(&profile);
    reply->Bytes(profile.data(), profile.size());
}

void RefuseShort(uint32_t command, size_t count) {
    g_DebugConsole->Output(
        "ProcessDebugPacket: request %u is damaged or ends early (%zu bytes), not answered\n", command,
        count);
}

// Writes the header, the body of the command (or of each sub-command of a
// batch), patches the size and sends.
void SendReply(qbSocket* client, uint32_t command, const uint8_t* bytes, size_t count) {
    DebugWriter& reply = g_DebugServer.reply;
    reply.Rewind();
    reply.U32(kDebugMagic);
    // Holds the place of the total size at offset 4, just behind the magic word; Patch fills it in
    // when the body is done.
    reply.U32(0);
    reply.U32(command);
    DebugReader request(bytes, count);
    request.Skip(kDebugRequestHeaderSize);
    if (command == kDebugCmdBatch) {
        const int32_t n = request.S32();
        if (request.Failed()) return RefuseShort(command, count);
        reply.U32(uint32_t(n));
        for (int32_t i = 0; i < n && !request.Failed(); ++i) {
            const uint32_t sub = uint32_t(request.S32());
            if (request.Failed()) break;
            reply.U32(sub);
            // Sub-commands share one reader and one writer, so each must read exactly its own
            // fields for the next to start in the right place. Only commands known to
            // Debug_ReadCommand are answered here; a pause, a step or a nested batch is reported
            // as unknown.
            Debug_ReadCommand(sub, &request, &reply);
        }
    } else {
        Debug_ReadCommand(command, &request, &reply);
    }
    // One short sub-command withholds the whole batch reply, though the sub-commands before it
    // have already run.
    if (request.Failed()) return RefuseShort(command, count);
    reply.Patch(4, uint32_t(reply.Size()));
    Debug_Send(client, reply.Data(), reply.Size());
}

// The debug-information file as it was loaded, framed by the magic word and
// the total size only.
void SendDebugInformation(qbSocket* client) {
    DebugWriter& reply = g_DebugServer.reply;
    reply.Rewind();
    reply.U32(kDebugMagic);
    reply.U32(0);
    // No command number follows the size here, unlike in the other replies. Without a loaded file
    // a single zero word takes its place, so the packet is 12 bytes long.
    const DataImage& file = g_GameData.debug_image;
    if (file.data != nullptr && file.size > 0)
        reply.Bytes(file.data, file.size);
    else
        reply.U32(0);
    reply.Patch(4, uint32_t(reply.Size()));
    g_DebugConsole->Output("Debug_SendQbDebug: packet size %d\n", int(reply.Size()));
    Debug_Send(client, reply.Data(), reply.Size());
}

void SendGameStructure(qbSocket* client) {
    DebugWriter& reply = g_DebugServer.reply;
    reply.Rewind();
    reply.U32(kDebugMagic);
    reply.U32(0);
    reply.U32(kDebugCmdGameStructure);
    Debug_WriteGameStructure(&reply);
    reply.Patch(4, uint32_t(reply.Size()));
    g_DebugConsole->Output("Debug_SendGameStructure: packet size %d\n", int(reply.Size()));
    Debug_Send(client, reply.Data(), reply.Size());
}

} // namespace

// Handlers report a bad request by returning false, which becomes a failed mark on the reader; the
// result of this function only says whether the command was known.
bool Debug_ReadCommand(uint32_t command, DebugReader* request, DebugWriter* reply) {
    switch (command) {
    case kDebugCmdStatus:
        WriteStatus(request, reply);
        return true;
    case kDebugCmdWatches:
        if (!Debug_EvaluateWatches(request, reply)) request->Fail();
        return true;
    case kDebugCmdDataStructures:
        if (!Debug_CmdDataStructures(request, reply)) request->Fail();
        return true;
    case kDebugCmdBuffers:
        if (!Debug_CmdBuffers(request, reply)) request->Fail();
        return true;
    case kDebugCmdState:
        if (!Debug_CmdState(request, reply)) request->Fail();
        return true;
    case kDebugCmdObjectMembers:
        if (!Debug_CmdObjectMembers(request, reply)) request->Fail();
        return true;
    case kDebugCmdPixels:
        if (!Debug_CmdPixels(request, reply)) request->Fail();
        return true;
    case kDebugCmdInstances:
        if (!Debug_CmdInstanceBuiltins(request, reply)) request->Fail();
        return true;
    case kDebugCmdArrays:
        if (!Debug_CmdArrays(request, reply)) request->Fail();
        return true;
    case kDebugCmdWriteDataStructure:
        if (!Debug_CmdWriteDataStructure(request, reply)) request->Fail();
        return true;
    default:
        break;
    }
    g_DebugConsole->Output("Debug_ReadCommand: unknown command %d\n", int(command));
    return false;
}

namespace {

void Dispatch(qbSocket* client, const uint8_t* bytes, size_t count) {
    // The command number sits inside the header, so a shorter packet has none to report and is
    // refused as command 0.
    if (count < kDebugRequestHeaderSize) return RefuseShort(0, count);
    DebugReader header(bytes, count);
    header.Skip(12);
    const uint32_t command = header.U32();
    switch (command) {
    case kDebugCmdStatus:
    case kDebugCmdInstances:
    case kDebugCmdObjectMembers:
    case kDebugCmdWatches:
    case kDebugCmdState:
    case kDebugCmdArrays:
    case kDebugCmdDataStructures:
    case kDebugCmdBuffers:
    case kDebugCmdWriteDataStructure:
    case kDebugCmdPixels:
    case kDebugCmdBatch:
        return SendReply(client, command, bytes, count);
    case kDebugCmdPause:
        return Debug_SetPaused(true);
    case kDebugCmdResume:
        return Debug_SetPaused(false);
    case kDebugCmdStep: {
        const uint32_t mode = header.U32();
        if (header.Failed()) return RefuseShort(command, count);
        return Debug_SetStepMode(int32_t(mode));
    }
    case kDebugCmdBreakpoints: {
        if (!Debug_SetBreakpoints(&header)) RefuseShort(command, count);
        return;
    }
    case kDebugCmdRestart:
        return Debug_Restart();
    case kDebugCmdPicked: {
        DebugWriter& reply = g_DebugServer.reply;
        reply.Rewind();
        reply.U32(kDebugMagic);
        // Four words of 4 bytes, a fixed size that needs no patching.
        reply.U32(16);
        reply.U32(kDebugCmdPicked);
        reply.U32(uint32_t(Debug_PickedInstance()));
        return Debug_Send(client, reply.Data(), reply.Size());
    }
    case kDebugCmdGameStructure:
        return SendGameStructure(client);
    case kDebugCmdDebugInfo:
        return SendDebugInformation(client);
    case kDebugCmdQuit:
        g_DebugServer.quit_requested = true;
        g_OutputConsole->Output("Got Debugger quit command\n");
        return;
    default:
        g_OutputConsole->Output("ProcessDebugPacket called with unknown command %d\n", int(command));
        return;
    }
}

} // namespace

void ProcessDebugPacket(qbSocket* client, const uint8_t* bytes, size_t count) {
    // Lives until the function returns, so it spans the count below as well; refused and unknown
    // requests are counted too.
    const DebugBusyScope busy;
    Dispatch(client, bytes, count);
    Debug_CountRequest();
}
