// The debugger's side of the wire without the test framework, for the tests
// and the benchmarks: little-endian request bytes, requests {0xBE11C0DE, 44,
// size, command, payload}, and compiled expressions (watches, breakpoint
// conditions) built from assembler source as the debugger compiles them:
// the code, its variable and function places and its string constants.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/debug/debugger/debug_commands.h"
#include "engine/debug/debugger/debug_wire.h"
#include "engine/io/net/net_socket.h"
#include "tools/zalasm/zalasm.h"

namespace debug_test {

using Bytes = std::vector<uint8_t>;

struct Packet {
    Bytes bytes;
    Packet& U32(uint32_t v) { return Put(&v, 4); }
    Packet& S32(int32_t v) { return Put(&v, 4); }
    Packet& U64(uint64_t v) { return Put(&v, 8); }
    Packet& F64(double v) { return Put(&v, 8); }
    Packet& Put(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
        return *this;
    }
};

// A socket connected to the port on 127.0.0.1 with small sends going out at
// once (not held for the previous one's acknowledgement), or -1.
inline int ConnectLoopback(int32_t port) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return s;
    close(s);
    return -1;
}

// A request of a command with its payload; the third word is the size.
inline Bytes Request(uint32_t command, const Bytes& payload = {}) {
    Packet p;
    p.U32(kDebugMagic).U32(kDebugRequestMarker).U32(uint32_t(16 + payload.size())).U32(command);
    p.bytes.insert(p.bytes.end(), payload.begin(), payload.end());
    return p.bytes;
}

// The login a client sends after the greeting (the identification words,
// the length 16 and a word the server does not read).
inline Bytes Identification(uint32_t word1 = kClientWord1) {
    return Packet().U32(word1).U32(kClientWord2).U32(16).U32(0).bytes;
}

inline Packet& ByteList(Packet& p, const std::string& text) {
    p.U32(uint32_t(text.size() + 1));
    return p.Put(text.c_str(), text.size() + 1);
}

// The compiled expression of assembler source; scopes of the variable
// places: 0 global, 1 instance (the default), 2 local, 3 any. Empty, with
// the error, when the source does not assemble.
inline Bytes AssembleExpression(const std::string& source, const std::map<std::string, int32_t>& scopes,
                                std::string* error) {
    zalasm::Program program;
    zalasm::Error failure;
    if (!zalasm::Assemble(source, &program, &failure)) {
        *error = zalasm::Describe(failure);
        return {};
    }
    // String constants are numbered from 0 in order of use.
    for (size_t i = 0; i < program.strings.size(); ++i)
        program.words[program.strings[i].word + 1] = uint32_t(i);
    Packet p;
    ByteList(p, source);
    p.U32(uint32_t(program.words.size() * 4)).Put(program.words.data(), program.words.size() * 4);
    p.U32(uint32_t(program.variables.size()));
    for (const zalasm::Reference& v : program.variables) {
        ByteList(p, v.name).U32(1);
        const auto scope = scopes.find(v.name);
        p.S32(scope != scopes.end() ? scope->second : 1).U32(v.word * 4);
    }
    p.U32(uint32_t(program.functions.size()));
    for (const zalasm::Reference& f : program.functions)
        ByteList(p, f.name).U32(1).U32(f.word * 4);
    p.U32(uint32_t(program.strings.size()));
    for (const zalasm::StringConstant& s : program.strings)
        ByteList(p, s.text);
    p.U32(uint32_t(program.strings.size()));
    for (const zalasm::StringConstant& s : program.strings)
        p.U32((s.word + 1) * 4);
    return p.bytes;
}

// Watches that hold their evaluation: a loop that never ends, and a loop of
// `turns` calls of string_repeat (12 instructions a turn) whose value is
// the number of turns.
constexpr char kEndlessLoop[] = "top: b top\n";
inline std::string RepeatLoop(int32_t turns) {
    return "push.e 0\n"
           "top: push.i 1000\nconv.i.v\npush.s \"abcdefgh\"\nconv.s.v\ncall.i string_repeat 2\npopz.v\n"
           "push.e 1\nadd.i.i\ndup.i 0\npush.i " +
           std::to_string(turns) + "\nset.i.i lt\nbt top\nconv.i.v\n";
}

// A watch request: u32 n, then per watch its tag and compiled expression.
inline Bytes WatchRequest(const std::vector<std::pair<uint32_t, Bytes>>& watches) {
    Packet p;
    p.U32(uint32_t(watches.size()));
    for (const auto& [tag, expression] : watches)
        p.U32(tag).Put(expression.data(), expression.size());
    return Request(kDebugCmdWatches, p.bytes);
}

// Whole replies ({magic, total size, ...}) as they arrive on a client's
// connection.
class ReplyStream {
  public:
    explicit ReplyStream(int client) : m_client(client) {}
    // Takes what has arrived, without waiting; false when a reply announces
    // fewer than 8 bytes (the stream cannot be split any further).
    bool Read() {
        uint8_t chunk[1 << 16];
        for (ssize_t got; (got = recv(m_client, chunk, sizeof chunk, MSG_DONTWAIT)) > 0;) {
            m_stream.insert(m_stream.end(), chunk, chunk + got);
            arrived += size_t(got);
        }
        bool whole = true;
        size_t at = 0;
        for (uint32_t size = 0; m_stream.size() - at >= 8;) {
            std::memcpy(&size, m_stream.data() + at + 4, 4);
            if (size < 8) {
                whole = false;
                break;
            }
            if (m_stream.size() - at < size) break;
            replies.emplace_back(m_stream.begin() + ptrdiff_t(at), m_stream.begin() + ptrdiff_t(at + size));
            at += size;
            largest = std::max(largest, size_t(size));
            received += size;
        }
        m_stream.erase(m_stream.begin(), m_stream.begin() + ptrdiff_t(at));
        return whole;
    }
    std::vector<Bytes> replies;
    size_t arrived = 0;  // bytes read
    size_t received = 0; // bytes of whole replies
    size_t largest = 0;  // the largest reply's size

  private:
    int m_client;
    Bytes m_stream;
};

} // namespace debug_test
