// Script objects: the definition rules of own properties, deletion, [[Put]]
// through prototypes, and property-descriptor objects.
#include "engine/script/builtins/compiler_support.h"
#include "engine/script/call/js_call.h"
#include "tests/script/script_test_support.h"

namespace {

using scripttest::Errors;
using scripttest::ScriptRuntimeTest;

// Checks the property functions directly on objects made by the fixture, with no game or bytecode.
// A property's attributes travel in the flags of the value itself, so the tests set flags to
// define a property and read them back to see what was kept. JS_DefineOwnProperty answers 1 when
// it accepts; a refusal gives 0, or 2 when its last argument is true. Own looks at the object
// alone and gives an unset value for a missing property, which keeps it apart from one that holds
// undefined.
uint32_t AttributesOf(const RValue& v) {
    return JS_Attributes(&v);
}

class ScriptObjectsTest : public ScriptRuntimeTest {
  protected:
    // A value ready to be passed as a descriptor. Attributes of 0 make a property that is neither
    // writable, enumerable nor configurable.
    static RValue Data(double value, uint32_t attributes) {
        RValue d(value);
        d.flags = attributes;
        return d;
    }
};

TEST_F(ScriptObjectsTest, AnOwnUndefinedHidesTheInheritedValueButCountsAsAbsentWhenDefining) {
    QbObjectBase* proto = NewObject();
    QbObjectBase* o = NewObject();
    JS_SetPrototype(o, proto);
    const RValue five = Data(5, kJSAttrAll);
    JS_DefineValue(proto, "x", &five, kJSAttrAll);
    RValue undefined;
    JS_DefineOwnProperty(o, "x", &undefined, false); // attributes 0: fixed, if it were a value
    RValue found;
    JS_GetProperty(o, &found, "x");
    EXPECT_EQ(found.Kind(), VALUE_UNDEFINED) << "the own undefined hides the prototype's 5";

    const RValue seven = Data(7, kJSAttrEnumerable);
    // Had the own undefined counted as a value, its attributes of 0 would have made this
    // definition a refused change.
    EXPECT_EQ(JS_DefineOwnProperty(o, "x", &seven, false), 1) << "absent: the new attributes replace the old";
    EXPECT_EQ(Own(o, "x").real, 7);
    EXPECT_EQ(AttributesOf(Own(o, "x")), kJSAttrEnumerable);

    QbObjectBase* sealed = NewObject();
    JS_DefineOwnProperty(sealed, "y", &undefined, false);
    // Cleared only after "y" is there. Since the undefined counts as absent, defining "y" again
    // would add a property, which an object that is not extensible refuses.
    sealed->flags &= ~kObjectFlagExtensible;
    EXPECT_EQ(JS_DefineOwnProperty(sealed, "y", &seven, false), 0);
    EXPECT_EQ(JS_DefineOwnProperty(sealed, "y", &seven, true), 2);
    EXPECT_EQ(Own(sealed, "y").Kind(), VALUE_UNDEFINED);
}

// The refused definitions each differ from the stored 3 with attributes 0 in one respect: the
// value, the writable bit or the configurable bit.
TEST_F(ScriptObjectsTest, RedefiningAFixedPropertyAcceptsOnlyTheSameValueAndAttributes) {
    QbObjectBase* o = NewObject();
    const RValue fixed = Data(3, 0);
    ASSERT_EQ(JS_DefineOwnProperty(o, "k", &fixed, false), 1);
    // Repeating the definition changes nothing and is accepted, even though the property is fixed.
    EXPECT_EQ(JS_DefineOwnProperty(o, "k", &fixed, false), 1);
    const RValue other = Data(4, 0);
    EXPECT_EQ(JS_DefineOwnProperty(o, "k", &other, true), 2);
    const RValue writable = Data(3, kJSAttrWritable);
    EXPECT_EQ(JS_DefineOwnProperty(o, "k", &writable, false), 0) << "not writable cannot become writable";
    const RValue configurable = Data(3, kJSAttrConfigurable);
    EXPECT_EQ(JS_DefineOwnProperty(o, "k", &configurable, false), 0);
    // None of the refused definitions left a trace.
    EXPECT_EQ(Own(o, "k").real, 3);

    // Fixed but writable: a cleared enumerable bit is no attribute given.
    const RValue open = Data(1, kJSAttrEnumerable | kJSAttrWritable);
    JS_DefineOwnProperty(o, "w", &open, false);
    const RValue hidden = Data(2, kJSAttrWritable);
    // Not configurable, but writable, so the value may still go from 1 to 2.
    EXPECT_EQ(JS_DefineOwnProperty(o, "w", &hidden, false), 1);
    EXPECT_EQ(Own(o, "w").real, 2);
    EXPECT_EQ(AttributesOf(Own(o, "w")), kJSAttrWritable) << "no longer enumerable";
}

// The attributes left are those set both in the old property and in the descriptor: configurable
// and writable against enumerable and configurable leaves configurable.
TEST_F(ScriptObjectsTest, ADataPropertyTurnedAccessorKeepsOnlyTheSharedAttributes) {
    QbObjectBase* o = NewObject();
    const RValue data = Data(1, kJSAttrConfigurable | kJSAttrWritable);
    JS_DefineOwnProperty(o, "p", &data, false);
    RValue accessor = RValue::Object(JS_NewAccessorPair());
    accessor.flags = kJSAttrEnumerable | kJSAttrConfigurable;
    EXPECT_EQ(JS_DefineOwnProperty(o, "p", &accessor, false), 1);
    const RValue now = Own(o, "p");
    EXPECT_TRUE(JS_IsAccessorDescriptor(&now));
    EXPECT_EQ(JS_Attributes(&now), kJSAttrConfigurable) << "enumerable only in the descriptor";
}

TEST_F(ScriptObjectsTest, DeletingArrayElementsAndNames) {
    RValue array;
    RValue_SetUnset(&array);
    RValue values[3] = {RValue(1.0), RValue(2.0), RValue(3.0)};
    JS_NewArrayObject(&array, 3, values, 8);
    RValue answer;
    // Index 2 is the last of the three elements. Deleting it answers true, and the element then
    // reads as undefined.
    JS_CallDeleteProperty(array.obj, &answer, "2", false);
    EXPECT_EQ(answer.Kind(), VALUE_BOOL);
    EXPECT_EQ(answer.real, 1);
    const RValue key(2.0);
    RValue element;
    RValue_SetUnset(&element);
    JS_ArrayGet(array.obj, &key, &element);
    EXPECT_EQ(element.Kind(), VALUE_UNDEFINED);
    // A missing element and a missing name answer differently: index 7, past the end, gives false,
    // while a name the array does not have gives true.
    JS_CallDeleteProperty(array.obj, &answer, "7", false);
    EXPECT_EQ(answer.real, 0);
    JS_CallDeleteProperty(array.obj, &answer, "never_used_name", false);
    EXPECT_EQ(answer.real, 1);

    QbObjectBase* o = NewObject();
    const RValue fixed = Data(1, 0);
    JS_DefineOwnProperty(o, "fixed", &fixed, false);
    // With the last argument false a refusal shows only in the answer; with true, below, it throws
    // a TypeError as well.
    JS_CallDeleteProperty(o, &answer, "fixed", false);
    EXPECT_EQ(answer.real, 0);
    EXPECT_TRUE(Errors().empty()) << "refused quietly without strict";
    JS_CallDeleteProperty(o, &answer, "fixed", true);
    EXPECT_EQ(ThrownText(),
              "TypeError: Trying to delete a non-configurable variable in a strict mode script.");
    const RValue loose = Data(1, kJSAttrConfigurable);
    JS_DefineOwnProperty(o, "loose", &loose, false);
    JS_CallDeleteProperty(o, &answer, "loose", false);
    EXPECT_EQ(answer.real, 1);
    // Unset rather than undefined: the property itself is gone.
    EXPECT_EQ(Own(o, "loose").Kind(), VALUE_UNSET);
}

// A native setter that records its this object and value.
QbObjectBase* g_setterSelf = nullptr;
double g_setterValue = 0;
// The this object arrives as a CInstance pointer and is turned back into the script object, so a
// test can compare it with the object it put to. A call without arguments records -1, which cannot
// pass for the 9 the test puts.
void RecordingSetter(RValue&, CInstance* self, CInstance*, int argc, RValue* args) {
    g_setterSelf = JS_SelfObject(self);
    g_setterValue = argc >= 1 ? args[0].real : -1;
}

TEST_F(ScriptObjectsTest, PutThroughThePrototypeChain) {
    QbObjectBase* proto = NewObject();
    QbObjectBase* o = NewObject();
    JS_SetPrototype(o, proto);
    // Writable, so a put on o is allowed to shadow it.
    const RValue inherited = Data(1, kJSAttrWritable);
    JS_DefineOwnProperty(proto, "d", &inherited, false);
    const RValue nine(9.0);
    JS_Put(o, &nine, "d", true);
    EXPECT_EQ(Own(o, "d").real, 9);
    // The new property does not take over the prototype's attributes, which were writable only; it
    // gets all of them. The prototype keeps its 1.
    EXPECT_EQ(AttributesOf(Own(o, "d")), kJSAttrAll) << "a new own property";
    EXPECT_EQ(Own(proto, "d").real, 1);

    RValue setter;
    RValue_SetUnset(&setter);
    JS_NewNativeFunction(&setter, RecordingSetter, nullptr, 1);
    RValue pair = RValue::Object(JS_NewAccessorPair());
    // Slot 1 of an accessor pair is the setter and slot 0 the getter. The cell needs both the
    // function and the accessor kind; the getter is left as JS_NewAccessorPair made it.
    RValue& cell = pair.obj->slots[1];
    cell.obj = setter.obj;
    cell.kind = VALUE_ACCESSOR;
    pair.flags = kJSAttrConfigurable;
    JS_DefineOwnProperty(proto, "a", &pair, false);
    // Cleared so that a match below can only come from this put.
    g_setterSelf = nullptr;
    JS_Put(o, &nine, "a", true);
    // The setter runs with the object that was put to as this, not with the prototype that holds
    // the accessor.
    EXPECT_EQ(g_setterSelf, o);
    EXPECT_EQ(g_setterValue, 9);
    EXPECT_EQ(Own(o, "a").Kind(), VALUE_UNSET) << "only the setter ran";

    const RValue fixed = Data(1, 0);
    JS_DefineOwnProperty(o, "ro", &fixed, false);
    // The put to a read-only property is dropped quietly here. The same put with true as the last
    // argument throws.
    JS_Put(o, &nine, "ro", false);
    EXPECT_EQ(Own(o, "ro").real, 1);
    JS_Put(o, &nine, "ro", true);
    EXPECT_EQ(ThrownText(), "TypeError: NoMessage");
}

TEST_F(ScriptObjectsTest, PropertyDescriptorObjects) {
    QbObjectBase* both = NewObject();
    const RValue one(1.0);
    const RValue undefined;
    JS_DefineValue(both, "value", &one, kJSAttrAll);
    JS_DefineValue(both, "get", &undefined, kJSAttrAll);
    RValue desc;
    RValue_SetUnset(&desc);
    const RValue both_value = RValue::Object(both);
    // Here 1 means the descriptor was refused and 0, below, that it was converted. Having "get" at
    // all is what clashes with "value"; that it holds undefined makes no difference.
    EXPECT_EQ(JS_ToPropertyDescriptor(&desc, &both_value), 1) << "value and get together";

    QbObjectBase* getter_only = NewObject();
    JS_DefineValue(getter_only, "get", &undefined, kJSAttrAll);
    const RValue true_value = RValue::Bool(true);
    JS_DefineValue(getter_only, "enumerable", &true_value, kJSAttrAll);
    const RValue getter_value = RValue::Object(getter_only);
    ASSERT_EQ(JS_ToPropertyDescriptor(&desc, &getter_value), 0);
    // "get" alone is enough to make an accessor descriptor, although its value is undefined.
    ASSERT_TRUE(JS_IsAccessorDescriptor(&desc));
    EXPECT_FALSE(JS_IsCallable(&desc.obj->slots[0])) << "a getter cell without a function";
    // "configurable" was not given and counts as false.
    EXPECT_EQ(JS_Attributes(&desc), kJSAttrEnumerable);

    RValue source = Str("n");
    source.flags = kJSAttrWritable;
    RValue described;
    RValue_SetUnset(&described);
    // The opposite direction: the value and the bits in its flags become members of a new object.
    // Only writable is set in the source, so enumerable comes back as false, and configurable is
    // still present as a bool.
    JS_FromPropertyDescriptor(&described, &source);
    ASSERT_EQ(described.Kind(), VALUE_OBJECT);
    RValue value = Get(described.obj, "value");
    EXPECT_EQ(Text(value), "n");
    EXPECT_EQ(Get(described.obj, "writable").real, 1);
    EXPECT_EQ(Get(described.obj, "enumerable").real, 0);
    EXPECT_EQ(Get(described.obj, "configurable").Kind(), VALUE_BOOL);
    RValue_Free(&value);
    RValue_Free(&source);
}

TEST_F(ScriptObjectsTest, CallableAndPrimitiveKinds) {
    RValue function;
    RValue_SetUnset(&function);
    JS_NewNativeFunction(&function, RecordingSetter, nullptr, 0);
    EXPECT_TRUE(JS_IsCallable(&function));
    const RValue plain = RValue::Object(NewObject());
    EXPECT_FALSE(JS_IsCallable(&plain));
    // An object value with a null pointer is answered with false.
    const RValue empty = RValue::Object(nullptr);
    EXPECT_FALSE(JS_IsCallable(&empty));
    const RValue big = RValue::Int64(3);
    EXPECT_TRUE(JS_IsPrimitive(&big));
    EXPECT_FALSE(JS_IsPrimitive(&plain));
    // No error so far, so the single one expected below comes from the kind set by hand.
    EXPECT_TRUE(Errors().empty());
    RValue array;
    RValue_SetUnset(&array);
    // A kind JS_IsCallable does not handle: it answers false and also reports an error, unlike for
    // the plain and null objects above.
    array.kind = VALUE_PTR;
    EXPECT_FALSE(JS_IsCallable(&array));
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0], "unhandled type for JS_IsCallable 3");
}

} // namespace
