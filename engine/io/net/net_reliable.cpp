/*
 * Adds acknowledgements, resending and duplicate removal to datagrams sent through
 * qbSocket::SendTo. Outgoing sequenced datagrams get a number and a checksum and stay in a pending
 * list until the receiver names their number. Incoming ones are checked, compared with the numbers
 * lately heard from that sender, and queued for acknowledgement. Acknowledgements are sequenced
 * datagrams too, so they are kept, resent and acknowledged in the same way. Rely_Tick has to run
 * regularly, since it sends the acknowledgements that are due and repeats what went unanswered.
 */
#include "engine/io/net/net_reliable.h"

#include <array>
#include <cstring>
#include <list>
#include <unordered_map>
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
// Three words: the checksum at 0, the type at 4 and the sequence number at 8. Unsequenced
// datagrams lack the last one and have 8 bytes.
constexpr size_t kRelyHeaderSize = 12;
// Keeps ring positions from 0 to 254, which fit the uint8_t tail and head.
constexpr size_t kRelyRingSize = 255;
constexpr int64_t kAckInterval = 1000000;    // microseconds
constexpr int64_t kResendInterval = 3000000; // microseconds

// A sender as one receiving socket sees it.
struct PeerKey {
    std::string ip;
    int32_t port = 0;
    bool operator==(const PeerKey& other) const { return port == other.port && ip == other.ip; }
};
struct PeerKeyHash {
    size_t operator()(const PeerKey& key) const {
        return std::hash<std::string>()(key.ip) * 31 + size_t(key.port);
    }
};

struct RelyPeer {
    PeerKey key;
    // Numbers received lately, including those already acknowledged, for finding duplicates. Empty
    // slots hold 0, so 0 reads as already received; s_sequence starts at 1.
    std::array<uint32_t, kRelyRingSize> ring{};
    // Slots from tail up to, but not including, head still await acknowledgement; equal values
    // mean none do.
    uint8_t tail = 0;
    uint8_t head = 0;
    int64_t last_ack = 0;
};

// The senders of one socket, the most recently heard first.
struct SocketPeers {
    std::list<RelyPeer> recent;
    // Points into recent; list iterators stay valid when other nodes come and go or a node is
    // moved.
    std::unordered_map<PeerKey, std::list<RelyPeer>::iterator, PeerKeyHash> index;
};

struct RelyPending {
    uint32_t seq = 0;
    std::vector<uint8_t> datagram;
    std::string ip; // dotted, as the acknowledgement's sender is seen
    int32_t port = 0;
    int32_t socket = -1;
    int64_t last_send = 0;
    int64_t resends = 0;
};

uint32_t s_sequence = 1;
std::unordered_map<int32_t, SocketPeers> s_peers; // by receiving socket
// New and resent datagrams go to the end, so Rely_Tick needs to look only at the front for the one
// that has waited longest.
std::list<RelyPending> s_pending;                 // in sending order
// Finds a pending datagram by its number; it must gain and lose entries together with s_pending.
std::unordered_map<uint32_t, std::list<RelyPending>::iterator> s_pendingBySeq;
int64_t s_givenUp = 0; // pending datagrams given up for room since the last tick

int64_t RawSend(int32_t socket, const std::string& host, int32_t port, const std::vector<uint8_t>& datagram) {
    qbSocket* s = Network_SocketOf(socket);
    return s != nullptr ? s->SendTo(host.c_str(), port, datagram.data(), datagram.size(), false) : -1;
}

void ErasePending(std::list<RelyPending>::iterator it) {
    // The index entry goes first, because the number is read from the node that the next line
    // frees.
    s_pendingBySeq.erase(it->seq);
    s_pending.erase(it);
}

// A datagram of the type with the next sequence number and the payload,
// sent and kept for resending; the raw send's result.
int64_t SendSequenced(uint8_t type, int32_t socket, const std::string& host, int32_t port,
                      const uint8_t* bytes, size_t count) {
    RelyPending pending;
    pending.seq = s_sequence++;
    pending.datagram.resize(kRelyHeaderSize + count);
    uint8_t* d = pending.datagram.data();
    Network_WriteWord(d + 4, type);
    Network_WriteWord(d + 8, pending.seq);
    if (count > 0) memcpy(d + kRelyHeaderSize, bytes, count);
    // Written last, as it covers everything after itself: a payload of 5 bytes makes 17 in all,
    // with 13 under the checksum.
    Network_WriteWord(d, CRC32_Buffer(d + 4, int32_t(pending.datagram.size() - 4)));
    // The datagram is kept below even when this send fails, so the tick tries it once more.
    const int64_t r = RawSend(socket, host, port, pending.datagram);
    // The acknowledgement comes from the address, not from the name.
    sockaddr_in address{};
    pending.ip = Network_ResolveAddress(host.c_str(), port, &address) ? Network_AddressText(address) : host;
    pending.port = port;
    pending.socket = socket;
    pending.last_send = Timing_Time();
    // Makes room by dropping the datagrams at the front. The new one is added whatever the limit,
    // so even a limit of 0 leaves one waiting.
    while (!s_pending.empty() && int64_t(s_pending.size()) >= g_NetworkLimits.rely_pending) {
        ErasePending(s_pending.begin());
        ++s_givenUp;
    }
    s_pending.push_back(std::move(pending));
    s_pendingBySeq[s_pending.back().seq] = std::prev(s_pending.end());
    return r;
}

// Sends all the numbers waiting for this peer in one datagram, one word each. With tail 253 and
// head 1 it takes slots 253, 254 and 0, which makes 12 + 12 = 24 bytes.
void SendAcks(int32_t socket, RelyPeer& peer) {
    // last_ack stays old while nothing waits, so a number arriving after a quiet spell is
    // acknowledged at the next tick.
    if (peer.tail == peer.head) return;
    std::vector<uint8_t> list;
    for (uint8_t i = peer.tail; i != peer.head; i = uint8_t((i + 1) % kRelyRingSize)) {
        uint8_t word[4];
        Network_WriteWord(word, peer.ring[i]);
        list.insert(list.end(), word, word + 4);
    }
    SendSequenced(kRelyAck, socket, peer.key.ip, peer.key.port, list.data(), list.size());
    // The numbers count as acknowledged whatever the send gave, since the datagram itself is now
    // pending.
    peer.tail = peer.head;
    peer.last_ack = Timing_Time();
}

// The peer of the sender, made (forgetting the least recently heard one
// when the socket remembers as many as it may) or moved to the front.
RelyPeer& PeerOf(int32_t socket, const std::string& ip, int32_t port) {
    SocketPeers& peers = s_peers[socket];
    PeerKey key{ip, port};
    const auto found = peers.index.find(key);
    if (found != peers.index.end()) {
        peers.recent.splice(peers.recent.begin(), peers.recent, found->second);
        return peers.recent.front();
    }
    while (!peers.recent.empty() && int64_t(peers.recent.size()) >= g_NetworkLimits.rely_peers) {
        RelyPeer& oldest = peers.recent.back();
        // What the peer is still owed must go out first, because its ring is lost with it.
        SendAcks(socket, oldest);
        // The key lives in the list node, so it has to be used before pop_back.
        peers.index.erase(oldest.key);
        peers.recent.pop_back();
    }
    peers.recent.push_front(RelyPeer{std::move(key), {}, 0, 0, Timing_Time()});
    peers.index[peers.recent.front().key] = peers.recent.begin();
    return peers.recent.front();
}

// Records a received sequence number; true when it is new.
bool Record(int32_t socket, const std::string& ip, int32_t port, uint32_t seq) {
    RelyPeer& peer = PeerOf(socket, ip, port);
    // Searches the whole ring, not just tail to head, so a repeat is caught even after its number
    // was acknowledged.
    for (uint32_t held : peer.ring) {
        if (held == seq) {
            g_DebugConsole->Output("Already received packet %d from %s:%d\n", int(seq), ip.c_str(), port);
            // A repeat is not queued again: the acknowledgement that carries its number is resent
            // on its own if need be.
            return false;
        }
    }
    peer.ring[peer.head] = seq;
    peer.head = uint8_t((peer.head + 1) % kRelyRingSize);
    // True at 254 waiting numbers, for example tail 0 and head 254. One more would make head equal
    // tail, and the full ring would look empty.
    if ((peer.head + kRelyRingSize - peer.tail) % kRelyRingSize == kRelyRingSize - 1) SendAcks(socket, peer);
    return true;
}

} // namespace

// Turns the raw result into a payload count: 17 sent bytes give 5, while 0 to 12 give -4. A
// negative result is passed on, though the datagram stays pending.
int32_t Rely_Send(int32_t socket, const char* host, int32_t port, const uint8_t* bytes, size_t count) {
    const int64_t r = SendSequenced(kRelyData, socket, host != nullptr ? host : "", port, bytes, count);
    if (r < 0) return int32_t(r);
    if (r <= int64_t(kRelyHeaderSize)) return -4;
    return int32_t(r - int64_t(kRelyHeaderSize));
}

// True only when there is a payload for the caller. It points into datagram, so it lasts no longer
// than that buffer; on false the two outputs are left alone.
bool Rely_Receive(int32_t socket, const uint8_t* datagram, size_t count, const std::string& ip, int32_t port,
                  const uint8_t** payload, size_t* payload_size) {
    // Below 8 bytes the type becomes 0xFF, which asks for the 12-byte header and so fails the size
    // test. That also keeps count - 4 from wrapping below.
    const uint8_t type = count >= 8 ? datagram[4] : 0xFF;
    const size_t header = type == kRelyUnsequenced ? 8 : kRelyHeaderSize;
    if (count < header) {
        g_DebugConsole->Output("RELY: malformed packet from %s:%d (unknown type).  discarding!\n", ip.c_str(),
                               port);
        return false;
    }
    if (CRC32_Buffer(datagram + 4, int32_t(count - 4)) != Network_ReadWord(datagram)) {
        g_DebugConsole->Output("RELY: crc on incoming packet from %s:%d does not match, discarding!\n",
                               ip.c_str(), port);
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
        // Acknowledgements are recorded like data, so the other side can stop resending them.
        if (!Record(socket, ip, port, Network_ReadWord(datagram + 8))) return false;
        // A tail shorter than one word is ignored.
        for (size_t at = kRelyHeaderSize; at + 4 <= count; at += 4) {
            const auto found = s_pendingBySeq.find(Network_ReadWord(datagram + at));
            // Normal for a number whose datagram was already acknowledged or given up.
            if (found == s_pendingBySeq.end()) continue;
            const RelyPending& p = *found->second;
            // Sequence numbers are shared by all sockets and receivers, so an entry is cleared
            // only by the address and the socket it was sent to and from. p is dangling after the
            // erase.
            if (p.socket == socket && p.port == port && p.ip == ip) ErasePending(found->second);
        }
        return false;
    default:
        g_DebugConsole->Output("RELY: malformed packet from %s:%d (unknown type).  discarding!\n", ip.c_str(),
                               port);
        return false;
    }
}

void Rely_Tick() {
    const int64_t now = Timing_Time();
    // SendAcks adds to s_pending but not to s_peers, so this walk stays valid.
    for (auto& [socket, peers] : s_peers)
        for (RelyPeer& peer : peers.recent)
            if (now - peer.last_ack > kAckInterval) SendAcks(socket, peer);
    if (s_givenUp > 0) {
        g_DebugConsole->Output("RELY: %lld unacknowledged packets given up, more than %lld were waiting\n",
                               (long long)s_givenUp, (long long)g_NetworkLimits.rely_pending);
        s_givenUp = 0;
    }
    // Entries given up or failing to send are removed and the loop goes on, but it stops after one
    // successful resend, so a tick repeats at most one datagram.
    while (!s_pending.empty() && now - s_pending.front().last_send > kResendInterval) {
        const auto oldest = s_pending.begin();
        // With a limit of 3, a datagram goes out once and is repeated three times; when it falls
        // due again it is dropped.
        if (oldest->resends >= g_NetworkLimits.rely_resends) {
            g_DebugConsole->Output("RELY: packet %u to %s:%d given up after %lld resends\n", oldest->seq,
                                   oldest->ip.c_str(), oldest->port, (long long)oldest->resends);
            ErasePending(oldest);
            continue;
        }
        if (RawSend(oldest->socket, oldest->ip, oldest->port, oldest->datagram) < 0) {
            ErasePending(oldest);
            continue;
        }
        ++oldest->resends;
        oldest->last_send = now;
        // Moving it to the end keeps the list in sending order after last_send changed.
        s_pending.splice(s_pending.end(), s_pending, oldest);
        break;
    }
}

void Rely_Reset() {
    s_sequence = 1;
    s_peers.clear();
    s_pending.clear();
    s_pendingBySeq.clear();
    s_givenUp = 0;
}

// Drops what one socket remembers and has pending; acknowledgements still owed to its peers are
// not sent.
void Rely_ForgetSocket(int32_t socket) {
    s_peers.erase(socket);
    for (auto it = s_pending.begin(); it != s_pending.end();) {
        // Taken before the erase, which makes it invalid.
        const auto next = std::next(it);
        if (it->socket == socket) ErasePending(it);
        it = next;
    }
}

size_t Rely_PeerCount(int32_t socket) {
    // Uses find because the [] operator would make an entry for an unknown socket.
    const auto found = s_peers.find(socket);
    return found != s_peers.end() ? found->second.recent.size() : 0;
}

// The numbers come in sending order and include pending acknowledgements.
std::vector<uint32_t> Rely_PendingSequences() {
    std::vector<uint32_t> out;
    for (const RelyPending& p : s_pending)
        out.push_back(p.seq);
    return out;
}
