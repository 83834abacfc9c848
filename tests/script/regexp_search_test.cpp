#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/script/regexp/regexp_search.h"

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
        {"a", false, false, "bab", 4, -1, {}},  // past the end
        {"a", false, false, "bab", -1, -1, {}},
        {"(a)aa", false, false, "aaaa", 0, 2, {0, 3, 0, 1}},
        {"(x)?(a)", false, false, "a", 0, 3, {0, 1, -1, -1, 0, 1}},
        {"(a)(b)?", false, false, "a", 0, 2, {0, 1, 0, 1}},
        {"b", false, false, "\xC3\xA9" "b", 0, 1, {2, 3}},  // bytes, not characters
        {".", false, false, "\xC3\xA9", 0, 1, {0, 1}},        // one byte
        {"A", true, false, "xa", 0, 1, {1, 2}},
        {"^b", false, true, "a\nb", 0, 1, {2, 3}},
        {"^b", false, false, "a\nb", 0, -1, {}},
        {"\\Ga", false, false, "xa", 0, 1, {1, 2}},           // each later start is tried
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

} // namespace
