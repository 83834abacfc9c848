/*
 * Keeps a growing table of named values in which entry i pairs s_names[i] with s_values[i], the
 * name count serving as the length of both. Code_Constant_Init loads the built-in rows that fit
 * the mode flags and then calls the platform hook, so flags and hook must be set beforehand. Game
 * constants come in through Code_Constant_Prepare, which has each name trimmed and checked before
 * it is added as 0. Searches by name run from the end, so a later entry hides an earlier one of
 * the same name.
 */
#include "engine/core/builtins/constants.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/os_support.h"

namespace {

// Names and values are parallel; values are raw records released by hand.
std::vector<std::string> s_names;
// Only the first s_names.size() slots hold values; the rest, up to s_capacity, is uninitialised
// memory.
RValue* s_values = nullptr;
size_t s_capacity = 0;

bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
char FoldCase(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameIgnoringCase(const std::string& a, const char* b) {
    size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (FoldCase(a[i]) != FoldCase(b[i])) return false;
    return true;
}

void GrowValues() {
    if (s_names.size() < s_capacity) return;
    size_t capacity = s_capacity == 0 ? 512 : s_capacity * 2;
    // Records move as raw bytes without constructors or reference counting, and a pointer obtained
    // earlier from Code_Constant_Lookup or Code_Constant_Get may dangle once the block moves.
    auto* grown = static_cast<RValue*>(std::realloc(static_cast<void*>(s_values), capacity * sizeof(RValue)));
    if (grown == nullptr) std::abort();
    s_values = grown;
    s_capacity = capacity;
}

void ShowInvalidName(const std::string& name) {
    char text[1024];
    std::snprintf(text, sizeof text, "Constant name %s  is not valid.", name.c_str());
    ShowMessageBox(text);
}

} // namespace

void Code_Constant_Add(const char* name, const RValue& value) {
    GrowValues();
    // The name is appended last because the name count before that is the index of the free slot.
    RValue_CopyRaw(&s_values[s_names.size()], value);
    s_names.emplace_back(name != nullptr ? name : "");
}

void Code_Constant_AddReal(const char* name, double value) {
    Code_Constant_Add(name, RValue(value));
}

bool Code_Constant_IsValidName(const char* text) {
    if (text == nullptr || !(IsLetter(text[0]) || text[0] == '_')) return false;
    for (const char* p = text + 1; *p != '\0'; ++p)
        if (!(IsLetter(*p) || IsDigit(*p) || *p == '_')) return false;
    return true;
}

void String_TrimCopy(std::string& held, const char* source) {
    held.clear();
    if (source == nullptr) return;
    // The signed reading turns 0xC3 into -61, so the UTF-8 bytes of an accented letter are
    // stripped at either end, while inside a name they stay and fail the validity check.
    auto blank = [](char c) { return static_cast<signed char>(c) <= 32; };
    const char* begin = source;
    const char* end = source + std::strlen(source);
    while (begin < end && blank(*begin))
        ++begin;
    while (end > begin && blank(end[-1]))
        --end;
    held.assign(begin, end);
}

bool Code_Constant_Define(const char* name) {
    std::string trimmed;
    String_TrimCopy(trimmed, name);
    if (Code_Constant_IsValidName(trimmed.c_str())) {
        Code_Constant_AddReal(trimmed.c_str(), 0.0);
        return true;
    }
    ShowInvalidName(trimmed);
    return false;
}

// Names defined before the failing one stay in the table.
bool Code_Constant_Prepare(const std::vector<std::string>& names) {
    for (const std::string& name : names)
        if (!Code_Constant_Define(name.c_str())) return false;
    return true;
}

bool Code_Constant_Find(const char* name, RValue* result) {
    RValue_SetReal(result, -1.0);
    if (name == nullptr) return false;
    // Assets are asked first and hide a constant of the same name; index 0 is a hit, so only a
    // negative index falls through to the table.
    if (g_RunnerHooks.find_asset != nullptr) {
        int32_t index = g_RunnerHooks.find_asset(name);
        if (index >= 0) {
            RValue_SetReal(result, index);
            return true;
        }
    }
    for (size_t i = s_names.size(); i-- > 0;) {
        if (s_names[i] == name) {
            *result = s_values[i];
            return true;
        }
    }
    return false;
}

const RValue* Code_Constant_Lookup(const char* name) {
    if (name == nullptr) return nullptr;
    for (size_t i = s_names.size(); i-- > 0;)
        if (SameIgnoringCase(s_names[i], name)) return &s_values[i];
    return nullptr;
}

int32_t Code_Constant_Count() {
    return static_cast<int32_t>(s_names.size());
}

bool Code_Constant_Get(int32_t index, const char** name, const RValue** value) {
    if (index < 0 || static_cast<size_t>(index) >= s_names.size()) return false;
    *name = s_names[static_cast<size_t>(index)].c_str();
    *value = &s_values[index];
    return true;
}

void Code_Constant_Free() {
    // Values are released before the names are cleared, since the name count tells how many slots
    // are live.
    for (size_t i = 0; i < s_names.size(); ++i)
        RValue_Free(&s_values[i]);
    std::free(s_values);
    s_values = nullptr;
    s_capacity = 0;
    s_names.clear();
    s_names.shrink_to_fit();
}

void Code_Constant_Init() {
    const bool version2 = g_Version2Mode;
    const bool steam = g_SteamMode;
    for (size_t i = 0; i < kBuiltinConstantRowCount; ++i) {
        const ConstantRow& row = kBuiltinConstantRows[i];
        // In this switch continue skips the row, whereas break only leaves the switch and lets the
        // row be registered.
        switch (row.condition) {
        case ConstantCondition::Always:
            break;
        case ConstantCondition::Format2:
            if (!version2) continue;
            break;
        case ConstantCondition::NotFormat2:
            if (version2) continue;
            break;
        case ConstantCondition::NotSteam:
            if (steam) continue;
            break;
        }
        Code_Constant_AddReal(row.name, row.value);
    }
    if (g_RunnerHooks.register_platform_constants != nullptr) g_RunnerHooks.register_platform_constants();
}
