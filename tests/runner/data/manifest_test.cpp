// The content manifest: the game's own manifest builds, the same sources give
// the same bytes, code rows follow the documented order, and mistakes are
// reported with their line.
#include <gtest/gtest.h>

#include "tests/runner/support/game_data_fixture.h"
#include "tools/datapack/link_table.h"
#include "tools/datapack/manifest.h"

namespace {

// Reads the manifest into two separate descriptions and compares the written files, so anything
// that varies between runs of the parser or the writer shows up as differing bytes. Only then is
// the first one loaded by the engine.
TEST_F(GameDataTest, ContentManifestBuildsTheSameBytesAndLoads) {
    const std::string path = std::string(ZR_SOURCE_DIR) + "/content/manifest.txt";
    datapack::GameDescription first, second;
    std::string error;
    ASSERT_TRUE(datapack::Manifest_LoadFile(path, &first, &error)) << error;
    ASSERT_TRUE(datapack::Manifest_LoadFile(path, &second, &error)) << error;
    EXPECT_FALSE(first.objects.empty());
    EXPECT_FALSE(first.rooms.empty());
    EXPECT_EQ(WriteGame(first), WriteGame(second));
    ASSERT_TRUE(Load(first, &error)) << error;
    // The engine's room order must have one entry for each room in the manifest, with none lost or
    // added.
    EXPECT_EQ(g_RoomOrder.size(), first.rooms.size());
}

// The room order stands before the rooms it names, so those names can only be resolved once the
// later blocks have been read. The sample also mixes instances with and without creation code, and
// collisions with and without an identifier, because these affect how code rows are named and
// numbered.
constexpr const char* kManifest = R"(
# settings
game
    name "two words"
    window 320 180
    speed 50
    flags show_cursor resizable
    features standard_pads
    room_order rmB rmA
end
options
    flags abort_on_error
    constant Answer "forty two"
end
script helper
script init global_init
variable hp score
builtin_variable x
builtin draw_text
object oWall
end
object oPlayer
    depth -10
    parent oWall
    mask 3
    event Create_0 Step_2 Collision_oWall
end
object oShot
    event Collision_oPlayer=95f88789_8607_4ac7_8210_79b2722578aB
end
room rmA
    creation_code
    instance oPlayer 16 32 creation_code
    instance oWall 0 0
    instance oWall 0 16 creation_code
end
room rmB
    view 0 0 320 180 0 0 640 360
end
)";

// A code row's position is the number by which the rest of the description refers to it. Scripts
// come first, then object events in the order of objects and their event lists, then the room's
// creation code followed by that of its instances. Inserting a row early in the sample shifts the
// later numbers expected below.
TEST(Manifest, CodeRowsAndIndicesFollowTheDocumentedOrder) {
    datapack::GameDescription game;
    std::string error;
    ASSERT_TRUE(datapack::Manifest_Parse(kManifest, "test.txt", &game, &error)) << error;
    std::vector<std::string> rows;
    for (const auto& entry : game.code)
        rows.push_back(entry.name);
    EXPECT_EQ(rows, (std::vector<std::string>{
                        "zal_Script_helper", "zal_Script_init", "zal_Object_oPlayer_Create_0",
                        "zal_Object_oPlayer_Step_2", "zal_Object_oPlayer_Collision_oWall",
                        "zal_Object_oShot_Collision_95f88789_8607_4ac7_8210_79b2722578aB",
                        "zal_Room_rmA_Create", "zal_RoomCC_rmA_0_Create", "zal_RoomCC_rmA_1_Create"}));
    // Holds a row number: "init" is the second script, so it is row 1. The "helper" script has no
    // global_init and is not listed.
    EXPECT_EQ(game.global_init_code, std::vector<int32_t>{1});
    ASSERT_EQ(game.objects.size(), 3u);
    const datapack::Object& player = game.objects[1];
    EXPECT_EQ(player.parent, 0);
    EXPECT_EQ(player.depth, -10);
    EXPECT_EQ(player.mask, 3);
    ASSERT_EQ(game.objects[2].events.size(), 1u);
    // The identifier after "=" only shapes the row's name, where its letters keep their case. The
    // event itself still stores the index of the object it collides with, as a plain collision
    // does.
    EXPECT_EQ(game.objects[2].events[0].type, 4);
    EXPECT_EQ(game.objects[2].events[0].subtype, 1); // with oPlayer
    EXPECT_EQ(game.objects[2].events[0].code, 5);
    ASSERT_EQ(player.events.size(), 3u);
    EXPECT_EQ(player.events[1].type, 3);
    EXPECT_EQ(player.events[1].subtype, 2);
    EXPECT_EQ(player.events[2].type, 4);
    EXPECT_EQ(player.events[2].subtype, 0); // collision with object 0
    EXPECT_EQ(player.events[2].code, 4);
    ASSERT_EQ(game.rooms[0].instances.size(), 3u);
    // Rows 0 to 5 are taken by two scripts and four events, so the room's own code is row 6 and
    // its instances follow with 7 and 8. An instance without code holds -1 and uses up no row.
    EXPECT_EQ(game.rooms[0].creation_code, 6);
    EXPECT_EQ(game.rooms[0].instances[0].creation_code, 7);
    EXPECT_EQ(game.rooms[0].instances[1].creation_code, -1);
    EXPECT_EQ(game.rooms[0].instances[2].creation_code, 8); // the room's second code-carrying instance
    // Instance ids count up from 100001 in the order of the lines, whether or not an instance has
    // code.
    EXPECT_EQ(game.rooms[0].instances[0].id, 100001);
    EXPECT_EQ(game.rooms[0].instances[1].id, 100002);
    // Writing a view line is enough to make the view visible. Its first four numbers are the area
    // in the room and the last four the port, so the port width is the seventh number, 640.
    EXPECT_TRUE(game.rooms[1].views[0].visible);
    EXPECT_EQ(game.rooms[1].views[0].port_width, 640);
    // The names "rmB rmA" become indices in the order the room blocks appear, hence 1 before 0.
    EXPECT_EQ(game.header.room_order, (std::vector<int32_t>{1, 0}));
    EXPECT_EQ(*game.header.game_name, "two words");
    EXPECT_EQ(game.header.game_speed, 50.0f);
    EXPECT_EQ(game.header.feature_flags, data_format::gen8::kFeatureStandardPads);
    EXPECT_EQ(game.options.constants[0].value, "forty two");
    // Counts "hp" and "score" but not the built-in "x", which is declared on its own kind of line.
    EXPECT_EQ(game.instance_variable_count, 2);
    EXPECT_EQ(game.variables[1].name, "score");
    EXPECT_EQ(game.variables[1].id, 1);

    // Built-in variables are numbered after the game's own: with "hp" as 0 and "score" as 1, "x"
    // becomes 2 and the row count 3. In the list of built-in names "x" still has row 0, so the two
    // numbers must not be mixed up.
    const std::string header = datapack::LinkTable_Header(game, "test.txt");
    for (const char* expected :
         {"constexpr int kObject_oPlayer = 1;", "constexpr int kRoom_rmB = 1;",
          "constexpr int kVar_score = 1;", "X(4, zal_Object_oPlayer_Collision_oWall, event)",
          "constexpr int kBuiltin_draw_text = 0;", "constexpr int kBuiltinVar_x = 2;",
          "constexpr int kVariableRowCount = 3;", "X(0, zal_Script_helper, script)", "X(0, \"draw_text\")",
          "X(0, \"x\")"}) {
        // Looks for each text anywhere in the header, so neither the order of the lines nor any
        // additional ones matter.
        EXPECT_NE(header.find(expected), std::string::npos) << expected;
    }
}

// Most mistakes are reported where they stand, but some belong to a whole block: a missing "end"
// and an unknown parent give the line that opens the block, and a repeated object gives the line
// of its second block. A collision identifier is refused when it has hyphens for underscores, a
// digit too few or a letter that is not hexadecimal. An identifier in good form does not excuse an
// unknown object.
TEST(Manifest, MistakesAreReportedWithTheirLine) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"object a\n", "m.txt:1: block \"object\" has no \"end\""},
        {"nonsense\n", "m.txt:1: unknown statement \"nonsense\""},
        {"game\n  window 1\nend\n", "m.txt:2: \"window\" takes 2 values, not 1"},
        {"game\n  id twelve\nend\n", "m.txt:2: \"twelve\" is not a 32-bit whole number"},
        {"game\n  id 99999999999\nend\n", "m.txt:2: \"99999999999\" is not a 32-bit whole number"},
        {"game\n  flags sparkly\nend\n", "m.txt:2: unknown flag \"sparkly\""},
        {"game\n  features rumble\nend\n", "m.txt:2: unknown flag \"rumble\""},
        {"object a\n  event Jump_0\nend\n", "m.txt:2: \"Jump_0\" is not an event"},
        {"object a\n  event Alarm_256\nend\n", "m.txt:2: \"Alarm_256\" is not an event"},
        {"object a\n  event Step_0 Step_0\nend\n", "m.txt:2: event \"Step_0\" listed twice"},
        {"object a\n  event Collision_b\nend\n", "m.txt:2: collision with unknown object \"b\""},
        {"object a\n  event Collision_b=95f88789_8607_4ac7_8210_79b272257887\nend\n",
         "m.txt:2: collision with unknown object \"b\""},
        {"object a\n  event Collision_a=95f88789-8607-4ac7-8210-79b272257887\nend\n",
         "m.txt:2: \"95f88789-8607-4ac7-8210-79b272257887\" is not a collision identifier"},
        {"object a\n  event Collision_a=95f88789_8607_4ac7_8210_79b27225788\nend\n",
         "m.txt:2: \"95f88789_8607_4ac7_8210_79b27225788\" is not a collision identifier"},
        {"object a\n  event Collision_a=95f88789_8607_4ac7_821g_79b272257887\nend\n",
         "m.txt:2: \"95f88789_8607_4ac7_821g_79b272257887\" is not a collision identifier"},
        {"object a\n  parent b\nend\n", "m.txt:1: parent \"b\" is not an object"},
        {"object a\nend\nobject a\nend\n", "m.txt:3: object named twice"},
        {"room r\n  instance ghost 1 2\nend\n", "m.txt:2: \"ghost\" is not an object"},
        {"game\n  room_order nowhere\nend\n", "m.txt:2: \"nowhere\" in the room order is not a room"},
        {"game\n  name \"open\nend\n", "m.txt:2: text in quotes has no closing quote"},
        {"object a\n  visible 2\nend\n", "m.txt:2: \"2\" is not 0 or 1"},
    };
    for (const auto& c : cases) {
        // A new description and error text for each case, so nothing from the case before can
        // satisfy the check.
        datapack::GameDescription game;
        std::string error;
        EXPECT_FALSE(datapack::Manifest_Parse(c.text, "m.txt", &game, &error)) << c.text;
        // Compares only as many characters as the expected message has, so the parser may add
        // detail after it, but a shorter or different text fails.
        EXPECT_EQ(error.substr(0, std::string(c.message).size()), c.message) << c.text;
    }
}

} // namespace
