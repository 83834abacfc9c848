// The file family's builtins over a scratch sandbox: text, binary and
// single files, the file system, file names and ini documents.
#include <zip.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "engine/io/files/file_tables.h"
#include "tests/io/support/sandbox_fixture.h"

namespace fs = std::filesystem;

namespace {

using FileBuiltinsTest = io_test::SandboxFixture;

TEST_F(FileBuiltinsTest, TextFilesReadLinesUpToTheirEnds) {
    io_test::WriteFile(Save("lines.txt"), "a\r\nb\xFF");
    // Ids start at 1 and failure is -1. The ASSERT stops the test here, since the calls below
    // would be meaningless with another id.
    const double id = Call("file_text_open_read", {S("lines.txt")}).Num();
    ASSERT_EQ(id, 1);
    // read_string stops in front of the line end and leaves it unread, which is why eoln is true
    // next and readln still has "\r\n" to return.
    EXPECT_EQ(Call("file_text_read_string", {N(id)}).Text(), "a");
    EXPECT_EQ(Call("file_text_eoln", {N(id)}).Num(), 1);
    EXPECT_EQ(Call("file_text_readln", {N(id)}).Text(), "\r\n");
    // A real 0xFF byte is text like any other.
    EXPECT_EQ(Call("file_text_read_string", {N(id)}).Text(), "b\xFF");
    EXPECT_EQ(Call("file_text_eof", {N(id)}).Num(), 1);
    // Past the end: empty texts, never a byte standing for the end.
    EXPECT_EQ(Call("file_text_read_string", {N(id)}).Text(), "");
    EXPECT_EQ(Call("file_text_readln", {N(id)}).Text(), "");
    Call("file_text_close", {N(id)});
    // The id was closed one line above, so this read has no file behind it and must report an
    // error rather than return text quietly.
    Call("file_text_read_string", {N(id)});
    EXPECT_TRUE(Reported("File is not opened for reading."));

    // A file opened from a string goes through the same read builtins. The first read_real stops
    // at the space, the second skips it and stops before \n, so readln returns just that line end
    // before "rest" is read.
    const double text = Call("file_text_open_from_string", {S("12.5 7\nrest")}).Num();
    EXPECT_EQ(Call("file_text_read_real", {N(text)}).Num(), 12.5);
    EXPECT_EQ(Call("file_text_read_real", {N(text)}).Num(), 7);
    EXPECT_EQ(Call("file_text_readln", {N(text)}).Text(), "\n");
    EXPECT_EQ(Call("file_text_read_string", {N(text)}).Text(), "rest");
    // A number where text is expected opens nothing: the result is -1 and the complaint goes to
    // the debug output.
    EXPECT_EQ(Call("file_text_open_from_string", {N(3)}).Num(), -1);
    EXPECT_NE(recorder.Debug().find("ERROR!!! :: wrong type for filename"), std::string::npos);
}

TEST_F(FileBuiltinsTest, TextFilesWriteCrLfLinesToTheSaveArea) {
    // Nothing in this test creates the folder out, so writing the file has to make it in the save
    // area.
    const double id = Call("file_text_open_write", {S("out/w.txt")}).Num();
    Call("file_text_write_string", {N(id), S("x")});
    Call("file_text_writeln", {N(id)});
    Call("file_text_write_real", {N(id), N(0.1)});
    // Reals are written with up to six significant digits and a space after them, so 1000000
    // becomes "1e+06 " and 0.1 becomes "0.1 ". The space keeps neighbouring numbers apart when
    // they are read back.
    Call("file_text_write_real", {N(id), N(1000000)});
    Call("file_text_write_string", {N(id), S("p\nq")});
    // Asking for the end of a file opened for writing is reported with the message for reads, as
    // the id holds no readable file.
    Call("file_text_eof", {N(id)});
    EXPECT_TRUE(Reported("File is not opened for reading."));
    EXPECT_FALSE(fs::exists(Save("out/w.txt"))); // nothing before the close
    Call("file_text_close", {N(id)});
    // The lone \n inside "p\nq" also became \r\n, so the conversion applies to written strings as
    // well as to writeln.
    EXPECT_EQ(io_test::ReadFile(Save("out/w.txt")), "x\r\n0.1 1e+06 p\r\nq");

    // Appending to a shipped file continues a copy in the save area.
    io_test::WriteFile(Bundle("log.txt"), "old");
    const double log = Call("file_text_open_append", {S("log.txt")}).Num();
    Call("file_text_write_string", {N(log), S("+new")});
    Call("file_text_close", {N(log)});
    EXPECT_EQ(io_test::ReadFile(Save("log.txt")), "old+new");
    EXPECT_EQ(io_test::ReadFile(Bundle("log.txt")), "old");

    // The save area wins over the bundle for reading.
    io_test::WriteFile(Bundle("log.txt"), "bundle");
    const double read = Call("file_text_open_read", {S("log.txt")}).Num();
    EXPECT_EQ(Call("file_text_read_string", {N(read)}).Text(), "old+new");

    // Files still open at the end of the run are written.
    const double left = Call("file_text_open_write", {S("left.txt")}).Num();
    Call("file_text_write_string", {N(left), S("kept")});
    FileTables_CloseAll();
    EXPECT_EQ(io_test::ReadFile(Save("left.txt")), "kept");
}

TEST_F(FileBuiltinsTest, OnlyIdsOneToThirtyOneExist) {
    // The ids must come out as 1, 2, 3 and so on up to 31, which fills the table. The next open
    // then finds no free id and returns -1 with an error.
    for (int i = 1; i <= 31; ++i)
        ASSERT_EQ(Call("file_text_open_from_string", {S("x")}).Num(), i);
    EXPECT_EQ(Call("file_text_open_from_string", {S("x")}).Num(), -1);
    EXPECT_TRUE(Reported("Cannot open another file (maximum exceeded)."));
    EXPECT_EQ(Call("file_text_open_read", {S("none.txt")}).Num(), -1);
    // 32 is one past the last id. It must be reported like an id that is not open, not used to
    // index the table.
    Call("file_text_close", {N(32)});
    EXPECT_TRUE(Reported("Trying to close text file that has not been opened."));
    // Freeing an id in the middle of the full table shows that the next open reuses the gap: 5 is
    // the one free id.
    Call("file_text_close", {N(5)});
    EXPECT_EQ(Call("file_text_open_from_string", {S("x")}).Num(), 5); // lowest free first
}

TEST_F(FileBuiltinsTest, BinaryFilesReadAndWriteBytes) {
    // Mode 0 reads, so a missing file can't be opened. The failure shows up as -1 and a debug line
    // that names the file.
    EXPECT_EQ(Call("file_bin_open", {S("missing.bin"), N(0)}).Num(), -1);
    EXPECT_NE(recorder.Debug().find("Error opening binary file missing.bin"), std::string::npos);

    const double w = Call("file_bin_open", {S("one.bin"), N(1)}).Num();
    // Just the low eight bits of the value are stored: 300 - 256 = 44, which is 0x2C, the single
    // byte expected in the file after the close.
    Call("file_bin_write_byte", {N(w), N(300)});
    // Mode 1 is for writing alone, so the read reports an error. It leaves the written byte
    // untouched, as the file content below shows.
    Call("file_bin_read_byte", {N(w)});
    EXPECT_TRUE(Reported("Error reading byte."));
    Call("file_bin_close", {N(w)});
    EXPECT_EQ(io_test::ReadFile(Save("one.bin")), "\x2C");

    io_test::WriteFile(Bundle("four.bin"), "ABCD");
    // Mode 2 allows reads and writes. The content is taken from the bundle, but the close puts the
    // changed copy in the save area and the shipped file keeps ABCD.
    const double rw = Call("file_bin_open", {S("four.bin"), N(2)}).Num();
    Call("file_bin_seek", {N(rw), N(2)});
    EXPECT_EQ(Call("file_bin_size", {N(rw)}).Num(), 4);
    EXPECT_EQ(Call("file_bin_position", {N(rw)}).Num(), 2); // the size does not move it
    Call("file_bin_seek", {N(rw), N(0)});
    // Reads and writes share one position: the write at 0 replaces A and moves on to 1, so the
    // read that follows returns B.
    Call("file_bin_write_byte", {N(rw), N('z')});
    EXPECT_EQ(Call("file_bin_read_byte", {N(rw)}).Num(), 'B');
    // Offset 4 equals the size, so the seek itself is accepted, but there is no byte there: the
    // read returns 0 and reports an error. The 0 alone can't be told from a real zero byte.
    Call("file_bin_seek", {N(rw), N(4)});
    EXPECT_EQ(Call("file_bin_read_byte", {N(rw)}).Num(), 0);
    EXPECT_TRUE(Reported("Error reading byte."));
    Call("file_bin_close", {N(rw)});
    EXPECT_EQ(io_test::ReadFile(Save("four.bin")), "zBCD");
    EXPECT_EQ(io_test::ReadFile(Bundle("four.bin")), "ABCD");

    const double again = Call("file_bin_open", {S("four.bin"), N(2)}).Num();
    // The file now opened is the saved zBCD. Rewrite empties it; without that the one-byte write
    // would leave nBCD.
    Call("file_bin_rewrite", {N(again)});
    Call("file_bin_write_byte", {N(again), N('n')});
    Call("file_bin_close", {N(again)});
    EXPECT_EQ(io_test::ReadFile(Save("four.bin")), "n");
    // The id was released by the close above, so a second close is reported instead of writing the
    // file again.
    Call("file_bin_close", {N(again)});
    EXPECT_TRUE(Reported("Trying to close unopened file."));
}

TEST_F(FileBuiltinsTest, TheSingleFileGoesThroughTheSandboxToo) {
    // The failed open is not reported at this point by a return value the test could check; it is
    // the following read that finds no file and reports it.
    Call("file_open_read", {S("missing.txt")});
    Call("file_read_string");
    EXPECT_TRUE(Reported("File not opened for reading."));

    Call("file_open_write", {S("single.txt")});
    // The single file formats reals in its own way: right-aligned to ten characters with four
    // decimals, so 3.14159 becomes four spaces and 3.1416. No space follows it, unlike
    // file_text_write_real.
    Call("file_write_real", {N(3.14159)});
    Call("file_writeln");
    Call("file_write_string", {S("end")});
    Call("file_close");
    EXPECT_EQ(io_test::ReadFile(Save("single.txt")), "    3.1416\r\nend");

    Call("file_open_read", {S("single.txt")});
    // The leading spaces are skipped, and the line end after the number stays unread. That is why
    // read_string gives an empty text next while the file is not yet at its end.
    EXPECT_EQ(Call("file_read_real").Num(), 3.1416);
    EXPECT_EQ(Call("file_eof").Num(), 0);
    EXPECT_EQ(Call("file_read_string").Text(), "");
    // The file holds \r\n, yet this family returns "\n", where file_text_readln returned "\r\n"
    // for the same bytes.
    EXPECT_EQ(Call("file_readln").Text(), "\n");
    EXPECT_EQ(Call("file_read_string").Text(), "end");
    EXPECT_EQ(Call("file_eof").Num(), 1);

    // The name climbs out of the save folder, so it would land in scratch itself. Writing and
    // closing must still leave no file there.
    Call("file_open_write", {S("../escape.txt")});
    Call("file_write_string", {S("no")});
    Call("file_close");
    EXPECT_FALSE(fs::exists(scratch / "escape.txt"));
}

TEST_F(FileBuiltinsTest, FilesAndFoldersChangeOnlyInTheSaveArea) {
    io_test::WriteFile(Bundle("shipped.txt"), "s");
    io_test::WriteFile(Save("saved.txt"), "v");
    EXPECT_EQ(Call("file_exists", {S("shipped.txt")}).Num(), 1);
    EXPECT_EQ(Call("file_exists", {S("saved.txt")}).Num(), 1);
    // This file exists on disk, next to the save folder. The 0 below therefore comes from the path
    // being refused, not from a missing file.
    io_test::WriteFile(scratch / "outside.txt", "o");
    EXPECT_EQ(Call("file_exists", {S("../outside.txt")}).Num(), 0);
    EXPECT_EQ(Call("file_delete", {S("shipped.txt")}).Num(), 0);
    EXPECT_TRUE(fs::exists(Bundle("shipped.txt")));
    // Renaming a file that is only in the bundle gives undefined rather than 0 or 1, so the kind
    // of the value is checked instead of its number.
    EXPECT_EQ(Call("file_rename", {S("shipped.txt"), S("x.txt")}).v.Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(Call("file_rename", {S("saved.txt"), S("renamed.txt")}).Num(), 1);
    // file_copy reports success as 0 and failure as -1, whereas file_rename and file_delete use 1
    // for success. The source may be in the bundle, the copy goes to the save area, and the folder
    // copies is made on the way.
    EXPECT_EQ(Call("file_copy", {S("shipped.txt"), S("copies/c.txt")}).Num(), 0);
    EXPECT_EQ(io_test::ReadFile(Save("copies/c.txt")), "s");
    EXPECT_EQ(Call("file_copy", {S("none.txt"), S("c2.txt")}).Num(), -1);
    // An absolute target is refused like one that climbs out with "..".
    EXPECT_EQ(Call("file_copy", {S("shipped.txt"), S("/tmp/out.txt")}).Num(), -1);
    EXPECT_EQ(Call("file_attributes", {S("renamed.txt"), N(0)}).Num(), 32);
    EXPECT_EQ(Call("file_delete", {S("renamed.txt")}).Num(), 1);

    // One call makes the whole chain of folders; a and a/b do not exist before it.
    EXPECT_EQ(Call("directory_create", {S("a/b/c")}).Num(), 1);
    EXPECT_TRUE(fs::is_directory(Save("a/b/c")));
    EXPECT_EQ(Call("directory_exists", {S("a/b")}).Num(), 1);
    EXPECT_EQ(Call("directory_create", {S("../../made")}).Num(), 0);
    // The precious file lies outside the save area and can be reached only through the link placed
    // inside a. A recursive delete that entered the link would remove it.
    io_test::WriteFile(scratch / "keep/precious", "p");
    fs::create_directory_symlink(scratch / "keep", Save("a/b/link"));
    Call("directory_destroy", {S("a")});
    EXPECT_FALSE(fs::exists(Save("a")));
    EXPECT_EQ(io_test::ReadFile(scratch / "keep/precious"), "p"); // the link was not followed
    // These names lead to the save folder itself, for instance sub/.. steps back to where it
    // began. Destroying it would wipe all saves, so c.txt from the copy above serves as proof that
    // nothing was removed.
    for (const char* root : {"", ".", "./", "sub/.."}) {
        Call("directory_destroy", {S(root)});
        EXPECT_TRUE(fs::exists(Save("copies/c.txt"))) << root;
    }
}

TEST_F(FileBuiltinsTest, FindListsEachMatchOnceSaveAreaFirst) {
    io_test::WriteFile(Save("d1.dat"), "");
    io_test::WriteFile(Save("both.dat"), "");
    io_test::WriteFile(Bundle("both.dat"), "");
    io_test::WriteFile(Bundle("b1.dat"), "");
    // A folder whose name matches the pattern, to show that the attribute argument decides whether
    // folders are listed.
    fs::create_directories(Save("folder.dat"));
    std::vector<std::string> files;
    // An empty text ends the search, so the loop needs no count of matches.
    for (std::string n = Call("file_find_first", {S("*.dat"), N(0)}).Text(); !n.empty();
         n = Call("file_find_next").Text())
        files.push_back(n);
    // Order matters here: the save area's names come first, both before d1, then the bundle's b1.
    // The bundle's both.dat is dropped as a duplicate, and folder.dat is missing because attribute
    // 0 does not ask for folders.
    EXPECT_EQ(files, (std::vector<std::string>{"both.dat", "d1.dat", "b1.dat"}));
    std::vector<std::string> with_folders;
    for (std::string n = Call("file_find_first", {S("*.dat"), N(16)}).Text(); !n.empty();
         n = Call("file_find_next").Text())
        with_folders.push_back(n);
    // The three files from before plus folder.dat, which 16 lets through.
    EXPECT_EQ(with_folders.size(), 4u);
    Call("file_find_close");
    EXPECT_EQ(Call("file_find_next").Text(), "");
    // A pattern that leaves the sandbox finds nothing, even with folders allowed.
    EXPECT_EQ(Call("file_find_first", {S("../../*"), N(16)}).Text(), "");
}

TEST_F(FileBuiltinsTest, FileNamesSplitAndChange) {
    // The rows fix the odd cases. The new extension replaces everything from the dot and is taken
    // literally, so "png" turns a.txt into apng, while a name without a dot gets one added. Both
    // slashes separate folders, but filename_ext looks just for the last dot, even when it sits in
    // a folder name.
    const struct {
        const char* builtin;
        std::vector<const char*> args;
        const char* expected;
    } rows[] = {
        {"filename_change_ext", {"a.txt", ".png"}, "a.png"},
        {"filename_change_ext", {"a.txt", "png"}, "apng"},
        {"filename_change_ext", {"readme", "png"}, "readme.png"},
        {"filename_change_ext", {"readme", ""}, "readme"},
        {"filename_path", {"C:\\games\\x.ini"}, "C:\\games\\"},
        {"filename_dir", {"C:\\games\\x.ini"}, "C:\\games"},
        {"filename_dir", {"sub/x.ini"}, "sub"},
        {"filename_ext", {"dir.old\\file"}, ".old\\file"},
        {"filename_ext", {"noext"}, ""},
        {"filename_name", {"a/b\\c.txt"}, "c.txt"},
        {"filename_drive", {"C:\\x"}, "C:"},
        {"filename_drive", {"x"}, ""},
    };
    for (const auto& row : rows) {
        std::vector<RValue> args;
        args.reserve(row.args.size()); // growth would copy the strings and keep the copies' references
        for (const char* a : row.args)
            RValue_SetString(&args.emplace_back(), a);
        EXPECT_EQ(Call(row.builtin, std::move(args)).Text(), row.expected)
            << row.builtin << " " << row.args[0];
    }
    // A plain name gives the folder where the file was found.
    io_test::WriteFile(Save("found.ini"), "");
    EXPECT_EQ(Call("filename_dir", {S("found.ini")}).Text(), scratch / "save");
    EXPECT_EQ(Call("filename_path", {S("found.ini")}).Text(), scratch / "save/");
    // A plain name found nowhere has no folder to give, so the result is empty.
    EXPECT_EQ(Call("filename_path", {S("nowhere.ini")}).Text(), "");
}

TEST_F(FileBuiltinsTest, IniDocumentsReadWriteAndRender) {
    // With no document open, reading a string reports an error, while the real read below is
    // checked for handing back its default, 4.
    Call("ini_read_string", {S("s"), S("k"), S("d")});
    EXPECT_TRUE(Reported("Trying to read from undefined INI file"));
    EXPECT_EQ(Call("ini_read_real", {S("s"), S("k"), N(4)}).Num(), 4);

    Call("ini_open", {S("conf.ini")});
    Call("ini_write_real", {S("s"), S("r"), N(2.5)});
    Call("ini_write_string", {S("s"), S("t"), S("word")});
    // The value is read from the open document, before anything has been written to disk.
    EXPECT_EQ(Call("ini_read_real", {S("s"), S("r"), N(0)}).Num(), 2.5);
    // The key exists, so the default 9 does not apply; text that is no number reads as 0.
    EXPECT_EQ(Call("ini_read_real", {S("s"), S("t"), N(9)}).Num(), 0); // not numeric
    // A numeric default is returned as text: a whole number without decimals, a fraction with two,
    // so 0.5 gives "0.50".
    EXPECT_EQ(Call("ini_read_string", {S("s"), S("none"), N(3)}).Text(), "3");
    EXPECT_EQ(Call("ini_read_string", {S("s"), S("none"), N(0.5)}).Text(), "0.50");
    EXPECT_EQ(Call("ini_key_exists", {S("s"), S("t")}).Num(), 1);
    EXPECT_EQ(Call("ini_section_exists", {S("x")}).Num(), 0);
    Call("ini_open", {S("")}); // keeps the open document
    EXPECT_EQ(Call("ini_key_exists", {S("s"), S("r")}).Num(), 1);
    // Opening another writes the first.
    io_test::WriteFile(Bundle("other.ini"), "[o]\r\nk=\"v\"\r\n");
    Call("ini_open", {S("other.ini")});
    // Values are written in quotes and reals with six decimals. Key order differs from the order
    // of the calls: r was written first but comes out after t.
    EXPECT_EQ(io_test::ReadFile(Save("conf.ini")), "[s]\r\nt=\"word\"\r\nr=\"2.500000\"\r\n");
    // The quotes in the file are not part of the value.
    EXPECT_EQ(Call("ini_read_string", {S("o"), S("k"), S("")}).Text(), "v");
    // This removes the section's only key, yet the section heading survives in the rendered text
    // and in the saved file.
    Call("ini_key_delete", {S("o"), S("k")});
    EXPECT_EQ(Call("ini_close").Text(), "[o]\r\n");

    // Unquoted values and spaces around the equals sign are accepted on reading. Rendering brings
    // them to one form, with quotes and \r\n line ends.
    Call("ini_open_from_string", {S("[a]\nb = c\n")});
    EXPECT_EQ(Call("ini_close").Text(), "[a]\r\nb=\"c\"\r\n");
    // The previous close already dropped the document, so there is nothing left to render.
    EXPECT_EQ(Call("ini_close").Text(), "");
    EXPECT_EQ(io_test::ReadFile(Save("other.ini")), "[o]\r\n"); // changed, so written
}

TEST_F(FileBuiltinsTest, ZipArchivesUnpackIntoTheSaveArea) {
    int error = 0;
    zip_t* zip = zip_open(Bundle("pack.zip").c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(zip, nullptr);
    // libzip does not copy this buffer and reads it only when the archive is closed, so the bytes
    // must live until zip_close. The length 6 leaves out the terminating zero.
    static const char kInside[] = "inside";
    zip_file_add(zip, "dir/a.txt", zip_source_buffer(zip, kInside, 6, 0), 0);
    // Unpacked into the folder unpacked, this entry would step up and land as evil.txt in the save
    // area's root, which is the path checked below.
    zip_file_add(zip, "../evil.txt", zip_source_buffer(zip, kInside, 6, 0), 0);
    ASSERT_EQ(zip_close(zip), 0);
    // The result counts the archive's entries, not the files written: it is 2 although the
    // climbing entry was refused.
    EXPECT_EQ(Call("zip_unzip", {S("pack.zip"), S("unpacked")}).Num(), 2);
    EXPECT_EQ(io_test::ReadFile(Save("unpacked/dir/a.txt")), "inside");
    EXPECT_FALSE(fs::exists(Save("evil.txt")));
    // Here the target folder itself climbs out. The count is still 2, so callers can't take it as
    // proof that files were made.
    EXPECT_EQ(Call("zip_unzip", {S("pack.zip"), S("../../up")}).Num(), 2);
    EXPECT_FALSE(fs::exists(scratch / "up"));
    EXPECT_EQ(Call("zip_unzip", {S("missing.zip"), S("x")}).Num(), 0);
}

} // namespace
