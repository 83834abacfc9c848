/*
 * Tests RegExp objects through script calls and the search and replacement functions beneath them
 * directly. The fixture builds an object from pattern and flags, then reads members and exec
 * results back as numbers and strings that are easy to compare. The replacement tests compile a
 * pattern, collect matches in a search loop and expand them over the subject, once with a template
 * and once with a function. Compiled patterns, text builders and script values are freed by hand.
 */
#include <string>
#include <vector>

#include "engine/core/value/value_text.h"
#include "engine/script/builtins/compiler_support.h"
#include "engine/script/regexp/regexp_match.h"
#include "tests/script/script_library_test_support.h"

namespace {

class RegExpObjectTest : public ScriptLibraryTest {
  protected:
    // new RegExp(args...); thrown_ holds a thrown error.
    RValue Make(ValueList args) {
        RValue constructor = Global("RegExp");
        RValue result = Invoke(g_GlobalObject, constructor, std::move(args));
        // The constructor is released after the call; the result belongs to the caller, who frees
        // it even when construction threw.
        RValue_Free(&constructor);
        return result;
    }
    double Number(const RValue& object, const char* name) {
        RValue v = Get(object, name);
        // RValue_GetReal reads a boolean as 0 or 1, so flags such as global can be compared like
        // numbers.
        const double d = RValue_GetReal(&v);
        RValue_Free(&v);
        return d;
    }
    std::string TextOf(const RValue& object, const char* name) {
        RValue v = Get(object, name);
        std::string t = Text(v);
        RValue_Free(&v);
        return t;
    }
    // The elements of an exec result: texts, "<undefined>" for undefined.
    std::vector<std::string> Elements(const RValue& array) {
        std::vector<std::string> out;
        // The length is read as a script would read it, through the property, and sets how many
        // slots are visited.
        const int n = static_cast<int>(Number(array, "length"));
        for (int i = 0; i < n; ++i) {
            RValue e;
            RValue_SetUnset(&e);
            const RValue key = RValue::Real(i);
            JS_ArrayGet(array.obj, &key, &e);
            // Keeps an undefined group apart from one that holds an empty string, a difference the
            // exec tests depend on.
            out.push_back(e.Kind() == VALUE_STRING ? Text(e) : "<undefined>");
            RValue_Free(&e);
        }
        return out;
    }
};

TEST_F(RegExpObjectTest, ConstructionFlagsAndText) {
    RValue re = Make({Str("a+"), Str("gi")});
    ASSERT_EQ(thrown_, "");
    EXPECT_EQ(TextOf(re, "source"), "a+");
    EXPECT_EQ(Number(re, "global"), 1);
    EXPECT_EQ(Number(re, "ignoreCase"), 1);
    EXPECT_EQ(Number(re, "multiline"), 0);
    EXPECT_EQ(Number(re, "lastIndex"), 0);
    RValue text = Call(re, "toString", {});
    EXPECT_EQ(Text(text), "/a+/gi");
    RValue_Free(&text);

    // A RegExp given as the pattern passes on both its source and its flags. Flags of its own
    // beside it are refused, as the next construction shows.
    RValue copy = Make({re});
    RValue copy_text = Call(copy, "toString", {});
    EXPECT_EQ(Text(copy_text), "/a+/gi");
    RValue refused = Make({re, Str("g")});
    EXPECT_EQ(thrown_, "TypeError: flags is not undefined at RegExp construction");
    // "gg" repeats a flag and "q" is not one; both get the same message.
    for (const char* flags : {"gg", "q"}) {
        RValue bad = Make({Str("x"), Str(flags)});
        EXPECT_EQ(thrown_, "SyntaxError: malformed flags in RegExp") << flags;
        RValue_Free(&bad);
    }
    RValue broken = Make({Str("(")});
    // Just the prefix and the presence of some text after it are checked, so the wording may vary.
    EXPECT_EQ(thrown_.rfind("SyntaxError: ", 0), 0u);
    EXPECT_GT(thrown_.size(), std::string("SyntaxError: ").size());
    for (RValue* v : {&re, &copy, &copy_text, &refused, &broken})
        RValue_Free(v);
}

TEST_F(RegExpObjectTest, ExecKeepsLastIndex) {
    RValue re = Make({Str("a"), Str("g")});
    // The match at 1 ends at 2, which becomes lastIndex. The second call starts there, finds just
    // the last "b", returns null and sets lastIndex back to 0.
    RValue first = Call(re, "exec", {Str("bab")});
    EXPECT_EQ(Elements(first), std::vector<std::string>({"a"}));
    EXPECT_EQ(Number(first, "index"), 1);
    EXPECT_EQ(TextOf(first, "input"), "bab");
    EXPECT_EQ(Number(re, "lastIndex"), 2);
    RValue second = Call(re, "exec", {Str("bab")});
    EXPECT_EQ(second.Kind(), VALUE_NULL);
    EXPECT_EQ(Number(re, "lastIndex"), 0);

    // PCRE2 counts groups up to the highest one that took part. A group missing at the end, (b)?,
    // lies past that count and reads as undefined; one skipped ahead of a matched group, (x)?,
    // lies within it and reads as an empty string.
    RValue groups = Make({Str("(a)(b)?")});
    RValue g = Call(groups, "exec", {Str("a")});
    EXPECT_EQ(Elements(g), std::vector<std::string>({"a", "a", "<undefined>"}));
    RValue skipped = Make({Str("(x)?(a)")});
    RValue s = Call(skipped, "exec", {Str("a")});
    EXPECT_EQ(Elements(s), std::vector<std::string>({"a", "", "a"}));

    // The match covers two characters though its group holds one, so lastIndex must be 2, the end
    // of the whole match. One "a" is then left, too few for the pattern.
    RValue whole = Make({Str("(a)a"), Str("g")});
    RValue w = Call(whole, "exec", {Str("aaa")});
    EXPECT_EQ(Number(whole, "lastIndex"), 2);
    RValue w2 = Call(whole, "exec", {Str("aaa")});
    EXPECT_EQ(w2.Kind(), VALUE_NULL);

    // Not global: lastIndex is written but the next search starts at 0.
    RValue plain = Make({Str("a")});
    RValue p1 = Call(plain, "exec", {Str("a")});
    EXPECT_EQ(Number(plain, "lastIndex"), 1);
    RValue p2 = Call(plain, "exec", {Str("a")});
    EXPECT_EQ(Elements(p2), std::vector<std::string>({"a"}));

    // index counts bytes: the accented letter takes two in UTF-8, so "b" is at 2, not 1. The
    // literal is split because b is a hexadecimal digit and would otherwise extend the escape
    // before it.
    RValue bytes = Make({Str("b")});
    RValue b = Call(bytes, "exec",
                    {Str("\xC3\xA9"
                         "b")});
    EXPECT_EQ(Number(b, "index"), 2);

    for (RValue* v :
         {&re, &first, &second, &groups, &g, &skipped, &s, &whole, &w, &w2, &plain, &p1, &p2, &bytes, &b})
        RValue_Free(v);
}

TEST_F(RegExpObjectTest, TestLeavesLastIndex) {
    RValue re = Make({Str("a"), Str("g")});
    // The match ends at 1, yet lastIndex stays 0 despite the global flag; exec would have written
    // 1.
    RValue t = Call(re, "test", {Str("a")});
    EXPECT_EQ(t.Kind(), VALUE_BOOL);
    EXPECT_EQ(t.real, 1);
    EXPECT_EQ(Number(re, "lastIndex"), 0);
    const RValue five = RValue::Real(5);
    // The search starts from lastIndex, and 5 lies beyond the single character, so test fails. It
    // does not reset lastIndex on failure as exec does.
    JS_Put(re.obj, &five, "lastIndex", false);
    RValue f = Call(re, "test", {Str("a")});
    EXPECT_EQ(f.real, 0);
    EXPECT_EQ(Number(re, "lastIndex"), 5);
    // exec on something that is not a RegExp.
    RValue exec = Get(re, "exec");
    RValue result = Invoke(g_JSWellKnown.object_prototype, exec, {});
    EXPECT_EQ(thrown_, "TypeError: NoMessage");
    for (RValue* v : {&re, &t, &f, &exec, &result})
        RValue_Free(v);
}

// The replacement text of matches found by the search loop.
std::string Expand(const char* pattern, const char* subject, const char* replacement, bool all) {
    std::string error;
    pcre2_code* code = JS_RegExpCompile(pattern, false, false, &error);
    std::vector<JSRegExpMatch> matches;
    // Offsets come in start and end pairs, the whole match first. The 12-group pattern below fills
    // 13 pairs, or 26 entries.
    int32_t ov[100];
    const int32_t length = static_cast<int32_t>(std::string(subject).size());
    for (int32_t at = 0;;) {
        const int32_t rc = JS_RegExpSearch(code, subject, length, at, ov, 100);
        if (rc < 0) break;
        matches.push_back(JS_RegExpMakeMatch(subject, ov, rc, JS_RegExpGroupCount(code)));
        // An empty match would leave the position unchanged and the loop would not end, so the
        // search then resumes one past it: a match from 3 to 3 continues at 4.
        at = ov[1] > ov[0] ? ov[1] : ov[1] + 1;
        if (!all) break;
    }
    RValue s, r;
    RValue_SetNewString(&s, subject);
    RValue_SetNewString(&r, replacement);
    TextBuilder out;
    JS_RegExpExpandReplacement(&out, false, &r, &s, 0, matches.data(), static_cast<int32_t>(matches.size()));
    // Copied before the builder that holds the text is freed.
    std::string text = TextBuilder_Text(&out);
    TextBuilder_Free(&out);
    RValue_Free(&s);
    RValue_Free(&r);
    JS_RegExpFreePattern(code, nullptr);
    return text;
}

TEST_F(RegExpObjectTest, ReplacementTemplates) {
    struct Case {
        const char* pattern;
        const char* subject;
        const char* replacement;
        bool all;
        const char* text;
    };
    // A two-digit reference counts when that group exists: $11 is "k" with twelve groups, but with
    // two it is $1 followed by a literal 1. A single digit past the last group gives nothing, and
    // a $ before other text stays. The $` and $' row puts the text before and after the match
    // inside the brackets: "a", then "[a|c]", then "c".
    const Case cases[] = {
        {"(a)b", "xaby", "$1-$&", false, "xa-aby"},
        {"(a)(b)", "ab", "$5", false, ""},
        {"(a)(b)", "ab", "$x", false, "$x"},
        {"(a)(b)", "ab", "$$", false, "$"},
        {"(a)(b)", "ab", "$", false, "$"},
        {"b", "abc", "[$`|$']", false, "a[a|c]c"},
        {"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)(l)", "abcdefghijkl", "$11", false, "k"},
        {"(a)(b)", "ab", "$11", false, "a1"},
        {"o", "foo boo", "0", true, "f00 b00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Expand(c.pattern, c.subject, c.replacement, c.all), c.text)
            << c.pattern << " " << c.replacement;
}

// A replacement function made of a native entry: the group count it saw
// and the match start, as text.
void Replacer(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // The arguments are the match, its groups, the start and the subject, so the start is second
    // from the end however many groups there are. A first argument without a string counts as
    // empty text.
    const std::string text = std::to_string(argc) + "@" +
                             std::to_string(static_cast<int>(args[argc - 2].real)) + ":" +
                             (RValue_GetRefString(&args[0]) ? RValue_GetRefString(&args[0]) : "");
    RValue_SetString(&result, text.c_str());
}

TEST_F(RegExpObjectTest, ReplacementFunction) {
    RValue function;
    RValue_SetUnset(&function);
    JS_NewNativeFunction(&function, Replacer, nullptr, 0);
    std::string error;
    pcre2_code* code = JS_RegExpCompile("(o)", false, false, &error);
    const char* subject = "xoyoz";
    std::vector<JSRegExpMatch> matches;
    int32_t ov[30];
    // Going on from ov[1] is enough here because (o) always takes one character. The fixed count
    // of 2 stands for the whole match and its single group.
    for (int32_t at = 0; JS_RegExpSearch(code, subject, 5, at, ov, 30) > 0; at = ov[1])
        matches.push_back(JS_RegExpMakeMatch(subject, ov, 2, 1));
    RValue s;
    RValue_SetNewString(&s, subject);
    TextBuilder out;
    // The true selects the function, where the template tests pass false, and the final 2 is the
    // number of matches in "xoyoz", at 1 and 3. Text between the matches is copied through
    // unchanged.
    JS_RegExpExpandReplacement(&out, true, &function, &s, 0, matches.data(), 2);
    EXPECT_STREQ(TextBuilder_Text(&out), "x4@1:oy4@3:oz"); // two groups, start, subject
    TextBuilder_Free(&out);
    RValue_Free(&s);
    RValue_Free(&function);
    JS_RegExpFreePattern(code, nullptr);
}

} // namespace
