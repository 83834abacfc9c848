/*
 * Runs a single regexp match attempt with its "lastIndex" update, and turns finished match records
 * into replacement text. JS_RegExpExecAt leaves the matching to JS_RegExpSearch and reads the end
 * of the whole match from the pairs it fills. JS_RegExpExpandReplacement works on records already
 * made: it alternates replacement text with the stretches of subject between matches, so the
 * matches must come in ascending order. Offsets count bytes of the subject throughout.
 */
#include "engine/script/regexp/regexp_match.h"
#include "engine/core/value/owned_value.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/script/call/js_call.h"
#include "engine/script/object/js_object.h"
#include "engine/script/text/utf16_string.h"

namespace {

void PutLastIndex(QbObjectBase* regexp, double value, bool throw_on_fail) {
    const RValue v = RValue::Real(value);
    JS_Put(regexp, &v, "lastIndex", throw_on_fail);
}

// Bytes [from, to) of the subject, cut to its length; nothing when empty.
void CopyRange(TextBuilder* out, const char* s, int32_t length, int32_t from, int32_t to) {
    // Both ends are cut separately, so for a length of 5 the range 3 to 9 copies bytes 3 and 4,
    // and a start of -1 reads as 0.
    from = std::clamp(from, 0, length);
    to = std::clamp(to, 0, length);
    if (to > from) TextBuilder_AppendBytes(out, s + from, to - from);
}

void AppendCapture(TextBuilder* out, const JSRegExpMatch& match, int32_t group) {
    // A group number past the last group, or a group the match did not fill, appends nothing.
    if (group < match.GroupCount() && match.captures[static_cast<size_t>(group)].has_text) {
        const std::string& text = match.captures[static_cast<size_t>(group)].text;
        TextBuilder_AppendBytes(out, text.data(), static_cast<int32_t>(text.size()));
    }
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The template with its "$" patterns for one match.
void ExpandTemplate(TextBuilder* out, const char* tpl, const JSRegExpMatch& match, const char* s,
                    int32_t length, int32_t start) {
    const JSRegExpCapture& whole = match.captures[0];
    for (const char* p = tpl; *p;) {
        // A "$" at the very end has no second character and is copied as itself; without this test
        // p += 2 would step past the terminator.
        if (*p != '$' || p[1] == '\0') {
            TextBuilder_AppendBytes(out, p, 1);
            ++p;
            continue;
        }
        const char c = p[1];
        p += 2;
        if (c == '$') {
            TextBuilder_AppendBytes(out, "$", 1);
        } else if (c == '&') {
            AppendCapture(out, match, 0);
        } else if (c == '`') {
            CopyRange(out, s, length, start, whole.start);
        } else if (c == '\'') {
            CopyRange(out, s, length, whole.end, length);
        } else if (IsDigit(c)) {
            int32_t group = c - '0';
            // The count includes group 0, so a second digit is read from nine capturing groups up.
            // With 13 entries "$12" is group 12; with 5 it is group 1 followed by a plain "2".
            if (match.GroupCount() >= 10 && IsDigit(*p)) group = group * 10 + (*p++ - '0');
            AppendCapture(out, match, group);
        } else {
            // An unknown pair stays as written. If c is the lead byte of a longer UTF-8 character,
            // the loop copies its other bytes next.
            const char pair[2] = {'$', c};
            TextBuilder_AppendBytes(out, pair, 2);
        }
    }
}

// The result of the replacement function for one match, in its text form.
void AppendCallResult(TextBuilder* out, const RValue* function, const JSRegExpMatch& match,
                      const RValue* subject) {
    std::vector<OwnedValue> args;
    // The two extra places are for the match position and the subject, which follow the group
    // texts.
    args.reserve(static_cast<size_t>(match.GroupCount()) + 2);
    for (int32_t k = 0; k < match.GroupCount(); ++k) {
        const JSRegExpCapture& c = match.captures[static_cast<size_t>(k)];
        args.push_back(OwnedValue::String(c.has_text ? c.text.c_str() : nullptr));
    }
    args.emplace_back(match.captures[0].start);
    args.push_back(OwnedValue::CopyOf(*subject));
    RValue result;
    // Anything but a function object skips the call, and result is then appended as it was
    // constructed.
    if ((function->kind & KIND_MASK) == VALUE_OBJECT && function->obj &&
        function->obj->object_kind == kObjectKindFunction) {
        JS_Call(g_GlobalObject, &result, function->obj, static_cast<int32_t>(args.size()),
                OwnedValue_Array(args));
    }
    RValue_AppendTextStrict(out, &result);
    RValue_Free(&result);
}

} // namespace

int32_t JS_RegExpExecAt(QbObjectBase* regexp, const char* subject, int32_t length, int32_t* ov,
                        int32_t ov_size, int32_t* count, int32_t start) {
    const int32_t rc =
        JS_RegExpSearch(static_cast<const pcre2_code*>(regexp->pattern), subject, length, start, ov, ov_size);
    // On failure *count and the pairs in ov keep their old contents, so the caller must test the
    // return value before reading them.
    if (rc < 0) {
        PutLastIndex(regexp, 0, false);
        return -1;
    }
    // Pair 0 must fit, so ov needs at least two entries. An empty match at 4 writes 4 again, so a
    // loop over matches has to step on by itself.
    PutLastIndex(regexp, ov[1], true);
    *count = rc;
    return ov[1];
}

void JS_RegExpExpandReplacement(TextBuilder* out, bool is_function, const RValue* replace_value,
                                const RValue* subject, int32_t start, const JSRegExpMatch* matches,
                                int32_t m) {
    const char* s = RValue_GetRefString(subject);
    if (!s) s = "";
    const int32_t length = static_cast<int32_t>(std::strlen(s));
    TextBuilder tpl;
    // The template's text form is made once and reused for every match.
    if (!is_function) RValue_AppendTextStrict(&tpl, replace_value);
    for (int32_t k = 0; k < m; ++k) {
        const JSRegExpMatch& match = matches[k];
        if (match.GroupCount() == 0) continue;
        const JSRegExpCapture& whole = match.captures[0];
        // The stretch after a match runs to the next match or the subject's end. Replacing both
        // "b" in "abcabc" by "X" from 0 appends "a", "X", "ca", "X", "c".
        const int32_t next =
            k + 1 < m && matches[k + 1].GroupCount() > 0 ? matches[k + 1].captures[0].start : length;
        if (is_function) {
            if (k == 0) CopyRange(out, s, length, start, whole.start);
            AppendCallResult(out, replace_value, match, subject);
        } else {
            if (k == 0) CopyRange(out, s, length, start, whole.start);
            ExpandTemplate(out, TextBuilder_Text(&tpl), match, s, length, start);
        }
        CopyRange(out, s, length, whole.end, next);
    }
    TextBuilder_Free(&tpl);
}
