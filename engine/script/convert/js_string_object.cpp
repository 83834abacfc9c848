#include "engine/script/convert/js_string_object.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/core/object/variables.h"
#include "engine/ds/utf8.h"
#include "engine/script/convert/js_convert.h"
#include "engine/script/object/js_object.h"
#include "engine/script/text/utf16_string.h"

namespace {

constexpr const char* kUtf16Name = "[[PrimitiveValue_UTF16]]";

// One shared text per code unit, made on first use: the descriptors that the
// String [[GetOwnProperty]] hands out are borrowed, so their texts must
// outlive the call. The table stays until the process ends: releasing it at
// exit would free texts after the memory manager may have stopped.
const RValue* SharedUnitText(uint16_t unit) {
    static RValue* const texts = [] {
        auto* table = new RValue[0x10000];
        for (int32_t i = 0; i < 0x10000; ++i)
            RValue_SetUnset(&table[i]);
        return table;
    }();
    RValue* text = &texts[unit];
    if (text->Kind() == VALUE_UNSET) JS_UnitText(text, unit);
    return text;
}

const C_UTF16String* Utf16Of(QbObjectBase* object) {
    const int32_t slot = Variable_SlotFromName(object, kUtf16Name);
    const RValue* cell =
        slot >= 0 && object->slot_map != nullptr ? object->slot_map->FindCell(slot) : nullptr;
    if (cell == nullptr || cell->Kind() != VALUE_PTR || cell->ptr == nullptr) return nullptr;
    return static_cast<const C_UTF16String*>(static_cast<OwnedNativeObject*>(cell->ptr));
}

} // namespace

void JS_UnitText(RValue* result, uint16_t unit) {
    char bytes[4] = {};
    char* cursor = bytes;
    if (unit != 0) Utf8_EncodeChar(&cursor, unit);
    *cursor = '\0';
    RValue_SetString(result, bytes);
}

QbObjectBase* JS_NewStringObjectShell(RValue* result) {
    QbObjectBase* object = JS_NewPlainObject(result);
    JS_SetPrototype(object, g_JSWellKnown.string_prototype);
    object->class_name = "String";
    object->flags |= kObjectFlagExtensible;
    object->get_own_property = JS_StringGetOwnProperty;
    return object;
}

void JS_FillStringObject(QbObjectBase* object, const char* text) {
    RootStackScope keep(g_GCEnabled ? object : nullptr);
    RValue primitive;
    RValue_SetUnset(&primitive);
    RValue_SetString(&primitive, text != nullptr ? text : "");
    JS_DefineValue(object, "[[PrimitiveValue]]", &primitive, 0);
    RValue_Free(&primitive);

    auto* units = new C_UTF16String(text);
    const int32_t length = units->Length();
    // Written in place: a copied value would not own the UTF-16 copy.
    RValue* cell = object->GetSlotByName(kUtf16Name);
    RValue_Free(cell);
    RValue_SetPtr(cell, units, true);

    // The index placeholders are stored in place too: a define would meet
    // the characters that this object's own get-own-property method already
    // reports under those names (enumerable only) and be refused.
    const RValue undefined = RValue::Undefined();
    char name[16];
    for (int32_t i = 0; i < length; ++i) {
        std::snprintf(name, sizeof name, "%d", i);
        const int32_t slot = Variable_SlotFromName(object, name);
        if (slot >= 0) JS_StoreCell(object, object->GetOrCreateSlot(slot), &undefined, kJSAttrAll);
    }
    const RValue count(static_cast<double>(length));
    JS_DefineValue(object, "length", &count, 0);
}

void JS_NewStringObject(RValue* result, const RValue* text) {
    QbObjectBase* object = JS_NewStringObjectShell(result);
    JS_FillStringObject(object, text->Kind() == VALUE_STRING ? RValue_GetRefString(text) : "");
}

void JS_StringGetOwnProperty(QbObjectBase* object, RValue* result, const char* name) {
    JS_GetOwnProperty(object, result, name);
    const uint32_t kind = result->Kind();
    if (kind != VALUE_UNSET && kind != VALUE_UNDEFINED) return;
    RValue_SetUnset(result);
    if (name == nullptr) return;
    const double integer = std::trunc(JS_StringToNumber(name));
    if (!std::isfinite(integer) || std::fabs(integer) >= 9.2e18) return;
    const auto k = static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(integer)));
    char canonical[16];
    std::snprintf(canonical, sizeof canonical, "%u",
                  k < 0 ? 0u - static_cast<uint32_t>(k) : static_cast<uint32_t>(k));
    if (std::strcmp(canonical, name) != 0) return;
    // "2147483648" is canonical for k = -2^31; no negative k is an index.
    if (k < 0) return;
    const C_UTF16String* units = Utf16Of(object);
    if (units != nullptr && k < units->Length()) {
        const RValue* text = SharedUnitText(units->Units()[k]);
        *result = RValue();
        result->v64 = text->v64;
        result->kind = text->kind;
        result->flags = kJSAttrEnumerable;
        return;
    }
    RValue_SetUndefined(result);
}
