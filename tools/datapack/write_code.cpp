// CODE with its bytecode, the variable and function references (VARI, FUNC)
// whose occurrence chains run through that bytecode, the scripts (SCPT) and
// the two code lists (GLOB, ZREN).
#include <set>

#include "tools/datapack/chunk_writers.h"

namespace datapack {

namespace vari = data_format::vari;

namespace {

// How an occurrence's operand word carries the distance to the next one.
enum class Chain { kVariable, kOldVariable, kFunction };

// Writes the distances of one reference's chain into the operand words and
// gives the label of its first occurrence.
bool WriteChain(WriteContext& c, const std::string& name, const std::vector<Occurrence>& occurrences,
                Chain chain, std::set<size_t>* used, std::optional<Label>* first) {
    // With no occurrences, first stays empty and the caller hands that empty value to RefOrZero,
    // so the record still gets its count of 0.
    first->reset();
    std::vector<Label> at;
    // A first pass locates and checks the whole chain before the second pass patches a word, since
    // each distance needs the position of the occurrence after it.
    for (const Occurrence& o : occurrences) {
        // The operand is the word after the instruction, so an entry of 3 words admits word 0 and
        // 1 but not 2. An entry that shares another's block has no words of its own and fails
        // here; its occurrences must be given against the owner.
        if (o.code < 0 || o.code >= int32_t(c.game.code.size()) ||
            size_t(o.word) + 1 >= c.game.code[size_t(o.code)].words.size()) {
            return c.Fail("\"%s\": occurrence at code %d word %u has no operand word in that entry",
                          name.c_str(), o.code, o.word);
        }
        // Reads the labels WriteCode recorded, which is why CODE has to be written before either
        // chunk that calls this.
        const Label instruction = c.code_words[size_t(o.code)];
        at.push_back(Label{instruction.chunk, instruction.position + 4 * size_t(o.word)});
        // The set lives as long as the calling chunk writer, so an operand can belong to one chain
        // only. The same occurrence listed twice for one reference fails as well.
        if (!used->insert(at.back().position + data_format::kOccurrenceOperand).second) {
            return c.Fail("\"%s\": occurrence at code %d word %u is also another reference's", name.c_str(),
                          o.code, o.word);
        }
    }
    for (size_t k = 0; k < at.size(); ++k) {
        // Distances are in bytes from instruction to instruction and follow the list's order, not
        // the address order. Positions 100, 140, 120 give 40, -20 and 0, the 0 standing for the
        // last one.
        const int64_t distance =
            k + 1 < at.size() ? int64_t(at[k + 1].position) - int64_t(at[k].position) : 0;
        const Label operand{at[k].chunk, at[k].position + data_format::kOccurrenceOperand};
        // The old operand is read first because the variable chains replace just part of the word
        // and keep the bits outside the mask.
        const uint32_t old = c.out.ReadU32(operand);
        uint32_t word = 0;
        switch (chain) {
        case Chain::kVariable:
            // The field is signed, so it holds -2^27 up to 2^27 - 1. A negative distance wraps in
            // the cast, -4 to 0xFFFFFFFC, and the mask then cuts off the bits above the field.
            if (distance < -(int64_t(1) << 27) || distance >= (int64_t(1) << 27)) {
                return c.Fail("\"%s\": occurrences too far apart for a 28-bit distance", name.c_str());
            }
            word = (old & ~vari::kOperandIdMask) | (uint32_t(distance) & vari::kOperandIdMask);
            break;
        case Chain::kOldVariable:
            if (distance < -(int64_t(1) << 28) || distance >= (int64_t(1) << 28)) {
                return c.Fail("\"%s\": occurrences too far apart for a 29-bit distance", name.c_str());
            }
            word = (old & ~vari::kOldDistanceMask) | (uint32_t(distance) & vari::kOldDistanceMask);
            break;
        case Chain::kFunction:
            // A function's operand is distance and nothing else, so no bit of the old word is
            // carried over.
            word = uint32_t(int32_t(distance));
            break;
        }
        c.out.PatchU32(operand, word);
    }
    if (!at.empty()) *first = at.front();
    return true;
}

} // namespace

// Checks the shared entries, writes all entries while noting where their words start, then patches
// the string operands. It must run before WriteVariables and WriteFunctions, which find the
// bytecode through c.code_words.
bool WriteCode(WriteContext& c) {
    DataBuilder& out = c.out;
    const auto& code = c.game.code;
    out.BeginChunk(data_format::kTagCODE);
    c.code_words.clear();
    for (size_t i = 0; i < code.size(); ++i) {
        const CodeEntry& entry = code[i];
        if (entry.block_of < 0) continue;
        if (!c.NewFormat())
            return c.Fail("code entry %zu: shared code blocks need data version 15 or later", i);
        // The owner has to come earlier because its label is looked up while the sharing entry is
        // written, and has to own its words because sharing is resolved one level deep.
        if (size_t(entry.block_of) >= i || code[size_t(entry.block_of)].block_of >= 0 || !entry.words.empty())
            return c.Fail("code entry %zu: shares a block that is not an earlier entry's own", i);
        const CodeEntry& owner = code[size_t(entry.block_of)];
        // The offset counts bytes and must fall on a word. The end of the block is allowed: an
        // owner of 3 words accepts 0, 4, 8 and 12.
        if (entry.block_offset % 4 != 0 || entry.block_offset > 4 * owner.words.size())
            return c.Fail("code entry %zu: offset %u lies outside its shared block", i, entry.block_offset);
    }
    out.CountedList(code, [&](const CodeEntry& entry, size_t) {
        const bool shared = entry.block_of >= 0;
        const CodeEntry& block = shared ? code[size_t(entry.block_of)] : entry;
        out.StringRef(entry.name);
        // A sharing entry states the byte length of the owner's whole block, not what is left
        // after its offset.
        out.U32(uint32_t(4 * block.words.size()));
        if (c.NewFormat()) {
            out.U16(entry.locals);
            out.U16(entry.argument_word);
            // The address word is reserved here and filled below, once the position behind the
            // offset word is known; that is where an owner's own words begin.
            const Label address = out.Here();
            out.U32(0);
            out.U32(entry.block_offset);
            out.RelativeRefAt(address, shared ? c.code_words[size_t(entry.block_of)] : out.Here());
        }
        if (shared) {
            // Repeating the owner's label keeps code_words parallel to the entry list, so an
            // entry's index finds its words in either case.
            c.code_words.push_back(c.code_words[size_t(entry.block_of)]);
            return;
        }
        c.code_words.push_back(out.Here());
        for (uint32_t word : entry.words)
            out.U32(word);
    });
    // String operands wait until the list is complete, since they need the labels of the entries
    // they name. The interned value replaces the whole operand word.
    for (const CodeString& s : c.game.code_strings) {
        if (s.code < 0 || s.code >= int32_t(code.size()) ||
            size_t(s.word) + 1 >= code[size_t(s.code)].words.size())
            return c.Fail("string constant at code %d word %u has no operand word", s.code, s.word);
        const Label words = c.code_words[size_t(s.code)];
        out.PatchU32(Label{words.chunk, words.position + 4 * (size_t(s.word) + 1)}, out.Intern(s.text));
    }
    return true;
}

bool WriteVariables(WriteContext& c) {
    DataBuilder& out = c.out;
    const GameDescription& g = c.game;
    std::set<size_t> used;
    out.BeginChunk(data_format::kTagVARI);
    if (c.NewFormat()) {
        out.I32(g.global_variable_count);
        out.I32(g.instance_variable_count);
        out.I32(g.local_variable_count);
    }
    // The operand words are patched in CODE; the records follow here.
    for (const VariableRef& v : g.variables) {
        std::optional<Label> first;
        const Chain chain = c.NewFormat() ? Chain::kVariable : Chain::kOldVariable;
        // The chain is patched into CODE before the record is written, because the record ends
        // with the label of the first occurrence.
        if (!WriteChain(c, v.name, v.occurrences, chain, &used, &first)) return false;
        out.StringRef(v.name);
        if (c.NewFormat()) {
            out.I32(v.kind);
            out.I32(v.id);
        }
        out.U32(uint32_t(v.occurrences.size()));
        out.RefOrZero(first);
    }
    return true;
}

bool WriteFunctions(WriteContext& c) {
    DataBuilder& out = c.out;
    const GameDescription& g = c.game;
    std::set<size_t> used;
    out.BeginChunk(data_format::kTagFUNC);
    // Just the newer format states the number of functions; the older one is records alone.
    if (c.NewFormat()) out.U32(uint32_t(g.functions.size()));
    for (const FunctionRef& f : g.functions) {
        std::optional<Label> first;
        if (!WriteChain(c, f.name, f.occurrences, Chain::kFunction, &used, &first)) return false;
        out.StringRef(f.name);
        out.U32(uint32_t(f.occurrences.size()));
        out.RefOrZero(first);
    }
    // The older format ends after the references. Locals in the description are an error there
    // rather than being dropped silently.
    if (!c.NewFormat()) {
        if (!g.code_locals.empty()) return c.Fail("code locals need data version 15 or later");
        return true;
    }
    out.U32(uint32_t(g.code_locals.size()));
    for (const CodeLocals& entry : g.code_locals) {
        out.U32(uint32_t(entry.locals.size()));
        out.StringRef(entry.code_name);
        for (size_t k = 0; k < entry.locals.size(); ++k) {
            // A local's index is its place in the list: locals a and b are written as 0, a, 1, b.
            out.U32(uint32_t(k));
            out.StringRef(entry.locals[k]);
        }
    }
    return true;
}

bool WriteScripts(WriteContext& c) {
    DataBuilder& out = c.out;
    out.BeginChunk(data_format::kTagSCPT);
    return out.CountedList(c.game.scripts, [&](const Script& script, size_t) {
        if (!c.CheckCode(script.code, "a script")) return false;
        out.StringRef(script.name);
        out.I32(script.code);
        return true;
    });
}

bool WriteCodeList(WriteContext& c, uint32_t tag, const std::vector<int32_t>& list) {
    c.out.BeginChunk(tag);
    c.out.U32(uint32_t(list.size()));
    for (int32_t index : list) {
        // Negative indices are refused before CheckCode is asked, so a list cannot carry a "no
        // code" entry.
        if (index < 0 || !c.CheckCode(index, "a code list"))
            return c.Fail("a code list names code entry %d", index);
        c.out.I32(index);
    }
    return true;
}

} // namespace datapack
