// Room files: maps merged into block rectangles, boss blocks and hazards,
// instance lines with their options, instances with code and their values,
// the manifest statement that reads them, the generated table of values, and
// the errors, each naming the room file and line.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tools/datapack/link_table.h"
#include "tools/datapack/lint/content_lint.h"
#include "tools/datapack/manifest.h"
#include "tools/datapack/room_file.h"

namespace {

namespace fs = std::filesystem;
using namespace datapack;

// 12 rows of 20 cells: an L of blocks, a boss block and two hazards.
constexpr const char* kRoomText = R"(# a test room
room rmTest
index 1
screens 1 1
speed 60
blocks oBlock
code music
map
  |....................|  0
  |....................|  1
  |....................|  2
  |....................|  3
  |....................|  4
  |....................|  5
  |..B.................|  6
  |....................|  7
  |##..................|  8
  |##.^^...............|  9   # hazards on the floor
  |####################| 10
  |####################| 11
end
instances
  oBounds 0 0
  oPresent 40 152 frame=2 speed=0
  oPresent 72 152 as=rmTest_0 text="Two\nlines" hp=3 ystart+8=x
    script
      !set oChar.spd,5
      Speed shoes!
    end
  oExitControl 8 8 as=rmTest_1 exit 3,2=5,0,2,0 exit 0,3=6,3,3,0
end
)";

// Flattens the parsed statements into strings such as "5: speed 60", the room file's line number
// and then the words joined by single spaces. One comparison of vectors then checks the order, the
// wording and the source line of the whole result together.
std::vector<std::string> Statements(const RoomFile& f) {
    std::vector<std::string> out;
    for (const RoomFileLine& l : f.statements) {
        std::string text;
        for (const std::string& w : l.words)
            text += (text.empty() ? "" : " ") + w;
        out.push_back(std::to_string(l.line) + ": " + text);
    }
    return out;
}

TEST(RoomFileTest, MapAndInstancesBecomeRoomStatements) {
    RoomFile f;
    std::string error;
    ASSERT_TRUE(RoomFile_Parse(kRoomText, "rooms/rmTest.room", &f, &error)) << error;
    EXPECT_EQ(f.name, "rmTest");
    EXPECT_EQ(f.index, 1);
    // Instances in file order first, then the map in reading order: each
    // block the largest rectangle grown right, then down, from the first
    // free '#' cell.
    EXPECT_EQ(Statements(f), (std::vector<std::string>{
                                 "4: size 320 180",
                                 "4: view 0 0 0 320 180 0 0 320 180",
                                 "5: speed 60",
                                 "7: creation_code",
                                 "23: instance oBounds 0 0",
                                 "24: instance oPresent 40 152 frame=2 speed=0",
                                 "25: instance oPresent 72 152 creation_code",
                                 "30: instance oExitControl 8 8 creation_code",
                                 "15: instance oBossBlock 32 96",
                                 "17: instance oBlock 0 128 xs=2 ys=4",
                                 "18: instance oHazard 48 144 layer=Front",
                                 "18: instance oHazard 64 144 layer=Front",
                                 "19: instance oBlock 32 160 xs=18 ys=2",
                             }));
    // Just the two instances with as= carry code. Their values are kept here, while their
    // statements end in a bare "creation_code".
    ASSERT_EQ(f.code_instances.size(), 2u);
    const auto& present = f.code_instances[0].assignments;
    ASSERT_EQ(present.size(), 4u);
    // The quoted value arrives without its quotes and with \n turned into a real line break. The
    // text flag keeps it apart from an unquoted value such as hp's 3, which has the flag off.
    EXPECT_EQ((std::vector<std::string>{present[0].name, present[0].value}),
              (std::vector<std::string>{"text", "Two\nlines"}));
    EXPECT_TRUE(present[0].text);
    EXPECT_EQ((std::vector<std::string>{present[1].name, present[1].value}),
              (std::vector<std::string>{"hp", "3"}));
    EXPECT_FALSE(present[1].text);
    // The name runs up to the '=' and may itself be an expression, so "ystart+8" has to survive
    // whole.
    EXPECT_EQ(present[2].name, "ystart+8");
    EXPECT_EQ(present[3].name, "script");
    // The script block becomes one more assignment after those on the instance line. Its lines
    // lose their indentation and are joined with \r\n, with no line break after the last.
    EXPECT_EQ(present[3].value, "!set oChar.spd,5\r\nSpeed shoes!");
    const auto& exits = f.code_instances[1].assignments;
    // Repeated exits are separate assignments in file order, not one overwriting the other. The
    // '=' inside a record belongs to the value, because a space ends the name "exit".
    ASSERT_EQ(exits.size(), 2u);
    EXPECT_EQ(exits[1].name, "exit");
    EXPECT_EQ(exits[1].value, "0,3=6,3,3,0");

    // A '#' that begins a colour is a word; the background layer's colour
    // is the room's colour too; other '#' words start a comment.
    ASSERT_TRUE(
        RoomFile_Parse("room rmT\nscreens 1 1\nlayer Background background 1000 colour #1d1530 #note\n",
                       "r.room", &f, &error))
        << error;
    // The file writes colours red first and the room statement holds them blue first: #1d1530 has
    // the bytes 1d, 15, 30 and becomes 0x30151d. The same RoomFile is parsed into again, so this
    // also needs the parser to drop the earlier room's statements.
    EXPECT_EQ(Statements(f), (std::vector<std::string>{
                                 "2: size 320 180", "2: view 0 0 0 320 180 0 0 320 180", "3: colour 0x30151d",
                                 "3: layer Background background 1000 colour #1d1530"}));
    // With a backdrop sprite the colour is the room's alone: as the layer's
    // blend it would tint the backdrop.
    ASSERT_TRUE(
        RoomFile_Parse("room rmT\nscreens 1 1\nlayer Background background 1000 colour #1d1530 sprite sBg "
                       "tiled\n",
                       "r.room", &f, &error))
        << error;
    EXPECT_EQ(Statements(f), (std::vector<std::string>{
                                 "2: size 320 180", "2: view 0 0 0 320 180 0 0 320 180", "3: colour 0x30151d",
                                 "3: layer Background background 1000 sprite sBg tiled"}));
}

TEST(RoomFileTest, ErrorsNameTheFileAndLine) {
    struct Case {
        const char* text;
        const char* message;
    };
    const std::string head = "room rmT\nscreens 1 1\nblocks oBlock\nmap\n";
    // Builds n equal map rows with their bars but without the closing "end", so a case can leave
    // that out on purpose.
    auto rows = [](int n, const char* row) {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += std::string("  |") + row + "|\n";
        return out;
    };
    const std::string empty = "....................";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"screens 1 1\n", "r.room:1: a room file starts with \"room NAME\""},
        {"room rmT\nmap\nend\n", "r.room:2: \"screens\" comes before the map"},
        {head + "  |.....|\n", "r.room:5: a map row of this room has 20 cells, not 5"},
        {head + "  |...................x|\n", "r.room:5: 'x' is not a map cell"},
        {head + "  no bars\n", "r.room:5: a map row is written between two '|'"},
        {head + rows(11, empty.c_str()) + "end\n", "r.room:5: the map of this room has 12 rows, not 11"},
        {"room rmT\nscreens 1 1\nmap\n" + rows(12, "#..................."),
         "r.room:16: a map or instance list has no \"end\""},
        {"room rmT\nscreens 1 1\nmap\n" + rows(12, "#...................") + "end\n",
         "r.room:4: the map has blocks but the room names no \"blocks\""},
        {"room rmT\nscreens 1 1\ninstances\n  oPresent 8 8 as=rmT_1\nend\n",
         "r.room:4: as=rmT_1 is out of order: the next instance with code is rmT_0"},
        {"room rmT\nscreens 1 1\ninstances\n  oPresent 8 8 as=rmOther_0\nend\n",
         "r.room:4: as= names this room"},
        {"room rmT\nscreens 1 1\ninstances\n  oPresent 8 8 hp=3\nend\n",
         "r.room:4: unknown instance option \"hp\""},
        {"room rmT\nscreens 1 1\ninstances\n  oPresent 8 8\n    script\nend\n",
         "r.room:5: a script belongs to an instance with code"},
        {"room rmT\nscreens 1 1\ncode sometimes\n", "r.room:3: room code is music, go or none"},
        {"room rmT\nscreens 0 1\n", "r.room:2: a room is 1 to 16 screens each way"},
        {"room rmT\nspeed 60\n", "the room has no \"screens\""},
    };
    for (const auto& [text, message] : cases) {
        RoomFile f;
        std::string error;
        EXPECT_FALSE(RoomFile_Parse(text, "r.room", &f, &error)) << text;
        // The message is searched for as a fragment, so the parser may add text around it without
        // breaking the case.
        EXPECT_NE(error.find(message), std::string::npos)
            << "wanted \"" << message << "\"; got \"" << error << "\"";
    }
}

// The manifest reads a room file as the room block it stands for: code
// rows, the values' table in the generated header, places that name the
// room file.
TEST(RoomFileTest, TheManifestReadsRoomFiles) {
    // The process id in the name keeps test processes running at the same time from overwriting
    // each other's files.
    const fs::path dir = fs::temp_directory_path() / ("room_file_" + std::to_string(::getpid()));
    fs::create_directories(dir / "rooms");
    std::string room = kRoomText;
    // Two cells replace two, so the row keeps its 20 cells and later lines keep their numbers.
    room.replace(room.find("^^"), 2, ".."); // hazards stand on a layer; this manifest has none
    std::ofstream(dir / "rooms/rmTest.room") << room;
    std::ofstream(dir / "manifest.txt")
        << "object oBounds\nend\nobject oBlock\nend\nobject oBossBlock\nend\n"
           "object oHazard\nend\nobject oPresent\nend\nobject oExitControl\nend\n"
           "room rmFirst\nend\nroom rmTest file rooms/rmTest.room\n";
    GameDescription game;
    std::string error;
    ASSERT_TRUE(Manifest_LoadFile((dir / "manifest.txt").string(), &game, &error)) << error;
    ASSERT_EQ(game.rooms.size(), 2u);
    const Room& r = game.rooms[1];
    EXPECT_EQ(r.name, "rmTest");
    EXPECT_EQ((std::vector<int32_t>{r.width, r.height, r.speed}), (std::vector<int32_t>{320, 180, 60}));
    EXPECT_TRUE(r.views[0].visible);
    // Four listed instances come first, then three from the map: the boss block and two block
    // rectangles. The indexes below rely on this order, so 1 to 3 are the two oPresent and the
    // oExitControl, and 5 is the upright rectangle.
    ASSERT_EQ(r.instances.size(), 7u);
    EXPECT_EQ(r.instances[1].image_index, 2);
    EXPECT_FLOAT_EQ(r.instances[1].image_speed, 0.0f);
    EXPECT_EQ((std::vector<float>{r.instances[5].scale_x, r.instances[5].scale_y}),
              (std::vector<float>{2, 4}));
    // A creation code is an index into game.code. It is checked first because a negative one would
    // turn into a huge index in the size_t cast below.
    ASSERT_GE(r.instances[2].creation_code, 0);
    // Code rows are named after the as= name for instances and after the room for its own code,
    // which the "code music" line asks for.
    EXPECT_EQ(game.code[size_t(r.instances[2].creation_code)].name, "zal_RoomCC_rmTest_0_Create");
    EXPECT_EQ(game.code[size_t(r.instances[3].creation_code)].name, "zal_RoomCC_rmTest_1_Create");
    EXPECT_EQ(game.code[size_t(r.creation_code)].name, "zal_Room_rmTest_Create");
    // The values of both instances lie in one flat list, four for the first and two for the
    // second. Entries 0 and 5 are therefore its two ends, and each must carry the code of its own
    // instance.
    ASSERT_EQ(game.instance_assignments.size(), 6u);
    EXPECT_EQ(game.instance_assignments[0].code, r.instances[2].creation_code);
    EXPECT_EQ(game.instance_assignments[5].code, r.instances[3].creation_code);
    // Sources are indexed like the rooms and instances they describe. An instance points into the
    // room file, here at the top row of the rectangle, while the room itself points at the
    // manifest statement that named the file.
    EXPECT_EQ(game.sources.room_instances[1][5].Text(), "rooms/rmTest.room:17");
    EXPECT_EQ(game.sources.rooms[1].Text(), "manifest.txt:15");

    const std::string header = LinkTable_Header(game, "manifest.txt");
    const std::string row = std::to_string(r.instances[2].creation_code);
    // The value must be escaped again for C, so the real line break is written as \n inside the
    // literal. The closing 1 is the text flag seen in the parsed assignment.
    EXPECT_NE(header.find("#define GAME_MANIFEST_INSTANCE_ASSIGNMENTS(X) \\\n    X(0, " + row +
                          ", zal_RoomCC_rmTest_0_Create, \"text\", \"Two\\nlines\", 1)"),
              std::string::npos)
        << header.substr(header.find("GAME_MANIFEST_INSTANCE_ASSIGNMENTS"));
    EXPECT_NE(header.find("\"script\", \"!set oChar.spd,5\\r\\nSpeed shoes!\", 1)"), std::string::npos);

    // A fault inside the room file is reported at its own line.
    std::ofstream(dir / "rooms/rmTest.room") << "room rmTest\nscreens 1 1\ninstances\n  oNobody 0 0\nend\n";
    GameDescription again;
    EXPECT_FALSE(Manifest_LoadFile((dir / "manifest.txt").string(), &again, &error));
    EXPECT_EQ(error, "rooms/rmTest.room:4: \"oNobody\" is not an object");
    // Here the room file is well formed and the disagreement is with the name the manifest gives,
    // so the manifest's line is reported, not the room file's.
    std::ofstream(dir / "rooms/rmTest.room") << "room rmOther\nscreens 1 1\n";
    EXPECT_FALSE(Manifest_LoadFile((dir / "manifest.txt").string(), &again, &error));
    EXPECT_EQ(error, "manifest.txt:15: rooms/rmTest.room holds room \"rmOther\"");
    fs::remove_all(dir);
}

} // namespace
