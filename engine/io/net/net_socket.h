// One network socket as the game sees it: the operating-system socket (POSIX,
// IPv4) with everything the engine layers on top of it: connects with a
// time-out or without blocking, the engine's packet framing and handshake,
// the raw send and receive primitives and their console diagnostics. Sockets
// live in the network slot table (net_slots.h); all of this runs on the main
// thread.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

class qbServer;

// Socket kinds, the first argument of the socket and server builtins.
constexpr int32_t kSocketTcp = 0;
constexpr int32_t kSocketUdp = 1;
constexpr int32_t kSocketBluetooth = 2;
constexpr int32_t kSocketTcpUnbound = 3;
constexpr int32_t kSocketWebSocket = 6;

constexpr int kNoHandle = -1;
constexpr int32_t kSocketReceiveSize = 65536; // sockets made by the builtins
constexpr int32_t kClientReceiveSize = 4096;  // sockets accepted by a server
constexpr int32_t kFrameHeaderSize = 12;      // the engine's frame header
constexpr uint32_t kFrameMagic = 0xDEADC0DE;
constexpr int32_t kLongHeaderSize = 44; // the second header form
constexpr uint32_t kLongFrameMagic = 0xBE11C0DE;
constexpr int32_t kDebuggerRequestHeaderSize = 16; // the long form's magic, 44, size and command
// Datagrams read from one socket per step: the rest of a flood waits in the
// system.
constexpr int32_t kDatagramsPerStep = 1024;
// The largest packet a peer may announce; a header above it is damaged.
constexpr uint32_t kMaxPacketSize = 16u << 20;

// Server-side states of an accepted socket.
constexpr int32_t kClientGreeted = 1;
constexpr int32_t kClientConnected = 2;
constexpr int32_t kClientClosed = 3;
constexpr int32_t kClientAwaitingUpgrade = 4;

// Results of one client handshake step.
constexpr int32_t kHandshakeFailed = 0;
constexpr int32_t kHandshakeWaiting = 1;
constexpr int32_t kHandshakeDone = 2;

// The process-wide network configuration (network_set_config).
struct NetworkConfig {
    int32_t connect_timeout_ms = 50000;
    bool nonblocking_connect = false;
};
extern NetworkConfig g_NetworkConfig;

// What one peer may cost the game, read from section [Network] of
// "options.ini" when the network builtins are registered (key names in the
// comments; a value below 1 keeps the default).
struct NetworkLimits {
    // HandshakeHoldLimit: bytes a server's client that has not finished its
    // greeting or upgrade may make the server hold between reads.
    int64_t handshake_hold = 16384;
    // HoldLimit: bytes all sockets together may hold between reads
    // (incomplete packets and WebSocket frames, fragmented messages). Beyond
    // it the socket holding most is disconnected.
    int64_t hold_total = int64_t(64) << 20;
    // SendQueueLimit: bytes waiting to be sent on one connection; a send that
    // would pass it disconnects the peer.
    int64_t send_queue = int64_t(32) << 20;
    // ReadBudget: bytes read from one stream socket per step; the rest waits
    // in the system for the next step.
    int64_t read_budget = 65536;
    // HandshakeTimeout: milliseconds a server's client has to answer the
    // greeting or send its upgrade request.
    int64_t handshake_timeout_ms = 5000;
    // ReliablePeerLimit: senders remembered per socket by reliable UDP (the
    // least recently heard is forgotten first).
    int64_t rely_peers = 1024;
    // ReliablePendingLimit: datagrams kept for resending (the oldest goes first).
    int64_t rely_pending = 4096;
    // ReliableResendLimit: times a datagram is sent again before it is given up.
    int64_t rely_resends = 10;
};
extern NetworkLimits g_NetworkLimits;
// Defaults, then section [Network] of the document (null: defaults only).
class IniFile;
void Network_ReadLimits(const IniFile* ini);

class qbSocket {
  public:
    explicit qbSocket(int32_t kind);
    ~qbSocket();
    qbSocket(const qbSocket&) = delete;
    qbSocket& operator=(const qbSocket&) = delete;

    // Kind 1 makes a UDP socket, every other kind a TCP one. The handle.
    int CreateHandle();
    // The listening socket of a server: kinds 0, 1 and 6 only; TCP_NODELAY
    // and no linger for stream kinds, non-blocking, both time-outs applied.
    // 0, or -1 (no handle) / the failing option's result.
    int InitListening();
    // Binds to any local address at the port, retrying once with
    // SO_REUSEADDR. The bind result.
    int Bind(int32_t port);
    int Listen(int backlog);
    // Accepts into the peer address; the new handle, or kNoHandle (with the
    // error printed, unless no connection was waiting).
    int Accept();
    // 0 on success or when a non-blocking connect has started, negative on
    // failure (the handle is then closed).
    int32_t Connect(const char* host, int32_t port);
    // Sends the bytes whole or not at all without ever blocking: what the
    // system does not take at once waits in the send queue, drained each
    // step. The count, or -1 (no connection, a send error, or the queue would
    // pass its limit: the peer is then disconnected).
    int64_t Send(const void* bytes, size_t count);
    // Sends what the queue holds as far as the system takes it; false on a
    // send error (the connection is unusable).
    bool FlushSendQueue();
    size_t QueuedBytes() const { return send_queued; }
    // Disconnects the peer for the reason (a console line with the socket's
    // id): held and queued bytes are released and the handle closed. A
    // server's client is then reported gone by its server's next pass.
    void Drop(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Bytes held between reads (incomplete packet or frame, fragments).
    size_t HeldBytes() const { return reassembly.size() + ws_reassembly.size() + fragments.size(); }
    // Held bytes as last counted in the process-wide total.
    size_t CountedHeld() const { return held_counted; }
    // A server's client that has not finished its greeting or upgrade.
    bool AwaitingHandshake() const {
        return owner != nullptr && (server_state == kClientGreeted || server_state == kClientAwaitingUpgrade);
    }
    // One datagram to host:port, framed or not: -2 when sendto fails, -3
    // when fewer bytes went out, else the count handed over (header
    // included); an unresolvable host sends nothing and gives -2.
    int64_t SendTo(const char* host, int32_t port, const void* bytes, size_t count, bool framed);
    // One datagram to 255.255.255.255 at the port from a second socket made
    // on first use: 0, -1 no broadcast socket, -2 sendto failed, -3 part sent.
    int32_t Broadcast(int32_t port, const void* bytes, size_t count);
    // Bytes waiting (FIONREAD), 0 on failure.
    int32_t Available() const;
    // Reads what waits into the receive buffer from its start, at most limit
    // bytes in all; the count now held.
    int32_t ReadAvailable(int32_t limit);
    void FillPeerAddress();
    int32_t SetTimeouts(int32_t receive_ms, int32_t send_ms);
    void Close();

    // Network tick reads. ReadStream reads at most the read budget and hands
    // every packet to the server's client handler (server given) or to the
    // packet reader; false when the connection has closed. Either may run
    // game code that destroys this socket: callers check Network_SocketLive
    // (and `dropped`) before touching it again.
    bool ReadStream(qbServer* server);
    void ReadDatagrams();

    // Framing: one send of the 12-byte header and the payload.
    int64_t WritePacket(const void* bytes, size_t count);
    // Splits a received stream block into packets, joining them with bytes
    // held from earlier reads (an incomplete packet, or the start of a frame
    // header); deliver runs once per packet. Stops when the socket goes
    // (deliver's game code may destroy it).
    template <typename Deliver> void SplitPackets(const uint8_t* bytes, size_t count, Deliver&& deliver);
    // The packet reader: the payload (after a frame header, if any) as a
    // data event. A header announcing more than the block holds is dropped.
    void ProcessReceived(const uint8_t* bytes, size_t count);

    // The client handshake (engine greeting, identification, reply). ReadSync
    // leaves what it read at the start of the receive buffer (on a WebSocket
    // past its upgrade: the payload of one frame).
    int32_t ReadSync(int32_t timeout_ms, int32_t wanted);
    // Step 1 reads the greeting, or takes the given bytes for it.
    bool HandshakeStep1(int32_t timeout_ms, const uint8_t* given = nullptr, size_t given_size = 0);
    bool HandshakeStep2(int32_t timeout_ms);
    int32_t HandshakeStep();
    int32_t ConnectAndHandshake(const char* host, int32_t port, bool engine_handshake);

    // WebSocket (kind 6): the client's upgrade request and the reading of the
    // answer (0 failed and closed, 1 done, 2 done with handshake step 1 run on
    // a greeting that came with it), binary frames written masked on the
    // client side, and the decoder of received frames.
    void SendUpgradeRequest();
    int32_t ReadUpgradeResponse(int32_t timeout_ms, bool engine_handshake);
    int64_t WriteWebSocketFrame(const void* bytes, size_t count, bool framed);
    // Decodes the messages of a received block, joining frames split over
    // reads and fragmented messages; deliver runs once per message and may
    // destroy the socket (decoding stops then).
    template <typename Deliver> void WebSocketMessages(const uint8_t* bytes, size_t count, Deliver&& deliver);
    // Whether received blocks pass through the frame decoder.
    bool SpeaksWebSocket() const {
        return kind == kSocketWebSocket && server_state != kClientAwaitingUpgrade;
    }

    int handle = kNoHandle;
    int broadcast_handle = kNoHandle;
    int32_t kind = 0;
    int32_t call_flags = 0;
    sockaddr_in peer{};
    int32_t server_state = 0;
    bool connecting = false;
    bool handshake_after_connect = false;
    bool engine_handshake_wanted = false;
    bool handshaking = false;
    bool reliable_udp = false;   // datagrams pass through the reliable layer
    bool connect_failed = false; // the non-blocking connect was refused: waits for its time-out
    bool debugger = false;       // a client of a debugger server
    bool loopback = false;       // Bind takes 127.0.0.1 instead of any address
    int32_t handshake_state = 0;
    int64_t step_start = 0;
    int64_t connect_start = 0;
    std::vector<uint8_t> receive;
    std::vector<uint8_t> send_scratch;
    std::vector<uint8_t> reassembly;    // bytes of an incomplete framed packet
    std::vector<uint8_t> ws_reassembly; // bytes of an incomplete WebSocket frame
    std::vector<uint8_t> fragments;     // payload of a fragmented WebSocket message
    // Bytes the system has not taken yet, in chunks (appending never moves
    // what waits), the first from send_queue_at.
    std::deque<std::vector<uint8_t>> send_queue;
    size_t send_queue_at = 0;
    size_t send_queued = 0;
    // Bytes Send and FlushSendQueue may still hand to the system until the
    // owner renews the allowance (a debugger server's clients, each pass);
    // what is past it waits in the queue. -1: no bound.
    int64_t send_allowance = -1;
    bool dropped = false;       // disconnected by a limit; its server reports it gone
    bool requests_held = false; // a debugger client's requests wait in reassembly for the next pass
    int64_t accepted_at = 0;    // clock value when a server accepted it
    int32_t id = -1;
    std::string ip;
    int32_t port = 0;
    int32_t other_port = 0;
    int32_t receive_timeout = 120;
    int32_t send_timeout = 120;
    qbServer* owner = nullptr;
    const uint64_t serial; // tells this socket from a later one at the same address

  private:
    size_t held_counted = 0;

    // What the send allowance lets go to the system now; takes `sent` bytes
    // off it and returns them.
    size_t Allowed() const;
    size_t Spend(int64_t sent);

    // How a scan over held and new bytes goes on after one step.
    enum class Scan { kNext, kHold, kStop, kGone };
    // Runs step over the bytes held in `held` followed by the new ones, until
    // they are used up, step holds the rest (kept in `held` for the next
    // read), drops it or reports the socket gone. New bytes are appended to
    // held ones in place, or examined where they are when nothing is held.
    template <typename Step>
    void ScanHeld(std::vector<uint8_t>& held, const uint8_t* bytes, size_t count, Step&& step);
    // Whether the socket may hold `extra` bytes more; when not, it (or, for
    // the total of all sockets, the one holding most) is dropped.
    bool MayHold(size_t extra);
    // Brings the process-wide total of held bytes up to date for this socket.
    void Recount();
    Scan SplitOne(const uint8_t*& at, size_t& left, size_t* length);
    // One step of the frame decoder over held: kMessage with the message in
    // message, kNeedMore (the rest is held for the next read), kSkip (a
    // control frame was handled), kStop (close, unknown or damaged frame).
    enum class WsStep { kMessage, kNeedMore, kSkip, kStop };
    WsStep NextWebSocketFrame(const uint8_t*& at, size_t& left, std::vector<uint8_t>* message);
};

// An IPv4 address for the host ("localhost" is 127.0.0.1, dotted text is
// taken as it is, anything else is looked up); false when it cannot be
// resolved.
bool Network_ResolveAddress(const char* host, int32_t port, sockaddr_in* out);
// "%d.%d.%d.%d" of an address.
std::string Network_AddressText(const sockaddr_in& address);
// The last socket error in the numbering of the console texts (10004...).
int32_t Network_LastError();
// Prints the console line of the last socket error, when it has one.
void Network_PrintError();
// Rows of 16 bytes: offset, hex bytes, a tab and the printable characters.
std::string Network_HexDump(const uint8_t* bytes, size_t count);
// Takes one whole WebSocket frame from the start of the buffer (got bytes
// read) and leaves its payload there; the payload's size, 0 without a whole
// frame.
int32_t Network_UnwrapFrame(std::vector<uint8_t>& buffer, int32_t got);
// Every live socket and server gets a serial of its own.
uint64_t Network_NextSerial();
// Bytes all sockets hold between reads, as last counted.
int64_t Network_HeldTotal();

// ---- The handshake messages, the same at both ends ----------------------------

constexpr size_t kGreetingSize = 18;
extern const char kGreeting[kGreetingSize]; // 17 characters and a zero
constexpr uint32_t kClientWord1 = 0x5A52434C;
constexpr uint32_t kClientWord2 = 0x00010001;
constexpr uint32_t kServerWord1 = 0x5A525356;
constexpr uint32_t kServerWord2 = 0x00010001;
constexpr size_t kIdentificationSize = 16;
constexpr size_t kReplySize = 12;

uint32_t Network_ReadWord(const uint8_t* at);
void Network_WriteWord(uint8_t* at, uint32_t value);

// ---- Template body --------------------------------------------------------------

bool Network_SocketLive(int32_t id, uint64_t serial);
// Whether a logged-in debugger client's next request waits for its server's
// next pass (the debugger's service bounds what one pass handles, and the
// client's replies still queued hold it back).
bool Network_DebuggerRequestWaits(const qbSocket* client);

template <typename Step>
void qbSocket::ScanHeld(std::vector<uint8_t>& held, const uint8_t* bytes, size_t count, Step&& step) {
    std::vector<uint8_t> joined;
    const uint8_t* at = bytes;
    size_t left = count;
    if (!held.empty()) {
        if (!MayHold(count)) return;
        held.insert(held.end(), bytes, bytes + count);
        // Examined out of the socket: the steps run game code, which may
        // destroy this socket and its buffers.
        joined.swap(held);
        at = joined.data();
        left = joined.size();
    }
    while (left > 0) {
        const Scan scan = step(at, left);
        if (scan == Scan::kGone) return;
        if (scan == Scan::kStop) break;
        if (scan != Scan::kHold) continue;
        if (joined.empty()) {
            if (!MayHold(left)) return;
            held.assign(at, at + left);
        } else {
            joined.erase(joined.begin(), joined.begin() + (at - joined.data()));
            held.swap(joined);
        }
        break;
    }
    Recount();
}

template <typename Deliver>
void qbSocket::SplitPackets(const uint8_t* bytes, size_t count, Deliver&& deliver) {
    const int32_t my_id = id;
    const uint64_t my_serial = serial;
    ScanHeld(reassembly, bytes, count, [&](const uint8_t*& at, size_t& left) {
        const uint8_t* packet = at;
        size_t length = 0;
        const Scan scan = SplitOne(at, left, &length);
        if (scan != Scan::kNext) return scan;
        if (debugger && Network_DebuggerRequestWaits(this)) {
            // This packet and the rest are held, whole, for the next pass.
            at = packet;
            left += length;
            requests_held = true;
            return Scan::kHold;
        }
        deliver(packet, length);
        return !Network_SocketLive(my_id, my_serial) || dropped ? Scan::kGone : Scan::kNext;
    });
}

template <typename Deliver>
void qbSocket::WebSocketMessages(const uint8_t* bytes, size_t count, Deliver&& deliver) {
    if (!SpeaksWebSocket()) {
        if (count > 0) deliver(bytes, count);
        return;
    }
    const int32_t my_id = id;
    const uint64_t my_serial = serial;
    std::vector<uint8_t> message;
    ScanHeld(ws_reassembly, bytes, count, [&](const uint8_t*& at, size_t& left) {
        switch (NextWebSocketFrame(at, left, &message)) {
        case WsStep::kNeedMore:
            return Scan::kHold;
        case WsStep::kStop:
            return dropped ? Scan::kGone : Scan::kStop;
        case WsStep::kSkip:
            return Scan::kNext;
        case WsStep::kMessage:
            break;
        }
        deliver(message.data(), message.size());
        return !Network_SocketLive(my_id, my_serial) || dropped ? Scan::kGone : Scan::kNext;
    });
}
