// The gesture pass on fingers set directly in the input state: each finger
// is a mouse device with its first button and window position, each pass
// advances a fake clock by a fixed frame, and the events a pass queued are
// read back with their maps. 100 dots per inch on both axes, so 10 pixels
// are 0.1 inch; no room, so room positions are window positions.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/ds/ds_handles.h"
#include "engine/ds/ds_map.h"
#include "engine/input/gestures/gesture_events.h"
#include "engine/input/gestures/gesture_settings.h"
#include "engine/input/gestures/gestures.h"
#include "engine/input/state/input_state.h"
#include "engine/testing/fake_clock.h"
#include "tests/runner/support/event_test_world.h"
#include "tests/support/scoped_hooks.h"

namespace gesture_test {

constexpr int64_t kFrame = 20000; // microseconds per pass

inline const char* const kKindNames[] = {
    "tap",      "double_tap", "drag_start", "dragging",     "drag_end", "flick",     "pinch_start",
    "pinch_in", "pinch_out",  "pinch_end",  "rotate_start", "rotating", "rotate_end"};

// A number of an event's map; NaN when the key is missing.
inline double MapNumber(int32_t map, const char* key) {
    CDS_Map* m = g_DsMaps.Get(map);
    if (m == nullptr) return std::nan("");
    RValue k;
    RValue_SetString(&k, key);
    const DsMapEntry* entry = m->Find(k);
    RValue_Free(&k);
    return entry != nullptr && entry->value.kind == VALUE_REAL ? entry->value.real : std::nan("");
}

class GestureFixture : public ::testing::Test {
  protected:
    GestureFixture() : m_hooks(g_GestureDisplayHooks), m_clock(1000000) {
        g_GestureDisplayHooks.dpi = [](bool) { return 100.0f; };
        g_GestureDisplayHooks.to_gui = nullptr;
        m_version2 = g_Version2Mode;
        g_Version2Mode = true;
        IO_ResetAll();
        Gesture_ResetAll();
        world.Prepare();
    }
    ~GestureFixture() override {
        Gesture_ResetAll();
        IO_ResetAll();
        g_Version2Mode = m_version2;
    }

    // Finger `device` down at (x, y), or up where it was.
    void Down(int32_t device, int32_t x, int32_t y) {
        g_InputState.mouse_held[device * kMouseButtonCount] = 1;
        g_InputState.mouse_x[device] = x;
        g_InputState.mouse_y[device] = y;
    }
    void Up(int32_t device) { g_InputState.mouse_held[device * kMouseButtonCount] = 0; }

    // One frame later, one gesture pass; returns the kinds it queued that
    // `only` lets through
    // ("tap,double_tap"; "" for none) and keeps them in `trace` as "pass:kinds".
    std::string Pass() {
        m_clock.Advance(kFrame);
        Gesture_Update();
        ++pass;
        std::string kinds;
        for (const GestureEvent& event : Gesture_PendingEvents())
            if (std::string(kKindNames[event.kind]).starts_with(only))
                kinds += (kinds.empty() ? "" : ",") + std::string(kKindNames[event.kind]);
        if (!kinds.empty()) trace += (trace.empty() ? "" : " ") + std::to_string(pass) + ":" + kinds;
        return kinds;
    }
    void Passes(int32_t n) {
        for (int32_t i = 0; i < n; ++i)
            Pass();
    }
    // The map of the last event of that kind queued by the last pass.
    int32_t MapOf(int32_t kind) const {
        int32_t map = -1;
        for (const GestureEvent& event : Gesture_PendingEvents())
            if (event.kind == kind) map = event.map;
        return map;
    }

    events_test::World world;
    int32_t pass = 0;
    std::string trace;
    std::string only; // the trace keeps the kinds starting with it

  private:
    ScopedHooks<GestureDisplayHooks> m_hooks;
    FakeClock m_clock;
    bool m_version2 = false;
};

} // namespace gesture_test
