// A sprite frame saved as a PNG file by a game built by the data-file tool,
// with the encoder's output ceiling lowered so that the encoding fails in
// each of its stages: each failure prints its own line on the debug console,
// answers false and leaves no file behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/sprites/codec/image_codec.h"
#include "tests/io/support/io_game.h"
#include "tests/sprites/support/sprite_fixtures.h"
#include "tests/support/console_recorder.h"

namespace {

class PngWriteRunTest : public io_test::GameRun {
  protected:
    void TearDown() override {
        ImageCodec_SetEncodeMaxBytes(0);
        io_test::GameRun::TearDown();
    }
};

TEST_F(PngWriteRunTest, EachStageOfAFailedWriteSaysWhereItFailed) {
    datapack::Sprite dots{"sDots", 4, 4};
    dots.frames = {sprite_test::Frame(4, 4, 10)};
    game.sprites = {dots};
    StartWithWatcher({});
    Call("sprite_save", {N(0), N(0), S("whole.png")});
    ASSERT_TRUE(std::filesystem::exists(Save("whole.png")));
    const auto whole = std::filesystem::file_size(Save("whole.png"));
    ASSERT_GT(whole, 33u + 12u); // signature and header, then at least the end chunk

    const struct {
        size_t limit;
        const char* line; // "" when it is written
    } rows[] = {
        {20, "[write_png_file] Error during writing header\n"}, // inside the header chunk
        {whole - 13, "[write_png_file] Error during writing bytes"},
        {whole - 1, "[write_png_file] Error during end of write"}, // the end chunk does not fit
        {whole, ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.limit);
        ImageCodec_SetEncodeMaxBytes(r.limit);
        const std::string name = "limit" + std::to_string(r.limit) + ".png";
        ConsoleRecorder recorder;
        Call("sprite_save", {N(0), N(0), S(name)});
        // The writer's line comes first (the builtin adds its own).
        EXPECT_EQ(recorder.Debug().substr(0, std::string(r.line).size()), r.line);
        EXPECT_EQ(recorder.Debug().empty(), *r.line == '\0') << recorder.Debug();
        EXPECT_EQ(std::filesystem::exists(Save(name)), *r.line == '\0');
    }
}

} // namespace
