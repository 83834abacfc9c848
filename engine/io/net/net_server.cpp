#include "engine/io/net/net_server.h"

#include <poll.h>
#include <sys/socket.h>

#include <string>
#include <vector>

#include "engine/core/system/console.h"
#include "engine/core/system/timing.h"

namespace {

constexpr char kRefusal[] = {'Z', 'R', ':', 'B', 'Y', 'E'}; // sent without a terminating zero

bool IsStreamKind(int32_t kind) {
    return kind == kSocketTcp || kind == kSocketTcpUnbound || kind == kSocketWebSocket;
}

// A watched socket (at its place in the watched table) and its serial, to
// tell it from a later socket at the same address.
struct Watched {
    qbSocket* socket;
    uint64_t serial;
    size_t place;
};

} // namespace

NetDebuggerHooks g_NetDebuggerHooks;

qbServer::qbServer(bool is_raw) : receive(65536), raw(is_raw), serial(Network_NextSerial()) {}

qbServer::~qbServer() {
    if (debugger) {
        // The clients of a debugger server are its own: they go with it.
        for (qbSocket*& client : watched) {
            if (client == nullptr || client == listening) continue;
            qbSocket* gone = client;
            client = nullptr;
            gone->owner = nullptr;
            Network_FreeSocketSlot(gone);
        }
    }
    delete listening;
}

bool qbServer::Live(int32_t my_id, uint64_t my_serial) const {
    // A debugger server has no id: its owner destroys it only between passes.
    return debugger || Network_ServerLive(my_id, my_serial);
}

int32_t qbServer::Create(int32_t socket_kind, int32_t port, int32_t maximum) {
    kind = socket_kind;
    max_clients = maximum;
    if (kind < 0 || kind > kSocketWebSocket || kind == kSocketBluetooth) return -1;
    delete listening;
    listening = nullptr;
    auto* socket = new qbSocket(kind);
    socket->loopback = loopback_only;
    socket->InitListening();
    if (socket->handle == kNoHandle) {
        g_DebugConsole->Output("Error: Can't open main server socket\n");
        delete socket;
        return -1;
    }
    int32_t r = socket->Bind(port);
    if (r != 0) {
        g_DebugConsole->Output("cannot bind port ");
        delete socket;
        return r;
    }
    if (IsStreamKind(kind) && (r = socket->Listen(kListenBacklog)) != 0) {
        g_DebugConsole->Output("cannot listen on selected port");
        delete socket;
        return r;
    }
    listening = socket;
    listening->port = port;
    watched.fill(nullptr);
    AddClient(listening);
    return 0;
}

void qbServer::SetId(int32_t server_id) {
    id = server_id;
    if (listening != nullptr) listening->id = server_id;
}

bool qbServer::AddClient(qbSocket* socket) {
    for (qbSocket*& place : watched) {
        if (place == socket) return true;
        if (place == nullptr) {
            place = socket;
            return true;
        }
    }
    return false;
}

bool qbServer::RemoveClient(qbSocket* socket) {
    bool found = false;
    for (qbSocket*& place : watched) {
        if (place == socket) {
            place = nullptr;
            found = true;
        }
    }
    return found;
}

bool qbServer::DetachClient(qbSocket* socket) {
    const bool found = RemoveClient(socket);
    if (found) --client_count;
    return found;
}

void qbServer::Process() {
    if (listening == nullptr) return;
    if (IsStreamKind(kind))
        ProcessStream();
    else
        ProcessDatagrams();
}

void qbServer::ResumeHeldRequests() {
    // In turn: the client served first is the one after the client served
    // first by the pass before, so a flooding client cannot keep the others
    // waiting behind it.
    const size_t start = resume_from;
    bool first = true;
    for (size_t k = 0; k < watched.size(); ++k) {
        const size_t place = (start + k) % watched.size();
        qbSocket* s = watched[place];
        if (s == nullptr || s == listening || !s->requests_held) continue;
        if (first) resume_from = (place + 1) % watched.size();
        first = false;
        s->requests_held = false;
        if (s->dropped) continue;
        // Stops when the socket goes; what still waits stays held.
        s->SplitPackets(nullptr, 0,
                        [&](const uint8_t* packet, size_t length) { OnClientData(s, packet, length); });
    }
}

void qbServer::ProcessStream() {
    if (debugger) {
        // Each client hands the system a bounded share a pass: a large reply
        // goes out over several passes.
        for (qbSocket* s : watched) {
            if (s != nullptr && s != listening) s->send_allowance = kDebuggerSendPerPass;
        }
        // A debugger client's held requests go first; it is read again once
        // none wait.
        ResumeHeldRequests();
    }
    const int64_t now = Timing_Time();
    const int64_t deadline = g_NetworkLimits.handshake_timeout_ms * 1000;
    std::vector<pollfd> fds;
    std::vector<Watched> sockets, gone;
    for (size_t place = 0; place < watched.size(); ++place) {
        qbSocket* s = watched[place];
        if (s == nullptr) continue;
        if (s != listening) {
            if (s->AwaitingHandshake() && now - s->accepted_at > deadline)
                s->Drop("Client(%d): no handshake within %lld ms; disconnected\n", s->id,
                        (long long)g_NetworkLimits.handshake_timeout_ms);
            if (s->QueuedBytes() > 0 && !s->FlushSendQueue())
                s->Drop("Client(%d): sending failed, %zu bytes not sent; disconnected\n", s->id,
                        s->QueuedBytes());
            if (s->dropped) {
                gone.push_back({s, s->serial, place});
                continue;
            }
            if (s->requests_held) continue;
        }
        if (s->handle == kNoHandle) continue;
        fds.push_back({s->handle, POLLIN, 0});
        sockets.push_back({s, s->serial, place});
    }
    const int32_t my_id = id;
    const uint64_t my_serial = serial;
    // Game code run by an event may destroy the server or any socket.
    auto still_here = [&](const Watched& w) {
        return watched[w.place] == w.socket && w.socket->serial == w.serial;
    };
    for (const Watched& w : gone) {
        if (!Live(my_id, my_serial)) return;
        if (still_here(w)) ClientGone(w.socket);
    }
    if (fds.empty() || !Live(my_id, my_serial)) return;
    const int count = poll(fds.data(), fds.size(), 0);
    if (count == 0) return;
    if (count < 0) {
        // A failed poll ends this step's pass; the next step tries again.
        Network_PrintError();
        return;
    }
    for (size_t i = 0; i < sockets.size(); ++i) {
        if (fds[i].revents == 0) continue;
        if (!Live(my_id, my_serial)) return;
        if (!still_here(sockets[i])) continue;
        qbSocket* s = sockets[i].socket;
        if (s == listening) {
            // Every waiting connection, up to a bound a step: a burst of
            // clients is greeted at once, not one a step while the listen
            // queue overflows.
            for (int32_t n = 0; n < kAcceptsPerStep && Live(my_id, my_serial) && AcceptClient(); ++n) {
            }
            continue;
        }
        if (s->dropped) continue; // reported gone in the next pass
        const int32_t client_id = s->id;
        const uint64_t client_serial = s->serial;
        const bool open = s->ReadStream(this);
        if (!Live(my_id, my_serial)) return;
        // Reading may have freed the client (a refused upgrade request):
        // it is looked at again only once it is known to be live.
        if (!Network_SocketLive(client_id, client_serial) || !still_here(sockets[i])) continue;
        if (!open || s->dropped) ClientGone(s);
    }
}

bool qbServer::AcceptClient() {
    const int accepted = listening->Accept();
    if (accepted == kNoHandle) return false;
    auto* client = new qbSocket(kind);
    client->handle = accepted;
    client->peer = listening->peer;
    client->receive.resize(kClientReceiveSize);
    client->owner = this;
    client->debugger = debugger;
    client->accepted_at = Timing_Time();
    const int32_t slot = client_count < max_clients ? Network_AddServerClient(client) : -1;
    if (slot < 0) {
        client->FillPeerAddress();
        g_DebugConsole->Output("Client Refused: %s\n", client->ip.c_str());
        if (client->Send(kRefusal, sizeof kRefusal) < int64_t(sizeof kRefusal))
            g_DebugConsole->Output("send error");
        client->Close();
        delete client;
        return true;
    }
    ++client_count;
    AddClient(client);
    client->FillPeerAddress();
    g_DebugConsole->Output("Client(%d) Connected: %s\n", slot, client->ip.c_str());
    client->port = listening->port;
    client->id = slot;
    if (!raw && kind != kSocketWebSocket) {
        client->server_state = kClientGreeted;
        if (client->Send(kGreeting, kGreetingSize) < int64_t(kGreetingSize)) {
            // Gone before it could be greeted (reset while it waited to be
            // accepted): its place, its id and its descriptor are given
            // back now, as for any client that goes before logging in.
            g_DebugConsole->Output("send error");
            ClientGone(client);
            return true;
        }
    }
    if (kind == kSocketWebSocket) {
        client->server_state = kClientAwaitingUpgrade;
    } else if (raw && !debugger) {
        client->server_state = kClientConnected;
        Network_RaiseClientEvent(1, id, slot, client->port, client->other_port, client->ip);
    }
    return true;
}

void qbServer::ClientGone(qbSocket* client) {
    const int32_t state = client->server_state;
    g_DebugConsole->Output("Client(%d) Disconnected: %s\n", client->id, client->ip.c_str());
    const int32_t port = client->port;
    const int32_t other_port = client->other_port;
    const std::string ip = client->ip;
    --client_count;
    RemoveClient(client);
    client->Close();
    client->server_state = kClientClosed;
    const bool debugger_client = client->debugger;
    const int32_t slot = Network_FreeSocketSlot(client);
    if (debugger_client) {
        if (state > kClientGreeted && g_NetDebuggerHooks.disconnected != nullptr)
            g_NetDebuggerHooks.disconnected();
        return;
    }
    if (state > kClientGreeted) Network_RaiseClientEvent(2, id, slot, port, other_port, ip);
}

void qbServer::ProcessDatagrams() {
    pollfd fd{listening->handle, POLLIN, 0};
    if (listening->handle == kNoHandle || poll(&fd, 1, 0) <= 0) return;
    const int32_t my_id = id;
    const uint64_t my_serial = serial;
    // A bounded number per step: a flood cannot hold the frame.
    for (int n = 0; n < kDatagramsPerStep; ++n) {
        const int32_t waiting = listening->Available();
        if (size_t(waiting) > receive.size()) receive.resize(receive.size() + 32768 + size_t(waiting));
        sockaddr_in from{};
        socklen_t size = sizeof from;
        const ssize_t got = recvfrom(listening->handle, receive.data(), receive.size(), MSG_DONTWAIT,
                                     reinterpret_cast<sockaddr*>(&from), &size);
        if (got < 0) return;
        if (got == 0) continue; // an empty datagram: taken off the queue, nothing to report
        listening->ip = Network_AddressText(from);
        listening->port = ntohs(from.sin_port);
        listening->other_port = listening->port;
        const std::vector<uint8_t> block(receive.begin(), receive.begin() + got);
        OnClientData(listening, block.data(), block.size());
        if (!Network_ServerLive(my_id, my_serial)) return;
    }
}

void qbServer::OnClientData(qbSocket* client, const uint8_t* bytes, size_t count) {
    if (client->debugger && client->server_state == kClientConnected) {
        if (count >= 16 && Network_ReadWord(bytes) == kLongFrameMagic &&
            Network_ReadWord(bytes + 4) == uint32_t(kLongHeaderSize)) {
            if (g_NetDebuggerHooks.request != nullptr) g_NetDebuggerHooks.request(client, bytes, count);
        } else {
            g_DebugConsole->Output("Debugger(%d): %zu bytes without a request header dropped\n", client->id,
                                   count);
        }
        return;
    }
    if (!IsStreamKind(kind) || client->server_state == kClientConnected) {
        client->ProcessReceived(bytes, count);
        return;
    }
    if (client->server_state == kClientAwaitingUpgrade) return HandleUpgradeRequest(client, bytes, count);
    if (client->server_state != kClientGreeted) return;
    if (count >= 12 && Network_ReadWord(bytes) == kClientWord1 &&
        Network_ReadWord(bytes + 4) == kClientWord2 && Network_ReadWord(bytes + 8) == kIdentificationSize) {
        uint8_t reply[kReplySize];
        Network_WriteWord(reply, kServerWord1);
        Network_WriteWord(reply + 4, kServerWord2);
        Network_WriteWord(reply + 8, kReplySize);
        if (kind == kSocketWebSocket)
            client->WriteWebSocketFrame(reply, sizeof reply, false);
        else
            client->Send(reply, sizeof reply);
        client->server_state = kClientConnected;
        if (client->debugger) {
            if (g_NetDebuggerHooks.logged_in != nullptr) g_NetDebuggerHooks.logged_in(client);
            return;
        }
        Network_RaiseClientEvent(1, id, client->id, client->port, client->other_port, client->ip);
        return;
    }
    g_DebugConsole->Output("ERROR: login failed\n");
    DetachClient(client);
    client->owner = nullptr;
    Network_FreeSocketSlot(client);
}

void Network_ServerClientData(qbServer* server, qbSocket* client, const uint8_t* bytes, size_t count) {
    server->OnClientData(client, bytes, count);
}

bool Network_DebuggerRequestWaits(const qbSocket* client) {
    if (!client->debugger || client->owner == nullptr || client->server_state != kClientConnected)
        return false;
    // Replies still waiting to go out hold the next request back.
    if (client->QueuedBytes() >= size_t(kDebuggerSendPerPass)) return true;
    return g_NetDebuggerHooks.may_handle != nullptr && !g_NetDebuggerHooks.may_handle();
}
