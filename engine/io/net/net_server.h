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

class qbServer {
  public:
    explicit qbServer(bool raw);
    ~qbServer(); // destroys the listening socket, never the clients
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
    const uint64_t serial;

  private:
    void ProcessStream();
    void ProcessDatagrams();
    void AcceptClient();
    void ClientGone(qbSocket* client);
};

// The server's client handler, for the packet splitter of its clients.
void Network_ServerClientData(qbServer* server, qbSocket* client, const uint8_t* bytes, size_t count);
