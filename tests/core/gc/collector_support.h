// A clean collector for each test: on, generations reset, a fresh global
// object; afterwards every object is released and the collector is off.
#pragma once

#include <gtest/gtest.h>

#include "engine/core/gc/gc.h"
#include "engine/core/object/object_base.h"
#include "engine/core/value/value_array.h"

class CollectorFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        m_hooks = g_ObjectModelHooks;
        g_GCDataStructureHooks = {};
        g_GCEnabled = true;
        g_GCThreadedRequested = false;
        GC_FreeAll(); // whatever earlier tests left in the table
        GC_ResetGenerations();
        GlobalObject_Create(8);
    }
    void TearDown() override {
        GC_FreeAll();
        GC_ResetGenerations();
        g_ObjectModelHooks = m_hooks;
        g_GCDataStructureHooks = {};
        g_GCThreadedRequested = true;
        g_GCEnabled = false;
    }

    static QbObjectBase* New() { return QbObjectBase::Alloc(0, VALUE_UNSET, false); }

    // holder.slot = target, written the way native code writes: with the
    // holder on the holder stack, so the write barrier sees it.
    static void Link(QbObjectBase* holder, int32_t slot, QbObjectBase* target) {
        RootStackScope scope(holder);
        RValue_SetObject(holder->GetOrCreateSlot(slot), target);
    }
    // holder.slot[index] = target, the slot becoming an array.
    static void LinkInArray(QbObjectBase* holder, int32_t slot, int32_t index, QbObjectBase* target) {
        RootStackScope scope(holder);
        RValue_SetObject(Array_GetWritableElement(holder->GetOrCreateSlot(slot), index), target);
    }
    static bool Alive(const QbObjectBase* object) {
        const int32_t i = object->table_index;
        return i >= 0 && i < g_ObjectTable.capacity && g_ObjectTable.entries[i] == object;
    }

  private:
    ObjectModelHooks m_hooks;
};
