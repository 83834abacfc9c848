// Runs bytecode written in the assembler through the real code records
// (zalasm::EngineGame). Runtime errors and QbError reports are recorded
// instead of ending the process; every hook the fixture sets is put back
// afterwards.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/builtins/builtin_variables.h"
#include "engine/core/builtins/builtins.h"
#include "engine/core/object/code.h"
#include "engine/core/object/object_base.h"
#include "engine/core/object/script.h"
#include "engine/core/object/variables.h"
#include "engine/core/subsystem_hooks/debugger_hooks.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/subsystem_hooks/script_runtime_hooks.h"
#include "engine/core/system/error_report.h"
#include "engine/core/system/qb_error.h"
#include "engine/core/value/math_epsilon.h"
#include "engine/core/value/ref_string.h"
#include "engine/core/vm/vm_execute.h"
#include "engine/core/vm/vm_frame.h"
#include "tools/zalasm/engine_game.h"

namespace vmtest {

// Messages of VM_Error and QbError, in order.
inline std::vector<std::string>& Messages() {
    // A static inside an inline function is one list for the whole program, shared by the handlers
    // and the tests. It outlives a test, so SetUp clears it, and a test that checks several runs
    // clears it in between.
    static std::vector<std::string> messages;
    return messages;
}

using Source = zalasm::EngineSource;

// Tests reuse these sizes, for instance to create local scopes by hand that match
// g_VMLocalVariableCount.
constexpr int32_t kInstanceSlots = 32;
constexpr int32_t kGlobalSlots = 32;
constexpr int32_t kLocalSlots = 16;

// The engine keeps its state in globals, so the fixture copies the hook tables and the epsilon,
// builds a small engine for one test and then writes the copies back.
class VMTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Copied before anything below can change a hook; game_string, for one, is replaced
        // further down.
        m_savedRunner = g_RunnerHooks;
        m_savedScript = g_ScriptRuntimeHooks;
        m_savedDebugger = g_DebuggerHooks;
        m_savedCode = g_CodeHooks;
        m_savedEpsilon = g_MathEpsilon;
        Messages().clear();
        // Setting a handler returns the one it replaces, which TearDown needs to put back.
        m_previousVMError = VM_SetErrorHandler([](const char* m) { Messages().push_back(m); });
        m_previousQbError = QbError_SetHandler([](const char* m) { Messages().push_back(m); });
        g_VariableNewLayout = true;
        g_VariableGlobalCount = kGlobalSlots;
        // These counts have to agree with the sizes passed to Variable_Init and
        // GlobalObject_Create below.
        g_VariableInstanceCount = kInstanceSlots;
        g_VMLocalVariableCount = kLocalSlots;
        Variable_Init(kGlobalSlots, kInstanceSlots);
        GlobalObject_Create(kGlobalSlots);
        VM_Init();
        g_RunnerHooks.game_string = zalasm::EngineGame::GameString;
        // Created last, once the variable tables, the global object and the VM exist, and
        // destroyed first in TearDown.
        m_game = std::make_unique<zalasm::EngineGame>();
    }

    void TearDown() override {
        // The recording handlers are still installed here, so an error reported while the game and
        // its code go away is added to the list.
        m_game.reset();
        Code_Shutdown();
        VM_SetErrorHandler(m_previousVMError);
        QbError_SetHandler(m_previousQbError);
        g_RunnerHooks = m_savedRunner;
        g_ScriptRuntimeHooks = m_savedScript;
        g_DebuggerHooks = m_savedDebugger;
        g_DebuggerState = DebuggerState{};
        g_CodeHooks = m_savedCode;
        g_MathEpsilon = m_savedEpsilon;
        // Tests switch some of these flags on and leave them so. They go back to fixed defaults,
        // not to saved values.
        g_GCEnabled = false;
        g_VMBadRefsIgnore = false;
        g_ErrorsCaptured = false;
        g_CapturedError = false;
    }

    // Returns a slot, not a variable id: calls that take an id need kVariableIdBase added.
    int32_t InstanceSlot(const std::string& name) { return m_game->InstanceSlot(name); }
    int32_t GlobalSlot(const std::string& name) { return m_game->GlobalSlot(name); }

    // A failed ASSERT leaves this function only; the calling test carries on after reporting the
    // failure.
    void Load(const std::vector<Source>& sources) {
        std::string error;
        ASSERT_TRUE(m_game->Load(sources, &error)) << error;
    }

    CCode* Entry(const std::string& name) { return m_game->Entry(name); }

    // Runs an entry for self and other; the result starts unset.
    RValue Run(const std::string& name, QbObjectBase* self = nullptr, QbObjectBase* other = nullptr,
               std::vector<RValue> args = {}) {
        RValue result;
        RValue_SetUnset(&result);
        // A null self or other becomes the global object. The VM gets a pointer into args, so the
        // elements must live until the call returns and are released after it.
        VM_Execute(Entry(name), self != nullptr ? self : g_GlobalObject,
                   other != nullptr ? other : g_GlobalObject, &result, nullptr, int32_t(args.size()),
                   args.data(), nullptr);
        for (RValue& a : args)
            RValue_Free(&a);
        // Releasing the result is left to the caller, which matters when it holds a counted value
        // such as a string.
        return result;
    }

    // Loads one entry and runs it.
    RValue RunCode(const std::string& assembly, QbObjectBase* self = nullptr) {
        Load({{"code", assembly}});
        return Run("code", self);
    }

  private:
    std::unique_ptr<zalasm::EngineGame> m_game;
    RunnerHooks m_savedRunner;
    ScriptRuntimeHooks m_savedScript;
    DebuggerHooks m_savedDebugger;
    CodeHooks m_savedCode;
    double m_savedEpsilon = 0;
    VMErrorHandler m_previousVMError = nullptr;
    QbErrorHandler m_previousQbError = nullptr;
};

// Text of a string value, "<kind N>" for anything else.
inline std::string TextOf(const RValue& v) {
    // The kind goes into the text so that a failed comparison shows what came instead of a string.
    if (v.Kind() != VALUE_STRING) return "<kind " + std::to_string(v.Kind()) + ">";
    const char* t = RValue_GetRefString(&v);
    return t != nullptr ? t : "";
}

} // namespace vmtest
