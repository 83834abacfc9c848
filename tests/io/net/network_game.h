// Sockets and servers in a real engine run on 127.0.0.1: the builtins
// registered by the engine's start-up, the network tick run by the step, and
// the networking events read by a watcher object's Other event 68 through
// async_load. Peers outside the engine are plain system sockets.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/text/crc32.h"
#include "engine/ds/ds_map.h"
#include "engine/ds/ds_services.h"
#include "engine/io/buffers/buffer_table.h"
#include "engine/io/net/net_socket.h"
#include "engine/runner/base/event_numbering.h"
#include "tests/io/support/io_game.h"

namespace net_test {

// One networking event as the game saw it; keys it did not hold are -99 / "-".
struct NetEvent {
    double type = -99, id = -99, socket = -99, port = -99, other_port = -99, succeeded = -99, size = -99;
    std::string ip = "-", data = "-";
    double map = -99;
};

// 127.0.0.1 at the port.
inline sockaddr_in Loopback(int32_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    return a;
}

// A new socket of the kind (SOCK_STREAM or SOCK_DGRAM) bound to 127.0.0.1
// at a port of the system's choice; its port.
inline int32_t BoundSocket(int kind, int* fd) {
    *fd = socket(AF_INET, kind, 0);
    sockaddr_in a = Loopback(0);
    bind(*fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t size = sizeof a;
    getsockname(*fd, reinterpret_cast<sockaddr*>(&a), &size);
    return ntohs(a.sin_port);
}

// A port nobody listens on right now (kind: SOCK_STREAM or SOCK_DGRAM).
inline int32_t FreePort(int kind) {
    int fd = -1;
    const int32_t port = BoundSocket(kind, &fd);
    close(fd);
    return port;
}

// The 12-byte frame header and the payload.
inline std::string Frame(const std::string& payload) {
    std::string out(12, '\0');
    auto* bytes = reinterpret_cast<uint8_t*>(out.data());
    Network_WriteWord(bytes, kFrameMagic);
    Network_WriteWord(bytes + 4, 12);
    Network_WriteWord(bytes + 8, uint32_t(payload.size()));
    return out + payload;
}

// A reliable datagram as a peer would send it: CRC, type, sequence, payload.
inline std::string RelyDatagram(uint8_t type, uint32_t seq, const std::string& payload) {
    std::string d(12, '\0');
    auto* bytes = reinterpret_cast<uint8_t*>(d.data());
    Network_WriteWord(bytes + 4, type);
    Network_WriteWord(bytes + 8, seq);
    d += payload;
    bytes = reinterpret_cast<uint8_t*>(d.data());
    Network_WriteWord(bytes, CRC32_Buffer(bytes + 4, int32_t(d.size() - 4)));
    return d;
}

// A game of one room holding a watcher that records every networking event.
class NetworkGame : public io_test::GameRun {
  protected:
    void TearDown() override {
        for (int fd : m_peers)
            close(fd);
        GameRun::TearDown();
    }

    // Writes "options.ini" beside the game when given, then starts it.
    void StartNet(const std::string& options_ini = "") {
        if (!options_ini.empty()) io_test::WriteFile(Bundle("options.ini"), options_ini);
        const int32_t on_event = Code([this](CInstance*) { events.push_back(Read()); });
        StartWithWatcher({{ev_other, ev_networking, on_event}});
    }

    NetEvent Read() {
        NetEvent e;
        e.map = g_AsyncLoadMap;
        CDS_Map* map = GetDsMap(g_AsyncLoadMap);
        if (map == nullptr) return e;
        auto number = [&](const char* key, double* out) {
            if (const DsMapEntry* entry = map->Find(io_test::Val::Str(key).v)) *out = entry->value.real;
        };
        number("type", &e.type);
        number("id", &e.id);
        number("socket", &e.socket);
        number("port", &e.port);
        number("other_port", &e.other_port);
        number("succeeded", &e.succeeded);
        number("size", &e.size);
        if (const DsMapEntry* entry = map->Find(io_test::Val::Str("ip").v)) {
            const char* t = RValue_GetRefString(&entry->value);
            e.ip = t != nullptr ? t : "";
        }
        if (const DsMapEntry* entry = map->Find(io_test::Val::Str("buffer").v)) {
            IBuffer* b = Buffer_Get(int32_t(entry->value.real));
            buffers_seen.push_back(int32_t(entry->value.real));
            if (b != nullptr) e.data.assign(reinterpret_cast<const char*>(b->Data()), size_t(b->Size()));
        }
        return e;
    }

    // Steps until the game has seen n events or two seconds have passed.
    void StepUntil(size_t n) {
        StepWhile([&] { return events.size() < n; });
        ASSERT_GE(events.size(), n);
    }
    // Steps while the condition holds, at most about two seconds.
    void StepWhile(const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (condition() && std::chrono::steady_clock::now() < deadline) {
            Frames(1);
            if (condition()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    double Buffer(const std::string& bytes) {
        const double id = Call("buffer_create", {N(double(bytes.size())), N(1), N(1)}).Num();
        Buffer_Get(int32_t(id))->WriteBytes(bytes.data(), 1, int64_t(bytes.size()));
        return id;
    }

    // A plain TCP client of the port, non-blocking once connected; a receive
    // buffer size above 0 is set before connecting.
    int Peer(int32_t port, int receive_buffer = 0) {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        m_peers.push_back(fd);
        if (receive_buffer > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
        const sockaddr_in a = Loopback(port);
        EXPECT_EQ(connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0);
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL, 0) | O_NONBLOCK);
        return fd;
    }
    static void Write(int fd, const std::string& bytes) {
        for (size_t sent = 0; sent < bytes.size();) {
            const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            ASSERT_GT(n, 0) << "send failed";
            sent += size_t(n);
        }
    }
    // Reads what the peer has been sent, stepping frames, until n bytes came,
    // the connection ended (*closed set) or about two seconds passed.
    std::string ReadPeer(int fd, size_t n, bool* closed = nullptr) {
        std::string got;
        bool ended = false;
        StepWhile([&] {
            char chunk[65536];
            for (;;) {
                const ssize_t r = recv(fd, chunk, std::min(sizeof chunk, n - got.size()), 0);
                if (r > 0) got.append(chunk, size_t(r));
                if (r == 0 || (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) ended = true;
                if (r <= 0 || got.size() >= n) break;
            }
            return !ended && got.size() < n;
        });
        if (closed != nullptr) *closed = ended;
        return got;
    }
    // The client's side of the engine handshake.
    void Handshake(int fd) {
        ASSERT_EQ(ReadPeer(fd, kGreetingSize), std::string(kGreeting, kGreetingSize));
        std::string identification(kIdentificationSize, '\0');
        auto* bytes = reinterpret_cast<uint8_t*>(identification.data());
        Network_WriteWord(bytes, kClientWord1);
        Network_WriteWord(bytes + 4, kClientWord2);
        Network_WriteWord(bytes + 8, kIdentificationSize);
        Write(fd, identification);
        ASSERT_EQ(ReadPeer(fd, kReplySize).size(), kReplySize);
    }

    std::vector<NetEvent> events;
    std::vector<int32_t> buffers_seen;
    io_test::Recorder recorder;

  private:
    std::vector<int> m_peers;
};

} // namespace net_test
