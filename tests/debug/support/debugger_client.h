// The debugger's side of the connection for the tests: a blocking-free TCP
// client on 127.0.0.1 that logs in with the engine's handshake, sends
// requests (debugger_packets.h) and reads replies while
// the engine runs frames (the debug server is served once per frame), and a
// game run with the debug server opened on a free loopback port.
#pragma once

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/debug/debugger/debug_server.h"
#include "engine/debug/debugger/debug_wire.h"
#include "engine/io/net/net_socket.h"
#include "tests/debug/support/debugger_packets.h"
#include "tests/io/support/io_game.h"

namespace debug_test {

// Reads fields of a reply in order; a read past the end fails the test.
class ReplyReader {
  public:
    explicit ReplyReader(Bytes bytes) : m_bytes(std::move(bytes)) {}
    template <typename T> T Get() {
        T v{};
        if (m_at + sizeof v > m_bytes.size()) {
            ADD_FAILURE() << "reply ends at " << m_bytes.size();
            return v;
        }
        std::memcpy(&v, m_bytes.data() + m_at, sizeof v);
        m_at += sizeof v;
        return v;
    }
    uint32_t U32() { return Get<uint32_t>(); }
    int32_t S32() { return Get<int32_t>(); }
    uint64_t U64() { return Get<uint64_t>(); }
    float F32() { return Get<float>(); }
    double F64() { return Get<double>(); }
    uint16_t U16() { return Get<uint16_t>(); }
    std::string String() {
        const uint32_t n = U32();
        if (n == 0 || m_at + n > m_bytes.size()) {
            ADD_FAILURE() << "bad string length " << n;
            return {};
        }
        std::string s(reinterpret_cast<const char*>(m_bytes.data() + m_at), n - 1);
        EXPECT_EQ(m_bytes[m_at + n - 1], 0);
        m_at += n;
        return s;
    }
    // A value of the wire: the kind (low 24 bits of the kind word) and the
    // payload its kind carries.
    struct WireValue {
        uint32_t kind = 0;
        double number = 0;      // number, bool
        int64_t integer = 0;    // int32, int64
        std::string text;       // string
        uint64_t reference = 0; // array, pointer, object
    };
    WireValue Value() {
        WireValue v;
        v.kind = U32() & 0xFFFFFF;
        switch (v.kind) {
        case 0:
        case 13:
            v.number = F64();
            break;
        case 1:
            v.text = String();
            break;
        case 2:
        case 3:
        case 6:
            v.reference = U64();
            break;
        case 7:
            v.integer = S32();
            break;
        case 10:
            v.integer = int64_t(U64());
            break;
        default:
            break;
        }
        return v;
    }
    size_t Left() const { return m_bytes.size() - m_at; }
    const Bytes& All() const { return m_bytes; }

  private:
    Bytes m_bytes;
    size_t m_at = 0;
};

// A game run with the debug server open and a client socket.
class DebuggerRun : public io_test::GameRun {
  protected:
    // Starts a game of one room with one watcher instance, opens the debug
    // server and connects; Login performs the handshake.
    void StartDebugged(int32_t major_version = 2, std::vector<datapack::ObjectEvent> events = {}) {
        game.header.major_version = major_version;
        StartWithWatcher(std::move(events));
        port = Debug_OpenServer(0);
        ASSERT_GT(port, 0);
        Connect();
    }
    // Opens the debug server on the started game, connects and logs in.
    void ServeAndLogin() {
        port = Debug_OpenServer(0);
        ASSERT_GT(port, 0);
        Connect();
        Login();
    }
    void TearDown() override {
        if (client >= 0) close(client);
        GameRun::TearDown();
    }

    void Connect() {
        client = ConnectLoopback(port);
        ASSERT_GE(client, 0);
    }

    void Send(const Bytes& bytes) {
        ASSERT_EQ(send(client, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
    }

    // Runs frames until n bytes have arrived (or a second has passed, or the
    // peer closed); what arrived.
    Bytes Receive(size_t n) {
        Bytes got;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (got.size() < n && std::chrono::steady_clock::now() < deadline) {
            Frames(1);
            uint8_t chunk[65536];
            const ssize_t r = recv(client, chunk, std::min(sizeof chunk, n - got.size()), MSG_DONTWAIT);
            if (r == 0) {
                closed = true;
                break;
            }
            if (r > 0)
                got.insert(got.end(), chunk, chunk + r);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return got;
    }

    // Bytes that arrive within a few frames (expected: none).
    Bytes Quiet(int frames = 5) {
        Bytes got;
        for (int i = 0; i < frames; ++i) {
            Frames(1);
            uint8_t chunk[4096];
            const ssize_t r = recv(client, chunk, sizeof chunk, MSG_DONTWAIT);
            if (r == 0) closed = true;
            if (r > 0) got.insert(got.end(), chunk, chunk + r);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return got;
    }

    void Login(uint32_t word1 = kClientWord1) {
        const Bytes greeting = Receive(kGreetingSize);
        ASSERT_EQ(greeting.size(), kGreetingSize);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(greeting.data())), std::string(kGreeting));
        Send(Identification(word1));
        if (word1 != kClientWord1) return;
        ReplyReader reply(Receive(kReplySize));
        EXPECT_EQ(reply.U32(), kServerWord1);
        EXPECT_EQ(reply.U32(), kServerWord2);
        EXPECT_EQ(reply.U32(), 12u);
    }

    // Sends a request and reads one whole reply ({magic, size, ...}).
    ReplyReader Ask(const Bytes& request) {
        Send(request);
        Bytes head = Receive(8);
        EXPECT_EQ(head.size(), 8u);
        if (head.size() < 8) return ReplyReader(head);
        uint32_t size = 0;
        std::memcpy(&size, head.data() + 4, 4);
        EXPECT_GE(size, 8u);
        const Bytes rest = Receive(size - 8);
        head.insert(head.end(), rest.begin(), rest.end());
        EXPECT_EQ(head.size(), size);
        return ReplyReader(head);
    }

    int32_t port = -1;
    int client = -1;
    bool closed = false;
    io_test::Recorder recorder;
};

} // namespace debug_test
