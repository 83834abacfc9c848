/*
 * Builds function objects: scope and bound self start unset before the object joins the object
 * table.
 */
#include "engine/core/object/script_ref.h"

CScriptRef::CScriptRef(int32_t slot_count_, uint32_t default_slot_kind_)
    : QbObjectBase(slot_count_, default_slot_kind_) {
    object_kind = kObjectKindFunction;
    RValue_SetUnset(&scope);
    RValue_SetUnset(&bound_self);
    table_index = ObjectTable_Add(this);
    GC_NoteNewObject(this);
}
