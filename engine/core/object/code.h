// Code entries: every piece of game code (a script, an event handler, a
// timeline moment, room and instance creation code, a global initialiser) is
// a CCode numbered by its index in the game data's CODE chunk. An entry runs
// either as a native function of the compiled game, found in the link
// record's code table at the same index, or as bytecode in the interpreter.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/object/vm_buffer.h"

class CInstance;
struct RValue;
struct CompiledCodeEntry;
struct CompiledGameLink;

// Bits of a code entry's argument flags.
constexpr int32_t kCodeFlagUsesArguments = 1;     // the code reads an arguments object
constexpr int32_t kCodeFlagLocalsOutliveCall = 2; // inner functions capture its locals
constexpr int32_t kCodeFlagNoLocals = 4;          // it has no local variables

struct CCode {
    // Binds entry `index`: with native code to the link record's row, with
    // bytecode to the CODE chunk's record; an index outside both gives an
    // entry without code. Entries with an index of 0 or more join the list
    // of all entries.
    CCode(int32_t index, bool flag);
    virtual ~CCode();
    CCode(const CCode&) = delete;
    CCode& operator=(const CCode&) = delete;

    CCode* next = nullptr;                // list of all entries, newest first
    CCode* previous = nullptr;            // the newer neighbour in that list
    int32_t kind = 1;                     // 1, or 2 when made with the flag set
    std::string source_text;              // from the debug information; empty for native entries
    std::unique_ptr<VMBuffer> code;       // bytecode; null for native entries
    std::unique_ptr<VMBuffer> line_table; // from the debug information, or null
    std::string name;
    int32_t index = -1; // the CODE-chunk index; -1 when made without one
    const CompiledCodeEntry* native_row = nullptr;
    int32_t code_offset = 0;    // offset inside a block shared with the enclosing script
    int32_t locals_count = 0;   // newer layout only
    int32_t argument_count = 0; // newer layout only, 13 bits
    int32_t argument_flags = 0; // the argument word's top 3 bits
};

// ---- The list of all entries -------------------------------------------------

CCode* Code_FirstEntry();
int32_t Code_EntryCount();

// ---- The game's code -------------------------------------------------------------

// Installs the compiled game's link record; from then on the code is native.
// Null returns to bytecode.
void Code_SetCompiledLink(const CompiledGameLink* link);
bool Code_IsNative();
// The link record's code row of an index, or null outside its table.
const CompiledCodeEntry* Code_NativeRow(int32_t index);

// Reads and checks the CODE chunk (nothing is recorded when the code is
// native). False with the reader's message when the chunk is damaged; the
// chunk is then treated as absent.
bool Code_SetChunk(const GameDataView& image, size_t chunk_offset, size_t chunk_length,
                   int32_t bytecode_version, std::string* error);
// Renumbers the opcodes of older-layout entries in place.
void Code_PatchChunk();
// Forgets the CODE chunk (another game data file is about to be read; the
// old one's bytes go away).
void Code_ForgetChunk();
bool Code_HasChunk();
int32_t Code_ChunkEntryCount();
const GameDataView& Code_Image();

// One line of the chunk's listing.
struct CodeListing {
    int32_t index;
    std::string name;
    int32_t length;
    int32_t locals;
    int32_t argument_count;
    int32_t argument_flags;
    int32_t block_offset;
};
// Every entry of the CODE chunk that has a record, in index order.
std::vector<CodeListing> Code_List();

// ---- The code table (room and instance creation code) ----------------------------

// Appends a new entry; returns its position. Without a CODE chunk and without
// native code, and for index -1, a null entry is appended. The table owns its
// entries until Code_Shutdown.
int32_t Code_AddEntry(int32_t index, bool flag);
// The entry at a position, or null outside the table.
CCode* Code_GetEntry(int32_t position);
int32_t Code_TableCount();

// ---- Running ----------------------------------------------------------------------

// Runs an entry for (self, other). With code execution off ("-oldexec")
// nothing runs. Clears the error flag, then calls the native function, or
// hands non-empty bytecode to the interpreter. True unless the interpreter
// reported an error (the error flag is set after the run).
bool Code_Execute(CInstance* self, CInstance* other, CCode* entry, RValue* result, int32_t flag);
// Code_Execute for a script call: a bytecode run reads the argc values at
// args as its arguments (the caller keeps them). False when the interpreter
// reported an error.
bool Code_ExecuteWithArguments(CInstance* self, CInstance* other, CCode* entry, RValue* result, int32_t flag,
                               int32_t argc, RValue* args);
bool Code_ExecuteChecked(CInstance* self, CInstance* other, CCode* entry, RValue* result, int32_t flag);
bool Code_ExecuteOrErrorString(CInstance* self, CInstance* other, CCode* entry, RValue* result, int32_t flag);

// What the code module needs of higher subsystems, filled in at start-up.
struct CodeHooks {
    // The interpreter: runs a bytecode entry with the argument values (which
    // the caller keeps).
    void (*vm_execute)(CCode* entry, CInstance* self, CInstance* other, RValue* result, int32_t argc,
                       RValue* args) = nullptr;
    // The profiler: scopes of kind 1 around bytecode runs while it is on.
    bool (*profiler_active)() = nullptr;
    void (*profiler_begin)(int32_t kind, int32_t id) = nullptr;
    void (*profiler_end)() = nullptr;
    // The debug-information file: the source text and line table of an
    // entry; false when none is loaded for it.
    bool (*debug_info)(int32_t index, std::string* source, std::vector<uint32_t>* lines) = nullptr;
    void (*free_timelines)() = nullptr;
};
extern CodeHooks g_CodeHooks;

// ---- Shut-down ---------------------------------------------------------------------

// Does nothing; the shut-down calls it before Code_Shutdown.
void Code_Finalise();
// Frees the paths and timelines, the code table and its entries, the chunk's
// table and the link record.
void Code_Shutdown();
