// Scripts: named code entries kept in the script table and called by index.
// A script's function id is 100000 + its index.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/object/vm_buffer.h"

struct CCode;
struct CompiledCodeEntry;
class CInstance;
struct RValue;

struct CScript {
    virtual ~CScript();

    std::unique_ptr<CCode> code;                   // bytecode scripts only
    const CompiledCodeEntry* native_row = nullptr; // native scripts only
    int32_t code_index = -1;
    // Game data with neither a CODE chunk nor native code carries the
    // script's source text in place of its code index.
    std::optional<std::string> source_copy;
    std::string name;

    // The script's code entry; null for a native script.
    CCode* GetCode() const { return code.get(); }
    // The copied source text, or an empty text.
    std::string GetSourceText() const;
};

// The argument array and count of the running script, saved and restored
// around every script call; the interpreter reads them.
extern RValue* g_ScriptArguments;
extern int32_t g_ScriptArgumentCount;

// Builds the script table from the SCPT chunk whose body lies at
// [chunk_offset, chunk_offset + chunk_length) of the image: a count, then
// one record offset per script (0: an empty position); a record holds the
// offset of the name text and the code index (or, without CODE chunk and
// native code, the offset of the source text). Every offset is checked: a
// damaged chunk is refused with a message and leaves the table empty.
bool Script_Load(const GameDataView& image, size_t chunk_offset, size_t chunk_length, std::string* error);

// The code indices of the global initialisers (from the GLOB chunk), run
// once by Script_PrepareAll.
void Script_SetGlobalInitialisers(std::vector<int32_t> code_indices);

// Binds every script, runs the global initialisers and, when the collector
// is on, the top-level script bodies. A script that cannot be bound shows
// "COMPILATION ERROR in Script: %s\n%s" and stops preparation with false.
bool Script_PrepareAll();

// Runs script `index` with the argument values args[0 .. argc-1], which it
// consumes: each is released and made undefined afterwards. False for an
// index outside the table or an empty position.
bool Script_Perform(int32_t index, CInstance* self, CInstance* other, int32_t argc, RValue* result,
                    RValue* args);

CScript* Script_Data(int32_t index);
// Changes whenever the script table or a script's code entry is made,
// replaced or freed (never 0): what was looked up in the table while it
// held a value stays valid as long as it holds it.
extern uint32_t g_ScriptTableGeneration;
bool Script_Exists(int32_t index);
// The index of the last script of that name, or -1.
int32_t Script_Find(const char* name);
// "<undefined>" when there is no script at the index.
std::string Script_GetName(int32_t index);
int32_t Script_Number();
// The script whose top-level code block holds the named script's code (the
// script that encloses it), or null.
CScript* Script_FindOwner(const char* name);

// Deletes every script; the count becomes 0.
void Script_FreeAll();

// Extension functions by name, filled by the extension subsystem. Unset: no
// extension functions.
struct FunctionLookupHooks {
    // Index of the extension function of that name, or -1.
    int32_t (*extension_find)(const char* name) = nullptr;
    // Calls extension function `number` with the arguments; false without
    // calling when no extension function has that number.
    bool (*extension_call)(int32_t number, int32_t argc, RValue* args, RValue* result) = nullptr;
};
extern FunctionLookupHooks g_FunctionLookupHooks;

// Script, extension function, script_execute under bytecode, then the
// builtin table. False with id -1 when nothing has that name.
bool Code_Function_Find(const char* name, int32_t* id);
