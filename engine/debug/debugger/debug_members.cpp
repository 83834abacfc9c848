/*
 * Lists the members of script objects for the debugger. Each reference in the request is first
 * looked up in the object table, and only a match is opened; its members then go out as name and
 * value pairs behind a count. A reference without a match gets a 0 and the request goes on.
 */
#include "engine/debug/debugger/debug_members.h"

#include "engine/core/object/object_base.h"
#include "engine/core/value/rvalue.h"
#include "engine/debug/debugger/debug_wire.h"
#include "engine/script/builtins/property_iterator.h"
#include "engine/script/object/js_object.h"

namespace {

// The live object a reference names, or null.
QbObjectBase* LiveObject(uint64_t reference) {
    if (reference == 0) return nullptr;
    for (int32_t i = 0; i < g_ObjectTable.capacity; ++i) {
        QbObjectBase* object = g_ObjectTable.entries[i];
        // The reference is compared as a number, so a value that is not in the table gives null
        // without being followed as a pointer.
        if (object != nullptr && uint64_t(reinterpret_cast<uintptr_t>(object)) == reference) return object;
    }
    return nullptr;
}

void PackMembers(DebugWriter* out, QbObjectBase* object) {
    // The number of members is known only after the walk, so its place is kept and patched at the
    // end.
    const size_t count_at = out->Placeholder();
    uint32_t n = 0;
    JSPropertyIterator iterator(object, kJSAttrEnumerable);
    // Inherited members are listed too, with their values read through the object itself.
    iterator.walk_prototypes = true;
    RValue name;
    RValue_SetUnset(&name);
    while (JS_PropertyIteratorNext(&iterator, &name)) {
        const char* text = RValue_GetRefString(&name);
        RValue value;
        RValue_SetUnset(&value);
        JS_Get(object, &value, text);
        out->String(text);
        Debug_PackValue(out, value);
        RValue_Free(&value);
        ++n;
    }
    RValue_Free(&name);
    out->Patch(count_at, n);
}

} // namespace

bool Debug_CmdObjectMembers(DebugReader* request, DebugWriter* reply) {
    const uint32_t n = request->U32();
    if (request->Failed()) return false;
    reply->U32(n);
    for (uint32_t i = 0; i < n; ++i) {
        const uint64_t reference = request->U64();
        if (request->Failed()) return false;
        reply->U64(reference);
        QbObjectBase* object = LiveObject(reference);
        if (object == nullptr) {
            reply->U32(0);
            continue;
        }
        reply->U32(1);
        PackMembers(reply, object);
    }
    return true;
}
