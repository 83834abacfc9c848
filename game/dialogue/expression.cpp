// The dialogue's infix expressions: numbers, quoted strings, variable names
// (read through variable_get), arithmetic, comparisons and the logical
// operators in symbol and word form. expression_process cuts the text into
// [text, kind] tokens; shunting_yard evaluates them with an operator stack
// and a value stack, applying each operator as soon as precedence allows;
// apply_operator computes one result with the runtime's own operators.
//
// An unknown operator and a ")" without its "(" are reported through
// show_error with abort set (the game ends at the end of the frame) and
// evaluation goes on with what is left. Other malformed input is taken as it
// comes, unreported: an operator that lacks an operand takes 0 for it, a "("
// never closed is applied at the end as an operator without an operation (it
// takes two values and gives none), and a quote never closed is dropped with
// its text.
#include "game/link/link_rows.h"
#include "game/link/zal.h"
#include "game/link/zal_direct.h"

using namespace game_manifest;
using zal::Value;

namespace {

// Token kinds.
constexpr int kNone = 0;
constexpr int kName = 1;
constexpr int kNumber = 2;
constexpr int kQuoted = 3;
constexpr int kUnknown = 4;
constexpr int kOpen = 5;
constexpr int kClose = 6;
constexpr int kOr = 7;
constexpr int kXor = 8;
constexpr int kAnd = 9;
constexpr int kNot = 10;
constexpr int kEqual = 11;
constexpr int kNotEqual = 12;
constexpr int kLess = 13;
constexpr int kLessEqual = 14;
constexpr int kGreater = 15;
constexpr int kGreaterEqual = 16;
constexpr int kPlus = 17;
constexpr int kMinus = 18;
constexpr int kNegate = 19;
constexpr int kTimes = 20;
constexpr int kDivide = 21;

// The kind of an operator text; kUnknown for any text not listed.
int OperatorKind(const std::string& text) {
    static const struct {
        const char* text;
        int kind;
    } kOperators[] = {{"(", kOpen},          {")", kClose}, {"||", kOr},        {"^^", kXor},
                      {"&&", kAnd},          {"!", kNot},   {"=", kEqual},      {"==", kEqual},
                      {"!=", kNotEqual},     {"<", kLess},  {"<=", kLessEqual}, {">", kGreater},
                      {">=", kGreaterEqual}, {"+", kPlus},  {"-", kMinus},      {"*", kTimes},
                      {"/", kDivide}};
    for (const auto& op : kOperators)
        if (text == op.text) return op.kind;
    return kUnknown;
}

// The words that are operators when they stand as a whole name.
int WordKind(const std::string& text) {
    if (text == "and") return kAnd;
    if (text == "or") return kOr;
    if (text == "xor") return kXor;
    if (text == "not") return kNot;
    return kName;
}

// Binding strength by kind; a higher number binds tighter. "(" binds least,
// so no binary operator takes it off the operator stack.
int Precedence(int kind) {
    switch (kind) {
    case kOpen:
    case kClose:
        return 1;
    case kOr:
        return 2;
    case kXor:
        return 3;
    case kAnd:
        return 4;
    case kEqual:
    case kNotEqual:
        return 5;
    case kLess:
    case kLessEqual:
    case kGreater:
    case kGreaterEqual:
        return 6;
    case kPlus:
    case kMinus:
        return 7;
    case kTimes:
    case kDivide:
        return 8;
    case kNot:
    case kNegate:
        return 9;
    default:
        return 0;
    }
}

bool IsOperatorKind(int kind) {
    return kind >= kUnknown;
}

void Report(zal::Code& s, const Value& message) {
    s.call(kBuiltin_show_error, message, true);
}

// Pops a value; an empty stack lends 0 for the operand it lacks.
Value PopOperand(zal::Code& s, const Value& values) {
    if (s.call(kBuiltin_ds_stack_empty, values)) return 0;
    return zal::ds_stack_pop(values);
}

// Takes the top operator and its operands (one for a prefix operator, right
// then left for the others) and applies it.
void ApplyTop(zal::Code& s, const Value& values, const Value& operators) {
    Value kind = zal::ds_stack_pop(operators);
    Value left, right;
    if (kind == kNot || kind == kNegate) {
        left = PopOperand(s, values);
        right = 0;
    } else {
        right = PopOperand(s, values);
        left = PopOperand(s, values);
    }
    s.script(zal_Script_apply_operator, values, kind, left, right);
}

} // namespace

// expression_process(expression): the value of the expression, or undefined
// when it yields none.
ZAL_SCRIPT(zal_Script_expression_process) {
    Value text = s.script(zal_Script_string_trim, s.arg(0)) + " ";
    Value tokens = s.call(kBuiltin_ds_list_create);
    std::string token;
    int kind = kNone;
    const int32_t n = s.call(kBuiltin_string_length, text).i32();
    for (int32_t i = 1; i <= n; ++i) {
        Value c = s.call(kBuiltin_string_char_at, text, i);
        const double code = zal::ord(c).real();
        const std::string ch = c.text();
        bool ends = false;
        if (code <= 32) {
            if (kind == kQuoted)
                token += ch;
            else if (kind != kNone)
                ends = true;
        } else if (code == 39) {
            if (kind == kNone)
                kind = kQuoted;
            else if (kind == kQuoted)
                ends = true;
            else
                token += ch;
        } else if ((code >= 48 && code <= 57) || code == 46) {
            if (kind == kNone) {
                kind = kNumber;
                token += ch;
            } else if (kind == kName || kind == kNumber || kind == kQuoted) {
                token += ch;
            } else {
                ends = true;
            }
        } else if ((code >= 65 && code <= 90) || (code >= 97 && code <= 122) || code == 95) {
            if (kind == kNone) {
                kind = kName;
                token += ch;
            } else if (kind == kName || kind == kQuoted) {
                token += ch;
            } else {
                ends = true;
            }
        } else {
            if (kind == kName || kind == kNumber) {
                ends = true;
            } else if (kind == kQuoted) {
                token += ch;
            } else {
                const int next = OperatorKind(token + ch);
                if (IsOperatorKind(kind) && kind != kUnknown && next == kUnknown) {
                    ends = true;
                } else {
                    kind = next;
                    token += ch;
                }
            }
        }
        if (!ends) continue;
        if (kind == kName) kind = WordKind(token);
        s.call(kBuiltin_ds_list_add, tokens, s.array(token, kind));
        // The character that ended the token starts the next one (or is
        // skipped as a blank); a closing quote is consumed.
        if (kind != kQuoted) --i;
        token.clear();
        kind = kNone;
    }
    Value result = s.script(zal_Script_shunting_yard, tokens);
    s.call(kBuiltin_ds_list_destroy, tokens);
    return s.ret(result);
}

// shunting_yard(tokens): evaluates a token list (left unchanged); the top of
// the value stack, or undefined when nothing was pushed.
ZAL_SCRIPT(zal_Script_shunting_yard) {
    Value tokens = s.arg(0);
    Value values = zal::ds_stack_create();
    Value operators = zal::ds_stack_create();
    const int32_t count = s.call(kBuiltin_ds_list_size, tokens).i32();
    int previous = kNone;
    for (int32_t t = 0; t < count; ++t) {
        Value token = s.call(kBuiltin_ds_list_find_value, tokens, t);
        Value text = token.at(0);
        const int kind = token.at(1).i32();
        // The first token, and one after anything but an operand or ")",
        // stands in prefix position.
        const bool prefix = t == 0 || !(previous == kName || previous == kNumber || previous == kQuoted ||
                                        previous == kClose);
        previous = kind;
        switch (kind) {
        case kUnknown:
            Report(s, Value("Unknown token ") + text + " encountered in conditional.");
            break;
        case kName:
            zal::ds_stack_push(values, s.script(zal_Script_variable_get, text));
            break;
        case kQuoted:
            zal::ds_stack_push(values, text);
            break;
        case kNumber:
            zal::ds_stack_push(values, s.call(kBuiltin_real, text));
            break;
        case kOpen:
        case kNot:
            zal::ds_stack_push(operators, kind);
            break;
        case kClose:
            while (!s.call(kBuiltin_ds_stack_empty, operators) &&
                   !(s.call(kBuiltin_ds_stack_top, operators) == kOpen))
                ApplyTop(s, values, operators);
            if (s.call(kBuiltin_ds_stack_empty, operators))
                Report(s, "Unmatched parentheses in conditional.");
            else
                zal::ds_stack_pop(operators);
            break;
        default:
            if (kind == kMinus && prefix) {
                zal::ds_stack_push(operators, kNegate);
                break;
            }
            // Binary operators are left-associative.
            while (!s.call(kBuiltin_ds_stack_empty, operators) &&
                   Precedence(s.call(kBuiltin_ds_stack_top, operators).i32()) >= Precedence(kind))
                ApplyTop(s, values, operators);
            zal::ds_stack_push(operators, kind);
            break;
        }
    }
    while (!s.call(kBuiltin_ds_stack_empty, operators))
        ApplyTop(s, values, operators);
    Value result = s.call(kBuiltin_ds_stack_top, values);
    s.call(kBuiltin_ds_stack_destroy, values);
    s.call(kBuiltin_ds_stack_destroy, operators);
    return s.ret(result);
}

// apply_operator(values, kind, left, right): pushes the operator's result
// (nothing for a kind without an operation) and returns 1. Truth values are
// the reals 1 and 0; both sides of and/or/xor were evaluated already.
ZAL_SCRIPT(zal_Script_apply_operator) {
    Value values = s.arg(0);
    const int kind = s.arg(1).i32();
    Value left = s.arg(2);
    Value right = s.arg(3);
    Value result;
    bool pushes = true;
    switch (kind) {
    case kNot:
        result = !left.truth();
        break;
    case kAnd:
        result = left.truth() && right.truth();
        break;
    case kOr:
        result = left.truth() || right.truth();
        break;
    case kXor:
        result = left.truth() != right.truth();
        break;
    case kEqual:
        result = left == right;
        break;
    case kNotEqual:
        result = !(left == right);
        break;
    case kLess:
        result = left < right;
        break;
    case kLessEqual:
        result = left <= right;
        break;
    case kGreater:
        result = left > right;
        break;
    case kGreaterEqual:
        result = left >= right;
        break;
    case kPlus:
        if (left.is_string() || right.is_string())
            result = s.call(kBuiltin_string, left) + s.call(kBuiltin_string, right);
        else
            result = left + right;
        break;
    case kMinus:
        result = left - right;
        break;
    case kTimes:
        result = left * right;
        break;
    case kDivide:
        result = left / right;
        break;
    case kNegate:
        result = -left.real();
        break;
    default:
        pushes = false;
        break;
    }
    if (pushes) zal::ds_stack_push(values, result);
    return s.ret(1);
}
