// The packet splitter on its own: received blocks cut back into the packets
// that were sent, also when the stream splits or joins them, and headers
// that announce impossible sizes dropped without reading past the block.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/io/net/net_slots.h"
#include "engine/io/net/net_socket.h"
#include "tests/io/net/network_game.h"
#include "tests/io/support/io_test_support.h"

namespace {

using net_test::Frame;

// Feeds hand-built byte blocks to a socket's SplitPackets and compares the packets it hands back,
// headers included, with the frames that went in. Frame and LongFrame build the two header forms;
// the long one is 44 bytes, with the header size at offset 4 and the whole size at offset 8, so a
// body of "body" gives 48. Bytes of an unfinished packet wait in the socket's reassembly buffer
// between calls, so the order of blocks matters. A last test covers the hex dump and address
// helpers.
std::string LongFrame(const std::string& body) {
    std::string out(44, 'h');
    Network_WriteWord(reinterpret_cast<uint8_t*>(out.data()), kLongFrameMagic);
    Network_WriteWord(reinterpret_cast<uint8_t*>(out.data()) + 4, 44);
    Network_WriteWord(reinterpret_cast<uint8_t*>(out.data()) + 8, uint32_t(44 + body.size()));
    return out + body;
}

class PacketSplitTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const int32_t id = Network_AllocSlot();
        socket = new qbSocket(kSocketTcp);
        socket->id = id;
        // The slot and the socket must name each other: the socket carries the slot's id and the
        // slot points back at it until TearDown shuts the network down.
        Network_Slot(id)->socket = socket;
    }
    void TearDown() override { Network_Shutdown(); }

    // The packets the splitter yields for the blocks, read one after another.
    std::vector<std::string> Split(const std::vector<std::string>& blocks) {
        std::vector<std::string> packets;
        for (const std::string& block : blocks)
            socket->SplitPackets(reinterpret_cast<const uint8_t*>(block.data()), block.size(),
                                 [&](const uint8_t* p, size_t n) {
                                     // Copies the bytes out during the callback, so the result
                                     // does not depend on how long the splitter's pointer stays
                                     // valid.
                                     packets.emplace_back(reinterpret_cast<const char*>(p), n);
                                 });
        return packets;
    }

    qbSocket* socket = nullptr;
    io_test::Recorder recorder;
};

TEST_F(PacketSplitTest, BlocksAreCutIntoTheSentPackets) {
    const std::string a = Frame("first"), b = Frame("second"), empty = Frame("");
    struct Case {
        const char* what;
        std::vector<std::string> blocks;
        std::vector<std::string> packets;
    };
    // Blocks in one case share the stream state. With "zz" after two header bytes, the first call
    // yields nothing and the second yields all four bytes as one packet.
    const std::vector<Case> cases = {
        {"two in one read", {a + b}, {a, b}},
        {"one split over two reads", {a.substr(0, 14), a.substr(14)}, {a}},
        {"header split, then joined with the next", {b.substr(0, 12), b.substr(12) + a}, {b, a}},
        {"an empty payload", {empty + a}, {empty, a}},
        {"a header cut short waits for its rest", {a.substr(0, 7), a.substr(7)}, {a}},
        {"a header cut after one byte", {a.substr(0, 1), a.substr(1) + b}, {a, b}},
        {"the long form's header cut short",
         {LongFrame("x").substr(0, 6), LongFrame("x").substr(6)},
         {LongFrame("x")}},
        {"fewer than 12 bytes that start no header go whole", {"short"}, {"short"}},
        {"a start that turns out to be no header goes whole",
         {a.substr(0, 2), "zz"},
         {a.substr(0, 2) + "zz"}},
        {"a raw block goes whole", {"no header at all, any size"}, {"no header at all, any size"}},
        {"the long form, header included", {LongFrame("body") + a}, {LongFrame("body"), a}},
    };
    for (const Case& c : cases) {
        // Bytes left waiting by a failed case would otherwise be put in front of the next one.
        socket->reassembly.clear();
        EXPECT_EQ(Split(c.blocks), c.packets) << c.what;
    }
}

TEST_F(PacketSplitTest, ImpossibleSizesAreDroppedWithTheRestOfTheBlock) {
    std::string huge = Frame("x");
    // Overwrites the size at offset 8 with nearly 4 GiB, far more than the block holds.
    Network_WriteWord(reinterpret_cast<uint8_t*>(huge.data()) + 8, 0xFFFFFFF0u);
    std::string short_long = LongFrame("");
    Network_WriteWord(reinterpret_cast<uint8_t*>(short_long.data()) + 8, 10); // shorter than its header
    std::string zero_long = LongFrame("");
    // A size of zero would never move a splitter forward.
    Network_WriteWord(reinterpret_cast<uint8_t*>(zero_long.data()) + 8, 0);
    for (const std::string& damaged : {huge, short_long, zero_long}) {
        // The intact "lost" frame goes too, since a wrong size leaves no way to tell where the
        // next packet starts.
        EXPECT_EQ(Split({Frame("ok") + damaged + Frame("lost")}), std::vector<std::string>{Frame("ok")});
        EXPECT_TRUE(socket->reassembly.empty());
    }
    EXPECT_NE(recorder.Debug().find("damaged packet header"), std::string::npos);
    // The stream goes on with the next block.
    EXPECT_EQ(Split({Frame("next")}), std::vector<std::string>{Frame("next")});
}

TEST(NetworkTextTest, HexDumpRowsAndAddresses) {
    // 18 bytes fill one row of 16 and leave two for a row at offset 0x10, where the unprintable
    // 0x01 shows as a dot.
    const std::string bytes = "ABCDEFGHIJKLMNOP\x01z";
    EXPECT_EQ(
        Network_HexDump(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
        "00000000 ::  41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50\t A B C D E F G H I J K L M N O P\n"
        "00000010 ::  01 7a\t . z\n");
    sockaddr_in address{};
    ASSERT_TRUE(Network_ResolveAddress("localhost", 80, &address));
    EXPECT_EQ(Network_AddressText(address), "127.0.0.1");
    EXPECT_FALSE(Network_ResolveAddress("", 80, &address));
}

} // namespace
