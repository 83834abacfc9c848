// The client side of the engine's connection handshake: the server greets,
// the client identifies itself, the server replies. Run step by step by the
// network tick after a non-blocking connect, or at once by network_connect.
#include <poll.h>

#include <chrono>
#include <cstring>

#include "engine/core/system/console.h"
#include "engine/core/system/timing.h"
#include "engine/io/net/net_slots.h"
#include "engine/io/net/net_socket.h"

namespace {

// Each blocking step gets this limit to itself, so a plain connection whose server stays silent in
// the second step can hold network_connect for up to about 10 seconds.
constexpr int32_t kBlockingStepTimeoutMs = 5000;

} // namespace

// Tries to read until something arrives, the timeout passes or the handle is gone. The result is
// the last read's count, which may be short of wanted, or -1 when the socket died meanwhile;
// callers therefore compare it with the exact size they need.
int32_t qbSocket::ReadSync(int32_t timeout_ms, int32_t wanted) {
    // A wait inside a builtin: measured on the system's steady clock, which
    // runs on whatever the engine's own clock does.
    const auto start = std::chrono::steady_clock::now();
    // Copied to locals because the object may be gone after Network_ProcessServers, when its own
    // members can no longer be read.
    const int32_t my_id = id;
    const uint64_t my_serial = serial;
    // In state 4 the HTTP upgrade response is still due, which is not framed, so the bytes are
    // taken raw.
    const bool wrapped = kind == kSocketWebSocket && handshake_state != 4;
    // A framed message needs room for its header as well: 2 more bytes below 126, so 12 wanted
    // bytes ask for 14.
    const int32_t ask = !wrapped ? wanted : wanted + (wanted < 126 ? 2 : wanted < 65536 ? 4 : 6);
    int32_t got = 0;
    for (;;) {
        got = ReadAvailable(ask);
        if (wrapped) got = Network_UnwrapFrame(receive, got);
        if (got > 0) return got;
        // Servers of this program keep working while a client waits on them;
        // their events may destroy this socket.
        Network_ProcessServers();
        // Must come before the next use of a member such as handle.
        if (!Network_SocketLive(my_id, my_serial)) return -1;
        // Tested after the read, so a timeout of 0 still makes one attempt.
        if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(timeout_ms)) break;
        if (handle == kNoHandle) break;
        // Waits at most a millisecond at a time, so that the servers get their turn again soon
        // even when nothing arrives here.
        pollfd wait{handle, POLLIN, 0};
        poll(&wait, 1, 1);
    }
    // Steps run by the tick pass 0 and stay silent here; they report their own timeouts.
    if (timeout_ms >= 1) g_DebugConsole->Output("Socket(%d): Synchronous read timed out.\n", id);
    return got;
}

// Checks the greeting and answers it with the identification. The greeting is read from the
// socket, or taken from given when the caller already holds its bytes; either way its size must
// match exactly.
bool qbSocket::HandshakeStep1(int32_t timeout_ms, const uint8_t* given, size_t given_size) {
    if (given == nullptr) {
        const int32_t got = ReadSync(timeout_ms, int32_t(kGreetingSize));
        if (got != int32_t(kGreetingSize)) return false;
        given = receive.data();
        given_size = size_t(got);
    }
    if (given_size != kGreetingSize) return false;
    if (strncmp(reinterpret_cast<const char*>(given), kGreeting, kGreetingSize) != 0) return false;
    uint8_t identification[kIdentificationSize];
    Network_WriteWord(identification, kClientWord1);
    Network_WriteWord(identification + 4, kClientWord2);
    // The third word tells the packet's own size, as the server's reply does in HandshakeStep2.
    Network_WriteWord(identification + 8, kIdentificationSize);
    Network_WriteWord(identification + 12, 0);
    if (kind == kSocketWebSocket)
        return WriteWebSocketFrame(identification, sizeof identification, false) > 0;
    // A plain send must take the whole packet; a partial one counts as a failure.
    return Send(identification, sizeof identification) == int64_t(sizeof identification);
}

// The size test comes first, so the words are compared only when a full reply lies in receive.
bool qbSocket::HandshakeStep2(int32_t timeout_ms) {
    if (ReadSync(timeout_ms, int32_t(kReplySize)) != int32_t(kReplySize)) return false;
    return Network_ReadWord(receive.data()) == kServerWord1 &&
           Network_ReadWord(receive.data() + 4) == kServerWord2 &&
           Network_ReadWord(receive.data() + 8) == kReplySize;
}

// Advances the handshake by at most one state per call and does not wait for missing bytes. A
// plain socket goes 0, 1, 3; a WebSocket goes 0, 4, then 1 or 3, or ends after 4 when no engine
// handshake is wanted.
int32_t qbSocket::HandshakeStep() {
    const int64_t now = Timing_Time();
    // Timing_Time counts microseconds while the setting is in milliseconds: 5000 ms becomes
    // 5000000.
    const int64_t limit = int64_t(g_NetworkConfig.connect_timeout_ms) * 1000;
    const int32_t my_id = id;
    const uint64_t my_serial = serial;
    // Still waiting for bytes: fails once the step has taken too long.
    auto wait_or_expire = [&](const char* expired) {
        if (now - step_start <= limit) return kHandshakeWaiting;
        g_DebugConsole->Output(expired, id, (long long)step_start, (long long)now);
        Close();
        return kHandshakeFailed;
    };
    // A step that failed (unless game code run meanwhile destroyed the socket).
    auto fail = [&](const char* line) {
        // Closing or logging through a destroyed object would touch freed members, so only the
        // result is returned then.
        if (!Network_SocketLive(my_id, my_serial)) return kHandshakeFailed;
        g_DebugConsole->Output(line, id);
        Close();
        return kHandshakeFailed;
    };
    switch (handshake_state) {
    case 0:
        // The time limit applies to one step; step_start is set again whenever a later step
        // begins.
        step_start = now;
        if (kind == kSocketWebSocket) {
            g_DebugConsole->Output("Starting WebSocket handshake for socket(%d) at t=%lld\n", id,
                                   (long long)now);
            SendUpgradeRequest();
            // Also tells ReadSync to read raw bytes until the upgrade is finished.
            handshake_state = 4;
            return kHandshakeWaiting;
        }
        if (!engine_handshake_wanted) return kHandshakeDone;
        g_DebugConsole->Output("Starting ZRS handshake for socket(%d) at t=%lld\n", id, (long long)now);
        handshake_state = 1;
        return kHandshakeWaiting;
    case 1: {
        const int32_t n = Available();
        g_DebugConsole->Output("Socket(%d): Waiting for handshake step 1 (have %d, need %d)\n", id, n,
                               int(kGreetingSize));
        // Enough bytes are required before the step runs, because its read has a timeout of 0 and
        // a short one would count as a format mismatch.
        if (n < int32_t(kGreetingSize))
            return wait_or_expire("Socket(%d): Handshake step 1 timed out (start=%lld, now=%lld).\n");
        if (!HandshakeStep1(0)) return fail("Socket(%d): Handshake step 1 failed (format mismatch).\n");
        g_DebugConsole->Output("Socket(%d): Handshake step 1 completed.\n", id);
        // The server gets the full time limit again for its reply.
        step_start = now;
        handshake_state = 3;
        return kHandshakeWaiting;
    }
    case 3: {
        const int32_t n = Available();
        g_DebugConsole->Output("Socket(%d): Waiting for handshake step 2 (have %d, need %d)\n", id, n,
                               int(kReplySize));
        if (n < int32_t(kReplySize))
            return wait_or_expire("Socket(%d): Handshake step 2 timed out (start=%lld, now=%lld).\n");
        if (!HandshakeStep2(0)) return fail("Socket(%d): Handshake step 2 failed (format mismatch).\n");
        g_DebugConsole->Output("Socket(%d): Handshake completed.\n", id);
        return kHandshakeDone;
    }
    case 4: {
        const int32_t n = Available();
        g_DebugConsole->Output("Socket(%d): Waiting for websocket handshake (have %d, need %d)\n", id, n, 13);
        if (n < 13)
            return wait_or_expire("Socket(%d): WebSocket handshake expired (start=%lld, now=%lld).\n");
        const int32_t r = ReadUpgradeResponse(0, engine_handshake_wanted);
        // The live test comes first, since nothing below may use this object once it is destroyed.
        if (!Network_SocketLive(my_id, my_serial) || r == 0) return kHandshakeFailed;
        g_DebugConsole->Output("Socket(%d): WebSocket handshake completed.\n", id);
        if (!engine_handshake_wanted) return kHandshakeDone;
        step_start = now;
        // The greeting was already dealt with during the upgrade, so state 1 would wait for bytes
        // that have been consumed; only the reply is still due.
        if (r == 2) {
            g_DebugConsole->Output("Socket(%d): Handshake step 1 completed (was after WS handshake).\n", id);
            handshake_state = 3;
        } else {
            handshake_state = 1;
        }
        return kHandshakeWaiting;
    }
    default:
        return kHandshakeWaiting;
    }
}

// Connects and, in blocking mode, runs the whole handshake before returning. 0 is success, a
// failed Connect passes its own result on, and a failed handshake gives -1.
int32_t qbSocket::ConnectAndHandshake(const char* host, int32_t remote_port, bool engine_handshake) {
    const int32_t r = Connect(host, remote_port);
    if (r != 0) return r;
    if (g_NetworkConfig.nonblocking_connect) {
        // In this mode 0 means only that the connection was begun; these flags leave the rest to
        // later HandshakeStep calls.
        engine_handshake_wanted = engine_handshake;
        handshake_after_connect = true;
        return 0;
    }
    const int32_t my_id = id;
    const uint64_t my_serial = serial;
    bool greeted = false;
    if (kind == kSocketWebSocket) {
        SendUpgradeRequest();
        const int32_t r = ReadUpgradeResponse(kBlockingStepTimeoutMs, engine_handshake);
        if (r == 0) {
            g_DebugConsole->Output("Socket(%d): synchronous WebSocket handshake failed.\n", my_id);
            return -1;
        }
        // The upgrade may succeed and the socket still be destroyed while servers were being
        // served.
        if (!Network_SocketLive(my_id, my_serial)) return -1;
        g_DebugConsole->Output("Socket(%d): synchronous WebSocket handshake completed.\n", my_id);
        greeted = r == 2;
    }
    if (!engine_handshake) return 0;
    // When the greeting was handled with the upgrade response, step 1 must not run a second time.
    if (!greeted && !HandshakeStep1(kBlockingStepTimeoutMs)) {
        g_DebugConsole->Output("Socket(%d): synchronous handshake step 1 failed.\n", my_id);
        // The step may have failed because the socket was destroyed during the wait, so it is
        // closed only while it lives; the message uses the copied id for the same reason.
        if (Network_SocketLive(my_id, my_serial)) Close();
        return -1;
    }
    g_DebugConsole->Output("Socket(%d): synchronous handshake step 1 completed.\n", id);
    if (!HandshakeStep2(kBlockingStepTimeoutMs)) {
        g_DebugConsole->Output("Socket(%d): synchronous handshake step 2 failed.\n", my_id);
        if (Network_SocketLive(my_id, my_serial)) Close();
        return -1;
    }
    g_DebugConsole->Output("Socket(%d): synchronous handshake step 2 completed.\n", id);
    return 0;
}
