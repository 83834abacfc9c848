/*
 * Binds indexed code entries to something that can run, and runs them. An installed link record
 * takes precedence: entries then point at its native rows, and Code_SetChunk reads nothing.
 * Otherwise Code_SetChunk keeps a view of the game data and a checked record table, from which the
 * CCode constructor builds a bytecode buffer. That source has to be in place before entries are
 * made, since an entry is bound once, at construction. Code_Execute and its variants all end in
 * Code_ExecuteWithArguments, which picks the native function or the interpreter.
 */
#include "engine/core/object/code.h"

#include "engine/core/object/runtime_services.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/error_report.h"
#include "engine/core/value/rvalue.h"

CodeHooks g_CodeHooks;

namespace {

CCode* g_FirstEntry = nullptr;
int32_t g_EntryCount = 0;

const CompiledGameLink* g_Link = nullptr;

bool g_HasChunk = false;
GameDataView g_Image;
CodeChunkTable g_Chunk;

std::vector<std::unique_ptr<CCode>> g_CodeTable;

// The name text of a record. Checked when the chunk was read, but renumbering
// older opcodes in place may since have overwritten its terminator when the
// text shares bytes with a code block: read it again, never past the data.
std::string NameAt(uint32_t offset) {
    const char* text = g_Image.TextAt(offset);
    return text != nullptr ? text : "";
}

// Binds a bytecode entry to its checked CODE-chunk record.
void BindBytecode(CCode& entry, const CodeChunkRecord& r) {
    entry.name = NameAt(r.name);
    std::string source;
    std::vector<uint32_t> lines;
    if (g_CodeHooks.debug_info != nullptr && g_CodeHooks.debug_info(entry.index, &source, &lines)) {
        entry.source_text = std::move(source);
        entry.line_table = std::make_unique<VMBuffer>();
        entry.line_table->SetOwnedCode(lines.data(), lines.size());
    }
    auto buffer = std::make_unique<VMBuffer>();
    // The buffer points into the game data instead of copying it, so those bytes have to outlive
    // the entry, and in-place changes by Code_PatchChunk show through it.
    buffer->code = reinterpret_cast<const uint32_t*>(g_Image.data + r.code);
    buffer->size = static_cast<int32_t>(r.length);
    buffer->locals = r.locals;
    buffer->arguments = r.argument_word;
    entry.code = std::move(buffer);
    entry.locals_count = r.locals;
    // The low 13 bits hold the count and the rest the flags: 0x4003 gives 3 arguments and flags 2,
    // kCodeFlagLocalsOutliveCall.
    entry.argument_count = r.argument_word & 0x1FFF;
    entry.argument_flags = r.argument_word >> 13;
    entry.code_offset = static_cast<int32_t>(r.block_offset);
}

} // namespace

CCode::CCode(int32_t index_, bool flag) : kind(flag ? 2 : 1), index(index_) {
    // With a link record the chunk is not consulted, even for an index outside the native table;
    // such an entry just has no code.
    if (g_Link != nullptr) {
        native_row = Code_NativeRow(index_);
        if (native_row != nullptr && native_row->name != nullptr) name = native_row->name;
    } else if (g_HasChunk && index_ >= 0 && static_cast<size_t>(index_) < g_Chunk.records.size() &&
               g_Chunk.records[index_].record != 0) {
        BindBytecode(*this, g_Chunk.records[index_]);
    }
    // New entries go in at the head, so the list runs newest first. An entry with a negative index
    // stays out, and the destructor recognises it by its null previous and by not being the head.
    if (index_ >= 0) {
        next = g_FirstEntry;
        if (next != nullptr) next->previous = this;
        g_FirstEntry = this;
        ++g_EntryCount;
    }
}

// Leaves the list in constant time: the shut-down deletes every entry.
CCode::~CCode() {
    if (previous != nullptr)
        previous->next = next;
    else if (g_FirstEntry == this)
        g_FirstEntry = next;
    else
        return; // not in the list
    if (next != nullptr) next->previous = previous;
    --g_EntryCount;
}

CCode* Code_FirstEntry() {
    return g_FirstEntry;
}
int32_t Code_EntryCount() {
    return g_EntryCount;
}

void Code_SetCompiledLink(const CompiledGameLink* link) {
    g_Link = link;
}
bool Code_IsNative() {
    return g_Link != nullptr;
}

const CompiledCodeEntry* Code_NativeRow(int32_t index) {
    if (g_Link == nullptr || g_Link->code_table == nullptr || index < 0 || index >= g_Link->function_count) {
        return nullptr;
    }
    return &g_Link->code_table[index];
}

bool Code_SetChunk(const GameDataView& image, size_t chunk_offset, size_t chunk_length,
                   int32_t bytecode_version, std::string* error) {
    // The old chunk goes before anything can fail, so a damaged new one leaves no chunk at all
    // rather than the previous game's.
    g_HasChunk = false;
    g_Chunk = CodeChunkTable{};
    g_Image = GameDataView{};
    if (g_Link != nullptr) return true;
    CodeChunkTable table;
    if (!CodeChunk_Read(image, chunk_offset, chunk_length, bytecode_version, &table, error)) return false;
    g_Image = image;
    g_Chunk = std::move(table);
    g_HasChunk = true;
    return true;
}

void Code_ForgetChunk() {
    g_HasChunk = false;
    g_Chunk = CodeChunkTable{};
    g_Image = GameDataView{};
}

void Code_PatchChunk() {
    if (g_HasChunk) CodeChunk_PatchOldOpcodes(g_Image, g_Chunk);
}

bool Code_HasChunk() {
    return g_HasChunk;
}
int32_t Code_ChunkEntryCount() {
    return static_cast<int32_t>(g_Chunk.records.size());
}
const GameDataView& Code_Image() {
    return g_Image;
}

std::vector<CodeListing> Code_List() {
    std::vector<CodeListing> out;
    for (size_t i = 0; i < g_Chunk.records.size(); ++i) {
        const CodeChunkRecord& r = g_Chunk.records[i];
        if (r.record == 0) continue;
        out.push_back(CodeListing{static_cast<int32_t>(i), NameAt(r.name), static_cast<int32_t>(r.length),
                                  r.locals, r.argument_word & 0x1FFF, r.argument_word >> 13,
                                  static_cast<int32_t>(r.block_offset)});
    }
    return out;
}

int32_t Code_AddEntry(int32_t index, bool flag) {
    // A null entry still takes a slot, so positions follow the order of the calls whether or not
    // an entry has code.
    if ((!g_HasChunk && g_Link == nullptr) || index == -1) {
        g_CodeTable.push_back(nullptr);
    } else {
        g_CodeTable.push_back(std::make_unique<CCode>(index, flag));
    }
    return static_cast<int32_t>(g_CodeTable.size()) - 1;
}

CCode* Code_GetEntry(int32_t position) {
    if (position < 0 || static_cast<size_t>(position) >= g_CodeTable.size()) return nullptr;
    return g_CodeTable[position].get();
}

int32_t Code_TableCount() {
    return static_cast<int32_t>(g_CodeTable.size());
}

bool Code_Execute(CInstance* self, CInstance* other, CCode* entry, RValue* result, int32_t flag) {
    return Code_ExecuteWithArguments(self, other, entry, result, flag, 0, nullptr);
}

bool Code_ExecuteWithArguments(CInstance* self, CInstance* other, CCode* entry, RValue* result, int32_t flag,
                               int32_t argc, RValue* args) {
    // With execution off the call succeeds at once and the error flag keeps its old value; a null
    // entry, tested after the reset, leaves the flag cleared.
    if (!g_CodeExecutionOn) return true;
    g_CapturedError = false;
    if (entry == nullptr) return true;
    const bool native = entry->native_row != nullptr;
    const bool bytecode =
        !native && entry->code != nullptr && entry->code->size > 0 && g_CodeHooks.vm_execute != nullptr;
    if (!native && !bytecode) return true;
    // Asked once and remembered, so a profiler switched on or off by the run itself still gets
    // matching begin and end calls.
    const bool profiled = g_CodeHooks.profiler_active != nullptr && g_CodeHooks.profiler_active();
    if (profiled && g_CodeHooks.profiler_begin != nullptr) g_CodeHooks.profiler_begin(1, entry->index);
    if (!native) {
        g_CodeHooks.vm_execute(entry, self, other, result, argc, args);
    } else if (entry->native_row->event != nullptr) {
        // A row's event function comes before its script function, and the script runs only when
        // there is a result to write to. It gets no arguments here: argc and args reach just the
        // interpreter.
        entry->native_row->event(self, other);
    } else if (entry->native_row->script != nullptr && result != nullptr) {
        entry->native_row->script(self, other, result, 0, nullptr);
    }
    if (profiled && g_CodeHooks.profiler_end != nullptr) g_CodeHooks.profiler_end();
    // A native run counts as a success even if it set the error flag; only the interpreter's
    // errors are passed on.
    return native || !g_CapturedError;
}

bool Code_ExecuteChecked(CInstance* self, CInstance* other, CCode* entry, RValue* result, int32_t flag) {
    return Code_Execute(self, other, entry, result, flag);
}

bool Code_ExecuteOrErrorString(CInstance* self, CInstance* other, CCode* entry, RValue* result,
                               int32_t flag) {
    return Code_Execute(self, other, entry, result, flag);
}

void Code_Finalise() {}

void Code_Shutdown() {
    // Timelines go first, while the link record and chunk are still set, then the table's entries,
    // and last the image and link they point into.
    if (g_CodeHooks.free_timelines != nullptr) g_CodeHooks.free_timelines();
    g_CodeTable.clear();
    g_CodeTable.shrink_to_fit();
    g_HasChunk = false;
    g_Chunk = CodeChunkTable{};
    g_Image = GameDataView{};
    g_Link = nullptr;
}
