/*
 * Raises the events of a game step from timers, input hooks and finished requests. Most routines
 * take a stamp from PassStamp_Begin and walk one event list with it, so instances made by a
 * handler wait for a later pass. The input routines ask g_StepInputHooks and translate buttons,
 * keys and axes into event subtypes. Mouse passes share the position stored by Run_MouseEvents,
 * joystick passes share a presence mask and a cached flag, and the asynchronous pass publishes its
 * result through g_AsyncLoadMap while the event runs.
 */
#include "engine/runner/objects/step_passes.h"
#include "engine/runner/base/command_line.h"

#include "engine/core/object/instance.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/mutex.h"
#include "engine/ds/ds_services.h"
#include "engine/ds/ds_value.h"
#include "engine/runner/async/async_hooks.h"
#include "engine/runner/async/async_requests.h"
#include "engine/runner/base/event_numbering.h"
#include "engine/runner/objects/event_dispatch.h"
#include "engine/runner/objects/object.h"
#include "engine/runner/objects/object_event_lists.h"

StepInputHooks g_StepInputHooks;

namespace {

// Lies outside the pad bits 0 and 1, so the request for a first detection can share the mask with
// them.
constexpr uint32_t kJoystickDetectPending = 0x10000;

// Mouse position of device 0 in room coordinates, this step and the last.
int32_t s_mouseX = 0, s_mouseY = 0;
int32_t s_previousMouseX = 0, s_previousMouseY = 0;

uint32_t s_joystickMask = kJoystickDetectPending;
// Whether any object handles a joystick event is counted once and kept until StepPasses_Reset.
bool s_joystickFlagKnown = false;
bool s_anyJoystickEvent = false;

// An unset hook answers no, so the passes run without any input system attached.
bool Ask(bool (*hook)(int32_t), int32_t value) {
    return hook != nullptr && hook(value);
}
bool Ask(bool (*hook)()) {
    return hook != nullptr && hook();
}

// Uses the position stored by Run_MouseEvents, which must be refreshed before the step's local
// mouse events.
bool OverInstance(CInstance* instance) {
    return instance->CollisionPoint(float(s_mouseX), float(s_mouseY), true);
}

// Button 1 fires local subtype 0 and global subtype 50, button 3 fires 2 and 52. A press counts as
// held, so a tap shorter than a step is not lost. The no-button event fires only when all three
// buttons are idle.
void FireHeldButtons() {
    bool any = false;
    for (int32_t b = 1; b <= 3; ++b) {
        if (Ask(g_StepInputHooks.mouse_held, b) || Ask(g_StepInputHooks.mouse_pressed, b)) {
            Event_FireMouseLocal(b - 1);
            Event_FireMouseGlobal(49 + b);
            any = true;
        }
    }
    if (!any) Event_FireMouseLocal(ev_no_button);
}

} // namespace

// ---- The pass stamp ------------------------------------------------------------

uint64_t PassStamp_Begin() {
    const uint64_t stamp = uint64_t(g_EventPassCounter);
    g_EventPassCounter = int64_t(stamp + 1);
    return stamp;
}

bool PassStamp_Visits(const CInstance* instance, uint64_t stamp) {
    return instance->IsEligible() && instance->creation_pass <= stamp;
}

void Event_FirePass(int32_t type, int32_t subtype) {
    Event_WalkObjectList(type, subtype, PassStamp_Begin(), [&](CInstance* instance) {
        PerformEventOnInstance(instance, instance, type, subtype);
    });
}

// ---- Step, alarms, keyboard --------------------------------------------------------

void Run_StepEvents(int32_t subtype) {
    Event_FirePass(ev_step, subtype);
}

void Run_Alarms() {
    // One stamp serves all the alarms, so an instance created by the handler of alarm 0 is not
    // counted down by alarm 1 in the same step.
    const uint64_t stamp = PassStamp_Begin();
    for (int32_t n = 0; n < kInstanceAlarmCount; ++n) {
        Event_WalkObjectList(ev_alarm, n, stamp, [&](CInstance* instance) {
            int32_t& alarm = instance->alarm[n];
            // A negative alarm is idle. An alarm at 1 drops to 0 and fires; if the handler leaves
            // it there, the next step takes it to -1 without an event.
            if (alarm < 0) return;
            // Counting down before the event lets the handler set the alarm again without its new
            // value being changed.
            --alarm;
            if (alarm == 0) PerformEventOnInstance(instance, instance, ev_alarm, n);
        });
    }
}

void Event_FireKeyboard(int32_t key) {
    Event_FirePass(ev_keyboard, key);
}
void Event_FireKeyPress(int32_t key) {
    Event_FirePass(ev_keypress, key);
}
void Event_FireKeyRelease(int32_t key) {
    Event_FirePass(ev_keyrelease, key);
}

// For each key the order is keyboard, press, release. A press counts as held too, so a key pressed
// and released within one step raises all three events.
void Run_KeyboardEvents() {
    bool any_down = false, any_pressed = false, any_released = false;
    for (int32_t key = kFirstKeyCode; key <= kLastKeyCode; ++key) {
        const bool pressed = Ask(g_StepInputHooks.key_pressed, key);
        if (pressed || Ask(g_StepInputHooks.key_held, key)) {
            Event_FireKeyboard(key);
            any_down = true;
        }
        if (pressed) {
            Event_FireKeyPress(key);
            any_pressed = true;
        }
        if (Ask(g_StepInputHooks.key_released, key)) {
            Event_FireKeyRelease(key);
            any_released = true;
        }
    }
    // Each of the three kinds ends with exactly one summary event, any key or no key, judged on
    // its own: a held key with no new press gives any key for keyboard and no key for press.
    Event_FireKeyboard(any_down ? vk_anykey : vk_nokey);
    Event_FireKeyPress(any_pressed ? vk_anykey : vk_nokey);
    Event_FireKeyRelease(any_released ? vk_anykey : vk_nokey);
}

// ---- Mouse ---------------------------------------------------------------------------

void Event_FireMouseLocal(int32_t subtype) {
    Event_WalkObjectList(ev_mouse, subtype, PassStamp_Begin(), [&](CInstance* instance) {
        if (OverInstance(instance)) PerformEventOnInstance(instance, instance, ev_mouse, subtype);
    });
}

// Global events share the event type with the local ones; only the subtype differs, and the
// position is not tested.
void Event_FireMouseGlobal(int32_t subtype) {
    Event_FirePass(ev_mouse, subtype);
}

void Event_FireMouseEnterLeave() {
    // Every instance of either list gets its mouse-over state refreshed once:
    // the stamp is moved back onto the instances examined, so an instance
    // whose object is in both lists is passed over the second time.
    const uint64_t stamp = PassStamp_Begin();
    auto refresh = [&](CInstance* instance) {
        if (instance->creation_pass >= stamp) return;
        // Later passes have larger stamps, so raising the value here does not hide the instance
        // from them.
        instance->creation_pass = stamp;
        // Bit 0 means over and bit 1 means outside; the XOR moves the changes into bits 2 and 3.
        // Going from outside (2) to over (1) gives (2 ^ 1) * 4 + 1 = 13, which is an enter.
        // Staying over gives 1, no event, and leaving then gives (1 ^ 2) * 4 + 2 = 14, a leave.
        const uint16_t h = OverInstance(instance) ? 1 : 2;
        instance->mouse_over = uint16_t(((instance->mouse_over & 3) ^ h) * 4 + h);
    };
    Event_WalkObjectList(ev_mouse, ev_mouse_enter, stamp, refresh);
    Event_WalkObjectList(ev_mouse, ev_mouse_leave, stamp, refresh);

    // The events run only after all states are refreshed, so a handler that moves instances cannot
    // affect this step's enter and leave results.
    Event_WalkObjectList(ev_mouse, ev_mouse_enter, PassStamp_Begin(), [](CInstance* instance) {
        if ((instance->mouse_over & 0x4) != 0 && (instance->mouse_over & 0x1) != 0)
            PerformEventOnInstance(instance, instance, ev_mouse, ev_mouse_enter);
    });
    Event_WalkObjectList(ev_mouse, ev_mouse_leave, PassStamp_Begin(), [](CInstance* instance) {
        if ((instance->mouse_over & 0x8) != 0 && (instance->mouse_over & 0x2) != 0)
            PerformEventOnInstance(instance, instance, ev_mouse, ev_mouse_leave);
    });
}

void Run_MouseEvents() {
    // A hidden window skips the whole pass, including the gestures and the update of the stored
    // position.
    if (g_StepInputHooks.window_visible != nullptr && !g_StepInputHooks.window_visible()) return;
    if (g_StepInputHooks.gestures != nullptr) g_StepInputHooks.gestures();

    s_previousMouseX = s_mouseX;
    s_previousMouseY = s_mouseY;
    s_mouseX = g_StepInputHooks.mouse_room_x != nullptr ? g_StepInputHooks.mouse_room_x() : 0;
    s_mouseY = g_StepInputHooks.mouse_room_y != nullptr ? g_StepInputHooks.mouse_room_y() : 0;

    // The mode decides the order: held events come before the press events without it and after
    // them with it.
    if (!g_Version2Mode) FireHeldButtons();
    for (int32_t b = 1; b <= 3; ++b) {
        if (!Ask(g_StepInputHooks.mouse_pressed, b)) continue;
        // Button 1 gives local subtype 4, then the global press shared by all buttons, then global
        // subtype 53. The release loop below works alike, with 7 and 56.
        Event_FireMouseLocal(b + 3);
        Event_FireMouseGlobal(ev_global_press);
        Event_FireMouseGlobal(52 + b);
    }
    if (g_Version2Mode) FireHeldButtons();
    for (int32_t b = 1; b <= 3; ++b) {
        if (!Ask(g_StepInputHooks.mouse_released, b)) continue;
        Event_FireMouseLocal(b + 6);
        Event_FireMouseGlobal(ev_global_release);
        Event_FireMouseGlobal(55 + b);
    }
    Event_FireMouseEnterLeave();
    if (Ask(g_StepInputHooks.wheel_up)) Event_FireMouseGlobal(ev_mouse_wheel_up);
    if (Ask(g_StepInputHooks.wheel_down)) Event_FireMouseGlobal(ev_mouse_wheel_down);
}

// ---- Joysticks -----------------------------------------------------------------------

void Event_FireJoystick(int32_t subtype) {
    Event_FirePass(ev_mouse, subtype);
}

// Does nothing until Run_JoystickEvents has found a handler. An earlier call loses nothing,
// because the pending bit still forces a detection.
void Joystick_Detect() {
    if (!s_anyJoystickEvent) return;
    for (int32_t pad = 0; pad < 2; ++pad) {
        const uint32_t bit = 1u << pad;
        s_joystickMask =
            Ask(g_StepInputHooks.joystick_present, pad) ? s_joystickMask | bit : s_joystickMask & ~bit;
    }
}

void Run_JoystickEvents() {
    if (g_CommandLine.no_direct_input) return;
    if (!s_joystickFlagKnown) {
        int32_t count = 0;
        for (int32_t first : {ev_joystick1_left, ev_joystick2_left}) {
            // Counts the four directions and the eight buttons. The subtype at first + 4 is left
            // out, as the code below never fires it.
            for (int32_t s = first; s < first + 4; ++s)
                count += Object_EventListCount(ev_mouse, s);
            for (int32_t s = first + 5; s < first + 13; ++s)
                count += Object_EventListCount(ev_mouse, s);
        }
        s_anyJoystickEvent = count > 0;
        s_joystickFlagKnown = true;
    }
    if (!s_anyJoystickEvent) return;
    if ((s_joystickMask & kJoystickDetectPending) != 0) {
        // Cleared first, so presence is asked once; a pad plugged in later is noticed only through
        // another call of Joystick_Detect.
        s_joystickMask &= ~kJoystickDetectPending;
        Joystick_Detect();
    }
    for (int32_t pad = 0; pad < 2; ++pad) {
        JoystickState state;
        if ((s_joystickMask & (1u << pad)) == 0) continue;
        if (g_StepInputHooks.joystick_read == nullptr || !g_StepInputHooks.joystick_read(pad, &state))
            continue;
        const int32_t left = pad == 0 ? ev_joystick1_left : ev_joystick2_left;
        // Values from 20000 to 44000 count as centred. The state starts at 0, which is below the
        // limit, so a reader that returns true must fill both axes. The axes are independent, so a
        // diagonal fires two events.
        if (state.x < 20000) Event_FireJoystick(left);
        if (state.x > 44000) Event_FireJoystick(left + 1);
        if (state.y < 20000) Event_FireJoystick(left + 2);
        if (state.y > 44000) Event_FireJoystick(left + 3);
        for (int32_t i = 1; i <= 8; ++i) {
            // Bit 0 is button 1 and fires left + 5; bit 7 is button 8 and fires left + 12.
            if ((state.buttons & (1u << (i - 1))) != 0) Event_FireJoystick(left + 4 + i);
        }
    }
}

// ---- Asynchronous results ----------------------------------------------------------

bool Event_IsAsyncSubtype(int32_t subtype) {
    return (subtype >= 60 && subtype <= 64) || subtype == 66 || subtype == 67 ||
           (subtype >= 69 && subtype <= 75);
}

void Event_FireAsync(int32_t subtype) {
    // Other subtypes are dropped without an event, so callers may pass on whatever a request
    // returned.
    if (!Event_IsAsyncSubtype(subtype)) return;
    Event_WalkObjectList(ev_other, subtype, PassStamp_Begin(), [&](CInstance* instance) {
        PerformEvent(instance, instance, instance->object_index, ev_other, subtype);
    });
}

namespace {

void ReleaseAsyncMap() {
    if (g_AsyncLoadMap >= 0) DsMap_Destroy(g_AsyncLoadMap);
    g_AsyncLoadMap = -1;
}

// The map exists only while the event runs; it is destroyed right after, so handlers must copy
// what they want to keep.
void ReportProgress(HTTP_REQ_CONTEXT* request) {
    g_AsyncLoadMap = -1;
    g_AsyncLoadMap = DsMap_CreateFromPairs({
        {"id", double(request->id), nullptr},
        {"status", 1.0, nullptr},
        {"url", 0.0, request->url != nullptr ? request->url : ""},
        {"contentLength", double(request->content_length), nullptr},
        {"sizeDownloaded", double(request->bytes_received), nullptr},
    });
    Event_FireAsync(ev_async);
    ReleaseAsyncMap();
}

// Expects a request already taken off the list, since it ends by destroying it. The event comes
// before the cleanup, so the request's data still exists while handlers run. A subtype below 60
// raises no event, but its map is released all the same.
void HandFinished(HTTP_REQ_CONTEXT* request) {
    g_AsyncLoadMap = -1;
    int32_t map_id = -1;
    const int32_t subtype = request->process(request, request->user_data, &map_id);
    g_AsyncLoadMap = map_id;
    if (subtype >= 60) Event_FireAsync(subtype);
    ReleaseAsyncMap();
    if (request->cleanup != nullptr) request->cleanup(request);
    Async_DestroyRequest(request);
}

} // namespace

void Run_AsyncEvents() {
    if (g_AsyncHooks.service_callbacks != nullptr) g_AsyncHooks.service_callbacks();
    if (g_AsyncHooks.reap_workers != nullptr) g_AsyncHooks.reap_workers();

    // Both locks, taken in this order, stay held to the end of the pass, and so also while event
    // code runs.
    MutexGuard http(Async_HttpMutex());
    DsMutexGuard ds;
    HTTP_REQ_CONTEXT** head = Async_RequestList();
    // Records made while the pass runs (by the events it raises) wait for the
    // next frame's pass: a request issued from its own event would otherwise
    // be handed back in the same pass, and its event would issue the next,
    // for ever.
    const uint64_t pass = Async_BeginPass();

    HTTP_REQ_CONTEXT* previous = nullptr;
    for (HTTP_REQ_CONTEXT* request = *head; request != nullptr;) {
        HTTP_REQ_CONTEXT* next = request->next;
        if (!request->active || request->pass == pass) {
            previous = request;
            request = next;
            continue;
        }
        // Polling comes first, so a request that finishes in this call is handed over in the same
        // pass.
        if (request->poll != nullptr) request->poll(request);
        if (request->status == kAsyncStatusInProgress && request->process != nullptr) {
            ReportProgress(request);
        } else if (request->status == kAsyncStatusFinished) {
            // The request leaves the list before its event runs, so the restarted walk cannot meet
            // it after it is destroyed.
            if (previous != nullptr) {
                previous->next = request->next;
            } else {
                *head = request->next;
            }
            request->next = nullptr;
            if (request->process != nullptr) {
                HandFinished(request);
            } else {
                if (request->cleanup != nullptr) request->cleanup(request);
                Async_DestroyRequest(request);
            }
            // The event code may have changed the list: the walk starts
            // again at its head (what the pass's own events added is passed
            // over), so a download still in progress before this point is
            // visited, and reported, once more.
            previous = nullptr;
            request = *head;
            continue;
        }
        previous = request;
        request = next;
    }
}

void StepPasses_Reset() {
    s_mouseX = s_mouseY = s_previousMouseX = s_previousMouseY = 0;
    // Sets the pending bit again, so the next joystick pass recounts the handlers and detects the
    // pads.
    s_joystickMask = kJoystickDetectPending;
    s_joystickFlagKnown = false;
    s_anyJoystickEvent = false;
}
