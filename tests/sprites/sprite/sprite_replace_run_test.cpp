// sprite_replace through the builtins of a game built by the data-file tool:
// a ".json" file with its ".atlas" beside it becomes a skeleton sprite,
// anything else an image cut into frames, chosen by its first bytes: a
// ".qbs" name does not make a vector sprite (only sprite_add reads those).
// A file that does not load answers false and leaves the sprite as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/runner/base/event_numbering.h"
#include "engine/runner/resources/resource_libraries.h"
#include "engine/sprites/codec/image_codec.h"
#include "engine/sprites/skeleton/skeleton_sprite.h"
#include "engine/sprites/sprite/sprite.h"
#include "engine/sprites/sprite/sprite_table.h"
#include "tests/io/support/io_game.h"
#include "tests/sprites/support/ell_meetings.h"
#include "tests/sprites/support/skeleton_fixture.h"
#include "tests/sprites/support/sprite_fixtures.h"

namespace {

class SpriteReplaceRunTest : public io_test::GameRun {};

std::string Png(const datapack::Picture& picture) {
    std::vector<uint8_t> png;
    std::string error;
    EXPECT_TRUE(ImageCodec_EncodePNG(picture.rgba.data(), picture.width, picture.height, &png, &error))
        << error;
    return std::string(png.begin(), png.end());
}

TEST_F(SpriteReplaceRunTest, ReplacingLoadsWhatAddingLoads) {
    struct Row {
        const char* file;
        double frames; // the frame count asked for
        bool loaded;
        int32_t kind, frame_count, width; // of the sprite afterwards
    } const rows[] = {
        {"ell.QBS", 1, false, kSpriteKindBitmap, 1, 4},    // a vector file is no image: as it was
        {"picture.qbs", 2, true, kSpriteKindBitmap, 2, 8}, // an image whatever its name
        {"hero/hero.json", 1, true, kSpriteKindSkeleton, kSkeletonFrameCount, 1},
        {"strip.png", 2, true, kSpriteKindBitmap, 2, 8},
        {"bad.json", 1, false, kSpriteKindBitmap, 1, 4}, // no skeleton and no image: as it was
        {"missing.png", 1, false, kSpriteKindBitmap, 1, 4},
    };
    io_test::WriteFile(Bundle("ell.QBS"), sprite_test::Text(sprite_test::Ell(true)));
    std::filesystem::create_directories(Bundle("hero"));
    io_test::WriteFile(Bundle("hero/page.png"), Png(skeleton_test::Page()));
    io_test::WriteFile(Bundle("hero/hero.atlas"), skeleton_test::kAtlas);
    io_test::WriteFile(Bundle("hero/hero.json"), skeleton_test::kJson);
    io_test::WriteFile(Bundle("strip.png"), Png(sprite_test::Frame(16, 8, 3)));
    io_test::WriteFile(Bundle("picture.qbs"), Png(sprite_test::Frame(16, 8, 4)));
    io_test::WriteFile(Bundle("bad.json"), std::string(skeleton_test::kJson).substr(0, 80));
    // One 4 x 4 sprite of the game data for each row to replace.
    for (size_t i = 0; i < std::size(rows); ++i) {
        datapack::Sprite s{"sOld" + std::to_string(i), 4, 4};
        s.frames = {sprite_test::Frame(4, 4, uint8_t(i))};
        game.sprites.push_back(s);
    }
    static std::vector<double> answers;
    answers.clear();
    StartWithWatcher({{ev_create, 0, Code([&rows](CInstance*) {
                           for (size_t i = 0; i < std::size(rows); ++i)
                               answers.push_back(
                                   Call("sprite_replace", {N(double(i)), S(rows[i].file), N(rows[i].frames),
                                                           N(0), N(0), N(0), N(0)})
                                       .Num());
                       })}});
    ASSERT_EQ(answers.size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& r = rows[i];
        SCOPED_TRACE(r.file);
        EXPECT_EQ(answers[i] != 0, r.loaded);
        const CSprite* s = Sprite_Data(int32_t(i));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->kind, r.kind);
        EXPECT_EQ(s->frame_count, r.frame_count);
        if (r.kind != kSpriteKindSkeleton) EXPECT_EQ(s->width, r.width);
        EXPECT_EQ(Call("sprite_get_name", {N(double(i))}).Text(), "sOld" + std::to_string(i))
            << "the slot keeps its name";
    }
}

} // namespace
