// Skeleton sprites added at run time from a ".json" file with its ".atlas"
// and page picture beside it in the game's bundle; a ".json" that is no
// usable skeleton (and no picture) adds nothing.
#include "engine/core/object/instance.h"
#include "engine/runner/base/event_numbering.h"
#include "engine/runner/resources/resource_libraries.h"
#include "engine/sprites/skeleton/skeleton_sprite.h"
#include "engine/sprites/sprite/sprite.h"
#include "engine/sprites/sprite/sprite_table.h"
#include "tests/io/support/io_game.h"
#include "tests/sprites/support/skeleton_fixture.h"

namespace {

class SkeletonFilesTest : public io_test::GameRun {};

TEST_F(SkeletonFilesTest, SpriteAddReadsASkeletonFromItsFiles) {
    const datapack::Picture page = skeleton_test::Page();
    std::vector<uint8_t> png;
    std::string error;
    ASSERT_TRUE(ImageCodec_EncodePNG(page.rgba.data(), page.width, page.height, &png, &error)) << error;
    std::filesystem::create_directories(Bundle("hero"));
    io_test::WriteFile(Bundle("hero/page.png"), std::string(png.begin(), png.end()));
    io_test::WriteFile(Bundle("hero/hero.atlas"), skeleton_test::kAtlas);
    io_test::WriteFile(Bundle("hero/hero.json"), skeleton_test::kJson);
    io_test::WriteFile(Bundle("bad.json"), std::string(skeleton_test::kJson).substr(0, 80));
    io_test::WriteFile(Bundle("bad.atlas"), skeleton_test::kAtlas);
    static double hero, bad;
    hero = bad = -2;
    StartWithWatcher(
        {{ev_create, 0, Code([](CInstance*) {
              hero = Call("sprite_add", {S("hero/hero.json"), N(1), N(0), N(0), N(0), N(0)}).Num();
              bad = Call("sprite_add", {S("bad.json"), N(1), N(0), N(0), N(0), N(0)}).Num();
          })}});
    ASSERT_GE(hero, 0);
    const CSprite* s = Sprite_Data(int32_t(hero));
    EXPECT_EQ(s->kind, kSpriteKindSkeleton);
    EXPECT_EQ(s->frame_count, kSkeletonFrameCount);
    ASSERT_NE(s->skeleton, nullptr);
    EXPECT_EQ(s->skeleton->GetAtlasPageCount(), 1);
    const int32_t texture = s->skeleton->GetAtlasPageTexture(0);
    EXPECT_TRUE(GR_Texture_Exists(texture)) << "the page picture read beside the atlas";
    EXPECT_EQ(s->skeleton->atlas->pages[0]->width, 16);
    EXPECT_EQ(bad, -1);
    // Deleting the sprite gives its page texture back.
    EXPECT_EQ(Call("sprite_delete", {N(hero)}).Num(), 1);
    EXPECT_FALSE(GR_Texture_Exists(texture));
}

} // namespace
