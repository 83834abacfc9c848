// zip_unzip in a running game: entries stream to their files in fixed
// chunks, so a large entry never sits whole in memory, and one call writes
// at most the options' UnzipLimit, refusing the entries past it by name.
#include <zip.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/io/support/io_game.h"
#include "tests/support/resident_pages.h"

namespace {

namespace fs = std::filesystem;

class UnzipRunTest : public io_test::GameRun {
  protected:
    // An archive in the save area with entries of the given numbers of zero
    // bytes (which compress to almost nothing), named by their sizes.
    void WriteArchive(const std::string& name, std::initializer_list<size_t> sizes) {
        fs::create_directories(fs::path(Save(name)).parent_path());
        int error = 0;
        zip_t* zip = zip_open(Save(name).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        ASSERT_NE(zip, nullptr);
        for (size_t size : sizes) {
            m_contents.push_back(std::make_unique<std::string>(size, '\0'));
            zip_source_t* zeros = zip_source_buffer(zip, m_contents.back()->data(), size, 0);
            ASSERT_GE(zip_file_add(zip, ("z" + std::to_string(size)).c_str(), zeros, 0), 0);
        }
        ASSERT_EQ(zip_close(zip), 0);
        m_contents.clear();
    }

    io_test::Recorder recorder;

  private:
    std::vector<std::unique_ptr<std::string>> m_contents; // held until the archive is written
};

TEST_F(UnzipRunTest, ALargeEntryStreamsToItsFileInChunks) {
    StartWithWatcher({});
    constexpr size_t kSize = size_t(160) << 20;
    WriteArchive("big.zip", {kSize});
    ASSERT_LT(fs::file_size(Save("big.zip")), size_t(1) << 20);
    ASSERT_TRUE(test_support::MarkResidentPeak());
    const size_t before = test_support::ResidentPeakBytes();
    EXPECT_EQ(Call("zip_unzip", {S("big.zip"), S("out")}).Num(), 1);
    const size_t peak = test_support::ResidentPeakBytes();
    ASSERT_EQ(fs::file_size(Save("out/z" + std::to_string(kSize))), kSize);
    EXPECT_LT(peak - before, size_t(32) << 20) << "the entry was held in memory";
}

TEST_F(UnzipRunTest, OneCallWritesAtMostTheUnzipLimit) {
    io_test::WriteFile(Bundle("options.ini"), "[Files]\nUnzipLimit=1\n");
    StartWithWatcher({});
    WriteArchive("pack.zip", {400000, 700000, 300000});
    EXPECT_EQ(Call("zip_unzip", {S("pack.zip"), S("out")}).Num(), 3);
    EXPECT_EQ(fs::file_size(Save("out/z400000")), 400000u);
    EXPECT_FALSE(fs::exists(Save("out/z700000")));
    EXPECT_EQ(fs::file_size(Save("out/z300000")), 300000u);
    EXPECT_NE(
        recorder.Debug().find(
            "UNZIP: Refused entry of 700000 bytes past the 1048576 bytes one unzip may write: \"z700000\"\n"),
        std::string::npos)
        << recorder.Debug();
}

} // namespace
