// Compiled expressions as the debugger sends them (watches, breakpoint
// conditions), built from assembler source: the code, its variable and
// function places and its string constants.
#pragma once

#include <map>
#include <string>

#include "tests/debug/support/debugger_client.h"
#include "tools/zalasm/zalasm.h"

namespace debug_test {

inline Packet& ByteList(Packet& p, const std::string& text) {
    p.U32(uint32_t(text.size() + 1));
    return p.Put(text.c_str(), text.size() + 1);
}

// Scopes of the variable places: 0 global, 1 instance, 2 local, 3 any.
inline Bytes CompiledExpression(const std::string& source,
                                const std::map<std::string, int32_t>& scopes = {}) {
    zalasm::Program program;
    zalasm::Error error;
    EXPECT_TRUE(zalasm::Assemble(source, &program, &error)) << zalasm::Describe(error);
    // String constants are numbered from 0 in order of use.
    for (size_t i = 0; i < program.strings.size(); ++i)
        program.words[program.strings[i].word + 1] = uint32_t(i);
    Packet p;
    ByteList(p, source);
    p.U32(uint32_t(program.words.size() * 4)).Put(program.words.data(), program.words.size() * 4);
    p.U32(uint32_t(program.variables.size()));
    for (const zalasm::Reference& v : program.variables) {
        ByteList(p, v.name).U32(1);
        const auto scope = scopes.find(v.name);
        p.S32(scope != scopes.end() ? scope->second : 1).U32(v.word * 4);
    }
    p.U32(uint32_t(program.functions.size()));
    for (const zalasm::Reference& f : program.functions)
        ByteList(p, f.name).U32(1).U32(f.word * 4);
    p.U32(uint32_t(program.strings.size()));
    for (const zalasm::StringConstant& s : program.strings)
        ByteList(p, s.text);
    p.U32(uint32_t(program.strings.size()));
    for (const zalasm::StringConstant& s : program.strings)
        p.U32((s.word + 1) * 4);
    return p.bytes;
}

} // namespace debug_test
