// Damaged game data files: every fault is refused with a message naming it,
// and the whole load sequence ends the process with exit code 1, never a
// signal. Also the container's accepted oddities (other magic, empty game,
// empty chunks).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "engine/runner/data/data_container.h"
#include "tests/runner/support/game_data_fixture.h"

namespace {

namespace df = data_format;

// Stores a 32-bit value lowest byte first: 0x40 becomes 40 00 00 00. There is no bounds check, so
// the caller must leave four bytes from at onwards.
void PutWord(std::vector<uint8_t>& file, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        file[at + i] = uint8_t(value >> (8 * i));
}

// Gives each chunk that a damage below aims at some real content, such as one constant, one
// language, one code entry, one texture page and one texture, so that there is a record to spoil.
datapack::GameDescription RichGame() {
    datapack::GameDescription game = MinimalGame();
    game.options.constants = {{"a", "1"}};
    game.languages.identifiers = {"id"};
    game.languages.languages = {{"English", "GB", {"text"}}};
    game.code.push_back(datapack::CodeEntry{"zal_Script_s", {}, 0, 0});
    game.global_init_code = {0};
    datapack::TexturePage page;
    game.texture_pages.push_back(page);
    game.textures = {{0, 0, {1, 2, 3, 4}}};
    return game;
}

// One fault: spoil receives a writable copy of the intact file, and the load's error text must
// contain message.
struct Damage {
    const char* name;
    void (*spoil)(std::vector<uint8_t>& file);
    const char* message; // part of the refusal
};

// Offsets are taken from FindChunk, which returns a chunk's body: the length word is at -4 and the
// tag at -8. The container's own length, at byte 4, leaves out its 8-byte header, so the full file
// size written there is 8 too many.
const Damage kDamages[] = {
    {"wrong length", [](auto& f) { PutWord(f, 4, uint32_t(f.size())); }, "length field says"},
    {"truncated file", [](auto& f) { f.resize(f.size() - 6); }, "length field says"},
    {"truncated chunk",
     [](auto& f) {
         f.resize(f.size() - 6); // the last chunk's body is cut, the container length is made to match
         PutWord(f, 4, uint32_t(f.size() - 8));
     },
     "truncated chunk"},
    {"cut chunk header",
     [](auto& f) {
         // Adds a tag with no length word after it. The container length is corrected, so the
         // header itself is what gets refused.
         f.insert(f.end(), {'S', 'T', 'A', 'T'});
         PutWord(f, 4, uint32_t(f.size() - 8));
     },
     "cut off"},
    {"unknown tag", [](auto& f) { PutWord(f, FindChunk(f, df::kTagLANG) - 8, df::Tag("XYZW")); }, "\"XYZW\""},
    {"lower-case tag", [](auto& f) { PutWord(f, FindChunk(f, df::kTagLANG) - 8, df::Tag("lang")); },
     "\"lang\""},
    {"header name outside the file",
     [](auto& f) { PutWord(f, FindChunk(f, df::kTagGEN8) + df::gen8::kGameName, uint32_t(f.size()) + 64); },
     "GEN8: game name"},
    {"header name without terminator",
     [](auto& f) {
         // The count says 3 but "fixture" goes on after "fix".
         DataImage image{f.data(), f.size()};
         // The name offset leads to the characters and their count is the word just before them.
         PutWord(f, image.U32(FindChunk(f, df::kTagGEN8) + df::gen8::kGameName) - 4, 3);
     },
     "GEN8: game name"},
    {"header too short",
     [](auto& f) {
         const uint32_t gen8 = FindChunk(f, df::kTagGEN8);
         const uint32_t next = FindChunk(f, df::kTagOPTN) - 8;
         // The header shrinks to 0x40 bytes. The new chunk's tag and length take the next 8, so
         // its body starts at 0x48 and runs up to OPTN's tag, which keeps the walk over the chunks
         // in step.
         PutWord(f, gen8 - 4, 0x40);
         PutWord(f, gen8 + 0x40, df::kTagDAFL); // the rest becomes a passed-over chunk
         PutWord(f, gen8 + 0x44, next - (gen8 + 0x48));
     },
     "GEN8: a data version 17 header needs"},
    {"room order count",
     [](auto& f) { PutWord(f, FindChunk(f, df::kTagGEN8) + df::gen8::RoomOrderOffset(17), 0x40000000); },
     "room order"},
    {"options constant outside the file",
     [](auto& f) { PutWord(f, FindChunk(f, df::kTagOPTN) + df::optn::kConstants, 0xFFFFFF00); },
     "OPTN: constant name"},
    {"options constant count",
     [](auto& f) { PutWord(f, FindChunk(f, df::kTagOPTN) + df::optn::kConstantCount, 1000); },
     "OPTN: constants"},
    {"language counts",
     [](auto& f) { PutWord(f, FindChunk(f, df::kTagLANG) + df::lang::kEntryCount, 0x7FFFFFFF); },
     "LANG: 1 languages"},
    {"string table entry", [](auto& f) { PutWord(f, FindChunk(f, df::kTagSTRG) + 4, 3); }, "STRG: string 0"},
    {"code list count", [](auto& f) { PutWord(f, FindChunk(f, df::kTagGLOB), 0xFFFFFFFF); },
     "GLOB: code list"},
    {"page entry outside the file",
     [](auto& f) { PutWord(f, FindChunk(f, df::kTagTPAG) + 4, uint32_t(f.size()) - 4); },
     "TPAG: texture-page entry"},
    {"page entry at an odd offset", // its 16-bit fields are read in place
     [](auto& f) {
         const uint32_t table = FindChunk(f, df::kTagTPAG) + 4;
         DataImage image{f.data(), f.size()};
         PutWord(f, table, image.U32(table) + 1);
     },
     "is not on a 2-byte boundary"},
    {"texture data offset 0",
     [](auto& f) {
         const uint32_t txtr = FindChunk(f, df::kTagTXTR);
         DataImage image{f.data(), f.size()};
         // The word after the texture count leads to the first texture's record, and the word at
         // +8 of that record is the offset of its data.
         PutWord(f, image.U32(txtr + 4) + 8, 0);
     },
     "TXTR: texture data"},
};

class DamagedFile : public GameDataTest {};

TEST_F(DamagedFile, EveryFaultIsRefusedWithItsMessage) {
    const std::vector<uint8_t> good = WriteGame(RichGame());
    for (const Damage& d : kDamages) {
        // Each fault is applied to a fresh copy, so a refusal can only come from that one change.
        file = good;
        d.spoil(file);
        std::string error;
        EXPECT_FALSE(LoadBytes(&error)) << d.name;
        EXPECT_NE(error.find(d.message), std::string::npos) << d.name << ": " << error;
        ResetState();
    }
    file = good;
    std::string error;
    // The undamaged file must load after all the refusals. This shows that the base game is valid
    // and that a failed load leaves nothing behind that blocks a later one.
    EXPECT_TRUE(LoadBytes(&error)) << error;
}

TEST_F(DamagedFile, EmptyAndTextFilesAreRefused) {
    const struct {
        const char* name;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"empty", "", "0 bytes long"},
        {"four bytes", "FORM", "4 bytes long"},
        {"text", "This is a text file, not a game.\nIt has two lines.\n", "length field says"},
    };
    for (const auto& c : cases) {
        file.assign(c.bytes.begin(), c.bytes.end());
        std::string error;
        EXPECT_FALSE(LoadBytes(&error)) << c.name;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
    }
}

TEST_F(DamagedFile, TexturePagesAfterTheTexturesAreRefused) {
    std::vector<uint8_t> good = WriteGame(RichGame());
    // Rename TPAG to DAFL and the last chunk (TXTR) stays; then append a TPAG
    // after it.
    const uint32_t tpag = FindChunk(good, df::kTagTPAG);
    PutWord(good, tpag - 8, df::kTagDAFL);
    // A whole chunk: the tag, a length of 4 and a count of 0. Even an empty page list is refused
    // in this position.
    const std::vector<uint8_t> tail = {'T', 'P', 'A', 'G', 4, 0, 0, 0, 0, 0, 0, 0};
    good.insert(good.end(), tail.begin(), tail.end());
    // The container length takes in the 12 added bytes; otherwise the length check would refuse
    // the file first.
    PutWord(good, 4, uint32_t(good.size() - 8));
    file = good;
    std::string error;
    EXPECT_FALSE(LoadBytes(&error));
    EXPECT_NE(error.find("TPAG: comes after TXTR"), std::string::npos) << error;
}

TEST_F(DamagedFile, ContainerOdditiesThatStillLoad) {
    // Another magic word with a right length field is read chunk by chunk.
    file = WriteGame(MinimalGame());
    PutWord(file, 0, df::Tag("ABCD"));
    std::string error;
    EXPECT_TRUE(LoadBytes(&error)) << error;
    EXPECT_EQ(g_GeneralHeader.game_name, "fixture");
    // The lists filled by this load must be cleared, or the empty room order expected below would
    // prove nothing.
    ResetState();

    // Eight bytes with a length of 0: no chunk, every list empty.
    file = {'F', 'O', 'R', 'M', 0, 0, 0, 0};
    EXPECT_TRUE(LoadBytes(&error)) << error;
    EXPECT_TRUE(g_RoomOrder.empty());

    // A chunk of length 0 is passed over whatever its tag.
    file = {'F', 'O', 'R', 'M', 8, 0, 0, 0, 'Q', 'Q', 'Q', 'Q', 0, 0, 0, 0};
    // The container length of 8 covers just the one chunk header, and its tag is one the reader
    // does not know.
    EXPECT_TRUE(LoadBytes(&error)) << error;
}

// The whole load sequence on a file, as the executable runs it.
void RunLoadSequence(const std::string& path) {
    g_Headless = true;
    g_GameFileName = path;
    RunnerLoadGame();
    Code_Load();
    // A failure that is merely returned ends with 3, so it cannot be mistaken for the exit code 1
    // that the load itself gives.
    std::exit(LoadGameData() ? 0 : 3);
}

TEST_F(DamagedFile, TheLoadSequenceExitsWithCodeOne) {
    // In this style googletest starts the test program anew for each death test and runs the body
    // again up to that statement. The child rewrites the same files in the same order, so game.win
    // holds the right case when the load begins.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "zr_damaged_file_test";
    std::filesystem::create_directories(dir);
    const std::vector<uint8_t> good = WriteGame(RichGame());
    auto write = [&](const std::vector<uint8_t>& bytes) {
        const std::string path = (dir / "game.win").string();
        // The stream is a temporary, destroyed at the end of this statement, so the file is
        // flushed and closed before its path is used.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return path;
    };
    for (const Damage& d : kDamages) {
        std::vector<uint8_t> bytes = good;
        d.spoil(bytes);
        const std::string path = write(bytes);
        EXPECT_EXIT(RunLoadSequence(path), ::testing::ExitedWithCode(1), "Failed to load the game data file")
            << d.name;
    }
    // The empty string gives a file of zero bytes, which exists and so must fail as damaged, not
    // as missing.
    for (const std::string& text : {std::string(), std::string("plain text\n")}) {
        const std::string path = write(std::vector<uint8_t>(text.begin(), text.end()));
        EXPECT_EXIT(RunLoadSequence(path), ::testing::ExitedWithCode(1), "Failed to load the game data file");
    }
    EXPECT_EXIT(RunLoadSequence((dir / "missing.win").string()), ::testing::ExitedWithCode(1),
                "Unable to find game!!");
    // The intact game goes through the same sequence and exits with 0, so the code 1 above comes
    // from the damage and not from the setup. The empty pattern accepts whatever is printed.
    EXPECT_EXIT(RunLoadSequence(write(good)), ::testing::ExitedWithCode(0), "");
    std::filesystem::remove_all(dir);
}

} // namespace
