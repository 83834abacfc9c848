// WebSocket connections (kind 6): the HTTP upgrade on both sides, binary
// frames (masked from client to server) around every payload, and the frame
// decoder with its reassembly of split frames and fragmented messages.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/system/console.h"
#include "engine/core/system/timing.h"
#include "engine/core/text/base64.h"
#include "engine/core/text/sha1.h"
#include "engine/io/net/net_server.h"
#include "engine/io/net/net_slots.h"
#include "engine/io/net/net_socket.h"
#include "engine/runner/base/command_line.h"

namespace {

// Turns an HTTP connection into a WebSocket one from either end, then packs and unpacks the frames
// that travel over it. ReadLayout finds where a frame's parts lie and Unmask lifts out the
// payload, for both NextWebSocketFrame and Network_UnwrapFrame; SendFrame builds what goes out.
// Whether a socket has an owning server decides its role: without one it is the client and masks
// what it sends. Pieces of a split message wait in the socket's fragments between calls, so frames
// must be decoded in arrival order.
constexpr char kWebSocketGuid[] = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
// The high bit marks the last frame of a message and the low four bits hold the opcode: 0x82 is
// final plus opcode 2, and 0x8A below is final plus opcode 10.
constexpr uint8_t kBinaryFrame = 0x82;
constexpr uint8_t kPongFrame = 0x8A;
constexpr size_t kRequestDumpLimit = 64; // bytes of a refused upgrade request shown on the console

// Where one frame's parts lie in a block.
struct FrameLayout {
    // Final bit and opcode together, split apart by NextWebSocketFrame.
    uint8_t first = 0;
    bool masked = false;
    uint8_t mask[4] = {};
    // Offset from the first byte of the frame, so payload_at + length is the size of the whole
    // frame.
    size_t payload_at = 0;
    // Kept at 64 bits because the longest wire form carries eight length bytes.
    uint64_t length = 0;
};

// kIncomplete can turn into kComplete once more bytes arrive; kTooLarge can't, so callers must not
// wait on it.
enum class Layout { kComplete, kIncomplete, kTooLarge };

// Fills f as far as the bytes reach; payload_at counts only when the result is kComplete. Example:
// 82 FE 01 2C is a masked frame whose 7-bit length is 126, so the next two bytes give 0x012C =
// 300. The mask sits at 4 to 7, payload_at is 8 and the frame takes 308 bytes.
Layout ReadLayout(const uint8_t* at, size_t left, FrameLayout* f) {
    if (left < 2) return Layout::kIncomplete;
    f->first = at[0];
    f->masked = (at[1] & 0x80) != 0;
    f->length = at[1] & 0x7F;
    size_t pos = 2;
    if (f->length == 126 || f->length == 127) {
        const size_t bytes = f->length == 126 ? 2 : 8;
        if (left < pos + bytes) return Layout::kIncomplete;
        // The marker value 126 or 127 is not a length, so it is cleared before the real one is
        // shifted in, high byte first.
        f->length = 0;
        for (size_t i = 0; i < bytes; ++i)
            f->length = f->length << 8 | at[pos + i];
        pos += bytes;
    }
    // Tested before the mask and payload are looked at, so an oversized frame is refused from its
    // header alone. f->length is already set, which lets the caller print it.
    if (f->length > kMaxPacketSize) return Layout::kTooLarge;
    if (f->masked) {
        if (left < pos + 4) return Layout::kIncomplete;
        memcpy(f->mask, at + pos, 4);
        pos += 4;
    }
    f->payload_at = pos;
    // The earlier checks ensure left >= pos, so the subtraction can't wrap; pos + length is not
    // formed here.
    return left - pos < f->length ? Layout::kIncomplete : Layout::kComplete;
}

// Needs a layout that ReadLayout called complete, since it copies length bytes without checking
// them against the block. The mask index counts from the payload's first byte, not the frame's.
void Unmask(const FrameLayout& f, const uint8_t* at, std::vector<uint8_t>* out) {
    out->assign(at + f.payload_at, at + f.payload_at + f.length);
    if (f.masked)
        for (size_t i = 0; i < out->size(); ++i)
            (*out)[i] ^= f.mask[i % 4];
}

// One frame: the first byte, the length form, the mask on the client side
// (a socket without an owning server), then the optional frame header and
// the bytes.
int64_t SendFrame(qbSocket& socket, uint8_t first, const void* bytes, size_t count, bool framed) {
    // The wire length covers the engine's own header too, because to WebSocket that header is just
    // payload.
    const uint64_t length = count + (framed ? kFrameHeaderSize : 0);
    const bool client = socket.owner == nullptr;
    std::vector<uint8_t> frame{first};
    const uint8_t mask_bit = client ? 0x80 : 0;
    // Values 126 and 127 in the 7-bit field announce a longer form, so the short form ends at 125.
    // A length of 300 is written as 126, 01, 2C.
    if (length <= 125) {
        frame.push_back(uint8_t(length) | mask_bit);
    } else if (length < 65536) {
        frame.push_back(126 | mask_bit);
        frame.push_back(uint8_t(length >> 8));
        frame.push_back(uint8_t(length));
    } else {
        frame.push_back(127 | mask_bit);
        for (int shift = 56; shift >= 0; shift -= 8)
            frame.push_back(uint8_t(length >> shift));
    }
    uint8_t mask[4] = {};
    if (client) {
        Network_WriteWord(mask, uint32_t(Timing_Time()));
        frame.insert(frame.end(), mask, mask + 4);
    }
    // Taken after the mask bytes and before the engine header: the header gets masked, the mask
    // itself must not be.
    const size_t payload_at = frame.size();
    if (framed) {
        uint8_t header[kFrameHeaderSize];
        Network_WriteWord(header, kFrameMagic);
        Network_WriteWord(header + 4, kFrameHeaderSize);
        Network_WriteWord(header + 8, uint32_t(count));
        frame.insert(frame.end(), header, header + kFrameHeaderSize);
    }
    const auto* data = static_cast<const uint8_t*>(bytes);
    frame.insert(frame.end(), data, data + count);
    if (client)
        for (size_t i = payload_at; i < frame.size(); ++i)
            frame[i] ^= mask[(i - payload_at) % 4];
    // Header and payload leave in a single Send call, so no other write can be queued between them
    // here.
    return socket.Send(frame.data(), frame.size());
}

// Hashes the key text exactly as the client sent it, followed by the GUID, and encodes the 20 raw
// digest bytes rather than their hex form. Decoding the key first would give an answer the client
// rejects.
std::string AcceptKey(const std::string& key) {
    SHA1Context context;
    SHA1_Reset(&context);
    const std::string text = key + kWebSocketGuid;
    SHA1_Input(&context, text.data(), text.size());
    SHA1_Result(&context);
    uint8_t digest[20];
    SHA1_Digest(&context, digest);
    return Base64_Encode(digest, sizeof digest);
}

} // namespace

// The 16 key bytes are two clock readings of eight bytes each, lowest byte first, sent as Base64.
// The blank line at the end closes the request header.
void qbSocket::SendUpgradeRequest() {
    uint8_t nonce[16];
    for (int half = 0; half < 2; ++half) {
        const uint64_t now = uint64_t(Timing_Time());
        for (int i = 0; i < 8; ++i)
            nonce[half * 8 + i] = uint8_t(now >> (8 * i));
    }
    const std::string request =
        "GET / HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " +
        Base64_Encode(nonce, sizeof nonce) + "\r\nSec-WebSocket-Version: 13\r\n\r\n";
    Send(request.data(), request.size());
}

// Returns 0 on failure, 1 when the upgrade was accepted, and 2 when a message that came along with
// the answer also passed HandshakeStep1, so the caller need not wait for that message again.
int32_t qbSocket::ReadUpgradeResponse(int32_t timeout_ms, bool engine_handshake) {
    // Copied before the read because the socket may be gone when ReadSync returns; the check after
    // it uses only these locals, and no member is touched until it passes.
    const int32_t my_id = id;
    const uint64_t my_serial = serial;
    const int32_t saved = handshake_state;
    handshake_state = 4; // the answer is HTTP text, not frames
    const int32_t got = ReadSync(timeout_ms, 65536);
    if (!Network_SocketLive(my_id, my_serial)) return 0;
    handshake_state = saved;
    // A negative read result becomes an empty view instead of a huge size.
    const std::string_view answer(reinterpret_cast<const char*>(receive.data()), size_t(std::max(got, 0)));
    if (got < 12 || answer.substr(0, 12) != "HTTP/1.1 101") {
        Close();
        return 0;
    }
    const size_t end = answer.find("\r\n\r\n");
    if (end == std::string_view::npos || end + 4 == answer.size()) return 1;
    // Frames the server sent right after its answer.
    const std::vector<uint8_t> rest(answer.begin() + std::ptrdiff_t(end + 4), answer.end());
    int32_t result = 1;
    bool first = true;
    WebSocketMessages(rest.data(), rest.size(), [&](const uint8_t* message, size_t size) {
        // Without the engine handshake, messages go straight on as data. With it, the first one is
        // offered to HandshakeStep1.
        if (!engine_handshake) {
            ProcessReceived(message, size);
        } else if (first) {
            first = false;
            if (HandshakeStep1(0, message, size)) result = 2;
        }
    });
    return result;
}

// The debug dump shows the caller's bytes, before the engine header and the mask are added. With
// framed false the bytes still travel in a WebSocket frame, only without the engine header.
int64_t qbSocket::WriteWebSocketFrame(const void* bytes, size_t count, bool framed) {
    if (g_CommandLine.network_debug) {
        g_DebugConsole->Output("WRI : ");
        g_DebugConsole->Output("%s", Network_HexDump(static_cast<const uint8_t*>(bytes), count).c_str());
    }
    return SendFrame(*this, kBinaryFrame, bytes, count, framed);
}

// Takes one frame off the block. kMessage means message holds a full payload, kSkip that the frame
// is used up but gave none, kNeedMore that the frame isn't all there yet, and kStop that decoding
// of this block ends.
qbSocket::WsStep qbSocket::NextWebSocketFrame(const uint8_t*& at, size_t& left,
                                              std::vector<uint8_t>* message) {
    FrameLayout f;
    const Layout layout = ReadLayout(at, left, &f);
    if (layout == Layout::kTooLarge) {
        g_DebugConsole->Output("Socket(%d): damaged WebSocket frame (%llu bytes), %zu bytes dropped\n", id,
                               (unsigned long long)f.length, left);
        fragments.clear();
        return WsStep::kStop;
    }
    // at and left have not moved, so the caller can keep these bytes and retry with more behind
    // them.
    if (layout == Layout::kIncomplete) return WsStep::kNeedMore;
    std::vector<uint8_t> payload;
    Unmask(f, at, &payload);
    const uint8_t opcode = f.first & 0x0F;
    const bool final = (f.first & 0x80) != 0;
    const size_t frame_size = f.payload_at + size_t(f.length);
    // left is about to shrink, and the unknown opcode message below reports the earlier value.
    const size_t bytes_left = left;
    at += frame_size;
    left -= frame_size;
    switch (opcode) {
    case 0:
    case 1:
    case 2:
        // A message in a single frame. It replaces whatever an unfinished earlier message left in
        // fragments.
        if (final && opcode != 0) {
            message->swap(payload);
            fragments.clear();
            return WsStep::kMessage;
        }
        // A non-zero opcode starts a new message, while opcode 0 continues the one being held.
        if (opcode != 0) fragments.clear();
        // ReadLayout limits one frame only; this limits the sum, or many small fragments could
        // grow without end.
        if (fragments.size() + payload.size() > kMaxPacketSize) {
            g_DebugConsole->Output("Socket(%d): damaged WebSocket message (too long), dropped\n", id);
            fragments.clear();
            left = 0;
            return WsStep::kStop;
        }
        if (!MayHold(payload.size())) return WsStep::kStop;
        fragments.insert(fragments.end(), payload.begin(), payload.end());
        // Example: opcode 2 without the final bit carrying "He" returns kSkip here, then opcode 0
        // with the final bit carrying "llo" yields "Hello".
        if (!final) return WsStep::kSkip;
        message->swap(fragments);
        fragments.clear();
        return WsStep::kMessage;
    case 8:
        // The code is optional and comes high byte first: 03 E8 reads as 1000.
        if (payload.size() >= 2)
            g_DebugConsole->Output("Socket(%d): Connection closed, error code %d.\n", id,
                                   payload[0] << 8 | payload[1]);
        else
            g_DebugConsole->Output("Socket(%d): Connection closed, no error.\n", id);
        // Whatever follows a close frame in the block is discarded.
        left = 0;
        return WsStep::kStop;
    case 9:
        // The pong returns the ping's payload unchanged, so no engine header is added. fragments
        // stays as it is, because a ping may arrive between two parts of a message.
        SendFrame(*this, kPongFrame, payload.data(), payload.size(), false);
        return WsStep::kSkip;
    case 10:
        return WsStep::kSkip;
    default:
        g_DebugConsole->Output("Socket(%d): Unknown WebSocket opcode %d (header is 0x%x, length is %d)\n", id,
                               opcode, f.first, int(bytes_left));
        left = 0;
        return WsStep::kStop;
    }
}

// Reads one whole frame from the start of the receive buffer and leaves its
// payload there; the payload's size, or 0 when no whole frame was read.
int32_t Network_UnwrapFrame(std::vector<uint8_t>& buffer, int32_t got) {
    FrameLayout f;
    // Testing got first also keeps a negative read result from being cast to a large size.
    if (got < 2 || ReadLayout(buffer.data(), size_t(got), &f) != Layout::kComplete) return 0;
    std::vector<uint8_t> payload;
    Unmask(f, buffer.data(), &payload);
    // The payload is never longer than its frame, so it fits. The buffer keeps its size; only the
    // returned count tells how much of it is payload.
    if (!payload.empty()) memmove(buffer.data(), payload.data(), payload.size());
    return int32_t(payload.size());
}

// ---- The server side ---------------------------------------------------------------

void qbServer::HandleUpgradeRequest(qbSocket* client, const uint8_t* bytes, size_t count) {
    const std::string_view request(reinterpret_cast<const char*>(bytes), count);
    const char* problem = nullptr;
    std::string key;
    bool has_key = false, has_connection = false, has_upgrade = false;
    if (count < 4 || request.substr(0, 3) != "GET") {
        problem = "first packet isn't a HTTP request";
    } else {
        size_t at = 0;
        while (at < request.size() && problem == nullptr) {
            size_t end = request.find_first_of("\r\n", at);
            if (end == std::string_view::npos) end = request.size();
            const std::string_view line = request.substr(at, end - at);
            // Steps over CR LF as one line end and over a lone CR or LF as one character.
            at = end +
                 ((end + 1 < request.size() && request[end] == '\r' && request[end + 1] == '\n') ? 2 : 1);
            // The request line "GET / HTTP/1.1" has no colon and is passed over here, as are blank
            // lines.
            const size_t colon = line.find(':');
            if (colon == std::string_view::npos) continue;
            const std::string_view name = line.substr(0, colon);
            // Skips the colon and one space: in "Upgrade: websocket" the colon is at 7 and the
            // value starts at 9. The test keeps substr from throwing when nothing follows the
            // colon.
            const std::string_view value =
                colon + 2 <= line.size() ? line.substr(colon + 2) : std::string_view();
            if (name == "Upgrade") {
                has_upgrade = true;
                if (value.substr(0, 9) != "websocket") problem = "'Upgrade' is not 'websocket'";
            } else if (name == "Connection") {
                has_connection = true;
                // Searched rather than compared, because the header may hold a list such as
                // "keep-alive, Upgrade".
                if (value.find("Upgrade") == std::string_view::npos)
                    problem = "'Connection' does not contain 'Upgrade'";
            } else if (name == "Sec-WebSocket-Key") {
                has_key = true;
                key.assign(value);
            }
        }
        if (problem == nullptr && !has_key) problem = "'Sec-WebSocket-Key' was not sent";
        if (problem == nullptr && !has_connection) problem = "'Connection' was not sent";
        if (problem == nullptr && !has_upgrade) problem = "'Upgrade' was not sent";
    }
    if (problem != nullptr) {
        g_DebugConsole->Output("Socket(%d): WS handshake failed (%s).\n", client->id, problem);
        if (count < 4 || request.substr(0, 3) != "GET") {
            // Enough of the block to see what it was, never all of it.
            std::string dump = "Request data:";
            char cell[8];
            for (size_t i = 0; i < std::min(count, kRequestDumpLimit); ++i) {
                // Text bytes show as characters and others as two hex digits, so "G" followed by
                // 0x01 prints as " G 01".
                if (bytes[i] >= 0x20 && bytes[i] <= 0x7F)
                    snprintf(cell, sizeof cell, " %c", bytes[i]);
                else
                    snprintf(cell, sizeof cell, " %02x", bytes[i]);
                dump += cell;
            }
            if (count > kRequestDumpLimit) dump += " ... (" + std::to_string(count) + " bytes)";
            g_DebugConsole->Output("%s\n", dump.c_str());
        }
        // The server lets go of the client before its slot is freed, and client is not used after
        // that.
        DetachClient(client);
        client->owner = nullptr;
        Network_FreeSocketSlot(client);
        return;
    }
    const std::string answer =
        "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Accept: " +
        AcceptKey(key) + "\r\n\r\n";
    // Still plain HTTP, so it bypasses SendFrame; everything sent to this client afterwards must
    // be framed.
    client->Send(answer.data(), answer.size());
    g_DebugConsole->Output("Socket(%d): WebSocket handshake completed, switching to WS protocol.\n",
                           client->id);
    // A raw server has no engine handshake, so the client counts as connected and the event is
    // raised now. Otherwise the greeting goes out and the client stays in kClientGreeted until it
    // answers.
    if (raw) {
        client->server_state = kClientConnected;
        Network_RaiseClientEvent(1, id, client->id, client->port, client->other_port, client->ip);
    } else {
        client->server_state = kClientGreeted;
        client->WriteWebSocketFrame(kGreeting, kGreetingSize, false);
    }
}
