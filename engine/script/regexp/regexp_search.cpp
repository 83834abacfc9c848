#include "engine/script/regexp/regexp_search.h"

#include <algorithm>
#include <memory>
#include <string_view>

#include "engine/core/system/console.h"

namespace {

struct MatchDataDeleter {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
struct MatchContextDeleter {
    void operator()(pcre2_match_context* context) const { pcre2_match_context_free(context); }
};

// A pattern in which a start can match after the search from an earlier one
// found nothing: \G matches at the start given to the match call, and the
// backtracking verbs ((*COMMIT), (*SKIP) and the rest) can end a search or
// skip starts. Such a pattern is searched start by start; the marker is a
// compile option that changes nothing while no offset limit is set (none
// ever is), read back from the compiled pattern.
constexpr uint32_t kEveryStartMarker = PCRE2_USE_OFFSET_LIMIT;

bool NeedsEveryStart(std::string_view pattern) {
    return pattern.find("\\G") != std::string_view::npos || pattern.find("(*") != std::string_view::npos;
}

// Called before every pattern item (the patterns are compiled with automatic
// callouts): counts the search's budget down.
int CountItem(pcre2_callout_block*, void* budget) {
    uint64_t& left = *static_cast<uint64_t*>(budget);
    if (left == 0) return PCRE2_ERROR_MATCHLIMIT;
    --left;
    return 0;
}

const char* ErrorLine(int rc, const char* unknown_line) {
    switch (rc) {
    case PCRE2_ERROR_NULL:
        return "PCRE_ERROR_NULL error\n";
    case PCRE2_ERROR_BADOPTION:
        return "PCRE_ERROR_BADOPTION error\n";
    case PCRE2_ERROR_BADMAGIC:
        return "PCRE_ERROR_BADMAGIC error\n";
    case PCRE2_ERROR_INTERNAL:
        return "PCRE_ERROR_UNKNOWN_NODE error\n";
    case PCRE2_ERROR_NOMEMORY:
        return "PCRE_ERROR_NOMEMORY error\n";
    default:
        return unknown_line;
    }
}

} // namespace

pcre2_code* JS_RegExpCompile(const char* pattern, bool ignore_case, bool multiline, std::string* error) {
    uint32_t options =
        PCRE2_ALT_BSUX | PCRE2_ALLOW_EMPTY_CLASS | PCRE2_MATCH_UNSET_BACKREF | PCRE2_AUTO_CALLOUT;
    if (NeedsEveryStart(pattern ? pattern : "")) options |= kEveryStartMarker;
    if (ignore_case) options |= PCRE2_CASELESS;
    if (multiline) options |= PCRE2_MULTILINE;
    int code = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* compiled = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern ? pattern : ""),
                                         PCRE2_ZERO_TERMINATED, options, &code, &offset, nullptr);
    if (!compiled && error) {
        PCRE2_UCHAR message[256];
        pcre2_get_error_message(code, message, sizeof message);
        *error = reinterpret_cast<const char*>(message);
    }
    return compiled;
}

void JS_RegExpFreePattern(void* pattern, void* study) {
    pcre2_code_free(static_cast<pcre2_code*>(pattern));
    (void)study;
}

int32_t JS_RegExpGroupCount(const pcre2_code* pattern) {
    uint32_t count = 0;
    if (!pattern || pcre2_pattern_info(pattern, PCRE2_INFO_CAPTURECOUNT, &count) != 0) return 0;
    return static_cast<int32_t>(count);
}

std::atomic<uint64_t> g_RegExpMatchCalls{0};
uint64_t g_RegExpSearchBudget = kRegExpSearchBudget;

int32_t JS_RegExpSearch(const pcre2_code* pattern, const char* subject, int32_t length, int32_t start,
                        int32_t* ov, int32_t ov_size, const char* unknown_line) {
    const int32_t pairs = std::max(ov_size / 3, 1);
    std::unique_ptr<pcre2_match_data, MatchDataDeleter> data(
        pcre2_match_data_create(static_cast<uint32_t>(pairs), nullptr));
    std::unique_ptr<pcre2_match_context, MatchContextDeleter> context(pcre2_match_context_create(nullptr));
    if (!pattern) {
        g_DebugConsole->Output("%s", ErrorLine(PCRE2_ERROR_NULL, unknown_line));
        return -1;
    }
    if (!data || !context) {
        g_DebugConsole->Output("%s", ErrorLine(PCRE2_ERROR_NOMEMORY, unknown_line));
        return -1;
    }
    uint64_t budget = g_RegExpSearchBudget;
    pcre2_set_callout(context.get(), CountItem, &budget);
    uint32_t options = 0;
    pcre2_pattern_info(pattern, PCRE2_INFO_ARGOPTIONS, &options);
    // An unanchored search tries every later start itself, so a search that
    // finds nothing from i finds nothing from i + 1 either; only patterns
    // that tell the starts apart are searched again from each.
    const bool every_start = (options & kEveryStartMarker) != 0;
    for (int32_t i = start; i >= 0 && i <= length; ++i) {
        g_RegExpMatchCalls.fetch_add(1, std::memory_order_relaxed);
        int rc = pcre2_match(pattern, reinterpret_cast<PCRE2_SPTR>(subject), static_cast<PCRE2_SIZE>(length),
                             static_cast<PCRE2_SIZE>(i), 0, data.get(), context.get());
        if (rc == PCRE2_ERROR_NOMATCH) {
            if (every_start) continue;
            return -1;
        }
        if (rc < 0) {
            g_DebugConsole->Output("%s", ErrorLine(rc, unknown_line));
            return -1;
        }
        if (rc == 0) rc = pairs; // more groups than pairs: the pairs there are
        const PCRE2_SIZE* found = pcre2_get_ovector_pointer(data.get());
        for (int32_t k = 0; k < pairs && 2 * k + 1 < ov_size; ++k) {
            const bool set = k < rc && found[2 * k] != PCRE2_UNSET;
            ov[2 * k] = set ? static_cast<int32_t>(found[2 * k]) : -1;
            ov[2 * k + 1] = set ? static_cast<int32_t>(found[2 * k + 1]) : -1;
        }
        return rc;
    }
    return -1;
}

JSRegExpMatch JS_RegExpMakeMatch(const char* subject, const int32_t* ov, int32_t rc, int32_t group_count) {
    JSRegExpMatch match;
    match.captures.resize(static_cast<size_t>(group_count) + 1);
    for (int32_t k = 0; k < rc && k <= group_count; ++k) {
        JSRegExpCapture& c = match.captures[static_cast<size_t>(k)];
        c.start = ov[2 * k];
        c.end = ov[2 * k + 1];
        c.has_text = true;
        if (c.start >= 0 && c.end >= c.start)
            c.text.assign(subject + c.start, static_cast<size_t>(c.end - c.start));
    }
    return match;
}
