#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/script/regexp/regexp_search.h"
#include "tests/support/console_recorder.h"

namespace {

struct Compiled {
    explicit Compiled(const char* pattern, bool ignore_case = false, bool multiline = false)
        : code(JS_RegExpCompile(pattern, ignore_case, multiline, &error)) {}
    ~Compiled() { JS_RegExpFreePattern(code, nullptr); }
    std::string error;
    pcre2_code* code;
};

TEST(RegExpSearch, CompilesWithTheScriptOptions) {
    EXPECT_NE(Compiled("a+").code, nullptr);
    const Compiled bad("(");
    EXPECT_EQ(bad.code, nullptr);
    EXPECT_FALSE(bad.error.empty());
    // JavaScript compatibility: an empty class matches nothing, \u is a code
    // unit escape, an unset back reference matches the empty text.
    EXPECT_NE(Compiled("[]").code, nullptr);
    EXPECT_NE(Compiled("\\u0041").code, nullptr);
    EXPECT_NE(Compiled("(a)?\\1b").code, nullptr);
    EXPECT_EQ(JS_RegExpGroupCount(Compiled("(a)(?:b)(c(d))").code), 3);
}

TEST(RegExpSearch, FindsMatchesByByteOffsets) {
    struct Case {
        const char* pattern;
        bool ignore_case, multiline;
        const char* subject;
        int32_t start;
        int32_t rc;
        std::vector<int32_t> pairs; // the first rc pairs
    };
    const Case cases[] = {
        {"a", false, false, "bab", 0, 1, {1, 2}},
        {"a", false, false, "bab", 2, -1, {}},
        {"a", false, false, "bab", 4, -1, {}}, // past the end
        {"a", false, false, "bab", -1, -1, {}},
        {"(a)aa", false, false, "aaaa", 0, 2, {0, 3, 0, 1}},
        {"(x)?(a)", false, false, "a", 0, 3, {0, 1, -1, -1, 0, 1}},
        {"(a)(b)?", false, false, "a", 0, 2, {0, 1, 0, 1}},
        {"b",
         false,
         false,
         "\xC3\xA9"
         "b",
         0,
         1,
         {2, 3}},                                      // bytes, not characters
        {".", false, false, "\xC3\xA9", 0, 1, {0, 1}}, // one byte
        {"A", true, false, "xa", 0, 1, {1, 2}},
        {"^b", false, true, "a\nb", 0, 1, {2, 3}},
        {"^b", false, false, "a\nb", 0, -1, {}},
        {"\\Ga", false, false, "xa", 0, 1, {1, 2}}, // each later start is tried
        {"", false, false, "ab", 2, 1, {2, 2}},
    };
    for (const Case& c : cases) {
        const Compiled re(c.pattern, c.ignore_case, c.multiline);
        ASSERT_NE(re.code, nullptr) << c.pattern;
        int32_t ov[100];
        const int32_t length = static_cast<int32_t>(std::string(c.subject).size());
        const int32_t rc = JS_RegExpSearch(re.code, c.subject, length, c.start, ov, 100);
        EXPECT_EQ(rc, c.rc) << c.pattern << " on " << c.subject;
        if (rc > 0) {
            const std::vector<int32_t> pairs(ov, ov + 2 * rc);
            EXPECT_EQ(pairs, c.pairs) << c.pattern << " on " << c.subject;
        }
    }
}

TEST(RegExpSearch, MoreGroupsThanPairsFillThePairsThereAre) {
    const Compiled re("(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)(l)");
    const std::string subject = "abcdefghijkl";
    int32_t ov[30];
    EXPECT_EQ(JS_RegExpSearch(re.code, subject.c_str(), 12, 0, ov, 30), 10);
    EXPECT_EQ(ov[0], 0);
    EXPECT_EQ(ov[1], 12);
    EXPECT_EQ(ov[18], 8); // group 9
}

TEST(RegExpSearch, MatchRecordsCopyTheGroupTexts) {
    const Compiled re("(x)?(a)(b)?");
    const char* subject = "zab";
    int32_t ov[30];
    const int32_t rc = JS_RegExpSearch(re.code, subject, 3, 0, ov, 30);
    ASSERT_EQ(rc, 4);
    const JSRegExpMatch m = JS_RegExpMakeMatch(subject, ov, rc, JS_RegExpGroupCount(re.code));
    ASSERT_EQ(m.GroupCount(), 4);
    EXPECT_EQ(m.captures[0].text, "ab");
    EXPECT_EQ(m.captures[0].start, 1);
    EXPECT_TRUE(m.captures[1].has_text); // took no part, below the last group: empty text
    EXPECT_EQ(m.captures[1].text, "");
    EXPECT_EQ(m.captures[2].text, "a");
    EXPECT_EQ(m.captures[3].text, "b");

    const Compiled short_match("(a)(b)?");
    const int32_t rc2 = JS_RegExpSearch(short_match.code, "a", 1, 0, ov, 30);
    const JSRegExpMatch m2 = JS_RegExpMakeMatch("a", ov, rc2, 2);
    ASSERT_EQ(m2.GroupCount(), 3);
    EXPECT_FALSE(m2.captures[2].has_text); // after the last group that took part: no text
}

// The search loop as the script library first had it: a match call from
// every start in turn until one matches, each call on its own.
int32_t SearchEveryStart(const pcre2_code* pattern, const std::string& subject, int32_t start, int32_t* ov,
                         int32_t ov_size) {
    const int32_t pairs = ov_size / 3;
    pcre2_match_data* data = pcre2_match_data_create(uint32_t(pairs), nullptr);
    int32_t result = -1;
    for (int32_t i = start; i >= 0 && i <= int32_t(subject.size()); ++i) {
        int rc = pcre2_match(pattern, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(),
                             PCRE2_SIZE(i), 0, data, nullptr);
        if (rc == PCRE2_ERROR_NOMATCH) continue;
        if (rc < 0) break;
        if (rc == 0) rc = pairs;
        const PCRE2_SIZE* found = pcre2_get_ovector_pointer(data);
        for (int32_t k = 0; k < pairs; ++k) {
            const bool set = k < rc && found[2 * k] != PCRE2_UNSET;
            ov[2 * k] = set ? int32_t(found[2 * k]) : -1;
            ov[2 * k + 1] = set ? int32_t(found[2 * k + 1]) : -1;
        }
        result = rc;
        break;
    }
    pcre2_match_data_free(data);
    return result;
}

// The search finds what trying every start in turn finds, from every start
// of every subject, for patterns whose matches depend on where a search
// starts: anchors, look-behind, \G, backtracking verbs, empty matches, case
// and line modes.
TEST(RegExpSearch, FindsWhatTryingEveryStartInTurnFinds) {
    struct Case {
        const char* pattern;
        bool ignore_case, multiline;
    };
    const Case patterns[] = {
        {"a", false, false},          {"x", false, false},          {"(b|c)+$", false, false},
        {"^a", false, false},         {"^a", false, true},          {"a$", false, true},
        {"(?<=a)b", false, false},    {"(?<!a)b", false, false},    {"\\Ga", false, false},
        {"\\bab\\b", false, false},   {"", false, false},           {"a*", false, false},
        {"(a)|(b)", false, false},    {"A+", true, false},          {"a(*COMMIT)b", false, false},
        {"a+(*SKIP)b", false, false}, {"(*PRUNE)ab", false, false}, {"(?:ab|a(*THEN)c)d", false, false},
        {"[\\\\G]a", false, false},   {"\\\\Ga", false, false},     {"a{2}(?=c)", false, false},
    };
    const char* subjects[] = {"",      "a",    "ab",    "ba",   "acab",     "aab\nab",
                              "bcbca", "aacb", "b\\Ga", "aacd", "x aab ab", "\nab\na"};
    for (const Case& p : patterns) {
        const Compiled re(p.pattern, p.ignore_case, p.multiline);
        ASSERT_NE(re.code, nullptr) << p.pattern;
        for (const char* text : subjects) {
            const std::string subject = text;
            for (int32_t start = -1; start <= int32_t(subject.size()) + 1; ++start) {
                int32_t want[30], got[30];
                const int32_t expected = SearchEveryStart(re.code, subject, start, want, 30);
                const int32_t rc =
                    JS_RegExpSearch(re.code, subject.c_str(), int32_t(subject.size()), start, got, 30);
                ASSERT_EQ(rc, expected) << p.pattern << " on \"" << subject << "\" from " << start;
                for (int32_t k = 0; k < 2 * rc; ++k)
                    ASSERT_EQ(got[k], want[k])
                        << p.pattern << " on \"" << subject << "\" from " << start << ", " << k;
            }
        }
    }
}

// A search that finds nothing makes one match call, not one from every
// start; a pattern that backtracks over every start of a long subject ends
// within the search's one budget, as no match, with the unnamed error line.
TEST(RegExpSearch, OneMatchCallAndOneBudgetForTheWholeSearch) {
    const std::string subject(1 << 20, 'a');
    const Compiled x("x");
    int32_t ov[3];
    const uint64_t calls = g_RegExpMatchCalls.load();
    EXPECT_EQ(JS_RegExpSearch(x.code, subject.c_str(), int32_t(subject.size()), 0, ov, 3), -1);
    EXPECT_EQ(g_RegExpMatchCalls.load() - calls, 1u);

    // About 90,000 pattern items over its 301 starts, a few hundred from each.
    std::string alternating;
    for (int i = 0; i < 300; ++i)
        alternating += "bc"[i % 2];
    alternating += 'a';
    const Compiled backtracking("(b|c)+$");
    const uint64_t budget = g_RegExpSearchBudget;
    g_RegExpSearchBudget = 20000;
    ConsoleRecorder recorder;
    const int32_t rc = JS_RegExpSearch(backtracking.code, alternating.c_str(), int32_t(alternating.size()), 0,
                                       ov, 3, "gave up\n");
    g_RegExpSearchBudget = budget;
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(recorder.Debug(), "gave up\n");
}

} // namespace
