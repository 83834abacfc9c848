// The network slot table (1024 entries whose indexes are the socket and
// server ids the game sees), the per-step network tick and the networking
// events: raised at once, as the Other event 68 with one reused ds_map as
// async_load, never through the asynchronous record list.
//
// The clients of a debugger server take entries past the game's ids: the
// game can neither name them (Network_Slot, Network_SocketOf and
// Network_DestroySlot know only the game's ids) nor lose ids to them; the
// socket layer keeps them in the table for their liveness and their
// release.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class qbSocket;
class qbServer;

constexpr int32_t kNetworkSlotCount = 1024;

struct NetworkSlot {
    bool in_use = false;
    bool server_client = false; // read by its server, not by the tick
    qbSocket* socket = nullptr;
    qbServer* server = nullptr;
};

// The entry of a game id, or null for any other index.
NetworkSlot* Network_Slot(int32_t id);
// The lowest free entry of the game's ids, marked in use with both pointers
// cleared; -1 when all are in use.
int32_t Network_AllocSlot();
// Gives a socket a server has accepted an entry of its own, read by its
// server: one of the game's ids, or one past them for a debugger client. Its
// index, or -1 when none is free.
int32_t Network_AddServerClient(qbSocket* client);
// Closes and destroys what the entry of a game id holds (a server's clients
// stay open in their own entries and are read by the tick from then on);
// nothing for an entry not in use or any other index.
void Network_DestroySlot(int32_t id);
// Frees the entry holding the socket (destroying it); its index or -1.
int32_t Network_FreeSocketSlot(qbSocket* socket);
// Destroys every entry of the game's ids in use and restores the default
// configuration. A debugger server's clients go with their server.
void Network_Shutdown();
// The socket of a game id: the entry's socket or its server's listening
// socket.
qbSocket* Network_SocketOf(int32_t id);
// Whether the entry of the id, a game's or a debugger client's, still holds
// the socket of that serial.
bool Network_SocketLive(int32_t id, uint64_t serial);
// The socket in the table (other than `except`) holding the most bytes
// between reads, or null when none holds any.
qbSocket* Network_LargestHolder(const qbSocket* except);
bool Network_ServerLive(int32_t id, uint64_t serial);

// Once per step, right after the begin-step pass: finishes connects and
// client handshakes, reads every socket and runs every server.
void Network_Tick();
// Runs every server once (used while a blocking read waits).
void Network_ProcessServers();

// The events. Type 1 connect and 2 disconnect of a server's client, 3 data,
// 4 the end of a non-blocking connect.
void Network_RaiseClientEvent(int32_t type, int32_t server, int32_t socket, int32_t port, int32_t other_port,
                              const std::string& ip);
// The payload in a fixed buffer that exists only while the event runs.
void Network_RaiseDataEvent(int32_t id, const uint8_t* bytes, size_t count, const std::string& ip,
                            int32_t port);
void Network_RaiseConnectEvent(int32_t id, bool succeeded, const std::string& ip, int32_t port);
