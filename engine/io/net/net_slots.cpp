/*
 * Keeps one table that owns the sockets and servers, services it once per step and turns what
 * happens into events run on the spot. Network_Tick walks the game's entries, lets ServiceConnect
 * finish connects, then has servers process their clients and reads the remaining sockets itself.
 * Event code can destroy a socket or server in the middle of that walk, so code that goes on after
 * an event looks at the entry again or compares an id and serial instead of trusting an old
 * pointer. Teardown unlinks a client from its server before either is deleted.
 */
#include "engine/io/net/net_slots.h"

#include <poll.h>
#include <sys/socket.h>

#include <array>
#include <cstring>

#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/timing.h"
#include "engine/ds/ds_fillers.h"
#include "engine/ds/ds_handles.h"
#include "engine/ds/ds_services.h"
#include "engine/io/buffers/buffer.h"
#include "engine/io/buffers/buffer_table.h"
#include "engine/io/net/net_reliable.h"
#include "engine/io/net/net_server.h"
#include "engine/io/net/net_socket.h"
#include "engine/runner/base/event_numbering.h"
#include "engine/runner/objects/event_dispatch.h"
#include "engine/runner/objects/step_passes.h"

namespace {

// The game's ids, then as many entries for the clients of debugger servers.
constexpr int32_t kAllSlots = 2 * kNetworkSlotCount;
// Indexes 0 to 1023 are the game's and 1024 to 2047 belong to debugger clients, so the range an id
// falls in decides which lookups accept it.
std::array<NetworkSlot, kAllSlots> s_slots;

NetworkSlot* AnyEntry(int32_t id) {
    return id >= 0 && id < kAllSlots ? &s_slots[size_t(id)] : nullptr;
}

// Searches first up to but not including end and takes the lowest free entry, so a freed id is
// soon given out again. This is why the liveness checks need a serial besides the id.
int32_t AllocBetween(int32_t first, int32_t end) {
    for (int32_t i = first; i < end; ++i) {
        NetworkSlot& slot = s_slots[size_t(i)];
        if (slot.in_use) continue;
        // The whole entry is rewritten so that no flag or pointer of its previous holder survives.
        // Until the caller stores a pointer, the entry is in use but empty, which the lookups
        // answer with null or false.
        slot = NetworkSlot{true, false, nullptr, nullptr};
        return i;
    }
    return -1;
}

// The shared event map, cleared (or made, also when event code destroyed
// it) before every event.
int32_t EventMap() {
    if (g_DsNetworkEventMap < 0 || GetDsMap(g_DsNetworkEventMap) == nullptr)
        g_DsNetworkEventMap = DsMap_Create();
    // Without clearing, keys of the previous event would remain: a data event after a connect
    // event would still show "succeeded".
    DsMap_Clear(g_DsNetworkEventMap);
    return g_DsNetworkEventMap;
}

void Fire(int32_t map) {
    // Event code may raise another networking event before this one ends; putting the previous
    // value back gives the outer event its async_load again.
    const int32_t previous = g_AsyncLoadMap;
    g_AsyncLoadMap = map;
    Event_WalkObjectList(ev_other, ev_networking, PassStamp_Begin(), [](CInstance* instance) {
        PerformEvent(instance, instance, instance->object_index, ev_other, ev_networking);
    });
    g_AsyncLoadMap = previous;
}

// Detaching comes first so that the server's watched table keeps no pointer to a deleted socket.
// DetachClient lowers the count only if the socket was still watched, so a client that ClientGone
// has already removed is not counted off twice. The flush needs the descriptor and must come
// before Close.
void DestroySocket(qbSocket* socket) {
    if (socket->owner != nullptr) {
        socket->owner->DetachClient(socket);
        socket->owner = nullptr;
    }
    // What the system takes now of the bytes still queued goes out.
    socket->FlushSendQueue();
    Rely_ForgetSocket(socket->id);
    socket->Close();
    socket->server_state = kClientClosed;
    delete socket;
}

// Finishes a non-blocking connect and runs the client handshake after it.
void ServiceConnect(qbSocket* socket) {
    // Copied now because the handshake step below may end with the socket deleted, when its own
    // fields can no longer be read.
    const int32_t id = socket->id;
    const uint64_t serial = socket->serial;
    if (socket->connecting) {
        // A zero time-out only asks whether the connect has finished, so the step never waits
        // here.
        pollfd wait{socket->handle, POLLOUT, 0};
        const bool writable = socket->handle != kNoHandle && poll(&wait, 1, 0) > 0;
        int error = 0;
        if (writable && !socket->connect_failed) {
            socklen_t size = sizeof error;
            getsockopt(socket->handle, SOL_SOCKET, SO_ERROR, &error, &size);
            // The error is read once: a refused connect is remembered and
            // ends, as one that never answers, when its time-out has passed.
            if (error != 0) socket->connect_failed = true;
        }
        if (writable && error == 0 && !socket->connect_failed) {
            socket->connect_start = 0;
            socket->connecting = false;
            if (socket->handshake_after_connect) {
                socket->handshake_state = 0;
                // Control falls through to the handshake below, so its first step runs in the same
                // tick.
                socket->handshaking = true;
            } else {
                // The event comes last and the function returns at once, since event code may
                // destroy the socket.
                Network_RaiseConnectEvent(id, true, socket->ip, socket->port);
                return;
            }
        } else if (Timing_Time() - socket->connect_start >
                   int64_t(g_NetworkConfig.connect_timeout_ms) * 1000) {
            // The limit is compared in microseconds: 4000 ms becomes 4,000,000, widened to 64 bits
            // before multiplying. Clearing connecting makes the failure reported once. The entry
            // stays in use, so its id is not reused until the entry is destroyed.
            socket->connect_start = 0;
            socket->connecting = false;
            socket->connect_failed = false;
            socket->Close();
            Network_RaiseConnectEvent(id, false, socket->ip, socket->port);
            return;
        }
    }
    if (!socket->handshaking) return;
    const int32_t step = socket->HandshakeStep();
    // Asks by id and serial, without touching the pointer, before the socket is used again.
    if (!Network_SocketLive(id, serial)) return;
    if (step == kHandshakeFailed) {
        socket->connect_start = 0;
        socket->connecting = false;
        socket->Close();
        socket->handshaking = false;
        Network_RaiseConnectEvent(id, false, socket->ip, socket->port);
    } else if (step == kHandshakeDone) {
        socket->handshaking = false;
        Network_RaiseConnectEvent(id, true, socket->ip, socket->port);
    }
}

} // namespace

NetworkSlot* Network_Slot(int32_t id) {
    return id >= 0 && id < kNetworkSlotCount ? &s_slots[size_t(id)] : nullptr;
}

int32_t Network_AllocSlot() {
    return AllocBetween(0, kNetworkSlotCount);
}

// The client's debugger flag must be set before this call, as it picks the range. The caller
// stores the returned id in the client itself; on -1 it still owns the client and has to delete
// it.
int32_t Network_AddServerClient(qbSocket* client) {
    const int32_t id =
        client->debugger ? AllocBetween(kNetworkSlotCount, kAllSlots) : AllocBetween(0, kNetworkSlotCount);
    if (id < 0) return -1;
    s_slots[size_t(id)].server_client = true;
    s_slots[size_t(id)].socket = client;
    return id;
}

qbSocket* Network_SocketOf(int32_t id) {
    NetworkSlot* slot = Network_Slot(id);
    if (slot == nullptr || !slot->in_use) return nullptr;
    if (slot->socket != nullptr) return slot->socket;
    return slot->server != nullptr ? slot->server->listening : nullptr;
}

// Takes numbers rather than a pointer so it can be asked after the socket is gone. If id 5 was
// freed and given to a new socket, the id matches but the serial does not, and the answer is
// false.
bool Network_SocketLive(int32_t id, uint64_t serial) {
    const NetworkSlot* slot = AnyEntry(id);
    if (slot == nullptr || !slot->in_use) return false;
    if (slot->socket != nullptr) return slot->socket->serial == serial;
    return slot->server != nullptr && slot->server->listening != nullptr &&
           slot->server->listening->serial == serial;
}

qbSocket* Network_LargestHolder(const qbSocket* except) {
    qbSocket* largest = nullptr;
    for (const NetworkSlot& slot : s_slots) {
        qbSocket* s = slot.in_use ? slot.socket : nullptr;
        if (s == nullptr || s == except || s->CountedHeld() == 0) continue;
        // Only a strictly larger holder replaces the current one: with 10, 40 and 40 bytes held,
        // the first 40 wins.
        if (largest == nullptr || s->CountedHeld() > largest->CountedHeld()) largest = s;
    }
    return largest;
}

// A debugger server has no entry here, so qbServer::Live answers for it without this check.
bool Network_ServerLive(int32_t id, uint64_t serial) {
    const NetworkSlot* slot = Network_Slot(id);
    return slot != nullptr && slot->in_use && slot->server != nullptr && slot->server->serial == serial;
}

void Network_DestroySlot(int32_t id) {
    NetworkSlot* slot = Network_Slot(id);
    if (slot == nullptr || !slot->in_use) return;
    // Cleared before anything is deleted, so the liveness checks already answer no for this id.
    slot->in_use = false;
    slot->server_client = false;
    if (qbServer* server = slot->server) {
        // Its clients stay open in their own entries, read by the tick.
        for (NetworkSlot& other : s_slots) {
            if (!other.in_use || !other.server_client || other.socket == nullptr ||
                other.socket->owner != server)
                continue;
            // This must happen before the server is deleted: a client left with its old owner
            // would call into freed memory when destroyed later. Clearing server_client hands the
            // reading over to Network_Tick.
            server->DetachClient(other.socket);
            other.socket->owner = nullptr;
            other.server_client = false;
        }
        delete server;
    }
    if (slot->socket != nullptr) DestroySocket(slot->socket);
    slot->socket = nullptr;
    slot->server = nullptr;
}

// Searches the debugger entries too. A socket that is not in the table is left untouched and gives
// -1; otherwise the pointer is dead on return and only the index may be used.
int32_t Network_FreeSocketSlot(qbSocket* socket) {
    for (int32_t i = 0; i < kAllSlots; ++i) {
        NetworkSlot& slot = s_slots[size_t(i)];
        if (!slot.in_use || slot.socket != socket) continue;
        slot.in_use = false;
        slot.server_client = false;
        DestroySocket(socket);
        delete slot.server;
        slot.socket = nullptr;
        slot.server = nullptr;
        return i;
    }
    return -1;
}

void Network_Shutdown() {
    // Any order of servers and clients works. With a server at 3 and clients at 1 and 7, client 1
    // detaches itself from the living server, then the server releases client 7, which is
    // destroyed on its own turn.
    for (int32_t i = 0; i < kNetworkSlotCount; ++i)
        Network_DestroySlot(i);
    Rely_Reset();
    g_NetworkConfig = NetworkConfig{};
}

void Network_ProcessServers() {
    for (NetworkSlot& slot : s_slots)
        if (slot.in_use && slot.server != nullptr) slot.server->Process();
}

void Network_Tick() {
    // Entries filled by event code during the walk count too: while 5 is serviced, a new socket at
    // 9 is still reached in this tick, one at 2 only in the next.
    for (int32_t i = 0; i < kNetworkSlotCount; ++i) {
        NetworkSlot& slot = s_slots[size_t(i)];
        if (!slot.in_use) continue;
        if (slot.socket != nullptr) ServiceConnect(slot.socket);
        if (!slot.in_use) continue; // event code destroyed it
        if (slot.server != nullptr) {
            slot.server->Process();
            continue;
        }
        // Fetched from the entry only now, since the connect event may have put a different socket
        // there.
        qbSocket* socket = slot.socket;
        if (socket == nullptr || slot.server_client) continue;
        if (socket->QueuedBytes() > 0 && !socket->FlushSendQueue())
            socket->Drop("Socket(%d): sending failed, %zu bytes not sent; disconnected\n", socket->id,
                         socket->QueuedBytes());
        if (socket->connecting || socket->handshaking || socket->handle == kNoHandle ||
            socket->receive.empty())
            continue;
        // Reading can run event code that destroys the socket, so nothing may use the pointer
        // after this.
        if (socket->kind == kSocketTcp || socket->kind == kSocketTcpUnbound ||
            socket->kind == kSocketWebSocket)
            socket->ReadStream(nullptr);
        else
            socket->ReadDatagrams();
    }
    Rely_Tick();
}

// ---- Events ------------------------------------------------------------------------

void Network_RaiseClientEvent(int32_t type, int32_t server, int32_t socket, int32_t port, int32_t other_port,
                              const std::string& ip) {
    // For a disconnect, ClientGone has already freed the entry, so the socket id is only a number
    // by now and event code may even be given it again for a new socket.
    const int32_t map = EventMap();
    DsMap_AddRealById(map, "type", type);
    DsMap_AddRealById(map, "id", server);
    DsMap_AddRealById(map, "socket", socket);
    DsMap_AddRealById(map, "port", port);
    DsMap_AddRealById(map, "other_port", other_port);
    DsMap_AddStringById(map, "ip", ip.c_str());
    Fire(map);
}

void Network_RaiseDataEvent(int32_t id, const uint8_t* bytes, size_t count, const std::string& ip,
                            int32_t port) {
    const int32_t buffer = Buffer_Create(int32_t(count), kBufferFixed, 1);
    // Without a buffer there is nothing to hand over, and the data is dropped with no event.
    if (buffer < 0) return;
    IBuffer* made = Buffer_Get(buffer);
    // The event works on a copy, so it does not depend on the caller's bytes staying in place.
    if (count > 0) memcpy(made->Data(), bytes, count);
    const int32_t map = EventMap();
    DsMap_AddRealById(map, "type", 3);
    DsMap_AddRealById(map, "id", id);
    DsMap_AddRealById(map, "buffer", buffer);
    DsMap_AddRealById(map, "size", double(count));
    DsMap_AddStringById(map, "ip", ip.c_str());
    DsMap_AddRealById(map, "port", port);
    Fire(map);
    // Unless event code deleted it already (its id may then name a new one).
    if (Buffer_Get(buffer) == made) Buffer_Free(buffer);
}

void Network_RaiseConnectEvent(int32_t id, bool succeeded, const std::string& ip, int32_t port) {
    const int32_t map = EventMap();
    DsMap_AddRealById(map, "type", 4);
    // No server is involved, so both keys carry the connecting socket's own id.
    DsMap_AddRealById(map, "socket", id);
    DsMap_AddRealById(map, "id", id);
    DsMap_AddRealById(map, "succeeded", succeeded ? 1 : 0);
    DsMap_AddStringById(map, "ip", ip.c_str());
    DsMap_AddRealById(map, "port", port);
    Fire(map);
}
