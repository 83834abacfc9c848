// A server: a listening socket and the sockets it has accepted. Stream
// servers accept, greet and check their clients (unless raw) and report
// connects, disconnects and data; datagram servers take datagrams from anyone
// on their one socket. Serviced once per step by the network tick.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/io/net/net_slots.h"
#include "engine/io/net/net_socket.h"

constexpr int32_t kServerMaxClients = 1014;
// Connections a stream server's listen queue holds until it takes them (as
// many as the slot table has ids: a burst of clients connecting at once is
// not dropped by the system while the game takes it; past a short queue the
// system leaves connections that the client takes for open and the server
// never sees, so a client waiting for its greeting waits for ever), and the
// connections it takes from the queue in one step.
constexpr int32_t kListenBacklog = 1024;
constexpr int32_t kAcceptsPerStep = 256;

// What a debugger client may hand the system in one pass of its server (the
// rest of a reply waits in its send queue for the next passes); while its
// queue holds as much, its next request waits too.
constexpr int64_t kDebuggerSendPerPass = int64_t(1) << 20;

// What a debugger server (a server whose listening socket carries the
// debugger flag) does with its clients, filled by the remote debugger. Its
// clients raise no networking events: a login reports logged_in, every
// request packet (the request magic and 44) goes to request, and a
// disconnect of a logged-in client reports disconnected. A request's third
// word is its total size (16 bytes at least) for the packet splitter. While
// may_handle says no, a client's further requests wait, whole, for the
// server's next pass, which hands them on before it reads that client again.
struct NetDebuggerHooks {
    void (*logged_in)(qbSocket* client) = nullptr;
    void (*request)(qbSocket* client, const uint8_t* bytes, size_t count) = nullptr;
    void (*disconnected)() = nullptr;
    bool (*may_handle)() = nullptr;
};
extern NetDebuggerHooks g_NetDebuggerHooks;

class qbServer {
  public:
    explicit qbServer(bool raw);
    ~qbServer(); // destroys the listening socket, never the clients (a debugger server frees its clients'
                 // ids)
    qbServer(const qbServer&) = delete;
    qbServer& operator=(const qbServer&) = delete;

    // 0 on success; -1 for a bad kind or no socket, else the bind or listen
    // result.
    int32_t Create(int32_t kind, int32_t port, int32_t max_clients);
    void SetId(int32_t id);
    // The watched set: the listening socket and the clients.
    bool AddClient(qbSocket* socket);
    bool RemoveClient(qbSocket* socket);
    // Removes the client and, when it was there, lowers the client count.
    bool DetachClient(qbSocket* socket);
    void Process();
    // A packet from one of the clients (for datagram servers: from anyone).
    void OnClientData(qbSocket* client, const uint8_t* bytes, size_t count);
    // The WebSocket upgrade request of a client in state 4: answered, or the
    // client is dropped.
    void HandleUpgradeRequest(qbSocket* client, const uint8_t* bytes, size_t count);

    qbSocket* listening = nullptr;
    std::array<qbSocket*, kNetworkSlotCount> watched{};
    std::vector<uint8_t> receive;
    int32_t id = -1;
    bool raw = false;
    int32_t kind = 0;
    int32_t max_clients = kServerMaxClients;
    int32_t client_count = 0;
    // A debugger server: kept outside the slot table by its owner, served by
    // the debugger's service rather than the network tick.
    bool debugger = false;
    bool loopback_only = false; // listens on 127.0.0.1 only
    const uint64_t serial;

  private:
    bool Live(int32_t my_id, uint64_t my_serial) const;
    void ProcessStream();
    // Hands on the requests debugger clients hold from earlier passes, the
    // clients in turn: from the watched place resume_from on, the place after
    // the client served first by the pass before.
    void ResumeHeldRequests();
    size_t resume_from = 0;
    void ProcessDatagrams();
    // Accepts one waiting client (or refuses it); false when none waited.
    bool AcceptClient();
    void ClientGone(qbSocket* client);
};

// The server's client handler, for the packet splitter of its clients.
void Network_ServerClientData(qbServer* server, qbSocket* client, const uint8_t* bytes, size_t count);
