// The builtins that stacks, queues and priority queues share (clear, copy,
// size, empty, write and read), written once over the kind's table. These
// kinds take no lock.
#pragma once

#include "engine/core/builtins/argument_getters.h"
#include "engine/ds/ds_builtins_internal.h"

template <typename T> void DsKind_Clear(const DsHandleTable<T>& table, const RValue* args) {
    if (T* structure = Ds_FindArg(table, args)) structure->Clear();
}

// The destination is looked up first; the source id is read only when it exists.
template <typename T> void DsKind_Copy(const DsHandleTable<T>& table, const RValue* args) {
    T* destination = Ds_FindArg(table, args, 0);
    if (destination == nullptr) return;
    if (T* source = Ds_FindArg(table, args, 1)) destination->Copy(source);
}

template <typename T> void DsKind_Size(RValue& result, const DsHandleTable<T>& table, const RValue* args) {
    if (T* structure = Ds_FindArg(table, args)) RValue_SetReal(&result, structure->Size());
}

template <typename T> void DsKind_Empty(RValue& result, const DsHandleTable<T>& table, const RValue* args) {
    if (T* structure = Ds_FindArg(table, args)) RValue_SetReal(&result, structure->IsEmpty() ? 1 : 0);
}

template <typename T> void DsKind_Write(RValue& result, const DsHandleTable<T>& table, const RValue* args) {
    if (T* structure = Ds_FindArg(table, args)) RValue_SetString(&result, structure->WriteText().c_str());
}

// legacy_flag reads the optional third argument the way the kind does.
template <typename T>
void DsKind_Read(const DsHandleTable<T>& table, int argc, const RValue* args,
                 bool (*legacy_flag)(int argc, const RValue* args)) {
    if (!Ds_HasArgs(argc, 2)) return;
    T* structure = Ds_FindArg(table, args);
    if (structure == nullptr) return;
    const char* text = QbGetString(args, 1);
    structure->ReadText(text, legacy_flag(argc, args));
}
