/*
 * Assembles one code entry and files what it refers to in tables shared by the whole game.
 * Variables and functions are looked up by name first, so uses from several code entries gather in
 * one record as a growing list of occurrences. Slots are handed out on first sight, which makes
 * the order of attaching entries part of the result.
 */
#include "tools/datapack/bytecode_entries.h"

#include <algorithm>

#include "tools/zalasm/zalasm.h"

namespace datapack {

namespace {

// The record of a variable name and kind, made with the next free slot of
// its kind when new.
VariableRef& RecordFor(GameDescription& game, const std::string& code_name, const zalasm::Reference& r) {
    const int32_t kind = r.kind;
    for (VariableRef& v : game.variables) {
        // A name is the same variable only within its kind; a global and an instance variable of
        // one name keep separate records.
        if (v.name == r.name && v.kind == kind) return v;
    }
    VariableRef v;
    v.name = r.name;
    v.kind = kind;
    // This kind takes no slot and leaves the counts alone.
    if (kind == kTargetSelfOrGlobal) {
        v.id = kTargetSelfOrGlobal;
    } else if (kind == kTargetLocal) {
        auto it = std::find_if(game.code_locals.begin(), game.code_locals.end(),
                               [&](const CodeLocals& c) { return c.code_name == code_name; });
        if (it == game.code_locals.end())
            it = game.code_locals.insert(game.code_locals.end(), CodeLocals{code_name, {}});
        // The size before the push is the slot: 0 for an entry's first local, 1 for its second.
        v.id = int32_t(it->locals.size());
        it->locals.push_back(r.name);
        game.local_variable_count = std::max(game.local_variable_count, int32_t(it->locals.size()));
    } else {
        int32_t& count = kind == kTargetGlobal ? game.global_variable_count : game.instance_variable_count;
        v.id = count++;
    }
    game.variables.push_back(v);
    // The reference points into the vector and holds only until the next record is added, so use
    // it at once.
    return game.variables.back();
}

} // namespace

bool Bytecode_Attach(GameDescription& game, int32_t code, const std::string& source, std::string* error) {
    if (code < 0 || code >= int32_t(game.code.size())) {
        *error = "bytecode for code entry " + std::to_string(code) + ", but there are " +
                 std::to_string(game.code.size());
        return false;
    }
    zalasm::Program program;
    zalasm::Error problem;
    CodeEntry& entry = game.code[size_t(code)];
    if (!zalasm::Assemble(source, &program, &problem)) {
        *error = entry.name + ": " + zalasm::Describe(problem);
        return false;
    }
    // Reached only after assembly succeeded, so a failure leaves the description unchanged. Words
    // are replaced but strings and occurrences are appended, so attach each entry once.
    entry.words = program.words;
    for (const zalasm::StringConstant& s : program.strings)
        game.code_strings.push_back(CodeString{code, s.word, s.text});
    for (const zalasm::Reference& r : program.variables)
        RecordFor(game, entry.name, r).occurrences.push_back(Occurrence{code, r.word});
    for (const zalasm::Reference& r : program.functions) {
        auto it = std::find_if(game.functions.begin(), game.functions.end(),
                               [&](const FunctionRef& f) { return f.name == r.name; });
        if (it == game.functions.end())
            it = game.functions.insert(game.functions.end(), FunctionRef{r.name, {}});
        it->occurrences.push_back(Occurrence{code, r.word});
    }
    for (const CodeLocals& locals : game.code_locals) {
        if (locals.code_name == entry.name) entry.locals = uint16_t(locals.locals.size());
    }
    return true;
}

} // namespace datapack
