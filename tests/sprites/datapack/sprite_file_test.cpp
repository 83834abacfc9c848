// Sprite files: palettes, frames and derived frames, the bounding box and
// mask choices, the manifest statement that names them, and the errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/core/object/sprite_hooks.h"
#include "tools/datapack/manifest.h"
#include "tools/datapack/sprite_file.h"

namespace {

using datapack::SpriteFile;

// Shared by the frame test and the manifest test. The text mixes trailing comments, an opaque
// colour, a half-transparent one and both kinds of derived frame. Its index of 3 is what the
// manifest test relies on to be refused as the first sprite, so changing it alters both tests.
constexpr const char* kPresent = R"(sprite sPresent
index 3
size 4 3
origin 2 1
speed 8
palette            # one character a colour
  r #ff0000
  g #00ff0080
frame 0
.rr.               # a row
rggr
....
frame 1 recolour r=#0000ff
frame 2 from 0 flipx shift 0 1
)";

// Returns the four bytes of one pixel in red, green, blue, alpha order. Rows are stored one after
// another with no padding, so (1, 1) in a picture 4 wide starts at (1 * 4 + 1) * 4 = 20. The
// caller must keep x and y inside the picture.
std::vector<uint8_t> Pixel(const datapack::Picture& p, int x, int y) {
    const size_t at = (size_t(y) * size_t(p.width) + size_t(x)) * 4;
    return {p.rgba.begin() + long(at), p.rgba.begin() + long(at + 4)};
}

TEST(SpriteFileTest, FramesPaletteAndDerivedFrames) {
    SpriteFile f;
    std::string error;
    // ASSERT rather than EXPECT, because the checks below read frames that exist only after a
    // successful parse.
    ASSERT_TRUE(datapack::SpriteFile_Parse(kPresent, "sPresent.spr", &f, &error)) << error;
    const datapack::Sprite& s = f.sprite;
    EXPECT_EQ(f.index, 3);
    EXPECT_EQ(s.name, "sPresent");
    EXPECT_EQ((std::array{s.width, s.height, s.origin_x, s.origin_y}), (std::array{4, 3, 2, 1}));
    EXPECT_FLOAT_EQ(s.speed, 8.0f);
    EXPECT_TRUE(s.extended);
    // Stops the test if a frame is missing, since Pixel would otherwise index past the end of the
    // vector.
    ASSERT_EQ(s.frames.size(), 3u);
    EXPECT_EQ(Pixel(s.frames[0], 1, 0), (std::vector<uint8_t>{255, 0, 0, 255}));
    // The last two hex digits are the alpha, so 80 gives 128. The colour r has no such digits and
    // comes out as 255 above, while a dot gives four zero bytes below.
    EXPECT_EQ(Pixel(s.frames[0], 1, 1), (std::vector<uint8_t>{0, 255, 0, 128}));
    EXPECT_EQ(Pixel(s.frames[0], 0, 0), (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(Pixel(s.frames[1], 1, 0), (std::vector<uint8_t>{0, 0, 255, 255})) << "recoloured";
    EXPECT_EQ(Pixel(s.frames[1], 1, 1), (std::vector<uint8_t>{0, 255, 0, 128})) << "other colours kept";
    // Frame 2: frame 0 mirrored, then moved down one row.
    EXPECT_EQ(Pixel(s.frames[2], 0, 0), (std::vector<uint8_t>{0, 0, 0, 0}));
    // Row 1 of frame 0, "rggr", lands on row 2 after the shift, so column 0 is r and column 2 is
    // g. Row 0 is left clear, and the blank bottom row moves out of the picture.
    EXPECT_EQ(Pixel(s.frames[2], 0, 2), (std::vector<uint8_t>{255, 0, 0, 255}));
    EXPECT_EQ(Pixel(s.frames[2], 2, 2), (std::vector<uint8_t>{0, 255, 0, 128}));
    // Automatic box: the opaque extent of every frame; rectangle collision,
    // so no masks.
    EXPECT_EQ(s.bbox_mode, 0);
    // Right and bottom are inclusive. Frames 0 and 1 cover rows 0 to 1 and frame 2 covers rows 1
    // to 2, all across columns 0 to 3, which together give 0, 0, 3, 2.
    EXPECT_EQ((std::array{s.bbox_left, s.bbox_top, s.bbox_right, s.bbox_bottom}), (std::array{0, 0, 3, 2}));
    EXPECT_TRUE(s.masks.empty());
}

TEST(SpriteFileTest, BoxAndMaskChoices) {
    // The text is split so that each case can put its own lines between the palette and the
    // frames. Frame 0 has a single opaque pixel at the top left and frame 1 a single one at the
    // bottom right, so a result drawn from one frame differs from one drawn from both.
    const std::string head = "sprite s\nsize 3 2\npalette\n  a #102030\n";
    const std::string frames = "frame 0\na..\n...\nframe 1\n...\n..a\n";
    struct Case {
        const char* name;
        std::string text;
        int32_t mode;
        std::array<int32_t, 4> box;
        // One byte a pixel, row by row, so a 3 x 2 sprite has six bytes to a mask. An empty list
        // means that no mask was made.
        std::vector<std::vector<uint8_t>> masks;
    };
    // The automatic box joins both frames: (0, 0) and (2, 1) give 0, 0, 2, 1. The shared mask
    // joins them too, setting bytes 0 and 5. The mask-only sprite has neither palette nor frames,
    // and its box, columns 1 to 2 of row 0, sets bytes 1 and 2.
    const std::vector<Case> cases = {
        {"full", head + "bbox full\n" + frames, 1, {0, 0, 2, 1}, {}},
        {"manual", head + "bbox 1 0 1 1\n" + frames, 2, {1, 0, 1, 1}, {}},
        {"precise gives one mask a frame",
         head + "collision precise\n" + frames,
         0,
         {0, 0, 2, 1},
         {{1, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 1}}},
        {"shared", head + "masks shared\n" + frames, 0, {0, 0, 2, 1}, {{1, 0, 0, 0, 0, 1}}},
        {"precise without masks", head + "collision precise\nmasks none\n" + frames, 0, {0, 0, 2, 1}, {}},
        {"mask-only fills its box",
         "sprite m\nsize 3 2\nbbox 1 0 2 0\nmask-only\n",
         2,
         {1, 0, 2, 0},
         {{0, 1, 1, 0, 0, 0}}},
    };
    for (const Case& c : cases) {
        SpriteFile f;
        std::string error;
        ASSERT_TRUE(datapack::SpriteFile_Parse(c.text, "s.spr", &f, &error)) << c.name << ": " << error;
        const datapack::Sprite& s = f.sprite;
        EXPECT_EQ(s.bbox_mode, c.mode) << c.name;
        EXPECT_EQ((std::array{s.bbox_left, s.bbox_top, s.bbox_right, s.bbox_bottom}), c.box) << c.name;
        EXPECT_EQ(s.masks, c.masks) << c.name;
    }
    SpriteFile f;
    std::string error;
    // Kept out of the table because it checks the collision kind, which the cases above do not
    // compare.
    ASSERT_TRUE(datapack::SpriteFile_Parse(head + "collision rotated\n" + frames, "s.spr", &f, &error));
    EXPECT_EQ(f.sprite.collision_kind, kSpriteCollisionRotatedRectangle);
}

TEST(SpriteFileTest, ErrorsNameTheLine) {
    const std::string head = "sprite s\nsize 2 1\npalette\n  a #102030\n";
    const std::pair<std::string, std::string> cases[] = {
        {head + "frame 0\nab\n", "s.spr:6: 'b' is not in the palette"},
        {head + "frame 0\naaa\n", "s.spr:6: a row of frame 0 must be 2 characters"},
        {head + "frame 0\n", "frame 0 has too few rows"},
        {head + "frame 1\naa\n", "s.spr:5: frames are numbered from 0 in order"},
        {head + "frame 0\naa\nframe 1 recolour b=#000000\n", "is not C=#rrggbb with C in the palette"},
        {head + "frame 0\naa\nframe 1 spin\n", "unknown frame operation \"spin\""},
        {"size 2 2\n", "s.spr:1: a sprite file starts with \"sprite NAME\""},
        {"sprite s\nframe 0\n", "\"size\" comes before the frames"},
        {"sprite s\nsize 2 2\n", "the sprite has no frames"},
        {head + "wobble 3\n", "unknown line \"wobble\""},
        {"sprite s\nsize 0 3\n", "a sprite is 1 to 4096 pixels a side"},
    };
    for (const auto& [text, message] : cases) {
        SpriteFile f;
        std::string error;
        EXPECT_FALSE(datapack::SpriteFile_Parse(text, "s.spr", &f, &error)) << message;
        // Looks for a part of the message, so a case may leave out the file and line prefix.
        EXPECT_NE(error.find(message), std::string::npos) << error;
    }
}

TEST(SpriteFileTest, ManifestNamesSpriteFilesInIndexOrder) {
    const std::filesystem::path folder = "sprite_file_test";
    std::filesystem::create_directories(folder / "sprites");
    // The temporary stream is destroyed at the end of the statement, which closes the file before
    // the parser opens it.
    std::ofstream(folder / "sprites" / "sPresent.spr") << kPresent;
    std::ofstream(folder / "sprites" / "sDot.spr")
        << "sprite sDot\nsize 1 1\npalette\n a #ffffff\nframe 0\na\n";
    // The manifests below name their files relative to this folder, and the trailing slash lets it
    // serve as a plain prefix.
    const std::string base = folder.string() + "/";

    datapack::GameDescription game;
    std::string error;
    // The file says index 3, but the manifest lists it first, at position 0.
    EXPECT_FALSE(datapack::Manifest_Parse("sprite sPresent file sprites/sPresent.spr\n", "m.txt", &game,
                                          &error, base));
    EXPECT_NE(error.find("says index 3, but it is sprite 0"), std::string::npos) << error;

    // Each parse starts from an empty description, so sprites from an earlier attempt cannot
    // affect positions or counts.
    game = {};
    const std::string manifest = "sprite sDot file sprites/sDot.spr\nsprite sA file sprites/sDot.spr\n";
    EXPECT_FALSE(datapack::Manifest_Parse(manifest, "m.txt", &game, &error, base));
    EXPECT_NE(error.find("m.txt:2: sprites/sDot.spr holds sprite \"sDot\""), std::string::npos) << error;

    game = {};
    ASSERT_TRUE(datapack::Manifest_Parse("sprite sDot file sprites/sDot.spr\n", "m.txt", &game, &error, base))
        << error;
    ASSERT_EQ(game.sprites.size(), 1u);
    EXPECT_EQ(game.sprites[0].name, "sDot");
    EXPECT_EQ(game.sprites[0].frames.size(), 1u);

    game = {};
    // The first statement is valid, so the error must come from the missing file on the second.
    const std::string three = "sprite sDot file sprites/sDot.spr\n"
                              "sprite sA file sprites/missing.spr\n";
    EXPECT_FALSE(datapack::Manifest_Parse(three, "m.txt", &game, &error, base));
    EXPECT_NE(error.find("cannot read sprites/missing.spr"), std::string::npos) << error;
    std::filesystem::remove_all(folder);
}

} // namespace
