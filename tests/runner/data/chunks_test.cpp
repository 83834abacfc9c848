// STRG, GLOB, ZREN, the TPAG/TXTR hand-over, the dispatch table and the
// object and room records, written by datapack and read back.
#include <gtest/gtest.h>

#include <set>

#include "engine/runner/data/chunk_dispatch.h"
#include "engine/runner/data/code_lists.h"
#include "engine/runner/data/string_table.h"
#include "tests/runner/support/game_data_fixture.h"

namespace {

namespace df = data_format;

// Builds small game descriptions, writes them to bytes and checks either the globals a load fills
// in or the raw words in the image. Tests start from MinimalGame, change a few fields, and go
// through Load for a full load or WriteGame for bytes alone. Texture hooks and chunk loaders are
// process-wide, so tests that install them also clear the recorders they feed. This first test
// counts pooled strings in a multiset, so a string stored twice gives 2 and fails, and it asks for
// the index just past the end, which must give null.
TEST_F(GameDataTest, StringTableHoldsEveryStringOnce) {
    datapack::GameDescription game = MinimalGame();
    game.options.constants = {{"same", "same"}, {"other", ""}};
    ASSERT_TRUE(Load(game));
    std::multiset<std::string> strings;
    for (uint32_t i = 0; i < g_StringTable.count; ++i) {
        const char* text = StringTable_Get(image, i);
        ASSERT_NE(text, nullptr);
        strings.insert(text);
    }
    for (const char* expected : {"fixture", "Fixture", "Default", "same", "other", "", "rmOnly"}) {
        EXPECT_EQ(strings.count(expected), 1u) << expected;
    }
    EXPECT_EQ(StringTable_Get(image, g_StringTable.count), nullptr);
    // Record fields point at the pooled text itself.
    EXPECT_STREQ(g_GameOptions.constant_names[0].c_str(), "same");
}

TEST_F(GameDataTest, CodeListsComeBack) {
    datapack::GameDescription game = MinimalGame();
    for (int i = 0; i < 4; ++i)
        game.code.push_back(datapack::CodeEntry{"code" + std::to_string(i), {}, 0, 0});
    // The entries are listed out of numerical order, so a loader that sorted them would fail. Four
    // code entries exist because the writer refuses a list that names a missing one.
    game.global_init_code = {3, 0};
    game.game_end_code = {2};
    ASSERT_TRUE(Load(game));
    EXPECT_EQ(g_GlobalInitCode, (std::vector<int32_t>{3, 0}));
    EXPECT_EQ(g_GameEndCode, std::vector<int32_t>{2});
}

// A texture layer that numbers textures from 40 and records what it got.
struct FakeTextures {
    // The hooks are plain functions without a context argument, so what they record has to live in
    // static members. It survives from test to test until cleared.
    static inline std::vector<std::vector<uint8_t>> loaded;
    static inline std::vector<std::pair<int32_t, uint32_t>> extras;
    static inline std::vector<int32_t> groups;
    static int32_t Load(const uint8_t* data, size_t length, bool flag) {
        // At most three bytes are kept, and the minimum stops the copy from running past a shorter
        // texture. The four-byte texture below is therefore recorded as 1, 2, 3.
        loaded.emplace_back(data, data + std::min<size_t>(length, 3));
        // The size is read after the new entry is added: the first texture gets 40 + 1 - 1 = 40,
        // and the second, with its flag set, 40 + 2 - 1 + 100 = 141.
        return 40 + int32_t(loaded.size()) - 1 + (flag ? 100 : 0);
    }
    static bool SetExtra(int32_t id, uint32_t extra) {
        extras.emplace_back(id, extra);
        return true;
    }
    static void Remap(const std::vector<int32_t>& table) { groups = table; }
};

TEST_F(GameDataTest, TextureHandOverRewritesPageEntries) {
    // Results of an earlier load would shift the numbering, because Load derives each id from the
    // size of this vector.
    FakeTextures::loaded.clear();
    FakeTextures::extras.clear();
    g_TextureHooks = {FakeTextures::Load, FakeTextures::SetExtra, FakeTextures::Remap};
    datapack::GameDescription game = MinimalGame();
    game.textures = {{0, 0, {1, 2, 3, 4}}, {1, 9, {5, 6, 7}}};
    // Two valid texture numbers in swapped order, one beyond the two textures, and one that is -1
    // when read as a signed 16-bit value.
    for (uint16_t texture : {uint16_t(1), uint16_t(0), uint16_t(7), uint16_t(0xFFFF)}) {
        datapack::TexturePage page;
        page.fields = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, texture};
        game.texture_pages.push_back(page);
    }
    ASSERT_TRUE(Load(game));
    ASSERT_EQ(FakeTextures::loaded.size(), 2u);
    EXPECT_EQ(FakeTextures::loaded[0], (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(FakeTextures::loaded[1], (std::vector<uint8_t>{5, 6, 7}));
    EXPECT_EQ(g_TextureIds, (std::vector<int32_t>{40, 141}));
    // The first texture carries an extra of 0 and is not reported; the second is reported under
    // its new id, not its index.
    EXPECT_EQ(FakeTextures::extras, (std::vector<std::pair<int32_t, uint32_t>>{{141, 9}}));
    EXPECT_EQ(FakeTextures::groups, g_TextureIds);
    ASSERT_EQ(g_TexturePageEntries.size(), 4u);
    // Reads the field straight from the image, so the test sees that the load rewrote the entry in
    // place.
    auto texture_of = [&](size_t page) {
        return image.U16(g_TexturePageEntries[page] + df::tpag::kTextureField);
    };
    EXPECT_EQ(texture_of(0), 141);
    EXPECT_EQ(texture_of(1), 40);
    EXPECT_EQ(texture_of(2), 7);                      // out of range: left as it was
    EXPECT_EQ(texture_of(3), 0xFFFF);                 // negative: left as it was
    EXPECT_EQ(image.U16(g_TexturePageEntries[0]), 1); // the other fields are untouched
}

TEST_F(GameDataTest, TexturesWithoutATextureLayerAreLeftAlone) {
    datapack::GameDescription game = MinimalGame();
    game.textures = {{0, 0, {1}}};
    datapack::TexturePage page;
    // Texture 0 exists, so this entry would be rewritten if a texture layer were installed. It has
    // to stay 0 because none is.
    page.fields[10] = 0;
    game.texture_pages.push_back(page);
    ASSERT_TRUE(Load(game));
    EXPECT_TRUE(g_TextureIds.empty());
    EXPECT_EQ(image.U16(g_TexturePageEntries[0] + df::tpag::kTextureField), 0);
}

TEST(ChunkDispatch, EveryTagHasItsRoute) {
    // The Runner's own chunks keep their loaders; other owners install theirs.
    for (uint32_t tag :
         {df::kTagGEN8, df::kTagGEN7, df::kTagGENL, df::kTagOPTN, df::kTagLANG, df::kTagGLOB, df::kTagZREN,
          df::kTagTPAG, df::kTagTXTR, df::kTagSCPT, df::kTagCODE, df::kTagFUNC}) {
        // The pointer is asserted first because the next line reads through it; a failed EXPECT
        // would carry on and crash.
        ASSERT_NE(ChunkDispatch_Find(tag), nullptr);
        EXPECT_NE(ChunkDispatch_Find(tag)->loader, nullptr) << Chunk_TagText(tag);
        // These routes are fixed: a request to clear the loader is refused, and the built-in one
        // stays.
        EXPECT_FALSE(ChunkDispatch_SetLoader(tag, nullptr));
    }
    for (uint32_t tag :
         {df::kTagVARI, df::kTagSTRG, df::kTagDAFL, df::kTagHELP, df::kTagRASP, df::kTagPSPS, df::kTagSTAT}) {
        ASSERT_NE(ChunkDispatch_Find(tag), nullptr);
        EXPECT_TRUE(ChunkDispatch_Find(tag)->passed_over) << Chunk_TagText(tag);
    }
    for (uint32_t tag :
         {df::kTagEXTN, df::kTagSOND, df::kTagAGRP, df::kTagSPRT, df::kTagBGND, df::kTagPATH, df::kTagSHDR,
          df::kTagFONT, df::kTagTMLN, df::kTagOBJT, df::kTagROOM, df::kTagAUDO, df::kTagEMBI, df::kTagTGIN}) {
        ASSERT_NE(ChunkDispatch_Find(tag), nullptr);
        // These chunks are expected to be read, but whether a loader is present at this moment is
        // not checked, since their owners may or may not have installed one.
        EXPECT_FALSE(ChunkDispatch_Find(tag)->passed_over) << Chunk_TagText(tag);
    }
    EXPECT_EQ(ChunkDispatch_Find(data_format::Tag("gen8")), nullptr); // tags are case-sensitive
    EXPECT_EQ(ChunkDispatch_Find(data_format::Tag("ABCD")), nullptr);
    // An unknown tag has no entry to attach a loader to, so the call reports failure.
    EXPECT_FALSE(ChunkDispatch_SetLoader(data_format::Tag("ABCD"), nullptr));
}

// An installed loader receives its chunk's body; one that reports damage
// ends the load with its message.
struct RoomSpy {
    static inline std::vector<uint32_t> bodies;
    static inline bool damaged = false;
    static ChunkResult Load(DataImage& image, const Chunk& chunk, std::string* error) {
        // Reading the first word of the body shows that the loader was handed the right offset. It
        // is recorded even when damage is reported afterwards.
        bodies.push_back(image.U32(chunk.offset));
        if (!damaged) return ChunkResult::kLoaded;
        *error = "ROOM: spy says no";
        return ChunkResult::kDamaged;
    }
};

TEST_F(GameDataTest, InstalledLoadersGetTheirChunk) {
    RoomSpy::bodies.clear();
    ASSERT_TRUE(ChunkDispatch_SetLoader(df::kTagROOM, RoomSpy::Load));
    datapack::GameDescription game = MinimalGame();
    ASSERT_TRUE(Load(game));
    // One element means the loader ran once, and its value of 1 is the single room of the minimal
    // game.
    EXPECT_EQ(RoomSpy::bodies, std::vector<uint32_t>{1}); // the room count
    RoomSpy::damaged = true;
    std::string error;
    // The same game loaded before, so the failure comes from the loader's answer alone, and its
    // message has to arrive unchanged.
    EXPECT_FALSE(Load(game, &error));
    EXPECT_EQ(error, "ROOM: spy says no");
    // Both the flag and the loader outlive this test; left in place, they would make later loads
    // fail.
    RoomSpy::damaged = false;
    ChunkDispatch_SetLoader(df::kTagROOM, nullptr);
}

// The object and room records, read back field by field with the layout
// the future loaders share.
TEST(DatapackRecords, ObjectsAndRoomsFollowTheRecordLayout) {
    datapack::GameDescription game = MinimalGame();
    // Code entries 0 to 2 are needed because the room names entry 0 and the two events name
    // entries 1 and 2.
    for (int i = 0; i < 3; ++i)
        game.code.push_back(datapack::CodeEntry{"code" + std::to_string(i), {}, 0, 0});
    datapack::Object object;
    object.name = "oThing";
    object.depth = -5;
    object.parent = -1;
    // Each event is type, subtype and code entry, so the first is type 3, subtype 2, running code
    // 1.
    object.events = {{3, 2, 1}, {0, 0, 2}};
    game.objects.push_back(object);
    datapack::Room& room = game.rooms[0];
    room.width = 320;
    room.creation_code = 0;
    room.instances.push_back(datapack::RoomInstance{});
    room.instances[0].object = 0;
    room.instances[0].id = 100007;
    room.instances[0].x = -3;
    const std::vector<uint8_t> file = WriteGame(game);
    // The image wants a writable pointer, but this test just reads. It points into the vector,
    // which must stay alive and unchanged.
    DataImage image{const_cast<uint8_t*>(file.data()), file.size()};

    const uint32_t objt = FindChunk(file, df::kTagOBJT);
    ASSERT_EQ(image.U32(objt), 1u);
    // A chunk starts with its record count, followed by one offset for each record, so the first
    // offset is 4 bytes in.
    const uint32_t record = image.U32(objt + 4);
    EXPECT_STREQ(DataImage_TextAt(image, image.U32(record + df::objt::kName)), "oThing");
    // Negative values are stored as their 32-bit pattern and have to be cast back before
    // comparing.
    EXPECT_EQ(int32_t(image.U32(record + df::objt::kDepth)), -5);
    // With no shape points, the event lists start right where the points would be. An object with
    // points would have them further on.
    const uint32_t lists = record + df::objt::kShapePoints; // no shape points
    ASSERT_EQ(image.U32(lists), uint32_t(df::objt::kEventTypeCount));
    // Follows the offsets from type to list to event to action. The list for type 3 is found at
    // lists + 4 + 12, past the count. It gives -1 unless the type has exactly one event, and then
    // leaves the subtype alone.
    auto event_code = [&](int type, uint32_t* subtype) {
        const uint32_t list = image.U32(lists + 4 + 4 * type);
        if (image.U32(list) != 1) return -1;
        const uint32_t event = image.U32(list + 4);
        *subtype = image.U32(event);
        EXPECT_EQ(image.U32(event + 4), 1u);
        return int32_t(image.U32(image.U32(event + 8) + df::objt::kActionCodeIndex));
    };
    uint32_t subtype = 0;
    EXPECT_EQ(event_code(3, &subtype), 1);
    EXPECT_EQ(subtype, 2u);
    EXPECT_EQ(event_code(0, &subtype), 2);
    // A type without events still has a list, with a count of 0.
    EXPECT_EQ(event_code(1, &subtype), -1);

    const uint32_t rooms = FindChunk(file, df::kTagROOM);
    const uint32_t r = image.U32(rooms + 4);
    EXPECT_STREQ(DataImage_TextAt(image, image.U32(r + df::room::kName)), "rmOnly");
    EXPECT_EQ(image.U32(r + df::room::kWidth), 320u);
    EXPECT_EQ(image.U32(r + df::room::kCreationCode), 0u);
    EXPECT_EQ(image.U16(r + df::room::kRecordVersion), df::kRoomRecordVersion);
    EXPECT_EQ(image.U32(r + df::room::kLayers), 0u);
    // All eight backgrounds and eight views are written although the description sets none of
    // them.
    EXPECT_EQ(image.U32(image.U32(r + df::room::kBackgrounds)), 8u);
    EXPECT_EQ(image.U32(image.U32(r + df::room::kViews)), 8u);
    const uint32_t instances = image.U32(r + df::room::kInstances);
    ASSERT_EQ(image.U32(instances), 1u);
    const uint32_t instance = image.U32(instances + 4);
    // The position's x is the first word and the id the fourth; the fifth is -1, though the test
    // sets nothing for it.
    EXPECT_EQ(int32_t(image.U32(instance)), -3);
    EXPECT_EQ(image.U32(instance + 12), 100007u);
    EXPECT_EQ(int32_t(image.U32(instance + 16)), -1);
    // An empty tile list is stored as a list with count 0, so its offset can be followed like the
    // others.
    EXPECT_EQ(image.U32(image.U32(r + df::room::kTiles)), 0u);
}

TEST(Datapack, InconsistentDescriptionsAreRefused) {
    const struct {
        const char* what;
        // Plain function pointers are enough because the lambdas below capture nothing.
        void (*spoil)(datapack::GameDescription&);
        const char* message;
    } cases[] = {
        {"script code",
         [](auto& g) {
             // The minimal game has no code entries, so number 5 is out of range.
             g.scripts.push_back({"s", 5});
         },
         "names code entry 5"},
        {"global init", [](auto& g) { g.global_init_code = {0}; }, "code entry 0"},
        {"room object",
         [](auto& g) {
             g.rooms[0].instances.push_back({});
             g.rooms[0].instances[0].object = 3;
         },
         "places object 3"},
        {"language",
         [](auto& g) {
             g.languages.identifiers = {"a"};
             // One identifier calls for one text per language, and this language brings an empty
             // list.
             g.languages.languages.push_back({"x", "y", {}});
         },
         "has 0 entries for 1"},
        {"texture", [](auto& g) { g.textures.push_back({}); }, "texture 0 has no data"},
        {"occurrence",
         [](auto& g) {
             // The reference points at word 0 of code that is one word long, so the operand that
             // should follow it is missing.
             g.code.push_back({"c", {1}, 0, 0});
             g.variables.push_back({"v", -1, 0, {{0, 0}}});
         },
         "has no operand word"},
        {"shared operand",
         [](auto& g) {
             // Here the operand word exists, but two variables claim the same one.
             g.code.push_back({"c", {1, 0}, 0, 0});
             g.variables.push_back({"v", -1, 0, {{0, 0}}});
             g.variables.push_back({"w", -1, 1, {{0, 0}}});
         },
         "also another reference's"},
    };
    for (const auto& c : cases) {
        // Every case spoils a new copy, so the error can come from that one change alone.
        datapack::GameDescription game = MinimalGame();
        c.spoil(game);
        std::vector<uint8_t> file;
        std::string error;
        EXPECT_FALSE(datapack::Datapack_Write(game, &file, &error)) << c.what;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    }
}

TEST(Datapack, SameDescriptionSameBytes) {
    datapack::GameDescription game = MinimalGame();
    // The names are deliberately out of alphabetical order, and the texture has 3 bytes, so the
    // total is a multiple of 4 only if the writer pads.
    game.options.constants = {{"b", "2"}, {"a", "1"}};
    game.textures = {{0, 0, {9, 8, 7}}};
    const std::vector<uint8_t> first = WriteGame(game);
    EXPECT_EQ(WriteGame(game), first);
    EXPECT_EQ(first.size() % 4, 0u);
}

} // namespace
