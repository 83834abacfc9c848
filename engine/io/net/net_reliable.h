// Reliable datagrams for UDP sockets that switch them on: every packet sent
// with network_send_udp carries a CRC-32, a type and a sequence number and is
// sent again every 3 seconds until the receiver acknowledges it; received
// datagrams are checked, freed of duplicates and acknowledged once a second.
//
// Bounds (g_NetworkLimits): each socket remembers at most rely_peers senders
// (the least recently heard is forgotten first, its waiting numbers
// acknowledged); at most rely_pending datagrams wait for acknowledgement
// (the oldest is given up first); a datagram is sent again at most
// rely_resends times. An acknowledgement cancels only a datagram with its
// sequence number that the acknowledging socket's peer was sent, from the
// socket that received it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Sends the bytes from the socket to host:port as one data datagram, kept
// for resending until acknowledged. The payload bytes sent, -4 when no more
// than the header went out, or the raw send's negative code.
int32_t Rely_Send(int32_t socket, const char* host, int32_t port, const uint8_t* bytes, size_t count);
// Checks one received datagram; true with the payload to deliver (a range
// of the datagram), false when it carries nothing for the game.
bool Rely_Receive(int32_t socket, const uint8_t* datagram, size_t count, const std::string& ip, int32_t port,
                  const uint8_t** payload, size_t* payload_size);
// Once per step after the slots: acknowledgements due, then at most one
// resend.
void Rely_Tick();
// Forgets every peer and pending datagram; the sequence starts at 1 again.
void Rely_Reset();
// Forgets the peers and pending datagrams of a socket that is destroyed.
void Rely_ForgetSocket(int32_t socket);
// Senders remembered for the socket.
size_t Rely_PeerCount(int32_t socket);
// The sequence numbers of the datagrams sent and not yet acknowledged, oldest
// first.
std::vector<uint32_t> Rely_PendingSequences();
