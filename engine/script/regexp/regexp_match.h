// The two routines the RegExp and String libraries share: one match attempt
// with RegExp.prototype.exec's "lastIndex" bookkeeping, and the replacement
// text of String.prototype.replace, from a template or a function.
#pragma once

#include <cstdint>

#include "engine/core/object/object_base.h"
#include "engine/core/value/rvalue.h"
#include "engine/core/value/value_text.h"
#include "engine/script/regexp/regexp_search.h"

// Searches subject from byte start with the RegExp object's compiled pattern.
// A match sets "lastIndex" to its end (a throwing write), stores the filled
// pairs in *count and returns the end; no match (or a start outside the
// subject) sets "lastIndex" to 0 (a quiet write) and returns -1.
int32_t JS_RegExpExecAt(QbObjectBase* regexp, const char* subject, int32_t length, int32_t* ov,
                        int32_t ov_size, int32_t* count, int32_t start);

// Appends to out the subject from byte start with each of the m matches
// replaced. The template form takes the text form of replace_value (an
// undefined value is the runtime error of that text form) with its patterns
// "$$", "$&", "$`" (from start to the match), "$'", "$d" and, for matches of
// ten or more groups, "$dd"; the function form calls replace_value (a function
// object, self the global object) with the group texts, the match's start
// and the subject, and appends the text form of each result. A script
// exception in the function leaves the call's result and goes on.
void JS_RegExpExpandReplacement(TextBuilder* out, bool is_function, const RValue* replace_value,
                                const RValue* subject, int32_t start, const JSRegExpMatch* matches,
                                int32_t m);
