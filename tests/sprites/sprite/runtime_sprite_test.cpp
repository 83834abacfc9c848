// Run-time sprites on the graphics device: strips cut from image files,
// failed adds that leave nothing, duplicates of texture-page sprites,
// merging, assigning, alpha from another sprite, deleting, and saving.
#include <filesystem>
#include <fstream>

#include "engine/core/system/os_support.h"
#include "engine/sprites/images/bitmap32.h"
#include "engine/sprites/images/image_decode.h"
#include "engine/sprites/sprite/sprite.h"
#include "engine/sprites/sprite/sprite_runtime.h"
#include "engine/sprites/sprite/sprite_table.h"
#include "tests/gfx/support/gfx_test.h"
#include "tests/gfx/support/page_image.h"
#include "tests/sprites/support/console_capture.h"
#include "tests/sprites/support/image_fixtures.h"

namespace {

namespace fs = std::filesystem;
using fixtures::Bytes;

// One folder per test: CTest runs the tests of this file side by side in
// one working directory, and each test removes its folder when done.
std::string Folder() {
    // current_test_info() is null outside a running test, so this may be called from SetUp,
    // TearDown and test bodies, but not from static initialisers.
    return std::string("runtime_sprite_test_") +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

// A w x h picture of three vertical bands red, green, blue (left to right),
// its bottom-left pixel grey.
Bytes Bands(int32_t w, int32_t h) {
    Bytes rgba(size_t(w) * size_t(h) * 4, 255);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* px = &rgba[(size_t(y) * size_t(w) + size_t(x)) * 4];
            // Integer division puts the edges at thirds: with w = 96, x = 31 gives 93 / 96 = 0, x
            // = 32 gives 1 and x = 95 gives 2.
            const int band = x * 3 / w;
            px[0] = band == 0 ? 255 : 0, px[1] = band == 1 ? 255 : 0, px[2] = band == 2 ? 255 : 0;
        }
    }
    // First pixel of the last row. It overwrites a red pixel and is the one grey pixel in the
    // picture, which makes it a key colour that no band shares.
    uint8_t* corner = &rgba[size_t(h - 1) * size_t(w) * 4];
    corner[0] = corner[1] = corner[2] = 128;
    return rgba;
}

// The name is relative to the test's folder, which has to exist already. The temporary stream
// closes at the end of the statement, so the file is complete on return.
void WriteFile(const std::string& name, const Bytes& bytes) {
    std::ofstream(fs::path(Folder()) / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::string File(const char* name) {
    return Folder() + "/" + name;
}

class RuntimeSpriteTest : public GfxTest {
  protected:
    // The base fixture comes first because sprites create textures. Emptying the table makes the
    // first sprite a test adds number 0, which names such as __newsprite0 in the tests rely on.
    void SetUp() override {
        GfxTest::SetUp();
        Sprite_Reset();
        fs::create_directories(Folder());
        WriteFile("strip.png", fixtures::RgbaPng(96, 32, Bands(96, 32)));
        WriteFile("junk.png", Bytes{1, 2, 3, 4, 5});
    }
    // The reverse of SetUp: sprites release their textures before the base fixture is taken down.
    void TearDown() override {
        Sprite_Free();
        fs::remove_all(Folder());
        GfxTest::TearDown();
    }

    static SpriteFileOptions Options(int32_t frames, bool transparent = false) {
        SpriteFileOptions o;
        o.frames = frames;
        o.transparent = transparent;
        // Background removal and keeping the file's own alpha are set as opposites here, so a test
        // gets one or the other.
        o.keep_alpha = !transparent;
        return o;
    }
};

TEST_F(RuntimeSpriteTest, StripsAreCutIntoWholeFrames) {
    struct Case {
        int32_t frames, expected_frames, width;
    };
    // Width is 96 / frames rounded down: 5 frames get 19 pixels each and the last column is
    // dropped. 0 counts as one frame, and 200 is held to 96 so that a frame keeps at least one
    // pixel.
    const Case cases[] = {{3, 3, 32}, {0, 1, 96}, {5, 5, 19}, {200, 96, 1}};
    for (const Case& c : cases) {
        const int32_t index = Sprite_Add(File("strip.png"), Options(c.frames));
        ASSERT_GE(index, 0) << c.frames;
        const CSprite* s = Sprite_Data(index);
        EXPECT_EQ(s->frame_count, c.expected_frames) << c.frames;
        EXPECT_EQ(s->width, c.width) << c.frames;
        EXPECT_EQ(s->height, 32);
        ASSERT_EQ(s->bitmaps.size(), size_t(c.expected_frames));
        ASSERT_EQ(s->pages.size(), size_t(c.expected_frames));
        EXPECT_TRUE(s->pages_owned);
        EXPECT_TRUE(GR_Texture_Exists(s->pages.back()->texture));
        EXPECT_EQ(Sprite_Name(index), "__newsprite" + std::to_string(index));
        EXPECT_EQ(Sprite_Find(Sprite_Name(index)), index);
    }
    // The sprites of the loop stay in the table, so index 0 is still the three-frame case.
    const CSprite* three = Sprite_Data(0);
    // Column 5 of frame 1 is column 37 of the strip, inside the green band. The top byte of the
    // value is alpha.
    EXPECT_EQ(three->bitmaps[1]->At(5, 5), 0xFF00FF00u) << "frame 1 is the green band";
    EXPECT_EQ(three->bitmaps[0]->At(0, 31), 0xFF808080u) << "kept: no background removal";
    // The right and bottom edges are inclusive: 31 for a frame 32 pixels wide.
    EXPECT_EQ(three->bbox, (IntRect{0, 0, 31, 31}));
}

TEST_F(RuntimeSpriteTest, RemovingTheBackgroundKeysOnTheBottomLeftPixel) {
    const int32_t index = Sprite_Add(File("strip.png"), Options(3, true));
    const CSprite* s = Sprite_Data(index);
    ASSERT_NE(s, nullptr);
    // The strip's grey corner lands in frame 0. No other pixel has its colour, so it turns
    // transparent while its red neighbour stays opaque.
    EXPECT_EQ(s->bitmaps[0]->At(0, 31) >> 24, 0u);
    EXPECT_EQ(s->bitmaps[0]->At(1, 31) >> 24, 255u);
}

TEST_F(RuntimeSpriteTest, AFailedAddLeavesNoSlotAndNoName) {
    // Takes slot 0, so a failed add that left something behind would show as a count of 2 or as
    // the name __newsprite1.
    Sprite_AddEmpty();
    for (const std::string& name :
         {File("missing.png"), File("junk.png"), File("strip.QBS"), std::string()}) {
        EXPECT_EQ(Sprite_Add(name, Options(1)), -1) << name;
        EXPECT_EQ(Sprite_Number(), 1) << name;
        EXPECT_EQ(Sprite_Find("__newsprite1"), -1) << name;
    }
    EXPECT_FALSE(Sprite_Replace(0, File("junk.png"), Options(1)));
    // Slot 7 does not exist: a replace does not create the slot it names.
    EXPECT_FALSE(Sprite_Replace(7, File("strip.png"), Options(1)));
    EXPECT_TRUE(Sprite_Replace(0, File("strip.png"), Options(2)));
    EXPECT_EQ(Sprite_Data(0)->frame_count, 2);
    EXPECT_EQ(Sprite_Name(0), "__newsprite0") << "a replacement keeps the slot's name";
}

TEST_F(RuntimeSpriteTest, DuplicatingAPageSpriteDrawsAtTheSourceSize) {
    // Entry 0 holds a 16 x 16 frame stored at half size on an 8 x 8 page.
    std::vector<uint32_t> page(64, Rgb(0, 0, 255));
    // One red pixel among blue ones shows that the copy below reads the right place of the page,
    // not just the right colour.
    page[0] = Rgb(255, 0, 0);
    PageImage image({{0, 0, 8, 8, 0, 0, 16, 16, 16, 16, 0}}, {PageImage::Raw(8, 8, page)});
    std::string error;
    ASSERT_TRUE(image.Load(&error)) << error;
    const int32_t source = Sprite_AddEmpty();
    // This pointer is used again after Sprite_Duplicate has added a slot, so the test depends on
    // sprites staying where they are when the table grows.
    CSprite* s = Sprite_Data(source);
    s->width = s->height = 16;
    s->frame_count = 1;
    // The entry belongs to the loaded page image; the sprite just refers to it, which is what
    // makes the merge at the end be refused.
    s->pages = {TPage_Get(0)};

    const int32_t copy = Sprite_Duplicate(source);
    ASSERT_EQ(copy, source + 1);
    const CSprite* d = Sprite_Data(copy);
    ASSERT_EQ(d->bitmaps.size(), 1u);
    // The bitmap keeps the 8 stored pixels, and the copy's own page entry stretches them to 16
    // when drawing.
    EXPECT_EQ(d->bitmaps[0]->GetWidth(), 8) << "frames read back at the page's size";
    EXPECT_EQ(d->bitmaps[0]->At(0, 0), Rgb(255, 0, 0));
    ASSERT_TRUE(d->pages_owned);
    EXPECT_EQ(d->pages[0]->crop_width, 16) << "drawn at the source's size";
    EXPECT_EQ(d->pages[0]->frame_height, 16);
    EXPECT_EQ(Sprite_Duplicate(99), -1);

    // A sprite still on the game data's pages cannot take merged frames.
    test_support::ConsoleCapture console;
    // The merge gives no result to check, so the refusal is read from the console line and from
    // the unchanged frame count.
    Sprite_Merge(s, d);
    EXPECT_NE(console.Text().find("sprite_merge() requires the destination sprite to have been duplicated"),
              std::string::npos)
        << console.Text();
    EXPECT_EQ(s->frame_count, 1);
}

TEST_F(RuntimeSpriteTest, MergingScalesTheSourceFramesToTheDestination) {
    // Every byte is 200, alpha included, so scaling cannot change a value and the check below
    // holds whatever the filter.
    const Bytes small(16 * 16 * 4, 200);
    const int32_t big = Sprite_Add(File("strip.png"), Options(3)); // 32 x 32
    WriteFile("small.png", fixtures::RgbaPng(16, 16, small));
    const int32_t little = Sprite_Add(File("small.png"), Options(1));
    Sprite_Merge(Sprite_Data(big), Sprite_Data(little));
    const CSprite* s = Sprite_Data(big);
    ASSERT_EQ(s->frame_count, 4);
    ASSERT_EQ(s->bitmaps.size(), 4u);
    EXPECT_EQ(s->bitmaps[3]->GetWidth(), 32);
    // This corner exists only once the 16 x 16 frame has been scaled to 32 x 32; 200 is 0xC8 in
    // each channel.
    EXPECT_EQ(s->bitmaps[3]->At(31, 31), 0xC8C8C8C8u);
    EXPECT_EQ(s->pages.size(), 4u);
}

TEST_F(RuntimeSpriteTest, AssignAlphaFromSpriteAndDelete) {
    const int32_t a = Sprite_Add(File("strip.png"), Options(3));
    const Bytes dark(16 * 16 * 4, 30);
    WriteFile("dark.png", fixtures::RgbaPng(16, 16, dark));
    const int32_t b = Sprite_Add(File("dark.png"), Options(1));
    // The destination comes first: b takes over the three frames of a but keeps its own name.
    EXPECT_TRUE(Sprite_Assign(b, a));
    EXPECT_EQ(Sprite_Data(b)->frame_count, 3);
    EXPECT_EQ(Sprite_Name(b), "__newsprite1");
    EXPECT_FALSE(Sprite_Assign(b, 42));

    const int32_t mask = Sprite_Add(File("dark.png"), Options(1));
    // The mask has a single frame, yet frame 2 of a is changed as well. Pixel (5, 15) lies inside
    // the 16 x 16 mask and takes its alpha, while (20, 20) lies outside and stays opaque.
    Sprite_SetAlphaFromSprite(Sprite_Data(a), Sprite_Data(mask));
    EXPECT_EQ(Sprite_Data(a)->bitmaps[2]->At(5, 15) >> 24, 30u) << "the mean of 30, 30, 30";
    EXPECT_EQ(Sprite_Data(a)->bitmaps[2]->At(20, 20) >> 24, 255u) << "outside the source frame";

    const int32_t used = Sprite_CountUsed();
    EXPECT_TRUE(Sprite_Delete(a));
    EXPECT_FALSE(Sprite_Delete(a));
    EXPECT_EQ(Sprite_Find("__newsprite0"), -1);
    // Deleting empties the slot without closing the gap, so the table's length stays 3 while the
    // number of used slots drops by one.
    EXPECT_EQ(Sprite_Number(), 3);
    EXPECT_EQ(Sprite_CountUsed(), used - 1);
    EXPECT_EQ(Sprite_AddEmpty(), 3) << "slots are never reused";
}

TEST_F(RuntimeSpriteTest, DrawingAfterTheTexturesAreFreedIsReported) {
    const int32_t index = Sprite_Add(File("strip.png"), Options(3));
    CSprite* s = Sprite_Data(index);
    s->FreeTextures();
    // Starts after the textures are freed, so the exact comparison below covers the two draws and
    // nothing else: one line for each form of drawing.
    test_support::ConsoleCapture console;
    s->DrawSimple(0, 10, 10);
    s->Draw(1, 10, 10, 1, 1, 0, 0xFFFFFF, 1);
    EXPECT_EQ(console.Text(), "Error attempting to draw sprite __newsprite0\nError attempting to draw sprite "
                              "__newsprite0\n");
}

TEST_F(RuntimeSpriteTest, SavedFramesAndStripsReadBackEqual) {
    const int32_t index = Sprite_Add(File("strip.png"), Options(3));
    CSprite* s = Sprite_Data(index);
    ASSERT_TRUE(Sprite_SaveFrame(s, 4, File("frame.png"))) << "frame 4 wraps to 1";
    ASSERT_TRUE(Sprite_SaveStrip(s, File("saved_strip.png")));
    // Read back the way they were written: through the save area, which the
    // file subsystem maps once it is installed.
    const auto read = [](const std::string& name, int32_t* w, int32_t* h) {
        // Failures in here are EXPECTs because the lambda returns a value, which a fatal ASSERT
        // does not allow.
        std::string bytes;
        EXPECT_TRUE(Runner_ReadSaveFile(name, bytes)) << name;
        std::vector<uint8_t> rgba;
        EXPECT_TRUE(ReadPNG(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), false, &rgba, w, h))
            << name;
        return rgba;
    };
    int32_t w = 0, h = 0;
    const std::vector<uint8_t> frame = read(File("frame.png"), &w, &h);
    ASSERT_EQ((std::array{w, h}), (std::array{32, 32}));
    // Frame 1 is the green band, which confirms that 4 wrapped to 4 - 3 = 1.
    EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 4), (Bytes{0, 255, 0, 255}));
    // The three frames are joined side by side again, so the result equals the source picture down
    // to the grey corner.
    EXPECT_EQ(read(File("saved_strip.png"), &w, &h), Bands(96, 32));
    EXPECT_EQ((std::array{w, h}), (std::array{96, 32}));

    // A sprite outside the table and without frames: there is no frame for the index to wrap into,
    // so the save answers false.
    CSprite empty;
    EXPECT_FALSE(Sprite_SaveFrame(&empty, 0, File("none.png")));
}

} // namespace
