// Buffered files: where they are read from, what reaches the save area on
// close, line ends, seeks and number reading.
#include <gtest/gtest.h>

#include "engine/io/files/buffered_file.h"
#include "tests/io/support/sandbox_fixture.h"

namespace {

using BufferedFileTest = io_test::SandboxFixture;

TEST_F(BufferedFileTest, TextModeSkipsAByteOrderMarkAndReadsTheBundleFirst) {
    // The literal is split in two because a hex escape takes as many hex digits as follow it, and
    // A is one; joined, \xBF would swallow the letter.
    io_test::WriteFile(Bundle("bom.txt"), "\xEF\xBB\xBF"
                                          "A");
    EXPECT_EQ(BufferedFile::Open("bom.txt", "rt")->GetC(), 'A');
    // Binary mode keeps the mark, and the byte comes back as 239, not as a negative char, so it
    // can't be confused with the -1 that GetC gives at the end.
    EXPECT_EQ(BufferedFile::Open("bom.txt", "rb")->GetC(), 0xEF);
    io_test::WriteFile(Save("both.txt"), "save");
    io_test::WriteFile(Bundle("both.txt"), "bundle");
    EXPECT_EQ(BufferedFile::Open("both.txt", "r")->GetC(), 'b');
    EXPECT_EQ(BufferedFile::Open("missing.txt", "r"), nullptr);
}

TEST_F(BufferedFileTest, CloseWritesWhatTheModeAsksForToTheSaveArea) {
    io_test::WriteFile(Save("ten.bin"), "0123456789");
    // Closing after an append that wrote nothing must keep the ten old bytes, unlike the "w" case
    // below, where the same two calls leave an empty file.
    BufferedFile::Open("ten.bin", "a")->Close();
    EXPECT_EQ(io_test::ReadFile(Save("ten.bin")), "0123456789");
    auto appended = BufferedFile::Open("ten.bin", "a");
    appended->Write("X", 1, 1);
    appended->Close();
    EXPECT_EQ(io_test::ReadFile(Save("ten.bin")), "0123456789X");
    auto over = BufferedFile::Open("ten.bin", "r+");
    // "r+" starts at offset 0 and overwrites in place: ab replaces 01 and the other nine bytes
    // stay.
    over->Write("ab", 1, 2);
    over->Close();
    EXPECT_EQ(io_test::ReadFile(Save("ten.bin")), "ab23456789X");
    BufferedFile::Open("ten.bin", "w")->Close();
    EXPECT_EQ(io_test::ReadFile(Save("ten.bin")), "");
    // A file read from the bundle is written back to the save area only.
    io_test::WriteFile(Bundle("shipped.txt"), "ship");
    auto shipped = BufferedFile::Open("shipped.txt", "a");
    shipped->Write("!", 1, 1);
    shipped->Close();
    EXPECT_EQ(io_test::ReadFile(Save("shipped.txt")), "ship!");
    EXPECT_EQ(io_test::ReadFile(Bundle("shipped.txt")), "ship");
    // A file that is never closed writes nothing.
    BufferedFile::Open("unclosed.txt", "w")->Write("x", 1, 1);
    EXPECT_FALSE(std::filesystem::exists(Save("unclosed.txt")));
}

TEST_F(BufferedFileTest, LinesSeeksAndNumbers) {
    auto out = BufferedFile::Open("lines.txt", "w");
    // The count covers the bytes after conversion: the lone \n grows to \r\n while the existing
    // \r\n is not doubled, so six characters in give 1+2+1+2+1 = 7.
    EXPECT_EQ(out->PutS("a\nb\r\nc"), 7);
    out->Close();
    EXPECT_EQ(io_test::ReadFile(Save("lines.txt")), "a\r\nb\r\nc");

    auto file = BufferedFile::FromText("0123456789");
    // With origin 2 the offset counts back from the end, so 10 - 3 = 7; -3 would land on 13 and is
    // held at 10.
    EXPECT_EQ(file->Seek(3, 2), 7);
    EXPECT_EQ(file->Seek(-3, 2), 10);
    // Origin 1 is relative to the current position: 10 - 4 = 6, and then 6 - 40 is held at 0.
    EXPECT_EQ(file->Seek(-4, 1), 6);
    EXPECT_EQ(file->Seek(-40, 1), 0);
    EXPECT_EQ(file->Seek(50, 0), 50); // past the end is allowed
    EXPECT_TRUE(file->AtEnd());
    EXPECT_EQ(file->GetC(), -1);

    auto numbers = BufferedFile::FromText("  -1.5e2x");
    double value = 1;
    // The result counts the characters of the number, "-1.5e2", without the two spaces skipped
    // before it. Reading stops at x, which stays for GetC.
    EXPECT_EQ(numbers->ReadReal(&value), 6);
    EXPECT_EQ(value, -150);
    EXPECT_EQ(numbers->GetC(), 'x');
    // Without a number the value is set to 0 instead of keeping -150, and the two spaces are still
    // consumed.
    auto none = BufferedFile::FromText("  x");
    EXPECT_EQ(none->ReadReal(&value), 0);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(none->Tell(), 2);
}

} // namespace
