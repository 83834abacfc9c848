// The script runtime fixture with calls of library members as script code
// makes them: through function objects found by property reads, with the
// this object given. A thrown exception has no handler here; its text is
// kept in thrown_ and the exception cleared.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "engine/core/system/error_report.h"
#include "engine/core/value/value_convert.h"
#include "engine/io/json/json_value.h"
#include "engine/script/array/array_storage.h"
#include "engine/script/builtins/compiler_support.h"
#include "engine/script/call/js_call.h"
#include "tests/script/script_test_support.h"
#include "tests/support/scoped_hooks.h"
#include "tests/support/value_list.h"

class ScriptLibraryTest : public scripttest::ScriptRuntimeTest {
  protected:
    void SetUp() override {
        ScriptRuntimeTest::SetUp();
        // JSON.stringify lists script objects through the hook the engine's
        // wiring fills.
        g_JsonObjectHooks.for_each_property = JS_ForEachOwnProperty;
        g_JsonObjectHooks.for_each_element = JS_ForEachElement;
    }

    static void ClearException() {
        RValue_SetUndefined(&g_JSException.value);
        g_JSException.pending = false;
    }

    static RValue Get(const RValue& object, const char* name) {
        RValue v;
        RValue_SetUnset(&v);
        if (object.Kind() == VALUE_OBJECT && object.obj) JS_Get(object.obj, &v, name);
        return v;
    }
    static RValue Global(const char* name) { return Get(RValue::Object(g_GlobalObject), name); }

    // function(args...) with this; the caller releases the result.
    RValue Invoke(QbObjectBase* self, const RValue& function, ValueList args) {
        RValue result;
        ClearException();
        EXPECT_NE(JS_FunctionOf(&function), nullptr) << "not a function";
        if (JS_FunctionOf(&function)) JS_Call(self, &result, function.obj, args.Count(), args.data());
        thrown_ = g_JSException.pending ? ThrownText() : "";
        ClearException();
        return result;
    }
    // object.name(args...).
    RValue Call(const RValue& object, const char* name, ValueList args) {
        RValue method = Get(object, name);
        RValue result = Invoke(object.obj, method, std::move(args));
        RValue_Free(&method);
        return result;
    }
    // A member of a global library object: Math.max(...).
    RValue CallGlobal(const char* object, const char* name, ValueList args) {
        RValue holder = Global(object);
        RValue result = Call(holder, name, std::move(args));
        RValue_Free(&holder);
        return result;
    }

    std::string thrown_; // the last call's exception, or empty

  private:
    ScopedHooks<JsonObjectHooks> json_guard_{g_JsonObjectHooks};
};
