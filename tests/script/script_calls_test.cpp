// Function objects and calls, error objects and the unhandled-exception
// report, the compiler-support builtins called directly, for-in order and
// the global environment with the Boolean and error prototypes.
#include <set>

#include "engine/script/builtins/compiler_support.h"
#include "engine/script/call/js_call.h"
#include "engine/script/convert/js_convert.h"
#include "engine/script/library/core_objects.h"
#include "tests/script/script_test_support.h"
#include "tests/support/value_list.h"

namespace {

using scripttest::Errors;
using scripttest::ScriptRuntimeTest;

// Calls the runtime's entry points directly with hand-built RValues, with no bytecode in between,
// and checks result kinds, property attributes and thrown text. The fixture's Call prepares the
// result cell and the self for a builtin, ForIn drives the three iterator builtins in the order
// they need, and Function wraps a native routine as a callable object. Recorder leaves the last
// self and argument count in two globals. No test resets them, so a check on them speaks for the
// most recent Recorder call.
QbObjectBase* g_seenSelf = nullptr;
int g_seenArgc = -1;
void Recorder(RValue& result, CInstance* self, CInstance*, int argc, RValue*) {
    g_seenSelf = JS_SelfObject(self);
    g_seenArgc = argc;
    // 99 marks a call that really ran: a result cell that was skipped still holds its earlier
    // value, such as the 5 preset in the getter checks.
    RValue_SetReal(&result, 99);
}

class ScriptCallsTest : public ScriptRuntimeTest {
  protected:
    // Calls builtin fn with the values; the result is owned by the caller.
    static RValue Call(BuiltinFunction fn, ValueList args, QbObjectBase* self = nullptr) {
        RValue result;
        // A builtin that throws or writes no result leaves undefined here, so callers can test the
        // kind without a separate status.
        RValue_SetUndefined(&result);
        // Without an explicit self the global object stands in. Prototype methods such as
        // JS_Error_toString need the object they work on passed as self, because they get it from
        // there and not from the arguments.
        fn(result, JS_AsSelf(self != nullptr ? self : g_GlobalObject), JS_AsSelf(g_GlobalObject),
           args.Count(), args.data());
        return result;
    }

    // Collects the names a for-in loop would visit: create the iterator, ask for names until the
    // answer is not a string, then delete the iterator. A value that yields no iterator gives an
    // empty list.
    static std::vector<std::string> ForIn(const RValue& value) {
        RValue it = Call(JS_ForInIterator, {value});
        std::vector<std::string> names;
        // Null, for example, gives undefined instead of an iterator, and then there is nothing to
        // step or delete.
        if (it.Kind() != VALUE_ITERATOR) return names;
        for (;;) {
            RValue name = Call(JS_ForInIteratorGetNext, {it});
            if (name.Kind() != VALUE_STRING) break;
            names.push_back(Text(name));
            // Text has already copied the characters into a std::string, so the name can be
            // released before the next step.
            RValue_Free(&name);
        }
        // Leaving the loop with break still reaches this call, so each iterator made here is also
        // deleted.
        Call(JS_ForInIteratorDelete, {it});
        return names;
    }

    // The length is the declared parameter count: 3 later gives an arguments object three element
    // cells, and the default 0 is what the function's "length" property reads.
    static RValue Function(BuiltinFunction fn, int32_t length = 0) {
        RValue f;
        RValue_SetUnset(&f);
        JS_NewNativeFunction(&f, fn, nullptr, length);
        return f;
    }
};

TEST_F(ScriptCallsTest, NativeCallsBoundSelfAndGetters) {
    RValue f = Function(Recorder);
    QbObjectBase* me = NewObject();
    RValue result;
    RValue_SetUnset(&result);
    // Status 0 goes with a call that was made. JS_CallIfFunction below answers 1 for a plain
    // object, which cannot be called.
    EXPECT_EQ(JS_Call(me, &result, f.obj, 0, nullptr), 0);
    EXPECT_EQ(result.real, 99);
    EXPECT_EQ(g_seenSelf, me);
    QbObjectBase* bound = NewObject();
    // Writes the bound self straight into the function object. The cast relies on f.obj coming
    // from Function, which makes a script reference.
    RValue_SetObject(&static_cast<CScriptRef*>(f.obj)->bound_self, bound);
    JS_Call(me, &result, f.obj, 0, nullptr);
    EXPECT_EQ(g_seenSelf, bound) << "the bound self wins";
    const RValue plain = RValue::Object(me);
    EXPECT_EQ(JS_CallIfFunction(me, &result, &plain, 0, nullptr), 1);

    // A getter cell that is unset gives undefined; one without a function
    // leaves the result as it was.
    RValue pair = RValue::Object(JS_NewAccessorPair());
    // Starts from 5 so that the undefined written for an unset getter shows up as a change.
    RValue got(5.0);
    JS_CallGetter(me, &got, &pair);
    EXPECT_EQ(got.Kind(), VALUE_UNDEFINED);
    // Slot 0 of the pair is the getter cell. Marking it as an accessor with a null function
    // separates "no function" from the unset cell tested just before.
    pair.obj->slots[0].kind = VALUE_ACCESSOR;
    pair.obj->slots[0].obj = nullptr;
    // The previous call turned the result into undefined, so 5 has to be put back before checking
    // that it is left alone.
    got = RValue(5.0);
    JS_CallGetter(me, &got, &pair);
    EXPECT_EQ(got.real, 5);
    pair.obj->slots[0].obj = f.obj;
    JS_CallGetter(me, &got, &pair);
    EXPECT_EQ(got.real, 99);
    // The getter ran with no arguments. The count comes from the JS_CallGetter call just above,
    // the latest one to reach Recorder.
    EXPECT_EQ(g_seenArgc, 0);
}

TEST_F(ScriptCallsTest, ArgumentsObjects) {
    // Three parameters are declared but one argument is passed, so "length" (1) and the number of
    // element cells (3) must differ.
    RValue f = Function(Recorder, 3);
    RValue args[1] = {Str("a")};
    RValue arguments;
    RValue_SetUnset(&arguments);
    JS_CreateArgumentsObject(&arguments, f.obj, 1, args, false);
    QbObjectBase* o = arguments.obj;
    EXPECT_TRUE(JS_ClassIs(o, "Arguments"));
    EXPECT_EQ(Get(o, "length").real, 1);
    EXPECT_EQ(JS_ElementStorage(o)->slot_count, 3) << "one cell per declared parameter";
    RValue first = Get(o, "0");
    EXPECT_EQ(Text(first), "a");
    RValue_Free(&first);
    // Index 2 has a cell because the parameter is declared, but no argument filled it.
    EXPECT_EQ(Get(o, "2").Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(Get(o, "callee").obj, f.obj);
    const RValue five(5.0);
    JS_DefineValue(o, "5", &five, kJSAttrAll);
    EXPECT_EQ(Get(o, "5").real, 5) << "beyond the elements: an ordinary property";
    const RValue changed(8.0);
    // Index 1 is declared but was not passed. The write must land in its element cell, which the
    // next line reads directly, and not in a separate property of the same name.
    JS_Put(o, &changed, "1", false);
    EXPECT_EQ(JS_ElementStorage(o)->slots[1].real, 8);
    RValue_Free(&args[0]);
}

TEST_F(ScriptCallsTest, ConstructAndInstanceOf) {
    RValue f = Function(Recorder);
    // Installs the construct routine used for script functions, so that JS_New can build an object
    // through this native function.
    static_cast<CScriptRef*>(f.obj)->construct = JS_ConstructScriptFunction;
    // With a number where a prototype object belongs, the constructed object gets a null
    // prototype, and instanceof against this function throws instead of answering false.
    f.obj->GetOrCreateSlot(kJSSlotPrototype)->kind = VALUE_REAL; // the prototype cell holds a number
    RValue made = Call(JS_New, {f});
    ASSERT_EQ(made.Kind(), VALUE_OBJECT);
    EXPECT_EQ(made.obj->prototype, nullptr);
    RValue answer = Call(JS_InstanceOf, {made, f});
    EXPECT_EQ(ThrownText(), "TypeError: Left-hand side of instanceof is not an object");

    RValue error_type = RValue::Object(GlobalBinding("TypeError"));
    // JS_New takes the constructor first and its arguments after it; JS_InstanceOf takes the value
    // first and the constructor second.
    RValue error = Call(JS_New, {error_type, Str("x")});
    answer = Call(JS_InstanceOf, {error, error_type});
    EXPECT_EQ(answer.Kind(), VALUE_BOOL);
    EXPECT_EQ(answer.real, 1);
    answer = Call(JS_InstanceOf, {error, RValue::Object(GlobalBinding("RangeError"))});
    EXPECT_EQ(answer.real, 0);
    answer = Call(JS_InstanceOf, {error, RValue::Object(GlobalBinding("Error"))});
    EXPECT_EQ(answer.real, 1) << "TypeError.prototype inherits from Error.prototype";

    // An object that cannot be called and a value that is no object at all fail with different
    // messages, so both are tried.
    Call(JS_New, {RValue::Object(NewObject())});
    EXPECT_EQ(ThrownText(), "TypeError: Trying to construct something that isn't a function");
    Call(JS_New, {RValue(1.0)});
    EXPECT_EQ(ThrownText(), "TypeError: Trying to construct something which isn't an object");
}

TEST_F(ScriptCallsTest, ErrorObjectsAndTheirText) {
    RValue error = Call(JS_New, {RValue::Object(GlobalBinding("TypeError")), Str("x")});
    ASSERT_EQ(error.Kind(), VALUE_OBJECT);
    EXPECT_TRUE(JS_ClassIs(error.obj, "Error"));
    RValue name = Get(error.obj, "name"), message = Get(error.obj, "message"),
           stack = Get(error.obj, "callstack");
    EXPECT_EQ(Text(name), "TypeError");
    EXPECT_EQ(Text(message), "x");
    EXPECT_EQ(Text(stack), "");
    RValue text = Call(JS_Error_toString, {}, error.obj);
    EXPECT_EQ(Text(text), "TypeError: x");
    RValue_Free(&text);
    RValue empty = Str("");
    // Replaces the name "TypeError" with an empty string. The text then drops the separator as
    // well: "x", not ": x".
    error.obj->AddRValue("name", &empty, 0);
    EXPECT_EQ(Text(Call(JS_Error_toString, {}, error.obj)), "x") << "an empty name prints only the message";
    for (RValue* v : {&name, &message, &stack, &empty})
        RValue_Free(v);
    // A plain object has no message to print, and the method throws instead of returning a partial
    // text.
    Call(JS_Error_toString, {}, NewObject());
    EXPECT_EQ(ThrownText(), "TypeError: NoMessage");
}

TEST_F(ScriptCallsTest, AnExceptionWithoutAHandlerIsReported) {
    // The thrown value is a number, which carries no callstack, so the report ends with the fixed
    // line "NO CALLSTACK".
    Call(JS_Throw, {RValue(5.0)});
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0], "Unable to find a handler for exception 5\nNO CALLSTACK\n");
    EXPECT_TRUE(g_JSException.pending);
    EXPECT_FALSE(JS_ExceptionDispatching());
    // Reporting leaves the exception pending. Finishing the catch clears the flag, which is done
    // here before the second throw.
    Call(JS_FinishCatchBuiltin, {});
    EXPECT_FALSE(g_JSException.pending);
    JS_ThrowRangeError("far");
    // The empty callstack takes the place of "NO CALLSTACK", so two line breaks follow each other
    // at the end.
    EXPECT_EQ(Errors().back(), "Unable to find a handler for exception RangeError: far\n\n")
        << "an error object's empty callstack";
}

TEST_F(ScriptCallsTest, TypeOfLiteralsAndAccessors) {
    RValue array;
    RValue_SetUnset(&array);
    array.kind = VALUE_ARRAY;
    const struct {
        RValue value;
        const char* type;
    } cases[] = {
        {RValue::Int64(1), "number"},
        {RValue::Null(), "object"},
        {Function(Recorder), "function"},
        {RValue(array), "[[unknown]]"},
        {RValue::Bool(true), "boolean"},
        {RValue(), "undefined"},
        {RValue::Object(NewObject()), "object"},
    };
    for (const auto& c : cases) {
        RValue t = Call(JS_TypeOf, {c.value});
        EXPECT_EQ(Text(t), c.type);
        RValue_Free(&t);
    }
    // The arguments are name and value pairs. The name "k" is given twice, first with 1 and then
    // with 2.
    RValue literal = Call(JS_NewObjectLiteral, {Str("k"), RValue(1.0), Str("k"), RValue(2.0)});
    EXPECT_EQ(Get(literal.obj, "k").real, 2) << "the later pair wins";
    EXPECT_EQ(literal.obj->prototype, g_JSWellKnown.object_prototype);

    RValue getter = Function(Recorder);
    // The getter is the second argument; the first is left as a default RValue.
    RValue accessor = Call(JS_NewAccessor, {RValue(), getter});
    QbObjectBase* o = NewObject();
    // The attributes travel in the value's flags here, whereas JS_DefineValue takes them as an
    // argument, so they must be set before the property is defined.
    accessor.flags = kJSAttrAll;
    JS_DefineOwnProperty(o, "g", &accessor, false);
    EXPECT_EQ(Get(o, "g").real, 99) << "read through the getter";
}

TEST_F(ScriptCallsTest, ForInOrderAndFilters) {
    RValue array = Call(JS_NewArrayLiteral, {RValue(10.0), RValue(20.0)});
    const RValue tag(1.0);
    JS_DefineValue(array.obj, "tag", &tag, kJSAttrAll);
    // Has the same attributes as "tag" yet must not be listed, so it is the bracketed name that
    // keeps it out. Named properties come before the elements in the expected list.
    JS_DefineValue(array.obj, "[[Hidden]]", &tag, kJSAttrAll);
    EXPECT_EQ(ForIn(array), (std::vector<std::string>{"tag", "0", "1"}));

    // The names holding the name table's first ids are ordinary properties:
    // the internal cells do not share their slots.
    for (int32_t id : {0, 1}) {
        const char* name = Variable_NameFromId("", -1, 100000 + id);
        // The values 7 and 8 differ from each other and from the elements 10 and 20, so a shared
        // cell would show up as a wrong number.
        const RValue mine(7.0 + id);
        JS_DefineValue(array.obj, name, &mine, kJSAttrAll);
        EXPECT_EQ(Get(array.obj, name).real, 7 + id) << name;
    }
    const RValue first_key(0.0);
    RValue element;
    RValue_SetUnset(&element);
    JS_ArrayGet(array.obj, &first_key, &element);
    EXPECT_EQ(element.real, 10) << "the elements are untouched";

    QbObjectBase* proto = NewObject();
    QbObjectBase* o = NewObject();
    JS_SetPrototype(o, proto);
    const RValue one(1.0), two(2.0);
    JS_DefineValue(proto, "x", &one, kJSAttrAll);
    JS_DefineValue(proto, "y", &one, kJSAttrAll);
    // Writable but not enumerable, so the loop over o must skip it.
    JS_DefineValue(proto, "quiet", &one, kJSAttrWritable);
    // Hides the prototype's "x", which must then be listed once, not twice.
    JS_DefineValue(o, "x", &two, kJSAttrAll);
    const std::vector<std::string> names = ForIn(RValue::Object(o));
    // A multiset keeps repeats, so a second "x" would fail here where a set would swallow it.
    EXPECT_EQ(std::multiset<std::string>(names.begin(), names.end()), (std::multiset<std::string>{"x", "y"}));
    EXPECT_EQ(names.front(), "x") << "own names first";

    EXPECT_EQ(Call(JS_ForInIterator, {RValue::Null()}).Kind(), VALUE_UNDEFINED);
    // A number is no iterator. The misuse is reported through the error list and not as a thrown
    // value.
    Call(JS_ForInIteratorGetNext, {RValue(1.0)});
    ASSERT_FALSE(Errors().empty());
    EXPECT_EQ(Errors().back(),
              "For-in loop stack inbalance - expecting the iterator to be on top of the stack at this point");
}

// A game without instance variables makes plain objects with no numbered
// slots: their properties live in the slot map alone.
TEST_F(ScriptCallsTest, ForInAndKeysListObjectsWithoutNumberedSlots) {
    // Must come before the objects are made, since the count decides how many numbered slots a new
    // object gets; the assertion on slot_count confirms it took effect.
    g_VariableInstanceCount = 0;
    QbObjectBase* proto = NewObject();
    QbObjectBase* o = NewObject();
    ASSERT_EQ(o->slot_count, 0);
    JS_SetPrototype(o, proto);
    const RValue one(1.0);
    JS_DefineValue(o, "a", &one, kJSAttrAll);
    JS_DefineValue(o, "b", &one, kJSAttrAll);
    JS_DefineValue(proto, "c", &one, kJSAttrAll);
    const std::vector<std::string> names = ForIn(RValue::Object(o));
    EXPECT_EQ(std::multiset<std::string>(names.begin(), names.end()),
              (std::multiset<std::string>{"a", "b", "c"}));

    RValue keys = Call(JS_Object_keys, {RValue::Object(o)});
    ASSERT_EQ(keys.Kind(), VALUE_OBJECT);
    // Unlike for-in, which also reached "c" on the prototype, the key list stops at the object
    // itself.
    EXPECT_EQ(Get(keys.obj, "length").real, 2) << "own names only";
    std::multiset<std::string> listed{Text(Get(keys.obj, "0")), Text(Get(keys.obj, "1"))};
    EXPECT_EQ(listed, (std::multiset<std::string>{"a", "b"}));
    // A new object inherits from the Object prototype, so an empty list also shows that the
    // prototype adds no enumerable names.
    EXPECT_TRUE(ForIn(RValue::Object(NewObject())).empty());
}

TEST_F(ScriptCallsTest, TheGlobalEnvironment) {
    const char* bindings[] = {"Function",    "zr",        "global",     "Object",
                              "Array",       "String",    "Math",       "Boolean",
                              "Error",       "EvalError", "RangeError", "ReferenceError",
                              "SyntaxError", "TypeError", "URIError",   "Number",
                              "Date",        "RegExp",    "JSON"};
    for (const char* name : bindings) {
        const RValue d = Own(g_GlobalObject, name);
        ASSERT_EQ(d.Kind(), VALUE_OBJECT) << name;
        // Only these two bindings may show up in for-in; the other objects carry no attributes at
        // all. The functions checked next have kJSAttrHidden instead.
        const bool enumerable = std::string(name) == "zr" || std::string(name) == "global";
        EXPECT_EQ(JS_Attributes(&d), enumerable ? kJSAttrEnumerable : 0u) << name;
    }
    for (const char* name : {"isNaN", "isFinite", "parseInt", "parseFloat", "decodeURI", "decodeURIComponent",
                             "encodeURI", "encodeURIComponent"}) {
        const RValue d = Own(g_GlobalObject, name);
        EXPECT_TRUE(JS_IsCallable(&d)) << name;
        EXPECT_EQ(JS_Attributes(&d), kJSAttrHidden) << name;
    }
    const std::vector<std::string> listed = ForIn(RValue::Object(g_GlobalObject));
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), (std::set<std::string>{"zr", "global"}))
        << "the library names are not enumerable";
    // The set above would hide a name listed twice; the count of 2 rules that out.
    EXPECT_EQ(listed.size(), 2u);

    QbObjectBase* object_proto = g_JSWellKnown.object_prototype;
    EXPECT_EQ(object_proto->prototype, nullptr);
    EXPECT_EQ(g_JSWellKnown.function_prototype->prototype, object_proto);
    EXPECT_EQ(NewObject()->prototype, object_proto);
    const RValue marker(3.0);
    // Placed on the Object prototype and read from a function object, so the lookup must climb two
    // levels to find it.
    JS_DefineValue(object_proto, "marker", &marker, kJSAttrHidden);
    RValue f = Function(Recorder);
    EXPECT_EQ(Get(f.obj, "marker").real, 3) << "functions reach the Object prototype through Function's";
    EXPECT_EQ(Get(f.obj, "length").real, 0);
    const RValue length = Own(f.obj, "length");
    EXPECT_EQ(JS_Attributes(&length), 0u);
    Call(JS_Unimplemented, {});
    EXPECT_EQ(ThrownText(), "ReferenceError: unimplemented function");
}

TEST_F(ScriptCallsTest, BooleanAndErrorPrototypes) {
    QbObjectBase* proto = g_JSWellKnown.boolean_prototype;
    // The Boolean prototype is itself accepted as a Boolean and holds false.
    RValue text = Call(JS_Boolean_toString, {}, proto);
    EXPECT_EQ(Text(text), "false");
    RValue_Free(&text);
    RValue value = Call(JS_Boolean_valueOf, {}, proto);
    EXPECT_EQ(value.Kind(), VALUE_BOOL);
    EXPECT_EQ(value.real, 0);
    // A string converts by whether it is empty, so "x" gives true.
    RValue yes = Call(JS_Boolean_Construct, {Str("x")});
    EXPECT_EQ(Text(Call(JS_Boolean_toString, {}, yes.obj)), "true");
    RValue number;
    RValue_SetUnset(&number);
    const RValue seven(7.0);
    // Wraps 7 as a Number object. Boolean's toString must refuse it and not convert it.
    F_JS_ToObject(&number, &seven);
    Call(JS_Boolean_toString, {}, number.obj);
    EXPECT_EQ(ThrownText(), "TypeError: Boolean.toString : object is not a Boolean");

    // Gathers the toString function objects by address; equal addresses would collapse and leave
    // the set smaller than kJSErrorTypeCount.
    std::set<QbObjectBase*> to_strings;
    for (int32_t i = 0; i < kJSErrorTypeCount; ++i) {
        QbObjectBase* p = g_JSWellKnown.error_prototypes[i];
        RValue name = Get(p, "name"), message = Get(p, "message"), to_string = Get(p, "toString");
        EXPECT_EQ(Text(name), kJSErrorTypeNames[i]);
        EXPECT_EQ(Text(message), "");
        to_strings.insert(to_string.obj);
        // Entry 0 is the base error prototype and inherits from the Object prototype; the others
        // inherit from entry 0.
        EXPECT_EQ(p->prototype, i == 0 ? g_JSWellKnown.object_prototype : g_JSWellKnown.error_prototypes[0]);
        const RValue constructor = Own(p, "constructor");
        EXPECT_EQ(JS_Attributes(&constructor), 0u);
        // The constructor's prototype lives in an internal slot, so the cell is looked up by its
        // key. It must point back to the same prototype, closing the loop between the two.
        const RValue* cell = constructor.obj->slot_map->FindCell(kJSSlotPrototype);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->obj, p);
        EXPECT_EQ(JS_Attributes(cell), kJSAttrHidden);
        RValue_Free(&name);
        RValue_Free(&message);
    }
    EXPECT_EQ(to_strings.size(), size_t(kJSErrorTypeCount)) << "each prototype has a toString of its own";
}

TEST(ScriptBuiltinTable, HasOneRowPerCompilerSupportName) {
    // The number is fixed by hand: adding or removing a table row means changing it here too.
    EXPECT_EQ(JS_BuiltinRowCount(), 26);
}

} // namespace
