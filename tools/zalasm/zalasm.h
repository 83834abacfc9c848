// zalasm: a small assembler for the interpreter's bytecode, used by tests,
// benchmarks and the data-file tool. It writes the listing's mnemonics with
// labels, string constants and symbolic variable and function names; Link
// turns the names into ids.
//
// Source: one instruction per line; ';' starts a comment; "name:" labels the
// next instruction. Mnemonics carry their types as in the listing
// (add.i.v: first type int32, the right-hand operand on top of the stack;
// second type variable). Type letters: d f i l b v s ds ~ u e, or tN.
//
//   push.d 1.5   push.f 2   push.i 42   push.l 5000000000   push.b true
//   push.s "text"   push.e -3            ; constants (push.e: the immediate)
//   push.i.e -3                          ; the short form of an immediate
//   push.v self.x   push.v global.list[] ; a variable; [] pops an array index
//   push.l.v n   push.g.v score   push.b.v room
//   pop.v.T self.x      pop.i.T self.x   ; store (value below / on top)
//   pop.v.~ value.x     pop.v.u outer.x  ; delete; store undefined
//   pop.e.T SPAN [MOVE]                  ; the swap form
//   pushv.v SELECTOR    popv.v.T SELECTOR
//   dup.T N [SWAP]      conv.A.B [truth|number]
//   add.A.B [script|numeric]   sub/mul/div/mod.A.B [script]   rem.A.B
//   and/or/xor/shl.A.B [script]   shr.A.B [unsigned] [script]
//   neg.T [script|plus]   not.T [script|bitwise]
//   set.A.B lt|le|eq|ne|ge|gt|js_lt|js_gt|js_le|js_ge|in|js_eq|js_ne|seq|sne
//   b L   bt L   bf L   pushenv L   pushenv value L   popenv L   popenv break
//                                        ; L: a label, or a signed count of words
//   call.i NAME ARGC   call.i ID ARGC   call.v ARGC
//   ret.T   exit.T   popz.T   break [CODE]
//   .word 0x12345678                     ; a raw word
//   .builtin x y ...                     ; names that are builtin variables
// Any instruction takes sub=N and imm=N to set those fields directly.
//
// Variable operands are SCOPE.NAME with SCOPE one of self other all noone
// global auto local lauto value index scope outer none, an object index, an
// instance id (100000 and up), or stack (the instance number is popped).
// NAME is a name or #ID; arg.N (or arg.N^LEVELS) reads an argument.
//
// A listing line of the interpreter ("[address] offset : bytes ...") is
// accepted too: its bytes are the words, and its mnemonic must name them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/core/object/with_iterator.h"

namespace zalasm {

// A name in an operand: the instruction at `word` (its operand follows it).
struct Reference {
    std::string name;
    int32_t kind = kTargetSelf; // variables only
    uint32_t word = 0;
};

struct StringConstant {
    std::string text;
    uint32_t word = 0;
};

struct Program {
    std::vector<uint32_t> words;
    std::vector<Reference> variables;
    std::vector<Reference> functions;
    std::vector<StringConstant> strings;
    std::map<std::string, uint32_t> labels; // byte offsets
};

struct Error {
    int line = 0; // 1-based; 0 for a link error
    std::string message;
};

bool Assemble(const std::string& source, Program* program, Error* error);

// Turns names into operands: a variable's id (100000 + slot, or a builtin
// variable's index), a function's id, a string constant's index in the
// game's string table. A lookup that returns false is a link error.
struct Resolver {
    std::function<bool(const std::string& name, int32_t kind, int32_t* id)> variable;
    std::function<bool(const std::string& name, int32_t* id)> function;
    std::function<uint32_t(const std::string& text)> string;
};

bool Link(Program* program, const Resolver& resolver, Error* error);

// The text of an error, "line N: message".
std::string Describe(const Error& error);

} // namespace zalasm
