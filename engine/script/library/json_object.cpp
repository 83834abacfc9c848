/*
 * Implements the script JSON object on top of json-c. Parse turns its argument into text,
 * tokenizes that into a json-c tree and walks the tree into script values; Stringify builds a tree
 * from a value and prints it. The array and object converters call back into JS_JsonToValue, so
 * recursion goes as deep as the data is nested. Smart pointers own the tokenizer and the trees, so
 * every early return releases them.
 */
#include <json-c/json.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/object/object_base.h"
#include "engine/core/value/owned_value.h"
#include "engine/io/json/json_value.h"
#include "engine/script/builtins/compiler_support.h"
#include "engine/script/call/js_call.h"
#include "engine/script/convert/js_convert.h"
#include "engine/script/exception/js_exception.h"
#include "engine/script/library/js_library.h"
#include "engine/script/library/standard_objects.h"
#include "engine/script/object/js_object.h"

namespace {

struct TokenerDeleter {
    void operator()(json_tokener* t) const { json_tokener_free(t); }
};
// json-c trees are reference counted; this drops the one reference the holder owns.
struct TreeDeleter {
    void operator()(json_object* o) const { json_object_put(o); }
};

// One run of the tokenizer over the whole text: the tree, where it stopped
// and its error (`ran` is false when no tokenizer could be made).
struct Tokenized {
    // May be null after a successful run, since json-c represents the JSON value null as a null
    // pointer. Success has to be read from error, not from the tree.
    std::unique_ptr<json_object, TreeDeleter> tree;
    size_t end = 0;
    bool ran = false;
    json_tokener_error error = json_tokener_success;
};

Tokenized Tokenize(const std::string& text) {
    Tokenized out;
    std::unique_ptr<json_tokener, TokenerDeleter> tokener(json_tokener_new());
    if (!tokener) return out;
    out.ran = true;
    const int length = static_cast<int>(text.size());
    out.tree.reset(json_tokener_parse_ex(tokener.get(), text.c_str(), length));
    out.end = json_tokener_get_parse_end(tokener.get());
    // A value at the very end of the text (a number or a literal) waits for
    // more input: the terminator completes it.
    if (!out.tree && out.end == text.size() &&
        json_tokener_get_error(tokener.get()) == json_tokener_continue) {
        // Length 1 passes the terminating zero byte itself. After "42" the tokenizer still waits,
        // as more digits could follow, and the zero byte ends the number. A text cut short, such
        // as "[1,", becomes an error here instead.
        out.tree.reset(json_tokener_parse_ex(tokener.get(), "", 1));
        // Set by hand because the second call counts its position within its own one-byte input.
        out.end = text.size();
    }
    out.error = json_tokener_get_error(tokener.get());
    return out;
}

void Parse(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const RValue undefined;
    RValue text_value;
    RValue_SetUnset(&text_value);
    const int32_t status = F_JS_ToString(&text_value, argc >= 1 ? &args[0] : &undefined);
    if (status != 0) {
        if (status == 1) JS_ThrowTypeError("Could not convert JSON.parse argument to string before parsing");
        RValue_Free(&text_value);
        return;
    }
    const char* raw = RValue_GetRefString(&text_value);
    // A copy, so the script value can be freed before the tokenizer runs.
    const std::string text = raw ? raw : "";
    RValue_Free(&text_value);

    // Integers past the 64-bit range read as the doubles they name. A text
    // that fails is read again as given, so that its error and the offset it
    // names are those of the caller's text.
    Tokenized parsed;
    const std::optional<std::string> widened = JSON_WidenIntegers(text);
    if (widened) parsed = Tokenize(*widened);
    if (!widened || parsed.end < widened->size() || parsed.error != json_tokener_success)
        parsed = Tokenize(text);
    if (!parsed.ran) {
        JS_ThrowSyntaxError("JSON.parse - error parsing input data");
        return;
    }
    // Tested before the error code, so a stop inside the text is reported with its offset. What
    // remains for the next test is a text that was read to its end and still failed.
    if (parsed.end < text.size()) {
        const std::string message = "JSON.parse - unexpected non-whitespace character at pos " +
                                    std::to_string(parsed.end) + " of input";
        JS_ThrowSyntaxError(message.c_str());
        return;
    }
    if (parsed.error != json_tokener_success) {
        JS_ThrowSyntaxError("JSON.parse - error parsing input data");
        return;
    }
    // Gives result a definite value first, as the array and object converters free what it holds
    // before they fill it.
    RValue_SetUndefined(&result);
    JS_JsonToValue(parsed.tree.get(), &result);
}

void Stringify(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const RValue undefined;
    std::unique_ptr<json_object, TreeDeleter> tree(JSON_FromValue(argc >= 1 ? args[0] : undefined));
    // The printed text belongs to the tree, which must stay alive until the result has been set.
    // Arguments after the first are not read.
    RValue_SetString(&result, json_object_to_json_string(tree.get()));
}

} // namespace

void JS_JsonToValue(json_object* node, RValue* result) {
    // A null node has the type json_type_null, so it takes the default branch with the numbers,
    // strings and booleans.
    switch (json_object_get_type(node)) {
    case json_type_object:
        JS_JsonObjectToValue(node, result);
        break;
    case json_type_array:
        JS_JsonArrayToValue(node, result);
        break;
    default:
        JSON_ToValue(node, result);
        break;
    }
}

void JS_JsonArrayToValue(json_object* node, RValue* result) {
    const int32_t n = static_cast<int32_t>(json_object_array_length(node));
    std::vector<OwnedValue> undefined(static_cast<size_t>(n));
    RValue_Free(result);
    RValue_SetUnset(result);
    // The array is made at its full length first, and the loop then overwrites its cells in place.
    JS_NewArrayObject(result, n, OwnedValue_Array(undefined), n);
    QbObjectBase* array = result->obj;
    // Converting an element can allocate further arrays and objects, so the unfinished parent has
    // to stay rooted.
    RootStackScope keep(g_GCEnabled ? array : nullptr);
    QbObjectBase* storage = JS_ElementStorage(array);
    for (int32_t i = 0; i < n && storage != nullptr && i < storage->slot_count; ++i) {
        RValue element;
        JS_JsonToValue(json_object_array_get_idx(node, static_cast<size_t>(i)), &element);
        JS_StoreCell(storage, &storage->slots[i], &element, kJSAttrHidden);
        RValue_Free(&element);
    }
}

void JS_JsonObjectToValue(json_object* node, RValue* result) {
    RValue_Free(result);
    RValue_SetUnset(result);
    QbObjectBase* object = JS_NewPlainObject(result);
    RootStackScope keep(g_GCEnabled ? object : nullptr);
    // json-c keeps one entry per key with the last value given, so {"a":1,"a":2} arrives here as a
    // single a of 2.
    json_object_object_foreach(node, key, member) {
        RValue value;
        JS_JsonToValue(member, &value);
        JS_DefineValue(object, key, &value, kJSAttrAll);
        RValue_Free(&value);
    }
}

void JS_InitJSONObject() {
    QbObjectBase* json = JS_AllocPlainObject();
    RootStackScope keep(g_GCEnabled ? json : nullptr);
    json->class_name = "JSON";
    JS_AddMethod(json, "parse", Parse, 0, kJSAttrHidden);
    JS_AddMethod(json, "stringify", Stringify, 0, kJSAttrHidden);
    const RValue held = RValue::Object(json);
    JS_DefineValue(g_GlobalObject, "JSON", &held, 0);
}
