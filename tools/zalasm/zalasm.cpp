/*
 * Turns assembly text into bytecode words in two stages. Assemble builds an Assembler that walks
 * the source line by line, appends words to the caller's Program and notes in side lists each
 * place whose value is still open. Distances to labels are filled in at the end of Run, once the
 * position of every label is known. Names of variables and functions and the texts of strings stay
 * open until Link asks a Resolver for their numbers and writes them into the word after the
 * instruction. So Assemble must succeed before Link, and the recorded word indexes hold only while
 * no words are inserted or removed in between.
 */
#include "tools/zalasm/zalasm.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>

#include "engine/core/object/instance.h"
#include "engine/core/vm/vm_opcodes.h"

namespace zalasm {

namespace {

// The reach is lopsided, as in two's complement: from -4194304 to 4194303 words.
constexpr int32_t kBranchLimit = 1 << 22; // signed 23-bit word counts

struct Line {
    int number = 0;
    std::vector<std::string> tokens;
};

// Holds the state of one assembly: the current line for messages, the builtin names and the
// branches awaiting a label. It writes straight into the caller's Program, so after a failure the
// words and names gathered up to that point are still there.
class Assembler {
  public:
    Assembler(Program* program, Error* error) : m_p(*program), m_error(*error) {}

    bool Run(const std::string& source);

  private:
    // Returns false so that callers can write "return Fail(...)". The message is tied to m_line,
    // so code that reports a problem about another line must set m_line first, as the label pass
    // in Run does.
    bool Fail(const std::string& message) {
        m_error.line = m_line;
        m_error.message = message;
        return false;
    }

    bool Statement(std::vector<std::string> tokens);
    bool Directive(const std::vector<std::string>& tokens);
    bool ListingLine(const std::string& text);
    bool Instruction(const std::vector<std::string>& tokens);

    bool ParseType(const std::string& letters, uint32_t* type);
    bool ParseInt(const std::string& text, int64_t min, int64_t max, int64_t* value);
    bool ParseVariable(const std::string& text, uint32_t* reference, int32_t* selector, std::string* name,
                       int32_t* kind);

    uint32_t Here() const { return uint32_t(m_p.words.size()); }
    void Emit(uint32_t word) { m_p.words.push_back(word); }
    // The low word goes first. push.l 5000000000 is 0x12A05F200 and becomes the words 0x2A05F200
    // and 0x00000001. With 4 bytes the upper half of bits is dropped, which is why a sign-extended
    // negative int32 can be passed as it is.
    void EmitOperand(uint64_t bits, int32_t bytes) {
        if (bytes == 0) return;
        Emit(uint32_t(bits));
        if (bytes == 8) Emit(uint32_t(bits >> 32));
    }

    Program& m_p;
    Error& m_error;
    int m_line = 0;
    // Consulted only after the last line has been read, so a .builtin directive also covers uses
    // that come before it.
    std::set<std::string> m_builtins;
    // A branch whose label may not have been seen yet. The line is kept because an unknown or
    // distant label is noticed only after the whole source has been read, and the message should
    // name the line of the branch.
    struct Fixup {
        uint32_t word;
        std::string label;
        int line;
    };
    std::vector<Fixup> m_fixups;
};

bool IsIdentifierStart(char c) {
    // The cast matters: isalpha is undefined for negative values, which a plain char can hold for
    // bytes above 127.
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}
bool IsIdentifierChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Splits a line into tokens at blanks and commas; a quoted string is one
// token (its quotes kept) and ';' outside quotes ends the line.
bool Tokenize(const std::string& text, std::vector<std::string>* tokens, std::string* problem) {
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == ';') break;
        if (std::isspace(static_cast<unsigned char>(c)) || c == ',') {
            ++i;
            continue;
        }
        if (c == '"') {
            // The opening quote stays in the token so that later code can tell a string from a
            // word: a string "sub=1" does not match the sub= prefix, and push.s checks for the
            // quote. Escapes are decoded here, so the text between the outer quotes is final.
            std::string token = "\"";
            ++i;
            bool closed = false;
            while (i < text.size()) {
                const char d = text[i++];
                // A backslash followed by a character other than n, t or r yields that character,
                // which is how a quote or a backslash gets into a string. As the last character of
                // the line it is kept as it stands, and the string then counts as unterminated.
                if (d == '\\' && i < text.size()) {
                    const char e = text[i++];
                    token += e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e;
                } else if (d == '"') {
                    closed = true;
                    break;
                } else {
                    token += d;
                }
            }
            if (!closed) {
                *problem = "unterminated string";
                return false;
            }
            tokens->push_back(token + "\"");
            continue;
        }
        // The loop stops only at a blank, comma or semicolon, and text[i] is none of these, so a
        // token has at least one character. Later code relies on that when it looks at the first
        // character of a token.
        size_t j = i;
        while (j < text.size() && !std::isspace(static_cast<unsigned char>(text[j])) && text[j] != ',' &&
               text[j] != ';')
            ++j;
        tokens->push_back(text.substr(i, j - i));
        i = j;
    }
    return true;
}

// Makes one pass over the lines, then patches the branches, then corrects the kinds of builtin
// variables. The last two steps need the complete label map and the complete set of builtin names.
bool Assembler::Run(const std::string& source) {
    size_t start = 0;
    // The <= lets an empty last line through. When no newline is left, end becomes source.size()
    // and start moves one past it, which ends the loop.
    while (start <= source.size()) {
        size_t end = source.find('\n', start);
        if (end == std::string::npos) end = source.size();
        std::string text = source.substr(start, end - start);
        start = end + 1;
        ++m_line;
        if (!text.empty() && text.back() == '\r') text.pop_back();
        size_t first = text.find_first_not_of(" \t");
        if (first == std::string::npos) continue;
        // A listing line goes to its own parser before tokenizing, since it is read by position
        // and not split at commas and semicolons.
        if (text[first] == '[') {
            if (!ListingLine(text)) return false;
            continue;
        }
        std::vector<std::string> tokens;
        std::string problem;
        if (!Tokenize(text, &tokens, &problem)) return Fail(problem);
        if (!tokens.empty() && !Statement(std::move(tokens))) return false;
    }
    for (const Fixup& f : m_fixups) {
        m_line = f.line;
        auto it = m_p.labels.find(f.label);
        if (it == m_p.labels.end()) return Fail("unknown label " + f.label);
        // Labels are byte offsets and f.word is a word index, so both are brought to bytes and the
        // difference back to words. A branch at word 4 to a label at byte 40 gives (40 - 16) / 4 =
        // 6. The distance counts from the branch's own word, not from the one after it.
        const int64_t distance = (int64_t(it->second) - int64_t(f.word) * 4) / 4;
        if (distance < -kBranchLimit || distance >= kBranchLimit)
            return Fail("label " + f.label + " is too far");
        // OR works because Instruction left these 23 bits clear for a label branch. The mask cuts
        // a negative distance to its field: -2 becomes 0x7FFFFE.
        m_p.words[f.word] |= uint32_t(distance) & 0x7FFFFF;
    }
    for (Reference& r : m_p.variables) {
        // A builtin name overrides the kind that its written scope gave it, so Link passes this
        // kind to the resolver.
        if (m_builtins.count(r.name) != 0) r.kind = kTargetSelfOrGlobal;
    }
    return true;
}

// Takes the tokens by value because it removes a leading label before handing on the rest. Only
// one label is taken per line, but several lines holding just a label can name the same position.
bool Assembler::Statement(std::vector<std::string> tokens) {
    std::string& head = tokens.front();
    if (head.size() > 1 && head.back() == ':' && IsIdentifierStart(head[0])) {
        const std::string label = head.substr(0, head.size() - 1);
        // emplace leaves an existing entry alone and reports false, so a second definition is an
        // error and does not move the label. Here() is the index of the next word to be emitted,
        // hence the label names whatever follows it.
        if (!m_p.labels.emplace(label, Here() * 4).second)
            return Fail("label " + label + " is defined twice");
        tokens.erase(tokens.begin());
        if (tokens.empty()) return true;
    }
    if (tokens.front()[0] == '.') return Directive(tokens);
    return Instruction(tokens);
}

bool Assembler::Directive(const std::vector<std::string>& tokens) {
    if (tokens[0] == ".builtin") {
        for (size_t k = 1; k < tokens.size(); ++k)
            m_builtins.insert(tokens[k]);
        return true;
    }
    if (tokens[0] == ".word") {
        int64_t value = 0;
        for (size_t k = 1; k < tokens.size(); ++k) {
            // The range covers both the signed and the unsigned spelling of a word: -1 and
            // 0xFFFFFFFF emit the same bits.
            if (!ParseInt(tokens[k], INT32_MIN, UINT32_MAX, &value)) return false;
            Emit(uint32_t(value));
        }
        return true;
    }
    return Fail("unknown directive " + tokens[0]);
}

bool Assembler::ParseType(const std::string& letters, uint32_t* type) {
    // The position in this table is the type number that goes into the instruction, so the order
    // must not change: d is 0, i is 2, v is 5.
    static const char* const kLetters[] = {"d", "f", "i", "l", "b", "v", "s", "ds", "~", "u"};
    for (uint32_t k = 0; k < 10; ++k) {
        if (letters == kLetters[k]) {
            *type = k;
            return true;
        }
    }
    if (letters == "e") {
        *type = VM_TYPE_IMMEDIATE;
        return true;
    }
    if (letters.size() >= 2 && letters[0] == 't') {
        int64_t n = 0;
        // When this parse fails, its message about a number is replaced by the one about an
        // unknown type below.
        if (ParseInt(letters.substr(1), 0, 15, &n)) {
            *type = uint32_t(n);
            return true;
        }
    }
    return Fail("unknown type ." + letters);
}

// Base 0 lets the prefix choose the base: 0x10 is 16 and 010 is octal, so 8. The limits are
// inclusive, and *value is written only on success.
bool Assembler::ParseInt(const std::string& text, int64_t min, int64_t max, int64_t* value) {
    // Without this test an empty text would pass as 0, because strtoll stops at once on the
    // terminating zero.
    if (text.empty()) return Fail("a number is missing");
    char* end = nullptr;
    // strtoll reports overflow only through errno and does not reset it on success, so it has to
    // be cleared first.
    errno = 0;
    const long long n = std::strtoll(text.c_str(), &end, 0);
    if (*end != '\0' || errno != 0 || n < min || n > max) {
        return Fail("\"" + text + "\" is not a whole number from " + std::to_string(min) + " to " +
                    std::to_string(max));
    }
    *value = n;
    return true;
}

// Splits SCOPE.NAME at the first dot into the flags and id bits of the operand, the selector for
// the instruction's immediate field and the kind for the resolver. An empty *name on success means
// that the id is already in *reference and nothing is left for Link.
bool Assembler::ParseVariable(const std::string& text, uint32_t* reference, int32_t* selector,
                              std::string* name, int32_t* kind) {
    const size_t dot = text.find('.');
    if (dot == std::string::npos) return Fail("a variable is written SCOPE.NAME: " + text);
    const std::string scope = text.substr(0, dot);
    std::string rest = text.substr(dot + 1);
    *reference = kVMRefNoIndex | kVMRefSelectorInline;
    // An index is the exception: the reference starts out marked as having none, and a trailing []
    // clears the mark. The size test keeps a bare [] from turning into an empty name.
    if (rest.size() > 2 && rest.compare(rest.size() - 2, 2, "[]") == 0) {
        *reference &= ~kVMRefNoIndex;
        rest.resize(rest.size() - 2);
    }
    static const std::pair<const char*, int32_t> kScopes[] = {
        {"self", -1},   {"other", -2},  {"all", -3},   {"noone", -4}, {"global", -5},
        {"auto", -6},   {"local", -7},  {"lauto", -8}, {"value", -9}, {"index", -10},
        {"scope", -11}, {"outer", -12}, {"arg", -13},  {"none", -14}};
    bool known = false;
    for (const auto& [word, number] : kScopes) {
        if (scope == word) {
            *selector = number;
            known = true;
        }
    }
    // The instance comes from the stack at run time, so the inline flag is dropped and the
    // selector is a plain 0.
    if (scope == "stack") {
        *reference &= ~kVMRefSelectorInline;
        *selector = 0;
        known = true;
    }
    if (!known) {
        int64_t n = 0;
        if (!ParseInt(scope, INT16_MIN, kInstanceIdBase + INT16_MAX, &n)) return false;
        // The immediate field has 16 bits, too few for an instance id, so the id is stored as its
        // distance from the base plus a flag. With a base of 100000, 100005 becomes selector 5.
        // Numbers between INT16_MAX and the base fit neither form and are refused.
        if (n >= kInstanceIdBase) {
            *reference |= kVMRefRelativeToIds;
            n -= kInstanceIdBase;
        } else if (n > INT16_MAX) {
            return Fail("object index " + scope + " does not fit an instruction");
        }
        *selector = int32_t(n);
    }
    *kind = *selector == -5                                            ? kTargetGlobal
            : (*selector == -7 || *selector == -8 || *selector == -12) ? kTargetLocal
                                                                       : kTargetSelf;
    name->clear();
    // The scope is compared as text too, so -13.x is read as an ordinary variable name. The
    // argument number takes the low byte and the levels the next one: arg.2^1 gives 2 | 256 = 258.
    if (*selector == -13 && scope == "arg") {
        const size_t caret = rest.find('^');
        int64_t index = 0, levels = 0;
        if (!ParseInt(rest.substr(0, caret), 0, 255, &index)) return false;
        if (caret != std::string::npos && !ParseInt(rest.substr(caret + 1), 0, 255, &levels)) return false;
        *reference |= uint32_t(index | (levels << 8));
        return true;
    }
    if (!rest.empty() && rest[0] == '#') {
        int64_t id = 0;
        // The limit keeps a literal id within the low 28 bits of the reference, whose flags were
        // set above.
        if (!ParseInt(rest.substr(1), 0, 0x0FFFFFFF, &id)) return false;
        *reference |= uint32_t(id);
        return true;
    }
    if (rest.empty() || !IsIdentifierStart(rest[0])) return Fail("a variable name is missing in " + text);
    for (char c : rest) {
        if (!IsIdentifierChar(c)) return Fail("\"" + rest + "\" is not a variable name");
    }
    *name = rest;
    return true;
}

struct Mnemonic {
    std::string base;
    std::vector<std::string> suffixes;
};

// Cuts the text at each dot: "add.i.v" gives the base add and the suffixes i and v. A trailing dot
// yields an empty suffix, which ParseType then rejects.
Mnemonic SplitMnemonic(const std::string& text) {
    Mnemonic m;
    size_t start = 0;
    size_t dot = text.find('.');
    m.base = text.substr(0, dot);
    while (dot != std::string::npos) {
        start = dot + 1;
        dot = text.find('.', start);
        m.suffixes.push_back(text.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    }
    return m;
}

// Returns 0 for an unknown name, so 0 cannot serve as the opcode of an instruction here.
uint8_t OpcodeOf(const std::string& name) {
    for (const VMOpcodeName& row : kVMOpcodeNames) {
        if (name == row.name) return row.opcode;
    }
    return 0;
}

// Works in four steps: pick the opcode, parse the types, let the branch for the mnemonic fill sub,
// imm, extra and operand, then pack and emit. Nothing is emitted before the end, so a line that
// fails adds no words, though it may already have recorded a name.
bool Assembler::Instruction(const std::vector<std::string>& all) {
    Mnemonic m = SplitMnemonic(all[0]);
    std::vector<std::string> args;
    std::optional<int64_t> sub_override, imm_override;
    // These settings are taken out before the operands are counted, so they can stand anywhere
    // after the mnemonic. They are applied only after the mnemonic's own code has run.
    for (size_t k = 1; k < all.size(); ++k) {
        int64_t n = 0;
        if (all[k].rfind("sub=", 0) == 0) {
            if (!ParseInt(all[k].substr(4), 0, 15, &n)) return false;
            sub_override = n;
        } else if (all[k].rfind("imm=", 0) == 0) {
            if (!ParseInt(all[k].substr(4), INT16_MIN, 0xFFFF, &n)) return false;
            imm_override = n;
        } else {
            args.push_back(all[k]);
        }
    }
    // push.l.v and its sisters name their opcode with the first suffix.
    std::string name = m.base;
    // Two suffixes are the sign: push.l.v becomes the opcode name push.l with type v, while push.l
    // 5 keeps the name push and has type l.
    if (name == "push" && m.suffixes.size() == 2) {
        name += "." + m.suffixes[0];
        m.suffixes.erase(m.suffixes.begin());
    }
    uint8_t opcode = OpcodeOf(name);
    // A call has two opcodes, chosen by its type. 0xD9 has the 0x40 bit that announces an operand,
    // for the function id; 0x99 lacks it.
    if (name == "call") opcode = !m.suffixes.empty() && m.suffixes[0] == "i" ? 0xD9 : 0x99;
    if (opcode == 0) return Fail("unknown instruction " + all[0]);
    const int32_t wanted = VM_SuffixCount(opcode);
    const bool one_operand_arithmetic = name == "neg" || name == "not";
    // neg and not may be written with a single type; t2 then stays 0.
    if (int32_t(m.suffixes.size()) != wanted && !(one_operand_arithmetic && m.suffixes.size() == 1)) {
        return Fail(all[0] + " takes " + std::to_string(wanted) + " type suffixes");
    }
    uint32_t t1 = 0, t2 = 0;
    if (!m.suffixes.empty() && !ParseType(m.suffixes[0], &t1)) return false;
    if (m.suffixes.size() > 1 && !ParseType(m.suffixes[1], &t2)) return false;

    uint32_t sub = 0;
    int64_t imm = 0;
    uint32_t extra = 0; // further bits of the word
    bool has_operand = (opcode & 0x40) != 0;
    uint64_t operand = 0;
    std::optional<std::string> branch;
    // The index this instruction's word will get. Names are recorded with it before the word
    // exists, which holds because nothing is emitted until the end of this method.
    const uint32_t at = Here();
    auto need = [&](size_t n) {
        if (args.size() >= n) return true;
        return Fail(all[0] + " needs " + std::to_string(n) + " operand(s)");
    };
    // Removes the word it finds, so whatever is left in args afterwards is either a real operand
    // or a stray one.
    auto keyword = [&](const char* word) {
        for (size_t k = 0; k < args.size(); ++k) {
            if (args[k] == word) {
                args.erase(args.begin() + long(k));
                return true;
            }
        }
        return false;
    };
    auto variable_operand = [&](const std::string& text) {
        uint32_t reference = 0;
        int32_t selector = 0;
        std::string var;
        int32_t kind = kTargetSelf;
        if (!ParseVariable(text, &reference, &selector, &var, &kind)) return false;
        if (keyword("noconfig")) reference |= kVMRefClearConfigurable;
        imm = selector;
        operand = reference;
        // A reference is recorded only for a symbolic name. For arg.N and #ID the operand is
        // already complete.
        if (!var.empty()) m_p.variables.push_back(Reference{var, kind, at});
        return true;
    };

    if (name == "push") {
        if (t1 == VM_TYPE_IMMEDIATE) {
            // Accepts signed and unsigned spellings of 16 bits; the packing below masks the value,
            // so -3 and 0xFFFD give the same field.
            if (!need(1) || !ParseInt(args[0], INT16_MIN, 0xFFFF, &imm)) return false;
        } else if (t1 == VM_TYPE_VARIABLE) {
            if (!need(1) || !variable_operand(args[0])) return false;
        } else if (t1 == VM_TYPE_STRING) {
            if (!need(1)) return false;
            if (args[0].size() < 2 || args[0].front() != '"') return Fail("push.s takes a quoted string");
            // The operand stays 0 as a placeholder, which Link overwrites with the index from the
            // string table.
            m_p.strings.push_back(StringConstant{args[0].substr(1, args[0].size() - 2), at});
        } else if (t1 == VM_TYPE_DOUBLE || t1 == VM_TYPE_FLOAT) {
            if (!need(1)) return false;
            char* end = nullptr;
            const double d = std::strtod(args[0].c_str(), &end);
            if (*end != '\0') return Fail("\"" + args[0] + "\" is not a number");
            if (t1 == VM_TYPE_DOUBLE) {
                // Copies the bit pattern and does not convert the value: 1.5 is
                // 0x3FF8000000000000, emitted as 0 and then 0x3FF80000.
                std::memcpy(&operand, &d, 8);
            } else {
                const float f = float(d);
                uint32_t bits = 0;
                std::memcpy(&bits, &f, 4);
                operand = bits;
            }
        } else if (t1 == VM_TYPE_BOOL) {
            if (!need(1)) return false;
            int64_t n = 0;
            if (args[0] == "true" || args[0] == "false") {
                operand = args[0] == "true" ? 1 : 0;
            } else if (ParseInt(args[0], INT32_MIN, UINT32_MAX, &n)) {
                operand = uint32_t(n);
            } else {
                return false;
            }
        } else {
            int64_t n = 0;
            if (!need(1) || !ParseInt(args[0], t1 == VM_TYPE_INT64 ? INT64_MIN : INT32_MIN,
                                      t1 == VM_TYPE_INT64 ? INT64_MAX : UINT32_MAX, &n))
                return false;
            operand = uint64_t(n);
        }
    } else if (name == "push.l" || name == "push.g" || name == "push.b") {
        if (!need(1)) return false;
        const int32_t kind = name == "push.l"   ? kTargetLocal
                             : name == "push.g" ? kTargetGlobal
                                                : kTargetSelfOrGlobal;
        // The kind serves as the selector for locals and globals. The third kind has -1, the
        // number of self, as its selector.
        imm = kind == kTargetSelfOrGlobal ? -1 : kind;
        operand = kVMRefNoIndex | kVMRefSelectorInline;
        if (args[0][0] == '#') {
            int64_t id = 0;
            if (!ParseInt(args[0].substr(1), 0, 0x0FFFFFFF, &id)) return false;
            operand |= uint32_t(id);
        } else {
            m_p.variables.push_back(Reference{args[0], kind, at});
        }
    } else if (name == "pushv" || name == "popv" || name == "push.i" || name == "dup" || name == "break") {
        if (name == "break" && args.empty()) args.push_back("0");
        if (!need(1) || !ParseInt(args[0], INT16_MIN, 0xFFFF, &imm)) return false;
        if (name == "dup" && args.size() > 1) {
            int64_t high = 0;
            if (!ParseInt(args[1], 0, 255, &high)) return false;
            // Only the two-operand form packs two bytes: dup.i 4 8 gives 4 | 8 << 8 = 0x0804.
            imm = (imm & 0xFF) | (high << 8);
        }
        // Without a suffix t1 would stay 0, which is the type d, and both the type bits and the
        // operand size would follow from that.
        if (name == "break" && m.suffixes.empty()) t1 = VM_TYPE_IMMEDIATE;
    } else if (name == "pop") {
        if (t1 == VM_TYPE_IMMEDIATE) {
            int64_t span = 0, move = 0;
            if (!need(1) || !ParseInt(args[0], -128, 127, &span)) return false;
            if (args.size() > 1 && !ParseInt(args[1], -128, 127, &move)) return false;
            // Two signed bytes share the field, and the masks stop a negative value from spilling
            // over: pop.e.v 5 -1 gives 0xFF05.
            imm = (span & 0xFF) | ((move & 0xFF) << 8);
        } else if (!need(1) || !variable_operand(args[0])) {
            return false;
        }
    } else if (name == "conv") {
        sub = keyword("truth") ? 1 : keyword("number") ? 2 : 0;
    } else if (name == "set") {
        static const char* const kComparisons[] = {"",      "lt",    "le",    "eq",    "ne",    "ge",
                                                   "gt",    "js_lt", "js_gt", "js_le", "js_ge", "in",
                                                   "js_eq", "js_ne", "seq",   "sne"};
        if (!need(1)) return false;
        bool found = false;
        // The index in the table is the comparison's number, so lt is 1. Entry 0 is skipped
        // because it names no comparison. A word that is not listed passes only when sub= supplies
        // the number.
        for (uint32_t k = 1; k < 16; ++k) {
            if (args[0] == kComparisons[k]) {
                sub = k;
                found = true;
            }
        }
        if (!found && !sub_override) return Fail("unknown comparison " + args[0]);
    } else if (name == "b" || name == "bt" || name == "bf" || name == "pushenv" || name == "popenv") {
        if (name == "pushenv" && keyword("value")) extra |= kVMPushEnvObjectValue;
        // popenv break has no target, so branch stays empty and only the flag goes into the word.
        if (name == "popenv" && keyword("break")) {
            extra |= kVMPopEnvBreak;
        } else {
            if (!need(1)) return false;
            branch = args[0];
        }
    } else if (name == "call") {
        if (t1 == VM_TYPE_INT32) {
            int64_t argc = 0;
            if (!need(2) || !ParseInt(args[1], 0, 0xFFFF, &argc)) return false;
            imm = argc;
            int64_t id = 0;
            // A first character that is a digit or a minus sign means a literal id. Anything else
            // is a name for Link to look up, and the operand stays 0 until then.
            if (std::isdigit(static_cast<unsigned char>(args[0][0])) || args[0][0] == '-') {
                if (!ParseInt(args[0], INT32_MIN, INT32_MAX, &id)) return false;
                operand = uint32_t(id);
            } else {
                m_p.functions.push_back(Reference{args[0], 0, at});
            }
        } else {
            if (!need(1) || !ParseInt(args[0], 0, 0xFFFF, &imm)) return false;
            has_operand = false;
        }
    } else {
        // Arithmetic, neg, not, ret, exit, popz: keywords only.
        if (keyword("script")) sub = 1;
        if (keyword("numeric") || keyword("plus") || keyword("bitwise")) sub = 2;
        if (keyword("unsigned")) imm |= kVMShrUnsigned;
    }
    // For the mnemonics that reach this test the known keywords are gone from args, so a leftover
    // such as a misspelt keyword is reported and not dropped.
    if (!args.empty() && name != "push" && name != "pop" && name != "call" && name != "set" &&
        name != "pushv" && name != "popv" && name != "push.i" && name != "dup" && name != "break" &&
        name != "push.l" && name != "push.g" && name != "push.b" && !branch) {
        return Fail("unexpected operand " + args[0]);
    }
    // Comes after the code for the mnemonics so that an explicit number wins over one derived from
    // a keyword.
    if (sub_override) sub = uint32_t(*sub_override);
    if (imm_override) imm = *imm_override;

    uint32_t word = (uint32_t(opcode) << 24) | extra;
    // Label names start with a letter or an underscore, so a digit or minus sign can only be a
    // distance. It counts words from this instruction, as the distance computed for a label does.
    if (branch && (std::isdigit(static_cast<unsigned char>((*branch)[0])) || (*branch)[0] == '-')) {
        int64_t words = 0;
        if (!ParseInt(*branch, -kBranchLimit, kBranchLimit - 1, &words)) return false;
        word |= uint32_t(words) & 0x7FFFFF;
    } else if (branch) {
        m_fixups.push_back(Fixup{at, *branch, m_line});
    } else if (VM_SuffixCount(opcode) > 0 || name == "break") {
        // From the top the fields are opcode, second type, first type and a 16-bit immediate. For
        // add.i.v the types give 5 << 20 | 2 << 16 = 0x520000. sub lies in bits 8 to 11, inside
        // the immediate, and the two are merged with OR.
        word |= (t2 << 20) | (t1 << 16) | (sub << 8) | (uint32_t(imm) & 0xFFFF);
    }
    // The instruction word must come first: Link expects the operand at the recorded index plus
    // one.
    Emit(word);
    if (has_operand) EmitOperand(operand, kVMOperandBytes[t1]);
    return true;
}

// Copies the bytes of a listing line and uses its mnemonic only as a cross-check. No names are
// recorded, so ids in the operand stay as listed and Link does not touch them. Branch distances
// are copied too, so they still fit only if the instructions between branch and target keep their
// size.
bool Assembler::ListingLine(const std::string& text) {
    const size_t colon = text.find(" : ");
    if (colon == std::string::npos) return Fail("a listing line has no \" : \"");
    size_t i = colon + 3;
    size_t j = i;
    while (j < text.size() && std::isxdigit(static_cast<unsigned char>(text[j])))
        ++j;
    const std::string hex = text.substr(i, j - i);
    // Eight hex digits make one word, and an empty run would leave no instruction to check.
    if (hex.empty() || hex.size() % 8 != 0) return Fail("the listing's bytes are not whole words");
    const uint32_t first = Here();
    for (size_t k = 0; k < hex.size(); k += 8) {
        uint32_t word = 0;
        for (size_t b = 0; b < 4; ++b) {
            const uint32_t byte = uint32_t(std::stoul(hex.substr(k + 2 * b, 2), nullptr, 16));
            // Bytes are listed lowest first: 2A000000 becomes 0x0000002A, which is 42.
            word |= byte << (8 * b);
        }
        Emit(word);
    }
    size_t m = text.find_first_not_of(' ', j);
    size_t e = text.find(' ', m == std::string::npos ? text.size() : m);
    const std::string listed =
        m == std::string::npos ? "" : text.substr(m, e == std::string::npos ? e : e - m);
    const uint32_t word = m_p.words[first];
    const uint32_t opcode = word >> 24;
    std::string expected = "unknown";
    for (const VMOpcodeName& row : kVMOpcodeNames) {
        if (row.opcode == opcode) expected = row.name;
    }
    const int32_t suffixes = VM_SuffixCount(opcode);
    // The first type sits in bits 16 to 19 and the second in bits 20 to 23, matching the packing
    // in Instruction.
    if (suffixes >= 1) expected += kVMTypeSuffixes[(word >> 16) & 15];
    if (suffixes == 2) expected += kVMTypeSuffixes[(word >> 20) & 15];
    if (listed != expected) return Fail("the listing names " + listed + " where its bytes are " + expected);
    // The size follows from the word itself: 4 bytes plus the operand its flag and first type call
    // for. A 4-byte operand thus needs 16 hex digits in the listing, which stops a cut-off or
    // doubled instruction.
    const int32_t size = 4 + ((word & kVMOperandFlag) != 0 ? kVMOperandBytes[(word >> 16) & 15] : 0);
    if (int32_t(hex.size() / 2) != size) return Fail("the listing's bytes do not hold one whole instruction");
    return true;
}

} // namespace

// Clears the program first, so nothing carries over from an earlier run. program must not be null,
// while error may be; messages then go to a local object. On success *error is left as it was.
bool Assemble(const std::string& source, Program* program, Error* error) {
    *program = Program{};
    Error ignored;
    Assembler assembler(program, error != nullptr ? error : &ignored);
    return assembler.Run(source);
}

// Writes the resolved numbers into the operand words and stops at the first name that cannot be
// found, leaving earlier ones already written. The lists are kept, so the same program can be
// linked again with another resolver.
bool Link(Program* program, const Resolver& resolver, Error* error) {
    auto fail = [&](const std::string& message) {
        if (error != nullptr) *error = Error{0, message};
        return false;
    };
    for (const Reference& r : program->variables) {
        int32_t id = 0;
        // Calling an empty std::function throws, so a lookup that was not supplied is reported as
        // an unknown name.
        if (!resolver.variable || !resolver.variable(r.name, r.kind, &id))
            return fail("unknown variable " + r.name);
        uint32_t& operand = program->words[r.word + 1];
        // Only the id bits are replaced. The rest of the word holds flags set during assembly,
        // such as the one for an array index, and must survive.
        operand = (operand & ~kVMRefIdMask) | (uint32_t(id) & kVMRefIdMask);
    }
    for (const Reference& r : program->functions) {
        int32_t id = 0;
        if (!resolver.function || !resolver.function(r.name, &id)) return fail("unknown function " + r.name);
        program->words[r.word + 1] = uint32_t(id);
    }
    for (const StringConstant& s : program->strings) {
        // This lookup returns an index and has no way to report failure, so a missing table is the
        // only error here.
        if (!resolver.string) return fail("no string table for \"" + s.text + "\"");
        program->words[s.word + 1] = resolver.string(s.text);
    }
    return true;
}

std::string Describe(const Error& error) {
    return error.line > 0 ? "line " + std::to_string(error.line) + ": " + error.message : error.message;
}

} // namespace zalasm
