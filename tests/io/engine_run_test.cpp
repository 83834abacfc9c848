// The files and buffers of a real engine run: the builtins registered by the
// engine's own start-up and every file going through the sandbox into the
// save area under the XDG data folder.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/gfx/surfaces/surfaces.h"
#include "engine/io/buffers/buffer_table.h"
#include "engine/io/builtins/io_builtins.h"
#include "tests/io/support/io_game.h"

namespace fs = std::filesystem;

namespace {

using EngineRunTest = io_test::GameRun;

TEST_F(EngineRunTest, BuffersAndFilesReachTheSaveAreaOfTheGame) {
    Start();
    io_test::Recorder recorder;
    const double buffer = Call("buffer_create", {N(4), N(1), N(1)}).Num();
    ASSERT_GE(buffer, 0);
    EXPECT_EQ(Call("buffer_write", {N(buffer), N(5), N(7)}).Num(), 0);
    EXPECT_EQ(Call("buffer_save", {N(buffer), S("sub/b.bin")}).Num(), 0);
    EXPECT_EQ(io_test::ReadFile(Save("sub/b.bin")), std::string("\x07\x00\x00\x00", 4));
    const double loaded = Call("buffer_load", {S("sub/b.bin")}).Num();
    ASSERT_GE(loaded, 0);
    EXPECT_EQ(Call("buffer_read", {N(loaded), N(5)}).Num(), 7);
    EXPECT_EQ(Call("buffer_load", {S("../../outside.bin")}).Num(), -1);

    const double text = Call("file_text_open_write", {S("notes.txt")}).Num();
    Call("file_text_write_string", {N(text), S("hello")});
    Call("file_text_close", {N(text)});
    EXPECT_EQ(io_test::ReadFile(Save("notes.txt")), "hello");

    Call("ini_open", {S("options.ini")});
    Call("ini_write_real", {S("audio"), S("volume"), N(0.5)});
    Call("ini_close");
    EXPECT_EQ(io_test::ReadFile(Save("options.ini")), "[audio]\r\nvolume=\"0.500000\"\r\n");

    // A shipped file beside the game file is found in the bundle folder.
    io_test::WriteFile(Bundle("shipped.txt"), "ship");
    EXPECT_EQ(Call("file_exists", {S("shipped.txt")}).Num(), 1);
    EXPECT_EQ(Call("file_delete", {S("shipped.txt")}).Num(), 0);

    const double escape = Call("file_text_open_write", {S("../../../escape.txt")}).Num();
    Call("file_text_write_string", {N(escape), S("out")});
    harness->End(); // files still open are written at the end of the run
    EXPECT_FALSE(fs::exists(scratch / "escape.txt"));
    EXPECT_FALSE(fs::exists(scratch / "data/escape.txt"));
}

// file_find_first's attribute filter: folders only when 16 is asked for;
// files when nothing but 16 is, or when they have an asked bit, and a bit no
// file has (the volume label 8, or 64) still counts as asked.
TEST_F(EngineRunTest, FindFirstListsWhatTheAttributesAskFor) {
    Start();
    io_test::WriteFile(Save("plain.dat"), "");
    io_test::WriteFile(Save(".secret.dat"), "");
    fs::create_directories(Save("folder.dat"));
    const struct {
        double attributes;
        std::vector<std::string> names;
    } cases[] = {
        {0, {".secret.dat", "plain.dat"}},
        {16, {".secret.dat", "folder.dat", "plain.dat"}},
        {2, {".secret.dat"}},
        {8, {}},
        {64, {}},
        {16 + 8, {"folder.dat"}},
        {32 + 8, {".secret.dat", "plain.dat"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> names;
        for (std::string n = Call("file_find_first", {S("*.dat"), N(c.attributes)}).Text(); !n.empty();
             n = Call("file_find_next").Text())
            names.push_back(n);
        Call("file_find_close");
        EXPECT_EQ(names, c.names) << "attributes " << c.attributes;
    }
}

TEST_F(EngineRunTest, SecureMapsAndJsonGoThroughTheFilesSubsystem) {
    Start();
    io_test::Recorder recorder;
    const double map = Call("ds_map_create").Num();
    Call("ds_map_add", {N(map), S("name"), S("rodoro")});
    const std::string json = Call("json_encode", {N(map)}).Text();
    EXPECT_EQ(json, "{ \"name\": \"rodoro\" }");
    const double back = Call("json_decode", {S(json)}).Num();
    EXPECT_EQ(Call("ds_map_find_value", {N(back), S("name")}).Text(), "rodoro");

    Call("ds_map_secure_save", {N(map), S("secure.dat")});
    EXPECT_EQ(fs::file_size(Save("secure.dat")), 80 + 4 * ((json.size() + 1 + 2) / 3));
    const double secure = Call("ds_map_secure_load", {S("secure.dat")}).Num();
    ASSERT_GE(secure, 0);
    EXPECT_EQ(Call("ds_map_find_value", {N(secure), S("name")}).Text(), "rodoro");

    const double buffer = Call("buffer_create", {N(0), N(1), N(1)}).Num();
    EXPECT_EQ(Call("ds_map_secure_save_buffer", {N(map), N(buffer)}).Num(), 0);
    Call("buffer_seek", {N(buffer), N(0), N(0)});
    const double from_buffer = Call("ds_map_secure_load_buffer", {N(buffer)}).Num();
    ASSERT_GE(from_buffer, 0);
    EXPECT_EQ(Call("ds_map_find_value", {N(from_buffer), S("name")}).Text(), "rodoro");
}

// Base64 texts are decoded up to their first "=" or character outside the
// alphabet, a lone last character giving nothing, by the buffer builtins and
// the text builtin alike: a line read from a file keeps its line break.
TEST_F(EngineRunTest, Base64DecodingStopsAtTheFirstCharacterOutsideTheAlphabet) {
    Start();
    io_test::Recorder recorder;
    const struct {
        const char* text;
        std::string bytes; // none: the buffer builtins refuse
    } cases[] = {
        {"Zm9vYmFy", "foobar"},
        {"Zm9vYmFy\n", "foobar"},
        {"Zm9vYmFy\r\n", "foobar"},
        {"Zm9v YmFy", "foo"},
        {"Zm-_", "f"},
        {"QUJD!", "ABC"},
        {"Zm9vYg==\n", "foob"},
        {"Zm9vY", "foo"},
        {"!Zm9v", ""},
        {"Z", ""},
        {"=Zm9v", ""},
    };
    const auto bytes_of = [](double id, int32_t from) {
        const IBuffer* b = Buffer_Get(int32_t(id));
        return b == nullptr
                   ? std::string("<no buffer>")
                   : std::string(reinterpret_cast<const char*>(b->Data()) + from, size_t(b->Size() - from));
    };
    for (const auto& c : cases) {
        const double made = Call("buffer_base64_decode", {S(c.text)}).Num();
        if (c.bytes.empty()) {
            EXPECT_EQ(made, -1) << c.text;
        } else {
            EXPECT_EQ(bytes_of(made, 0), c.bytes) << c.text;
        }
        const double into = Call("buffer_create", {N(2), N(1), N(1)}).Num();
        Call("buffer_poke", {N(into), N(0), N(1), N('#')});
        Call("buffer_poke", {N(into), N(1), N(1), N('#')});
        Call("buffer_base64_decode_ext", {N(into), S(c.text), N(2)});
        EXPECT_EQ(bytes_of(into, 0), "##" + c.bytes) << c.text;
        EXPECT_EQ(Call("base64_decode", {S(c.text)}).Text(), c.bytes) << c.text;
    }
    EXPECT_EQ(recorder.Output(), "");
}

// A text that is no JSON becomes the string member "default", control
// characters and all, as json-c reads them inside a string.
TEST_F(EngineRunTest, JsonDecodeTakesPlainTextsWithControlCharacters) {
    Start();
    io_test::Recorder recorder;
    for (const char* text :
         {"hello\tworld", "two\nlines", "bell\x07 and \x1F", "{ braces\tbut no object }", "\r\n"}) {
        const double map = Call("json_decode", {S(text)}).Num();
        ASSERT_GE(map, 0) << text;
        EXPECT_EQ(Call("ds_map_find_value", {N(map), S("default")}).Text(), text);
    }
    EXPECT_EQ(Call("json_decode", {S("tab\tthen \"quote")}).Num(), -1) << "a quote still ends nothing";
    EXPECT_EQ(recorder.Output(), "");
}

// Every JSON number decodes to the double it names, integers beyond the
// 64-bit range too; digits inside strings and comments stay as they are.
TEST_F(EngineRunTest, JsonIntegersBeyondTheIntegerRangeDecodeAsDoubles) {
    Start();
    io_test::Recorder recorder;
    const struct {
        const char* text;
        double n; // the member "n", or the first element of the list "default"
    } cases[] = {
        {R"({"n": 99999999999999999999})", 1e20},
        {R"({"n": -99999999999999999999})", -1e20},
        {R"({"n": 36893488147419103232})", 36893488147419103232.0},
        {R"({"n": -18446744073709551616})", -18446744073709551616.0},
        {R"({"n": 123456789012345678901234567890})", 123456789012345678901234567890.0},
        {R"({"n": 18446744073709551615})", 18446744073709551615.0},
        {R"({"n": -9223372036854775808})", -9223372036854775808.0},
        {R"({"n": 3000000000, "m": 99999999999999999999})", 3e9},
        {R"({"n": 1e2})", 100},
        {R"({"s": "-99999999999999999999", /* 99999999999999999999 */ "n": 99999999999999999999})", 1e20},
        {R"({"s": "a\"99999999999999999999", "n":-99999999999999999999})", -1e20},
        {R"([99999999999999999999, 1])", 1e20},
    };
    for (const auto& c : cases) {
        const double map = Call("json_decode", {S(c.text)}).Num();
        ASSERT_GE(map, 0) << c.text;
        const bool list = c.text[0] == '[';
        const double n = list ? Call("ds_list_find_value",
                                     {N(Call("ds_map_find_value", {N(map), S("default")}).Num()), N(0)})
                                    .Num()
                              : Call("ds_map_find_value", {N(map), S("n")}).Num();
        EXPECT_EQ(n, c.n) << c.text;
    }
    // The digits of a string are its text.
    const double strings = Call("json_decode", {S(R"({"s": "99999999999999999999"})")}).Num();
    EXPECT_EQ(Call("ds_map_find_value", {N(strings), S("s")}).Text(), "99999999999999999999");
    EXPECT_EQ(recorder.Output(), "");
}

// Pixels go from a buffer into a surface of the graphics device and back,
// rows with a gap between them on the way out.
TEST_F(EngineRunTest, SurfacePixelsTravelThroughBuffers) {
    Start();
    io_test::Recorder recorder;
    const int32_t surface = GR_Surface_Create(2, 2, -1);
    ASSERT_TRUE(GR_Surface_Exists(surface));
    const std::string pixels("\x10\x20\x30\xFF\x40\x50\x60\xFF\x70\x80\x90\xFF\xA0\xB0\xC0\xFF", 16);
    const double in = Call("buffer_create", {N(16), N(0), N(1)}).Num();
    Buffer_Get(int32_t(in))->WriteBytes(pixels.data(), 1, 16);
    Call("buffer_set_surface", {N(in), N(surface), N(0), N(0), N(0)});
    const double out = Call("buffer_create", {N(20), N(0), N(1)}).Num();
    Call("buffer_get_surface", {N(out), N(surface), N(0), N(0), N(4)});
    const uint8_t* got = Buffer_Get(int32_t(out))->Data();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(got), 8), pixels.substr(0, 8));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(got) + 12, 8), pixels.substr(8, 8));
    // Rows with their gap that would pass the buffer's end are not copied.
    const double small = Call("buffer_create", {N(19), N(0), N(1)}).Num();
    Call("buffer_get_surface", {N(small), N(surface), N(0), N(0), N(4)});
    EXPECT_EQ(Buffer_Get(int32_t(small))->UsedSize(), 0);
    Call("buffer_get_surface", {N(out), N(surface + 100), N(0), N(0), N(0)});
    EXPECT_EQ(io_test::Recorder::Fatal().back(), "surface does not exist " + std::to_string(surface + 100));
}

} // namespace
