// Sprites through the data-file tool and back through the engine's SPRT
// loader: plain and extended entries, frames on page entries, separate and
// shared masks, each bounding-box mode, empty slots, damaged chunks and
// entries, and a second load replacing the first.
#include <gtest/gtest.h>

#include "engine/runner/data/chunk_dispatch.h"
#include "engine/runner/resources/resource_libraries.h"
#include "engine/sprites/sprite/sprite.h"
#include "engine/sprites/sprite/sprite_format.h"
#include "engine/sprites/sprite/sprite_table.h"
#include "engine/sprites/sprites_install.h"
#include "tests/runner/support/game_data_fixture.h"
#include "tests/sprites/support/console_capture.h"
#include "tests/sprites/support/sprite_fixtures.h"

namespace {

using sprite_test::Frame;
using sprite_test::SolidMask;

class SpriteChunkTest : public GameDataTest {
  protected:
    void SetUp() override {
        GameDataTest::SetUp();
        // Has to run before a test loads data, since it connects the SPRT loader and the reset
        // hook that TearDown takes out again.
        Sprites_Install();
    }
    // The loader and the hook are global and would otherwise stay set for later tests. They are
    // cleared one by one, after the sprites are gone and before the base fixture is taken down.
    void TearDown() override {
        Sprite_Reset();
        ChunkDispatch_SetLoader(data_format::kTagSPRT, nullptr);
        g_GameDataHooks.reset_sprites = nullptr;
        ResourceLibraries_Reset();
        GameDataTest::TearDown();
    }

    // The file offset of sprite i's entry.
    uint32_t Entry(uint32_t i) const {
        // The chunk body starts with a 4-byte count, followed by one 4-byte file offset per
        // sprite, so the offset of sprite 1 is at body + 8. Valid only once `file` and `image`
        // hold a written game.
        const uint32_t body = FindChunk(file, data_format::kTagSPRT);
        return image.U32(body + 4 + 4 * i);
    }
};

datapack::GameDescription TwoSprites() {
    datapack::GameDescription game = MinimalGame();
    datapack::Sprite plain{"sprPlain", 4, 3, 1, 2, 2, 0, 1, 3, 2, true, false, true, 1};
    plain.frames = {Frame(4, 3, 1), Frame(4, 3, 2)};
    // One mask for each frame makes the masks separate; the next sprite has one mask for three
    // frames, which makes it shared.
    plain.masks = {SolidMask(4, 3, {0, 5}), SolidMask(4, 3, {11})};
    datapack::Sprite extended{"sprExtended", 9,    2,     0, 0,    1,     0, 0, 8, 1,
                              false,         true, false, 2, true, 12.5f, 1};
    extended.frames = {Frame(9, 2, 3), Frame(9, 2, 4), Frame(9, 2, 5)};
    extended.masks = {SolidMask(9, 2, {8, 9})};
    // The third sprite has nothing but a name: an entry that exists, with no frames and no masks,
    // unlike an empty slot.
    game.sprites = {plain, extended, datapack::Sprite{"sprEmpty"}};
    return game;
}

// Checks field by field that what the tool wrote is what the loader reads, so a shift in either
// layout shows up as wrong values in the fields after it.
TEST_F(SpriteChunkTest, PlainAndExtendedEntriesRoundTrip) {
    std::string error;
    ASSERT_TRUE(Load(TwoSprites(), &error)) << error;
    ASSERT_EQ(Sprite_Number(), 3);
    const CSprite* p = Sprite_Data(0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Sprite_Name(0), "sprPlain");
    EXPECT_EQ(Sprite_Find("sprExtended"), 1);
    EXPECT_EQ((std::array{p->width, p->height, p->origin_x, p->origin_y}), (std::array{4, 3, 1, 2}));
    EXPECT_EQ(p->bbox_mode, kSpriteBboxManual);
    EXPECT_EQ(p->bbox, (IntRect{0, 1, 3, 2}));
    EXPECT_TRUE(p->transparent);
    EXPECT_FALSE(p->smooth);
    EXPECT_TRUE(p->preload);
    EXPECT_TRUE(p->precise);
    EXPECT_FALSE(p->collision_kind2);
    EXPECT_EQ(p->frame_count, 2);
    EXPECT_EQ(p->kind, kSpriteKindBitmap);
    // The description sets no speed for this sprite, so the value is the loader's default.
    EXPECT_FLOAT_EQ(p->speed, 30.0f) << "the plain form carries no speed";
    EXPECT_EQ(p->packed_mask_count, 2);
    EXPECT_TRUE(p->separate_masks);
    ASSERT_EQ(p->pages.size(), 2u);
    // The frames' entries are the tool's TPAG entries: the untrimmed size.
    for (const TPageEntry* e : p->pages) {
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->frame_width, 4);
        EXPECT_EQ(e->frame_height, 3);
    }

    const CSprite* x = Sprite_Data(1);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->frame_count, 3) << "version-2 data: the count follows the speed type";
    EXPECT_FLOAT_EQ(x->speed, 12.5f);
    EXPECT_EQ(x->speed_type, 1);
    EXPECT_EQ(x->bbox_mode, kSpriteBboxFull);
    EXPECT_TRUE(x->collision_kind2);
    EXPECT_FALSE(x->precise);
    EXPECT_EQ(x->packed_mask_count, 1);
    EXPECT_FALSE(x->separate_masks) << "one mask for three frames is shared";
    EXPECT_EQ(x->cull_radius, 10) << "sqrt(9 x 9 + 2 x 2) rounded up";

    const CSprite* e = Sprite_Data(2);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->frame_count, 0);
    EXPECT_EQ(e->cull_radius, 2) << "1 x 1 with origin (0, 0): the far corner is sqrt 2 away";
}

TEST_F(SpriteChunkTest, PackedMasksUnpackOnTheFirstPreciseTest) {
    ASSERT_TRUE(Load(TwoSprites()));
    CSprite* p = Sprite_Data(0);
    // Loading leaves the masks packed; they are unpacked when ExpandPackedMasks is called.
    EXPECT_FALSE(p->masks_built);
    p->ExpandPackedMasks();
    ASSERT_TRUE(p->masks_built);
    ASSERT_EQ(p->masks.size(), 2u);
    EXPECT_EQ(p->masks[0], SolidMask(4, 3, {0, 5}));
    EXPECT_EQ(p->masks[1], SolidMask(4, 3, {11}));
    // Frame numbers wrap in both directions: with two masks, 3 gives 1, and -1 gives 1 as well.
    EXPECT_EQ(*p->MaskFor(3), p->masks[1]);
    EXPECT_EQ(*p->MaskFor(-1), p->masks[1]);
    CSprite* x = Sprite_Data(1);
    x->ExpandPackedMasks();
    ASSERT_EQ(x->masks.size(), 1u);
    EXPECT_EQ(*x->MaskFor(2), SolidMask(9, 2, {8, 9})) << "every frame uses the shared mask";
}

TEST_F(SpriteChunkTest, OlderDataReadsTheExtendedFormWithoutFrames) {
    datapack::GameDescription game = TwoSprites();
    // Version 1 data has the extended form without a frame list, so the frames are removed from
    // the description to match. The speed of 12.5 is not read either, and the default of 30
    // applies.
    game.header.major_version = 1;
    game.sprites[1].frames.clear();
    std::string error;
    ASSERT_TRUE(Load(game, &error)) << error;
    // The plain form is the same in both versions, so its two frames still load.
    EXPECT_EQ(Sprite_Data(0)->frame_count, 2);
    EXPECT_EQ(Sprite_Data(1)->frame_count, 0);
    EXPECT_FLOAT_EQ(Sprite_Data(1)->speed, 30.0f);
}

TEST_F(SpriteChunkTest, EmptySlotsAndASecondLoad) {
    file = WriteGame(TwoSprites());
    // `image` is a view of the bytes in `file`, so a value put through it changes what LoadBytes
    // reads. It has to be made anew whenever `file` is assigned.
    image = DataImage{file.data(), file.size()};
    // The first 4 skips the count and the second the offset of sprite 0. An offset of 0 marks slot
    // 1 as empty.
    image.PutU32(FindChunk(file, data_format::kTagSPRT) + 4 + 4, 0);
    ASSERT_TRUE(LoadBytes());
    EXPECT_FALSE(Sprite_Exists(1));
    EXPECT_EQ(Sprite_Name(1), "<undefined>");
    EXPECT_EQ(Sprite_Find("sprExtended"), -1);
    // An empty slot still counts towards the table's length, so the sprites after it keep their
    // numbers.
    EXPECT_EQ(Sprite_Number(), 3);
    EXPECT_EQ(Sprite_CountUsed(), 2);

    datapack::GameDescription other = MinimalGame();
    other.sprites = {datapack::Sprite{"sprOther"}};
    // Loaded on top of the first game without a reset in between, so the load itself has to drop
    // the old sprites and their names.
    ASSERT_TRUE(Load(other));
    EXPECT_EQ(Sprite_Number(), 1);
    EXPECT_EQ(Sprite_Find("sprPlain"), -1) << "no stale names";
    EXPECT_EQ(Sprite_Find("sprOther"), 0);
}

TEST_F(SpriteChunkTest, ADamagedTableEndsTheLoad) {
    file = WriteGame(TwoSprites());
    image = DataImage{file.data(), file.size()};
    // 0x40000000 offsets of 4 bytes make exactly 2^32 bytes, which is 0 in 32-bit arithmetic, so a
    // size check done in 32 bits would let this count through.
    image.PutU32(FindChunk(file, data_format::kTagSPRT), 0x40000000);
    std::string error;
    // A damaged table fails the whole load and leaves no sprites, whereas a damaged entry costs
    // just its own slot.
    EXPECT_FALSE(LoadBytes(&error));
    EXPECT_NE(error.find("sprite table"), std::string::npos) << error;
    EXPECT_EQ(Sprite_Number(), 0);
}

TEST_F(SpriteChunkTest, ADamagedEntryLeavesAnEmptySlotAndOneLine) {
    struct Case {
        const char* name;
        // SIZE_MAX stands for no field: that case overwrites the entry's offset in the table
        // instead.
        size_t field; // offset in entry 0
        uint32_t value;
        const char* message;
    };
    // Entry 0 is the plain sprite, so its two 4-byte frame offsets follow the header and the mask
    // count comes at kHeaderSize + 8. 0xFFFFFFF0 is -16 when read as signed. With the width set to
    // 0 the height stays 3, hence the 0 x 3 in the last message.
    const Case cases[] = {
        {"entry outside the chunk", SIZE_MAX, 0xFFFFFF00, "sprite header"},
        {"name outside the file", sprt::kName, 0x7FFFFFF0, "sprite name"},
        {"frames past the chunk", sprt::kFrameCount, 100000, "frame list"},
        {"negative frame count", sprt::kFrameCount, 0xFFFFFFF0, "negative"},
        {"page entry outside the file", sprt::kHeaderSize, 0x7FFFFFF0, "texture-page entry"},
        {"masks past the chunk", sprt::kHeaderSize + 8, 5000, "masks"},
        {"masks of a sprite without pixels", sprt::kWidth, 0, "masks of a 0 x 3 sprite"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written afresh for each case, so the damage of one does not carry over into the next.
        file = WriteGame(TwoSprites());
        image = DataImage{file.data(), file.size()};
        if (c.field == SIZE_MAX)
            image.PutU32(FindChunk(file, data_format::kTagSPRT) + 4, c.value);
        else
            image.PutU32(Entry(0) + c.field, c.value);
        test_support::ConsoleCapture console;
        std::string error;
        // The load as a whole succeeds; the damage is reported on the console and not through
        // `error`.
        ASSERT_TRUE(LoadBytes(&error)) << error;
        EXPECT_FALSE(Sprite_Exists(0));
        // The name must not be findable either, or a lookup would lead to a slot without data.
        EXPECT_EQ(Sprite_Find("sprPlain"), -1);
        EXPECT_TRUE(Sprite_Exists(1)) << "the other entries load";
        EXPECT_NE(console.Text().find("SPRT: sprite 0 left empty: "), std::string::npos) << console.Text();
        EXPECT_NE(console.Text().find(c.message), std::string::npos) << console.Text();
    }
}

} // namespace
