/*
 * Checks an INI document from parsing through lookup and edits to the text it writes back. Most
 * tests parse a string and look at keys or at the text from Flush; the file tests go through the
 * runner's file hooks, which the fixture points at two in-memory folders. Sections and keys are
 * searched and rendered newest first, so many expected texts are in the reverse order of the
 * input. Flush is what stores a changed, named document and clears its dirty state.
 */
#include "engine/core/text/ini_file.h"

#include <map>
#include <random>

#include <gtest/gtest.h>

#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/os_support.h"
#include "engine/core/system/timing.h"

namespace {

// The save area and bundle folder as two in-memory folders.
std::map<std::string, std::string> g_save;
std::map<std::string, std::string> g_bundle;
// Counts calls of the write hook, so a test can tell a second identical write from no write at
// all.
int g_writes = 0;

// Leaves data untouched when the name is absent; the false result is what reports a missing file.
bool ReadFrom(std::map<std::string, std::string>& folder, const std::string& name, std::string& data) {
    auto it = folder.find(name);
    if (it == folder.end()) return false;
    data = it->second;
    return true;
}

class IniFileTest : public ::testing::Test {
  protected:
    // Both folders and the counter are globals shared by all tests, so they are emptied here to
    // keep tests independent of their order.
    void SetUp() override {
        saved_ = g_RunnerHooks;
        g_save.clear();
        g_bundle.clear();
        g_writes = 0;
        g_RunnerHooks.read_save_file = [](const std::string& n, std::string& d) {
            return ReadFrom(g_save, n, d);
        };
        g_RunnerHooks.read_bundle_file = [](const std::string& n, std::string& d) {
            return ReadFrom(g_bundle, n, d);
        };
        g_RunnerHooks.write_save_file = [](const std::string& n, const std::string& d) {
            ++g_writes;
            g_save[n] = d;
            return true;
        };
    }
    // Runs even when an ASSERT ends a test early, so the replaced hooks do not reach tests of
    // other fixtures.
    void TearDown() override { g_RunnerHooks = saved_; }

    // The document has no file name, so Flush only returns the text and the save folder stays
    // empty.
    static std::string Render(std::string_view text) {
        IniFile ini;
        ini.ParseText(text);
        return ini.Flush();
    }

    RunnerHooks saved_;
};

TEST_F(IniFileTest, ParsedTextRendersBackNewestFirstWithCrLf) {
    EXPECT_EQ(Render("[a]\nk=v"), "[a]\r\nk=\"v\"\r\n");
    EXPECT_EQ(Render("[a]\r\nx=1\r\ny=2\r\n[b]\r\nz=3\r\n"),
              "[b]\r\nz=\"3\"\r\n[a]\r\ny=\"2\"\r\nx=\"1\"\r\n");
}

// Quotes protect spaces at the ends; an unquoted value is trimmed and stops at ";" or "#". A key
// with no value before its line end is dropped, which differs from a key with an empty value.
TEST_F(IniFileTest, ValueForms) {
    struct Case {
        const char* line;  // the key line under [s]
        const char* value; // expected value of key k; null: no key k
    };
    const Case cases[] = {
        {"k=\"  spaced  \"", "  spaced  "},
        {"k=plain \t ", "plain"},
        {"k=before;after", "before"},
        {"k=before#after", "before"},
        {"k='single quoted '", "single quoted "},
        {"k=\"q\" trailing junk", "q"},
        {"k=\"unclosed", "unclosed"},
        {"k=\"\"", ""},
        {"k  \t=v", "v"},
        {"k=   v", "v"},
        {"k=", ""},              // nothing after "=" and no line end: empty value
        {"k=\nnext=1", nullptr}, // a value on the next line does not belong to k
        {"k= ; note\n", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        IniFile ini;
        ini.ParseText(std::string("[s]\n") + c.line);
        const IniKey* key = ini.FindKey("s", "k");
        if (c.value == nullptr) {
            EXPECT_EQ(key, nullptr);
        } else {
            ASSERT_NE(key, nullptr);
            EXPECT_EQ(key->value, c.value);
        }
    }
}

// If the search for a value crossed the line end, "next" would be taken as the value of "empty".
// The last check makes sure no leftover piece became a key of its own.
TEST_F(IniFileTest, DroppedKeyDoesNotSwallowTheNextLine) {
    IniFile ini;
    ini.ParseText("[s]\r\nempty=\r\nnext=1\r\n");
    EXPECT_EQ(ini.FindKey("s", "empty"), nullptr);
    EXPECT_EQ(ini.ReadString("s", "next", "?"), "1");
    EXPECT_EQ(ini.FindKey("s", "1"), nullptr);
}

TEST_F(IniFileTest, CommentsByteOrderMarkAndStrayText) {
    IniFile ini;
    ini.ParseText(
        "\xEF\xBB\xBF; leading comment\nstray = text\n# another\n[main]\n  ; indented comment\nk = v\n");
    // An ASSERT, because the next line indexes the first section. The "stray" key comes before any
    // section header, so it has no section to belong to.
    ASSERT_EQ(ini.Sections().size(), 1u);
    EXPECT_EQ(ini.Sections()[0]->name, "main");
    EXPECT_EQ(ini.ReadString("main", "k", "?"), "v");
    EXPECT_EQ(ini.FindKey("main", "stray"), nullptr);
}

TEST_F(IniFileTest, LineWithoutEqualsJoinsTheNextKeysName) {
    IniFile ini;
    ini.ParseText("[s]\nlonely\nk=v\n");
    // A name runs up to the next "=", even over a line break, so the two lines form the one name
    // "lonely\nk".
    EXPECT_EQ(ini.ReadString("s", "lonely\nk", "?"), "v");
    EXPECT_EQ(ini.FindKey("s", "k"), nullptr);
}

TEST_F(IniFileTest, NamesAreCaseSensitiveAndLastAddedWins) {
    IniFile ini;
    ini.ParseText("[a]\nk=first\nk=second\nK=upper\n[a]\nother=1\n");
    EXPECT_EQ(ini.FindSection("A"), nullptr);
    // The second [a] is newer and is found first; its keys do not include k.
    EXPECT_EQ(ini.FindKey("a", "k"), nullptr);
    EXPECT_EQ(ini.ReadString("a", "other", "?"), "1");
    // Removes just the section that is found first, the newer one. The older [a] then becomes
    // visible, and in it the later of the two "k" keys wins.
    ASSERT_TRUE(ini.DeleteSection("a"));
    EXPECT_EQ(ini.ReadString("a", "k", "?"), "second");
    EXPECT_EQ(ini.ReadString("a", "K", "?"), "upper");
}

TEST_F(IniFileTest, MalformedTextLoadsWhatItCan) {
    struct Case {
        const char* text;
        const char* rendered;
    };
    // An unclosed header ends the parse but keeps what was read before it. In the "]]]" case the
    // name runs on to the first "=" on the next line and loses its trailing line break; the second
    // "=" is left as the value.
    const Case cases[] = {
        {"", ""},
        {"no sections at all\nk=v\n", ""},
        {"[unclosed\nk=v\n", ""},
        {"[a]\nk=v\n[broken\nz=1\n", "[a]\r\nk=\"v\"\r\n"},
        {"[a]\nk=v\n]]]\n==\n", "[a]\r\n]]]=\"=\"\r\nk=\"v\"\r\n"},
        {"[multi\nline]\nk=v", "[multi\nline]\r\nk=\"v\"\r\n"},
        {"[a]\nno equals here at all", "[a]\r\n"},
        {"[a]\n=v\n", "[a]\r\n=\"v\"\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Render(c.text), c.rendered);
    }
}

TEST_F(IniFileTest, RandomBytesNeverCrash) {
    // The fixed seed makes each run use the same texts, so a failure can be repeated.
    std::mt19937 rng(1234);
    // Mostly characters with a meaning to the parser, plus the bytes of the byte-order mark. The
    // "- 1" below keeps the terminating zero out of the choice.
    const char alphabet[] = "[]=\"';#\r\n \tab\xEF\xBB\xBF";
    for (int round = 0; round < 2000; ++round) {
        std::string text(rng() % 64, ' ');
        for (char& c : text)
            c = alphabet[rng() % (sizeof alphabet - 1)];
        IniFile ini;
        ini.ParseText(text);
        std::string out = ini.Flush();
        EXPECT_EQ(out.size(), ini.RenderedSize());
    }
}

TEST_F(IniFileTest, WritesEditsAndRenderedSize) {
    IniFile ini;
    EXPECT_FALSE(ini.IsDirty());
    EXPECT_TRUE(ini.WriteString("sec", "a", "1"));
    // A null value is stored as an empty string, while a null section or key name is refused
    // further down.
    EXPECT_TRUE(ini.WriteString("sec", "b", nullptr));
    EXPECT_TRUE(ini.WriteString("sec", "a", "changed"));
    EXPECT_TRUE(ini.WriteString("other", "c", "\"x\""));
    EXPECT_FALSE(ini.WriteString(nullptr, "k", "v"));
    EXPECT_FALSE(ini.WriteString("sec", nullptr, "v"));
    EXPECT_TRUE(ini.IsDirty());

    std::string text = ini.Flush();
    // The changed "a" keeps its old place behind "b", since writing to an existing key replaces
    // its value and adds no new key. Quotes inside a value are written without any escape.
    EXPECT_EQ(text, "[other]\r\nc=\"\"x\"\"\r\n[sec]\r\nb=\"\"\r\na=\"changed\"\r\n");
    EXPECT_EQ(ini.RenderedSize(), text.size());
    EXPECT_FALSE(ini.IsDirty());
    EXPECT_EQ(g_writes, 0) << "a document without a file name writes nothing";

    EXPECT_TRUE(ini.DeleteKey("sec", "a"));
    EXPECT_TRUE(ini.IsDirty());
    EXPECT_FALSE(ini.DeleteKey("sec", "a"));
    EXPECT_FALSE(ini.DeleteKey("missing", "a"));
    EXPECT_FALSE(ini.DeleteSection("missing"));
    EXPECT_TRUE(ini.DeleteSection("other"));
    EXPECT_EQ(ini.Flush(), "[sec]\r\nb=\"\"\r\n");
}

TEST_F(IniFileTest, ReadIntParsesLikeTheCLibrary) {
    IniFile ini;
    // Leading spaces are skipped, reading stops at the first character that is not a digit, and
    // values too large for 32 bits are clamped. The default is used only for a missing key: "abc"
    // gives 0, not -1.
    ini.ParseText("[n]\na=42\nb=  -17xyz\nc=+8\nd=abc\ne=99999999999\nf=-99999999999\n");
    EXPECT_EQ(ini.ReadInt("n", "a", -1), 42);
    EXPECT_EQ(ini.ReadInt("n", "b", -1), -17);
    EXPECT_EQ(ini.ReadInt("n", "c", -1), 8);
    EXPECT_EQ(ini.ReadInt("n", "d", -1), 0);
    EXPECT_EQ(ini.ReadInt("n", "e", -1), INT32_MAX);
    EXPECT_EQ(ini.ReadInt("n", "f", -1), INT32_MIN);
    EXPECT_EQ(ini.ReadInt("n", "missing", -1), -1);
}

TEST_F(IniFileTest, FileRoundTripPrefersTheSaveArea) {
    g_bundle["cfg.ini"] = "[from]\nplace=bundle\n";
    {
        IniFile ini("cfg.ini", true);
        EXPECT_EQ(ini.ReadString("from", "place", "?"), "bundle");
        ini.WriteString("from", "place", "save");
        // The document was read from the bundle, but the write goes to the save area, which the
        // next load then finds first.
        ini.Flush();
    }
    EXPECT_EQ(g_save["cfg.ini"], "[from]\r\nplace=\"save\"\r\n");
    IniFile again("cfg.ini", false);
    EXPECT_EQ(again.ReadString("from", "place", "?"), "save");

    IniFile missing("none.ini", true);
    EXPECT_TRUE(missing.Sections().empty());
    missing.Flush();
    EXPECT_EQ(g_save.count("none.ini"), 0u) << "an unchanged document is not written";
}

TEST_F(IniFileTest, SystemCommandFlushWritesAtOnceAndStoresNothing) {
    IniFile ini("opts.ini", true);
    ini.WriteString("game", "volume", "7");
    // An unknown command key is accepted with true but causes no write and is not stored as a key
    // either.
    EXPECT_TRUE(ini.WriteString("SYSTEM_COMMAND", "SOMETHING_ELSE", "NOW"));
    EXPECT_EQ(g_writes, 0);
    EXPECT_TRUE(ini.WriteString("SYSTEM_COMMAND", "INI_FILE_FLUSH", "NOW"));
    EXPECT_EQ(g_writes, 1);
    EXPECT_EQ(g_save["opts.ini"], "[game]\r\nvolume=\"7\"\r\n");
    EXPECT_EQ(ini.FindSection("SYSTEM_COMMAND"), nullptr);
}

} // namespace
