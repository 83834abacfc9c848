// Instruction sequences the fast loop runs as one handler (number reads, an
// operation, then a store, a push or a branch) against the debugger-aware
// loop, which runs every instruction through its general handler: both must
// give the same result, the same messages, the same locals and the same
// branch count, on the forms the sequences take and on those they hand back.
#include <cmath>
#include <limits>

#include "engine/core/value/value_array.h"
#include "tests/core/vm/vm_test_support.h"

namespace {

using vmtest::Messages;
using vmtest::VMTest;

struct Outcome {
    uint32_t kind = 0;
    double real = 0;
    int64_t v64 = 0;
    std::string text; // a string result's text
    std::vector<std::string> messages;
    uint32_t branches = 0;
};

class SequenceTest : public VMTest {
  protected:
    Outcome RunIn(bool general_loop, const std::string& name, const std::vector<RValue>& args) {
        g_DebuggerHooks.is_connected = general_loop ? [] { return true; } : static_cast<bool (*)()>(nullptr);
        Messages().clear();
        const uint32_t branches_before = g_VMBranchCounter;
        RValue result = Run(name, nullptr, nullptr, args);
        Outcome o;
        o.kind = result.Kind();
        o.real = result.real;
        o.v64 = result.v64;
        if (o.kind == VALUE_STRING) o.text = vmtest::TextOf(result);
        o.messages = Messages();
        o.branches = g_VMBranchCounter - branches_before;
        RValue_Free(&result);
        g_DebuggerHooks.is_connected = nullptr;
        return o;
    }
};

struct Case {
    const char* name;
    const char* code;
    std::vector<RValue> args;
};

// An argument list holding a reference of its own to each value: the
// copies an initializer list makes of strings and arrays are never
// released, so such values are listed by address.
std::vector<RValue> ArgumentsOf(std::initializer_list<const RValue*> values) {
    std::vector<RValue> args;
    args.reserve(values.size());
    for (const RValue* v : values)
        args.push_back(*v);
    return args;
}

void Release(std::vector<RValue>* args) {
    for (RValue& a : *args)
        RValue_Free(&a);
}

TEST_F(SequenceTest, SequencesDoWhatTheirInstructionsDo) {
    const double inf = std::numeric_limits<double>::infinity();
    RValue list;
    RValue_SetReal(Array_GetWritableElement(&list, 2), 4);
    std::vector<Case> cases = {
        // acc += i for i below 50, in reals: store, store and compare-branch sequences.
        {"loop",
         "push.e 0\nconv.i.v\npop.v.v local.i\npush.e 0\nconv.i.v\npop.v.v local.acc\nb test\n"
         "body:\npush.l.v acc\npush.l.v i\nadd.v.v\npop.v.v local.acc\n"
         "push.l.v i\npush.e 1\nadd.i.v\npop.v.v local.i\n"
         "test:\npush.l.v i\npush.i 50\nset.i.v lt\nbt body\npush.l.v acc\n",
         {}},
        // Int32 arguments: int32 arithmetic, which the sequences leave to the general handlers.
        {"int_arguments",
         "push.v arg.0\npush.e 1\nadd.i.v\npush.v arg.1\nmul.v.v\n",
         {RValue::Int32(6), RValue::Int32(7)}},
        {"bool_and_real", "push.v arg.0\npush.d 1.5\nsub.d.v\n", {RValue::Bool(true)}},
        {"divide_by_zero", "push.v arg.0\npush.e 0\ndiv.i.v\npop.v.v local.q\npush.l.v q\n", {RValue(3.0)}},
        {"unset_local", "push.l.v nothing\npush.e 1\nadd.i.v\npop.v.v local.x\npush.e 4\n", {}},
        {"string_local",
         "push.s \"ab\"\nconv.s.v\npop.v.v local.s\npush.l.v s\npush.l.v s\nadd.v.v\npop.v.v "
         "local.t\npush.l.v t\n",
         {}},
        {"string_argument_compare",
         "push.v arg.0\npush.e 3\nset.i.v lt\nbt yes\npush.e 0\nexit.i\nyes:\npush.e 1\n",
         {RValue::Int32(2)}},
        {"missing_argument", "push.v arg.3\npush.e 1\nadd.i.v\n", {RValue(1.0)}},
        {"equal_infinities",
         "push.v arg.0\npush.v arg.1\nset.v.v eq\nbf no\npush.e 1\nexit.i\nno:\npush.e 0\n",
         {RValue(inf), RValue(inf)}},
        {"nan_compare",
         "push.v arg.0\npush.d 1.0\nset.d.v ne\nbt yes\npush.e 0\nexit.i\nyes:\npush.e 1\n",
         {RValue(std::nan(""))}},
        // A branch into the middle of a sequence runs the rest of it alone.
        {"branch_into_middle",
         "push.e 2\nconv.i.v\npop.v.v local.x\npush.l.v x\nb mid\npush.l.v x\nmid:\npush.e 5\nadd.i.v\n"
         "pop.v.v local.y\npush.l.v y\n",
         {}},
        // A store of a sum into a local holding a string releases it through the general store.
        {"store_over_string",
         "push.s \"ab\"\nconv.s.v\npop.v.v local.t\npush.v arg.0\npop.v.v local.a\npush.l.v a\npush.l.v "
         "a\nadd.v.v\n"
         "pop.v.v local.t\npush.l.v t\n",
         {RValue(2.0)}},
        // Sub and mul into another local, from two locals and from a local and a constant.
        {"store_operations",
         "push.v arg.0\npop.v.v local.a\npush.l.v a\npush.e 3\nsub.i.v\npop.v.v local.b\npush.l.v "
         "a\npush.l.v b\n"
         "mul.v.v\npop.v.v local.c\npush.l.v c\npush.l.v a\nsub.v.v\npop.v.v local.d\npush.l.v d\npush.d "
         "0.5\n"
         "mul.d.v\npop.v.v local.e\npush.l.v e\n",
         {RValue(7.0)}},
        // x = x * 2 and x = x / 2 tested against a constant: the forms made for
        // operations other than add and sub.
        {"double_up",
         "push.v arg.0\npop.v.v local.x\nbody:\npush.l.v x\npush.e 2\nmul.i.v\npop.v.v local.x\npush.l.v x\n"
         "push.i 100\nset.i.v lt\nbt body\nhalve:\npush.l.v x\npush.e 2\ndiv.i.v\npop.v.v local.x\npush.l.v "
         "x\n"
         "push.e 3\nset.i.v ge\nbt halve\npush.l.v x\n",
         {RValue(1.25)}},
        // A store into a local that holds an array goes through the array assignment.
        {"array_local",
         "push.v arg.1\npop.v.v local.a\npush.v arg.0\npush.e 1\nadd.i.v\npop.v.v local.a\npush.l.v a\n",
         {RValue(2.0)}},
    };
    cases.back().args.push_back(list); // a copy holds its own reference
    // x = x + 1, x = x - 0.5, x = x * y: stores into the local the left read
    // came from, for numbers and for what they leave to the general handlers.
    const char* update = "push.v arg.0\npop.v.v local.x\npush.v arg.1\npop.v.v local.y\n"
                         "push.l.v x\npush.e 1\nadd.i.v\npop.v.v local.x\n"
                         "push.l.v x\npush.d 0.5\nsub.d.v\npop.v.v local.x\n"
                         "push.l.v x\npush.l.v y\nmul.v.v\npop.v.v local.x\npush.l.v x\n";
    RValue ab;
    RValue_SetString(&ab, "ab");
    cases.push_back({"update_reals", update, {RValue(2.0), RValue(4.0)}});
    cases.push_back({"update_int32", update, {RValue::Int32(2), RValue::Int32(4)}});
    cases.push_back({"update_bool", update, {RValue::Bool(true), RValue(3.0)}});
    const RValue three(3.0), two(2.0), half(0.5);
    cases.push_back({"update_string", update, ArgumentsOf({&ab, &three})});
    cases.push_back({"update_string_factor", update, ArgumentsOf({&two, &ab})});
    cases.push_back({"update_array", update, ArgumentsOf({&list, &three})});
    cases.push_back({"update_unset", "push.l.v x\npush.e 1\nadd.i.v\npop.v.v local.x\npush.l.v x\n", {}});
    // x = x op constant followed by a test of x: run as one, or handed back
    // when x is no real.
    const char* count_down =
        "push.e 10\nconv.i.v\npop.v.v local.i\npush.e 0\nconv.i.v\npop.v.v local.acc\n"
        "body:\npush.l.v acc\npush.l.v i\nadd.v.v\npop.v.v local.acc\n"
        "push.l.v i\npush.e 1\nsub.i.v\npop.v.v local.i\npush.l.v i\npush.e 0\nset.i.v gt\nbt body\n"
        "push.l.v acc\n";
    cases.push_back({"count_down", count_down, {}});
    const char* count_up =
        "push.v arg.0\npop.v.v local.i\n"
        "body:\npush.l.v i\npush.e 1\nadd.i.v\npop.v.v local.i\npush.l.v i\npush.d 5.0\nset.d.v lt\nbf out\n"
        "b body\nout:\npush.l.v i\n";
    cases.push_back({"count_up_real", count_up, {RValue(0.5)}});
    cases.push_back({"count_up_int32", count_up, {RValue::Int32(0)}});
    cases.push_back({"count_up_string", count_up, ArgumentsOf({&ab})});
    RValue_Free(&ab);
    std::vector<vmtest::Source> sources;
    for (const Case& c : cases)
        sources.push_back({c.name, c.code});
    Load(sources);
    for (const Case& c : cases) {
        const Outcome general = RunIn(true, c.name, c.args);
        const Outcome fast = RunIn(false, c.name, c.args);
        EXPECT_EQ(fast.kind, general.kind) << c.name;
        if (fast.kind == VALUE_REAL) {
            EXPECT_TRUE(fast.real == general.real || (std::isnan(fast.real) && std::isnan(general.real)))
                << c.name << ": " << fast.real << " against " << general.real;
        }
        if (fast.kind == VALUE_STRING) {
            EXPECT_EQ(fast.text, general.text) << c.name;
        } else if (fast.kind != VALUE_REAL) {
            EXPECT_EQ(fast.v64, general.v64) << c.name;
        }
        EXPECT_EQ(fast.messages, general.messages) << c.name;
        EXPECT_EQ(fast.branches, general.branches) << c.name;
    }
    EXPECT_EQ(RunIn(false, "loop", {}).real, 1225);
    EXPECT_EQ(RunIn(false, "update_reals", {RValue(2.0), RValue(4.0)}).real, 10);
    EXPECT_EQ(RunIn(false, "count_down", {}).real, 55);
    EXPECT_EQ(RunIn(false, "count_up_real", {RValue(0.5)}).real, 5.5);
    EXPECT_EQ(RunIn(false, "branch_into_middle", {}).real, 7);
    EXPECT_EQ(RunIn(false, "store_over_string", {RValue(2.0)}).real, 4);
    EXPECT_EQ(RunIn(false, "store_operations", {RValue(7.0)}).real, (7 * (7 - 3) - 7) * 0.5);
    EXPECT_EQ(RunIn(false, "double_up", {RValue(1.25)}).real, 2.5);
    const Outcome ints = RunIn(false, "int_arguments", {RValue::Int32(6), RValue::Int32(7)});
    EXPECT_EQ(ints.kind, VALUE_INT32);
    EXPECT_EQ(int32_t(ints.v64), 49);
    for (Case& c : cases)
        Release(&c.args);
    RValue_Free(&list);
}

// Single instructions the fast loop runs itself: pushes of locals and of
// int64, double and int32 constants, popz.v, and add/sub/mul/div/mod with
// int64 entries beside doubles (and pairs it leaves to the general handlers:
// two integers, strings, a divisor mod refuses), over values of every kind.
TEST_F(SequenceTest, SingleInstructionFormsDoWhatTheirHandlersDo) {
    std::vector<vmtest::Source> sources = {
        {"push_local", "push.v arg.0\npop.v.v local.x\npush.l.v x\npush.l.v x\npopz.v\n"},
        {"push_unset_local", "push.l.v nothing\n"},
        {"push_constants", "push.i 70000\npush.v arg.0\nadd.v.i\npush.d -2.5\npush.l 4294967296\nmul.l.d\n"
                           "conv.d.v\nadd.v.v\n"},
    };
    for (const char* op : {"add", "sub", "mul", "div", "mod"}) {
        const std::string o = op;
        sources.push_back({o + "_vl", "push.v arg.0\npush.l 2654435761\n" + o + ".l.v\n"});
        sources.push_back({o + "_lv", "push.l -7\npush.v arg.0\n" + o + ".v.l\n"});
        sources.push_back({o + "_vd", "push.v arg.0\npush.d 0.75\n" + o + ".d.v\n"});
        sources.push_back({o + "_vv", "push.v arg.0\npush.v arg.1\n" + o + ".v.v\n"});
        sources.push_back({o + "_ll", "push.l 9007199254740993\npush.l 3\n" + o + ".l.l\nconv.l.v\n"});
        sources.push_back({o + "_dl", "push.d 2.5\npush.l 4\n" + o + ".l.d\nconv.d.v\n"});
        sources.push_back({o + "_li", "push.l 5\npush.i 70000\n" + o + ".i.l\nconv.l.v\n"});
        sources.push_back({o + "_zero", "push.v arg.0\npush.l 0\n" + o + ".l.v\n"});
    }
    Load(sources);
    RValue text;
    RValue_SetString(&text, "ab");
    RValue list;
    RValue_SetReal(Array_GetWritableElement(&list, 1), 4);
    const RValue ten_half(10.5), three(3.0),
        seven = RValue::Int32(7), two = RValue::Int32(2), big = RValue::Int64(3000000000), half(0.5),
        yes = RValue::Bool(true), zero(0.0), nan(std::nan("")), tiny(1e-11), huge(1e300), negative_zero(-0.0),
        undefined, minus_four(-4.0);
    const std::vector<std::pair<const RValue*, const RValue*>> pairs = {
        {&ten_half, &three},
        {&seven, &two},
        {&big, &half},
        {&yes, &zero},
        {&nan, &tiny},
        {&text, &two},
        {&huge, &negative_zero},
        {&undefined, &three},
        {&list, &three},
        {&minus_four, &tiny},
        {&negative_zero, &three},
    };
    for (const vmtest::Source& source : sources) {
        for (const auto& [a, b] : pairs) {
            std::vector<RValue> args = ArgumentsOf({a, b});
            const Outcome general = RunIn(true, source.name, args);
            const Outcome fast = RunIn(false, source.name, args);
            Release(&args);
            const std::string where =
                source.name + " (" + std::to_string(a->real) + ", " + std::to_string(b->real) + ")";
            EXPECT_EQ(fast.kind, general.kind) << where;
            EXPECT_EQ(fast.text, general.text) << where;
            if (fast.kind != VALUE_STRING && fast.kind != VALUE_ARRAY) {
                EXPECT_EQ(fast.v64, general.v64) << where;
            }
            EXPECT_EQ(fast.messages, general.messages) << where;
        }
    }
    const Outcome mod = RunIn(false, "mod_vl", {RValue(2654435761.0 * 1000000)});
    EXPECT_EQ(mod.kind, VALUE_REAL);
    EXPECT_EQ(mod.real, std::fmod(2654435761.0 * 1000000, 2654435761.0));
    const Outcome wrapped = RunIn(false, "mod_vl", {RValue(-2654435762.0)});
    EXPECT_EQ(wrapped.real, -1);
    EXPECT_EQ(RunIn(false, "push_constants", {RValue(1.0)}).real, 70001 - 2.5 * 4294967296.0);
    EXPECT_EQ(RunIn(false, "mod_zero", {RValue(5.0)}).messages.size(), 1u);
    RValue_Free(&text);
    RValue_Free(&list);
}

// Read, read, compare and branch, for every comparison and both branches,
// over the sources the fast loop has forms for (a local or an argument
// against a constant, two locals, a constant against an argument), with
// numbers around the epsilon, NaN, infinities, int32s, bools and a string,
// at the default epsilon and at a wide one.
TEST_F(SequenceTest, ComparisonsDecideAsTheGeneralComparison) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::nan("");
    struct Shape {
        const char* name;
        const char* reads; // leaves the two operands for `set`
        const char* types; // the set's type suffix
    };
    const Shape shapes[] = {
        {"lk", "push.v arg.0\npop.v.v local.a\npush.l.v a\npush.d 2.0\n", "d.v"},
        {"lk_int", "push.v arg.0\npop.v.v local.a\npush.l.v a\npush.e 2\n", "i.v"},
        {"ak", "push.v arg.0\npush.d 2.0\n", "d.v"},
        {"ll", "push.v arg.0\npop.v.v local.a\npush.v arg.1\npop.v.v local.b\npush.l.v a\npush.l.v b\n",
         "v.v"},
        {"ka", "push.d 2.0\npush.v arg.0\n", "v.d"},
    };
    const char* comparisons[] = {"lt", "le", "eq", "ne", "ge", "gt"};
    std::vector<vmtest::Source> sources;
    for (const Shape& shape : shapes) {
        for (const char* comparison : comparisons) {
            for (const char* branch : {"bt", "bf"}) {
                sources.push_back(
                    {std::string(shape.name) + "_" + comparison + "_" + branch,
                     std::string(shape.reads) + "set." + shape.types + " " + comparison + "\n" + branch +
                         " taken\npush.e 0\nconv.i.v\nb done\ntaken:\npush.e 1\nconv.i.v\ndone:\n"});
            }
        }
    }
    Load(sources);
    RValue text;
    RValue_SetString(&text, "2");
    // The second value is the right operand of the two-local shape.
    std::vector<std::pair<RValue, RValue>> values = {
        {RValue(1.0), RValue(2.0)},           {RValue(2.0), RValue(2.0)},        {RValue(3.0), RValue(2.0)},
        {RValue(2.000001), RValue(2.0)},      {RValue(1.999999), RValue(2.0)},   {RValue(2.3), RValue(2.0)},
        {RValue(nan), RValue(2.0)},           {RValue(2.0), RValue(nan)},        {RValue(inf), RValue(inf)},
        {RValue(-inf), RValue(-inf)},         {RValue(-inf), RValue(inf)},       {RValue(inf), RValue(2.0)},
        {RValue::Int32(2), RValue::Int32(3)}, {RValue::Bool(true), RValue(1.0)}, {RValue(), RValue(2.0)},
    };
    values.back().first = text; // a reference of its own
    for (const double eps : {g_MathEpsilon, 0.5}) {
        g_MathEpsilon = eps;
        for (const vmtest::Source& source : sources) {
            for (const auto& [a, b] : values) {
                std::vector<RValue> args = ArgumentsOf({&a, &b});
                const Outcome general = RunIn(true, source.name, args);
                const Outcome fast = RunIn(false, source.name, args);
                Release(&args);
                const std::string where = source.name + " eps " + std::to_string(eps) + " (" +
                                          std::to_string(a.real) + ", " + std::to_string(b.real) + ")";
                EXPECT_EQ(fast.kind, general.kind) << where;
                EXPECT_EQ(fast.v64, general.v64) << where;
                EXPECT_EQ(fast.messages, general.messages) << where;
                EXPECT_EQ(fast.branches, general.branches) << where;
            }
        }
    }
    g_MathEpsilon = 0.00001;
    const struct {
        const char* name;
        double a, b, taken;
    } known[] = {
        {"lk_lt_bt", 1.0, 0, 1}, {"lk_lt_bf", 1.0, 0, 0},     {"ak_eq_bt", 2.000001, 0, 1},
        {"ak_ne_bt", nan, 0, 0}, {"ll_eq_bt", inf, inf, 1},   {"ll_lt_bt", -inf, inf, 1},
        {"ka_gt_bt", 1.0, 0, 1}, {"lk_int_ge_bt", 2.0, 0, 1}, {"ll_le_bf", 3.0, 2.0, 1},
    };
    for (const auto& k : known)
        EXPECT_EQ(RunIn(false, k.name, {RValue(k.a), RValue(k.b)}).real, k.taken) << k.name;
    for (auto& [a, b] : values) {
        RValue_Free(&a);
        RValue_Free(&b);
    }
    RValue_Free(&text);
}

// s = s + "constant" stored back into the local it read, which the fast loop
// appends in place while the local holds the string's only reference: a
// string grown by many appends (from a pooled block to large ones), strings
// shared with another local or with the caller's argument (both keep their
// text), and what the form leaves to the general handlers (a number, an
// unset local, an empty constant, a script addition).
TEST_F(SequenceTest, AppendsToALocalStringDoWhatTheGeneralAdditionDoes) {
    const std::string grow =
        "push.s \"<\"\nconv.s.v\npop.v.v local.s\npush.e 0\nconv.i.v\npop.v.v local.i\nb test\n"
        "body:\npush.l.v s\npush.s \"abcdefghij\"\nadd.s.v\npop.v.v local.s\n"
        "push.l.v i\npush.e 1\nadd.i.v\npop.v.v local.i\n"
        "test:\npush.l.v i\npush.i 300\nset.i.v lt\nbt body\npush.l.v s\n";
    const std::string append = "push.l.v s\npush.s \"cd\"\nadd.s.v\npop.v.v local.s\n";
    const std::string shared = "push.s \"ab\"\nconv.s.v\npop.v.v local.s\npush.l.v s\npop.v.v local.t\n" +
                               append + append + "push.l.v t\npush.l.v s\nadd.v.v\n";
    const std::string from_argument = "push.v arg.0\npop.v.v local.s\n" + append + append + "push.l.v s\n";
    Load({{"grow", grow},
          {"shared", shared},
          {"from_argument", from_argument},
          {"number", "push.d 3.5\nconv.d.v\npop.v.v local.s\n" + append + "push.l.v s\n"},
          {"unset", append + "push.l.v s\n"},
          {"empty",
           "push.s \"ab\"\nconv.s.v\npop.v.v local.s\npush.l.v s\npush.s \"\"\nadd.s.v\npop.v.v local.s\n"
           "push.l.v s\n"},
          {"script_add",
           "push.s \"ab\"\nconv.s.v\npop.v.v local.s\npush.l.v s\npush.s \"cd\"\nadd.s.v script\n"
           "pop.v.v local.s\npush.l.v s\n"}});
    RValue text;
    RValue_SetString(&text, "xy");
    for (const char* name : {"grow", "shared", "from_argument", "number", "unset", "empty", "script_add"}) {
        std::vector<RValue> args = ArgumentsOf({&text});
        const Outcome general = RunIn(true, name, args);
        const Outcome fast = RunIn(false, name, args);
        Release(&args);
        EXPECT_EQ(fast.kind, general.kind) << name;
        EXPECT_EQ(fast.text, general.text) << name;
        EXPECT_EQ(fast.messages, general.messages) << name;
    }
    std::string grown = "<";
    for (int k = 0; k < 300; ++k)
        grown += "abcdefghij";
    EXPECT_EQ(RunIn(false, "grow", {}).text, grown);
    EXPECT_EQ(RunIn(false, "shared", {}).text, "ababcdcd");
    std::vector<RValue> args = ArgumentsOf({&text});
    EXPECT_EQ(RunIn(false, "from_argument", args).text, "xycdcd");
    Release(&args);
    EXPECT_STREQ(RValue_GetRefString(&text), "xy");
    EXPECT_EQ(RunIn(false, "empty", {}).text, "ab");
    RValue_Free(&text);
}

// A call keeps the script it resolved only while the script table is the
// same: once the table is emptied, the same call reports the missing script
// as the general call does.
TEST_F(SequenceTest, ResolvedCallsFollowTheScriptTable) {
    constexpr uint16_t kNoLocals = uint16_t(kCodeFlagNoLocals) << 13;
    Load({{"twice", "push.v arg.0\npush.e 2\nmul.i.v\nret.v\n", true, 0, kNoLocals},
          {"call_twice", "push.v arg.0\ncall.i twice 1\n"}});
    EXPECT_EQ(RunIn(false, "call_twice", {RValue(4.0)}).real, 8);
    Script_FreeAll();
    const Outcome general = RunIn(true, "call_twice", {RValue(4.0)});
    const Outcome fast = RunIn(false, "call_twice", {RValue(4.0)});
    ASSERT_EQ(fast.messages.size(), 1u);
    EXPECT_NE(fast.messages[0].find("non-existent script"), std::string::npos) << fast.messages[0];
    EXPECT_EQ(fast.messages, general.messages);
}

// Script calls and returns the fast loop makes itself (scripts without a
// locals object of their own) against the general handlers: recursion,
// recursion deep enough to move the stack to larger blocks, a string
// argument released on return, an int32 argument left to the general
// arithmetic, arguments made by each operation, none and two arguments, an
// argument the callee overwrote with a string, and a general call inside a
// call the fast loop made.
TEST_F(SequenceTest, CallsOfScriptsWithoutLocalsDoWhatTheGeneralCallsDo) {
    constexpr uint16_t kNoLocals = uint16_t(kCodeFlagNoLocals) << 13;
    Load({{"fib",
           "push.v arg.0\npush.e 2\nset.i.v lt\nbf recurse\npush.v arg.0\nret.v\n"
           "recurse:\npush.v arg.0\npush.e 1\nsub.i.v\ncall.i fib 1\n"
           "push.v arg.0\npush.e 2\nsub.i.v\ncall.i fib 1\nadd.v.v\nret.v\n",
           true, 0, kNoLocals},
          {"sum",
           "push.v arg.0\npush.e 1\nset.i.v lt\nbf more\npush.e 0\nconv.i.v\nret.v\n"
           "more:\npush.v arg.0\npush.e 1\nsub.i.v\ncall.i sum 1\npush.v arg.0\nadd.v.v\nret.v\n",
           true, 0, kNoLocals},
          {"echo", "push.v arg.0\nret.v\n", true, 0, kNoLocals},
          {"none", "push.e 7\nconv.i.v\nret.v\n", true, 0, kNoLocals},
          // Two arguments: their difference and their product, returned from
          // the two values on top.
          {"diff", "push.v arg.0\npush.v arg.1\nsub.v.v\nret.v\n", true, 0, kNoLocals},
          {"prod", "push.v arg.0\npush.v arg.1\nmul.v.v\nret.v\n", true, 0, kNoLocals},
          // Leaves a string in its argument, which the return must release.
          {"clobber", "push.s \"x\"\nconv.s.v\npop.v.v arg.0\npush.e 1\nconv.i.v\nret.v\n", true, 0,
           kNoLocals},
          // A script with a locals object of its own (a general call), called
          // from one the fast loop calls.
          {"with_locals", "push.v arg.0\npop.v.v local.t\npush.l.v t\npush.l.v t\nadd.v.v\nret.v\n", true, 1},
          // The same with a locals object of no slots: the store fails as the
          // general store reports it.
          {"no_slots", "push.v arg.0\npop.v.v local.t\npush.l.v t\nret.v\n", true},
          {"call_no_slots", "push.v arg.0\ncall.i no_slots 1\n"},
          {"via", "push.v arg.0\npush.e 1\nadd.i.v\ncall.i with_locals 1\npush.v arg.0\nadd.v.v\nret.v\n",
           true, 0, kNoLocals},
          {"call_fib", "push.v arg.0\ncall.i fib 1\n"},
          // Calls with an argument made by add, sub and mul, with two
          // arguments and with none.
          {"call_many", "push.v arg.0\npush.e 1\nadd.i.v\ncall.i echo 1\npush.v arg.0\npush.e "
                        "2\nmul.i.v\ncall.i echo 1\nadd.v.v\n"
                        "push.v arg.0\npush.v arg.0\npush.e 4\nsub.i.v\ncall.i diff 2\nadd.v.v\npush.v "
                        "arg.0\npush.v arg.0\n"
                        "push.e 3\nmul.i.v\ncall.i prod 2\nadd.v.v\ncall.i none 0\nadd.v.v\npush.v "
                        "arg.0\ncall.i clobber 1\nadd.v.v\n"
                        "push.v arg.0\ncall.i via 1\nadd.v.v\n"},
          {"call_sum", "push.v arg.0\ncall.i sum 1\n"},

          {"call_echo", "push.v arg.0\ncall.i echo 1\npush.v arg.0\ncall.i echo 1\nadd.v.v\n"}});
    RValue text;
    RValue_SetString(&text, "ab");
    struct CallCase {
        const char* name;
        RValue arg;
    };
    const std::vector<CallCase> cases = {
        {"call_fib", RValue(15.0)},      {"call_fib", RValue::Int32(12)},
        {"call_sum", RValue(3000.0)},    {"call_echo", RValue()} /* the string */,
        {"call_echo", RValue(2.5)},      {"call_many", RValue(5.0)},
        {"call_many", RValue::Int32(5)}, {"call_no_slots", RValue(5.0)},
    };
    for (const CallCase& c : cases) {
        std::vector<RValue> args = ArgumentsOf({c.arg.Kind() == VALUE_UNDEFINED ? &text : &c.arg});
        const Outcome general = RunIn(true, c.name, args);
        const Outcome fast = RunIn(false, c.name, args);
        Release(&args);
        EXPECT_EQ(fast.kind, general.kind) << c.name;
        if (fast.kind != VALUE_STRING) {
            EXPECT_EQ(fast.v64, general.v64) << c.name;
        }
        EXPECT_EQ(fast.text, general.text) << c.name;
        EXPECT_EQ(fast.messages, general.messages) << c.name;
        EXPECT_EQ(fast.branches, general.branches) << c.name;
    }
    EXPECT_EQ(RunIn(false, "call_fib", {RValue(15.0)}).real, 610);
    const Outcome ints = RunIn(false, "call_fib", {RValue::Int32(12)});
    EXPECT_EQ(ints.kind, VALUE_INT32);
    EXPECT_EQ(int32_t(ints.v64), 144);
    EXPECT_EQ(RunIn(false, "call_sum", {RValue(3000.0)}).real, 4501500);
    // echo(5 + 1) + echo(5 * 2) + diff(5 - 4, 5) + prod(5 * 3, 5) + none() + clobber(5) + via(5), the
    // argument pushed last being argument 0.
    EXPECT_EQ(RunIn(false, "call_many", {RValue(5.0)}).real,
              6 + 10 + (1 - 5) + 15 * 5 + 7 + 1 + ((5 + 1) * 2 + 5));
    std::vector<RValue> args = ArgumentsOf({&text});
    EXPECT_EQ(RunIn(false, "call_echo", args).text, "abab");
    Release(&args);
    RValue_Free(&text);
}

} // namespace
