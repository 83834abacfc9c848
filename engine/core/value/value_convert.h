// Strict conversions of values to plain C values, and the parsing of numbers
// and booleans from text. Failures are reported through QbError; when the run
// survives the error (errors captured) the result is false, 0 or 0.0.
#pragma once

#include <cstdint>

#include "engine/core/value/rvalue.h"

bool RValue_GetBool(const RValue* v);
int32_t RValue_GetInt32(const RValue* v);
int64_t RValue_GetInt64(const RValue* v);
intptr_t RValue_GetPtr(const RValue* v);
double RValue_GetReal(const RValue* v);

// Parses of the whole text with the C library: leading white space skipped,
// trailing characters ignored; true when at least one character was used.
bool String_ParseReal(const char* text, double* out);
bool String_ParseInt32(const char* text, int32_t* out);
bool String_ParseInt64(const char* text, int64_t* out);
// A number > 0.5, or "true" / "false" in any case.
bool String_ParseBool(const char* text, bool* out);

// The same parses; on failure *failed is set, the result is false or 0, and
// with `report` the failure goes to QbError.
bool String_ToBool(const char* text, bool report, bool* failed);
double String_ToReal(const char* text, bool report, bool* failed);
int64_t String_ToInt64(const char* text, bool report, bool* failed);
