// The skeleton builtins through the real engine wiring: a data file written
// by the data-file tool with the small skeleton, a 4 x 4 bitmap sprite and
// an instance of each, run in-process by the test harness; scripts' calls
// made on the skeleton instance.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/core/object/instance.h"
#include "engine/core/value/value_convert.h"
#include "engine/ds/ds_value.h"
#include "engine/gfx/textures/texture_table.h"
#include "engine/sprites/builtins/skeleton_builtins.h"
#include "engine/sprites/skeleton/skeleton_sprite.h"
#include "engine/sprites/sprite/sprite.h"
#include "engine/sprites/sprite/sprite_table.h"
#include "engine/testing/test_harness.h"
#include "tests/audio/support/registered_rows.h"
#include "tests/runner/support/game_data_fixture.h"
#include "tests/sprites/support/builtin_values.h"
#include "tests/sprites/support/console_capture.h"
#include "tests/sprites/support/skeleton_fixture.h"
#include "tests/sprites/support/sprite_fixtures.h"
#include "tests/support/extra_chunks.h"

namespace {

namespace fs = std::filesystem;
using test_support::CallBuiltin;
using test_support::CallNumber;
using test_support::Real;
using test_support::Text;

// The builtin table is pasted in as the initializer of this array, so a row added to it is checked
// here without a second list to keep up.
const BuiltinRow kRows[] = {
#include "engine/sprites/builtins/skeleton_builtin_table.inc"
};

// Positions in the sprite list that SetUp fills. The objects and the builtin calls refer to
// sprites by these numbers, so a change of order there has to be made here too.
constexpr int32_t kSkeletonSprite = 0, kDotSprite = 1;

// Each test gets a freshly started game with two instances: one with the skeleton, one with a
// plain bitmap. Number and String run a builtin as the skeleton instance; tests pass dot_instance
// themselves to see what a caller without a skeleton gets. ListText and MapText read back what a
// builtin put into a list or map.
class SkeletonBuiltinsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        datapack::GameDescription game = MinimalGame();
        game.header.window_width = 64;
        game.header.window_height = 48;
        game.rooms[0].width = 64;
        game.rooms[0].height = 48;
        datapack::Sprite dot{"sDot", 4, 4};
        dot.bbox_mode = 1;
        // The last column and row of a 4 x 4 frame: 4 - 1 = 3.
        dot.bbox_right = dot.bbox_bottom = 3;
        dot.frames = {sprite_test::Frame(4, 4, 9)};
        // The order has to match kSkeletonSprite and kDotSprite.
        game.sprites = {skeleton_test::Sprite("sSkel"), dot};
        game.objects.resize(2);
        game.objects[0].name = "oSkel";
        game.objects[0].sprite = kSkeletonSprite;
        game.objects[1].name = "oDot";
        game.objects[1].sprite = kDotSprite;
        // Position, object index and instance id. The skeleton stands at (20, 40), and every
        // screen coordinate expected in the tests below follows from that. The ids are used again
        // to look the instances up.
        game.rooms[0].instances = {{20, 40, 0, 100001}, {50, 40, 1, 100002}};
        const std::vector<uint8_t> bytes = WriteGame(game);
        // The process id keeps test processes running at the same time from overwriting each
        // other's file.
        file = fs::temp_directory_path() / ("skeleton_builtins_" + std::to_string(getpid()) + ".win");
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the harness opens the file.
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        harness = std::make_unique<RunnerHarness>(
            RunnerHarness::Settings{file.string(), {"-headless"}, 1, 1000000});
        ASSERT_TRUE(harness->Start());
        ASSERT_EQ(harness->StepFrames(1), 1); // draws the skeleton once: its bounds exist
        // The lookups work only once the room is running, so they come after Start and the first
        // step.
        skel = Instance_FindById(100001);
        dot_instance = Instance_FindById(100002);
        ASSERT_NE(skel, nullptr);
        ASSERT_NE(dot_instance, nullptr);
    }
    // This also runs when an ASSERT in SetUp has failed. The harness is created before the first
    // of those, so the pointer is not null here. The game is ended and the harness destroyed
    // before its data file is deleted.
    void TearDown() override {
        harness->End();
        harness.reset();
        fs::remove(file);
    }
    // Runs a builtin with the skeleton instance as the caller and returns its numeric result.
    double Number(const char* name, test_support::Args args = {}) {
        return CallNumber(name, std::move(args), skel);
    }
    // Like Number, for text. A result of another kind becomes a marker instead of an empty string,
    // so a test that expects "" cannot pass on a number or an undefined value. The text is copied
    // out before the value is freed.
    std::string String(const char* name, test_support::Args args = {}) {
        RValue r = CallBuiltin(name, std::move(args), skel);
        std::string text = r.Kind() == VALUE_STRING ? RValue_TextOrEmpty(r) : "<not a string>";
        RValue_Free(&r);
        return text;
    }
    // Reads one list entry. Unlike String, it gives "" for an entry that is not a string.
    std::string ListText(double list, int32_t index) {
        RValue r = CallBuiltin("ds_list_find_value", {Real(list), Real(index)});
        std::string text = r.Kind() == VALUE_STRING ? RValue_TextOrEmpty(r) : "";
        RValue_Free(&r);
        return text;
    }
    // Reads one map entry as text whatever its kind. Numbers go through std::to_string, which
    // writes six decimals, so a 4 is expected as "4.000000".
    std::string MapText(double map, const char* key) {
        RValue r = CallBuiltin("ds_map_find_value", {Real(map), Text(key)});
        std::string text =
            r.Kind() == VALUE_STRING ? RValue_TextOrEmpty(r) : std::to_string(RValue_GetReal(&r));
        RValue_Free(&r);
        return text;
    }

    fs::path file;
    std::unique_ptr<RunnerHarness> harness;
    // The caller that Number and String pass to each builtin.
    CInstance* skel = nullptr;
    CInstance* dot_instance = nullptr;
};

// ExpectRowsRegistered looks only at the rows it is given, so a row dropped from the table would
// go unnoticed there; the fixed count catches it. Adding a builtin means raising the 41.
TEST_F(SkeletonBuiltinsTest, EveryRowIsRegistered) {
    EXPECT_EQ(std::size(kRows), 41u);
    ExpectRowsRegistered(kRows, std::size(kRows));
}

// The builtins without a track number work on track 0: what skeleton_animation_set chooses is read
// back through skeleton_animation_get_ext with track 0.
TEST_F(SkeletonBuiltinsTest, AnimationsAndTracks) {
    EXPECT_EQ(String("skeleton_animation_get"), "wave");
    // Any value but 0 would do; it makes the reset to 0 by the next call visible.
    skel->image_index = 7;
    EXPECT_EQ(Number("skeleton_animation_set", {Text("jump")}), 1);
    EXPECT_EQ(skel->image_index, 0);
    EXPECT_EQ(String("skeleton_animation_get_ext", {Real(0)}), "jump");
    EXPECT_EQ(Number("skeleton_animation_set_ext", {Text("wave"), Real(1)}), 1);
    EXPECT_EQ(String("skeleton_animation_get_ext", {Real(1)}), "wave");
    EXPECT_EQ(Number("skeleton_animation_clear", {Real(1)}), 0);
    EXPECT_EQ(String("skeleton_animation_get_ext", {Real(1)}), "");
    // The result is 1 although the track is refused, as it is for an unknown animation name
    // further down. A script cannot tell from it whether the animation was set.
    EXPECT_EQ(Number("skeleton_animation_set_ext", {Text("wave"), Real(5000000)}), 1)
        << "a track too far is refused";
    EXPECT_EQ(Number("skeleton_animation_get_duration", {Text("jump")}), 1);
    EXPECT_EQ(Number("skeleton_animation_get_frames", {Text("jump")}), 60)
        << "a second at the game's 60 steps";
    {
        // The capture lives only in this block, so the search sees the output of this one call.
        test_support::ConsoleCapture console;
        EXPECT_EQ(Number("skeleton_animation_get_duration", {Text("fly")}), 0);
        EXPECT_NE(console.Text().find("WARNING: Could not find animation \"fly\""), std::string::npos);
    }
    // Track 0 plays "jump", which has 60 frames, so frame 15 lies a quarter of the way in and must
    // read back as the same number.
    EXPECT_EQ(Number("skeleton_animation_set_frame", {Real(0), Real(15)}), 0);
    EXPECT_EQ(Number("skeleton_animation_get_frame", {Real(0)}), 15);
    EXPECT_EQ(Number("skeleton_animation_mix", {Text("jump"), Text("wave"), Real(0.25)}), 1);
    EXPECT_EQ(Number("skeleton_animation_set", {Text("nothing")}), 1) << "an unknown name changes nothing";
    EXPECT_EQ(String("skeleton_animation_get"), "jump");
    // An instance without a skeleton gets the defaults.
    EXPECT_EQ(CallNumber("skeleton_animation_set", {Text("wave")}, dot_instance), 0);
    // The getter answers -1 here where the setter answers 0, so the default depends on the
    // builtin.
    EXPECT_EQ(CallNumber("skeleton_animation_get_frame", {Real(0)}, dot_instance), -1);
}

// The steps build on each other: the "arm" slot is emptied, filled from a sprite, then given an
// attachment made by name, and each read shows what the step before it left.
TEST_F(SkeletonBuiltinsTest, SkinsAttachmentsAndSlots) {
    EXPECT_EQ(String("skeleton_skin_get"), "default");
    EXPECT_EQ(Number("skeleton_skin_set", {Text("blue")}), 1);
    EXPECT_EQ(String("skeleton_skin_get"), "blue");
    EXPECT_EQ(String("skeleton_attachment_get", {Text("arm")}), "arm");
    EXPECT_EQ(Number("skeleton_attachment_set", {Text("arm"), Real(99)}), 1)
        << "no sprite 99: the slot empties";
    EXPECT_EQ(String("skeleton_attachment_get", {Text("arm")}), "");
    EXPECT_EQ(Number("skeleton_attachment_set", {Text("arm"), Real(kDotSprite)}), 1);
    EXPECT_EQ(Number("skeleton_attachment_set", {Text("arm"), Real(kDotSprite)}), 1);
    EXPECT_EQ(String("skeleton_attachment_get", {Text("arm")}), "sDot");
    EXPECT_EQ(skel->GetSkeletonInstance()->created.size(), 1u) << "made once, found by the sprite's name";
    // Image 3 of a sprite with a single frame is accepted, whereas the image number -1 below is
    // refused with -1.
    EXPECT_EQ(Number("skeleton_attachment_create_colour",
                     {Text("hand"), Real(kDotSprite), Real(3), Real(2), Real(2), Real(1), Real(1), Real(0),
                      Real(0x0000FF), Real(0.5)}),
              1);
    // The second argument may be a sprite number, as above, or the name of an attachment, as here
    // with the "hand" just created.
    EXPECT_EQ(Number("skeleton_attachment_set", {Text("arm"), Text("hand")}), 1);
    EXPECT_EQ(String("skeleton_attachment_get", {Text("arm")}), "hand");
    EXPECT_EQ(Number("skeleton_attachment_create",
                     {Text("x"), Real(kDotSprite), Real(-1), Real(0), Real(0), Real(1), Real(1), Real(0)}),
              -1);
    {
        test_support::ConsoleCapture console;
        EXPECT_EQ(Number("skeleton_attachment_create", {Text("x"), Real(kSkeletonSprite), Real(0), Real(0),
                                                        Real(0), Real(1), Real(1), Real(0)}),
                  -1);
        EXPECT_NE(console.Text().find(
                      "ERROR: Sprite 'sSkel' is not valid for use as an attachment (must be a bitmap)"),
                  std::string::npos);
    }
    // This is 0xFFFFFFFF, all four bytes full. A double holds every 32-bit number exactly, so
    // comparing for equality is fine. A slot that does not exist gives the same number, so it does
    // not tell a script that the name was wrong.
    EXPECT_EQ(Number("skeleton_slot_colour_get", {Text("arm")}), 4294967295.0);
    EXPECT_EQ(Number("skeleton_slot_color_get", {Text("nothing")}), 4294967295.0);
    EXPECT_EQ(Number("skeleton_slot_colour_set", {Text("arm"), Real(0x0000FF), Real(0.5)}), 1);
    // The colour 0x0000FF comes back in the low three bytes while the top byte stays 0xFF in spite
    // of the alpha of 0.5. The alpha has to be read with skeleton_slot_alpha_get.
    EXPECT_EQ(Number("skeleton_slot_colour_get", {Text("arm")}), double(0xFF0000FFu));
    EXPECT_EQ(Number("skeleton_slot_alpha_get", {Text("arm")}), 0.5);
    EXPECT_EQ(Number("skeleton_collision_draw_set", {Real(1)}), 1);
    EXPECT_TRUE(skel->GetSkeletonInstance()->draw_collision);
}

// One map is used throughout: skeleton_bone_data_get fills it, the script changes one key, and
// skeleton_bone_state_set takes the whole map back.
TEST_F(SkeletonBuiltinsTest, BonesThroughMaps) {
    const double map = CallNumber("ds_map_create");
    EXPECT_EQ(Number("skeleton_bone_data_get", {Text("arm"), Real(map)}), 1);
    EXPECT_EQ(MapText(map, "x"), "4.000000");
    EXPECT_EQ(MapText(map, "y"), "6.000000");
    EXPECT_EQ(MapText(map, "parent"), "body");
    EXPECT_EQ(Number("skeleton_bone_data_get", {Text("ghost"), Real(map)}), 0);
    // No map has this number, and the answer is 0, the same as for an unknown bone.
    EXPECT_EQ(Number("skeleton_bone_data_get", {Text("arm"), Real(map + 100)}), 0);
    // Only the angle is replaced; the map still holds the other values written by
    // skeleton_bone_data_get.
    CallNumber("ds_map_replace", {Real(map), Text("angle"), Real(30)});
    EXPECT_EQ(Number("skeleton_bone_state_set", {Text("arm"), Real(map)}), 1);
    EXPECT_EQ(Number("skeleton_bone_state_get", {Text("arm"), Real(map)}), 1);
    EXPECT_EQ(MapText(map, "angle"), "30.000000");
    EXPECT_EQ(MapText(map, "parent"), "body");
    // A caller without a skeleton gets -1, unlike the 0 for a missing bone or map.
    EXPECT_EQ(CallNumber("skeleton_bone_state_get", {Text("arm"), Real(map)}, dot_instance), -1);
}

TEST_F(SkeletonBuiltinsTest, ListsOfASkeletonSprite) {
    const double list = CallNumber("ds_list_create");
    // The result is -1 on success too, and the failing calls at the end of this test return the
    // same. Only the contents of the list show what happened, hence the size checks.
    EXPECT_EQ(CallNumber("skeleton_animation_list", {Real(kSkeletonSprite), Real(list)}), -1);
    EXPECT_EQ(CallNumber("skeleton_animation_list", {Real(kSkeletonSprite), Real(list)}), -1);
    // Two animations added by each of two calls: 2 + 2 = 4.
    ASSERT_EQ(CallNumber("ds_list_size", {Real(list)}), 4) << "appended to, never cleared";
    EXPECT_EQ(ListText(list, 0), "wave");
    EXPECT_EQ(ListText(list, 1), "jump");
    CallNumber("ds_list_clear", {Real(list)});
    CallNumber("skeleton_bone_list", {Real(kSkeletonSprite), Real(list)});
    CallNumber("skeleton_skin_list", {Real(kSkeletonSprite), Real(list)});
    CallNumber("skeleton_slot_list", {Real(kSkeletonSprite), Real(list)});
    // Three bones, then two skins, then three slots, in the order of the calls above. "body" and
    // "arm" appear twice because a bone and a slot share each name.
    const char* expected[] = {"root", "body", "arm", "default", "blue", "body", "arm", "hitbox"};
    ASSERT_EQ(CallNumber("ds_list_size", {Real(list)}), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(ListText(list, i), expected[i]) << i;

    const double slots = CallNumber("ds_list_create");
    // This one answers 1 and adds one map for each slot, so the list holds map numbers, not names.
    EXPECT_EQ(CallNumber("skeleton_slot_data", {Real(kSkeletonSprite), Real(slots)}), 1);
    ASSERT_EQ(CallNumber("ds_list_size", {Real(slots)}), 3);
    // Entry 2 is the third slot, "hitbox"; the value is the number of its map and is passed on to
    // MapText.
    const double hitbox = CallNumber("ds_list_find_value", {Real(slots), Real(2)});
    EXPECT_EQ(MapText(hitbox, "name"), "hitbox");
    EXPECT_EQ(MapText(hitbox, "bone"), "body");
    EXPECT_EQ(MapText(hitbox, "attachment"), "hitbox");

    // Runtime errors (non-fatal: the run goes on without a dialog) leave
    // the list as it was.
    test_support::ConsoleCapture console;
    EXPECT_EQ(CallNumber("skeleton_animation_list", {Real(kDotSprite), Real(list)}), -1);
    EXPECT_EQ(CallNumber("skeleton_slot_data", {Real(kDotSprite), Real(list)}), -1);
    // No list has this number, so the call fails on the list although the sprite is a good one.
    EXPECT_EQ(CallNumber("skeleton_skin_list", {Real(kSkeletonSprite), Real(list + 50)}), -1);
    EXPECT_NE(console.Text().find("skeleton_animation_list: Sprite is not a Skeleton"), std::string::npos);
    // The message of skeleton_slot_data begins with skeleton_slot_map, not with the builtin's own
    // name.
    EXPECT_NE(console.Text().find("skeleton_slot_map: Sprite is not a Skeleton"), std::string::npos);
    EXPECT_NE(console.Text().find("Data structure with index does not exist."), std::string::npos);
    // Still 3 + 2 + 3 entries: the failed calls added nothing.
    EXPECT_EQ(CallNumber("ds_list_size", {Real(list)}), 8);
}

// The skeleton has one bounding box, on "hitbox". The instance stands at (20, 40), so the box
// reaches 4 pixels to each side and 8 pixels up: x from 16 to 24 and y from 32 to 40. The points
// and shapes below are chosen around these edges.
TEST_F(SkeletonBuiltinsTest, BoundsSlotsUnderAPointAndInstanceCollisions) {
    EXPECT_EQ(Number("skeleton_get_num_bounds"), 1);
    RValue minmax = CallBuiltin("skeleton_get_minmax", {}, skel);
    EXPECT_EQ(test_support::Values(minmax), (std::vector<double>{16, 32, 24, 40}));
    RValue_Free(&minmax);
    RValue bounds = CallBuiltin("skeleton_get_bounds", {Real(0)}, skel);
    ASSERT_EQ(bounds.Kind(), VALUE_ARRAY);
    // The corner count, the slot's name and four x, y pairs: 1 + 1 + 4 * 2 = 10. The first corner,
    // in items 2 and 3, is the lower left one at (16, 40).
    ASSERT_EQ(bounds.arr->m_Rows[0].m_Length, 10);
    EXPECT_EQ(RValue_GetReal(&bounds.arr->m_Rows[0].m_Items[0]), 4);
    EXPECT_STREQ(RValue_TextOrEmpty(bounds.arr->m_Rows[0].m_Items[1]), "hitbox");
    EXPECT_EQ(RValue_GetReal(&bounds.arr->m_Rows[0].m_Items[2]), 16);
    EXPECT_EQ(RValue_GetReal(&bounds.arr->m_Rows[0].m_Items[3]), 40);
    RValue_Free(&bounds);
    // Index 1 is one past the only box. The result is still an array, with two entries and no
    // corners, so scripts can read its first items.
    RValue none = CallBuiltin("skeleton_get_bounds", {Real(1)}, skel);
    ASSERT_EQ(none.Kind(), VALUE_ARRAY);
    EXPECT_EQ(none.arr->m_Rows[0].m_Length, 2);
    RValue_Free(&none);

    const double list = CallNumber("ds_list_create");
    // An old entry that must be gone afterwards: skeleton_find_slot clears the list before filling
    // it, unlike the list builtins above, which append.
    CallNumber("ds_list_add", {Real(list), Text("stale")});
    EXPECT_EQ(Number("skeleton_find_slot", {Real(20), Real(36), Real(list)}), 2);
    EXPECT_EQ(ListText(list, 0), "hitbox") << "drawn last, listed first";
    EXPECT_EQ(ListText(list, 1), "body");
    // This point is 4 pixels to the right of the box's edge at 24, so only the arm is under it.
    EXPECT_EQ(Number("skeleton_find_slot", {Real(28), Real(32), Real(list)}), 1);
    EXPECT_EQ(ListText(list, 0), "arm");
    EXPECT_EQ(Number("skeleton_find_slot", {Real(60), Real(5), Real(list)}), 0);

    // The instance tests ask the skeleton's bounding polygon.
    struct Case {
        const char* builtin;
        // Only the coordinates of the shape; the loop adds the three arguments that all these
        // builtins share.
        std::vector<double> args;
        bool meets;
    };
    // The box spans 16 to 24 by 32 to 40, so x = 25 just misses it and the line at y = 20 passes
    // above. A shape around the whole box meets it: the first rectangle encloses it, and so does
    // the first ellipse, with radii of 6 about (20, 36) and the box's corners about 5.7 away.
    const Case cases[] = {
        {"collision_point", {20, 36}, true},
        {"collision_point", {25, 36}, false},
        {"collision_line", {0, 36, 40, 36}, true},
        {"collision_line", {0, 20, 40, 20}, false},
        {"collision_rectangle", {10, 30, 30, 45}, true},
        {"collision_rectangle", {18, 34, 22, 38}, false}, // wholly inside: no edge is crossed
        {"collision_ellipse", {14, 30, 26, 42}, true},
        {"collision_ellipse", {30, 0, 40, 10}, false},
    };
    for (const Case& c : cases) {
        test_support::Args args;
        for (double a : c.args)
            args.push_back(Real(a));
        args.push_back(Real(0)); // the object oSkel
        args.push_back(Real(1)); // precise
        args.push_back(Real(0)); // not excluding self
        // The dot instance asks, so the skeleton is never the caller and the last argument cannot
        // decide the result.
        RValue r = CallBuiltin(c.builtin, std::move(args), dot_instance);
        // These builtins return the id of the instance they hit. Comparing with the skeleton's id
        // makes any other answer count as a miss.
        EXPECT_EQ(RValue_GetReal(&r) == 100001, c.meets) << c.builtin << " " << c.args[0] << "," << c.args[1];
        RValue_Free(&r);
    }
    // The dot is tried at each position without being moved there. At (22, 36) it overlaps the
    // box; x = 40 is 16 pixels beyond the right edge.
    EXPECT_EQ(CallNumber("place_meeting", {Real(22), Real(36), Real(0)}, dot_instance), 1);
    EXPECT_EQ(CallNumber("place_meeting", {Real(40), Real(36), Real(0)}, dot_instance), 0);
}

TEST_F(SkeletonBuiltinsTest, DrawBuiltins) {
    // No caller is passed, so the names must not reach the skeleton instance. The same arguments
    // with the instance as caller, further down, do change it.
    CallNumber("draw_skeleton", {Real(kSkeletonSprite), Text("jump"), Text("blue"), Real(3), Real(10),
                                 Real(10), Real(1), Real(1), Real(0), Real(0xFFFFFF), Real(1)});
    EXPECT_EQ(String("skeleton_animation_get"), "wave") << "drawn for no instance: a temporary skeleton";
    CallBuiltin("draw_skeleton",
                {Real(kSkeletonSprite), Text("jump"), Text("blue"), Real(3), Real(10), Real(10), Real(1),
                 Real(1), Real(0), Real(0xFFFFFF), Real(1)},
                skel);
    EXPECT_EQ(String("skeleton_animation_get"), "jump")
        << "the caller's own skeleton takes the names for good";
    EXPECT_EQ(String("skeleton_skin_get"), "blue");
    test_support::ConsoleCapture console;
    // Both calls fail with -1, so only the two messages tell a missing instance from one that has
    // no skeleton.
    EXPECT_EQ(CallNumber("draw_skeleton_instance", {Real(42), Text(""), Text(""), Real(0), Real(0), Real(0),
                                                    Real(1), Real(1), Real(0), Real(0xFFFFFF), Real(1)}),
              -1);
    EXPECT_EQ(
        CallNumber("draw_skeleton_instance", {Real(100002), Text(""), Text(""), Real(0), Real(0), Real(0),
                                              Real(1), Real(1), Real(0), Real(0xFFFFFF), Real(1)}),
        -1);
    EXPECT_NE(console.Text().find("skeleton_draw_instance: could not find specified instance 42"),
              std::string::npos);
    EXPECT_NE(
        console.Text().find("skeleton_draw_instance: specified instance 100002 does not have skeleton data"),
        std::string::npos);
    // At this point the instance plays "jump". The draw below asks for "wave", so a change leaking
    // into the instance would be seen.
    const std::string before = String("skeleton_animation_get");
    CallNumber("draw_skeleton_instance", {Real(100001), Text("wave"), Text("default"), Real(0), Real(0),
                                          Real(0), Real(1), Real(1), Real(0), Real(0xFFFFFF), Real(1)});
    EXPECT_EQ(String("skeleton_animation_get"), before) << "a copy is drawn: the instance keeps its state";
    // The sprite is valid and the result is still -1, so this value is no sign of failure here.
    EXPECT_EQ(CallNumber("draw_skeleton_collision", {Real(kSkeletonSprite), Text(""), Real(0), Real(0),
                                                     Real(0), Real(1), Real(1), Real(0), Real(0)}),
              -1);
}

// A texture group that names a skeleton sprite lists the skeleton's atlas
// page after the group's own textures, so that the group builtins, prefetch
// and flush reach it; the file's entry that names no page stays as it is.
TEST(SkeletonTextureGroup, TheGroupListsTheSkeletonsAtlasPagesAfterItsOwnTextures) {
    datapack::GameDescription game = MinimalGame();
    game.sprites = {skeleton_test::Sprite("sSkel")};
    std::vector<uint8_t> bytes = WriteGame(game);
    // The group lists texture 7 and names sprite 0, the skeleton. The chunk is added to the
    // finished bytes, before they are saved.
    ASSERT_TRUE(extra_chunks::AddTextureGroup(&bytes, "tgSkel", {7}, {0}));
    const fs::path file = fs::temp_directory_path() / ("skeleton_group_" + std::to_string(getpid()) + ".win");
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    {
        // The inner block destroys the harness before the file is removed.
        RunnerHarness harness(RunnerHarness::Settings{file.string(), {"-headless"}, 1, 1000000});
        ASSERT_TRUE(harness.Start());
        const CSprite* sprite = Sprite_Data(0);
        ASSERT_TRUE(sprite != nullptr && sprite->skeleton != nullptr);
        ASSERT_EQ(sprite->skeleton->GetAtlasPageCount(), 1);
        // The texture number is given out while the game loads, so the expected list is built from
        // it rather than from a constant.
        const int32_t page = sprite->skeleton->GetAtlasPageTexture(0);
        ASSERT_TRUE(GR_Texture_Exists(page));
        const std::vector<double> listed =
            test_support::CallArray("texturegroup_get_textures", {Text("tgSkel")});
        EXPECT_EQ(listed, (std::vector<double>{7, double(page)}));
        // The way back has to work as well: from the page's texture to the group that lists it.
        const TextureGroup* group = TextureGroup_FindByTexture(page);
        ASSERT_NE(group, nullptr);
        EXPECT_STREQ(group->name, "tgSkel");
        harness.End();
    }
    fs::remove(file);
}

} // namespace
