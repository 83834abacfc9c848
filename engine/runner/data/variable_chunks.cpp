/*
 * Binds the variable and function names of the game data to run-time ids and writes each id over
 * the operand words of the code that uses it. The code area must be set first; the VARI and FUNC
 * readers then resolve names record by record and hand each chain to one shared patching routine.
 * The marks of patched words are kept across both chunks, so a word claimed by a variable and a
 * function is caught as well. The general header chooses between the newer and the older layout.
 */
#include "engine/runner/data/variable_chunks.h"

#include <vector>

#include "engine/core/builtins/builtins.h"
#include "engine/core/object/script.h"
#include "engine/core/object/variables.h"
#include "engine/core/system/console.h"
#include "engine/core/vm/vm_frame.h"
#include "engine/runner/data/data_format.h"
#include "engine/runner/data/general_header.h"

namespace vari = data_format::vari;
namespace func = data_format::func;

namespace {

// The CODE body, and a mark per byte of it for every occurrence already
// patched in this file.
struct CodeArea {
    // File offsets; begin is inside the area and end is just past it.
    uint32_t begin = 0;
    uint32_t end = 0;
    std::vector<bool> patched;
};
CodeArea g_Area;

// How an operand word is divided before patching. Each form gives both the width of the distance
// to read and the part of the word that the id replaces.
enum class Chain {
    kVariable,    // id in the low 28 bits; distance in the low 28 bits
    kOldVariable, // id in the low 28 bits; distance in the low 29 bits
    kFunction,    // the whole word; distance the whole word
};

// Reads the low bits of value as a two's-complement number: the xor flips the sign bit and the
// subtraction takes its weight off again. With 28 bits, 0x0FFFFFFC becomes 0x07FFFFFC - 0x08000000
// = -4, while 12 stays 12.
int32_t SignExtend(uint32_t value, int bits) {
    const uint32_t sign = 1u << (bits - 1);
    value &= (sign << 1) - 1;
    return int32_t(value ^ sign) - int32_t(sign);
}

// Writes id into each of the count occurrences starting at first.
bool PatchChain(ChunkReader& reader, DataImage& image, const char* name, uint32_t count, uint32_t first,
                int32_t id, Chain chain) {
    // A name without occurrences passes whatever its first offset says, since that offset is not
    // looked at.
    if (count == 0) return true;
    const uint64_t room = g_Area.end - g_Area.begin;
    // An occurrence needs 8 bytes, so an area of 100 bytes allows at most 12, and a count of 13 is
    // refused before anything is patched.
    if (count > room / 8) {
        return reader.Fail("\"%s\": %u occurrences cannot lie in the %llu-byte CODE chunk", name, count,
                           static_cast<unsigned long long>(room));
    }
    // Kept in 64 bits so that a large or negative distance lands outside the area and is refused,
    // where 32 bits could wrap back into it.
    int64_t at = first;
    for (uint32_t k = 0; k < count; ++k) {
        if (at < g_Area.begin || at + 8 > g_Area.end) {
            return reader.Fail("\"%s\": occurrence %u at file offset 0x%llX is outside the CODE chunk", name,
                               k, static_cast<unsigned long long>(at));
        }
        const size_t mark = size_t(at - g_Area.begin);
        if (g_Area.patched[mark]) {
            return reader.Fail(
                "\"%s\": occurrence %u at file offset 0x%llX was already patched (a cyclic or shared "
                "chain)",
                name, k, static_cast<unsigned long long>(at));
        }
        // Marks are indexed by the occurrence's first byte, counted from the start of the area.
        g_Area.patched[mark] = true;
        const size_t operand = size_t(at) + data_format::kOccurrenceOperand;
        // The distance to the next occurrence lives in the word that the id is about to replace,
        // so it has to be read first.
        const uint32_t word = image.U32(operand);
        int32_t distance = 0;
        switch (chain) {
        case Chain::kVariable:
            distance = SignExtend(word, 28);
            // Bits outside the id mask belong to the instruction and are carried over from the
            // file.
            image.PutU32(operand, (word & ~vari::kOperandIdMask) | (uint32_t(id) & vari::kOperandIdMask));
            break;
        case Chain::kOldVariable:
            distance = SignExtend(word, 29);
            image.PutU32(operand, (word & ~vari::kOperandIdMask) | (uint32_t(id) & vari::kOperandIdMask));
            break;
        case Chain::kFunction:
            distance = int32_t(word);
            image.PutU32(operand, uint32_t(id));
            break;
        }
        // Distances count from the occurrence itself, not from its operand, and may lead
        // backwards. The last one is added too, but the loop ends by count before the result is
        // checked.
        at += distance;
    }
    return true;
}

bool NeedsHeader(ChunkReader& reader) {
    if (g_GeneralHeader.offset != 0) return true;
    return reader.Fail("comes before the general header that gives its format");
}

// Serves both FUNC layouts, which differ in where the records begin. The caller must already know
// that count whole records fit from position on, as the words are read here without a further
// check.
bool FunctionRecords(ChunkReader& reader, DataImage& image, size_t position, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i, position += func::kRecordSize) {
        const size_t at = reader.At(position);
        const char* name = nullptr;
        if (!reader.RequiredText(image.U32(at), &name, "function name")) return false;
        int32_t id = -1;
        if (!Code_Function_Find(name, &id) || id < 0) {
            return reader.Fail("Error on load\nUnable to find function %s\n", name);
        }
        // A record holds the name offset, the number of occurrences and the file offset of the
        // first one.
        if (!PatchChain(reader, image, name, image.U32(at + 4), image.U32(at + 8), id, Chain::kFunction))
            return false;
    }
    return true;
}

} // namespace

void Occurrences_SetCodeArea(const DataImage& image, const Chunk& code) {
    g_Area.begin = code.offset;
    g_Area.end = code.offset + code.length;
    // One mark for each byte of the code body; setting the area again forgets all earlier patches.
    g_Area.patched.assign(code.length, false);
    (void)image;
}

void Occurrences_Clear() {
    g_Area = CodeArea{};
}

bool VARI_Load(DataImage& image, const Chunk& chunk, std::string* error) {
    ChunkReader reader(image, chunk, error);
    if (!NeedsHeader(reader)) return false;
    if (!g_GeneralHeader.new_format) return VARI_LoadOld(image, chunk, error);
    if (chunk.length < vari::kMinimumBody) return true;

    const int32_t globals = int32_t(image.U32(reader.At(vari::kGlobalCount)));
    int32_t instances = int32_t(image.U32(reader.At(vari::kInstanceCount)));
    const int32_t locals = int32_t(image.U32(reader.At(vari::kLocalCount)));
    if (instances == 0) instances = 2;
    // The words are unsigned in the file, so 0xFFFFFFFF arrives here as -1. Bad counts must be
    // stopped before they reach the globals and Variable_Init.
    for (int32_t count : {globals, instances, locals}) {
        if (count < 0 || count > vari::kMaxVariableSlots) {
            return reader.Fail("a variable count of %d lies outside 0..%d", count, vari::kMaxVariableSlots);
        }
    }
    g_VariableGlobalCount = globals;
    g_VariableInstanceCount = instances;
    g_VMLocalVariableCount = locals;
    Variable_Init(globals, instances);
    g_LoaderConsole->Output("got %d global variables\n", globals);
    g_LoaderConsole->Output("got %d instance variables\n", instances);
    g_LoaderConsole->Output("got %d local variables\n", locals);
    const bool collector = g_GeneralHeader.collector_enabled;
    // With the collector on, the name gets its fixed id before any record is read, and a record of
    // the same name is steered to that id below.
    if (collector) Variable_DefineName("arguments", kTargetSelf, vari::kArgumentsId);

    for (size_t position = vari::kRecords; reader.HasBody(position, vari::kRecordSize);
         position += vari::kRecordSize) {
        const size_t at = reader.At(position);
        const uint32_t name_offset = image.U32(at);
        if (name_offset == 0) break;
        const char* name = nullptr;
        if (!reader.RequiredText(name_offset, &name, "variable name")) return false;
        int32_t kind = int32_t(image.U32(at + 4));
        int32_t id = int32_t(image.U32(at + 8));
        // The marker sits in the id field and overrides the kind given by the record. Under the
        // collector, "arguments" is instead made a self variable with its fixed id.
        if (id == kTargetSelfOrGlobal) {
            kind = kTargetSelfOrGlobal;
            if (collector && std::string_view(name) == "arguments") {
                kind = kTargetSelf;
                id = vari::kArgumentsId;
            }
        }
        // The code is patched with the id returned here, which need not be the one in the record.
        const int32_t r = Variable_DefineName(name, kind, id);
        if (r < 0) return reader.Fail("Error on load\nUnable to find variable %s\n", name);
        if (!PatchChain(reader, image, name, image.U32(at + 12), image.U32(at + 16), r, Chain::kVariable))
            return false;
    }
    return true;
}

// There is no count in front: three-word records (name offset, occurrence count, first occurrence)
// are read until no whole one is left in the body.
bool VARI_LoadOld(DataImage& image, const Chunk& chunk, std::string* error) {
    ChunkReader reader(image, chunk, error);
    for (size_t position = 0; reader.HasBody(position, vari::kOldRecordSize);
         position += vari::kOldRecordSize) {
        const size_t at = reader.At(position);
        const char* name = nullptr;
        if (!reader.RequiredText(image.U32(at), &name, "variable name")) return false;
        const int32_t r = Variable_FindId(name);
        if (!PatchChain(reader, image, name, image.U32(at + 4), image.U32(at + 8), r, Chain::kOldVariable))
            return false;
    }
    return true;
}

bool FUNC_Load(DataImage& image, const Chunk& chunk, std::string* error) {
    ChunkReader reader(image, chunk, error);
    if (!NeedsHeader(reader)) return false;
    if (!g_GeneralHeader.new_format) return FUNC_LoadOld(image, chunk, error);
    uint32_t count = 0;
    // Checking the table as a whole here is what lets FunctionRecords read its words directly.
    if (!reader.Word(0, &count, "function count") ||
        !reader.Table(4, count, func::kRecordSize, "functions")) {
        return false;
    }
    if (!FunctionRecords(reader, image, 4, count)) return false;
    // The list follows the records without a gap; 3 records of 12 bytes, for example, would put it
    // at 4 + 36 = 40.
    const size_t locals = 4 + size_t(count) * func::kRecordSize;
    uint32_t entries = 0;
    // The value itself is not used. Reading it shows that the count word is present before the
    // list is handed over by its file offset.
    if (!reader.Word(locals, &entries, "code-locals count")) return false;
    if (!Variable_LoadCodeLocals(image.data, image.size, reader.At(locals))) {
        return reader.Fail("the code-locals list does not lie in the file");
    }
    return true;
}

bool FUNC_LoadOld(DataImage& image, const Chunk& chunk, std::string* error) {
    ChunkReader reader(image, chunk, error);
    // The number of records follows from the body's length, and a remainder shorter than one
    // record is ignored.
    return FunctionRecords(reader, image, 0, chunk.length / func::kRecordSize);
}
