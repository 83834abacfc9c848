/*
 * Fills the script global object and the engine namespace object behind it, and implements the
 * global number tests and parsers. JS_InitGlobalObject binds the fixed values and the function
 * table, then has a second object filled from the engine's own tables and links it as the
 * enclosing scope of the global object. The parsers and tests share one status rule for
 * conversions: 0 is done, and 2 means an exception is pending, so they return at once without
 * touching result.
 */
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/core/builtins/builtin_variables.h"
#include "engine/core/builtins/constants.h"
#include "engine/core/object/object_base.h"
#include "engine/script/call/js_call.h"
#include "engine/script/convert/js_convert.h"
#include "engine/script/exception/js_exception.h"
#include "engine/script/library/global_string_date.h"
#include "engine/script/library/js_library.h"
#include "engine/script/number/number_text.h"
#include "engine/script/object/js_object.h"

namespace {

// The white space parseInt and parseFloat skip first (not the vertical tab).
bool IsLeadingBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

const char* SkipBlanks(const char* s) {
    while (IsLeadingBlank(*s))
        ++s;
    return s;
}

// ToNumber of argument 0 (undefined when missing); false when a script
// exception is pending.
bool NumberArgument(int argc, const RValue* args, double* out) {
    RValue n(0.0);
    const int32_t code = F_JS_ToNumber(&n, JS_ArgumentOrUndefined(argc, args, 0));
    *out = n.Kind() == VALUE_REAL ? n.real : JS_NaN();
    RValue_Free(&n);
    // Only status 2 stops the caller. After another failure the test goes on with the number in
    // out, which is NaN when the conversion left no real.
    return code != 2;
}

// The rows give no length, so each function gets the default 0. The four URI names can be looked
// up but throw a ReferenceError when called.
constexpr JSMethodRow kGlobalFunctions[] = {
    {"isNaN", JS_Global_isNaN},       {"isFinite", JS_Global_isFinite},
    {"parseInt", JS_Global_parseInt}, {"parseFloat", JS_Global_parseFloat},
    {"decodeURI", JS_Unimplemented},  {"decodeURIComponent", JS_Unimplemented},
    {"encodeURI", JS_Unimplemented},  {"encodeURIComponent", JS_Unimplemented},
};

void DefineOn(QbObjectBase* holder, const char* name, const RValue& value, uint32_t attributes) {
    JS_DefineValue(holder, name, &value, attributes);
}

// Every builtin function, built-in constant (but "global") and global builtin
// variable, enumerable, under its own name.
void FillEngineNamespace(QbObjectBase* engine) {
    const int32_t functions = Code_Function_Count();
    for (int32_t i = 0; i < functions; ++i) {
        const char* name = nullptr;
        BuiltinFunction function = nullptr;
        int32_t argument_count = -1;
        Code_Function_GetInfo(i, &name, &function, &argument_count);
        if (name == nullptr || function == nullptr) continue;
        RValue value;
        RValue_SetUnset(&value);
        // Ties the function object to its index in the builtin table; skipped entries leave gaps,
        // so i is not a count of the functions added.
        JS_NewNativeFunction(&value, function, nullptr, argument_count)->builtin_id = i;
        JS_DefineValue(engine, name, &value, kJSAttrEnumerable);
        RValue_Free(&value);
    }
    const int32_t constants = Code_Constant_Count();
    for (int32_t i = 0; i < constants; ++i) {
        const char* name = nullptr;
        const RValue* value = nullptr;
        // JS_InitGlobalObject binds "global" to the global object itself.
        if (!Code_Constant_Get(i, &name, &value) || std::strcmp(name, "global") == 0) continue;
        JS_DefineValue(engine, name, value, kJSAttrEnumerable);
    }
    // Without the accessor hook the variables are left out, while the functions and constants
    // above stay defined.
    if (g_ObjectModelHooks.make_accessor == nullptr) return;
    const int32_t variables = Variable_BuiltIn_Count();
    for (int32_t i = 0; i < variables; ++i) {
        const BuiltinVariableEntry* entry = Variable_BuiltIn_Entry(i);
        if (entry == nullptr || entry->name == nullptr || entry->global == 0) continue;
        // A variable is stored as a getter and setter pair rather than a value, so each access
        // goes through the engine's own entry points.
        QbObjectBase* pair = g_ObjectModelHooks.make_accessor(entry->getter, entry->setter);
        if (pair == nullptr) continue;
        RootStackScope keep(g_GCEnabled ? pair : nullptr);
        DefineOn(engine, entry->name, RValue::Object(pair), kJSAttrEnumerable);
    }
}

} // namespace

const RValue* JS_ArgumentOrUndefined(int argc, const RValue* args, int n) {
    // One shared constant with static lifetime, so the returned pointer stays valid after the
    // call.
    static const RValue undefined = RValue::Undefined();
    return n < argc ? &args[n] : &undefined;
}

void JS_Global_isNaN(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    double d = 0;
    if (!NumberArgument(argc, args, &d)) return;
    RValue_SetBool(&result, std::isnan(d));
}

void JS_Global_isFinite(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    double d = 0;
    if (!NumberArgument(argc, args, &d)) return;
    RValue_SetBool(&result, std::isfinite(d));
}

void JS_Global_parseFloat(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc < 1) {
        RValue_SetReal(&result, JS_NaN());
        return;
    }
    RValue text;
    RValue_SetUnset(&text);
    const int32_t code = F_JS_ToString(&text, &args[0]);
    if (code != 0) {
        RValue_Free(&text);
        // Thrown for status 1 only; with status 2 an exception is already pending and must not be
        // replaced.
        if (code == 1) JS_ThrowTypeError("parseFloat expects a string as the first argument");
        return;
    }
    const char* start = SkipBlanks(RValue_GetRefString(&text));
    char* end = nullptr;
    // strtod sets errno on a range error but never clears it, so an old ERANGE would otherwise be
    // taken for this call's.
    errno = 0;
    const double d = std::strtod(start, &end);
    // ERANGE can also report underflow, so the infinity test is needed: "1e400" counts as overflow
    // and gives NaN, while "1e-400" keeps the tiny result.
    const bool overflow = errno == ERANGE && std::isinf(d);
    // An unmoved end means no number was found. Text after the number is ignored, so "12px" gives
    // 12.
    RValue_SetReal(&result, end == start || overflow ? JS_NaN() : d);
    RValue_Free(&text);
}

void JS_Global_parseInt(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc < 1) {
        RValue_SetReal(&result, JS_NaN());
        return;
    }
    RValue text;
    RValue_SetUnset(&text);
    int32_t code = F_JS_ToString(&text, &args[0]);
    if (code != 0) {
        RValue_Free(&text);
        if (code == 1) JS_ThrowTypeError("parseInt expects a string as the first argument");
        return;
    }
    // Points into text, which therefore may be freed only after the digits are read or on an early
    // return.
    const char* s = SkipBlanks(RValue_GetRefString(&text));
    int32_t sign = 1;
    if (*s == '-') {
        sign = -1;
        ++s;
    } else if (*s == '+') {
        ++s;
    }
    RValue radix_value(0.0);
    code = F_JS_ToInt32(&radix_value, JS_ArgumentOrUndefined(argc, args, 1));
    int32_t radix = radix_value.Kind() == VALUE_REAL ? static_cast<int32_t>(radix_value.real) : 0;
    RValue_Free(&radix_value);
    if (code == 2) {
        RValue_Free(&text);
        return;
    }
    bool prefix_allowed = false;
    if (radix == 0) {
        // Radix 0, which a missing argument also comes to, means decimal unless a hex prefix
        // follows.
        radix = 10;
        prefix_allowed = true;
    } else if (radix == 16) {
        prefix_allowed = true;
    }
    double number = JS_NaN();
    if (radix >= 2 && radix <= 36) {
        // "0x1F" without a radix switches to 16 and gives 31. With radix 10 the prefix is not
        // recognised, so reading stops at the x and gives 0.
        if (prefix_allowed && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
            radix = 16;
            s += 2;
        }
        // Without a first digit, as in "0x" alone, number stays NaN; so it does for a radix
        // outside 2 to 36.
        if (JS_IsDigitInRadix(static_cast<unsigned char>(*s), radix)) {
            uint32_t value = 0;
            for (; JS_IsDigitInRadix(static_cast<unsigned char>(*s), radix); ++s)
                value = value * static_cast<uint32_t>(radix) +
                        static_cast<uint32_t>(JS_DigitValue(static_cast<unsigned char>(*s), radix));
            // Unsigned arithmetic keeps the sum and the sign step defined when they wrap. For
            // "-12" the value 12 times 4294967295 wraps to 4294967284, which reads as -12 in 32
            // signed bits.
            number = static_cast<double>(static_cast<int32_t>(value * static_cast<uint32_t>(sign)));
        }
    }
    RValue_SetReal(&result, number);
    RValue_Free(&text);
}

void JS_InitGlobalObject() {
    QbObjectBase* global = g_GlobalObject;
    if (global == nullptr) return;
    RootStackScope keep_global(g_GCEnabled ? global : nullptr);
    DefineOn(global, "undefined", RValue::Undefined(), 0);
    DefineOn(global, "NaN", RValue(JS_NaN()), 0);
    DefineOn(global, "Infinity", RValue(HUGE_VAL), 0);
    JS_AddMethods(global, kGlobalFunctions, kJSAttrHidden);
    JS_SetPrototype(global, g_JSWellKnown.object_prototype);
    global->class_name = "Object";
    global->flags |= kObjectFlagExtensible;
    JS_SetDefaultMethods(global);

    QbObjectBase* engine = JS_AllocPlainObject();
    RootStackScope keep_engine(g_GCEnabled ? engine : nullptr);
    g_JSWellKnown.engine_namespace = engine;
    FillEngineNamespace(engine);
    DefineOn(global, "zr", RValue::Object(engine), kJSAttrEnumerable);
    DefineOn(global, "global", RValue::Object(global), kJSAttrEnumerable);
    engine->enclosing_scope = nullptr;
    // The scope chain runs from the global object to the engine namespace and ends there, since
    // engine has no enclosing scope. The barrier tells the collector of the new reference.
    global->enclosing_scope = engine;
    GC_WriteBarrier(global, engine);
}
