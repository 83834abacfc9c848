// The global object's values and functions, and the engine namespace object.
#include <cmath>

#include "engine/core/builtins/builtin_variables.h"
#include "engine/core/builtins/builtins.h"
#include "engine/core/builtins/constants.h"
#include "tests/script/script_library_support.h"

namespace {

using scripttest::ScriptLibraryTest;

// Tests what scripts find at the top level: the number parsing functions, the fixed values of the
// global object, and the engine namespace filled from the builtin, constant and variable tables.
// Parsing is checked by calling the global functions with texts and comparing numbers. The
// namespace tests first register entries of their own and then run JS_InitGlobalObject again,
// since the tables are copied into the namespace at that moment. Small native functions serve as
// the registered entries, so a result shows which implementation ran.
bool ReadThree(CInstance*, int32_t, RValue* result) {
    RValue_SetReal(result, 3);
    return true;
}

BuiltinVariableGetter g_pairGetter = nullptr;
// Takes the place of the accessor hook: it notes the getter it was handed and returns an empty
// pair. Each call overwrites the note, so only the getter of the last pair made can be checked.
QbObjectBase* MakePair(BuiltinVariableGetter getter, BuiltinVariableSetter) {
    g_pairGetter = getter;
    return JS_NewAccessorPair();
}

// Returns the number of arguments, which shows that all of them got through.
void AnyArguments(RValue& result, CInstance*, CInstance*, int argc, RValue*) {
    RValue_SetReal(&result, argc);
}

class ScriptGlobalTest : public ScriptLibraryTest {
  protected:
    double GlobalNumber(const char* name, ValueList args) {
        RValue r = CallGlobal(name, std::move(args));
        const double d = Number(r);
        RValue_Free(&r);
        return d;
    }
    bool GlobalBool(const char* name, ValueList args) {
        RValue r = CallGlobal(name, std::move(args));
        // isNaN and isFinite must give a real bool, so the kind is checked before the value is
        // read from the number field.
        EXPECT_EQ(r.Kind(), VALUE_BOOL) << name;
        const bool b = r.real != 0;
        RValue_Free(&r);
        return b;
    }
};

// Results wrap to signed 32 bits: 4294967297 is 2^32 + 1 and gives 1, while 2147483648 is 2^31 and
// gives -2147483648. The prefix 0x counts only without a radix or with 16; with radix 8, "0x10"
// stops at the x and gives 0. A leading 0 does not mean octal, radixes 1 and 37 are out of range,
// and a vertical tab is not skipped as white space although tab, line ends and form feed are.
TEST_F(ScriptGlobalTest, ParseIntReadsSignPrefixAndRadixIn32Bits) {
    const double nan = std::nan("");
    struct Case {
        const char* text;
        double radix; // NaN: no radix argument
        double expected;
    } cases[] = {
        {"  -0x1A", nan, -26}, {"08", nan, 8},         {"z", 36, 35},
        {"12", 1, nan},        {"12", 37, nan},        {"", nan, nan},
        {"x", nan, nan},       {"4294967297", nan, 1}, {"2147483648", nan, -2147483648.0},
        {"0x10", 16, 16},      {"0x10", 8, 0},         {"ff", 16, 255},
        {"+7px", nan, 7},      {"\v5", nan, nan},      {"\t\r\n\f 12", nan, 12},
        {"1e3", nan, 1},
    };
    for (const Case& c : cases) {
        ValueList args{Str(c.text)};
        // NaN in the table stands for a call without the second argument, which differs from
        // passing NaN as the radix.
        if (!std::isnan(c.radix)) args.push_back(RValue(c.radix));
        const double got = GlobalNumber("parseInt", std::move(args));
        // NaN never equals itself, so an expected NaN needs its own test.
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(got)) << c.text << " gave " << got;
        else
            EXPECT_EQ(got, c.expected) << c.text;
    }
    EXPECT_TRUE(std::isnan(GlobalNumber("parseInt", {})));
    // 42.9 becomes the text "42.9" and reading stops at the point.
    EXPECT_EQ(GlobalNumber("parseInt", {RValue(42.9)}), 42) << "numbers are read through their text";
}

TEST_F(ScriptGlobalTest, ParseFloatAndTheNumberTests) {
    // The longest leading number is used, 3.5e2 = 350, and the text after it is ignored.
    EXPECT_EQ(GlobalNumber("parseFloat", {Str("3.5e2xyz")}), 350);
    EXPECT_TRUE(std::isnan(GlobalNumber("parseFloat", {Str("1e999")}))) << "overflow is NaN";
    EXPECT_EQ(GlobalNumber("parseFloat", {Str("1e-999")}), 0) << "underflow keeps its small result";
    EXPECT_EQ(GlobalNumber("parseFloat", {Str(" \n-2.25")}), -2.25);
    EXPECT_TRUE(std::isnan(GlobalNumber("parseFloat", {Str("abc")})));
    EXPECT_TRUE(std::isnan(GlobalNumber("parseFloat", {})));

    // The argument is converted to a number first, so the text "12" counts as a number and "abc"
    // does not.
    EXPECT_TRUE(GlobalBool("isNaN", {Str("abc")}));
    EXPECT_FALSE(GlobalBool("isNaN", {Str("12")}));
    EXPECT_TRUE(GlobalBool("isNaN", {})) << "a missing argument is undefined";
    EXPECT_FALSE(GlobalBool("isFinite", {RValue(HUGE_VAL)}));
    EXPECT_FALSE(GlobalBool("isFinite", {RValue(-HUGE_VAL)}));
    EXPECT_TRUE(GlobalBool("isFinite", {Str("12")}));
}

TEST_F(ScriptGlobalTest, UriFunctionsAreUnimplemented) {
    for (const char* name : {"encodeURI", "encodeURIComponent", "decodeURI", "decodeURIComponent"}) {
        RValue r = CallGlobal(name, {Str("a b")});
        EXPECT_EQ(ThrownText(), "ReferenceError: unimplemented function") << name;
        EXPECT_EQ(r.Kind(), VALUE_UNDEFINED) << "no result is written";
        RValue_Free(&r);
    }
}

TEST_F(ScriptGlobalTest, GlobalObjectValuesAndBindings) {
    const RValue undefined = Own(g_GlobalObject, "undefined");
    EXPECT_EQ(undefined.Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(JS_Attributes(&undefined), 0u);
    const RValue nan = Own(g_GlobalObject, "NaN");
    ASSERT_EQ(nan.Kind(), VALUE_REAL);
    // The bits are copied out because a NaN cannot be compared by value. The pattern expected has
    // the sign bit clear and every other bit set.
    uint64_t bits = 0;
    std::memcpy(&bits, &nan.real, sizeof bits);
    EXPECT_EQ(bits, 0x7FFFFFFFFFFFFFFFull);
    const RValue infinity = Own(g_GlobalObject, "Infinity");
    EXPECT_EQ(infinity.real, HUGE_VAL);
    EXPECT_EQ(JS_Attributes(&infinity), 0u);

    for (const char* name :
         {"isNaN", "isFinite", "parseInt", "parseFloat", "decodeURI", "encodeURIComponent"}) {
        // These functions are hidden from enumeration and report length 0, even parseInt, which
        // takes two arguments.
        const RValue f = Own(g_GlobalObject, name);
        ASSERT_EQ(f.Kind(), VALUE_OBJECT) << name;
        EXPECT_EQ(JS_Attributes(&f), kJSAttrHidden) << name;
        const RValue length = Own(f.obj, "length");
        EXPECT_EQ(length.real, 0) << name;
    }
    const RValue zr = Own(g_GlobalObject, "zr");
    ASSERT_EQ(zr.Kind(), VALUE_OBJECT);
    EXPECT_EQ(JS_Attributes(&zr), kJSAttrEnumerable);
    EXPECT_EQ(zr.obj, g_JSWellKnown.engine_namespace);
    // The link runs one way: the global object's enclosing scope is the namespace, and the
    // namespace has none, so the chain ends there.
    EXPECT_EQ(g_GlobalObject->enclosing_scope, zr.obj) << "the global object's scope link";
    EXPECT_EQ(zr.obj->enclosing_scope, nullptr);
    EXPECT_EQ(zr.obj->prototype, nullptr) << "made before the Object prototype";
    const RValue global = Own(g_GlobalObject, "global");
    EXPECT_EQ(global.obj, g_GlobalObject);
    EXPECT_EQ(JS_Attributes(&global), kJSAttrEnumerable);
    EXPECT_EQ(g_GlobalObject->prototype, nullptr) << "the Object prototype did not exist yet";
    EXPECT_STREQ(g_GlobalObject->class_name, "Object");
}

TEST_F(ScriptGlobalTest, EngineNamespaceHoldsBuiltinsAndConstants) {
    // Registration has to come before JS_InitGlobalObject below, or the new names would not be in
    // the namespace it builds.
    Function_Add("zal_test_any_arguments", AnyArguments, -1, false);
    Function_Add("zal_test_two_arguments", AnyArguments, 2, false);
    Code_Constant_AddReal("zal_test_constant", 12.5);
    // A constant whose name collides with the global object's own "global" property; it must reach
    // neither the namespace nor that property.
    Code_Constant_AddReal("global", 99);
    JS_InitGlobalObject();
    QbObjectBase* zr = g_JSWellKnown.engine_namespace;
    ASSERT_NE(zr, nullptr);

    const RValue any = Own(zr, "zal_test_any_arguments");
    ASSERT_EQ(any.Kind(), VALUE_OBJECT);
    EXPECT_EQ(JS_Attributes(&any), kJSAttrEnumerable);
    // The registered argument count becomes the function's length unchanged, including the -1
    // given to the function that is called with three arguments below.
    EXPECT_EQ(Own(any.obj, "length").real, -1);
    EXPECT_EQ(Own(Own(zr, "zal_test_two_arguments").obj, "length").real, 2);
    RValue called = CallWith(any.obj, zr, {RValue(1.0), RValue(2.0), RValue(3.0)});
    EXPECT_EQ(Number(called), 3) << "the builtin's own implementation runs";

    const RValue constant = Own(zr, "zal_test_constant");
    EXPECT_EQ(constant.real, 12.5);
    EXPECT_EQ(JS_Attributes(&constant), kJSAttrEnumerable);
    EXPECT_EQ(Own(zr, "global").Kind(), VALUE_UNSET) << "the constant named global is not copied";
    EXPECT_EQ(Own(g_GlobalObject, "global").obj, g_GlobalObject);
}

TEST_F(ScriptGlobalTest, GlobalBuiltinVariablesBecomeAccessorsOnTheNamespace) {
    // Each name is added only when the variable table does not have it yet, so room may come with
    // another getter than ReadThree.
    if (Variable_BuiltIn_Find("room") < 0) Variable_BuiltIn_Add("room", ReadThree, nullptr);
    if (Variable_BuiltIn_Find("zal_test_instance_variable") < 0)
        Variable_BuiltIn_Add("zal_test_instance_variable", ReadThree, nullptr);
    // The hook must be replaced before the global object is built, since the pairs are made during
    // that call. Clearing the note ensures that a getter found afterwards comes from this run.
    g_ObjectModelHooks.make_accessor = MakePair;
    g_pairGetter = nullptr;
    JS_InitGlobalObject();
    QbObjectBase* zr = g_JSWellKnown.engine_namespace;
    const RValue room = Own(zr, "room");
    ASSERT_EQ(room.Kind(), VALUE_OBJECT);
    EXPECT_EQ(room.obj->object_kind, kObjectKindAccessor);
    EXPECT_EQ(JS_Attributes(&room), kJSAttrEnumerable);
    // Compared with the getter in the table entry rather than with ReadThree, because room may
    // have been registered before this test.
    EXPECT_EQ(g_pairGetter, Variable_BuiltIn_Entry(Variable_BuiltIn_Find("room"))->getter);
    EXPECT_EQ(Own(zr, "zal_test_instance_variable").Kind(), VALUE_UNSET) << "instance variables stay off";
}

} // namespace
