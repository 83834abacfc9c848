// String.prototype match, replace, search and split with texts and RegExp
// objects; positions are byte offsets.
#include "engine/script/library/standard_objects.h"
#include "tests/script/script_library_support.h"

namespace {

using scripttest::ScriptLibraryTest;

// Holds one entry per Recorder call, the call's arguments joined by commas. It is a global, so
// SetUp empties it and each test can count its own calls from index 0.
std::vector<std::string> g_calls;
// Replacement callback for the replace tests. It turns its arguments to text and joins them, so a
// match of "ab" with group "b" at offset 1 in "xaby" is stored as "ab,b,1,xaby". Its result is "X"
// whatever it gets, which makes the replaced stretch easy to spot.
void Recorder(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    std::string seen;
    for (int i = 0; i < argc; ++i) {
        RValue text;
        RValue_SetUnset(&text);
        F_JS_ToString(&text, &args[i]);
        // The characters are copied into a std::string here, before text is freed.
        seen += (i > 0 ? "," : "") + std::string(RValue_GetRefString(&text));
        RValue_Free(&text);
    }
    g_calls.push_back(seen);
    RValue_SetString(&result, "X");
}

class ScriptStringPatternTest : public ScriptLibraryTest {
  protected:
    void SetUp() override {
        ScriptLibraryTest::SetUp();
        g_calls.clear();
    }

    // new RegExp(source, flags); kept reachable by the caller's arguments.
    static RValue Re(const char* source, const char* flags = "") {
        // Both arguments must stay alive until the constructor has run; they are freed right after
        // it, and only the new object goes to the caller.
        RValue args[2] = {Str(source), Str(flags)};
        RValue re;
        RValue_SetUndefined(&re);
        JS_RegExp_Construct(re, nullptr, nullptr, 2, args);
        RValue_Free(&args[0]);
        RValue_Free(&args[1]);
        EXPECT_EQ(re.Kind(), VALUE_OBJECT) << source;
        return re;
    }

    static RValue Recorder() {
        RValue f;
        RValue_SetUnset(&f);
        // The :: is needed because this member hides the callback of the same name.
        JS_NewNativeFunction(&f, ::Recorder, nullptr, 0);
        return f;
    }

    // An Array's element count and elements joined by "|", or "null".
    static std::string Elements(const RValue& array) {
        if (array.Kind() == VALUE_NULL) return "null";
        // The kind is tested before obj is used, so a text or number ends up as "<not an array>".
        QbObjectBase* storage = array.Kind() == VALUE_OBJECT ? JS_ElementStorage(array.obj) : nullptr;
        if (storage == nullptr) return "<not an array>";
        std::string joined;
        for (int32_t i = 0; i < storage->slot_count; ++i)
            joined += (i > 0 ? "|" : "") + Text(storage->slots[i]);
        // The leading count tells an empty array, "0[]", from an array with one empty text, "1[]".
        return std::to_string(storage->slot_count) + "[" + joined + "]";
    }

    static std::string Split(const char* text, ValueList args) {
        RValue r = Method(text, "split", std::move(args));
        std::string e = Elements(r);
        RValue_Free(&r);
        return e;
    }
};

TEST_F(ScriptStringPatternTest, MatchAndSearch) {
    RValue r = Method("foo", "match", {Re("o", "g")});
    EXPECT_EQ(Elements(r), "2[o|o]");
    RValue none = Method("foo", "match", {Re("x", "g")});
    EXPECT_EQ(none.Kind(), VALUE_NULL);
    // On "baa" the pattern matches empty at 0, "aa" from 1 to 3, then empty at 3, hence three
    // elements.
    RValue empties = Method("baa", "match", {Re("a*", "g")});
    EXPECT_EQ(Elements(empties), "3[|aa|]") << "empty matches step on and the loop ends";
    RValue single = Method("xaby", "match", {Re("a(b)")});
    EXPECT_EQ(Elements(single), "2[ab|b]") << "a non-global pattern gives exec's array";
    RValue index = Get(single.obj, "index");
    EXPECT_EQ(index.real, 1);
    // The escaped dot shows that the text is read as a pattern: it matches the "." itself, whereas
    // a bare dot would match "a" first.
    RValue from_text = Method("a.c", "match", {Str("\\.")});
    EXPECT_EQ(Elements(from_text), "1[.]") << "a text becomes a RegExp";

    RValue b = Re("b");
    EXPECT_EQ(MethodNumber("abc", "search", {b}), 1);
    RValue last_index = Get(b.obj, "lastIndex");
    EXPECT_EQ(last_index.real, 0) << "search leaves lastIndex alone";
    EXPECT_EQ(MethodNumber("abc", "search", {Re("x")}), -1);
    // The literal is split because "b" is a hex digit and would otherwise be read as part of the
    // \xA4 escape. The two bytes before "b" put it at offset 2.
    EXPECT_EQ(MethodNumber("\xC3\xA4"
                           "b",
                           "search", {Re("b")}),
              2)
        << "byte offsets";
    for (RValue* v : {&r, &none, &empties, &single, &index, &from_text, &b, &last_index})
        RValue_Free(v);
}

TEST_F(ScriptStringPatternTest, ReplaceWithText) {
    // With a text as search value only the first "a" changes. "$&" inserts the match, "$$" a
    // single dollar and "$'" the rest after the match, here "aa". "$1" stays as written since a
    // text has no groups, and so does a dollar at the end.
    struct Case {
        const char* replacement;
        const char* expected;
    } cases[] = {{"b", "baa"},   {"[$&]", "[a]aa"}, {"$$", "$aa"},
                 {"$1", "$1aa"}, {"x$", "x$aa"},    {"<$'>", "<aa>aa"}};
    for (const Case& c : cases)
        EXPECT_EQ(MethodText("aaa", "replace", {Str("a"), Str(c.replacement)}), c.expected) << c.replacement;
    EXPECT_EQ(MethodText("xay", "replace", {Str("a"), Str("<$`>")}), "x<x>y");
    EXPECT_EQ(MethodText("abc", "replace", {Str(""), Recorder()}), "Xabc") << "nothing cut";
    // Must be an ASSERT: with no recorded call, reading g_calls[0] below would be out of range.
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0], ",0,abc") << "search text, byte position, subject";
    EXPECT_EQ(MethodText("\xC3\xA4z", "replace", {Str("z"), Recorder()}), "\xC3\xA4X");
    EXPECT_EQ(g_calls[1], "z,2,\xC3\xA4z");
    EXPECT_EQ(MethodText("abc", "replace", {Str("q"), Str("r")}), "abc");
}

TEST_F(ScriptStringPatternTest, ReplaceWithRegExp) {
    EXPECT_EQ(MethodText("aaa", "replace", {Re("a", "g"), Str("b")}), "bbb");
    // Without the "g" flag only the first "ab" is swapped to "ba"; the second follows unchanged.
    EXPECT_EQ(MethodText("abab", "replace", {Re("(a)(b)"), Str("$2$1")}), "baab");
    EXPECT_EQ(MethodText("bc", "replace", {Re("a*", "g"), Str("-")}), "-b-c-")
        << "empty matches at 0, 1 and 2";
    EXPECT_EQ(MethodText("xaby", "replace", {Re("a(b)"), Recorder()}), "xXy");
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0], "ab,b,1,xaby") << "groups, start offset, subject";

    // Longer than the 100 replacements expected below, so the last 50 letters show where replacing
    // stops.
    std::string many(150, 'a');
    const std::string replaced = MethodText(many.c_str(), "replace", {Re("a", "g"), Str("b")});
    EXPECT_EQ(replaced, std::string(100, 'b') + std::string(50, 'a')) << "the first 100 matches are replaced";
}

TEST_F(ScriptStringPatternTest, SplitOnTextsAndPatterns) {
    EXPECT_EQ(Split("a,b,c", {Str(",")}), "3[a|b|c]");
    EXPECT_EQ(Split("a,b,c", {Str(","), RValue(2.0)}), "2[a|b]");
    EXPECT_EQ(Split("a,b,c", {Str(","), RValue(0.0)}), "0[]");
    EXPECT_EQ(Split("a,b,c", {Str(","), RValue::Undefined()}), "3[a|b|c]");
    EXPECT_EQ(Split("a,b,c", {Str(","), RValue(4294967295.0)}), "3[a|b|c]") << "2^31 and above never stop";
    EXPECT_EQ(Split("a,b,c", {}), "1[a,b,c]");
    EXPECT_EQ(Split("", {Str(",")}), "1[]") << "one empty element";
    EXPECT_EQ(Split("", {Str("")}), "0[]");
    EXPECT_EQ(Split("ab", {Str("")}), "2[a|b]");
    EXPECT_EQ(Split("\xC3\xA4", {Str("")}), "2[\xC3|\xA4]") << "bytes, not characters";
    // Captured groups are put between the pieces; without the parentheses, as in the next check,
    // the digits vanish.
    EXPECT_EQ(Split("a1b2c", {Re("(\\d)")}), "5[a|1|b|2|c]");
    EXPECT_EQ(Split("a1b2c", {Re("\\d")}), "3[a|b|c]");
    // The limit counts captured groups too, so it is used up by "a" and "1".
    EXPECT_EQ(Split("a1b2c", {Re("(\\d)"), RValue(2.0)}), "2[a|1]");
    EXPECT_EQ(Split("", {Re("x")}), "1[]");
    // The empty match splits between the letters but adds no empty element at either end.
    EXPECT_EQ(Split("ab", {Re("x*")}), "2[a|b]");
}

} // namespace
