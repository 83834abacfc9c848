/*
 * Binds the functions of the loaded extension packages to rows of the DLL table and routes calls
 * to them by function id. Extension_Prepare walks g_ExtensionPackages and fills two parallel
 * tables, one saying whether an id is bound and one holding its DLL row, and Extension_Call reads
 * both. Preparation therefore has to follow loading and come before initialisation, finalisation
 * or a call by id. Initialisation and finalisation share one walk over the files, which tries a
 * script first and then a function of the same package.
 */
#include "engine/services/extensions/calls/extension_calls.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/core/builtins/constants.h"
#include "engine/core/object/instance.h"
#include "engine/core/object/script.h"
#include "engine/core/system/error_report.h"
#include "engine/core/value/rvalue.h"
#include "engine/services/extensions/dll/dll_table.h"
#include "engine/services/extensions/records/extension_records.h"

namespace {

constexpr int32_t kUnbound = -1;
constexpr int32_t kBoundToDll = 0;

// Indexed by extension function id.
std::vector<int32_t> g_Binding{kUnbound};
std::vector<int32_t> g_DllIndex{-1};

// Goes in package, file and function order and skips the null slots of dropped packages.
// Extension_Prepare depends on this order when an id occurs twice: the later function takes the
// table entry.
template <typename Visit> void ForEachFunction(Visit visit) {
    for (const auto& package : g_ExtensionPackages) {
        if (package == nullptr) continue;
        for (int32_t j = 0; j < package->FileCount(); ++j) {
            CExtensionFile* file = package->File(j);
            for (int32_t k = 0; k < file->FunctionCount(); ++k)
                visit(*file, *file->Function(k));
        }
    }
}

int32_t Define(const CExtensionFile& file, const CExtensionFunction& f) {
    // The loop below asks for one index past the last argument; ArgumentType answers that with its
    // default type instead of reading outside its array.
    int32_t types[kExtensionMaxArguments + 1] = {};
    for (int32_t i = 0; i <= kExtensionMaxArguments; ++i)
        types[i] = f.ArgumentType(i) == kExtensionTypeString ? 1 : 0;
    const int32_t result = f.result_type == kExtensionTypeString ? 1 : 0;
    const int32_t convention = f.kind == kExtensionKindCdecl ? 0 : 1;
    // A missing file name is passed as empty text, which DLL_ResolvePath refuses, so the function
    // gets row -1.
    return DLL_Define(file.file_name ? file.file_name->c_str() : "",
                      f.external_name ? f.external_name->c_str() : "", convention, f.argument_count, types,
                      result);
}

// Runs each kept file's named function (initialisation or finalisation).
bool RunFileFunctions(ExtensionText CExtensionFile::*which, const char* missing_format) {
    RValue result;
    for (const auto& package : g_ExtensionPackages) {
        if (package == nullptr) continue;
        for (int32_t j = 0; j < package->FileCount(); ++j) {
            const ExtensionText& name = package->File(j)->*which;
            if (!name || name->empty()) continue;
            // One result value serves the whole walk, so what the previous function returned is
            // released before the value is set again.
            RValue_Free(&result);
            RValue_SetReal(&result, 0.0);
            const int32_t script = Script_Find(name->c_str());
            if (script >= 0) {
                // A stand-in self that belongs to no object list and no room.
                std::unique_ptr<CInstance> self(new CInstance(0, 0, 0, 0, false));
                if (!Script_Perform(script, self.get(), self.get(), 0, &result, nullptr)) {
                    RValue_Free(&result);
                    Error_Show(Error_LastMessage().c_str(), true);
                    return false;
                }
                continue;
            }
            // Only the file's own package is searched here, unlike Extension_FindFunctionId, which
            // goes through the whole list.
            const CExtensionFunction* f = package->FindFunction(name->c_str());
            if (f == nullptr) {
                char message[1024];
                std::snprintf(message, sizeof message, missing_format, name->c_str());
                RValue_Free(&result);
                Error_Show(message, true);
                return false;
            }
            // The return value is not consulted, so a function without a binding does not stop the
            // walk. No arguments are passed, and DLL_Call runs only a row defined with none.
            Extension_Call(f->id, 0, nullptr, &result);
        }
    }
    RValue_Free(&result);
    return true;
}

} // namespace

bool Extension_Prepare() {
    for (auto& package : g_ExtensionPackages) {
        if (package == nullptr) continue;
        if (package->folder_name && *package->folder_name == kExtensionOwnPackage) {
            package.reset();
            continue;
        }
        for (int32_t j = 0; j < package->FileCount(); ++j) {
            const CExtensionFile* file = package->File(j);
            for (int32_t c = 0; c < file->ConstantCount(); ++c) {
                const CExtensionConstant* constant = file->Constant(c);
                if (constant->name) Code_Constant_AddReal(constant->name->c_str(), 0.0);
            }
        }
    }
    // The first pass finds the largest id so that the second can write by index. Starting at 0
    // keeps one entry even with no functions; ids 3 and 7 give eight entries, of which 3 and 7
    // become bound.
    int32_t largest = 0;
    ForEachFunction(
        [&](const CExtensionFile&, const CExtensionFunction& f) { largest = std::max(largest, f.id); });
    g_Binding.assign(size_t(largest) + 1, kUnbound);
    g_DllIndex.assign(size_t(largest) + 1, -1);
    ForEachFunction([&](const CExtensionFile& file, const CExtensionFunction& f) {
        if (f.id < 0) return;
        g_DllIndex[size_t(f.id)] = Define(file, f);
        // The id is bound even when Define returned -1. Extension_Call then returns true and
        // DLL_Call leaves real 0 for the bad row.
        g_Binding[size_t(f.id)] = kBoundToDll;
    });
    return true;
}

bool Extension_Initialize() {
    return RunFileFunctions(&CExtensionFile::init_function, "Could not locate initialization function %s");
}

bool Extension_Finalize() {
    return RunFileFunctions(&CExtensionFile::final_function, "Could not locate finalization function %s");
}

bool Extension_Call(int32_t id, int32_t count, RValue* args, RValue* result) {
    // The range tests must come first, as the last test indexes the table.
    if (id < 0 || size_t(id) >= g_Binding.size() || g_Binding[size_t(id)] == kUnbound) return false;
    DLL_Call(g_DllIndex[size_t(id)], count, args, result);
    return true;
}

int32_t Extension_FindFunctionId(const char* name) {
    for (const auto& package : g_ExtensionPackages) {
        if (package == nullptr) continue;
        const CExtensionFunction* f = package->FindFunction(name);
        if (f != nullptr && f->id >= 0) return f->id;
    }
    return -1;
}

int32_t Extension_TableSize() {
    return int32_t(g_Binding.size());
}
