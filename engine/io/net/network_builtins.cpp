// The network builtins: each reads its arguments, finds the slot and calls
// the socket, the server or the slot table.
#include "engine/io/net/network.h"

#include <sys/socket.h>

#include <algorithm>

#include "engine/core/builtins/argument_getters.h"
#include "engine/core/builtins/builtin_results.h"
#include "engine/core/builtins/builtin_rows.h"
#include "engine/core/system/console.h"
#include "engine/core/system/error_report.h"
#include "engine/io/buffers/buffer.h"
#include "engine/io/buffers/buffer_table.h"
#include "engine/io/net/net_reliable.h"
#include "engine/io/net/net_server.h"
#include "engine/io/net/net_slots.h"
#include "engine/io/net/net_socket.h"
#include "engine/runner/data/game_data.h"

namespace {

// Connects script calls to the network slots: arguments are read by position, an id is looked up
// in the slot table, and the outcome is stored in result. Most functions store a failure value
// first, so an early return, with or without a Report, leaves the script a defined answer.
// MakeSocket and CreateServer fill slots, and when a later setup step fails the slot is destroyed
// again. InitNetworkFunctions registers the whole table of builtins.
void Report(const char* message) {
    Error_ShowWithCallStack(message, false);
}

// Refuses Bluetooth alone; other values pass through unchecked.
bool KindSupported(int32_t kind) {
    if (kind != kSocketBluetooth) return true;
    Report("Error: Bluetooth not yet implemented");
    return false;
}

// Accepts only a slot in use that holds a socket, so the id of a server is reported as illegal.
qbSocket* ConnectTarget(int32_t id) {
    NetworkSlot* slot = Network_Slot(id);
    if (slot == nullptr || !slot->in_use || slot->socket == nullptr) {
        Report("Illegal socket index");
        return nullptr;
    }
    return slot->socket;
}

// The first bytes of a buffer, never more than it holds.
bool BufferBytes(int32_t buffer_id, int32_t size, const uint8_t** bytes, size_t* count) {
    // On success bytes points into the buffer itself, so it must be used before the buffer can
    // change. The size is clamped: asking for 100 from a 64-byte buffer gives 64, and -5 gives 0.
    // A missing buffer leaves both outputs untouched.
    IBuffer* buffer = Buffer_Get(buffer_id);
    if (buffer == nullptr) return false;
    *bytes = buffer->Data();
    *count = size_t(std::clamp(size, 0, buffer->Size()));
    return true;
}

// Returns the slot id, or -1 after reporting why. The slot table holds the new socket from then
// on; CreateHandle is left to the callers.
int32_t MakeSocket(int32_t kind) {
    // Checked before a slot is taken, so a refused kind uses none up.
    if (!KindSupported(kind)) return -1;
    const int32_t id = Network_AllocSlot();
    if (id < 0) {
        Report("Cannot allocate any more sockets");
        return -1;
    }
    auto* socket = new qbSocket(kind);
    socket->id = id;
    socket->receive.resize(kSocketReceiveSize);
    Network_Slot(id)->socket = socket;
    return id;
}

void F_NetworkCreateSocket(ZR_BUILTIN_ARGS) {
    const int32_t id = MakeSocket(QbGetInt32(args, 0));
    if (id >= 0) {
        qbSocket* socket = Network_Slot(id)->socket;
        // The other kinds get no handle here.
        if (socket->kind == kSocketUdp || socket->kind == 4 || socket->kind == 5) socket->CreateHandle();
    }
    QbSetReal(result, id);
}

void F_NetworkCreateSocketExt(ZR_BUILTIN_ARGS) {
    QbSetReal(result, -1);
    const int32_t id = MakeSocket(QbGetInt32(args, 0));
    if (id < 0) return;
    qbSocket* socket = Network_Slot(id)->socket;
    // The order matters: Bind needs the handle. For kSocketTcpUnbound the second test stops early,
    // and neither the port argument nor Bind is used.
    if (socket->CreateHandle() == kNoHandle ||
        (socket->kind != kSocketTcpUnbound && socket->Bind(QbGetInt32(args, 1)) != 0)) {
        // Gives back the slot and its socket, leaving the -1 set at the start as the result.
        Network_DestroySlot(id);
        return;
    }
    QbSetReal(result, id);
}

// Shared by the plain and raw builtins; raw decides whether clients go through the engine
// handshake. The client limits are checked before a slot is taken.
void CreateServer(RValue& result, RValue* args, bool raw) {
    QbSetReal(result, -1);
    const int32_t kind = QbGetInt32(args, 0);
    const int32_t port = QbGetInt32(args, 1);
    const int32_t maximum = QbGetInt32(args, 2);
    if (maximum > kServerMaxClients) {
        char message[128];
        snprintf(message, sizeof message,
                 "Maximum number of clients for server must be less than %d on this platform",
                 kServerMaxClients);
        return Report(message);
    }
    if (maximum < 1) return Report("Maximum number of clients for server cannot be less than 1");
    if (kind == kSocketBluetooth) Report("Error: Bluetooth not yet implemented"); // creation then fails
    const int32_t id = Network_AllocSlot();
    if (id < 0) return Report("Cannot allocate anymore sockets");
    auto* server = new qbServer(raw);
    // Stored before Create runs, so that on failure Network_DestroySlot finds the server through
    // its slot.
    Network_Slot(id)->server = server;
    if (server->Create(kind, port, maximum) != 0) {
        Network_DestroySlot(id);
        return;
    }
    // The server learns its id only once Create has succeeded.
    server->SetId(id);
    QbSetReal(result, id);
}

void F_NetworkCreateServer(ZR_BUILTIN_ARGS) {
    CreateServer(result, args, false);
}
void F_NetworkCreateServerRaw(ZR_BUILTIN_ARGS) {
    CreateServer(result, args, true);
}

void F_NetworkConnect(ZR_BUILTIN_ARGS) {
    QbSetReal(result, 0);
    if (argc != 3) return Report("Illegal argument count");
    qbSocket* socket = ConnectTarget(QbGetInt32(args, 0));
    if (socket == nullptr) return;
    // The last argument asks for the engine handshake on top of the connection.
    QbSetReal(result, socket->ConnectAndHandshake(QbGetString(args, 1), QbGetInt32(args, 2), true));
}

void F_NetworkConnectRaw(ZR_BUILTIN_ARGS) {
    QbSetReal(result, 0);
    qbSocket* socket = ConnectTarget(QbGetInt32(args, 0));
    if (socket == nullptr) return;
    // Even a raw WebSocket connection needs the HTTP upgrade, so it takes the handshake path with
    // the engine part switched off. Other kinds just connect.
    if (socket->kind == kSocketWebSocket)
        return QbSetReal(result,
                         socket->ConnectAndHandshake(QbGetString(args, 1), QbGetInt32(args, 2), false));
    QbSetReal(result, socket->Connect(QbGetString(args, 1), QbGetInt32(args, 2)));
}

// framed chooses whether the engine's packet header is added. The result stays -1 when the socket
// or the buffer is missing.
void Send(RValue& result, RValue* args, bool framed) {
    QbSetReal(result, -1);
    qbSocket* socket = Network_SocketOf(QbGetInt32(args, 0));
    const uint8_t* bytes = nullptr;
    size_t count = 0;
    if (socket == nullptr || !BufferBytes(QbGetInt32(args, 1), QbGetInt32(args, 2), &bytes, &count)) return;
    // WebSocket data can't go out bare, so a raw send is wrapped in a WebSocket frame too; framed
    // then only decides on the header inside it.
    if (socket->kind == kSocketWebSocket)
        return QbSetReal(result, double(socket->WriteWebSocketFrame(bytes, count, framed)));
    QbSetReal(result, double(framed ? socket->WritePacket(bytes, count) : socket->Send(bytes, count)));
}

void F_NetworkSendPacket(ZR_BUILTIN_ARGS) {
    Send(result, args, true);
}
void F_NetworkSendRaw(ZR_BUILTIN_ARGS) {
    Send(result, args, false);
}

void F_NetworkSendBroadcast(ZR_BUILTIN_ARGS) {
    QbSetReal(result, -1);
    const uint8_t* bytes = nullptr;
    size_t count = 0;
    // A bad buffer is reported, while a missing socket below quietly returns -1.
    if (!BufferBytes(QbGetInt32(args, 2), QbGetInt32(args, 3), &bytes, &count))
        return Report("Illegal Buffer ID");
    qbSocket* socket = Network_SocketOf(QbGetInt32(args, 0));
    if (socket == nullptr) return;
    const int32_t r = socket->Broadcast(QbGetInt32(args, 1), bytes, count);
    // Success gives the number of buffer bytes offered, after clamping, not what Broadcast
    // returned; a negative result is passed on as it is.
    QbSetReal(result, r >= 0 ? double(count) : r);
}

void SendUdp(RValue& result, RValue* args, bool framed) {
    QbSetReal(result, -1);
    const int32_t id = QbGetInt32(args, 0);
    qbSocket* socket = Network_SocketOf(id);
    const uint8_t* bytes = nullptr;
    size_t count = 0;
    if (socket == nullptr || !BufferBytes(QbGetInt32(args, 3), QbGetInt32(args, 4), &bytes, &count)) return;
    // Reliable delivery is a setting of the slot's own socket, so the slot is read again and its
    // socket tested for null. Raw sends skip this path even when the setting is on.
    const NetworkSlot* slot = Network_Slot(id);
    if (framed && slot->socket != nullptr && slot->socket->reliable_udp)
        return QbSetReal(result, Rely_Send(id, QbGetString(args, 1), QbGetInt32(args, 2), bytes, count));
    QbSetReal(result,
              double(socket->SendTo(QbGetString(args, 1), QbGetInt32(args, 2), bytes, count, framed)));
}

void F_NetworkSendUdp(ZR_BUILTIN_ARGS) {
    SendUdp(result, args, true);
}
void F_NetworkSendUdpRaw(ZR_BUILTIN_ARGS) {
    SendUdp(result, args, false);
}

void F_NetworkResolve(ZR_BUILTIN_ARGS) {
    // The port is given as 0 since only the address text is wanted. A name that can't be resolved
    // yields an empty string.
    sockaddr_in address{};
    const std::string text = Network_ResolveAddress(QbGetString(args, 0), 0, &address)
                                 ? Network_AddressText(address)
                                 : std::string();
    RValue_SetString(&result, text.c_str());
}

void F_NetworkDestroy(ZR_BUILTIN_ARGS) {
    Network_DestroySlot(QbGetInt32(args, 0));
}

void F_NetworkSetTimeout(ZR_BUILTIN_ARGS) {
    QbSetReal(result, 0);
    qbSocket* socket = Network_SocketOf(QbGetInt32(args, 0));
    // With no such socket the result stays 0.
    if (socket != nullptr) QbSetReal(result, socket->SetTimeouts(QbGetInt32(args, 1), QbGetInt32(args, 2)));
}

// The meaning of the second argument depends on the first: a time, a flag or a socket id. Cases 0
// to 3 leave the result at 0, even when the socket id matches nothing.
void F_NetworkSetConfig(ZR_BUILTIN_ARGS) {
    QbSetReal(result, 0);
    const int32_t parameter = QbGetInt32(args, 0);
    switch (parameter) {
    case 0:
        g_NetworkConfig.connect_timeout_ms = QbGetInt32(args, 1);
        return;
    case 1:
        g_NetworkConfig.nonblocking_connect = QbGetBool(args, 1);
        return;
    case 2:
    case 3: {
        const NetworkSlot* slot = Network_Slot(QbGetInt32(args, 1));
        if (slot != nullptr && slot->in_use && slot->socket != nullptr)
            slot->socket->reliable_udp = parameter == 2;
        return;
    }
    case 4: {
        const NetworkSlot* slot = Network_Slot(QbGetInt32(args, 1));
        if (slot == nullptr || !slot->in_use || slot->socket == nullptr || slot->socket->handle == kNoHandle)
            return;
        // Lingering on with a time of zero makes closing a TCP socket drop unsent data and reset
        // the connection instead of shutting it down in order.
        const linger reset{1, 0};
        const int r = setsockopt(slot->socket->handle, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        if (r != 0)
            g_DebugConsole->Output("Error (0x%08x): Could not set socket option\n",
                                   unsigned(Network_LastError()));
        // Passes on setsockopt's own result: 0 on success, -1 on failure.
        QbSetReal(result, r);
        return;
    }
    default:
        Report("network_set_config : unknown parameter");
        QbSetReal(result, -1);
    }
}

// The rows are pasted in as text, so they can name the functions of this unnamed namespace, and
// they must come after those functions.
const BuiltinRow kNetworkBuiltinRows[] = {
#include "engine/io/net/network_builtin_table.inc"
};

} // namespace

// Computed from the array, so it follows the table when rows are added or removed.
const size_t kNetworkBuiltinRowCount = sizeof kNetworkBuiltinRows / sizeof kNetworkBuiltinRows[0];

void InitNetworkFunctions() {
    // Clears out existing slots before the limits are read again, so no socket from an earlier run
    // carries over. The limits come from options_ini, which has to be loaded by then to have an
    // effect.
    Network_Shutdown();
    Network_ReadLimits(g_GameData.options_ini.get());
    Builtins_RegisterRows(kNetworkBuiltinRows, kNetworkBuiltinRowCount);
}
