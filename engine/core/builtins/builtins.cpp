#include "engine/core/builtins/builtins.h"

#include <cstring>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/system/qb_error.h"
#include "engine/core/value/ref_array.h"
#include "engine/core/value/ref_string.h"

namespace {

std::vector<BuiltinFunctionEntry> s_table;
std::unordered_map<std::string, int32_t> s_rowByName;
int32_t s_current = -1; // row being run, -1 outside builtin calls

constexpr int kInlineArguments = 16;

// A name already in the table keeps its row (and so its id); the later
// registration replaces the row's function, declared count and kind.
void AddRow(const char* name, BuiltinFunction function, int32_t argument_count, bool runs_script,
            bool own_count = false) {
    std::string key = name != nullptr ? name : "";
    auto existing = s_rowByName.find(key);
    if (existing != s_rowByName.end()) {
        BuiltinFunctionEntry& row = s_table[existing->second];
        row.function = function;
        row.argument_count = argument_count;
        row.runs_script = runs_script;
        row.own_count = own_count;
        return;
    }
    if (s_table.size() == s_table.capacity()) s_table.reserve(s_table.capacity() + kBuiltinTableGrowth);
    BuiltinFunctionEntry& row = s_table.emplace_back();
    row.name = std::move(key);
    row.function = function;
    row.argument_count = argument_count;
    row.runs_script = runs_script;
    row.own_count = own_count;
    s_rowByName.emplace(row.name, static_cast<int32_t>(s_table.size() - 1));
}

void CopyBits(RValue* dst, const RValue* src) {
    dst->v64 = src->v64;
    dst->flags = src->flags;
    dst->kind = src->kind;
}

// Extra references on the string and array arguments of a builtin that
// runs script code, dropped when the call returns by any way.
class ArgumentHold {
  public:
    ArgumentHold(RValue* args, int argc, bool hold) : m_args(args), m_argc(hold ? argc : 0) {
        for (int i = 0; i < m_argc; ++i) {
            if (m_args[i].Kind() == VALUE_STRING && m_args[i].str != nullptr) m_args[i].str->AddRef();
            if (m_args[i].Kind() == VALUE_ARRAY && m_args[i].arr != nullptr) m_args[i].arr->AddRef();
        }
    }
    ~ArgumentHold() {
        const RValue holder; // owns nothing, so no array changes owner
        for (int i = 0; i < m_argc; ++i) {
            if (m_args[i].Kind() == VALUE_STRING && m_args[i].str != nullptr) m_args[i].str->Release();
            if (m_args[i].Kind() == VALUE_ARRAY && m_args[i].arr != nullptr)
                RefArray_Release(m_args[i].arr, &holder);
        }
    }
    ArgumentHold(const ArgumentHold&) = delete;
    ArgumentHold& operator=(const ArgumentHold&) = delete;

  private:
    RValue* m_args;
    int m_argc;
};

// Restores the current builtin on every way out of a call.
class CurrentBuiltinScope {
  public:
    explicit CurrentBuiltinScope(int32_t index) : m_saved(s_current) { s_current = index; }
    ~CurrentBuiltinScope() { s_current = m_saved; }
    CurrentBuiltinScope(const CurrentBuiltinScope&) = delete;
    CurrentBuiltinScope& operator=(const CurrentBuiltinScope&) = delete;

  private:
    int32_t m_saved;
};

// The checks before a call from outside the interpreter: a row of the table
// with a function, and arguments it takes. A refused call is reported.
bool CallAllowed(int32_t index, int argc, bool has_arguments) {
    if (index < 0 || index >= Code_Function_Count() || s_table[index].function == nullptr) {
        QbError("call of unknown builtin function id %d", index);
        return false;
    }
    const BuiltinFunctionEntry& row = s_table[index];
    if (argc < 0 || (argc > 0 && !has_arguments) || !Builtin_AcceptsCount(row, argc)) {
        QbError("%s() - wrong number of arguments (%d given, %d expected)", row.name.c_str(), argc,
                row.argument_count);
        return false;
    }
    return true;
}

} // namespace

void Function_Add(const char* name, BuiltinFunction function, int32_t argument_count, bool) {
    AddRow(name, function, argument_count, false);
}

void Function_AddScriptCaller(const char* name, BuiltinFunction function, int32_t argument_count) {
    AddRow(name, function, argument_count, true);
}

void Function_AddCountChecking(const char* name, BuiltinFunction function, int32_t argument_count) {
    AddRow(name, function, argument_count, false, true);
}

bool Builtin_AcceptsCount(const BuiltinFunctionEntry& row, int argc) {
    // Fewer arguments than declared would have the builtin read past them;
    // more are there to read and go unread.
    return row.own_count || row.argument_count < 0 || argc >= row.argument_count;
}

void Function_Replace(const char* name, BuiltinFunction function) {
    if (name == nullptr) return;
    auto it = s_rowByName.find(name);
    if (it != s_rowByName.end()) s_table[it->second].function = function;
}

bool Function_FindBuiltin(const char* name, int32_t* id) {
    *id = kFunctionIdNone;
    if (name == nullptr) return false;
    auto it = s_rowByName.find(name);
    if (it == s_rowByName.end()) return false;
    *id = it->second;
    return true;
}

void Code_Function_GetInfo(int32_t index, const char** name, BuiltinFunction* function,
                           int32_t* argument_count) {
    if (index < 0 || index >= Code_Function_Count()) return;
    const BuiltinFunctionEntry& row = s_table[index];
    *name = row.name.c_str();
    *function = row.function;
    *argument_count = row.argument_count;
}

int32_t Code_Function_Count() {
    return static_cast<int32_t>(s_table.size());
}
int32_t Code_Function_Capacity() {
    return static_cast<int32_t>(s_table.capacity());
}

void Code_Function_Free() {
    std::vector<BuiltinFunctionEntry>().swap(s_table);
    s_rowByName.clear();
    s_current = -1;
}

RValue* QbCallBuiltin(CInstance* self, CInstance* other, RValue* result, int argc, int32_t index,
                      RValue** args) {
    RValue_SetUndefined(result);
    if (!CallAllowed(index, argc, args != nullptr)) return result;

    RValue inline_values[kInlineArguments];
    std::unique_ptr<RValue[]> heap_values;
    RValue* values = inline_values;
    if (argc > kInlineArguments) {
        heap_values = std::make_unique<RValue[]>(static_cast<size_t>(argc));
        values = heap_values.get();
    }
    for (int i = 0; i < argc; ++i) {
        if (args[i] != nullptr) CopyBits(&values[i], args[i]);
    }

    Builtin_CallRow(index, *result, self, other, argc, values);
    // A builtin may change its arguments in place (@@delete@@ releases its
    // argument and leaves it undefined): the caller's values follow, as the
    // interpreter's stack slots do, so nothing is released twice.
    for (int i = 0; i < argc; ++i) {
        if (args[i] != nullptr) CopyBits(args[i], &values[i]);
    }
    return result;
}

const BuiltinFunctionEntry* Code_Function_Row(int32_t index) {
    if (index < 0 || index >= Code_Function_Count()) return nullptr;
    return &s_table[index];
}

bool Builtin_CallChecked(int32_t index, RValue& result, CInstance* self, CInstance* other, int argc,
                         RValue* args) {
    if (!CallAllowed(index, argc, args != nullptr)) return false;
    Builtin_CallRow(index, result, self, other, argc, args);
    return true;
}

void Builtin_CallRow(int32_t index, RValue& result, CInstance* self, CInstance* other, int argc,
                     RValue* args) {
    const BuiltinFunctionEntry& row = s_table[index];
    BuiltinFunction function = row.function;
    ArgumentHold hold(args, argc, row.runs_script);
    CurrentBuiltinScope scope(index);
    function(result, self, other, argc, args);
}

const char* Builtin_CurrentName() {
    const BuiltinFunctionEntry* row = Builtin_CurrentRow();
    return row != nullptr ? row->name.c_str() : nullptr;
}

const BuiltinFunctionEntry* Builtin_CurrentRow() {
    return Code_Function_Row(s_current);
}
