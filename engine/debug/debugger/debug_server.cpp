/*
 * Owns the debugger's listening server and limits the work done in one service pass. Debug_Update
 * restores the bytecode, lets Debug_Serve process the sockets, arms the breakpoints again, then
 * pings, samples the frame rate and acts on a quit request. Debug_Serve zeroes the pass counters,
 * which Debug_CountRequest, Debug_Send and Debug_CountEvaluationTime raise and Debug_PassMayHandle
 * tests. A busy depth kept per thread makes nested service calls return at once.
 */
#include "engine/debug/debugger/debug_server.h"

#include <malloc.h>
#include <sys/socket.h>

#include "engine/core/subsystem_hooks/debugger_hooks.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/console.h"
#include "engine/core/system/thread.h"
#include "engine/core/system/timing.h"
#include "engine/core/vm/vm_debug.h"
#include "engine/debug/debugger/debug_commands.h"
#include "engine/debug/debugger/debug_events.h"
#include "engine/debug/debugger/debug_paused.h"
#include "engine/debug/debugger/debug_structure.h"
#include "engine/debug/profiler/profiler.h"
#include "engine/io/net/net_server.h"
#include "engine/io/net/net_slots.h"
#include "engine/io/net/net_socket.h"
#include "engine/runner/base/frame_state.h"
#include "engine/runner/base/game_vars.h"
#include "platform/window.h"

// Under a sanitizer the sanitizer's allocator serves malloc, and the C
// library's heap statistics see none of it.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZR_SANITIZER_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZR_SANITIZER_HEAP 1
#endif
#endif
#ifdef ZR_SANITIZER_HEAP
// The sanitizer runtime's count of the bytes malloc has handed out and not
// yet taken back (every compiler's runtime has it; not every compiler ships
// its header).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

DebuggerServer g_DebugServer;
namespace {

constexpr char kPingText[] = {'Z', 'R', 'S', ':', 'P', 'i', 'n', 'g'}; // sent without a terminator
constexpr int64_t kThreadServiceMs = 16;

// How deep the calling thread is in requests and evaluations.
thread_local int32_t t_busy = 0;

// What the current pass has handled.
int32_t s_passRequests = 0;
// Counts the bytes given to Debug_Send, even when its client is null.
size_t s_passReplyBytes = 0;
int64_t s_passEvaluationTime = 0;

double FpsReal() {
    return g_GameVariableHooks.fps_real != nullptr ? g_GameVariableHooks.fps_real() : 0.0;
}

// Serves once before the first sleep, so waiting requests need not sit out 16 ms. A stop is
// noticed after the current sleep and pass.
uint32_t ThreadMain(Thread* thread) {
    Debug_Serve();
    while (!thread->StopRequested()) {
        Thread_Sleep(kThreadServiceMs);
        Debug_Serve();
    }
    return 0;
}

} // namespace

DebugBusyScope::DebugBusyScope() {
    // A depth and not a flag: when an evaluation inside a request ends, the count drops from 2 to
    // 1 and the thread stays busy.
    ++t_busy;
}
DebugBusyScope::~DebugBusyScope() {
    --t_busy;
}
bool Debug_Busy() {
    return t_busy > 0;
}

int32_t Debug_OpenServer(int32_t port) {
    Debug_CloseServer();
    auto* server = new qbServer(false);
    server->debugger = true;
    server->loopback_only = true;
    if (server->Create(kSocketTcp, port, kServerMaxClients) != 0) {
        delete server;
        return -1;
    }
    sockaddr_in bound{};
    socklen_t size = sizeof bound;
    // With port 0 the system picks the port, so the number is read back from the socket; it comes
    // in network byte order, hence ntohs.
    getsockname(server->listening->handle, reinterpret_cast<sockaddr*>(&bound), &size);
    server->listening->port = ntohs(bound.sin_port);
    g_DebugServer.server = server;
    return server->listening->port;
}

void Debug_CloseServer() {
    delete g_DebugServer.server;
    g_DebugServer.server = nullptr;
    // Runs the disconnect clean-up only if a debugger was logged in.
    if (g_DebugServer.connected) Debug_SetConnected(false);
}

void Debug_Update() {
    DebuggerServer& d = g_DebugServer;
    if (d.server == nullptr || Debug_Busy()) return;
    g_DebuggerState.last_service_time = Timing_Time();
    // Requests are handled while the bytecode holds its own instruction words.
    Debug_RestoreBreakpoints();
    Debug_Serve();
    // Armed after serving, so breakpoints changed by the requests just handled take effect now.
    Debug_ArmBreakpoints();
    if (d.ping_active) Debug_SendPing();
    if (g_Paused) Debug_PickInstanceWhilePaused();
    // Paused frames give no sample. Version-2 data keeps single samples and drops further ones
    // once 128 are held; older data keeps a sum and a count.
    if (!g_Paused) {
        const auto sample = static_cast<float>(FpsReal());
        if (g_Version2Mode) {
            if (d.fps_samples.size() < size_t(kDebugFpsSampleCapacity)) d.fps_samples.push_back(sample);
        } else {
            d.fps_sum += sample;
            ++d.fps_count;
        }
    }
    // A quit request waits until the debugger has disconnected. Closing here, after Debug_Serve
    // has returned, avoids deleting the server inside its own Process call.
    if (!d.connected && d.quit_requested) {
        g_OutputConsole->Output("Killing debug server\n");
        d.quit_requested = false;
        Debug_CloseServer();
    }
}

void Debug_Serve() {
    if (g_DebugServer.server == nullptr || Debug_Busy()) return;
    s_passRequests = 0;
    s_passReplyBytes = 0;
    s_passEvaluationTime = 0;
    g_DebugServer.server->Process();
}

// The limits apply from the second request on: a first reply of 200000 bytes exceeds 131072 and
// ends the pass, while small, cheap ones go on until 16 are handled.
bool Debug_PassMayHandle() {
    return s_passRequests == 0 ||
           (s_passRequests < kDebugRequestsPerPass && s_passReplyBytes < kDebugReplyBytesPerPass &&
            s_passEvaluationTime < kDebugEvaluationTime);
}

void Debug_CountRequest() {
    ++s_passRequests;
}

// Can fall below zero: an evaluation that used 12000 of the 10000 microseconds leaves -2000.
int64_t Debug_PassEvaluationTimeLeft() {
    return kDebugEvaluationTime - s_passEvaluationTime;
}

void Debug_CountEvaluationTime(int64_t microseconds) {
    s_passEvaluationTime += microseconds;
}

bool Debug_IsConnected() {
    return g_DebugServer.connected;
}

void Debug_SetConnected(bool connected) {
    g_DebugServer.connected = connected;
    if (connected) {
        g_OutputConsole->Output("Debugger connected\n");
        return;
    }
    g_OutputConsole->Output("Debugger disconnected\n");
    // The next debugger has not seen any names, so they must be sent again.
    Debug_ForgetSentNames();
    g_FramePacingOn = true;
    g_Profiler.SetDebuggerEnabled(false);
}

void Debug_SetAnnouncement(const std::string& address, int32_t port, int32_t socket) {
    DebuggerServer& d = g_DebugServer;
    d.ping_address = address;
    d.ping_port = port;
    d.ping_socket = socket;
    const qbSocket* named = Network_SocketOf(socket);
    // The serial tells this socket from a later one that gets the same id.
    d.ping_serial = named != nullptr ? named->serial : 0;
    d.ping_active = true;
    // Makes the first ping due as soon as the clock reads more than 500000, without counting from
    // now.
    d.last_ping = 0;
}

void DebuggerDestroyIPSocket() {
    DebuggerServer& d = g_DebugServer;
    if (d.ping_socket >= 0) {
        g_OutputConsole->Output("DebuggerDestroyIPSocket %d\n", d.ping_socket);
        // Destroys the slot only while it still holds the announcement's socket, so one that has
        // since taken the id is left open.
        if (Network_SocketLive(d.ping_socket, d.ping_serial)) Network_DestroySlot(d.ping_socket);
        d.ping_socket = -1;
    }
    d.ping_active = false;
}

void Debug_SendPing() {
    DebuggerServer& d = g_DebugServer;
    const int64_t now = Timing_Time();
    if (now - d.last_ping <= kDebugPingInterval) return;
    // Stamped before the socket checks, so a failed attempt also waits a full interval.
    d.last_ping = now;
    if (d.ping_socket < 0 || d.ping_socket >= kNetworkSlotCount) return;
    qbSocket* socket = Network_SocketOf(d.ping_socket);
    if (socket == nullptr || !Network_SocketLive(d.ping_socket, d.ping_serial)) {
        d.ping_socket = -1; // gone: the id may come to name another socket
        return;
    }
    g_OutputConsole->Output("PingIP %s Port:%d\n", d.ping_address.c_str(), d.ping_port);
    const int64_t sent =
        socket->SendTo(d.ping_address.c_str(), d.ping_port, kPingText, sizeof kPingText, true);
    g_DebugConsole->Output("---sent= %d\n", int(sent));
}

void Debug_SetPaused(bool paused) {
    g_Profiler.SetPaused(paused);
    g_Paused = paused;
    // Pausing and resuming both forget the line and source a step started from.
    g_DebuggerState.step_line = -1;
    g_DebuggerState.step_source = nullptr;
    if (!paused) platform::Window_BringToFront();
}

void Debug_StartThread() {
    if (Debug_Busy()) return;
    // Done before the thread check, so the profiler is paused even if the thread already runs or
    // fails to start; Debug_StopThread resumes it just as unconditionally.
    g_Profiler.SetPaused(true);
    DebuggerServer& d = g_DebugServer;
    if (d.thread != nullptr) return;
    g_DebuggerState.pause_requested = false;
    d.thread = new Thread();
    if (!d.thread->Start(ThreadMain, nullptr, "Debugger Thread", kThreadPriorityNormal)) {
        // Dropped on failure, so a non-null thread means one that was started and has to be
        // joined.
        delete d.thread;
        d.thread = nullptr;
    }
}

void Debug_StopThread() {
    if (Debug_Busy()) return;
    g_Profiler.SetPaused(false);
    DebuggerServer& d = g_DebugServer;
    if (d.thread == nullptr) return;
    d.thread->RequestStop();
    // The thread reads its Thread object on every turn, so it must have exited before the object
    // is deleted.
    d.thread->WaitForExit();
    delete d.thread;
    d.thread = nullptr;
}

void Debug_Send(qbSocket* client, const void* bytes, size_t count) {
    s_passReplyBytes += count;
    if (client != nullptr) client->Send(bytes, count);
}

uint32_t Debug_MemoryInUse() {
#ifdef ZR_SANITIZER_HEAP
    int64_t used = int64_t(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 info = mallinfo2();
    int64_t used = int64_t(info.uordblks);
#endif
    // Signed arithmetic keeps a small heap from wrapping round: 50000 bytes less 65536 is -15536,
    // which is answered as 0.
    used -= int64_t(kDebugServerReceiveSize);
    used -= int64_t(g_DebugServer.reply.Capacity());
    used -= int64_t(Debug_OutputCaptureSize());
    return uint32_t(used > 0 ? used : 0);
}

void Debug_ResetServer() {
    // Comes first because the thread serves the server that is deleted next.
    Debug_StopThread();
    delete g_DebugServer.server;
    g_DebugServer.server = nullptr;
    // Cleared directly and not through Debug_SetConnected, so no disconnect message is printed and
    // frame pacing stays as it is.
    g_DebugServer.connected = false;
    g_DebugServer.quit_requested = false;
    g_DebugServer.ping_address.clear();
    g_DebugServer.ping_port = 0;
    g_DebugServer.ping_socket = -1;
    g_DebugServer.ping_serial = 0;
    g_DebugServer.ping_active = false;
    g_DebugServer.last_ping = 0;
    g_DebugServer.fps_sum = 0.0f;
    g_DebugServer.fps_count = 0;
    g_DebugServer.fps_samples.clear();
    g_DebugServer.breakpoint_list_received = false;
    g_DebugServer.reply.Rewind();
    Debug_ForgetSentNames();
}
