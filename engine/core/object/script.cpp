/*
 * Keeps the script table: it is built from game data, bound to runnable code, called by index and
 * searched by name. Script_Load fills the table, Script_SetGlobalInitialisers stores the start-up
 * entries, and Script_PrepareAll then binds the scripts and runs those entries, so start-up needs
 * this order. Script_Perform swaps the shared argument globals in and out around a run and
 * consumes the argument values. Loading, binding and freeing go through TableChanged, so that
 * lookups held elsewhere can tell they are stale.
 */
#include "engine/core/object/script.h"

#include "engine/core/builtins/builtins.h"
#include "engine/core/object/code.h"
#include "engine/core/object/instance.h"
#include "engine/core/object/object_base.h"
#include "engine/core/object/runtime_services.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/error_report.h"
#include "engine/core/value/rvalue.h"

RValue* g_ScriptArguments = nullptr;
int32_t g_ScriptArgumentCount = 0;
uint32_t g_ScriptTableGeneration = 1;

namespace {

// A null element is an empty position; it keeps the indices of the scripts after it unchanged.
std::vector<std::unique_ptr<CScript>> g_Scripts;
std::vector<int32_t> g_GlobalInitialisers;

void TableChanged() {
    // After 4294967295 the counter wraps to 0, a value it must not hold, so it restarts at 1.
    if (++g_ScriptTableGeneration == 0) g_ScriptTableGeneration = 1;
}

bool Fail(std::string* error, const std::string& message) {
    if (error != nullptr) *error = message;
    return false;
}

// Releases the argument values and makes them undefined.
void ConsumeArguments(RValue* args, int32_t argc) {
    for (int32_t i = 0; args != nullptr && i < argc; ++i)
        RValue_SetUndefined(&args[i]);
}

} // namespace

CScript::~CScript() = default;

std::string CScript::GetSourceText() const {
    return source_copy.value_or(std::string());
}

bool Script_Load(const GameDataView& image, size_t chunk_offset, size_t chunk_length, std::string* error) {
    // Emptied first, so a refusal below leaves no scripts behind.
    Script_FreeAll();
    const uint64_t begin = chunk_offset;
    // The sums are done in 64 bits, so offsets near the top of the 32-bit range do not wrap below
    // the limits.
    const uint64_t end = begin + chunk_length;
    if (image.data == nullptr || end > image.size || chunk_length < 4) {
        return Fail(error, "SCPT chunk lies outside the game data or is too short for its count");
    }
    const uint64_t count = image.WordAt(begin);
    // A 12-byte chunk holds at most two offsets (4 + 2 * 4 = 12); a count of 3 needs 16 and is
    // refused before the table is allocated.
    if (4 + count * 4 > chunk_length) {
        return Fail(error, "SCPT chunk script count " + std::to_string(count) + " needs " +
                               std::to_string(4 + count * 4) + " bytes, the chunk has " +
                               std::to_string(chunk_length));
    }
    // Decides what the second word of each record means: a text offset when true, otherwise a code
    // index.
    const bool source_in_place = !Code_HasChunk() && !Code_IsNative();
    std::vector<std::unique_ptr<CScript>> scripts(count);
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t record = image.WordAt(begin + 4 + i * 4);
        if (record == 0) continue;
        const std::string who = "SCPT entry " + std::to_string(i);
        if (record < begin || record + 8 > end)
            return Fail(error, who + ": record lies outside the SCPT chunk");
        auto script = std::make_unique<CScript>();
        const uint32_t name = image.WordAt(record);
        const uint32_t second = image.WordAt(record + 4);
        if (name != 0) {
            const char* text = image.TextAt(name);
            if (text == nullptr) return Fail(error, who + ": name is not a terminated text in the game data");
            script->name = text;
        }
        if (source_in_place) {
            const char* text = image.TextAt(second);
            if (second != 0 && text == nullptr) {
                return Fail(error, who + ": source text is not a terminated text in the game data");
            }
            script->source_copy = text != nullptr ? text : "";
        } else {
            script->code_index = static_cast<int32_t>(second);
        }
        scripts[i] = std::move(script);
    }
    // Installed only once the whole chunk has passed; an error above drops the partial local
    // table.
    g_Scripts = std::move(scripts);
    TableChanged();
    return true;
}

void Script_SetGlobalInitialisers(std::vector<int32_t> code_indices) {
    g_GlobalInitialisers = std::move(code_indices);
}

bool Script_PrepareAll() {
    for (auto& s : g_Scripts) {
        if (!s) continue;
        if (Code_IsNative()) {
            s->native_row = Code_NativeRow(s->code_index);
        } else if (Code_HasChunk()) {
            s->code = std::make_unique<CCode>(s->code_index, false);
        } else {
            std::string message = "COMPILATION ERROR in Script: " + s->name + "\n";
            Error_Show(message.c_str(), false);
            // Scripts before this one may already be bound, so the generation moves on failure
            // too.
            TableChanged();
            return false;
        }
    }
    // Comes before the game code below runs, since the bindings have just changed.
    TableChanged();
    for (int32_t index : g_GlobalInitialisers) {
        CCode entry(index, false);
        RValue result;
        Code_ExecuteChecked(Instance_GlobalSelf(), Instance_GlobalSelf(), &entry, &result, 0);
        RValue_Free(&result);
    }
    if (g_GCEnabled) {
        for (size_t i = 0; i < g_Scripts.size(); ++i) {
            CScript* s = g_Scripts[i].get();
            // Offset 0 marks code that starts its block, the top-level body; entries further
            // inside a block are skipped.
            if (s == nullptr || s->code == nullptr || s->code->code_offset != 0) continue;
            RValue result;
            RValue_SetUnset(&result);
            Script_Perform(static_cast<int32_t>(i), Instance_GlobalSelf(), Instance_GlobalSelf(), 0, &result,
                           nullptr);
            RValue_Free(&result);
        }
    }
    return true;
}

bool Script_Perform(int32_t index, CInstance* self, CInstance* other, int32_t argc, RValue* result,
                    RValue* args) {
    CScript* s = Script_Data(index);
    if (s == nullptr) {
        ConsumeArguments(args, argc);
        return false;
    }
    CCode* entry = s->code.get();
    const bool native = s->native_row != nullptr;
    const bool runnable_bytecode =
        entry != nullptr && entry->native_row == nullptr && entry->code != nullptr && entry->code->size > 0;
    // A script without runnable code still counts as success: its arguments are consumed and the
    // result is left as passed in.
    bool ok = true;
    if (native || runnable_bytecode) {
        // Kept in locals, so a script that calls another gets its own arguments back afterwards.
        RValue* saved_args = g_ScriptArguments;
        const int32_t saved_count = g_ScriptArgumentCount;
        g_ScriptArguments = args;
        g_ScriptArgumentCount = argc;
        if (native) {
            if (g_CodeExecutionOn && s->native_row->script != nullptr) {
                // Compiled scripts take an array of pointers, so each one points into args; with
                // null args the entries stay null.
                std::vector<RValue*> pointers(argc > 0 ? argc : 0);
                for (int32_t i = 0; i < argc && args != nullptr; ++i)
                    pointers[i] = &args[i];
                s->native_row->script(self, other, result, argc, pointers.data());
            }
        } else {
            ok = Code_ExecuteWithArguments(self, other, entry, result, self != nullptr ? 1 : 0, argc, args);
        }
        g_ScriptArguments = saved_args;
        g_ScriptArgumentCount = saved_count;
    }
    // Done after the run, because the script reads these values in place.
    ConsumeArguments(args, argc);
    return ok;
}

CScript* Script_Data(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= g_Scripts.size()) return nullptr;
    return g_Scripts[index].get();
}

bool Script_Exists(int32_t index) {
    return Script_Data(index) != nullptr;
}

int32_t Script_Find(const char* name) {
    if (name == nullptr) return -1;
    // Searches from the end, so among duplicates the highest index wins: names a, b, a give 2 for
    // a.
    for (size_t i = g_Scripts.size(); i-- > 0;) {
        if (g_Scripts[i] && g_Scripts[i]->name == name) return static_cast<int32_t>(i);
    }
    return -1;
}

std::string Script_GetName(int32_t index) {
    CScript* s = Script_Data(index);
    return s != nullptr ? s->name : std::string("<undefined>");
}

int32_t Script_Number() {
    return static_cast<int32_t>(g_Scripts.size());
}

CScript* Script_FindOwner(const char* name) {
    CScript* named = Script_Data(Script_Find(name));
    if (named == nullptr || named->code == nullptr || named->code->code == nullptr) return nullptr;
    const uint32_t* block = named->code->code->code;
    for (size_t i = g_Scripts.size(); i-- > 0;) {
        CScript* s = g_Scripts[i].get();
        // Compares block addresses, not contents: the encloser is a script that starts at offset 0
        // of the very same block. A top-level script can therefore find itself.
        if (s != nullptr && s->code != nullptr && s->code->code_offset == 0 && s->code->code != nullptr &&
            s->code->code->code == block) {
            return s;
        }
    }
    return nullptr;
}

void Script_FreeAll() {
    g_Scripts.clear();
    g_Scripts.shrink_to_fit();
    TableChanged();
}

FunctionLookupHooks g_FunctionLookupHooks;

bool Code_Function_Find(const char* name, int32_t* id) {
    *id = kFunctionIdNone;
    if (name == nullptr || *name == '\0') return false;
    // Scripts come first and so hide extension functions and builtins of the same name; script 5
    // gives id 100005.
    const int32_t script = Script_Find(name);
    if (script >= 0) {
        *id = kFunctionIdScriptBase + script;
        return true;
    }
    if (g_FunctionLookupHooks.extension_find != nullptr) {
        const int32_t extension = g_FunctionLookupHooks.extension_find(name);
        if (extension >= 0) {
            *id = kFunctionIdExtensionBase + extension;
            return true;
        }
    }
    if (!Code_IsNative() && std::strcmp(name, "script_execute") == 0) {
        *id = kFunctionIdScriptExecute;
        return true;
    }
    return Function_FindBuiltin(name, id);
}
