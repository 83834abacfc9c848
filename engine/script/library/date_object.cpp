/*
 * Implements the script Date: its constructor, the static functions now, UTC and parse, and its
 * prototype. A time is a double counting milliseconds from the start of 1970 in universal time.
 * ConstructedTime turns the arguments into such a number, NewDateObject stores it as
 * "[[PrimitiveValue]]" on a new object, and Date_toISOString reads it back. JS_InitDateObject must
 * run before a Date is made, because new objects take their prototype from g_JSWellKnown.
 */
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string_view>

#include "engine/core/builtins/argument_getters.h"
#include "engine/core/object/object_base.h"
#include "engine/core/value/value_convert.h"
#include "engine/script/call/js_call.h"
#include "engine/script/convert/js_convert.h"
#include "engine/script/date/date_arithmetic.h"
#include "engine/script/exception/js_exception.h"
#include "engine/script/library/global_string_date.h"
#include "engine/script/library/js_library.h"
#include "engine/script/object/js_object.h"

namespace {

// The Date prototype's members in their order; all but "toISOString" exist
// by name only.
constexpr const char* kPrototypeMembers[] = {
    "toString",
    "toDateString",
    "toTimeString",
    "toLocaleString",
    "toLocaleDateString",
    "toLocaleTimeString",
    "valueOf",
    "getTime",
    "getFullYear",
    "getUTCFullYear",
    "getMonth",
    "getUTCMonth",
    "getDate",
    "getUTCDate",
    "getDay",
    "getUTCDay",
    "getHours",
    "getUTCHours",
    "getMinutes",
    "getUTCMinutes",
    "getSeconds",
    "getUTCSeconds",
    "getMilliseconds",
    "getUTCMilliseconds",
    "getTimezoneOffset",
    "setTime",
    "setMilliseconds",
    "setUTCMilliseconds",
    "setSeconds",
    "setUTCSeconds",
    "setMinutes",
    "setUTCMinutes",
    "setHours",
    "setUTCHours",
    "setDate",
    "setUTCDate",
    "setMonth",
    "setUTCMonth",
    "setFullYear",
    "setUTCFullYear",
    "toUTCString",
    "toISOString",
    "toJSON",
};

double Now() {
    // The clock is read in whole seconds, so the result is a multiple of 1000.
    return static_cast<double>(std::time(nullptr)) * 1000.0;
}

// Calendar fields from the arguments as universal time: a missing date is 1,
// any other missing field 0; years 0 to 99 are 1900 to 1999.
double TimeFromFields(int argc, RValue* args) {
    // The order is year, month, day, hours, minutes, seconds, milliseconds. Months count from 0,
    // so (2020, 1) means 1 February 2020.
    double field[7] = {0, 0, 1, 0, 0, 0, 0};
    // Arguments after the seventh are ignored.
    for (int i = 0; i < argc && i < 7; ++i)
        field[i] = QbGetReal(args, i);
    double year = field[0];
    // 99 becomes 1999 while 100 stays 100; a NaN year goes on unchanged into the date arithmetic.
    if (!std::isnan(year) && year >= 0 && year <= 99) year += 1900;
    return JS_TimeClip(JS_MakeDate(JS_MakeDay(year, field[1], field[2]),
                                   JS_MakeTime(field[3], field[4], field[5], field[6])));
}

// The argument count picks the meaning: none is the current time, one is a text to parse or a time
// in milliseconds, and more are calendar fields. A lone 2020 is therefore 2.02 seconds after the
// start of 1970, while (2020, 0) is 1 January 2020.
double ConstructedTime(int argc, RValue* args) {
    if (argc == 0) return Now();
    if (argc == 1) {
        if (args[0].Kind() == VALUE_STRING) return JS_DateParse(QbGetString(args, 0));
        return QbGetReal(args, 0);
    }
    const double t = TimeFromFields(argc, args);
    // Converting an argument can leave an exception pending; 0 then stands in for the computed
    // time.
    return g_JSException.pending ? 0 : t;
}

// The object is rooted while its prototype, class and time are attached.
void NewDateObject(RValue* result, double time) {
    QbObjectBase* object = JS_NewPlainObject(result);
    RootStackScope keep(g_GCEnabled ? object : nullptr);
    JS_SetPrototype(object, g_JSWellKnown.date_prototype);
    object->class_name = "Date";
    object->flags |= kObjectFlagExtensible;
    const RValue primitive(time);
    JS_DefineValue(object, "[[PrimitiveValue]]", &primitive, 0);
}

void Date_Construct(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    NewDateObject(&result, ConstructedTime(argc, args));
}

// Date called without new returns a string: a temporary Date is built from the arguments and
// converted. It is rooted during the conversion, and a status of 1 from F_JS_ToString becomes a
// TypeError.
void Date_Call(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue object;
    RValue_SetUnset(&object);
    NewDateObject(&object, ConstructedTime(argc, args));
    RootStackScope keep(g_GCEnabled ? object.obj : nullptr);
    if (F_JS_ToString(&result, &object) == 1) JS_ThrowTypeError("NoMessage");
    // Runs after a failed conversion too, so the temporary is released on both paths.
    RValue_Free(&object);
}

void Date_now(RValue& result, CInstance*, CInstance*, int, RValue*) {
    RValue_SetReal(&result, Now());
}

void Date_UTC(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // Shares the field rules of the constructor, but gives back the bare number and also reads a
    // single argument as a year.
    RValue_SetReal(&result, TimeFromFields(argc, args));
}

void Date_parse(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_SetReal(&result, JS_DateParse(argc >= 1 ? QbGetString(args, 0) : ""));
}

// The non-negative remainder of a modulo.
double Modulo(double a, double b) {
    // fmod keeps the sign of a, so hour -1 gives -1 and the added 24 turns it into 23. Times
    // before 1970 depend on this.
    const double r = std::fmod(a, b);
    return r < 0 ? r + b : r;
}

// Formats the stored time in universal time. A value that is not a number, or is NaN or infinite,
// throws a RangeError before any field is computed.
void Date_toISOString(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    RValue primitive;
    JS_GetOwnProperty(JS_SelfObject(self), &primitive, "[[PrimitiveValue]]");
    const uint32_t kind = primitive.Kind();
    const bool number = kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64;
    const double t = number ? RValue_GetReal(&primitive) : 0;
    if (!number || !std::isfinite(t)) {
        JS_ThrowRangeError("NoMessage");
        return;
    }
    char text[1024];
    // Months count from 0, hence the 1 added. Flooring before Modulo keeps negative times right:
    // -1 gives 23, 59, 59 and 999, the last millisecond of 1969.
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ",
                  static_cast<int>(JS_YearFromTime(t)), static_cast<int>(JS_MonthFromTime(t) + 1),
                  static_cast<int>(JS_DateFromTime(t)),
                  static_cast<int>(Modulo(std::floor(t / 3600000.0), 24)),
                  static_cast<int>(Modulo(std::floor(t / 60000.0), 60)),
                  static_cast<int>(Modulo(std::floor(t / 1000.0), 60)), static_cast<int>(Modulo(t, 1000)));
    RValue_SetString(&result, text);
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// n decimal digits at p into *value; p moves past them. False, p unmoved,
// when fewer are there.
bool ReadDigits(const char** p, int n, double* value) {
    double v = 0;
    for (int i = 0; i < n; ++i) {
        // The terminating zero is not a digit, so a short text fails here and is not read past its
        // end.
        if (!IsDigit((*p)[i])) return false;
        v = v * 10 + ((*p)[i] - '0');
    }
    *p += n;
    *value = v;
    return true;
}

// A separator character followed by n digits.
bool ReadGroup(const char** p, char separator, int n, double* value) {
    if (**p != separator) return false;
    // Works on a copy, so when the digits are missing the caller's pointer still stands on the
    // separator.
    const char* q = *p + 1;
    if (!ReadDigits(&q, n, value)) return false;
    *p = q;
    return true;
}

} // namespace

// Reads a prefix of YYYY-MM-DDTHH:MM:SS.mmm+HH:MM. Fields not reached keep their defaults, so
// "2020-05" is 1 May 2020, and text after the last group that fits is ignored.
double JS_DateParse(const char* text) {
    double year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0, ms = 0;
    double offset_sign = 0, offset_hours = 0, offset_minutes = 0;
    const char* p = text != nullptr ? text : "";
    // Each group is kept once read whole; the first that does not fit ends
    // the reading.
    if (ReadDigits(&p, 4, &year) && ReadGroup(&p, '-', 2, &month) && ReadGroup(&p, '-', 2, &day) &&
        ReadGroup(&p, 'T', 2, &hour) && ReadGroup(&p, ':', 2, &minute) && ReadGroup(&p, ':', 2, &second) &&
        ReadGroup(&p, '.', 3, &ms) && (*p == '+' || *p == '-')) {
        // The sign is taken before ReadGroup moves p past it. An offset is looked for only after
        // the milliseconds; without one, offset_sign stays 0 and the time counts as universal.
        const double sign = *p == '-' ? -1 : 1;
        if (ReadGroup(&p, *p, 2, &offset_hours)) {
            offset_sign = sign;
            // The result is ignored because the minutes are optional: "+02" alone is two hours.
            ReadGroup(&p, ':', 2, &offset_minutes);
        }
    }
    // The text counts months from 1 and JS_MakeDay from 0.
    const double local = JS_MakeDate(JS_MakeDay(year, month - 1, day), JS_MakeTime(hour, minute, second, ms));
    // Local time minus the offset is universal time: 12:00 at +02:00 gives 10:00, and at -02:00
    // gives 14:00.
    return local - offset_sign * JS_MakeTime(offset_hours, offset_minutes, 0, 0);
}

void JS_InitDateObject() {
    QbObjectBase* prototype = JS_AllocPlainObject();
    RootStackScope keep(g_GCEnabled ? prototype : nullptr);
    prototype->class_name = "Date";
    g_JSWellKnown.date_prototype = prototype;
    for (const char* name : kPrototypeMembers) {
        // Wrapping the name in a string_view compares the characters, not the pointers.
        const bool iso = std::string_view(name) == "toISOString";
        JS_AddMethod(prototype, name, iso ? Date_toISOString : JS_Unimplemented, 0, kJSAttrHidden);
    }
    RValue constructor_value;
    // The length of 7 matches the number of fields TimeFromFields reads.
    CScriptRef* constructor = JS_MakeConstructor(&constructor_value, prototype, Date_Call, Date_Construct, 7);
    // Rooted again because the three additions below create further function objects before the
    // constructor is stored on the global object.
    RootStackScope keep_constructor(g_GCEnabled ? constructor : nullptr);
    JS_AddMethod(constructor, "now", Date_now, 0, 0);
    JS_AddMethod(constructor, "UTC", Date_UTC, 7, 0);
    JS_AddMethod(constructor, "parse", Date_parse, 0, 0);
    if (g_GlobalObject != nullptr) JS_DefineValue(g_GlobalObject, "Date", &constructor_value, 0);
}
