/*
 * Implements match, search, replace and split for script strings. Each method converts the this
 * object to text and then takes either a RegExp or a plain text path. match runs through the
 * RegExp's own exec and its lastIndex, while search and split apply the compiled pattern directly.
 * Offsets within the text are byte offsets into UTF-8. match and split collect their pieces in a
 * list that MakeArray turns into the script array. Where a helper reports a pending exception, the
 * method returns without setting a result.
 */
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/object/object_base.h"
#include "engine/core/value/owned_value.h"
#include "engine/ds/utf8.h"
#include "engine/script/builtins/compiler_support.h"
#include "engine/script/call/js_call.h"
#include "engine/script/convert/js_convert.h"
#include "engine/script/exception/js_exception.h"
#include "engine/script/library/global_string_date.h"
#include "engine/script/library/standard_objects.h"
#include "engine/script/object/js_object.h"
#include "engine/script/regexp/regexp_match.h"
#include "engine/script/regexp/regexp_search.h"
#include "engine/script/text/utf16_string.h"

namespace {

// Number of ints in the offset vector. Record counts one pair for every three of them, so 100 ints
// give at most 33 pairs.
constexpr int32_t kMatchVector = 100;
// A smaller vector is enough for search, which reads just the start of the whole match.
constexpr int32_t kSearchVector = 30;
// A global replacement records at most this many matches; the ones found after that are not added
// to the list.
constexpr int32_t kMaxReplaceRecords = 100;

// ToString of value into out; false after throwing (TypeError "NoMessage"
// for a failed conversion) or with an exception already pending.
bool ToText(const RValue* value, OwnedValue* out) {
    const int32_t code = F_JS_ToString(&out->Value(), value);
    // Code 1 comes without an exception, so it is thrown here. Callers can then treat false as "an
    // exception is pending" and simply return.
    if (code == 1) JS_ThrowTypeError("NoMessage");
    return code == 0;
}

// S: the this object as text.
bool ThisText(CInstance* self, OwnedValue* s) {
    QbObjectBase* object = JS_SelfObject(self);
    const RValue value = object != nullptr ? RValue::Object(object) : RValue::Undefined();
    return ToText(&value, s);
}

bool IsRegExp(const RValue* v) {
    // The kind is tested first because obj is meaningful only for an object value.
    return v->Kind() == VALUE_OBJECT && JS_ClassIs(v->obj, "RegExp");
}

// The pattern argument as a RegExp object: itself, or new RegExp(argument)
// (undefined when missing). Null after the constructor threw.
QbObjectBase* PatternArgument(int argc, RValue* args, OwnedValue* made) {
    // A RegExp passed by the script is used as it is, so its flags and lastIndex are the script's
    // own. Otherwise the new object is held by made, which has to outlive the returned pointer.
    if (argc >= 1 && IsRegExp(&args[0])) return args[0].obj;
    OwnedValue argument = OwnedValue::CopyOf(*JS_ArgumentOrUndefined(argc, args, 0));
    JS_RegExp_Construct(made->Value(), nullptr, nullptr, 1, &argument.Value());
    return made->Value().Kind() == VALUE_OBJECT && !g_JSException.pending ? made->Value().obj : nullptr;
}

bool GetBool(QbObjectBase* object, const char* name) {
    OwnedValue v;
    JS_Get(object, &v.Value(), name);
    return JS_ToBoolean(&v.Value());
}

void PutNumber(QbObjectBase* object, const char* name, double value, bool throw_on_fail) {
    const RValue v(value);
    JS_Put(object, &v, name, throw_on_fail);
}

const pcre2_code* PatternOf(QbObjectBase* regexp) {
    return static_cast<const pcre2_code*>(regexp->pattern);
}

// The elements as a new Array (attributes 7); the list is emptied.
void MakeArray(RValue& result, std::vector<OwnedValue>* elements) {
    const auto n = static_cast<int32_t>(elements->size());
    // Whatever the result held before is released first. The list keeps its elements until the
    // array has been made and is cleared after that.
    RValue_Free(&result);
    RValue_SetUnset(&result);
    JS_NewArrayObject(&result, n, OwnedValue_Array(*elements), n);
    elements->clear();
}

void PushBytes(std::vector<OwnedValue>* elements, const char* s, int32_t from, int32_t to) {
    // The piece is copied so that it ends in a zero, as the string constructor takes C text. A
    // range that runs backwards yields an empty string.
    const std::string bytes(s + from, static_cast<size_t>(std::max(to - from, 0)));
    elements->push_back(OwnedValue::String(bytes.c_str()));
}

// rx.exec(S) through the RegExp's own "exec"; the call's code.
int32_t Exec(QbObjectBase* rx, const RValue* s, RValue* result) {
    OwnedValue exec;
    // "exec" is looked up anew for each call, so a replacement set by a script takes effect.
    JS_Get(rx, &exec.Value(), "exec");
    const int32_t code = JS_CallIfFunction(rx, result, &exec.Value(), 1, s);
    // Code 1 is folded into 2, which leaves callers a single failure value to test.
    return code == 1 ? 2 : code;
}

// The records of a match: rc filled pairs, or every pair of the vector when
// the groups did not all fit.
JSRegExpMatch Record(const char* s, const int32_t* ov, int32_t rc) {
    // A count of 0 is how PCRE reports a vector too small for all groups, and 100 / 3 = 33 pairs
    // are then taken. The last argument leaves out the whole match: rc = 3 means three pairs and
    // two groups.
    const int32_t filled = rc > 0 ? rc : kMatchVector / 3;
    return JS_RegExpMakeMatch(s, ov, filled, filled - 1);
}

// The text-search replacement template expanded for a match of t at pos.
void ExpandTextTemplate(TextBuilder* out, const char* r, const char* s, int32_t pos, int32_t end,
                        const char* t) {
    // Copies byte by byte until a "$" that has a character after it; a "$" at the very end is
    // literal. Replacing "b" in "abc" with "[$`|$&|$']" has pos 1 and end 2 and gives "[a|b|c]".
    for (const char* p = r; *p != '\0';) {
        if (*p != '$' || p[1] == '\0') {
            TextBuilder_AppendBytes(out, p, 1);
            ++p;
            continue;
        }
        const char c = p[1];
        p += 2;
        if (c == '$')
            TextBuilder_Append(out, "$");
        else if (c == '&')
            TextBuilder_Append(out, t);
        else if (c == '\'')
            TextBuilder_Append(out, s + end);
        else if (c == '`')
            TextBuilder_AppendBytes(out, s, pos);
        else {
            // A text search has no groups, so "$1" and other unknown pairs are copied as they
            // stand. If c begins a multi-byte character, its remaining bytes follow through the
            // plain branch.
            const char pair[2] = {'$', c};
            TextBuilder_AppendBytes(out, pair, 2);
        }
    }
}

void RegExpReplace(RValue& result, QbObjectBase* rx, const RValue* s_value, const RValue* replace_value) {
    // Converting the replacement or calling a replacement function can run script code, so rx is
    // rooted for the whole operation.
    RootStackScope keep(g_GCEnabled ? rx : nullptr);
    const bool global = GetBool(rx, "global");
    const bool is_function = JS_IsCallable(replace_value);
    OwnedValue tpl;
    // The template is converted once, ahead of any matching, so a failed conversion leaves
    // lastIndex alone.
    if (!is_function && !ToText(replace_value, &tpl)) return;
    const char* s = RValue_GetRefString(s_value);
    const auto length = static_cast<int32_t>(std::strlen(s));
    int32_t ov[kMatchVector];
    int32_t rc = 0;
    std::vector<JSRegExpMatch> records;
    // Matches are gathered completely before anything is replaced, so a replacement function runs
    // after the last search. Without the global flag there is one search, from offset 0.
    if (!global) {
        if (JS_RegExpExecAt(rx, s, length, ov, kMatchVector, &rc, 0) >= 0)
            records.push_back(Record(s, ov, rc));
    } else {
        PutNumber(rx, "lastIndex", 0, false);
        int32_t start = 0, previous = 0;
        for (;;) {
            int32_t e = JS_RegExpExecAt(rx, s, length, ov, kMatchVector, &rc, start);
            if (e < 0) break;
            if (static_cast<int32_t>(records.size()) < kMaxReplaceRecords)
                records.push_back(Record(s, ov, rc));
            if (e == previous) ++e;
            previous = e;
            start = e;
        }
    }
    // Without a match the text is returned as it is, and a replacement function is not called.
    if (records.empty()) {
        RValue_SetString(&result, s);
        return;
    }
    TextBuilder out;
    JS_RegExpExpandReplacement(&out, is_function, is_function ? replace_value : &tpl.Value(), s_value, 0,
                               records.data(), static_cast<int32_t>(records.size()));
    RValue_SetString(&result, TextBuilder_Text(&out));
    TextBuilder_Free(&out);
}

void RegExpSplit(std::vector<OwnedValue>* a, QbObjectBase* rx, const char* s, int32_t limit, int32_t length) {
    const pcre2_code* pattern = PatternOf(rx);
    int32_t ov[kMatchVector];
    if (length == 0) {
        // An empty text gives one empty piece, unless the pattern matches empty text; then the
        // list stays empty.
        if (JS_RegExpSearch(pattern, s, 0, 0, ov, kMatchVector) < 0) PushBytes(a, s, 0, 0);
        return;
    }
    // A limit of -1 stands for no limit, as a list size is never negative. The test follows every
    // push inside the loop, so the list cannot grow past the limit.
    const auto reached = [&] { return static_cast<int32_t>(a->size()) == limit; };
    // p is where the current piece begins and q is where the next search begins; q runs ahead of p
    // while empty matches are being skipped.
    int32_t p = 0, q = 0;
    while (q != length) {
        const int32_t rc = JS_RegExpSearch(pattern, s, length, q, ov, kMatchVector);
        // A search from q covers every later start: nothing found ends the
        // splitting as stepping on through every position would.
        if (rc < 0) break;
        const int32_t b = ov[0], e = ov[1];
        // An empty match at the start of a piece would cut off nothing, so only q advances. An
        // empty pattern on "ab" is skipped at 0, cuts "a" at 1, is skipped again there, and leaves
        // "b" for the end.
        if (rc < 1 || e == p) {
            ++q;
            continue;
        }
        PushBytes(a, s, p, b);
        if (reached()) return;
        p = e;
        q = e;
        const JSRegExpMatch match = Record(s, ov, rc);
        // Captured groups are placed between the pieces and count towards the limit, so "a1b"
        // split by /(\d)/ gives "a", "1", "b". A group that took no part adds an empty string.
        for (int32_t k = 1; k < rc; ++k) {
            const JSRegExpCapture& c = match.captures[static_cast<size_t>(k)];
            a->push_back(OwnedValue::String(c.has_text ? c.text.c_str() : ""));
            if (reached()) return;
        }
    }
    // What follows the last separator is added even when it is empty.
    PushBytes(a, s, p, length);
}

} // namespace

// Returns the offset just behind the separator if it stands at q, else -1. The length test comes
// first and keeps memcmp inside s. For "a,b" with "," at q = 1 the answer is 2; an empty separator
// matches everywhere and returns q.
int32_t JS_SplitMatch(const char* s, int32_t s_length, int32_t q, const char* r, int32_t r_length) {
    if (q + r_length > s_length || std::memcmp(s + q, r, static_cast<size_t>(r_length)) != 0) return -1;
    return q + r_length;
}

void JS_String_match(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    OwnedValue s, made;
    if (!ThisText(self, &s)) return;
    QbObjectBase* rx = PatternArgument(argc, args, &made);
    if (rx == nullptr) return;
    // made already holds a RegExp created here, but one passed by the script is rooted too, since
    // exec may run script code that drops it.
    RootStackScope keep(g_GCEnabled ? rx : nullptr);
    if (!GetBool(rx, "global")) {
        // Without the global flag the result is whatever exec returns, groups included.
        Exec(rx, &s.Value(), &result);
        return;
    }
    // Each exec call continues from lastIndex, so it has to be reset or the matches would begin
    // where an earlier use stopped.
    PutNumber(rx, "lastIndex", 0, false);
    std::vector<OwnedValue> elements;
    double previous = 0;
    for (;;) {
        OwnedValue r;
        // On failure the list releases its elements by itself and the result stays as it was.
        if (Exec(rx, &s.Value(), &r.Value()) == 2) return;
        if (r.Value().Kind() != VALUE_OBJECT || r.Value().obj == nullptr) break;
        OwnedValue last_index;
        JS_Get(rx, &last_index.Value(), "lastIndex");
        OwnedValue i32;
        F_JS_ToInt32(&i32.Value(), &last_index.Value());
        const double i = i32.Value().Kind() == VALUE_REAL ? i32.Value().real : 0;
        // An unchanged lastIndex means that the match was empty. Moving it forward by one is what
        // lets the loop finish, so here a failed store throws instead of being ignored.
        if (i == previous) {
            PutNumber(rx, "lastIndex", i + 1, true);
            previous = i + 1;
        } else {
            previous = i;
        }
        OwnedValue element = OwnedValue::Unset();
        // Element "0" of an exec result is the whole match; groups are not collected in global
        // mode.
        JS_Get(r.Value().obj, &element.Value(), "0");
        elements.push_back(std::move(element));
    }
    // No match at all gives null and not an empty array.
    if (elements.empty()) {
        RValue_Free(&result);
        result = RValue::Null();
        return;
    }
    MakeArray(result, &elements);
}

void JS_String_search(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    OwnedValue s, made;
    if (!ThisText(self, &s)) return;
    QbObjectBase* rx = PatternArgument(argc, args, &made);
    if (rx == nullptr) {
        // If no RegExp could be made and nothing is pending, the answer is "not found"; a pending
        // exception leaves the result alone.
        if (!g_JSException.pending) RValue_SetReal(&result, -1);
        return;
    }
    int32_t ov[kSearchVector];
    const char* text = JS_HeldText(s);
    // The search works on the compiled pattern from offset 0, so the RegExp's lastIndex is neither
    // used nor changed.
    const int32_t rc = JS_RegExpSearch(PatternOf(rx), text, static_cast<int32_t>(std::strlen(text)), 0, ov,
                                       kSearchVector, "unknown error\n");
    RValue_SetReal(&result, rc < 0 ? -1 : ov[0]);
}

void JS_String_replace(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    OwnedValue s;
    if (!ThisText(self, &s)) return;
    const RValue* search_value = JS_ArgumentOrUndefined(argc, args, 0);
    const RValue* replace_value = JS_ArgumentOrUndefined(argc, args, 1);
    if (IsRegExp(search_value)) {
        RegExpReplace(result, search_value->obj, &s.Value(), replace_value);
        return;
    }
    OwnedValue t;
    // The search value is converted before the replacement, and this order is visible to scripts
    // whose objects convert themselves.
    if (!ToText(search_value, &t)) return;
    const char* text = JS_HeldText(s);
    const char* found = Utf8_Find(text, JS_HeldText(t));
    // The replacement is neither converted nor called when the text is not found.
    if (found == nullptr) {
        RValue_SetString(&result, text);
        return;
    }
    const auto length = static_cast<int32_t>(std::strlen(text));
    // Only the first occurrence is replaced. For "b" in "abc" pos is 1 and end is 2: the builder
    // takes "a", then the replacement, then "c".
    const auto pos = static_cast<int32_t>(found - text);
    const int32_t end = std::min(pos + static_cast<int32_t>(std::strlen(JS_HeldText(t))), length);
    TextBuilder out;
    TextBuilder_AppendBytes(&out, text, pos);
    if (JS_IsCallable(replace_value)) {
        // The function receives the matched text, its offset and the whole of S. The copies are
        // released by hand after the call, because RValue does not release what it holds.
        RValue call_args[3];
        RValue_CopyRaw(&call_args[0], t.Value());
        call_args[1] = RValue(static_cast<double>(pos));
        RValue_CopyRaw(&call_args[2], s.Value());
        OwnedValue replacement;
        JS_Call(g_GlobalObject, &replacement.Value(), replace_value->obj, 3, call_args);
        for (RValue& a : call_args)
            RValue_Free(&a);
        RValue_AppendTextStrict(&out, &replacement.Value());
    } else {
        OwnedValue r;
        if (!ToText(replace_value, &r)) {
            // The builder is freed by hand on this early return too, or its buffer would leak.
            TextBuilder_Free(&out);
            return;
        }
        ExpandTextTemplate(&out, JS_HeldText(r), text, pos, end, JS_HeldText(t));
    }
    TextBuilder_Append(&out, text + end);
    RValue_SetString(&result, TextBuilder_Text(&out));
    TextBuilder_Free(&out);
}

void JS_String_split(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    OwnedValue s;
    if (!ThisText(self, &s)) return;
    std::vector<OwnedValue> a;
    int32_t limit = -1; // none: a count never reaches it
    if (argc >= 2 && args[1].Kind() != VALUE_UNDEFINED) {
        OwnedValue n;
        // The unsigned limit is stored as a signed number. 4294967295 becomes -1, the same as no
        // limit, and other values from 2^31 upwards turn negative and are likewise never reached.
        if (JS_ToUint32(&n.Value(), &args[1]) == 2) return;
        limit =
            static_cast<int32_t>(static_cast<uint32_t>(n.Value().Kind() == VALUE_REAL ? n.Value().real : 0));
    }
    const char* text = JS_HeldText(s);
    const auto length = static_cast<int32_t>(std::strlen(text));
    const RValue* separator = JS_ArgumentOrUndefined(argc, args, 0);
    if (argc < 1 || separator->Kind() == VALUE_UNDEFINED) {
        PushBytes(&a, text, 0, length);
        MakeArray(result, &a);
        return;
    }
    OwnedValue r;
    const bool pattern = IsRegExp(separator);
    // The separator is converted before the limit of 0 is handled, so an exception from its
    // conversion still reaches the script.
    if (!pattern && !ToText(separator, &r)) return;
    if (limit == 0) {
        MakeArray(result, &a);
        return;
    }
    if (pattern) {
        RegExpSplit(&a, separator->obj, text, limit, length);
        MakeArray(result, &a);
        return;
    }
    const char* sep = JS_HeldText(r);
    const auto sep_length = static_cast<int32_t>(std::strlen(sep));
    if (length == 0) {
        // Splitting an empty text gives one empty piece, except with an empty separator, which
        // matches it and gives an empty array.
        if (JS_SplitMatch(text, 0, 0, sep, sep_length) < 0) PushBytes(&a, text, 0, 0);
        MakeArray(result, &a);
        return;
    }
    int32_t p = 0, q = 0;
    while (q != length) {
        const int32_t e = JS_SplitMatch(text, length, q, sep, sep_length);
        // e equals p just when an empty separator matches at the start of a piece; stepping on
        // keeps that from producing an empty piece. "ab" split by "" therefore gives "a" and "b".
        if (e < 0 || e == p) {
            ++q;
            continue;
        }
        PushBytes(&a, text, p, q);
        // Once the limit is reached the rest of the text is dropped and not joined to the last
        // piece.
        if (static_cast<int32_t>(a.size()) == limit) {
            MakeArray(result, &a);
            return;
        }
        p = e;
        q = p;
    }
    // The tail is added even when it is empty: "a," split by "," has p = 2 = length here and gives
    // "a" and "".
    PushBytes(&a, text, p, length);
    MakeArray(result, &a);
}
