// Lists from arguments and the text cutting every text-handling part of the
// game leans on. Positions count characters from 1, as the runtime's string
// builtins do; lists are the caller's to destroy.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ds/utf8.h"
#include "game/link/link_rows.h"
#include "game/link/zal.h"
#include "game/link/zal_direct.h"

using namespace game_manifest;
using zal::Value;

// list_create(values...): a new list holding the arguments in order.
ZAL_SCRIPT(zal_Script_list_create) {
    Value list = s.call(kBuiltin_ds_list_create);
    for (int32_t i = 0; i < s.argc(); ++i)
        s.call(kBuiltin_ds_list_add, list, s.arg(i));
    return s.ret(list);
}

// string_extract(text, first, last): the characters first to last, both
// included; string_copy clamps the rest.
ZAL_SCRIPT(zal_Script_string_extract) {
    Value text = s.arg(0);
    Value first = s.arg(1);
    Value last = s.arg(2);
    return s.ret(s.call(kBuiltin_string_copy, text, first, last - first + 1));
}

namespace {

// string_split over two texts, with string_copy's and string_char_at's
// characters (as the UTF-8 walkers step them) found once instead of walked
// from the start at every position: a dialogue script of a few thousand
// characters was a few million steps at every room start.
void SplitText(zal::Script& s, const Value& list, const std::string& text, const std::string& sep) {
    std::vector<size_t> at; // the byte offset of each character, then the end
    const char* p = text.c_str();
    for (; *p != '\0'; p = Utf8_Next(p))
        at.push_back(size_t(p - text.c_str()));
    const int64_t n = int64_t(at.size());
    at.push_back(size_t(p - text.c_str()));
    const int64_t m = Utf8_Length(sep.c_str());
    if (m == 0) {
        if (n > 0) s.call(kBuiltin_ds_list_add, list, Value(text));
        return;
    }
    // string_copy(text, first, count): characters from first (from 1),
    // cut at the end.
    const auto copy = [&](int64_t first, int64_t count) {
        const size_t from = at[size_t(std::min(first - 1, n))];
        const size_t to = at[size_t(std::min(first - 1 + count, n))];
        return std::string_view(text).substr(from, to - from);
    };
    const std::string escaped = "\\" + sep;
    const std::string_view separator(sep);
    std::string buffer;
    int64_t i = 1;
    while (i <= n - m + 1) {
        if (copy(i, m + 1) == escaped) {
            buffer += separator;
            i += m;
        } else if (copy(i, m) == separator) {
            s.call(kBuiltin_ds_list_add, list, Value(buffer));
            buffer.clear();
            i += m - 1;
        } else {
            buffer += copy(i, 1);
        }
        i += 1;
    }
    if (i <= n) buffer += copy(i, n - i + 1);
    if (!buffer.empty()) s.call(kBuiltin_ds_list_add, list, Value(buffer));
}

} // namespace

// string_split(text, sep): the pieces between separators, in order. A
// backslash right before a separator keeps the separator in the piece and is
// dropped; a separator at the start or two in a row give empty pieces, one
// at the end gives none. The scan stops m - 1 characters before the end and
// takes those characters as they are.
ZAL_SCRIPT(zal_Script_string_split) {
    Value text = s.arg(0);
    Value sep = s.arg(1);
    Value list = s.call(kBuiltin_ds_list_create);
    if (text.is_string() && sep.is_string()) {
        SplitText(s, list, text.text(), sep.text());
        return s.ret(list);
    }
    // Other kinds take the builtins' conversions (and their errors).
    Value n = s.call(kBuiltin_string_length, text);
    Value m = s.call(kBuiltin_string_length, sep);
    // The scan below never advances past an empty separator: the text is
    // then one piece.
    if (m == 0) {
        if (n > 0) s.call(kBuiltin_ds_list_add, list, text);
        return s.ret(list);
    }
    Value escaped = Value("\\") + sep;
    Value buffer = "";
    Value i = 1;
    while (i <= n - m + 1) {
        if (s.call(kBuiltin_string_copy, text, i, m + 1) == escaped) {
            buffer += sep;
            i += m;
        } else if (s.call(kBuiltin_string_copy, text, i, m) == sep) {
            s.call(kBuiltin_ds_list_add, list, buffer);
            buffer = "";
            i += m - 1;
        } else {
            buffer += s.call(kBuiltin_string_char_at, text, i);
        }
        i += 1;
    }
    if (i <= n) buffer += s.call(kBuiltin_string_copy, text, i, n - i + 1);
    if (!(buffer == "")) s.call(kBuiltin_ds_list_add, list, buffer);
    return s.ret(list);
}

// string_split_once(text, sep): [the text before the first separator, the
// text after it]. Without a separator the whole text and "".
ZAL_SCRIPT(zal_Script_string_split_once) {
    Value text = s.arg(0);
    Value sep = s.arg(1);
    Value n = s.call(kBuiltin_string_length, text);
    Value m = s.call(kBuiltin_string_length, sep);
    Value i = 1;
    while (i <= n - m + 1) {
        if (s.call(kBuiltin_string_copy, text, i, m) == sep) break;
        i += 1;
    }
    // Not found: the scan ends m - 1 characters early, which would cut a
    // separator of two or more characters off the text.
    if (i > n - m + 1) i = n + 1;
    Value parts = s.call(kBuiltin_array_create, 2);
    parts.set_at(0, s.script(zal_Script_string_extract, text, 1, i - 1));
    parts.set_at(1, s.script(zal_Script_string_extract, text, i + m, n));
    return s.ret(parts);
}

// string_trim(text): the text without the blank characters (code 32 or
// less) at both ends.
ZAL_SCRIPT(zal_Script_string_trim) {
    Value text = s.arg(0);
    Value n = s.call(kBuiltin_string_length, text);
    Value start = 1;
    Value end = n;
    while (zal::ord(s.call(kBuiltin_string_char_at, text, start)) <= 32 && start <= n)
        start += 1;
    while (zal::ord(s.call(kBuiltin_string_char_at, text, end)) <= 32 && end >= 1)
        end -= 1;
    if (start <= n && end >= 1) return s.ret(s.script(zal_Script_string_extract, text, start, end));
    return s.ret("");
}

// draw_text_centered(x, y, text): every line centred on x in whole pixels,
// the lines stacked down from y by the height of each.
ZAL_SCRIPT(zal_Script_draw_text_centered) {
    Value x = s.arg(0);
    Value y = s.arg(1);
    Value text = s.arg(2);
    Value lines = s.script(zal_Script_string_split, text, "\n");
    Value offset = 0;
    for (Value i = 0; i < s.call(kBuiltin_ds_list_size, lines); i += 1) {
        Value line = s.call(kBuiltin_ds_list_find_value, lines, i);
        Value w = s.call(kBuiltin_string_width, line);
        Value h = s.call(kBuiltin_string_height, line);
        s.call(kBuiltin_draw_text, x - zal::Div(w, 2), y + offset, line);
        offset += h;
    }
    s.call(kBuiltin_ds_list_destroy, lines);
}
