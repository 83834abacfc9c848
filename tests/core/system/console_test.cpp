/*
 * Checks what the text consoles send to standard output and to their files, and how the in-memory
 * error console stores its text. The file tests share a fixture that points the global file names
 * at temporary paths. They capture standard output around the calls and then compare it with the
 * file read back, since the two can differ in line ends and length. The remaining tests need no
 * files and call the line-end reducer or a local console object directly.
 */
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/console.h"

namespace {

// Binary mode keeps carriage returns visible to the comparisons. A file that cannot be opened
// yields an empty string, so a console that never wrote compares equal to "".
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Points both console files at fresh temporary paths and restores the
// runner's options afterwards.
class ConsoleFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and test name keep runs in parallel from sharing files.
        std::string base = ::testing::TempDir() + "console_" + std::to_string(getpid()) + "_" +
                           ::testing::UnitTest::GetInstance()->current_test_info()->name();
        m_output = base + ".out";
        m_debug = base + ".dbg";
        // Output is appended, so a file left by an earlier run would add its text to this one's.
        std::remove(m_output.c_str());
        std::remove(m_debug.c_str());
        g_OutputFileName = m_output;
        g_DebugOutputFileName = m_debug;
    }
    void TearDown() override {
        g_OutputFileName.clear();
        g_DebugOutputFileName.clear();
        g_Version2Mode = false;
        Console_SetLoaderFollowsDebug(false);
        std::remove(m_output.c_str());
        std::remove(m_debug.c_str());
    }
    std::string m_output, m_debug;
};

TEST_F(ConsoleFiles, EachConsoleWritesItsOwnFileAndStandardOutput) {
    g_Version2Mode = true;
    ::testing::internal::CaptureStdout();
    g_OutputConsole->Output("score %d%%\n", 50);
    g_DebugConsole->Output("%s", "100% debug\n");
    std::string out = ::testing::internal::GetCapturedStdout();

    EXPECT_EQ(ReadFile(m_output), "score 50%\n");
    EXPECT_EQ(ReadFile(m_debug), "100% debug\n") << "a percent sign in the text reaches the file unchanged";
    EXPECT_EQ(out, "score 50%\n100% debug\n");
}

TEST_F(ConsoleFiles, FileIsAppendedNotReplaced) {
    g_OutputConsole->Output("a\n");
    g_OutputConsole->Output("b\n");
    EXPECT_EQ(ReadFile(m_output), "a\nb\n");
}

TEST_F(ConsoleFiles, NewGameDataReducesLineEndsOnStandardOutputOnly) {
    g_Version2Mode = true;
    ::testing::internal::CaptureStdout();
    // Holds both pair orders, \r\n and \n\r, plus a lone \n that must survive as it is.
    g_OutputConsole->Output("x\r\ny\n\rz\n");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "x\ny\nz\n");
    EXPECT_EQ(ReadFile(m_output), "x\r\ny\n\rz\n");
}

TEST_F(ConsoleFiles, OldGameDataPrintsStandardOutputUncutButCutsTheFile) {
    g_Version2Mode = false;
    // With the line end the text is 5002 characters. The file keeps only the first kBufferSize -
    // 1, all of them 'q', so the line end is lost there too.
    std::string big(5000, 'q');
    ::testing::internal::CaptureStdout();
    g_OutputConsole->Output("%s\r\n", big.c_str());
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, big + "\r\n");
    EXPECT_EQ(ReadFile(m_output), std::string(TConsole::kBufferSize - 1, 'q'));
}

TEST_F(ConsoleFiles, NullFormatAndUnopenableFileAreHarmless) {
    g_Version2Mode = true;
    // The directory does not exist, so opening the file fails, yet standard output must still
    // receive the text.
    g_OutputFileName = ::testing::TempDir() + "no_such_dir/x/out.txt";
    ::testing::internal::CaptureStdout();
    g_OutputConsole->Output(nullptr);
    g_OutputConsole->Output("still here\n");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "still here\n");
}

TEST_F(ConsoleFiles, LoaderConsoleIsSilentUntilItFollowsTheDebugConsole) {
    g_Version2Mode = true;
    ::testing::internal::CaptureStdout();
    g_LoaderConsole->Output("hidden %d\n", 1);
    Console_SetLoaderFollowsDebug(true);
    g_LoaderConsole->Output("shown %d\n", 2);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "shown 2\n");
    EXPECT_EQ(ReadFile(m_debug), "shown 2\n");
    EXPECT_EQ(ReadFile(m_output), "");
}

// Pairs are taken from left to right: in "\n\r\n" the first two characters become one line feed
// and the last stays, giving two. Repeats such as "\r\r" are not pairs.
TEST(ConsoleLineEnds, PairsReduceToOneLineFeed) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"a\r\nb", "a\nb"}, {"a\n\rb", "a\nb"}, {"\r\n\r\n", "\n\n"}, {"\n\r\n", "\n\n"},
        {"\r\r", "\r\r"},   {"\n\n", "\n\n"},   {"tail\r", "tail\r"}, {"", ""},
    };
    for (const Case& c : cases) {
        std::string s = c.in;
        // The text is reduced in place and s keeps its old size, so only the first n characters
        // count.
        size_t n = Console_ReduceLineEnds(s.data(), s.size());
        EXPECT_EQ(s.substr(0, n), c.out) << "input: " << ::testing::PrintToString(std::string(c.in));
    }
}

TEST(ErrStreamConsole, GrowsPastItsCapacityKeepingAllText) {
    TErrStreamConsole console;
    EXPECT_STREQ(console.Text(), "");
    std::string chunk(10000, 'x');
    std::string expected;
    for (int i = 0; i < 12; ++i) {
        // A different first letter, 'a' to 'l', marks each of the 12 chunks, so a lost or
        // reordered one would show in the 120000 characters compared.
        chunk[0] = static_cast<char>('a' + i);
        console.Output("%s", chunk.c_str());
        expected += chunk;
    }
    EXPECT_GT(console.Capacity(), TErrStreamConsole::kInitialCapacity);
    EXPECT_EQ(console.Length(), expected.size());
    EXPECT_EQ(std::string(console.Text()), expected);
}

TEST(ErrStreamConsole, OnePieceIsCutAtTheScratchSize) {
    TErrStreamConsole console;
    std::string big(20000, 'z');
    console.Output("%s", big.c_str());
    // A second, short piece shows that the cut applies per call and that later text still follows
    // directly.
    console.Output("|end");
    EXPECT_EQ(std::string(console.Text()), std::string(TErrStreamConsole::kScratchSize - 1, 'z') + "|end");
}

} // namespace
