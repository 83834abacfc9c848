/*
 * Checks the builtin function registry, calls by id, the argument getters with their error texts,
 * string-to-number parsing and the scratch arena. Tests register small functions under a name,
 * look the id up again and call through QbCallBuiltin, which hands control to the function with an
 * array of argument values. Because a builtin is a plain function pointer, bodies that need a
 * test's locals go through file-level std::function variables, which must be set before the call.
 * Reported errors land in a shared list that the fixture empties before each of its tests.
 */
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/builtins/argument_getters.h"
#include "engine/core/builtins/builtins.h"
#include "engine/core/memory/code_memory.h"
#include "engine/core/object/code.h"
#include "engine/core/object/runtime_services.h"
#include "engine/core/object/script.h"
#include "engine/core/system/qb_error.h"
#include "engine/core/value/ref_string.h"
#include "tests/core/support/code_image_builder.h"

namespace {

// Records QbError messages instead of ending the run, as a captured error
// lets the caller go on.
std::vector<std::string> s_errors;
// The text is copied into a std::string, so the list stays readable after the reporting code has
// reused or dropped its message buffer.
void RecordError(const char* message) {
    s_errors.emplace_back(message);
}

// The error handler, lookup hooks, loaded scripts and compiled link are global to the process, so
// TearDown puts them back for the next test. Neither method clears the function table: names
// registered by one test can still be there in the next, which is why tests use their own names
// and compare counts relative to a value read at run time.
class BuiltinsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        s_errors.clear();
        m_previous = QbError_SetHandler(RecordError);
    }
    void TearDown() override {
        QbError_SetHandler(m_previous);
        g_FunctionLookupHooks = FunctionLookupHooks{};
        Script_FreeAll();
        Code_SetCompiledLink(nullptr);
    }
    QbErrorHandler m_previous = nullptr;
};

// The id is fetched by a lookup of the name, not returned by the registration. A loaded script or
// an extension function of the same name would win that lookup, so register before setting those
// up.
int32_t Register(const char* name, BuiltinFunction fn, int32_t argc = -1) {
    Function_Add(name, fn, argc, true);
    int32_t id = kFunctionIdNone;
    Code_Function_Find(name, &id);
    return id;
}

int32_t Find(const char* name) {
    // The start value is neither a plausible id nor kFunctionIdNone. A failed lookup that left the
    // output alone would return false with 12345 still in place, and the check below would catch
    // the mismatch.
    int32_t id = 12345;
    bool found = Code_Function_Find(name, &id);
    EXPECT_EQ(found, id != kFunctionIdNone) << name;
    return id;
}

// This function and the next two serve as distinguishable addresses: the registry tests compare
// the stored pointer to see which registration is in force.
void ReturnOne(RValue& result, CInstance*, CInstance*, int, RValue*) {
    RValue_SetReal(&result, 1);
}
void ReturnTwo(RValue& result, CInstance*, CInstance*, int, RValue*) {
    RValue_SetReal(&result, 2);
}
void ReturnThree(RValue& result, CInstance*, CInstance*, int, RValue*) {
    RValue_SetReal(&result, 3);
}

// ---- Registry ------------------------------------------------------------

TEST_F(BuiltinsTest, LaterRegistrationReplacesTheFunctionAndKeepsTheId) {
    int32_t first = Register("cons_twice", ReturnOne, 1);
    int32_t count = Code_Function_Count();
    // Same name, but another function and another argument count, so both columns of the row can
    // be seen to change while its index stays.
    Function_Add("cons_twice", ReturnTwo, 2, false);
    EXPECT_EQ(Code_Function_Count(), count) << "no second row";
    EXPECT_EQ(Find("cons_twice"), first);

    const char* name = nullptr;
    BuiltinFunction fn = nullptr;
    int32_t argc = 0;
    Code_Function_GetInfo(first, &name, &fn, &argc);
    EXPECT_EQ(fn, &ReturnTwo);
    EXPECT_EQ(argc, 2);

    Function_Replace("cons_twice", ReturnThree);
    Code_Function_GetInfo(first, &name, &fn, &argc);
    EXPECT_EQ(fn, &ReturnThree);
    EXPECT_EQ(argc, 2) << "Function_Replace switches only the function";

    // Replacing an unknown name must not add a row either, hence the lookup and the unchanged
    // count after it.
    Function_Replace("cons_never_registered", ReturnOne); // nothing to replace
    EXPECT_EQ(Find("cons_never_registered"), kFunctionIdNone);
    EXPECT_EQ(Code_Function_Count(), count);
}

TEST_F(BuiltinsTest, GetInfoOutsideTheTableLeavesOutputsUntouched) {
    Register("cons_info", ReturnOne, 3);
    const char* name = "untouched";
    BuiltinFunction fn = &ReturnTwo;
    int32_t argc = 77;
    // The two indices just outside the table: the count itself is one past the last row, and -1 is
    // one before the first. The preset outputs differ from what the registered row holds, so a
    // stray write would show.
    for (int32_t index : {Code_Function_Count(), -1}) {
        Code_Function_GetInfo(index, &name, &fn, &argc);
        EXPECT_STREQ(name, "untouched");
        EXPECT_EQ(fn, &ReturnTwo);
        EXPECT_EQ(argc, 77);
    }
    // The same three variables with a valid index prove that the outputs are written when the row
    // exists.
    Code_Function_GetInfo(Find("cons_info"), &name, &fn, &argc);
    EXPECT_STREQ(name, "cons_info");
    EXPECT_EQ(argc, 3);
}

TEST_F(BuiltinsTest, TableGrowsBy500AndIndicesStay) {
    int32_t kept = Register("cons_kept", ReturnOne);
    int32_t capacity = Code_Function_Capacity();
    std::string long_name(100, 'n'); // stored whole, whatever its length
    // Fills the table exactly to its capacity. The number at the end keeps the names distinct,
    // which the loop depends on: a repeated name reuses its row, so the count would stand still.
    for (int i = 0; Code_Function_Count() < capacity; ++i)
        Register((long_name + std::to_string(i)).c_str(), ReturnTwo);
    // The one row that no longer fits and forces the growth. Its name contains the old capacity,
    // so it is new even if the test runs again in the same process on a larger table.
    Register(("cons_overflow" + std::to_string(capacity)).c_str(), ReturnTwo);
    EXPECT_EQ(Code_Function_Capacity(), capacity + kBuiltinTableGrowth);
    // Ids are row indices that callers may hold on to, so growing must not renumber rows that were
    // already there.
    EXPECT_EQ(Find("cons_kept"), kept);
    EXPECT_GE(Find((long_name + "0").c_str()), 0);
}

TEST_F(BuiltinsTest, LookupOrderScriptsExtensionsScriptExecuteThenBuiltins) {
    // Static because the link is registered by address and stays set beyond this statement; the
    // object has to exist for as long as the pointer is in use.
    static CompiledGameLink native{};
    Code_SetCompiledLink(&native);
    // Both rows are added while the compiled link is set and no script is loaded, so the ids
    // returned here are the plain builtin rows that later lookups are compared with.
    int32_t row = Register("cons_shadowed", ReturnOne);
    int32_t script_execute = Register("script_execute", ReturnOne);
    EXPECT_EQ(Find("cons_shadowed"), row);
    EXPECT_EQ(Find("script_execute"), script_execute) << "native code: the builtin row";

    // Bytecode, with a script of that name at index 7 and an extension
    // function.
    Code_SetCompiledLink(nullptr);
    CodeImageBuilder image;
    // Seven unnamed entries occupy indices 0 to 6, which puts the named script at index 7. An
    // index other than 0 shows that it is really added to the base.
    std::vector<std::pair<const char*, uint32_t>> scripts(7, {nullptr, 0});
    scripts.push_back({"cons_shadowed", 0});
    size_t length;
    const size_t chunk = image.ScriptChunk(scripts, &length);
    ASSERT_TRUE(Script_Load(image.View(), chunk, length, nullptr));
    // strcmp gives 0 only for equal texts, so cons_ext yields index 3 and other names yield -1,
    // the answer for not found.
    g_FunctionLookupHooks.extension_find = [](const char* name) {
        return std::strcmp(name, "cons_ext") ? -1 : 3;
    };
    // The builtin row of this name still exists but is now hidden by the script. With a script
    // base of 100000 the expected id is 100007.
    EXPECT_EQ(Find("cons_shadowed"), kFunctionIdScriptBase + 7);
    EXPECT_EQ(Find("cons_ext"), kFunctionIdExtensionBase + 3);
    // The name has a builtin row too, yet without a compiled link the special id takes precedence
    // over it.
    EXPECT_EQ(Find("script_execute"), kFunctionIdScriptExecute);
    EXPECT_EQ(Find(""), kFunctionIdNone);
    // The extension hook above passes its argument straight to strcmp, so a null name has to be
    // turned away before the hooks are asked.
    EXPECT_EQ(Find(nullptr), kFunctionIdNone);
}

// ---- Calls ---------------------------------------------------------------

std::function<void(RValue&, int, RValue*)> s_body;
// Adapter from the builtin signature to s_body; the two instance pointers are dropped. The stored
// lambdas capture locals by reference, so a body must not be called after the test that set it has
// ended.
void RunBody(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    s_body(result, argc, args);
}

TEST_F(BuiltinsTest, CallMakesResultUndefinedCopiesWithoutCountingAndNamesTheBuiltin) {
    int32_t id = Register("cons_probe", RunBody, 2);
    RValue text;
    RValue_SetString(&text, "shared");
    RValue result(text); // result holds a second reference to be released
    ASSERT_EQ(text.str->m_RefCount, 2);
    RValue number(4.0);
    // The caller passes an array of pointers, while the builtin sees the values side by side and
    // indexes them directly, so the call has to build that array itself.
    RValue* args[] = {&text, &number};

    bool ran = false;
    s_body = [&](RValue& r, int argc, RValue* values) {
        ran = true;
        EXPECT_EQ(r.Kind(), VALUE_UNDEFINED);
        EXPECT_EQ(argc, 2);
        EXPECT_EQ(values[0].str, text.str);
        // The count was 2 before the call: one for text, one for the old result. Releasing the
        // result leaves 1, and a counted argument copy would have brought it back to 2.
        EXPECT_EQ(text.str->m_RefCount, 1) << "previous result released, arguments not counted";
        EXPECT_STREQ(Builtin_CurrentName(), "cons_probe");
        RValue_SetReal(&r, values[1].real * 2);
    };
    // The return value is the result pointer that was passed in, so a caller can use the call as
    // an expression.
    EXPECT_EQ(QbCallBuiltin(nullptr, nullptr, &result, 2, id, args), &result);
    EXPECT_TRUE(ran);
    EXPECT_EQ(result.real, 8.0);
    EXPECT_EQ(Builtin_CurrentName(), nullptr);
    EXPECT_TRUE(s_errors.empty());
    // The call took no reference for its argument, so the one created at the start is still owned
    // here and must be released.
    RValue_Free(&text);
}

TEST_F(BuiltinsTest, NestedCallsRestoreTheOuterBuiltin) {
    // Static storage lets the outer lambda read the id without capturing it. A lambda with
    // captures would not convert to the function pointer that registration takes.
    static int32_t inner_id;
    inner_id = Register("cons_inner", [](RValue& r, CInstance*, CInstance*, int, RValue*) {
        EXPECT_STREQ(Builtin_CurrentName(), "cons_inner");
        RValue_SetReal(&r, 1);
    });
    int32_t outer = Register("cons_outer", [](RValue& r, CInstance*, CInstance*, int, RValue*) {
        RValue inner;
        QbCallBuiltin(nullptr, nullptr, &inner, 0, inner_id, nullptr);
        // This fails if the inner call simply clears the current name when it ends instead of
        // putting back the one it found.
        EXPECT_STREQ(Builtin_CurrentName(), "cons_outer");
        RValue_SetReal(&r, inner.real + 1);
    });
    RValue result;
    QbCallBuiltin(nullptr, nullptr, &result, 0, outer, nullptr);
    EXPECT_EQ(result.real, 2);
    EXPECT_EQ(Builtin_CurrentName(), nullptr);
}

// More arguments than declared reach the builtin, which reads the ones it
// declares.
TEST_F(BuiltinsTest, MoreArgumentsThanDeclaredReachTheBuiltin) {
    int seen = -1;
    double second = 0;
    // Neither the count nor the array is cut down to the declared two: the body is told 3 and
    // reads its second value from index 1.
    s_body = [&](RValue&, int argc, RValue* values) {
        seen = argc;
        second = values[1].real;
    };
    const int32_t id = Register("cons_two_of_three", RunBody, 2);
    RValue a(1.0), b(2.0), c(3.0);
    RValue* args[] = {&a, &b, &c};
    s_errors.clear();
    RValue result;
    QbCallBuiltin(nullptr, nullptr, &result, 3, id, args);
    EXPECT_TRUE(s_errors.empty());
    EXPECT_EQ(seen, 3);
    EXPECT_EQ(second, 2);
}

TEST_F(BuiltinsTest, BadIdOrArgumentCountIsReportedAndNothingRuns) {
    bool ran = false;
    s_body = [&](RValue&, int, RValue*) { ran = true; };
    int32_t id = Register("cons_two_args", RunBody, 2);
    RValue a(1.0);
    RValue* args[] = {&a, &a, &a};
    // A null message means that only the number of errors is checked, because the text for the
    // first id past the table contains the current table size. The script base is a valid lookup
    // result, but it is not a row that this call can run.
    struct Case {
        int argc;
        int32_t id;
        const char* message;
    } cases[] = {
        {1, id, "cons_two_args() - wrong number of arguments (1 given, 2 expected)"},
        {-1, id, "cons_two_args() - wrong number of arguments (-1 given, 2 expected)"},
        {2, Code_Function_Count(), nullptr},
        {2, -1, "call of unknown builtin function id -1"},
        {2, kFunctionIdScriptBase, "call of unknown builtin function id 100000"},
    };
    for (const Case& c : cases) {
        s_errors.clear();
        // Starting from 5.0 shows that a refused call still resets the result, so a caller never
        // mistakes an old value for an answer.
        RValue result(5.0);
        QbCallBuiltin(nullptr, nullptr, &result, c.argc, c.id, args);
        EXPECT_FALSE(ran) << c.argc << " " << c.id;
        EXPECT_EQ(result.Kind(), VALUE_UNDEFINED);
        // An assertion and not an expectation, since the element is read right after it.
        ASSERT_EQ(s_errors.size(), 1u);
        if (c.message != nullptr) {
            EXPECT_EQ(s_errors[0], c.message);
        }
    }
}

TEST_F(BuiltinsTest, ScriptCallerKeepsItsStringArgumentAliveWhenTheVariableChanges) {
    // Static so that the lambda below can reach it without a capture.
    static RValue variable; // a script variable that the builtin's script code overwrites
    RValue_SetString(&variable, "keep me");
    ASSERT_EQ(variable.str->m_RefCount, 1);
    // A function registered this way gets counted arguments, unlike an ordinary builtin. The text
    // has one reference at first, two during the call and one after the variable is overwritten;
    // without the extra reference it would be gone before the body reads it.
    Function_AddScriptCaller(
        "cons_script_caller",
        [](RValue& r, CInstance*, CInstance*, int, RValue* args) {
            RValue_SetReal(&variable, 0); // the script code runs and drops the variable's reference
            ASSERT_EQ(args[0].str->m_RefCount, 1) << "the call's own reference keeps the text";
            RValue_SetString(&r, RValue_GetRefString(&args[0]));
        },
        1);
    RValue* args[] = {&variable};
    RValue result;
    QbCallBuiltin(nullptr, nullptr, &result, 1, Find("cons_script_caller"), args);
    EXPECT_STREQ(RValue_GetRefString(&result), "keep me");
    EXPECT_TRUE(s_errors.empty());
    RValue_Free(&result);
}

// ---- Argument getters ----------------------------------------------------

RValue Str(const char* text) {
    RValue v;
    RValue_SetString(&v, text);
    return v;
}

// Runs fn inside a call of the builtin "probe_fn" with the value as its
// second argument, so messages name the builtin and argument 2.
std::function<void(RValue*)> s_probeBody;
void Probe(RValue&, CInstance*, CInstance*, int, RValue* args) {
    s_probeBody(args);
}

// The value is passed as a counted copy, so the caller's own value stays valid and is still the
// caller's to free. Registering the same name again reuses its row, and s_probeBody is replaced on
// each call, so fn must not call InProbe itself.
void InProbe(const RValue& value, const std::function<void(RValue*)>& fn) {
    s_probeBody = fn;
    int32_t id = Register("probe_fn", Probe, 2);
    RValue first;
    RValue copy(value);
    RValue* args[] = {&first, &copy};
    RValue result;
    QbCallBuiltin(nullptr, nullptr, &result, 2, id, args);
    RValue_Free(&copy);
    RValue_Free(&result);
}

TEST_F(BuiltinsTest, EveryGetterNamesBuiltinArgumentKindAndTag) {
    // The getters take a zero-based index while the messages count from one, so index 1 appears as
    // argument 2. Strings beginning with a letter, a minus or a blank are refused by type, but 1x
    // gets as far as conversion and has its own message. The texts for Int64 and PtrOrInt end
    // without a tag, and PtrOrInt falls back to -1 where the other numeric getters give 0 or
    // false.
    struct Case {
        const char* getter;
        RValue value;
        std::function<bool(RValue*)> call; // true when the default came back
        const char* message;
    } cases[] = {
        {"Bool", Str("abc"), [](RValue* a) { return QbGetBool(a, 1) == false; },
         "probe_fn argument 2 incorrect type (string) expecting a Number (QbGB)"},
        {"Bool", Str("12"), [](RValue* a) { return QbGetBool(a, 1) == false; },
         "probe_fn argument 2 incorrect type (string) expecting a Number (QbGB)"},
        {"Float", RValue(), [](RValue* a) { return QbGetFloat(a, 1) == 0.0f; },
         "probe_fn argument 2 incorrect type (undefined) expecting a Number (QbGF)"},
        {"Real", Str(""), [](RValue* a) { return QbGetReal(a, 1) == 0.0; },
         "probe_fn argument 2 incorrect type (string) expecting a Number (QbGR)"},
        {"Int32", Str("x12"), [](RValue* a) { return QbGetInt32(a, 1) == 0; },
         "probe_fn argument 2 incorrect type (string) expecting a Number (QbGI32)"},
        {"Int32", Str("-12"), [](RValue* a) { return QbGetInt32(a, 1) == 0; },
         "probe_fn argument 2 incorrect type (string) expecting a Number (QbGI32)"},
        {"Int32", Str(" 12"), [](RValue* a) { return QbGetInt32(a, 1) == 0; },
         "probe_fn argument 2 incorrect type (string) expecting a Number (QbGI32)"},
        {"Int32", Str("1x"), [](RValue* a) { return QbGetInt32(a, 1) == 0; },
         "probe_fn argument 2 unable to convert to integer from provided string (1x), result is nan"},
        {"Int32", RValue::Object(nullptr), [](RValue* a) { return QbGetInt32(a, 1) == 0; },
         "probe_fn argument 2 unable to convert to integer, result is nan"},
        {"Int64", RValue::Null(), [](RValue* a) { return QbGetInt64(a, 1) == 0; },
         "probe_fn argument 2 incorrect type (null) expecting a Number"},
        {"Uint32", RValue::Ptr(nullptr), [](RValue* a) { return QbGetUint32(a, 1) == 0u; },
         "probe_fn argument 2 incorrect type (ptr) expecting a Number (QbGU32)"},
        {"PtrOrInt", RValue::Bool(true), [](RValue* a) { return QbGetPtrOrInt(a, 1) == -1; },
         "probe_fn argument 2 incorrect type (bool) expecting a Number or Pointer"},
        {"PtrOrInt", Str("5"), [](RValue* a) { return QbGetPtrOrInt(a, 1) == -1; },
         "probe_fn argument 2 incorrect type (string) expecting a Number or Pointer"},
        {"String", RValue(), [](RValue* a) { return std::strcmp(QbGetString(a, 1), "") == 0; },
         "probe_fn argument 2 incorrect type (undefined) expecting a String (QbGS)"},
        {"String", RValue::Null(), [](RValue* a) { return std::strcmp(QbGetString(a, 1), "") == 0; },
         "probe_fn argument 2 incorrect type (null) expecting a String (QbGS)"},
    };
    for (Case& c : cases) {
        s_errors.clear();
        // Stays false if the body is never reached, so a call refused before the getter runs also
        // fails the test.
        bool defaulted = false;
        InProbe(c.value, [&](RValue* args) { defaulted = c.call(args); });
        EXPECT_TRUE(defaulted) << c.getter << ": " << c.message;
        ASSERT_EQ(s_errors.size(), 1u) << c.getter << ": " << c.message;
        EXPECT_EQ(s_errors[0], c.message);
        RValue_Free(&c.value);
    }
}

TEST_F(BuiltinsTest, NumericGettersConvertByKind) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Reals lose their fraction towards zero and then keep the low 32 bits instead of being
    // clamped: 4294967297.0 is 2^32 + 1 and gives 1, 4294967295.0 gives -1 as a signed value, and
    // -2.9 becomes -2, or 0xFFFFFFFE unsigned. A NaN has fixed results of 0 in 32 bits and
    // INT64_MIN in 64.
    struct Case {
        RValue value;
        int32_t i32;
        int64_t i64;
        uint32_t u32;
        double real;
    } cases[] = {
        {RValue(4294967297.0), 1, 4294967297, 1u, 4294967297.0},
        {RValue(-2.9), -2, -2, 0xFFFFFFFEu, -2.9},
        {RValue(-1.0), -1, -1, 0xFFFFFFFFu, -1.0},
        {RValue(4294967295.0), -1, 4294967295, 0xFFFFFFFFu, 4294967295.0},
        {RValue::Int64(4294967301), 5, 4294967301, 5u, 4294967301.0},
        {RValue::Int32(-5), -5, -5, 0xFFFFFFFBu, -5.0},
        {RValue::Bool(true), 1, 1, 1u, 1.0},
        {Str("12"), 12, 12, 12u, 12.0},
        {Str("0x10"), 16, 16, 16u, 16.0},
        {Str("1.5e3"), 1500, 1500, 1500u, 1500.0},
        {Str("12  "), 12, 12, 12u, 12.0},
        {RValue(nan), 0, INT64_MIN, 0u, nan},
    };
    for (Case& c : cases) {
        s_errors.clear();
        InProbe(c.value, [&](RValue* a) {
            std::string what = RValue_KindName(&a[1]);
            EXPECT_EQ(QbGetInt32(a, 1), c.i32) << what << " " << c.real;
            EXPECT_EQ(QbGetInt64(a, 1), c.i64) << what << " " << c.real;
            EXPECT_EQ(QbGetUint32(a, 1), c.u32) << what << " " << c.real;
            // NaN compares unequal to itself, so an equality check could never pass for that row.
            if (std::isnan(c.real)) {
                EXPECT_TRUE(std::isnan(QbGetReal(a, 1)));
            } else {
                EXPECT_EQ(QbGetReal(a, 1), c.real) << what;
                // The expected value is narrowed as well, because -2.9 as a float differs from
                // -2.9 as a double.
                EXPECT_EQ(QbGetFloat(a, 1), static_cast<float>(c.real)) << what;
            }
        });
        // A NaN that arrives as a real converts silently, whereas a string that parses to NaN is
        // reported.
        EXPECT_TRUE(s_errors.empty()) << (s_errors.empty() ? "" : s_errors[0]);
        RValue_Free(&c.value);
    }
}

TEST_F(BuiltinsTest, BoolAndPointerGetters) {
    int target = 0;
    // Numbers count as true above 0.5, so 0.5 itself and -1 are false while 0.51 and 1 are true. A
    // value of bool kind is not held to that limit. Undefined is false without an error, although
    // the float getter reports it.
    struct Case {
        RValue value;
        bool as_bool;
    } bools[] = {
        {RValue::Bool(false), false},
        {[] {
             RValue v = RValue::Bool(true);
             v.real = 0.25; // a bool value holding 0.25 is true
             return v;
         }(),
         true},
        {RValue(0.25), false},
        {RValue(0.5), false},
        {RValue(0.51), true},
        {RValue::Int32(1), true},
        {RValue::Int64(-1), false},
        {RValue(), false},
    };
    for (Case& c : bools)
        InProbe(c.value, [&](RValue* a) { EXPECT_EQ(QbGetBool(a, 1), c.as_bool) << a[1].real; });

    InProbe(RValue::Ptr(&target),
            [&](RValue* a) { EXPECT_EQ(QbGetPtrOrInt(a, 1), reinterpret_cast<intptr_t>(&target)); });
    InProbe(RValue(3.9), [](RValue* a) { EXPECT_EQ(QbGetPtrOrInt(a, 1), 3); });
    // Just the low 32 bits survive: 0x100000007 becomes 7, even where intptr_t is wide enough for
    // the whole number. A pointer value comes back in full.
    InProbe(RValue::Int64(0x100000007), [](RValue* a) { EXPECT_EQ(QbGetPtrOrInt(a, 1), 7); });
    EXPECT_TRUE(s_errors.empty());
}

TEST_F(BuiltinsTest, StringGetterGivesOwnTextOrTextFormThatOutlivesLaterCalls) {
    RValue text = Str("own");
    // Comparing const char pointers with EXPECT_EQ compares addresses, so this requires the
    // string's own buffer and not a copy with equal text.
    InProbe(text, [&](RValue* a) { EXPECT_EQ(QbGetString(a, 1), RValue_GetRefString(&text)); });
    RValue_Free(&text);

    RValue no_text;
    // A value of string kind can hold no text at all; the getter then gives an empty string, so
    // builtins need no null check.
    RValue_SetString(&no_text, nullptr);
    InProbe(no_text, [](RValue* a) { EXPECT_STREQ(QbGetString(a, 1), ""); });
    RValue_Free(&no_text);

    const char* three = nullptr;
    InProbe(RValue(3.0), [&](RValue* a) { three = QbGetString(a, 1); });
    const char* three_and_a_half = nullptr;
    InProbe(RValue(3.5), [&](RValue* a) { three_and_a_half = QbGetString(a, 1); });
    // The results are ignored: the point is to make many more text forms, so that a reused buffer
    // would overwrite the two pointers kept above.
    for (int i = 0; i < 1000; ++i)
        InProbe(RValue::Int32(i), [](RValue* a) { QbGetString(a, 1); });
    EXPECT_STREQ(three, "3");
    // A whole number prints without decimals, a fraction with two.
    EXPECT_STREQ(three_and_a_half, "3.50");
    EXPECT_TRUE(s_errors.empty());
}

TEST(ArgumentStringToNumber, ParsesLikeTheScriptRuntime) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Blank text is 0 and blanks around a number are ignored, but anything left over gives NaN, as
    // does a prefix or exponent without digits (0x, 1e). Hex works out as 0x1F = 1 * 16 + 15 = 31.
    // Infinity must be spelled in full; inf and nan, which strtod would accept, are not numbers
    // here.
    struct Case {
        const char* text;
        double value;
    } cases[] = {
        {"", 0},           {"  \t", 0},         {"42", 42},    {" 42\n", 42}, {"1.", 1},
        {".5", 0.5},       {"1e3", 1000},       {"2E-1", 0.2}, {"0x1F", 31},  {"0XfF", 255},
        {"Infinity", inf}, {"-Infinity", -inf}, {"1e", nan},   {"1x", nan},   {"0x", nan},
        {"0x1g", nan},     {"1 2", nan},        {".", nan},    {"inf", nan},  {"nan", nan},
    };
    for (const Case& c : cases) {
        double got = Argument_StringToNumber(c.text);
        if (std::isnan(c.value))
            EXPECT_TRUE(std::isnan(got)) << c.text;
        else
            EXPECT_EQ(got, c.value) << c.text;
    }
}

// ---- Scratch arena -------------------------------------------------------

TEST(ScratchArena, EveryPieceSurvivesGrowthUntilTheReset) {
    // The arena is shared by the whole process, so the reset gives the in-use total below a known
    // start of 0.
    Code_ScratchReset();
    struct Piece {
        unsigned char* at;
        size_t size;
    };
    std::vector<Piece> pieces;
    size_t first_capacity = 0;
    int growths = 0;
    size_t last_capacity = 0;
    for (size_t i = 0; growths < 3; ++i) {
        // Sizes run from 1 to 20000 in a scattered order: 1, 978, 1955 and so on, wrapping at i =
        // 21 to 518. Most are not multiples of 8, which puts the alignment check to work.
        size_t size = 1 + (i * 977) % 20000;
        auto* p = static_cast<unsigned char*>(Code_ScratchAlloc(size));
        ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
        // Neighbouring pieces get different fill bytes, so an overlap or a moved block shows up
        // when they are read back.
        std::memset(p, static_cast<int>(i & 0xFF), size);
        pieces.push_back({p, size});
        if (first_capacity == 0) first_capacity = last_capacity = Code_ScratchCapacity();
        if (Code_ScratchCapacity() != last_capacity) {
            // Each growth adds at least half of the old capacity, which keeps the number of
            // growths small for long runs.
            EXPECT_GE(Code_ScratchCapacity(), last_capacity + last_capacity / 2);
            last_capacity = Code_ScratchCapacity();
            ++growths;
        }
    }
    // Reads through the original pointers, including those handed out before a growth: growing may
    // not move or free earlier pieces while the arena has not been reset.
    for (size_t i = 0; i < pieces.size(); ++i) {
        for (size_t j = 0; j < pieces[i].size; ++j) {
            if (pieces[i].at[j] != (i & 0xFF)) FAIL() << "piece " << i << " changed at byte " << j;
        }
    }
    // Each piece counts with its size rounded up to 8, so 1 takes 8 bytes and 978 takes 984.
    size_t in_use = 0;
    for (const Piece& p : pieces)
        in_use += (p.size + 7) & ~size_t{7};
    EXPECT_EQ(Code_ScratchInUse(), in_use);

    Code_ScratchReset();
    EXPECT_EQ(Code_ScratchInUse(), 0u);
    EXPECT_EQ(Code_ScratchCapacity(), last_capacity) << "the largest block is kept";
    void* big = Code_ScratchAlloc(last_capacity);
    EXPECT_NE(big, nullptr) << "a request of the whole capacity still fits";
    Code_ScratchReset();
}

TEST(ScratchArena, OneRequestLargerThanEverythingGrowsAtOnce) {
    Code_ScratchReset();
    // The small request makes sure there is a capacity to multiply, and leaves 16 bytes in use
    // that the growth has to take into account.
    Code_ScratchAlloc(16);
    size_t huge = Code_ScratchCapacity() * 3;
    auto* p = static_cast<char*>(Code_ScratchAlloc(huge));
    std::memset(p, 7, huge);
    // The new capacity is at least one and a half times what is in use plus the request. From a
    // capacity of 1000 the request is 3000, so at least 4524 is expected after a single step.
    EXPECT_GE(Code_ScratchCapacity(), (huge + 16) * 3 / 2);
    Code_ScratchReset();
}

} // namespace
