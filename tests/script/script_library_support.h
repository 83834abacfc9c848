// Calls into the library objects the way script code reaches them: members
// read with [[Get]] and called with JS_Call, a this object given.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "engine/script/call/js_call.h"
#include "engine/script/convert/js_convert.h"
#include "engine/script/library/global_string_date.h"
#include "tests/script/script_test_support.h"
#include "tests/support/value_list.h"

namespace scripttest {

class ScriptLibraryTest : public ScriptRuntimeTest {
  protected:
    // [[Get]] of an object-valued member, or null.
    static QbObjectBase* Member(QbObjectBase* o, const char* name) {
        RValue v = Get(o, name);
        QbObjectBase* object = v.Kind() == VALUE_OBJECT ? v.obj : nullptr;
        RValue_Free(&v);
        return object;
    }

    // Calls function with the this object and the arguments (released
    // afterwards); a fresh exception state first. The result is owned.
    static RValue CallWith(QbObjectBase* function, QbObjectBase* self, ValueList args) {
        g_JSException.pending = false;
        RValue result;
        RValue_SetUndefined(&result);
        EXPECT_NE(function, nullptr);
        if (function != nullptr) JS_Call(self, &result, function, args.Count(), args.data());
        return result;
    }

    // A global function called with the global object as this.
    static RValue CallGlobal(const char* name, ValueList args) {
        return CallWith(Member(g_GlobalObject, name), g_GlobalObject, std::move(args));
    }

    // new String(text) through the constructor's construct entry.
    static QbObjectBase* NewString(const char* text) {
        RValue arg = Str(text);
        RValue result;
        RValue_SetUndefined(&result);
        JS_String_Construct(result, nullptr, nullptr, 1, &arg);
        RValue_Free(&arg);
        return result.Kind() == VALUE_OBJECT ? result.obj : nullptr;
    }

    // text.name(args...) with a String object of text as this.
    static RValue Method(const char* text, const char* name, ValueList args) {
        QbObjectBase* self = NewString(text);
        RootStackScope keep(g_GCEnabled ? self : nullptr);
        return CallWith(Member(self, name), self, std::move(args));
    }

    static std::string MethodText(const char* text, const char* name, ValueList args) {
        RValue r = Method(text, name, std::move(args));
        std::string t = Text(r);
        RValue_Free(&r);
        return t;
    }

    static double Number(const RValue& v) { return v.Kind() == VALUE_REAL ? v.real : -12345.5; }

    static double MethodNumber(const char* text, const char* name, ValueList args) {
        RValue r = Method(text, name, std::move(args));
        const double d = Number(r);
        RValue_Free(&r);
        return d;
    }
};

} // namespace scripttest
