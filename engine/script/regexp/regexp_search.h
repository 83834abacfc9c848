// Regular expressions of the script runtime over PCRE2 (8-bit, without UTF
// mode): patterns and subjects are the engine's UTF-8 bytes, so every
// position, index and length counts bytes and "." matches one byte.
//
// Output vectors are int32 pairs (start, end) as the script library passes
// them: a vector of size n holds n / 3 pairs; pair 0 is the whole match,
// pair k group k, and a group that took no part is (-1, -1). A match with
// more groups than pairs fills the pairs there are.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

// Compiles a pattern with the script options (JavaScript compatibility, and
// caseless or multiline on request). Null on failure, with PCRE2's message in
// *error.
pcre2_code* JS_RegExpCompile(const char* pattern, bool ignore_case, bool multiline, std::string* error);
// Releases a compiled pattern (the study word is unused and stays null);
// the object model calls it when a RegExp object is freed.
void JS_RegExpFreePattern(void* pattern, void* study);
// Number of capturing groups of a pattern.
int32_t JS_RegExpGroupCount(const pcre2_code* pattern);

// The search: the first match starting at start, start + 1, ... up to the
// subject's byte length. Returns the number of pairs filled (at least 1), or
// -1 when there is none or the start is outside the subject. A matching
// error other than "no match" writes its line on the debug console
// ("unknown_line" for an unnamed one) and ends the search as no match; so
// does a search that passes its budget of pattern items, one for all its
// starts (patterns compiled with JS_RegExpCompile).
int32_t JS_RegExpSearch(const pcre2_code* pattern, const char* subject, int32_t length, int32_t start,
                        int32_t* ov, int32_t ov_size, const char* unknown_line = "unkown error\n");

// Match calls the searches have made (any thread): the work a search
// costs, which tests read.
extern std::atomic<uint64_t> g_RegExpMatchCalls;
// Pattern items one search may visit over all its starts: a pattern that
// backtracks on every start of a long subject gives up in about a second
// instead of running for minutes. Tests may lower it.
constexpr uint64_t kRegExpSearchBudget = 50000000;
extern uint64_t g_RegExpSearchBudget;

// One group of a match: its byte range, and its text when it is one of the
// groups the match filled (a group that took no part has the empty text).
struct JSRegExpCapture {
    int32_t start = -1;
    int32_t end = -1;
    bool has_text = false;
    std::string text;
};

// A match: every group of the pattern, group 0 the whole match.
struct JSRegExpMatch {
    std::vector<JSRegExpCapture> captures;
    int32_t GroupCount() const { return static_cast<int32_t>(captures.size()); }
};

// The record of a match the search loop found (filled pairs rc) of a pattern
// with group_count groups besides the whole match.
JSRegExpMatch JS_RegExpMakeMatch(const char* subject, const int32_t* ov, int32_t rc, int32_t group_count);
