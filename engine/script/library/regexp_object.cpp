/*
 * Gives scripts the RegExp object on top of PCRE2. Construction parses the flags, compiles the
 * source text and stores the compiled code in the object, with source and flags as ordinary
 * properties beside it. Matching uses the stored code and takes its start position from lastIndex
 * when the global property is true, while the textual form and copies are built from the
 * properties. The set-up function has to run before the first construction, because new objects
 * are linked to the prototype it stores.
 */
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/object/object_base.h"
#include "engine/core/value/owned_value.h"
#include "engine/core/value/value_convert.h"
#include "engine/script/builtins/compiler_support.h"
#include "engine/script/call/js_call.h"
#include "engine/script/convert/js_convert.h"
#include "engine/script/exception/js_exception.h"
#include "engine/script/library/js_library.h"
#include "engine/script/library/standard_objects.h"
#include "engine/script/object/js_object.h"
#include "engine/script/regexp/regexp_match.h"

namespace {

// Both sizes count ints, not captures. Exec reads its offsets back, ov[0] being the start of the
// match; Test looks at the return code alone.
constexpr int32_t kExecVector = 100;
constexpr int32_t kTestVector = 30;

bool IsUndefined(const RValue* v) {
    return v->Kind() == VALUE_UNDEFINED;
}

// A property read with [[Get]] as a bool, or as a 32-bit integer.
bool GetBool(QbObjectBase* object, const char* name) {
    RValue v;
    RValue_SetUnset(&v);
    JS_Get(object, &v, name);
    const bool truth = JS_ToBoolean(&v);
    RValue_Free(&v);
    return truth;
}

int32_t GetInt32(QbObjectBase* object, const char* name) {
    RValue v, n;
    RValue_SetUnset(&v);
    RValue_SetUnset(&n);
    JS_Get(object, &v, name);
    // Stays 0 when the conversion fails, so an unusable lastIndex starts a search at the
    // beginning.
    int32_t number = 0;
    if (F_JS_ToInt32(&n, &v) == 0)
        number = n.Kind() == VALUE_INT32 ? n.v32 : static_cast<int32_t>(RValue_GetReal(&n));
    RValue_Free(&v);
    RValue_Free(&n);
    return number;
}

// ToString of a value into *text: 0 done; 1 failed (message thrown); 2 an
// exception is pending.
int32_t TextOf(const RValue* value, std::string* text, const char* message) {
    RValue s;
    RValue_SetUnset(&s);
    const int32_t status = F_JS_ToString(&s, value);
    if (status == 0) {
        const char* t = RValue_GetRefString(&s);
        *text = t ? t : "";
    } else if (status == 1) {
        JS_ThrowTypeError(message);
    }
    RValue_Free(&s);
    return status;
}

// The this object when it is a RegExp, else the TypeError "NoMessage".
QbObjectBase* ThisRegExp(CInstance* self) {
    QbObjectBase* object = JS_SelfObject(self);
    if (JS_ClassIs(object, "RegExp")) return object;
    JS_ThrowTypeError("NoMessage");
    return nullptr;
}

constexpr const char* kSubjectMessage = "Could not convert pattern argument to a string in new RegExp";

void Exec(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    QbObjectBase* re = ThisRegExp(self);
    if (re == nullptr) return;
    std::string subject;
    const RValue undefined;
    if (TextOf(argc >= 1 ? &args[0] : &undefined, &subject, kSubjectMessage) != 0) return;
    // lastIndex is read and converted on each call but used only for a global pattern. With
    // lastIndex 2 the search starts at 2 if global is true and at 0 otherwise.
    const int32_t last_index = GetInt32(re, "lastIndex");
    const int32_t start = GetBool(re, "global") ? last_index : 0;
    int32_t ov[kExecVector];
    int32_t count = 0;
    // Lengths and positions count bytes of the converted text, not characters.
    const int32_t length = static_cast<int32_t>(subject.size());
    // A negative return means there is no match to report, and the script gets null instead of an
    // array.
    if (JS_RegExpExecAt(re, subject.c_str(), length, ov, kExecVector, &count, start) < 0) {
        RValue_SetUndefined(&result);
        result = RValue::Null();
        return;
    }
    const int32_t groups = JS_RegExpGroupCount(static_cast<const pcre2_code*>(re->pattern));
    const JSRegExpMatch match = JS_RegExpMakeMatch(subject.c_str(), ov, count, groups);
    // Element 0 is the whole match and elements 1 to groups are the captures, so a pattern with
    // two groups gives three elements. A capture without text keeps its default value and is not
    // turned into an empty string. The indexing below relies on match.captures holding groups + 1
    // entries.
    std::vector<OwnedValue> elements(static_cast<size_t>(groups) + 1);
    for (int32_t k = 0; k <= groups; ++k) {
        const JSRegExpCapture& c = match.captures[static_cast<size_t>(k)];
        if (c.has_text) elements[static_cast<size_t>(k)] = OwnedValue::String(c.text.c_str());
    }
    RValue_Free(&result);
    RValue_SetUnset(&result);
    JS_NewArrayObject(&result, groups + 1, OwnedValue_Array(elements), groups + 1);
    QbObjectBase* array = result.obj;
    // The array must stay reachable while index and input are added, since making the input string
    // allocates.
    RootStackScope keep(g_GCEnabled ? array : nullptr);
    const RValue index = RValue::Real(ov[0]);
    JS_DefineValue(array, "index", &index, kJSAttrAll);
    RValue input;
    RValue_SetNewString(&input, subject.c_str());
    JS_DefineValue(array, "input", &input, kJSAttrAll);
    RValue_Free(&input);
    const RValue array_length = RValue::Real(groups + 1);
    JS_Put(array, &array_length, "length", false);
}

void Test(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    QbObjectBase* re = ThisRegExp(self);
    if (re == nullptr) return;
    std::string subject;
    const RValue undefined;
    if (TextOf(argc >= 1 ? &args[0] : &undefined, &subject, kSubjectMessage) != 0) return;
    // lastIndex is read only for a global pattern here, so a non-global test does not trigger its
    // conversion.
    const int32_t start = GetBool(re, "global") ? GetInt32(re, "lastIndex") : 0;
    int32_t ov[kTestVector];
    const int32_t rc = JS_RegExpSearch(static_cast<const pcre2_code*>(re->pattern), subject.c_str(),
                                       static_cast<int32_t>(subject.size()), start, ov, kTestVector);
    // Zero counts as a match too; only negative codes mean there was none.
    RValue_SetBool(&result, rc >= 0);
}

// Rebuilds the flag text from the properties in the fixed order g, i, m. Each letter appears at
// most once, so the constructor's flag parser accepts the text when a RegExp is copied.
std::string FlagsOf(QbObjectBase* re) {
    std::string flags;
    if (GetBool(re, "global")) flags += 'g';
    if (GetBool(re, "ignoreCase")) flags += 'i';
    if (GetBool(re, "multiline")) flags += 'm';
    return flags;
}

std::string SourceOf(QbObjectBase* re) {
    RValue v;
    RValue_SetUnset(&v);
    JS_Get(re, &v, "source");
    // Anything but a string reads as empty text. The prototype has class RegExp but gets no source
    // in the set-up, so its textual form is "//".
    const char* text = v.Kind() == VALUE_STRING ? RValue_GetRefString(&v) : nullptr;
    std::string source = text ? text : "";
    RValue_Free(&v);
    return source;
}

void ToString(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    QbObjectBase* re = JS_SelfObject(self);
    if (!JS_ClassIs(re, "RegExp")) {
        JS_ThrowTypeError("NoMessage");
        return;
    }
    // A source of a+b with global and multiline set gives "/a+b/gm".
    const std::string text = "/" + SourceOf(re) + "/" + FlagsOf(re);
    RValue_SetString(&result, text.c_str());
}

void DefineBool(QbObjectBase* object, const char* name, bool value) {
    RValue v;
    RValue_SetBool(&v, value);
    // Attributes of 0 fix the flag for scripts, so the property keeps agreeing with the options
    // the pattern was compiled with.
    JS_DefineValue(object, name, &v, 0);
}

} // namespace

void JS_RegExp_Construct(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_Free(&result);
    RValue_SetUnset(&result);
    QbObjectBase* re = JS_NewPlainObject(&result);
    RootStackScope keep(g_GCEnabled ? re : nullptr);
    re->class_name = "RegExp";
    JS_SetPrototype(re, g_JSWellKnown.regexp_prototype);
    const RValue undefined;
    const RValue* pattern = argc >= 1 ? &args[0] : &undefined;
    const RValue* flags_value = argc >= 2 ? &args[1] : &undefined;

    std::string source, flags;
    // A RegExp argument is copied through its texts and compiled again, so the two objects do not
    // share compiled code. Its flags come with it, which is why separate flags are refused.
    if (pattern->Kind() == VALUE_OBJECT && JS_ClassIs(pattern->obj, "RegExp")) {
        if (!IsUndefined(flags_value)) {
            JS_ThrowTypeError("flags is not undefined at RegExp construction");
            return;
        }
        source = SourceOf(pattern->obj);
        flags = FlagsOf(pattern->obj);
    } else {
        // Undefined is kept away from the conversion, which would turn it into the text
        // "undefined". It means an empty pattern here and no flags below.
        if (!IsUndefined(pattern) &&
            TextOf(pattern, &source, "Could not convert pattern argument to a string in new RegExp") != 0)
            return;
        if (!IsUndefined(flags_value) &&
            TextOf(flags_value, &flags, "Could not convert flags argument to a string in new RegExp") != 0)
            return;
    }
    bool global = false, ignore_case = false, multiline = false;
    // Each letter may appear once, in any order: "mg" is accepted, "gg" fails at the second g
    // because its bool is already true, and "gx" fails at x.
    for (const char c : flags) {
        bool* flag = c == 'g' ? &global : c == 'i' ? &ignore_case : c == 'm' ? &multiline : nullptr;
        if (flag == nullptr || *flag) {
            JS_ThrowSyntaxError("malformed flags in RegExp");
            return;
        }
        *flag = true;
    }
    std::string error;
    // global is not passed on because it does not change the compiled code, only where Exec and
    // Test start.
    pcre2_code* compiled = JS_RegExpCompile(source.c_str(), ignore_case, multiline, &error);
    if (compiled == nullptr) {
        JS_ThrowSyntaxError(error.c_str());
        return;
    }
    // The object holds the compiled code from here on; Exec and Test cast this pointer back to
    // pcre2_code.
    re->pattern = compiled;
    RValue text;
    RValue_SetNewString(&text, source.c_str());
    JS_DefineValue(re, "source", &text, 0);
    RValue_Free(&text);
    DefineBool(re, "global", global);
    DefineBool(re, "ignoreCase", ignore_case);
    DefineBool(re, "multiline", multiline);
    const RValue zero = RValue::Real(0);
    // The one writable property of the five, since scripts set it to choose where a global search
    // starts.
    JS_DefineValue(re, "lastIndex", &zero, kJSAttrWritable);
}

void JS_InitRegExpObject() {
    QbObjectBase* prototype = JS_AllocPlainObject();
    RootStackScope keep(g_GCEnabled ? prototype : nullptr);
    prototype->class_name = "RegExp";
    // JS_RegExp_Construct reads this as the prototype of each object it makes.
    g_JSWellKnown.regexp_prototype = prototype;
    JS_AddMethod(prototype, "toString", ToString, 0, kJSAttrHidden);
    JS_AddMethod(prototype, "exec", Exec, 1, kJSAttrHidden);
    JS_AddMethod(prototype, "test", Test, 1, kJSAttrHidden);

    RValue constructor_value;
    RValue_SetUnset(&constructor_value);
    // The same function serves calls and construction, so RegExp(x) without new also makes a new
    // object.
    CScriptRef* constructor =
        JS_NewNativeFunction(&constructor_value, JS_RegExp_Construct, JS_RegExp_Construct, 2);
    RootStackScope keep_constructor(g_GCEnabled ? constructor : nullptr);
    JS_DefineValue(prototype, "constructor", &constructor_value, 0);
    const RValue held = RValue::Object(prototype);
    // Stores the prototype in the constructor's reserved slot, matching the constructor property
    // defined on the prototype above.
    JS_StoreCell(constructor, constructor->GetOrCreateSlot(kJSSlotPrototype), &held, kJSAttrHidden);
    JS_DefineValue(g_GlobalObject, "RegExp", &constructor_value, 0);
}
