// The step's event passes: begin step, step and end step, alarms, keyboard,
// mouse, legacy joysticks and asynchronous results. Each firing routine is
// one pass: it takes the next pass stamp and walks the instances of the
// objects in one event object list, skipping marked and deactivated
// instances and those created after the pass began.
#pragma once

#include <cstdint>

#include "engine/runner/objects/object.h"
#include "engine/runner/objects/object_event_lists.h"

class CInstance;
struct InstanceList;

// ---- The pass stamp ------------------------------------------------------------

// g_PassStamp is g_EventPassCounter of the runtime core: instances record it
// when they are made. Returns the value before adding 1.
uint64_t PassStamp_Begin();
// Neither marked nor deactivated, and made no later than the stamp.
bool PassStamp_Visits(const CInstance* instance, uint64_t stamp);

// Walks the own instances of every object of the event list (type, subtype)
// that the stamp lets through; fn(instance) runs the event. Handlers may
// rebuild the lists, so the walk goes by position over a stable count.
template <typename Fn> void Event_WalkObjectList(int32_t type, int32_t subtype, uint64_t stamp, Fn&& fn) {
    const EventObjectList& list = Object_EventList(type, subtype);
    for (int32_t i = 0; i < list.Count(); ++i) {
        CObject* object = Object_Get(list.objects[size_t(i)]);
        if (object == nullptr) continue;
        for (auto* node = object->own_instances.Head(); node != nullptr;) {
            auto* next = node->next;
            CInstance* instance = node->item;
            if (PassStamp_Visits(instance, stamp)) fn(instance);
            node = next;
        }
    }
}

// A list pass over (type, subtype) with PerformEventOnInstance.
void Event_FirePass(int32_t type, int32_t subtype);

// ---- Passes --------------------------------------------------------------------

void Run_StepEvents(int32_t subtype); // 1 begin step, 0 step, 2 end step
void Run_Alarms();
void Run_KeyboardEvents();
void Event_FireKeyboard(int32_t key);
void Event_FireKeyPress(int32_t key);
void Event_FireKeyRelease(int32_t key);
void Run_MouseEvents();
void Event_FireMouseLocal(int32_t subtype);
void Event_FireMouseGlobal(int32_t subtype);
void Event_FireMouseEnterLeave();
void Run_JoystickEvents();
void Event_FireJoystick(int32_t subtype);
void Joystick_Detect();
void Run_AsyncEvents();
void Event_FireAsync(int32_t subtype);
// The subtypes the asynchronous pass hands to the game: 60..64, 66, 67, 69..75.
bool Event_IsAsyncSubtype(int32_t subtype);

// Forgets the joystick detection and the mouse positions (a new run, tests).
void StepPasses_Reset();

// ---- What the passes read from input and other subsystems ------------------------

struct JoystickState {
    uint32_t x = 0, y = 0;
    uint32_t buttons = 0;
};

struct StepInputHooks {
    // Keyboard of this step, key codes 0..255.
    bool (*key_held)(int32_t key) = nullptr;
    bool (*key_pressed)(int32_t key) = nullptr;
    bool (*key_released)(int32_t key) = nullptr;
    // Mouse of device 0: position in room coordinates; buttons 1 left,
    // 2 right, 3 middle; wheel this step.
    int32_t (*mouse_room_x)() = nullptr;
    int32_t (*mouse_room_y)() = nullptr;
    bool (*mouse_held)(int32_t button) = nullptr;
    bool (*mouse_pressed)(int32_t button) = nullptr;
    bool (*mouse_released)(int32_t button) = nullptr;
    bool (*wheel_up)() = nullptr;
    bool (*wheel_down)() = nullptr;
    // The gesture recogniser, run first by the mouse pass.
    void (*gestures)() = nullptr;
    // window_get_visible; unset: visible.
    bool (*window_visible)() = nullptr;
    // Legacy joysticks, pad 0 or 1: presence, and the position and buttons.
    bool (*joystick_present)(int32_t pad) = nullptr;
    bool (*joystick_read)(int32_t pad, JoystickState* state) = nullptr;
};
extern StepInputHooks g_StepInputHooks;
