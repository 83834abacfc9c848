/*
 * Keeps a table of library functions and calls them through libffi. DLL_Define checks the argument
 * list, resolves the path, loads or reuses the module, finds the symbol and appends a row; the
 * row's index is what DLL_Call takes. Rows of one library share its module handle, and DLL_Free
 * clears that handle in those rows while leaving the rows in place. Indexes thus stay valid until
 * DLL_FreeTable.
 */
#include "engine/services/extensions/dll/dll_table.h"

#include <ffi.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/core/system/console.h"
#include "engine/core/value/rvalue.h"
#include "engine/io/sandbox/sandbox.h"
#include "engine/runner/base/command_line.h"
#include "engine/runner/host/game_folders.h"
#include "engine/services/extensions/dll/dll_callbacks.h"
#include "platform/dynamic_library.h"

namespace {

struct DllEntry {
    std::string path;
    void* module = nullptr;
    std::string name;
    void* address = nullptr;
    bool decorated = false;
    int32_t count = 0;
    int32_t types[kDllMaxArguments] = {};
    int32_t result_type = kDllTypeReal;
    // The call's machine description; absent for a count that no call has.
    bool callable = false;
    ffi_cif cif{};
    ffi_type* arg_types[kDllMaxArguments] = {};
};

// Rows are held by pointer because the ffi_cif in a row keeps the address of that row's arg_types.
// Rows stored by value would move when the vector grows and leave that address dangling.
std::vector<std::unique_ptr<DllEntry>> g_Rows;

// Searches from the newest row, since older rows of a path may have lost their module to DLL_Free.
// If row 0 was freed and row 1 defined the library again, row 1's module is found. Null means
// never loaded or freed, and DLL_Define loads in both cases.
void* FindModule(const std::string& path) {
    for (auto it = g_Rows.rbegin(); it != g_Rows.rend(); ++it) {
        if ((*it)->path == path) return (*it)->module;
    }
    return nullptr;
}

// Loads with the library's own folder as the current folder, as libraries
// that open files beside themselves expect.
void* LoadModule(const std::string& path) {
    const std::string saved = platform::CurrentDirectory_Get();
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos) platform::CurrentDirectory_Set(path.substr(0, slash + 1));
    std::string error;
    int code = 0;
    void* module = platform::DynamicLibrary_Load(path, &error, &code);
    // The old folder is put back before the load result is examined, so a failed load does not
    // leave the process in the library's folder.
    if (!saved.empty()) platform::CurrentDirectory_Set(saved);
    if (module == nullptr) {
        g_OutputConsole->Output("LoadLibraryA failed with error code %d\n", code);
        g_DebugConsole->Output("%s\n", error.c_str());
    }
    return module;
}

// Expects a count already limited by DLL_Define, since arg_types has a fixed size. A negative
// count returns early and leaves callable false, so DLL_Call passes over the row.
void Prepare(DllEntry* row) {
    if (row->count < 0) return;
    for (int32_t i = 0; i < row->count; ++i)
        row->arg_types[i] = row->types[i] == kDllTypeString ? &ffi_type_pointer : &ffi_type_double;
    ffi_type* result = row->result_type == kDllTypeString ? &ffi_type_pointer : &ffi_type_double;
    row->callable =
        ffi_prep_cif(&row->cif, FFI_DEFAULT_ABI, unsigned(row->count), result, row->arg_types) == FFI_OK;
}

void RegisterCallbacks(void* address) {
    using Register = void (*)(void*, void*, void*, void*);
    reinterpret_cast<Register>(address)(reinterpret_cast<void*>(&zal_ExtensionPostEvent),
                                        reinterpret_cast<void*>(&zal_ExtensionCreateMap),
                                        reinterpret_cast<void*>(&zal_ExtensionMapAddReal),
                                        reinterpret_cast<void*>(&zal_ExtensionMapAddString));
}

// A value of another kind, such as text, becomes 0 instead of raising an error.
double NumberOf(const RValue& v) {
    switch (v.Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
        return v.real;
    case VALUE_INT32:
        return double(v.v32);
    case VALUE_INT64:
        return double(v.v64);
    default:
        return 0.0;
    }
}

// A pointer value is passed on unchanged as the address of text. A number gives null, so a library
// can receive a null text argument.
const char* TextOf(const RValue& v) {
    if (v.kind == VALUE_PTR) return static_cast<const char*>(v.ptr);
    if (v.Kind() == VALUE_STRING) return RValue_GetRefString(&v);
    return nullptr;
}

} // namespace

// For the name "add" with two numbers and one text, the sum is 8 + 8 + 4 and the result "_add@20".
std::string DLL_DecoratedName(const char* name, int32_t count, const int32_t* types) {
    int32_t bytes = 0;
    for (int32_t i = 0; i < count; ++i)
        bytes += types[i] == kDllTypeString ? 4 : 8;
    return "_" + std::string(name) + "@" + std::to_string(bytes);
}

std::string DLL_ResolvePath(const char* path, std::string* refusal) {
    std::string why;
    std::string resolved;
    if (path == nullptr || *path == '\0') {
        why = "no library is named";
    } else if (GameFile_WrittenByGame()) {
        // A game file a game may have written (downloaded into a save area)
        // never brings libraries of its own.
        why = "the running game file may have been written by a game";
    } else {
        resolved = LoadSave_GetBundleFileName(path);
        const SandboxRoots roots = Sandbox_Roots();
        // An empty bundle root refuses the library as well, since nothing can then be shown to lie
        // inside it.
        if (resolved.empty() || roots.bundle.empty() || !Sandbox_IsInside(resolved, roots.bundle)) {
            why = "it is not inside the game's folder";
            resolved.clear();
        } else if (Sandbox_GameMayWrite(resolved)) {
            why = "it lies where the game can write";
            resolved.clear();
        }
    }
    // Written on success too, as empty text, so the caller's string never keeps an older reason.
    if (refusal != nullptr) *refusal = why;
    // A name without a folder would send the loader searching the system.
    if (!resolved.empty() && resolved.find('/') == std::string::npos) resolved = "./" + resolved;
    return resolved;
}

int32_t DLL_Define(const char* path, const char* name, int32_t convention, int32_t count,
                   const int32_t* types, int32_t result_type) {
    (void)convention;
    // The name goes to string functions and a std::string further down, which must not receive
    // null.
    if (name == nullptr) name = "";
    // This limit has to be tested before the types are copied, because a row has room for 16 of
    // them.
    if (count > kDllMaxArguments) {
        g_DebugConsole->Output(
            "ERROR :: DLL_Define :: function %s has too many parameters (limit 16) - has %d\n", name, count);
        return -1;
    }
    // Four arguments may mix numbers and texts; with five, a single text among them refuses the
    // definition.
    if (count > kDllMaxMixedArguments) {
        for (int32_t i = 0; i < count; ++i) {
            if (types[i] != kDllTypeReal) {
                g_DebugConsole->Output("ERROR :: DLL_Define :: function %s has more than 4 parameters and "
                                       "they are not all numbers\n",
                                       name);
                return -1;
            }
        }
    }
    std::string refusal;
    const std::string resolved = DLL_ResolvePath(path, &refusal);
    if (resolved.empty()) {
        g_DebugConsole->Output("ERROR :: DLL_Define :: library %s is not loaded: %s\n",
                               path != nullptr ? path : "", refusal.c_str());
        return -1;
    }
    // A library already loaded for the same resolved path is reused, so its functions share one
    // module handle.
    void* module = FindModule(resolved);
    if (module == nullptr) module = LoadModule(resolved);
    if (module == nullptr) return -1;

    bool decorated = false;
    void* address = platform::DynamicLibrary_Symbol(module, name);
    if (address == nullptr) {
        // The decorated name is only a second try; the row records which of the two names was
        // found.
        const std::string alternative = DLL_DecoratedName(name, count, types);
        address = platform::DynamicLibrary_Symbol(module, alternative.c_str());
        decorated = address != nullptr;
        if (address == nullptr) return -1;
    }

    auto row = std::make_unique<DllEntry>();
    row->path = resolved;
    row->module = module;
    row->name = name;
    row->address = address;
    row->decorated = decorated;
    row->count = count;
    for (int32_t i = 0; i < count; ++i)
        row->types[i] = types[i];
    row->result_type = result_type;
    Prepare(row.get());
    g_Rows.push_back(std::move(row));
    const int32_t index = int32_t(g_Rows.size()) - 1;

    // The text may stand anywhere in the name, and the function is called with the four pointers
    // whatever count and types were declared. This happens after the row is added, and the row's
    // index is returned as usual.
    if (std::strstr(name, "RegisterCallbacks") != nullptr) RegisterCallbacks(address);
    return index;
}

void DLL_Call(int32_t index, int32_t count, const RValue* args, RValue* result) {
    // Set before any test, so each early return below leaves real 0.
    RValue_SetReal(result, 0.0);
    if (index < 0 || size_t(index) >= g_Rows.size()) return;
    DllEntry& row = *g_Rows[size_t(index)];
    // The counts must be equal because ffi_call reads as many entries of values as the row was
    // prepared for. Equality also keeps count within the local arrays.
    if (count != row.count || row.module == nullptr || !row.callable) return;

    double numbers[kDllMaxArguments + 1] = {};
    const char* texts[kDllMaxArguments + 1] = {};
    void* values[kDllMaxArguments + 1] = {};
    for (int32_t i = 0; i < count; ++i) {
        // libffi takes the address of each argument, not the argument itself. Both conversions are
        // stored in arrays that live until the call, and values points at the one the row's type
        // selects.
        numbers[i] = NumberOf(args[i]);
        texts[i] = TextOf(args[i]);
        values[i] =
            row.types[i] == kDllTypeString ? static_cast<void*>(&texts[i]) : static_cast<void*>(&numbers[i]);
    }
    if (g_CommandLine.extension_calls_off) return;

    // The ffi_arg member makes the space at least as wide as libffi needs for a returned word.
    // Afterwards only the member matching the row's result type is read.
    union {
        double real;
        void* pointer;
        ffi_arg word;
    } out{};
    ffi_call(&row.cif, FFI_FN(row.address), &out, values);
    if (row.result_type == kDllTypeString)
        RValue_SetString(result, static_cast<const char*>(out.pointer));
    else
        RValue_SetReal(result, out.real);
}

void DLL_Free(const char* path) {
    if (path == nullptr) return;
    // A refused path resolves to empty text, which matches no row because DLL_Define records none
    // without a path. The given path is still compared as it stands.
    const std::string resolved = DLL_ResolvePath(path);
    bool freed = false;
    for (auto& row : g_Rows) {
        if (row->module == nullptr || (row->path != path && row->path != resolved)) continue;
        // The handle is shared by the library's rows, so it is released once, while every matching
        // row loses it. A row that kept it would call into unloaded code.
        if (!freed) platform::DynamicLibrary_Free(row->module);
        freed = true;
        row->module = nullptr;
    }
}

int32_t DLL_Count() {
    return int32_t(g_Rows.size());
}

bool DLL_RowInfo(int32_t index, DllRowInfo* info) {
    if (index < 0 || size_t(index) >= g_Rows.size()) return false;
    const DllEntry& row = *g_Rows[size_t(index)];
    *info = DllRowInfo{row.path, row.module != nullptr, row.decorated, row.count};
    return true;
}

// Row indexes held elsewhere, such as in the extension call tables, no longer name their rows
// after this.
void DLL_FreeTable() {
    g_Rows.clear();
}
