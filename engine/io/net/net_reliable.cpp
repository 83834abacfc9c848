#include "engine/io/net/net_reliable.h"

#include <array>
#include <cstring>
#include <list>
#include <vector>

#include "engine/core/system/console.h"
#include "engine/core/system/timing.h"
#include "engine/core/text/crc32.h"
#include "engine/io/net/net_slots.h"
#include "engine/io/net/net_socket.h"

namespace {

constexpr uint8_t kRelyUnsequenced = 0;
constexpr uint8_t kRelyData = 1;
constexpr uint8_t kRelyAck = 2;
constexpr size_t kRelyHeaderSize = 12;
constexpr size_t kRelyRingSize = 255;
constexpr int64_t kAckInterval = 1000000;    // microseconds
constexpr int64_t kResendInterval = 3000000; // microseconds

struct RelyPeer {
    std::string ip;
    int32_t port = 0;
    int32_t socket = -1;
    std::array<uint32_t, kRelyRingSize> ring{};
    uint8_t tail = 0;
    uint8_t head = 0;
    int64_t last_ack = 0;
};

struct RelyPending {
    uint32_t seq = 0;
    std::vector<uint8_t> datagram;
    std::string ip;
    int32_t port = 0;
    int32_t socket = -1;
    int64_t last_send = 0;
};

uint32_t s_sequence = 1;
std::list<RelyPeer> s_peers;
std::list<RelyPending> s_pending;

int64_t RawSend(int32_t socket, const std::string& host, int32_t port, const std::vector<uint8_t>& datagram) {
    qbSocket* s = Network_SocketOf(socket);
    return s != nullptr ? s->SendTo(host.c_str(), port, datagram.data(), datagram.size(), false) : -1;
}

// A datagram of the type with the next sequence number and the payload,
// sent and kept for resending; the raw send's result.
int64_t SendSequenced(uint8_t type, int32_t socket, const std::string& host, int32_t port, const uint8_t* bytes,
                      size_t count) {
    RelyPending pending;
    pending.seq = s_sequence++;
    pending.datagram.resize(kRelyHeaderSize + count);
    uint8_t* d = pending.datagram.data();
    Network_WriteWord(d + 4, type);
    Network_WriteWord(d + 8, pending.seq);
    if (count > 0) memcpy(d + kRelyHeaderSize, bytes, count);
    Network_WriteWord(d, CRC32_Buffer(d + 4, int32_t(pending.datagram.size() - 4)));
    const int64_t r = RawSend(socket, host, port, pending.datagram);
    pending.ip = host;
    pending.port = port;
    pending.socket = socket;
    pending.last_send = Timing_Time();
    s_pending.push_back(std::move(pending));
    return r;
}

void SendAcks(RelyPeer& peer) {
    if (peer.tail == peer.head) return;
    std::vector<uint8_t> list;
    for (uint8_t i = peer.tail; i != peer.head; i = uint8_t((i + 1) % kRelyRingSize)) {
        uint8_t word[4];
        Network_WriteWord(word, peer.ring[i]);
        list.insert(list.end(), word, word + 4);
    }
    SendSequenced(kRelyAck, peer.socket, peer.ip, peer.port, list.data(), list.size());
    peer.tail = peer.head;
    peer.last_ack = Timing_Time();
}

// Records a received sequence number; true when it is new.
bool Record(int32_t socket, const std::string& ip, int32_t port, uint32_t seq) {
    RelyPeer* peer = nullptr;
    for (RelyPeer& p : s_peers)
        if (p.ip == ip && p.port == port && p.socket == socket) peer = &p;
    if (peer == nullptr) {
        s_peers.push_back(RelyPeer{ip, port, socket, {}, 0, 0, Timing_Time()});
        peer = &s_peers.back();
    }
    for (uint32_t held : peer->ring) {
        if (held == seq) {
            g_DebugConsole->Output("Already received packet %d from %s:%d\n", int(seq), ip.c_str(), port);
            return false;
        }
    }
    peer->ring[peer->head] = seq;
    peer->head = uint8_t((peer->head + 1) % kRelyRingSize);
    if ((peer->head + kRelyRingSize - peer->tail) % kRelyRingSize == kRelyRingSize - 1) SendAcks(*peer);
    return true;
}

} // namespace

int32_t Rely_Send(int32_t socket, const char* host, int32_t port, const uint8_t* bytes, size_t count) {
    const int64_t r = SendSequenced(kRelyData, socket, host != nullptr ? host : "", port, bytes, count);
    if (r < 0) return int32_t(r);
    if (r <= int64_t(kRelyHeaderSize)) return -4;
    return int32_t(r - int64_t(kRelyHeaderSize));
}

bool Rely_Receive(int32_t socket, const uint8_t* datagram, size_t count, const std::string& ip, int32_t port,
                  const uint8_t** payload, size_t* payload_size) {
    const uint8_t type = count >= 8 ? datagram[4] : 0xFF;
    const size_t header = type == kRelyUnsequenced ? 8 : kRelyHeaderSize;
    if (count < header) {
        g_DebugConsole->Output("RELY: malformed packet from %s:%d (unknown type).  discarding!\n", ip.c_str(), port);
        return false;
    }
    if (CRC32_Buffer(datagram + 4, int32_t(count - 4)) != Network_ReadWord(datagram)) {
        g_DebugConsole->Output("RELY: crc on incoming packet from %s:%d does not match, discarding!\n", ip.c_str(),
                               port);
        return false;
    }
    switch (type) {
    case kRelyUnsequenced:
        *payload = datagram + 8;
        *payload_size = count - 8;
        return true;
    case kRelyData:
        if (!Record(socket, ip, port, Network_ReadWord(datagram + 8))) return false;
        *payload = datagram + kRelyHeaderSize;
        *payload_size = count - kRelyHeaderSize;
        return true;
    case kRelyAck:
        if (!Record(socket, ip, port, Network_ReadWord(datagram + 8))) return false;
        for (size_t at = kRelyHeaderSize; at + 4 <= count; at += 4) {
            const uint32_t acked = Network_ReadWord(datagram + at);
            for (auto it = s_pending.begin(); it != s_pending.end(); ++it) {
                if (it->seq == acked) {
                    s_pending.erase(it);
                    break;
                }
            }
        }
        return false;
    default:
        g_DebugConsole->Output("RELY: malformed packet from %s:%d (unknown type).  discarding!\n", ip.c_str(), port);
        return false;
    }
}

void Rely_Tick() {
    const int64_t now = Timing_Time();
    for (RelyPeer& peer : s_peers)
        if (now - peer.last_ack > kAckInterval) SendAcks(peer);
    while (!s_pending.empty() && now - s_pending.front().last_send > kResendInterval) {
        RelyPending entry = std::move(s_pending.front());
        s_pending.pop_front();
        if (RawSend(entry.socket, entry.ip, entry.port, entry.datagram) >= 0) {
            entry.last_send = now;
            s_pending.push_back(std::move(entry));
            break;
        }
    }
}

void Rely_Reset() {
    s_sequence = 1;
    s_peers.clear();
    s_pending.clear();
}

std::vector<uint32_t> Rely_PendingSequences() {
    std::vector<uint32_t> out;
    for (const RelyPending& p : s_pending) out.push_back(p.seq);
    return out;
}
