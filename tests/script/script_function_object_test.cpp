// The Function prototype (apply, call, bind, toString, the constructor), the
// Object constructor with its static functions and the Object prototype
// members, and the native accessor functions of builtin variables.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/object/code.h"
#include "engine/core/object/script.h"
#include "engine/script/array/array_storage.h"
#include "engine/script/array/native_accessors.h"
#include "engine/script/builtins/compiler_support.h"
#include "engine/script/builtins/property_iterator.h"
#include "engine/script/call/js_call.h"
#include "engine/script/library/core_objects.h"
#include "tests/script/script_test_support.h"
#include "tests/support/value_list.h"

namespace {

using scripttest::ScriptRuntimeTest;

// Exercises functions as objects, the Object constructor with its static functions, and accessor
// pairs around native getters and setters. Most tests fetch a member from one object and call it
// with another as the this object, then inspect the result, the pending exception or what a native
// callback noted down. The callbacks share file-level variables that each call overwrites, so a
// check has to follow directly after the call it is about. A call that throws before reaching the
// callback leaves the earlier values standing.
QbObjectBase* g_self = nullptr;
std::vector<double> g_args;
// The probe that apply, call and bind are aimed at: it notes the this object and the arguments it
// was really given, and returns their count.
void Record(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    g_self = JS_SelfObject(self);
    g_args.clear();
    // Arguments that are not numbers are noted as -1, which keeps their position in the list
    // visible.
    for (int i = 0; i < argc; ++i)
        g_args.push_back(args[i].Kind() == VALUE_REAL ? args[i].real : -1);
    RValue_SetReal(&result, argc);
}

double g_variable = 0;
// Stands in for a builtin variable's getter: g_variable is the storage, and the object the read
// was made on goes into g_self. The setter below writes the same storage but leaves g_self alone.
bool GetVariable(CInstance* self, int32_t, RValue* result) {
    g_self = JS_SelfObject(self);
    RValue_SetReal(result, g_variable);
    return true;
}
bool SetVariable(CInstance*, int32_t, const RValue* value) {
    g_variable = value->real;
    return true;
}

class ScriptFunctionObjectTest : public ScriptRuntimeTest {
  protected:
    static RValue Fn(BuiltinFunction fn, int32_t length) {
        RValue f;
        RValue_SetUnset(&f);
        JS_NewNativeFunction(&f, fn, nullptr, length);
        return f;
    }

    // Calls the member `name` found on holder with self as the this object.
    static RValue Invoke(QbObjectBase* holder, const char* name, QbObjectBase* self, ValueList args) {
        // holder and self are separate so that a prototype's member can run on some other object,
        // as in Function.prototype.apply run on f. If no function is found the expectation fails
        // and the result stays unset, instead of a non-function being called.
        RValue method = Get(holder, name);
        RValue result;
        RValue_SetUnset(&result);
        EXPECT_NE(JS_FunctionOf(&method), nullptr) << name;
        if (JS_FunctionOf(&method) != nullptr) JS_Call(self, &result, method.obj, args.Count(), args.data());
        RValue_Free(&method);
        return result;
    }

    static QbObjectBase* ObjectCtor() { return GlobalBinding("Object"); }

    static RValue List(ValueList values) {
        RValue result;
        RValue_SetUnset(&result);
        JS_NewArrayObject(&result, values.Count(), values.data(), 0);
        return result;
    }

    // Reads the element storage slot by slot rather than through property lookups. An array
    // without storage gives an empty list.
    static std::vector<std::string> Names(const RValue& array) {
        std::vector<std::string> names;
        QbObjectBase* s = JS_ElementStorage(array.obj);
        for (int32_t i = 0; s != nullptr && i < s->slot_count; ++i)
            names.push_back(Text(s->slots[i]));
        return names;
    }

    // Builds a property descriptor object from name and value pairs. Each value is released once
    // it has been defined on the object, so callers pass temporaries and must not use them
    // afterwards.
    static RValue Descriptor(std::vector<std::pair<const char*, RValue>> fields) {
        RValue d = RValue::Object(NewObject());
        for (auto& [name, value] : fields) {
            JS_DefineValue(d.obj, name, &value, kJSAttrAll);
            RValue_Free(&value);
        }
        return d;
    }
};

TEST_F(ScriptFunctionObjectTest, ApplyAndCallResolveThis) {
    RValue f = Fn(Record, 0);
    QbObjectBase* fp = g_JSWellKnown.function_prototype;
    // A null this argument is replaced by the global object, and the array's elements become
    // separate arguments.
    RValue r = Invoke(fp, "apply", f.obj, {RValue::Null(), List({RValue(1.0), RValue(2.0)})});
    EXPECT_EQ(g_self, g_GlobalObject);
    EXPECT_EQ(g_args, (std::vector<double>{1, 2}));
    // A primitive this argument is wrapped, so 5 arrives as a Number object. Leaving out the
    // argument list means no arguments.
    Invoke(fp, "apply", f.obj, {RValue(5.0)});
    ASSERT_NE(g_self, nullptr);
    EXPECT_TRUE(JS_ClassIs(g_self, "Number"));
    EXPECT_TRUE(g_args.empty());

    // Any object with a "length" serves as the argument list.
    QbObjectBase* o = NewObject();
    QbObjectBase* like = NewObject();
    const RValue two(2.0), seven(7.0), eight(8.0);
    JS_DefineValue(like, "length", &two, kJSAttrAll);
    JS_DefineValue(like, "0", &seven, kJSAttrAll);
    JS_DefineValue(like, "1", &eight, kJSAttrAll);
    Invoke(fp, "apply", f.obj, {RValue::Object(o), RValue::Object(like)});
    EXPECT_EQ(g_self, o);
    EXPECT_EQ(g_args, (std::vector<double>{7, 8}));
    Invoke(fp, "apply", f.obj, {RValue::Object(o), RValue::Object(NewObject())});
    EXPECT_TRUE(g_args.empty()) << "no length: no arguments";

    // A second argument that is present but not an object throws, unlike one that is left out.
    Invoke(fp, "apply", f.obj, {RValue::Object(o), RValue(7.0)});
    EXPECT_EQ(ThrownText(), "TypeError: Second argument to Function.prototype.apply is not an object");
    const RValue negative(-1.0);
    // Reuses the array-like object from above with its length overwritten by -1; its elements 0
    // and 1 are still there, so the length alone causes the refusal.
    JS_Put(like, &negative, "length", false);
    Invoke(fp, "apply", f.obj, {RValue::Object(o), RValue::Object(like)});
    EXPECT_EQ(ThrownText(), "RangeError: NoMessage") << "an argument list that cannot be made is refused";
    Invoke(fp, "call", o, {});
    EXPECT_EQ(ThrownText(), "TypeError: Using Function.prototype.call on a non-callable object");

    // The first argument becomes this and only the rest is passed on, so the probe sees just the
    // 3.
    r = Invoke(fp, "call", f.obj, {RValue::Object(o), RValue(3.0)});
    EXPECT_EQ(g_self, o);
    EXPECT_EQ(g_args, (std::vector<double>{3}));
    Invoke(fp, "call", f.obj, {});
    EXPECT_EQ(g_self, g_GlobalObject);
    EXPECT_TRUE(g_args.empty());
}

TEST_F(ScriptFunctionObjectTest, BindLengthSelfAndThrowers) {
    RValue f = Fn(Record, 3);
    QbObjectBase* fp = g_JSWellKnown.function_prototype;
    QbObjectBase* o = NewObject();
    // One of the three declared parameters is bound, so the new length is 3 - 1 = 2. The bound
    // value itself is kept in an array under the internal name read below.
    RValue bound = Invoke(fp, "bind", f.obj, {RValue::Object(o), RValue(1.0)});
    ASSERT_NE(JS_FunctionOf(&bound), nullptr);
    EXPECT_EQ(Get(bound.obj, "length").real, 2);
    EXPECT_TRUE(JS_ClassIs(bound.obj, "Function"));
    EXPECT_EQ(bound.obj->prototype, fp);
    RValue bound_args = Get(bound.obj, "[[BoundArgs]]");
    EXPECT_EQ(Get(bound_args.obj, "length").real, 1);
    EXPECT_EQ(Get(bound_args.obj, "0").real, 1);
    RValue result;
    RValue_SetUnset(&result);
    QbObjectBase* other = NewObject();
    // A different this object is passed on purpose: the probe must still report o, the one given
    // to bind.
    JS_Call(other, &result, bound.obj, 0, nullptr);
    EXPECT_EQ(g_self, o) << "JS_Call applies the bound self";
    // Four bound arguments against a declared length of 3 would give -1; the length stops at 0.
    RValue wide =
        Invoke(fp, "bind", f.obj, {RValue::Object(o), RValue(1.0), RValue(2.0), RValue(3.0), RValue(4.0)});
    EXPECT_EQ(Get(wide.obj, "length").real, 0);

    // Merely reading caller or arguments of a bound function throws, without any call.
    Get(bound.obj, "caller");
    EXPECT_EQ(ThrownText(), "TypeError: NoMessage");
    // Both reads raise the same text, so the first exception is cleared; otherwise the second
    // check could pass on what the first one left behind.
    g_JSException.pending = false;
    RValue_SetUndefined(&g_JSException.value);
    Get(bound.obj, "arguments");
    EXPECT_EQ(ThrownText(), "TypeError: NoMessage");
}

TEST_F(ScriptFunctionObjectTest, ToStringAndTheConstructor) {
    QbObjectBase* fp = g_JSWellKnown.function_prototype;
    // The prototype carries its own bracketed class name, which sets it apart from the plain
    // "Function" of the functions that inherit from it.
    EXPECT_TRUE(JS_ClassIs(fp, "[[Function]]"));
    EXPECT_EQ(fp->prototype, g_JSWellKnown.object_prototype);
    RValue f = Fn(Record, 0);
    CScript script;
    script.name = "scr_player_move";
    // toString takes the name from the attached script. The script is a local of this test, so the
    // pointer is only lent to the function and is taken away again below.
    static_cast<CScriptRef*>(f.obj)->script = &script;
    EXPECT_EQ(Text(Invoke(fp, "toString", f.obj, {})), "function scr_player_move() {}");
    static_cast<CScriptRef*>(f.obj)->script = nullptr;
    // With no script to name it, the text falls back to a hexadecimal number that varies between
    // runs, so only the beginning is compared. rfind with position 0 matches at the start or not
    // at all.
    EXPECT_EQ(Text(Invoke(fp, "toString", f.obj, {})).rfind("function 0x", 0), 0u);
    // The prototype is not accepted as a function by its own toString.
    Invoke(fp, "toString", fp, {});
    EXPECT_EQ(ThrownText(), "TypeError: NoMessage");

    QbObjectBase* constructor = GlobalBinding("Function");
    ASSERT_NE(constructor, nullptr);
    EXPECT_EQ(Get(fp, "constructor").obj, constructor);
    RValue made;
    RValue_SetUnset(&made);
    // The result starts out unset, so finding undefined afterwards shows that the call did write
    // it.
    JS_Call(g_GlobalObject, &made, constructor, 0, nullptr);
    EXPECT_EQ(made.Kind(), VALUE_UNDEFINED) << "the constructor makes no function";
}

TEST_F(ScriptFunctionObjectTest, ObjectPrototypeChainAndLengths) {
    QbObjectBase* op = g_JSWellKnown.object_prototype;
    EXPECT_EQ(op->prototype, nullptr);
    EXPECT_TRUE(JS_ClassIs(op, "[[Object]]"));
    EXPECT_EQ(Get(op, "constructor").obj, ObjectCtor());
    EXPECT_EQ(Get(ObjectCtor(), "length").real, 1);
    // The two kinds of member differ: this prototype member reports length 0, while the static
    // defineProperty reports its 3 parameters.
    EXPECT_EQ(Get(Get(op, "hasOwnProperty").obj, "length").real, 0);
    EXPECT_EQ(Get(Get(ObjectCtor(), "defineProperty").obj, "length").real, 3);
    // The iterator is limited to enumerable properties, so a first step that fails means that
    // neither object has one.
    for (QbObjectBase* o : {op, ObjectCtor()}) {
        JSPropertyIterator it(o, kJSAttrEnumerable);
        RValue name;
        RValue_SetUnset(&name);
        EXPECT_FALSE(JS_PropertyIteratorNext(&it, &name)) << "members are not enumerable";
    }

    QbObjectBase* plain = NewObject();
    EXPECT_EQ(Text(Invoke(op, "toString", plain, {})), "[object Object]");
    RValue array = List({});
    EXPECT_EQ(Text(Invoke(op, "toString", array.obj, {})), "[object Array]");
    // A primitive argument has no prototype chain to search and gives 0 without throwing.
    EXPECT_EQ(Invoke(op, "isPrototypeOf", op, {RValue(5.0)}).real, 0);
    EXPECT_EQ(Invoke(op, "isPrototypeOf", op, {RValue::Object(plain)}).real, 1);
    const RValue one(1.0);
    // Two properties with the same value, one with every attribute and one with none, so the
    // checks below differ by attribute alone.
    JS_DefineValue(plain, "a", &one, kJSAttrAll);
    JS_DefineValue(plain, "b", &one, 0);
    RValue enumerable = Invoke(op, "propertyIsEnumerable", plain, {Str("a")});
    // The answer comes as a real 1 or 0, not as a bool, and the other yes-or-no members are
    // compared through real as well.
    EXPECT_EQ(enumerable.Kind(), VALUE_REAL);
    EXPECT_EQ(enumerable.real, 1);
    EXPECT_EQ(Invoke(op, "propertyIsEnumerable", plain, {Str("b")}).real, 0);
    EXPECT_EQ(Invoke(op, "hasOwnProperty", plain, {Str("b")}).real, 1);
    // toString is reachable through the prototype but is not the object's own, so the answer is 0.
    EXPECT_EQ(Invoke(op, "hasOwnProperty", plain, {Str("toString")}).real, 0);
    EXPECT_EQ(Invoke(op, "valueOf", plain, {}).obj, plain);

    // The static functions work on their argument, so a null this object is enough. b is not
    // enumerable and is left out here, while getOwnPropertyNames lists it.
    EXPECT_EQ(Names(Invoke(ObjectCtor(), "keys", nullptr, {RValue::Object(plain)})),
              (std::vector<std::string>{"a"}));
    // Own names come in slot-map order, which depends on the slot ids the
    // names drew.
    std::vector<std::string> own =
        Names(Invoke(ObjectCtor(), "getOwnPropertyNames", nullptr, {RValue::Object(plain)}));
    // Sorting makes the comparison independent of the slot order.
    std::sort(own.begin(), own.end());
    EXPECT_EQ(own, (std::vector<std::string>{"a", "b"}));
    RValue list = List({RValue(4.0), RValue(5.0)});
    // An array's keys are its indexes as text, and its length is not among them.
    EXPECT_EQ(Names(Invoke(ObjectCtor(), "keys", nullptr, {list})), (std::vector<std::string>{"0", "1"}));
    Invoke(ObjectCtor(), "keys", nullptr, {RValue(1.0)});
    EXPECT_EQ(ThrownText(), "TypeError: NoMessage");
}

TEST_F(ScriptFunctionObjectTest, CreateDefineFreezeAndSeal) {
    QbObjectBase* ctor = ObjectCtor();
    QbObjectBase* p = NewObject();
    // An object whose property names are the names to define and whose values are their
    // descriptors, the form that both create and defineProperties take.
    RValue descriptors = RValue::Object(NewObject());
    RValue d = Descriptor({{"value", RValue(3.0)}, {"enumerable", RValue::Bool(true)}});
    JS_DefineValue(descriptors.obj, "x", &d, kJSAttrAll);
    RValue made = Invoke(ctor, "create", nullptr, {RValue::Object(p), descriptors});
    ASSERT_EQ(made.Kind(), VALUE_OBJECT);
    EXPECT_EQ(made.obj->prototype, p);
    EXPECT_EQ(Get(made.obj, "x").real, 3);
    // The property lands on the new object and not on the prototype it was given.
    EXPECT_EQ(Get(p, "x").Kind(), VALUE_UNSET);
    RValue orphan = Invoke(ctor, "create", nullptr, {RValue::Null()});
    RValue proto = Invoke(ctor, "getPrototypeOf", nullptr, {orphan});
    // A missing prototype is reported as an object value holding a null pointer, so callers must
    // test obj and not just the kind.
    EXPECT_EQ(proto.Kind(), VALUE_OBJECT);
    EXPECT_EQ(proto.obj, nullptr);

    // One malformed descriptor: nothing is defined.
    QbObjectBase* target = NewObject();
    RValue mixed = RValue::Object(NewObject());
    RValue good = Descriptor({{"value", RValue(1.0)}});
    // value belongs to a data property and get to an accessor, so the two cannot stand together;
    // here get is not even a function.
    RValue bad = Descriptor({{"value", RValue(1.0)}, {"get", RValue(2.0)}});
    JS_DefineValue(mixed.obj, "good", &good, kJSAttrAll);
    JS_DefineValue(mixed.obj, "bad", &bad, kJSAttrAll);
    Invoke(ctor, "defineProperties", nullptr, {RValue::Object(target), mixed});
    EXPECT_EQ(ThrownText(), "TypeError: NoMessage");
    // The valid entry must be absent whichever of the two is visited first, which takes a check of
    // all descriptors before the first definition.
    EXPECT_EQ(Get(target, "good").Kind(), VALUE_UNSET);
    // Clears the expected exception so that the following calls do not run with it pending.
    g_JSException.pending = false;

    // The valid descriptor is used again by itself. It names only a value, so attributes it does
    // not mention default to off, as writable shows below.
    RValue defined = Invoke(ctor, "defineProperty", nullptr, {RValue::Object(target), Str("k"), good});
    EXPECT_EQ(defined.obj, target);
    RValue description =
        Invoke(ctor, "getOwnPropertyDescriptor", nullptr, {RValue::Object(target), Str("k")});
    EXPECT_EQ(Get(description.obj, "value").real, 1);
    EXPECT_EQ(Get(description.obj, "writable").real, 0);

    RValue empty = RValue::Object(NewObject());
    // An object without properties has nothing left to freeze, so being extensible is all that
    // keeps it from counting as frozen. Once preventExtensions has run, isFrozen gives 1 although
    // freeze was never called.
    EXPECT_EQ(Invoke(ctor, "isFrozen", nullptr, {empty}).real, 0);
    Invoke(ctor, "preventExtensions", nullptr, {empty});
    EXPECT_EQ(Invoke(ctor, "isFrozen", nullptr, {empty}).real, 1);
    EXPECT_EQ(Invoke(ctor, "isExtensible", nullptr, {empty}).real, 0);

    QbObjectBase* o = NewObject();
    const RValue one(1.0);
    JS_DefineValue(o, "a", &one, kJSAttrAll);
    EXPECT_EQ(Invoke(ctor, "freeze", nullptr, {RValue::Object(o)}).obj, o);
    RValue a = Own(o, "a");
    // Freezing strips both attributes from the existing property and also closes the object to new
    // ones.
    EXPECT_EQ(a.flags & (kJSAttrWritable | kJSAttrConfigurable), 0u);
    EXPECT_FALSE(o->IsExtensible());
    EXPECT_EQ(Invoke(ctor, "isFrozen", nullptr, {RValue::Object(o)}).real, 1);
    const RValue two(2.0);
    // The write to the frozen property is dropped and the old value 1 remains.
    JS_Put(o, &two, "a", false);
    EXPECT_EQ(Get(o, "a").real, 1);

    // Frozen array elements refuse writes as well.
    RValue list = List({RValue(1.0)});
    Invoke(ctor, "freeze", nullptr, {list});
    JS_Put(list.obj, &two, "0", false);
    EXPECT_EQ(Get(list.obj, "0").real, 1);
    EXPECT_EQ(Invoke(ctor, "isFrozen", nullptr, {list}).real, 1);
    QbObjectBase* s = NewObject();
    JS_DefineValue(s, "a", &one, kJSAttrAll);
    // Sealing leaves a writable, so the object counts as sealed but not as frozen.
    Invoke(ctor, "seal", nullptr, {RValue::Object(s)});
    EXPECT_EQ(Invoke(ctor, "isSealed", nullptr, {RValue::Object(s)}).real, 1);
    EXPECT_EQ(Invoke(ctor, "isFrozen", nullptr, {RValue::Object(s)}).real, 0);
}

TEST_F(ScriptFunctionObjectTest, ObjectCalledAndConstructed) {
    QbObjectBase* ctor = ObjectCtor();
    RValue result;
    RValue_SetUnset(&result);
    // Called as a plain function without arguments or this object, Object still makes a fresh
    // object.
    JS_Call(nullptr, &result, ctor, 0, nullptr);
    ASSERT_EQ(result.Kind(), VALUE_OBJECT);
    EXPECT_TRUE(JS_ClassIs(result.obj, "Object"));
    EXPECT_EQ(result.obj->prototype, g_JSWellKnown.object_prototype);
    RValue five(5.0);
    auto* function = static_cast<CScriptRef*>(ctor);
    // Constructing with a primitive wraps it, so 5 becomes a Number object; constructing with an
    // object, as below, hands back that same object and no copy.
    function->construct(result, JS_AsSelf(ctor), nullptr, 1, &five);
    EXPECT_TRUE(JS_ClassIs(result.obj, "Number"));
    QbObjectBase* o = NewObject();
    RValue given = RValue::Object(o);
    function->construct(result, JS_AsSelf(ctor), nullptr, 1, &given);
    EXPECT_EQ(result.obj, o);
}

TEST_F(ScriptFunctionObjectTest, BuiltinVariableAccessors) {
    // An accessor pair keeps the getter in cell 0 and the setter in cell 1.
    QbObjectBase* pair = JS_MakeBuiltinVariableAccessor(GetVariable, nullptr);
    EXPECT_EQ(pair->object_kind, kObjectKindAccessor);
    EXPECT_EQ(pair->slots[0].Kind(), VALUE_ACCESSOR);
    EXPECT_EQ(pair->slots[1].Kind(), VALUE_UNSET) << "no setter: cell 1 stays unset";
    QbObjectBase* getter = pair->slots[0].obj;
    // The lengths follow the parameters a script would pass: none for a getter and one, the new
    // value, for a setter.
    EXPECT_EQ(Get(getter, "length").real, 0);
    EXPECT_EQ(Own(getter, "[[Call_Cpp_Builtin]]").Kind(), VALUE_PTR);

    QbObjectBase* instance = NewObject();
    QbObjectBase* both = JS_MakeBuiltinVariableAccessor(GetVariable, SetVariable);
    EXPECT_EQ(Get(both->slots[1].obj, "length").real, 1);
    // Once the pair is stored as a property's value, reading the property runs the getter and
    // writing it runs the setter, instead of the pair itself being returned or replaced.
    const RValue held = RValue::Object(both);
    JS_DefineValue(instance, "score", &held, kJSAttrEnumerable);
    g_variable = 12;
    EXPECT_EQ(Get(instance, "score").real, 12);
    EXPECT_EQ(g_self, instance) << "the getter runs on the object it was read on";
    const RValue forty(40.0);
    // The write goes to g_variable through the setter, so 12 becomes 40 while the pair stays in
    // place.
    JS_Put(instance, &forty, "score", false);
    EXPECT_EQ(g_variable, 40);

    RValue made;
    RValue_SetUnset(&made);
    // Constructing with a getter does not run it as a constructor; an ordinary empty-handed Object
    // comes back.
    static_cast<CScriptRef*>(getter)->construct(made, JS_AsSelf(getter), nullptr, 0, nullptr);
    ASSERT_EQ(made.Kind(), VALUE_OBJECT);
    EXPECT_TRUE(JS_ClassIs(made.obj, "Object"));
    EXPECT_EQ(made.obj->prototype, g_JSWellKnown.object_prototype);
    // The object model makes its pairs through this hook, so it has to point at the function
    // tested here.
    EXPECT_EQ(g_ObjectModelHooks.make_accessor, JS_MakeBuiltinVariableAccessor);
}

} // namespace
