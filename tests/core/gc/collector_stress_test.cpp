// One million objects, each with an array, made and dropped over 50 frame
// steps, with the worker thread on and off. Every object's array shares one
// string with the main thread's copies, so the worker releases references to
// a string the main thread is copying at the same time. Run under the ASan
// and TSan presets as well as the default one.
#include <string>

#include "engine/core/value/ref_string.h"
#include "tests/core/gc/collector_support.h"

namespace {

using CollectorStressTest = CollectorFixture;

constexpr int32_t kPerFrame = 20000;
constexpr int32_t kFrames = 50;
constexpr int32_t kHeldSlots = 8;

TEST_F(CollectorStressTest, AMillionObjectsAndArraysMadeAndDroppedWithTheWorkerOnAndOff) {
    GC_StartThread();
    RValue shared;
    RValue_SetNewString(&shared, "shared by every array");
    for (const bool threaded : {true, false}) {
        SCOPED_TRACE(threaded ? "worker on" : "worker off");
        g_GCThreadedRequested = threaded;
        int64_t made = 0;
        for (int32_t frame = 0; frame < kFrames; ++frame) {
            GC_FrameStep();
            QbObjectBase* previous = nullptr;
            for (int32_t i = 0; i < kPerFrame; ++i) {
                QbObjectBase* o = New();
                RValue number = RValue::Real(double(made));
                {
                    RootStackScope holder(o);
                    *o->GetOrCreateSlot(0) = number;
                    RValue* array = o->GetOrCreateSlot(1);
                    Array_SetValue(array, &shared, 0);
                    if (previous != nullptr) {
                        RValue link = RValue::Object(previous);
                        Array_SetValue(array, &link, 1);
                    }
                }
                previous = o;
                ++made;
                // Every 1000th object is held by the global object until a
                // later one takes its slot: old-to-young references.
                if (made % 1000 == 0) Link(g_GlobalObject, 2 + int32_t(made / 1000) % kHeldSlots, o);
            }
        }
        EXPECT_EQ(made, int64_t(kPerFrame) * kFrames);
        // Garbage that reached an older generation waits for that
        // generation's collection, which the frame step's statistics pick;
        // it must not pile up.
        EXPECT_LT(g_ObjectTable.count, made / 4) << "dropped objects pile up";
        // What the global object holds is whole, down its chain.
        for (int32_t k = 0; k < kHeldSlots; ++k) {
            const RValue* held = g_GlobalObject->FindSlot(2 + k);
            ASSERT_NE(held, nullptr);
            ASSERT_EQ(held->Kind(), VALUE_OBJECT);
            ASSERT_TRUE(Alive(held->obj));
            EXPECT_EQ(int64_t(held->obj->FindSlot(0)->real) % 1000, 999);
            int32_t chain = 0;
            for (QbObjectBase* o = held->obj; o != nullptr; ++chain) {
                ASSERT_TRUE(Alive(o));
                RValue* link = Array_GetElement(o->FindSlot(1), 1);
                o = link != nullptr && link->Kind() == VALUE_OBJECT ? link->obj : nullptr;
            }
            EXPECT_GE(chain, 999);
        }
        GC_CollectFull();
        EXPECT_LE(g_ObjectTable.count, kPerFrame + 1);
        for (int32_t k = 0; k < kHeldSlots; ++k)
            RValue_SetUndefined(g_GlobalObject->GetOrCreateSlot(2 + k));
        GC_CollectFull();
        EXPECT_EQ(g_ObjectTable.count, 1) << "only the global object is left";
    }
    // Every array's reference to the string is gone: this is the last one.
    EXPECT_EQ(shared.str->m_RefCount, 1);
    RValue_Free(&shared);
}

} // namespace
