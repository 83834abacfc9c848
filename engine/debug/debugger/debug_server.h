// The remote debugger's connection: the debug server (a listening TCP server
// of the socket layer flagged as the debugger's), the per-frame service that
// reads requests and samples the frame rate, connect and disconnect, the
// announcement datagram sent before a debugger logs in, the quit request and
// the "Debugger Thread" that serves the connection while a modal dialog
// blocks the main thread.
//
// The start-up never opens the debug server: Debug_OpenServer is the one
// entry that does (tests, tools). Without a server every service returns at
// once. Main thread only, except the debugger thread's service.
//
// The server is never served from inside itself: while a thread answers a
// request or runs an evaluation (whose code may raise an error, open a modal
// dialog or run long enough for the interpreter's poll), every service on
// that thread returns at once, the paused loop does not hold the game and
// modal dialogs start no debugger thread. A request being answered thus
// keeps its client's socket and the reply buffer until it is answered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/debug/debugger/debug_wire.h"

class qbServer;
class qbSocket;
class Thread;

constexpr int64_t kDebugPingInterval = 500000; // microseconds
constexpr int32_t kDebugFpsSampleCapacity = 128;
constexpr size_t kDebugServerReceiveSize = 65536;
// What one pass of the server may handle: requests past any bound wait,
// whole, for the next pass (the first request of a pass is always handled).
// The evaluations of a pass together may use kDebugEvaluationTime of the
// processor (microseconds); a watch met once that is spent answers "Unable
// to evaluate" unrun. A breakpoint condition may use as much by itself.
constexpr int32_t kDebugRequestsPerPass = 16;
constexpr size_t kDebugReplyBytesPerPass = size_t(128) << 10;
constexpr int64_t kDebugEvaluationTime = 10000;

struct DebuggerServer {
    qbServer* server = nullptr; // the debug server, or null
    bool connected = false;
    bool quit_requested = false;
    std::string ping_address;
    int32_t ping_port = 0;
    int32_t ping_socket = -1;
    uint64_t ping_serial = 0; // of the socket the id named when it was given
    bool ping_active = false;
    int64_t last_ping = 0;
    float fps_sum = 0.0f; // data older than version 2
    int32_t fps_count = 0;
    std::vector<float> fps_samples; // version-2 data; at most 128 until sent
    Thread* thread = nullptr;
    bool breakpoint_list_received = false;
    DebugWriter reply; // the reply buffer, rewound before each request
};
extern DebuggerServer g_DebugServer;

// Marks the calling thread busy (answering a request, running an
// evaluation) for its lifetime.
class DebugBusyScope {
  public:
    DebugBusyScope();
    ~DebugBusyScope();
    DebugBusyScope(const DebugBusyScope&) = delete;
    DebugBusyScope& operator=(const DebugBusyScope&) = delete;
};
bool Debug_Busy();

// Opens the debug server on 127.0.0.1 at the port (0: any free port); the
// port it listens on, or -1 when it cannot listen. A server already open is
// closed first.
int32_t Debug_OpenServer(int32_t port);
// Closes the server and its clients; nothing is reported to the game.
void Debug_CloseServer();

// The service: at the end of every frame, from the interpreter's poll and
// from the paused loop's turns.
void Debug_Update();
// One pass of the server (accept, read, log in, dispatch requests), unless
// this thread is busy.
void Debug_Serve();
// Whether this pass may handle another request.
bool Debug_PassMayHandle();
bool Debug_IsConnected();
void Debug_SetConnected(bool connected);

// The announcement: a UDP socket of the socket table sends "ZRS:Ping" to the
// address and port every 500 ms until a debugger logs in. The socket is the
// game's to destroy; once it has gone, its id is forgotten (a later socket
// of the game that takes the id is not the announcement's).
void Debug_SetAnnouncement(const std::string& address, int32_t port, int32_t socket);
void DebuggerDestroyIPSocket();
void Debug_SendPing();

// Pause and resume as the debugger's commands 3 and 4 do.
void Debug_SetPaused(bool paused);

// The debugger thread around modal dialogs (only while connected).
void Debug_StartThread();
void Debug_StopThread();

// Sends bytes on a client's socket; they count against the pass.
void Debug_Send(qbSocket* client, const void* bytes, size_t count);
// Counts one handled request against the pass.
void Debug_CountRequest();
// The processor time left to this pass's evaluations, and the count of what
// an evaluation used.
int64_t Debug_PassEvaluationTimeLeft();
void Debug_CountEvaluationTime(int64_t microseconds);
// The bytes in use on the process heap less the debugger's own buffers.
uint32_t Debug_MemoryInUse();

// Resets the whole debugger state (a new run).
void Debug_ResetServer();
