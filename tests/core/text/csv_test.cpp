/*
 * Checks how comma-separated text becomes rows, how a named file is found and handed to the grid
 * maker, and how two text helpers treat their edge cases. Parsing is tested on plain strings;
 * loading runs the same parser behind replaced file hooks, with in-memory maps as folders. Hooks,
 * grid maker and version flag are global, so each test that changes them puts them back at its
 * end.
 */
#include "engine/core/text/csv.h"

#include <map>

#include <gtest/gtest.h>

#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/text/text_utils.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

struct CsvCase {
    const char* name;
    std::string text;
    // The first row fixes this count. Later rows are cut to it when longer but are not filled up
    // when shorter.
    int32_t columns;
    Rows rows;
};

// Quotes do not carry over a line break. In the split-row case the first line gives the single
// cell "one", which sets the width to 1; the second line gives "two" and "x", and "x" is cut.
TEST(Csv, ParsesStandardAndEngineSpecificForms) {
    const CsvCase cases[] = {
        // The plain forms of comma-separated text.
        {"two rows crlf", "a,b\r\nc,d\r\n", 2, {{"a", "b"}, {"c", "d"}}},
        {"last line without break", "a,b\nc,d", 2, {{"a", "b"}, {"c", "d"}}},
        {"quoted comma", "a,\"b,c\",d\n", 3, {{"a", "b,c", "d"}}},
        {"doubled quote in quotes", "\"say \"\"hi\"\"\",x\n", 2, {{"say \"hi\"", "x"}}},
        {"empty fields", ",,\n1,,3\n", 3, {{"", "", ""}, {"1", "", "3"}}},
        {"empty quoted field", "a,\"\",b\n", 3, {{"a", "", "b"}}},
        {"spaces are data", " a , b \n", 2, {{" a ", " b "}}},
        {"numbers stay text", "007,1e3,-0\n", 3, {{"007", "1e3", "-0"}}},
        // How this reader departs from the common form.
        {"blank lines take no row", "a\n\n\r\n\r\nb\r\n\r\n", 1, {{"a"}, {"b"}}},
        {"lone cr ends a line", "a,b\rc,d", 2, {{"a", "b"}, {"c", "d"}}},
        {"quoted line break splits the row", "\"one\r\ntwo\",x\n", 1, {{"one"}, {"two"}}},
        {"longer row is cut", "a,b\n1,2,3,4\n", 2, {{"a", "b"}, {"1", "2"}}},
        {"shorter row leaves cells out", "a,b,c\n1\n", 3, {{"a", "b", "c"}, {"1"}}},
        {"lone quote inside a plain cell vanishes", "ab\"c,d\n", 2, {{"abc", "d"}}},
        {"second held quote is kept", "a\"b\"c\n", 1, {{"ab\"c"}}},
        {"quote not before comma keeps quotes open", "\"a\"b,c\n", 1, {{"ab,c"}}},
        {"unclosed quote runs to line end", "\"a,b\nc\n", 1, {{"a,b"}, {"c"}}},
        {"no byte-order mark removal", "\xEF\xBB\xBFh,i\n", 2, {{"\xEF\xBB\xBFh", "i"}}},
    };
    for (const CsvCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<CsvTable> table = Csv_Parse(c.text);
        ASSERT_TRUE(table.has_value());
        EXPECT_EQ(table->columns, c.columns);
        EXPECT_EQ(table->rows, c.rows);
    }
}

// Line breaks alone count as no rows, so the result is an empty optional and not a table with zero
// rows.
TEST(Csv, TextWithoutRowsGivesNothing) {
    for (const char* text : {"", "\r\n", "\n\n\r\r"})
        EXPECT_FALSE(Csv_Parse(text).has_value()) << text;
}

// The file reader: save area first, then bundle; the grid maker receives the
// parsed table.
std::map<std::string, std::string> g_files_save;
std::map<std::string, std::string> g_files_bundle;
// The hook lambdas capture nothing, so the folders and the received table have to be globals.
CsvTable g_made;

bool Lookup(std::map<std::string, std::string>& m, const std::string& name, std::string& data) {
    auto it = m.find(name);
    if (it == m.end()) return false;
    data = it->second;
    return true;
}

TEST(Csv, LoadReadsSaveAreaThenBundleAndMakesAGrid) {
    // The checks below are EXPECT and not ASSERT, so a failed one still reaches the lines that
    // restore the hooks.
    RunnerHooks saved = g_RunnerHooks;
    auto saved_maker = g_CsvMakeGrid;
    g_RunnerHooks.read_save_file = [](const std::string& n, std::string& d) {
        return Lookup(g_files_save, n, d);
    };
    g_RunnerHooks.read_bundle_file = [](const std::string& n, std::string& d) {
        return Lookup(g_files_bundle, n, d);
    };
    // "both.csv" differs between the two folders, which shows which one was read; "empty.csv"
    // exists but holds no rows.
    g_files_save = {{"both.csv", "save,1\n"}, {"empty.csv", "\r\n"}};
    g_files_bundle = {{"both.csv", "bundle,2\n"}, {"bundle.csv", "x\ny\n"}};

    g_CsvMakeGrid = nullptr;
    EXPECT_EQ(Csv_Load("both.csv"), -1) << "no grid maker installed";

    g_CsvMakeGrid = [](const CsvTable& t) {
        g_made = t;
        return int32_t{7};
    };
    EXPECT_EQ(Csv_Load("both.csv"), 7);
    EXPECT_EQ(g_made.rows, (Rows{{"save", "1"}}));
    EXPECT_EQ(Csv_Load("bundle.csv"), 7);
    EXPECT_EQ(g_made.rows, (Rows{{"x"}, {"y"}}));
    EXPECT_EQ(Csv_Load("missing.csv"), -1);
    // A file without rows gives the same -1 as a missing file, and the grid maker is not needed
    // for either.
    EXPECT_EQ(Csv_Load("empty.csv"), -1);

    g_CsvMakeGrid = saved_maker;
    g_RunnerHooks = saved;
}

TEST(TextUtils, NextPowerOfTwo) {
    // Powers of two map to themselves. Above 0x80000000 the next power would be 2^32, which does
    // not fit in 32 bits, so the result is 0; zero also stays 0.
    const std::pair<uint32_t, uint32_t> cases[] = {{0, 0},
                                                   {1, 1},
                                                   {2, 2},
                                                   {5, 8},
                                                   {8, 8},
                                                   {1000, 1024},
                                                   {0x40000001u, 0x80000000u},
                                                   {0x80000000u, 0x80000000u},
                                                   {0x80000001u, 0},
                                                   {0xFFFFFFFFu, 0}};
    for (auto [n, expected] : cases)
        EXPECT_EQ(NextPowerOfTwo(n), expected) << n;
}

// The text is changed in place and the return value counts characters, not bytes: the case with
// two multi-byte characters has 2 + 1 + 3 = 6 bytes but length 3. A backslash before "#" is
// dropped and keeps that "#" as it is.
TEST(TextUtils, HashToNewline) {
    const bool v2 = g_Version2Mode;
    struct Case {
        const char* in;
        const char* out;
        int32_t length;
    };
    const Case cases[] = {
        {"a#b", "a\nb", 3},
        {"a\\#b", "a#b", 3},
        {"\\##", "#\n", 2},
        {"##", "\n\n", 2},
        {"no marks", "no marks", 8},
        {"\xC3\xA9#\xE2\x82\xAC", "\xC3\xA9\n\xE2\x82\xAC", 3},
        {"", "", 0},
    };
    g_Version2Mode = false;
    for (const Case& c : cases) {
        std::string text = c.in;
        EXPECT_EQ(String_HashToNewline(text), c.length) << c.in;
        EXPECT_EQ(text, c.out);
    }
    // In this mode the text stays untouched, backslash included, but the count is still returned:
    // a, #, b, \, # and one two-byte character make 6.
    g_Version2Mode = true;
    std::string text = "a#b\\#\xC3\xA9";
    EXPECT_EQ(String_HashToNewline(text), 6);
    EXPECT_EQ(text, "a#b\\#\xC3\xA9");
    g_Version2Mode = v2;

    // A multi-byte lead cut short by the end counts once and reads nothing more.
    EXPECT_EQ(Utf8_CountByLeadBytes("ab\xF0"), 3);
    EXPECT_EQ(Utf8_CountByLeadBytes("\xE2\x82"), 1);
}

} // namespace
