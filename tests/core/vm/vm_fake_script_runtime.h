// A recording stand-in for the script object runtime: ECMAScript-like
// conversions of numbers, booleans and strings, the comparisons the
// instructions ask for, properties kept in a map per object, and thrown
// errors recorded as "TypeError: ..." / "ReferenceError: ..." among the
// test's messages (nothing is left pending). Installed for one scope.
#pragma once

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "engine/core/object/object_base.h"
#include "engine/core/subsystem_hooks/script_runtime_hooks.h"
#include "engine/core/value/rvalue.h"
#include "tests/core/vm/vm_test_support.h"

namespace vmtest {

// Replaces entries of the global hook table while it lives and puts the old table back when
// destroyed. The conversions return 0 on success and 1 on failure, leaving the result unwritten on
// failure. The recorded state is static, so instances share it and should not overlap: destroying
// one empties the properties of the other.
class FakeScriptRuntime {
  public:
    // Properties by object and name; arguments objects made by calls.
    static inline std::map<std::pair<QbObjectBase*, std::string>, RValue> properties;
    static inline std::vector<std::string> calls; // conversions made, in order

    // m_saved copies the table before any entry is changed. Hooks that are not assigned here keep
    // what they held.
    FakeScriptRuntime() : m_saved(g_ScriptRuntimeHooks) {
        calls.clear();
        ScriptRuntimeHooks& h = g_ScriptRuntimeHooks;
        h.to_number = [](RValue* r, const RValue* v) { return Number("to_number", r, v); };
        h.to_int32 = [](RValue* r, const RValue* v) { return Integer("to_int32", r, v, true); };
        h.to_uint32 = [](RValue* r, const RValue* v) { return Integer("to_uint32", r, v, false); };
        // Objects and arrays fail here instead of being converted; other kinds are copied
        // unchanged. The hint is ignored.
        h.to_primitive = [](RValue* r, const RValue* v, int32_t) {
            calls.push_back("to_primitive");
            if (v->Kind() == VALUE_OBJECT || v->Kind() == VALUE_ARRAY) return 1;
            *r = *v;
            return 0;
        };
        // Anything but a string goes through AsNumber and %.15g: 2.0 becomes "2" and a true bool
        // becomes "1", not "true".
        h.to_string = [](RValue* r, const RValue* v) {
            calls.push_back("to_string");
            if (v->Kind() == VALUE_STRING) {
                *r = *v;
                return 0;
            }
            double d = 0;
            if (!AsNumber(v, &d)) return 1;
            char text[64];
            std::snprintf(text, sizeof text, "%.15g", d);
            RValue_SetString(r, text);
            return 0;
        };
        h.to_object = [](RValue*, const RValue*) { return 1; };
        // A string is true when it is not empty, so "0" is true while the number 0 and NaN are
        // false. Kinds that AsNumber cannot read, objects among them, give false.
        h.to_boolean = [](const RValue* v) {
            calls.push_back("to_boolean");
            if (v->Kind() == VALUE_STRING) {
                const char* t = RValue_GetRefString(v);
                return t != nullptr && t[0] != '\0';
            }
            double d = 0;
            return AsNumber(v, &d) && d != 0 && !std::isnan(d);
        };
        // Answers x < y as 1 or 0. With NaN on either side the result is a default RValue, neither
        // yes nor no, which lets the caller give 0 for both < and >=. An operand that AsNumber
        // cannot read counts as 0.
        h.abstract_relational = [](RValue* r, const RValue* x, const RValue* y, bool) {
            double a = 0, b = 0;
            AsNumber(x, &a);
            AsNumber(y, &b);
            if (std::isnan(a) || std::isnan(b)) {
                *r = RValue();
            } else {
                *r = RValue(a < b ? 1.0 : 0.0);
            }
            return 0;
        };
        // Compares as numbers only, so 2 equals "2". Undefined becomes NaN and equals nothing, not
        // even another undefined.
        h.abstract_equality = [](RValue* r, const RValue* x, const RValue* y) {
            double a = 0, b = 0;
            AsNumber(x, &a);
            AsNumber(y, &b);
            *r = RValue(a == b ? 1.0 : 0.0);
            return 0;
        };
        // The kinds must match before the numbers are looked at: real 2 differs from the string
        // "2" and also from int32 2.
        h.strict_equality = [](const RValue* x, const RValue* y) {
            double a = 0, b = 0;
            return x->Kind() == y->Kind() && AsNumber(x, &a) && AsNumber(y, &b) && a == b;
        };
        // Searches the object first and then its prototypes, so the nearest property wins. When
        // none is found, r is left as the caller set it.
        h.get_property = [](QbObjectBase* o, RValue* r, const char* name) {
            for (QbObjectBase* p = o; p != nullptr; p = p->prototype) {
                auto it = properties.find({p, name});
                if (it != properties.end()) {
                    *r = it->second;
                    return;
                }
            }
        };
        // Writes to the object itself even if a prototype has the same name, which then hides the
        // inherited value from get_property.
        h.put_property = [](QbObjectBase* o, const char* name, const RValue* v) {
            properties[{o, name}] = *v;
        };
        // Looks only at the object's own properties and returns whether one was removed.
        h.delete_property = [](QbObjectBase* o, const char* name) { return properties.erase({o, name}) > 0; };
        h.throw_reference_error = [](const char* m) {
            Messages().push_back(std::string("ReferenceError: ") + m);
        };
        h.throw_type_error = [](const char* m) { Messages().push_back(std::string("TypeError: ") + m); };
    }

    ~FakeScriptRuntime() {
        // The map is static and keyed by object address. Entries left behind could match a new
        // object that a later test gets at the same address.
        for (auto& [key, value] : properties)
            RValue_Free(&value);
        properties.clear();
        g_ScriptRuntimeHooks = m_saved;
    }

    FakeScriptRuntime(const FakeScriptRuntime&) = delete;
    FakeScriptRuntime& operator=(const FakeScriptRuntime&) = delete;

  private:
    // Returns false for kinds without a number, such as objects, arrays and unset values, and
    // leaves *d alone. Callers therefore set d to 0 first.
    static bool AsNumber(const RValue* v, double* d) {
        switch (v->Kind()) {
        case VALUE_REAL:
        case VALUE_BOOL:
            *d = v->real;
            return true;
        case VALUE_INT32:
            *d = v->v32;
            return true;
        case VALUE_INT64:
            *d = double(v->v64);
            return true;
        case VALUE_UNDEFINED:
            *d = NAN;
            return true;
        case VALUE_STRING: {
            const char* t = RValue_GetRefString(v);
            char* end = nullptr;
            *d = t == nullptr || t[0] == '\0' ? 0 : std::strtod(t, &end);
            // end stays null for a null or empty string, which keeps its 0. Otherwise the whole
            // text must be a number: "2" gives 2, while "10abc" gives NaN, unlike the engine
            // comparison that reads it as 10.
            if (end != nullptr && *end != '\0') *d = NAN;
            return true;
        }
        default:
            return false;
        }
    }

    static int32_t Number(const char* what, RValue* r, const RValue* v) {
        calls.push_back(what);
        double d = 0;
        if (!AsNumber(v, &d)) return 1;
        *r = RValue(d);
        return 0;
    }

    static int32_t Integer(const char* what, RValue* r, const RValue* v, bool is_signed) {
        calls.push_back(what);
        double d = 0;
        if (!AsNumber(v, &d)) return 1;
        // NaN and the infinities become 0. Other values lose their fraction toward zero, so -1.5
        // becomes -1.
        const double whole = std::isfinite(d) ? std::trunc(d) : 0;
        // fmod brings the value within 2^32, so 4294967297 becomes 1 and the cast to int64 cannot
        // overflow. Going through int64 matters for negatives, since converting a negative double
        // straight to uint32 is undefined. -1 becomes 0xFFFFFFFF, read back as -1 when signed and
        // 4294967295 when not.
        const auto bits = static_cast<uint32_t>(static_cast<int64_t>(std::fmod(whole, 4294967296.0)));
        *r = RValue(is_signed ? double(static_cast<int32_t>(bits)) : double(bits));
        return 0;
    }

    ScriptRuntimeHooks m_saved;
};

} // namespace vmtest
