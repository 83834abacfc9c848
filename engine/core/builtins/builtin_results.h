// Result writers: a builtin writes its result through them, as it reads its
// arguments through the getters of argument_getters.h; the getter row of a
// builtin variable answers through the QbAnswer forms, which write the value
// and give true.
#pragma once

#include <string>

#include "engine/core/value/rvalue.h"

inline void QbSetReal(RValue& result, double value) {
    RValue_SetReal(&result, value);
}
// 1 or 0, as a real.
inline void QbSetTruth(RValue& result, bool value) {
    RValue_SetReal(&result, value ? 1.0 : 0.0);
}
inline void QbSetText(RValue& result, const std::string& text) {
    RValue_SetString(&result, text.c_str());
}
// A null text gives the empty string.
inline void QbSetText(RValue& result, const char* text) {
    RValue_SetString(&result, text != nullptr ? text : "");
}

inline bool QbAnswerReal(RValue* result, double value) {
    RValue_SetReal(result, value);
    return true;
}
inline bool QbAnswerText(RValue* result, const std::string& text) {
    RValue_SetString(result, text.c_str());
    return true;
}
