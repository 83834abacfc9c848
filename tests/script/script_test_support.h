// A fixture for the script object runtime: the variable-name tables, a
// global object, the runtime's hooks installed (every table it fills is put
// back afterwards) and the global environment built. Fatal errors (an
// unhandled script exception among them) are recorded instead of ending
// the process. Every object made is released at the end.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/builtins/argument_getters.h"
#include "engine/core/object/object_base.h"
#include "engine/core/object/variables.h"
#include "engine/core/subsystem_hooks/script_runtime_hooks.h"
#include "engine/core/system/qb_error.h"
#include "engine/runner/builtins/resource_builtins.h"
#include "engine/runner/data/game_data.h"
#include "engine/runner/data/general_header.h"
#include "engine/script/exception/js_exception.h"
#include "engine/script/library/js_library.h"
#include "engine/script/object/js_object.h"
#include "engine/script/script_install.h"
#include "tests/support/scoped_hooks.h"

namespace scripttest {

inline std::vector<std::string>& Errors() {
    static std::vector<std::string> errors;
    return errors;
}

class ScriptRuntimeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Errors().clear();
        m_previousError = QbError_SetHandler([](const char* m) { Errors().push_back(m); });
        g_VariableNewLayout = true;
        g_VariableGlobalCount = 64;
        g_VariableInstanceCount = 64;
        Variable_Init(64, 64);
        GlobalObject_Create(64);
        Script_Install();
        JS_InitGlobalObjects();
    }

    void TearDown() override {
        RValue_SetUndefined(&g_JSException.value);
        g_JSException.pending = false;
        for (int32_t i = 0; i < g_ObjectTable.capacity; ++i)
            if (g_ObjectTable.entries[i] != nullptr) Object_Free(g_ObjectTable.entries[i], false);
        QbObjectBase::FreePool();
        g_GlobalObject = nullptr;
        g_JSWellKnown = JSWellKnown{};
        if (g_ObjectModelHooks.drop_prototypes != nullptr) g_ObjectModelHooks.drop_prototypes();
        Variable_FreeNames();
        QbError_SetHandler(m_previousError);
    }

    static QbObjectBase* NewObject() { return JS_AllocPlainObject(); }

    static RValue Str(const char* text) {
        RValue v;
        RValue_SetUnset(&v);
        RValue_SetString(&v, text);
        return v;
    }

    // [[Get]] as an owned value.
    static RValue Get(QbObjectBase* o, const char* name) {
        RValue v;
        RValue_SetUnset(&v);
        JS_Get(o, &v, name);
        return v;
    }

    static std::string Text(const RValue& v) {
        if (v.Kind() != VALUE_STRING) return "<kind " + std::to_string(v.Kind()) + ">";
        const char* t = RValue_GetRefString(&v);
        return t != nullptr ? t : "";
    }
    // The text of a value handed over (a result or a Get), which is released.
    static std::string Text(RValue&& v) {
        std::string text = Text(static_cast<const RValue&>(v));
        RValue_Free(&v);
        return text;
    }

    // The own property's descriptor value (borrowed).
    static RValue Own(QbObjectBase* o, const char* name) {
        RValue d;
        JS_CallGetOwnProperty(o, &d, name);
        return d;
    }

    static QbObjectBase* GlobalBinding(const char* name) {
        RValue d = Own(g_GlobalObject, name);
        return d.Kind() == VALUE_OBJECT ? d.obj : nullptr;
    }

    // The text of the last exception thrown.
    static std::string ThrownText() {
        RValue text;
        RValue_SetUnset(&text);
        const RValue& e = g_JSException.value;
        if (e.Kind() == VALUE_OBJECT && e.obj != nullptr) {
            RValue name = Get(e.obj, "name");
            RValue message = Get(e.obj, "message");
            std::string joined = Text(name) + ": " + Text(message);
            RValue_Free(&name);
            RValue_Free(&message);
            return joined;
        }
        return Text(e);
    }

  private:
    // Every table the runtime's install fills.
    ScopedHooks<ScriptRuntimeHooks, ObjectModelHooks, ToNumberFunction, RValueScriptHooks, ScriptExecuteHooks,
                GeneralHeaderHooks, GameDataHooks>
        m_hooks{g_ScriptRuntimeHooks, g_ObjectModelHooks,   g_ArgumentToNumber, g_RValueScriptHooks,
                g_ScriptExecuteHooks, g_GeneralHeaderHooks, g_GameDataHooks};
    QbErrorHandler m_previousError = nullptr;
};

} // namespace scripttest
