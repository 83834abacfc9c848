/*
 * Moves bytes between the engine and IPv4 sockets while bounding the time and memory one peer can
 * take. Outgoing packets get a header in WritePacket and pass to Send, which tries the system
 * first and leaves the rest for FlushSendQueue. Stream input runs from ReadStream through
 * WebSocketMessages and SplitPackets to the server's handler or ProcessReceived, and datagrams
 * reach ProcessReceived through ReadDatagrams. Incomplete input stays in the socket and is counted
 * by Recount into one shared total, which MayHold checks before more is kept. Delivery may destroy
 * the socket, so the read loops compare a saved id and serial before going on.
 */
#include "engine/io/net/net_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "engine/core/system/console.h"
#include "engine/core/system/timing.h"
#include "engine/core/text/ini_file.h"
#include "engine/io/net/net_reliable.h"
#include "engine/io/net/net_server.h"
#include "engine/io/net/net_slots.h"
#include "engine/runner/base/command_line.h"

NetworkConfig g_NetworkConfig;
NetworkLimits g_NetworkLimits;

// The size is fixed by the constant, so a longer text does not compile, and a shorter one would be
// padded with zeros and still take 18 bytes.
const char kGreeting[kGreetingSize] = "ZRS:HELLO-CLIENT!";

namespace {

int64_t NowMicros() {
    return Timing_Time();
}

void SetNonBlocking(int handle, bool on) {
    // The current flags are read first so that changing O_NONBLOCK leaves the other status flags
    // as they were. A failure is logged and the caller is not told.
    const int flags = fcntl(handle, F_GETFL, 0);
    if (flags < 0 || fcntl(handle, F_SETFL, on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK)) < 0)
        g_DebugConsole->Output("ioctlsocket failed with error: %ld\n", long(Network_LastError()));
}

int SetOption(int handle, int level, int name, const void* value, socklen_t size) {
    return setsockopt(handle, level, name, value, size);
}

int SetTimeout(int handle, int name, int32_t ms) {
    timeval tv{};
    // Splits milliseconds into the two fields of a timeval: 1500 becomes 1 second and 500000
    // microseconds. Zero in both fields tells the system to wait without a time-out.
    tv.tv_sec = ms / 1000;
    tv.tv_usec = (ms % 1000) * 1000;
    return SetOption(handle, SOL_SOCKET, name, &tv, sizeof tv);
}

// Takes the handle by reference and resets it, so a second call does nothing. A stale number could
// by then belong to another descriptor the process has opened.
void CloseHandle(int& handle) {
    if (handle == kNoHandle) return;
    shutdown(handle, SHUT_RDWR);
    close(handle);
    handle = kNoHandle;
}

void DebugDump(const char* tag, const uint8_t* bytes, size_t count) {
    // Tested before the dump is built, so normal play does not pay for formatting the bytes.
    if (!g_CommandLine.network_debug) return;
    g_DebugConsole->Output("%s", tag);
    g_DebugConsole->Output("%s", Network_HexDump(bytes, count).c_str());
}

// The sum of held_counted over the sockets. Recount adds differences to it and the destructor
// takes a socket's share out, so other code must not change the buffers and skip the recount.
int64_t s_heldTotal = 0;

// Whether the bytes could be the start of the three words.
bool StartsLike(const uint8_t* at, size_t count, uint32_t first, uint32_t second, uint32_t third) {
    // The words are laid out as they travel, low byte first, and compared over the bytes present.
    // kFrameMagic starts DE C0 AD DE and kLongFrameMagic DE C0 11 BE, so the two bytes DE C0 match
    // both. A count of zero matches anything.
    uint8_t start[12];
    Network_WriteWord(start, first);
    Network_WriteWord(start + 4, second);
    Network_WriteWord(start + 8, third);
    return memcmp(at, start, std::min(count, sizeof start)) == 0;
}

// Whether the bytes could be the start of a frame header of either form.
bool HeaderPrefix(const uint8_t* at, size_t count) {
    // Eight bytes cover the magic and the header size. The third word is a length that differs
    // from packet to packet, so the 0 given for it is not compared.
    return StartsLike(at, std::min<size_t>(count, 8), kFrameMagic, kFrameHeaderSize, 0) ||
           StartsLike(at, std::min<size_t>(count, 8), kLongFrameMagic, kLongHeaderSize, 0);
}

bool WouldBlock() {
    // An interrupted call counts as well: it transferred nothing, and the bytes can go out later
    // like those the system had no room for.
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
}

constexpr size_t kSendChunkSize = 65536; // bytes of one send-queue chunk, unless a send alone is larger

} // namespace

void Network_ReadLimits(const IniFile* ini) {
    // Reset before reading, so a repeated call starts from the defaults and not from the limits of
    // an earlier document.
    g_NetworkLimits = NetworkLimits{};
    if (ini == nullptr) return;
    auto read = [&](const char* key, int64_t* value) { ini->ReadLimit("Network", key, value); };
    read("HandshakeHoldLimit", &g_NetworkLimits.handshake_hold);
    read("HoldLimit", &g_NetworkLimits.hold_total);
    read("SendQueueLimit", &g_NetworkLimits.send_queue);
    read("ReadBudget", &g_NetworkLimits.read_budget);
    read("HandshakeTimeout", &g_NetworkLimits.handshake_timeout_ms);
    read("ReliablePeerLimit", &g_NetworkLimits.rely_peers);
    read("ReliablePendingLimit", &g_NetworkLimits.rely_pending);
    read("ReliableResendLimit", &g_NetworkLimits.rely_resends);
}

int64_t Network_HeldTotal() {
    return s_heldTotal;
}

uint64_t Network_NextSerial() {
    static uint64_t serial = 0;
    // Incremented before it is returned, so the first serial is 1 and a zero does not name a live
    // object.
    return ++serial;
}

uint32_t Network_ReadWord(const uint8_t* at) {
    // Assembled byte by byte, so neither the host's byte order nor the alignment of the pointer
    // matters: DE C0 AD DE gives 0xDEADC0DE. The casts come before the shifts because a byte of
    // 0x80 or more shifted by 24 does not fit a signed int.
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

void Network_WriteWord(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        at[i] = uint8_t(value >> (8 * i));
}

int32_t Network_LastError() {
    // Reads errno, so it has to run before another call can change it. EAGAIN has no case because
    // on Linux it is the same number as EWOULDBLOCK, and a second label would not compile. Codes
    // not listed come back as plain errno values.
    switch (errno) {
    case EINTR:
        return 10004;
    case EBADF:
        return 10009;
    case EACCES:
        return 10013;
    case EFAULT:
        return 10014;
    case EINVAL:
        return 10022;
    case EMFILE:
        return 10024;
    case EWOULDBLOCK:
        return 10035;
    case EINPROGRESS:
        return 10036;
    case EALREADY:
        return 10037;
    case ENOTSOCK:
        return 10038;
    case EDESTADDRREQ:
        return 10039;
    case EMSGSIZE:
        return 10040;
    case EPROTOTYPE:
        return 10041;
    case ENOPROTOOPT:
        return 10042;
    case EPROTONOSUPPORT:
        return 10043;
    case EOPNOTSUPP:
        return 10045;
    case ETIMEDOUT:
        return 10060;
    case ECONNREFUSED:
        return 10061;
    default:
        return errno;
    }
}

void Network_PrintError() {
    // Stays null for numbers without a text, among them the plain errno values Network_LastError
    // passes through, and then nothing is printed.
    const char* text = nullptr;
    switch (Network_LastError()) {
    case 10004:
        text = "Error (WSAEINTR): interrupted system call\n";
        break;
    case 10009:
        text = "Error (WSAEBADF): bad file number\n";
        break;
    case 10013:
        text = "Error (WSAEACCES): permission denied\n";
        break;
    case 10014:
        text = "Error (WSAEFAULT): bad address\n";
        break;
    case 10022:
        text = "Error (WSAEINVAL): invalid argument\n";
        break;
    case 10024:
        text = "Error (WSAEMFILE): too many open files\n";
        break;
    case 10035:
        text = "Error (WSAEWOULDBLOCK): operation would block\n";
        break;
    case 10036:
        text = "Error (WSAEINPROGRESS): operation now in progress\n";
        break;
    case 10037:
        text = "Error (WSAEALREADY): operation already in progress\n";
        break;
    case 10038:
        text = "Error (WSAENOTSOCK): socket operation on non-socket\n";
        break;
    case 10039:
        text = "Error (WSAEDESTADDRREQ): destination address required\n";
        break;
    case 10040:
        text = "Error (WSAEDESTADDRREQ): message too long\n";
        break;
    case 10041:
        text = "Error (WSAEPROTOTYPE): protocol wrong type for socket\n";
        break;
    case 10042:
        text = "Error (WSAEPROTOTYPE): bad protocol option / protocol not available\n";
        break;
    case 10043:
        text = "Error (WSAEPROTONOSUPPORT): protocol not suppported\n";
        break;
    case 10045:
        text = "Error (WSAEOPNOTSUPP): operation not supported on socket\n";
        break;
    case 10060:
        text = "Error (WSAETIMEDOUT): Connection timed out.\n";
        break;
    case 10061:
        text = "Error (WSAECONNREFUSED): Connection refused.\n";
        break;
    default:
        break;
    }
    if (text != nullptr) g_DebugConsole->Output("%s", text);
}

std::string Network_HexDump(const uint8_t* bytes, size_t count) {
    std::string out;
    // The longest cell is the offset with its separator, 12 characters and a zero. A dump of 20
    // bytes makes two rows, 00000000 with 16 cells and 00000010 with 4; the short row is not
    // padded.
    char cell[16];
    for (size_t row = 0; row < count; row += 16) {
        const size_t end = std::min(count, row + 16);
        snprintf(cell, sizeof cell, "%08x :: ", unsigned(row));
        out += cell;
        for (size_t i = row; i < end; ++i) {
            snprintf(cell, sizeof cell, " %02x", bytes[i]);
            out += cell;
        }
        out += '\t';
        for (size_t i = row; i < end; ++i) {
            // Unsigned because isalnum is not defined for negative values other than EOF. Spaces
            // and punctuation become dots too, not just control bytes.
            const unsigned char c = bytes[i];
            out += ' ';
            out += (std::isalnum(c) != 0) ? char(c) : '.';
        }
        out += '\n';
    }
    return out;
}

std::string Network_AddressText(const sockaddr_in& address) {
    const uint32_t a = ntohl(address.sin_addr.s_addr);
    char text[16];
    snprintf(text, sizeof text, "%d.%d.%d.%d", int(a >> 24), int((a >> 16) & 255), int((a >> 8) & 255),
             int(a & 255));
    return text;
}

bool Network_ResolveAddress(const char* host, int32_t port, sockaddr_in* out) {
    *out = sockaddr_in{};
    out->sin_family = AF_INET;
    out->sin_port = htons(uint16_t(port));
    // A null host becomes an empty name, which fails the dotted parse and is turned away below
    // without a lookup.
    std::string name = host != nullptr ? host : "";
    if (name == "localhost") name = "127.0.0.1";
    if (inet_pton(AF_INET, name.c_str(), &out->sin_addr) == 1) return true;
    if (name.empty()) return false;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    // The lookup is synchronous: the calling thread waits until the resolver answers or gives up.
    if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return false;
    bool ok = false;
    // The first IPv4 entry wins. Just its address is copied, so the port and family set above stay
    // as they are.
    for (addrinfo* a = found; a != nullptr && !ok; a = a->ai_next) {
        if (a->ai_family != AF_INET || a->ai_addrlen < sizeof(sockaddr_in)) continue;
        out->sin_addr = reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr;
        ok = true;
    }
    freeaddrinfo(found);
    return ok;
}

// ---- The socket ------------------------------------------------------------------

qbSocket::qbSocket(int32_t socket_kind) : kind(socket_kind), serial(Network_NextSerial()) {}

qbSocket::~qbSocket() {
    // Subtracts what was last counted, not the present size of the buffers, because that is the
    // amount this socket has added to the total.
    s_heldTotal -= int64_t(held_counted);
    CloseHandle(handle);
    CloseHandle(broadcast_handle);
}

// Overwrites the stored handle without closing it, so the socket should not own one already.
// SOCK_CLOEXEC keeps the handle out of programs the process starts.
int qbSocket::CreateHandle() {
    handle = kind == kSocketUdp ? socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP)
                                : socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (handle < 0) handle = kNoHandle;
    return handle;
}

int qbSocket::InitListening() {
    if (kind != kSocketTcp && kind != kSocketUdp && kind != kSocketWebSocket) return -1;
    handle = kind == kSocketUdp ? socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)
                                : socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (handle < 0) {
        handle = kNoHandle;
        g_DebugConsole->Output("Error: Can't create socket\n");
        return -1;
    }
    // When an option fails below, the method returns with the handle still open and stored, so
    // Close or the destructor has to release it.
    if (kind != kSocketUdp) {
        const int on = 1;
        int r = SetOption(handle, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        if (r != 0) {
            g_DebugConsole->Output("Error (0x%8x): Could not set socket option\n",
                                   unsigned(Network_LastError()));
            return r;
        }
        // With lingering off, close returns at once and the system goes on sending what it still
        // has in the background.
        const linger off{0, 0};
        r = SetOption(handle, SOL_SOCKET, SO_LINGER, &off, sizeof off);
        if (r != 0) {
            g_DebugConsole->Output("Error (0x%08x): Could not set socket option\n",
                                   unsigned(Network_LastError()));
            return r;
        }
        // The connections of an ended server that wait out their close keep
        // its port; a new server takes the port all the same (a second
        // listening socket on it is still refused).
        r = SetOption(handle, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (r != 0) {
            g_DebugConsole->Output("Error (0x%08x): Could not set socket option\n",
                                   unsigned(Network_LastError()));
            return r;
        }
    }
    // A failure here is logged but does not end the setup, unlike a failing socket option.
    const int flags = fcntl(handle, F_GETFL, 0);
    if (flags < 0 || fcntl(handle, F_SETFL, flags | O_NONBLOCK) < 0)
        g_DebugConsole->Output("Error: Can't put socket into ASYNC mode\n");
    const int r = SetTimeout(handle, SO_RCVTIMEO, receive_timeout);
    if (r != 0) return r;
    return SetTimeout(handle, SO_SNDTIMEO, send_timeout);
}

int qbSocket::Bind(int32_t bind_port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(bind_port));
    // With loopback set, the port is reachable just from the same machine; otherwise on all its
    // IPv4 addresses.
    address.sin_addr.s_addr = htonl(loopback ? INADDR_LOOPBACK : INADDR_ANY);
    int r = bind(handle, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    if (r == 0) return 0;
    g_DebugConsole->Output("Error (0x%8x): Can't bind port\n", unsigned(Network_LastError()));
    g_DebugConsole->Output("Setting SO_REUSEADDR and retrying...");
    // Stream sockets from InitListening carry this option already, so the second attempt makes a
    // difference for UDP sockets and for handles from CreateHandle.
    const int on = 1;
    SetOption(handle, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    r = bind(handle, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    if (r != 0)
        g_DebugConsole->Output("Error (0x%8x): Can't bind port even with SO_REUSEADDR\n",
                               unsigned(Network_LastError()));
    return r;
}

int qbSocket::Listen(int backlog) {
    const int r = listen(handle, backlog);
    if (r != 0) g_DebugConsole->Output("Error: Can't listen to socket\n");
    return r;
}

int qbSocket::Accept() {
    // The size is both input and output: it gives the room in peer, and the system writes back
    // what it used. The returned handle is not stored here, so the caller owns it and must close
    // it. On Linux it does not inherit the listener's non-blocking mode.
    socklen_t size = sizeof peer;
    const int accepted = accept4(handle, reinterpret_cast<sockaddr*>(&peer), &size, SOCK_CLOEXEC);
    if (accepted < 0) {
        // An empty queue of a listening socket is no error.
        if (errno != EAGAIN && errno != EWOULDBLOCK) Network_PrintError();
        return kNoHandle;
    }
    return accepted;
}

int32_t qbSocket::Connect(const char* host, int32_t remote_port) {
    sockaddr_in address{};
    if (!Network_ResolveAddress(host, remote_port, &address)) return -1;
    // Recorded before the attempt, so the address and port remain readable even when connecting
    // fails.
    ip = Network_AddressText(address);
    port = remote_port;
    // A handle that exists already is used as it is, and a new one is made just when there is
    // none.
    if (handle == kNoHandle && (handle = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP)) < 0) {
        handle = kNoHandle;
        return -1;
    }
    // Without this, Send would go on refusing a socket that was dropped earlier and is now
    // connected again.
    dropped = false;
    const int on = 1;
    SetOption(handle, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // Set in both modes. The blocking mode needs it too, since otherwise connect itself would wait
    // for the system's own time-out and not for the configured one.
    SetNonBlocking(handle, true);
    const int r = connect(handle, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    if (r != 0 && errno != EINPROGRESS && errno != EWOULDBLOCK) {
        g_DebugConsole->Output("Error (0x%8x): Could not set socket option\n", unsigned(Network_LastError()));
        CloseHandle(handle);
        return r;
    }
    connect_failed = false;
    // The outcome is not known yet: 0 here means started. The connecting flag and start time are
    // left for a later step to finish or time out, and the handle stays non-blocking.
    if (g_NetworkConfig.nonblocking_connect) {
        connecting = true;
        connect_start = NowMicros();
        return 0;
    }
    pollfd wait{handle, POLLIN | POLLOUT, 0};
    // A negative time-out would make poll wait without end, so it is raised to 0, which checks
    // once and returns.
    if (poll(&wait, 1, std::max(0, g_NetworkConfig.connect_timeout_ms)) <= 0) {
        g_DebugConsole->Output("Socket timeout connecting\n");
        CloseHandle(handle);
        return -1;
    }
    int error = 0;
    socklen_t size = sizeof error;
    // poll also wakes for a connect that was refused, so readiness proves nothing by itself.
    // SO_ERROR holds the real outcome, and 0 means connected.
    getsockopt(handle, SOL_SOCKET, SO_ERROR, &error, &size);
    if (error != 0) {
        // A refused or failed connect is a failure, not a ready socket.
        errno = error;
        Network_PrintError();
        CloseHandle(handle);
        return -1;
    }
    SetNonBlocking(handle, false);
    return 0;
}

int64_t qbSocket::Send(const void* bytes, size_t count) {
    if (handle == kNoHandle || dropped) return -1;
    const size_t queued = QueuedBytes();
    // Checked against the whole send before the system is offered anything. With the default of
    // 33554432 bytes, a single send of 40000000 disconnects the peer even when the queue is empty.
    if (int64_t(queued + count) > g_NetworkLimits.send_queue) {
        Drop("Socket(%d): %zu bytes would wait to be sent, more than its send queue holds (%lld); "
             "disconnected\n",
             id, queued + count, (long long)g_NetworkLimits.send_queue);
        return -1;
    }
    size_t sent = 0;
    const size_t now = std::min(count, Allowed());
    // Bytes go straight to the system just when nothing is queued; otherwise they would overtake
    // those that wait and scramble the stream. With the allowance used up, everything goes to the
    // queue.
    if (queued == 0 && now > 0) {
        const ssize_t r = send(handle, bytes, now, call_flags | MSG_NOSIGNAL | MSG_DONTWAIT);
        if (r < 0 && !WouldBlock()) return -1;
        if (r > 0) sent = Spend(r);
    }
    // Suppose 100000 bytes are sent and the system takes 60000. The other 40000 open a chunk with
    // room for 65536, and a following send of 20000 is queued whole behind them in the same chunk.
    if (sent < count) {
        const auto* data = static_cast<const uint8_t*>(bytes) + sent;
        size_t rest = count - sent;
        send_queued += rest;
        // Small sends share chunks; a large one keeps its own.
        if (!send_queue.empty() && send_queue.back().capacity() - send_queue.back().size() >= rest) {
            send_queue.back().insert(send_queue.back().end(), data, data + rest);
        } else {
            send_queue.emplace_back();
            send_queue.back().reserve(std::max(rest, kSendChunkSize));
            send_queue.back().assign(data, data + rest);
        }
    }
    return int64_t(count);
}

bool qbSocket::FlushSendQueue() {
    // Ends when the queue is empty, the handle is gone or the allowance is spent. All three count
    // as success, and whatever is left waits for a later call.
    while (!send_queue.empty() && handle != kNoHandle && Allowed() > 0) {
        const std::vector<uint8_t>& chunk = send_queue.front();
        const ssize_t r =
            send(handle, chunk.data() + send_queue_at, std::min(chunk.size() - send_queue_at, Allowed()),
                 call_flags | MSG_NOSIGNAL | MSG_DONTWAIT);
        if (r < 0) {
            if (errno == EINTR) continue;
            return errno == EAGAIN || errno == EWOULDBLOCK;
        }
        send_queue_at += Spend(r);
        send_queued -= size_t(r);
        // A partial send means the system's buffer is full or the allowance ran out. If 50000 of
        // 65536 bytes went, the offset stays at 50000 and the next call starts there. The size is
        // tested before pop_front, which ends the life of the chunk reference.
        if (send_queue_at < chunk.size()) return true;
        send_queue.pop_front();
        send_queue_at = 0;
    }
    return true;
}

size_t qbSocket::Allowed() const {
    // Without a bound this is the largest size_t, so the std::min of the callers leaves their
    // count unchanged.
    return send_allowance < 0 ? SIZE_MAX : size_t(send_allowance);
}

size_t qbSocket::Spend(int64_t sent) {
    // The amount taken is capped at what remains, so the allowance stops at 0. Going below would
    // turn it into the value that means no bound.
    if (send_allowance > 0) send_allowance -= std::min<int64_t>(send_allowance, sent);
    return size_t(sent);
}

void qbSocket::Drop(const char* format, ...) {
    // A socket is dropped once: a later call neither prints a second reason nor touches the
    // buffers.
    if (dropped) return;
    char line[256];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    g_DebugConsole->Output("%s", line);
    dropped = true;
    requests_held = false;
    // Swapping with an empty vector gives the memory back, while clear would keep the capacity for
    // as long as the dropped socket stays in its slot.
    std::vector<uint8_t>().swap(reassembly);
    std::vector<uint8_t>().swap(ws_reassembly);
    std::vector<uint8_t>().swap(fragments);
    send_queue.clear();
    send_queue_at = 0;
    send_queued = 0;
    // Has to follow the emptying of the three buffers, so that this socket's share of the total
    // falls to 0.
    Recount();
    Close();
}

void qbSocket::Recount() {
    const size_t held = HeldBytes();
    // Adds the change since the last count: a socket counted at 5000 bytes that now holds 1200
    // lowers the total by 3800. It must run after the buffers change, or the total drifts from
    // what is held.
    s_heldTotal += int64_t(held) - int64_t(held_counted);
    held_counted = held;
}

bool qbSocket::MayHold(size_t extra) {
    const int64_t mine = int64_t(HeldBytes() + extra);
    if (AwaitingHandshake() && mine > g_NetworkLimits.handshake_hold) {
        Drop("Socket(%d): %lld bytes held before its handshake has ended, more than %lld; disconnected\n", id,
             (long long)mine, (long long)g_NetworkLimits.handshake_hold);
        return false;
    }
    // The socket's old share is replaced by what it would hold. With a total of 60 MiB, 2 of them
    // its own, and 8 wanted, 66 exceeds the default 64. Dropping another socket that holds 20
    // leaves 46 and ends the loop.
    while (s_heldTotal - int64_t(held_counted) + mine > g_NetworkLimits.hold_total) {
        // The socket holding most goes first: one peer sending a huge packet
        // slowly does not cost the others their connections.
        qbSocket* largest = Network_LargestHolder(this);
        // Another socket is chosen just when it holds strictly more than this one would; on a tie,
        // or with no holder found, this socket goes. A false result therefore means it has been
        // dropped and its buffers are empty.
        qbSocket* victim = largest != nullptr && int64_t(largest->held_counted) > mine ? largest : this;
        const int64_t held = victim == this ? mine : int64_t(victim->held_counted);
        victim->Drop(
            "Socket(%d): %lld bytes held, more than all sockets may hold together (%lld); disconnected\n",
            victim->id, (long long)held, (long long)g_NetworkLimits.hold_total);
        if (victim == this) return false;
    }
    return true;
}

int64_t qbSocket::SendTo(const char* host, int32_t remote_port, const void* bytes, size_t count,
                         bool framed) {
    sockaddr_in address{};
    // Resolved anew for each datagram, so a host name that is not dotted text costs a lookup per
    // call.
    if (!Network_ResolveAddress(host, remote_port, &address)) return -2;
    const uint8_t* data = static_cast<const uint8_t*>(bytes);
    std::vector<uint8_t> datagram;
    if (framed) {
        datagram.resize(count + kFrameHeaderSize);
        Network_WriteWord(datagram.data(), kFrameMagic);
        Network_WriteWord(datagram.data() + 4, kFrameHeaderSize);
        Network_WriteWord(datagram.data() + 8, uint32_t(count));
        // memcpy must not be given a null pointer even for zero bytes, and an empty payload may
        // come with one.
        if (count > 0) memcpy(datagram.data() + kFrameHeaderSize, bytes, count);
        data = datagram.data();
        // From here the count includes the header: a framed payload of 10 bytes sends 22 and
        // returns 22.
        count = datagram.size();
    }
    if (handle == kNoHandle) return -2;
    const ssize_t sent = sendto(handle, data, count, MSG_NOSIGNAL | MSG_DONTWAIT,
                                reinterpret_cast<const sockaddr*>(&address), sizeof address);
    if (sent < 0) return -2;
    if (size_t(sent) < count) return -3;
    return int64_t(count);
}

int32_t qbSocket::Broadcast(int32_t remote_port, const void* bytes, size_t count) {
    if (broadcast_handle == kNoHandle) {
        broadcast_handle = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
        const int on = 1;
        // The system refuses a broadcast on a socket without this option. When setup fails halfway
        // the handle is closed and reset, so the next call starts over.
        if (broadcast_handle < 0 ||
            SetOption(broadcast_handle, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
            if (broadcast_handle >= 0) close(broadcast_handle);
            broadcast_handle = kNoHandle;
            return -1;
        }
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(remote_port));
    address.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    const ssize_t sent = sendto(broadcast_handle, bytes, count, MSG_NOSIGNAL | MSG_DONTWAIT,
                                reinterpret_cast<const sockaddr*>(&address), sizeof address);
    if (sent < 0) return -2;
    return size_t(sent) < count ? -3 : 0;
}

int32_t qbSocket::Available() const {
    // For a UDP socket on Linux this is the size of the next datagram, not of the whole queue. A
    // result of 0 does not tell an idle socket from a closed handle or an empty datagram.
    int waiting = 0;
    if (handle == kNoHandle || ioctl(handle, FIONREAD, &waiting) != 0) return 0;
    return waiting;
}

int32_t qbSocket::ReadAvailable(int32_t limit) {
    size_t held = 0;
    if (limit < 1) return 0;
    for (int32_t waiting = Available(); waiting > 0 && held < size_t(limit); waiting = Available()) {
        const size_t want = std::min(size_t(waiting), size_t(limit) - held);
        // Grown past the need so that further turns seldom resize: with an empty buffer and 1000
        // bytes waiting it becomes 17384. Since want then fits behind held, the subtraction cannot
        // go below zero.
        if (want > receive.size() - held) receive.resize(held + want + 16384);
        const ssize_t got = recv(handle, receive.data() + held, want, call_flags | MSG_DONTWAIT);
        // A closed connection or an error ends the loop, but bytes read in earlier turns are still
        // returned.
        if (got <= 0) break;
        held += size_t(got);
    }
    return int32_t(held);
}

void qbSocket::FillPeerAddress() {
    sockaddr_in address{};
    socklen_t size = sizeof address;
    // On failure the stored ip and other_port keep their old values. The remote port goes to
    // other_port, and port is left alone.
    if (handle == kNoHandle || getpeername(handle, reinterpret_cast<sockaddr*>(&address), &size) != 0) return;
    ip = Network_AddressText(address);
    other_port = ntohs(address.sin_port);
}

int32_t qbSocket::SetTimeouts(int32_t receive_ms, int32_t send_ms) {
    // Stored even without a handle, so that InitListening can apply them later; the call still
    // returns -1 then.
    receive_timeout = receive_ms;
    send_timeout = send_ms;
    if (handle == kNoHandle) return -1;
    const int r = SetTimeout(handle, SO_RCVTIMEO, std::max(0, receive_ms));
    // Set even when the first option failed, and the first failure is the one returned.
    const int s = SetTimeout(handle, SO_SNDTIMEO, std::max(0, send_ms));
    return r != 0 ? r : s;
}

void qbSocket::Close() {
    CloseHandle(handle);
}

void qbSocket::ReadDatagrams() {
    // A bounded number per step: a flood cannot hold the frame.
    for (int n = 0; n < kDatagramsPerStep && handle != kNoHandle; ++n) {
        const int32_t waiting = Available();
        // recvfrom cuts a datagram to the buffer and discards the surplus, so the buffer has to be
        // large enough beforehand.
        if (size_t(waiting) > receive.size()) receive.resize(size_t(waiting) + 32768);
        sockaddr_in from{};
        socklen_t size = sizeof from;
        // An empty datagram is taken off the queue too (it would block the
        // ones behind it); it carries nothing to report.
        const ssize_t got = recvfrom(handle, receive.data(), receive.size(), MSG_DONTWAIT,
                                     reinterpret_cast<sockaddr*>(&from), &size);
        if (got < 0) return;
        if (got == 0) continue;
        ip = Network_AddressText(from);
        port = ntohs(from.sin_port);
        // Copied because the event may run game code that reads into this buffer again or destroys
        // the socket, while the payload pointer must stay valid.
        const std::vector<uint8_t> block(receive.begin(), receive.begin() + got);
        const int32_t my_id = id;
        const uint64_t my_serial = serial;
        const uint8_t* payload = block.data();
        size_t payload_size = block.size();
        // When the reliable layer returns false there is nothing to deliver. Otherwise it may have
        // moved the payload pointer and size past what belongs to the layer itself.
        if (reliable_udp && !Rely_Receive(id, block.data(), block.size(), ip, port, &payload, &payload_size))
            continue;
        ProcessReceived(payload, payload_size);
        // Uses the copies taken before delivery, since the members of a destroyed socket cannot be
        // read. The loop condition reads handle, so this test must come first.
        if (!Network_SocketLive(my_id, my_serial)) return;
    }
}

bool qbSocket::ReadStream(qbServer* server) {
    const int32_t waiting = Available();
    // Nothing waiting is reported as closed. An open but idle stream gives false too, so call this
    // for a socket known to be readable.
    if (waiting < 1) return false;
    // What lies beyond the budget stays in the system for the next step.
    const int64_t budget = std::clamp<int64_t>(g_NetworkLimits.read_budget, 1, INT32_MAX);
    // With 200000 bytes waiting and a budget of 65536, this step takes 65536 and leaves 134464.
    const int32_t got = ReadAvailable(int32_t(std::min<int64_t>(waiting, budget)));
    if (got < 1) return false;
    // WebSocket messages (or the whole block), each cut into packets.
    const std::vector<uint8_t> block(receive.begin(), receive.begin() + got);
    WebSocketMessages(block.data(), block.size(), [&](const uint8_t* message, size_t size) {
        SplitPackets(message, size, [&](const uint8_t* packet, size_t length) {
            if (server != nullptr)
                Network_ServerClientData(server, this, packet, length);
            else
                ProcessReceived(packet, length);
        });
    });
    // Delivery may have destroyed the socket by now, so no member is touched here, and true does
    // not promise that it is still live.
    return true;
}

// ---- Framing -----------------------------------------------------------------------

int64_t qbSocket::WritePacket(const void* bytes, size_t count) {
    DebugDump("WRI : ", static_cast<const uint8_t*>(bytes), count);
    // Header and payload go out in one Send, so the send limit accepts or refuses them together.
    // The payload "hi" becomes DE C0 AD DE, 0C 00 00 00, 02 00 00 00, 68 69, and the result is 14,
    // header included.
    send_scratch.resize(count + kFrameHeaderSize);
    Network_WriteWord(send_scratch.data(), kFrameMagic);
    Network_WriteWord(send_scratch.data() + 4, kFrameHeaderSize);
    Network_WriteWord(send_scratch.data() + 8, uint32_t(count));
    if (count > 0) memcpy(send_scratch.data() + kFrameHeaderSize, bytes, count);
    return Send(send_scratch.data(), send_scratch.size());
}

// Finds where the next packet ends. On kNext, at and left have moved past it and length is its
// size; on kHold and kStop both are untouched. ScanHeld keeps the rest from at, and SplitPackets
// steps back by length, so both depend on this.
qbSocket::Scan qbSocket::SplitOne(const uint8_t*& at, size_t& left, size_t* length) {
    // A greeted client's identification is a packet of its own: what follows
    // it in the same read is its first packet (a debugger's first request).
    if (owner != nullptr && server_state == kClientGreeted &&
        StartsLike(at, left, kClientWord1, kClientWord2, kIdentificationSize)) {
        if (left < kIdentificationSize) return Scan::kHold;
        *length = kIdentificationSize;
        at += kIdentificationSize;
        left -= kIdentificationSize;
        return Scan::kNext;
    }
    if (left < size_t(kFrameHeaderSize)) {
        // TCP cuts anywhere: the start of a header, or of the identification
        // a greeted client owes, waits for the rest of it, as an incomplete
        // payload does.
        if (HeaderPrefix(at, left)) return Scan::kHold;
        if (owner != nullptr && server_state == kClientGreeted &&
            StartsLike(at, left, kClientWord1, kClientWord2, kIdentificationSize))
            return Scan::kHold;
    } else {
        const uint32_t magic = Network_ReadWord(at);
        const uint32_t header = Network_ReadWord(at + 4);
        uint64_t wanted = 0;
        bool framed = false;
        if (magic == kFrameMagic && header == uint32_t(kFrameHeaderSize)) {
            // Computed in 64 bits: an announced 0xFFFFFFFF plus 12 would wrap to 11 in 32 bits and
            // pass for a tiny packet.
            wanted = uint64_t(Network_ReadWord(at + 8)) + kFrameHeaderSize;
            framed = true;
        } else if (magic == kLongFrameMagic && header == uint32_t(kLongHeaderSize)) {
            // Here the third word already counts the header: 100 means 100 bytes in all, while in
            // the short form it means 112.
            wanted = Network_ReadWord(at + 8);
            framed = true;
            // Shorter than its own header (a debugger request's is 16 bytes).
            if (wanted < uint64_t(debugger ? kDebuggerRequestHeaderSize : kLongHeaderSize)) wanted = 0;
        }
        if (framed) {
            // Zero marks a size below the header's own. The size is judged before any waiting, so
            // a damaged length is not held for. Without a valid length the next boundary is
            // unknown, and all that is left is given up.
            if (wanted == 0 || wanted > kMaxPacketSize) {
                g_DebugConsole->Output("Socket(%d): damaged packet header (%llu bytes), %zu bytes dropped\n",
                                       id, (unsigned long long)wanted, left);
                return Scan::kStop;
            }
            if (left < wanted) return Scan::kHold;
            *length = size_t(wanted);
            at += wanted;
            left -= size_t(wanted);
            return Scan::kNext;
        }
    }
    *length = left;
    // Bytes without a known header pass on as one packet, however many this read brought, so an
    // unframed stream arrives in pieces that need not match the sender's writes.
    at += left;
    left = 0;
    return Scan::kNext;
}

void qbSocket::ProcessReceived(const uint8_t* bytes, size_t count) {
    DebugDump("RCV : ", bytes, count);
    const uint8_t* payload = bytes;
    size_t size = count;
    if (count >= size_t(kFrameHeaderSize) && Network_ReadWord(bytes) == kFrameMagic &&
        Network_ReadWord(bytes + 4) == uint32_t(kFrameHeaderSize)) {
        const uint32_t announced = Network_ReadWord(bytes + 8);
        // The subtraction cannot wrap because count was found to be at least 12. A 17-byte block
        // announcing 9 is dropped; one announcing 3 delivers 3, and the two bytes behind them are
        // ignored.
        if (announced > count - kFrameHeaderSize) {
            g_DebugConsole->Output("Socket(%d): packet announces %u bytes but holds %zu, dropped\n", id,
                                   announced, count - kFrameHeaderSize);
            return;
        }
        payload = bytes + kFrameHeaderSize;
        size = announced;
    }
    // Comes last because the event may run game code that destroys this socket. Blocks without the
    // short header, long-form ones included, are passed on whole.
    Network_RaiseDataEvent(id, payload, size, ip, port);
}
