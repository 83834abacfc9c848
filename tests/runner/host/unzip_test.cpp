// Zip extraction into the save area: archives are built here with libzip,
// extracted into a save area under a temporary folder, and the files, the
// name slots and the console lines checked.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/console.h"
#include "engine/core/system/os_support.h"
#include "engine/runner/host/unzip.h"

namespace fs = std::filesystem;

namespace {

std::string g_saveArea; // the save area root of the running test

// Maps a game name into the save area, refusing names that leave it, as the
// files subsystem does; a failing source leaves no file.
bool WriteIntoSaveArea(const std::string& name, const FileByteSource& source) {
    if (!OS_IsConfinedRelativePath(name)) return false;
    const fs::path path = fs::path(g_saveArea) / name;
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    int64_t n = 0;
    for (const char* bytes = nullptr; (n = source(&bytes)) > 0;)
        out.write(bytes, std::streamsize(n));
    out.close();
    if (n < 0 || !out) fs::remove(path);
    return n == 0 && bool(out);
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// An entry to put in a test archive.
struct Entry {
    std::string name;
    std::string data;
    bool folder = false;
    bool symlink = false;
    bool stored = false; // not compressed, so its bytes can be found and damaged
};

void WriteArchive(const fs::path& path, const std::vector<Entry>& entries) {
    int error = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(zip, nullptr);
    for (const Entry& e : entries) {
        if (e.folder) {
            ASSERT_GE(zip_dir_add(zip, e.name.c_str(), ZIP_FL_ENC_RAW), 0) << e.name;
            continue;
        }
        zip_source_t* source = zip_source_buffer(zip, e.data.data(), e.data.size(), 0);
        const zip_int64_t index = zip_file_add(zip, e.name.c_str(), source, ZIP_FL_ENC_RAW);
        ASSERT_GE(index, 0) << e.name;
        if (e.stored) zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_STORE, 0);
        if (e.symlink)
            zip_file_set_external_attributes(zip, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                             (S_IFLNK | 0777u) << 16);
    }
    ASSERT_EQ(zip_close(zip), 0);
}

class UnzipTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_root = fs::temp_directory_path() / ("zr_unzip_" + std::to_string(::getpid()));
        fs::remove_all(m_root);
        fs::create_directories(m_root / "save");
        g_saveArea = (m_root / "save").string();
        m_savedHooks = g_RunnerHooks;
        g_RunnerHooks.write_save_file_from = WriteIntoSaveArea;
        m_savedConsole = g_DebugConsole;
        g_DebugConsole = &m_debug;
    }
    void TearDown() override {
        g_DebugConsole = m_savedConsole;
        g_RunnerHooks = m_savedHooks;
        fs::remove_all(m_root);
    }

    std::string Debug() const { return std::string(m_debug.Text(), m_debug.Length()); }
    fs::path Save(const std::string& name) const { return m_root / "save" / name; }

    fs::path m_root;

  private:
    RunnerHooks m_savedHooks;
    tagIConsole* m_savedConsole = nullptr;
    TErrStreamConsole m_debug;
};

TEST_F(UnzipTest, ExtractsEntriesAndRefusesThoseThatLeaveTheFolder) {
    const fs::path archive = m_root / "pack.zip";
    WriteArchive(archive, {{"a.txt", "alpha"},
                           {"../evil", "climbs out"},
                           {"sub/", "", true},
                           {"sub/b.txt", "beta"},
                           {"/abs", "absolute"},
                           {"link", "../../outside", false, true},
                           {"sub/../../up", "climbs out inside"},
                           {"..\\back", "windows separator"},
                           {"empty.txt", ""}});

    // Three slots are asked for, a fourth is there to show it is left alone.
    constexpr int32_t kSlotSize = 12;
    std::vector<char> slots(4 * kSlotSize, 'X');
    testing::internal::CaptureStdout();
    const int32_t count = Command_Unzip(archive.c_str(), "out", 3, kSlotSize, slots.data());
    testing::internal::GetCapturedStdout();

    EXPECT_EQ(count, 9); // every entry is counted, refused ones included
    EXPECT_EQ(ReadFile(Save("out/a.txt")), "alpha");
    EXPECT_EQ(ReadFile(Save("out/sub/b.txt")), "beta");
    EXPECT_FALSE(fs::exists(Save("out/empty.txt"))); // entries without data write nothing
    EXPECT_FALSE(fs::exists(Save("out/link")));
    EXPECT_FALSE(fs::exists(Save("evil")));
    EXPECT_FALSE(fs::exists(m_root / "evil"));
    EXPECT_FALSE(fs::exists(Save("up")));
    EXPECT_FALSE(fs::exists(Save("back")));
    EXPECT_FALSE(fs::exists(Save("out/abs")));
    // Only the two files and the folder they made are in the save area.
    std::vector<std::string> written;
    for (const auto& item : fs::recursive_directory_iterator(m_root / "save"))
        written.push_back(fs::relative(item.path(), m_root / "save").string());
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::string>{"out", "out/a.txt", "out/sub", "out/sub/b.txt"}));

    EXPECT_STREQ(&slots[0], "out/a.txt");
    EXPECT_STREQ(&slots[kSlotSize], ""); // refused
    EXPECT_STREQ(&slots[2 * kSlotSize], "out/sub/");
    EXPECT_EQ(std::string(&slots[3 * kSlotSize], kSlotSize), std::string(kSlotSize, 'X'));

    const std::string debug = Debug();
    for (const char* name : {"\"../evil\"", "\"/abs\"", "\"link\"", "\"sub/../../up\"", "\"..\\back\""})
        EXPECT_NE(debug.find(name), std::string::npos) << name << " not reported in:\n" << debug;
    EXPECT_NE(debug.find("Refused symbolic link entry: \"link\""), std::string::npos);
}

TEST_F(UnzipTest, SlotsAreCutToTheirSize) {
    const fs::path archive = m_root / "long.zip";
    WriteArchive(archive, {{"a-rather-long-name.txt", "x"}});
    char slots[8];
    EXPECT_EQ(Command_Unzip(archive.c_str(), "out", 1, sizeof slots, slots), 1);
    EXPECT_STREQ(slots, "out/a-r");
    EXPECT_EQ(ReadFile(Save("out/a-rather-long-name.txt")), "x");
}

TEST_F(UnzipTest, MissingOrDamagedArchiveAnswersZero) {
    const fs::path missing = m_root / "missing.zip";
    EXPECT_EQ(Command_Unzip(missing.c_str(), "out", 0, 0, nullptr), 0);
    EXPECT_EQ(Debug(), "Unable to open " + missing.string() + " for decompression\n");

    // A real archive cut in half, and one of noise, do not open.
    const fs::path archive = m_root / "pack.zip";
    WriteArchive(archive, {{"a.txt", std::string(4000, 'a')}, {"b.txt", "beta"}});
    std::string bytes = ReadFile(archive);
    for (const std::string& damaged : {bytes.substr(0, bytes.size() / 2), std::string(300, '\x50')}) {
        std::ofstream(archive, std::ios::binary | std::ios::trunc) << damaged;
        EXPECT_EQ(Command_Unzip(archive.c_str(), "out", 0, 0, nullptr), 0);
    }
    EXPECT_FALSE(fs::exists(Save("out")));
}

TEST_F(UnzipTest, EntryWithDamagedDataIsNotWrittenAndTheOthersAre) {
    const fs::path archive = m_root / "pack.zip";
    const std::string payload = "payload-" + std::string(200, 'p') + "-end";
    WriteArchive(archive, {{"bad.bin", payload, false, false, true}, {"good.txt", "good"}});
    std::string bytes = ReadFile(archive);
    const size_t at = bytes.find(payload);
    ASSERT_NE(at, std::string::npos);
    bytes[at + 100] ^= 0x55; // the stored bytes no longer match their checksum
    std::ofstream(archive, std::ios::binary | std::ios::trunc) << bytes;

    testing::internal::CaptureStdout();
    EXPECT_EQ(Command_Unzip(archive.c_str(), "out", 0, 0, nullptr), 2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "read underflow detected\n");
    EXPECT_FALSE(fs::exists(Save("out/bad.bin")));
    EXPECT_EQ(ReadFile(Save("out/good.txt")), "good");
}

TEST_F(UnzipTest, WriteFailureIsReportedAndExtractionGoesOn) {
    const fs::path archive = m_root / "pack.zip";
    WriteArchive(archive, {{"a.txt", "alpha"}, {"b.txt", "beta"}});
    g_RunnerHooks.write_save_file_from = [](const std::string& name, const FileByteSource& source) {
        return name != "out/a.txt" && WriteIntoSaveArea(name, source);
    };
    EXPECT_EQ(Command_Unzip(archive.c_str(), "out", 0, 0, nullptr), 2);
    EXPECT_EQ(Debug(), "UNZIP: Failed to write compressed file entry :o\n");
    EXPECT_EQ(ReadFile(Save("out/b.txt")), "beta");
}

uint32_t Word(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}
void PutWord(std::string* bytes, size_t at, uint32_t v) {
    std::memcpy(bytes->data() + at, &v, 4);
}
void PutHalf(std::string* bytes, size_t at, uint16_t v) {
    std::memcpy(bytes->data() + at, &v, 2);
}

// An archive of one entry of `size` zero bytes whose central directory lists
// it `copies` times under the names "e00", "e01", ...: one small local
// entry, many large files.
void RepeatedEntryArchive(const fs::path& path, size_t size, int copies) {
    WriteArchive(path, {{"e00", std::string(size, '\0')}});
    const std::string bytes = ReadFile(path);
    const size_t end = bytes.size() - 22; // the end record (no comment)
    const uint32_t directory_size = Word(bytes, end + 12), directory_at = Word(bytes, end + 16);
    const std::string record = bytes.substr(directory_at, directory_size);
    std::string out = bytes.substr(0, directory_at);
    for (int i = 0; i < copies; ++i) {
        std::string copy = record;
        copy[46 + 1] = char('0' + i / 10); // the name follows the 46-byte record head
        copy[46 + 2] = char('0' + i % 10);
        out += copy;
    }
    std::string tail = bytes.substr(end);
    PutHalf(&tail, 8, uint16_t(copies));
    PutHalf(&tail, 10, uint16_t(copies));
    PutWord(&tail, 12, uint32_t(record.size() * size_t(copies)));
    std::ofstream(path, std::ios::binary | std::ios::trunc) << out << tail;
}

// One unzip writes at most its bound: fifty directory entries that all
// point at one small local entry write the files that fit, and each entry
// past the bound is refused with a line naming it.
TEST_F(UnzipTest, EntriesPastTheWriteLimitAreRefusedByName) {
    const fs::path archive = m_root / "repeated.zip";
    constexpr size_t kSize = 300000;
    RepeatedEntryArchive(archive, kSize, 50);
    EXPECT_LT(fs::file_size(archive), 10000u);
    EXPECT_EQ(Command_Unzip(archive.c_str(), "out", 0, 0, nullptr, 1000000), 50);
    for (int i = 0; i < 50; ++i) {
        const std::string name = std::string("e") + char('0' + i / 10) + char('0' + i % 10);
        const std::string line =
            "UNZIP: Refused entry of 300000 bytes past the 1000000 bytes one unzip may write: \"" + name +
            "\"\n";
        const bool fits = i < 3;
        EXPECT_EQ(fs::exists(Save("out/" + name)), fits) << name;
        if (fits) EXPECT_EQ(fs::file_size(Save("out/" + name)), kSize) << name;
        EXPECT_EQ(Debug().find(line) != std::string::npos, !fits) << name;
    }
}

} // namespace
