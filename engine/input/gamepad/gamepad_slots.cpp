/*
 * Binds the devices reported by the platform layer to a table of CGamepad objects and refreshes
 * those objects when polled. The back end must start before the slots are created, because the
 * scan that fills the table does nothing without it. A scan releases the slots of vanished devices
 * and then attaches new ones; between scans Gamepad_Update reads each assigned device, and a
 * failed read releases its slot too. The remaining functions work on that table: they translate
 * gp_ constants by slot and present a connected pad as a legacy joystick.
 */
#include "engine/input/gamepad/gamepad_slots.h"
#include "engine/core/system/os_support.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/console.h"
#include "engine/ds/ds_services.h"
#include "engine/input/gamepad/gamepad.h"
#include "engine/runner/async/async_requests.h"
#include "engine/runner/data/data_format.h"
#include "engine/runner/data/general_header.h"
#include "platform/gamepads.h"
#include "platform/window.h"

namespace {

constexpr int32_t kExtraPadButtons = 128;
constexpr int32_t kExtraPadAxes = 40;
constexpr int32_t kGpFirstButton = 32769; // gp_face1
constexpr int32_t kGpFirstAxis = 32785;   // gp_axislh
constexpr int32_t kGpLastAxis = 32788;    // gp_axisrv

// The pad exists for as long as the table does, connected or not, so code here dereferences it
// without a check. Whether a slot is taken is decided by device alone.
struct Slot {
    std::unique_ptr<CGamepad> pad;
    int32_t device = -1; // the device layer's id, -1 none
};
std::vector<Slot> s_slots;
// Holds exactly the extra slots whose device is -1: Attach pops one as it assigns it and Release
// pushes it back. Changing device anywhere else would break that match.
std::vector<int32_t> s_freeExtra; // stack: the back is handed out next
bool s_backEnd = false;

// While a window exists but is not active, standard pads are not read and so keep their last
// values. With no window at all they are polled.
bool StandardPolling() {
    if (!s_backEnd || (g_GeneralHeader.feature_flags & data_format::gen8::kFeatureStandardPads) == 0)
        return false;
    return !platform::Window_Exists() || platform::Window_IsActive();
}

bool Assigned(int32_t device) {
    return std::any_of(s_slots.begin(), s_slots.end(),
                       [device](const Slot& s) { return s.device == device; });
}

// The slot must be assigned when this is called; releasing a free extra slot would push it twice
// and later hand it to two devices. Standard slots need no stack, since Attach searches them for
// device -1.
void Release(int32_t slot) {
    Slot& s = s_slots[size_t(slot)];
    s.device = -1;
    s.pad->SetDescription("");
    s.pad->SetConnected(false);
    if (slot >= kStandardPadSlots) s_freeExtra.push_back(slot);
}

// Buttons 0..15 from entries 0..15 and 16 from "back"; axes from entries
// 16..19; raw objects that no entry used follow.
void ApplyMapping(CGamepad& pad, const GamepadMapping& m, const std::vector<float>& buttons,
                  const std::vector<float>& axes, const std::vector<int32_t>& hats) {
    // Only a button used as a button, or an axis used as an axis, is marked. An axis that drives a
    // button is therefore seen twice: raw axis 4 mapped to a trigger sets that button and also
    // follows the four mapped axes.
    std::vector<bool> usedButton(buttons.size()), usedAxis(axes.size());
    auto raw = [](const std::vector<float>& values, int32_t i) {
        return i >= 0 && size_t(i) < values.size() ? values[size_t(i)] : 0.0f;
    };
    auto hat = [&hats](const MappingEntry& e) {
        return e.index >= 0 && size_t(e.index) < hats.size() && (hats[size_t(e.index)] & e.hat_mask) != 0
                   ? 1.0f
                   : 0.0f;
    };
    auto mark = [](std::vector<bool>& used, int32_t i) {
        if (i >= 0 && size_t(i) < used.size()) used[size_t(i)] = true;
    };
    std::vector<float> outButtons, outAxes;
    for (int32_t b = 0; b <= 16; ++b) {
        // Entries 16..19 belong to the axes, so the seventeenth button takes its value from entry
        // 20.
        const MappingEntry& e = m.entries[b < 16 ? b : 20];
        float value = 0;
        // Rescales -1..1 to 0..1: a trigger resting at -1 gives 0, halfway at 0 gives 0.5 and
        // fully pressed at 1 gives 1.
        if (e.kind == MappingKind::Axis) value = (raw(axes, e.index) + 1.0f) / 2.0f;
        if (e.kind == MappingKind::Button) {
            value = raw(buttons, e.index);
            mark(usedButton, e.index);
        }
        if (e.kind == MappingKind::Hat) value = hat(e);
        outButtons.push_back(value);
    }
    for (int32_t a = 16; a < 20; ++a) {
        const MappingEntry& e = m.entries[a];
        float value = 0;
        if (e.kind == MappingKind::Axis) {
            value = raw(axes, e.index);
            mark(usedAxis, e.index);
        }
        if (e.kind == MappingKind::Button) value = raw(buttons, e.index);
        if (e.kind == MappingKind::Hat) value = hat(e);
        outAxes.push_back(value);
    }
    // The leftovers keep their raw order. With 12 raw buttons of which 10 were used, the pad ends
    // up with 17 + 2 = 19 buttons.
    for (size_t b = 0; b < buttons.size(); ++b)
        if (!usedButton[b]) outButtons.push_back(buttons[b]);
    for (size_t a = 0; a < axes.size(); ++a)
        if (!usedAxis[a]) outAxes.push_back(axes[a]);
    // Update receives bare pointers without lengths, so the pad's counts must be set to match the
    // vectors first. The hat count is 0 because mapped hats have already become button or axis
    // values.
    pad.ResizeWithHats(int32_t(outButtons.size()), int32_t(outAxes.size()), 0);
    pad.Update(outButtons.data(), outAxes.data());
}

void PollExtra(int32_t slot) {
    Slot& s = s_slots[size_t(slot)];
    std::vector<float> buttons, axes;
    std::vector<int32_t> hats;
    if (!platform::Pads_ReadRaw(s.device, &buttons, &axes, &hats)) {
        // Must come before Release, which blanks the description printed here.
        g_OutputConsole->Output("Lost device -> %s - %08x\n", s.pad->Description().c_str(), 0x8007001Eu);
        Release(slot);
        return;
    }
    if (s.pad->Mapping() != nullptr) {
        ApplyMapping(*s.pad, *s.pad->Mapping(), buttons, axes, hats);
    } else {
        s.pad->ResizeWithHats(int32_t(buttons.size()), int32_t(axes.size()), int32_t(hats.size()));
        s.pad->UpdateWithHats(buttons.data(), axes.data(), hats.data());
    }
    // Runs after each successful read, but matters for a newly attached pad: it becomes connected
    // here, once its first values are in place.
    s.pad->SetConnected(true);
}

void PollStandard(int32_t slot) {
    Slot& s = s_slots[size_t(slot)];
    float buttons[kStandardPadButtons], axes[kStandardPadAxes];
    if (!platform::Pads_ReadStandard(s.device, buttons, axes)) {
        Release(slot);
        return;
    }
    s.pad->Update(buttons, axes);
    // Vibration reaches the device only as part of a successful poll, so changes made while
    // standard polling is paused wait for the next one.
    platform::Pads_Rumble(s.device, s.pad->VibrationLeft(), s.pad->VibrationRight());
}

// Standard pads take the first free standard slot and connect at once (they
// never take an extra slot); the others take a free extra slot and connect
// at their next poll.
void Attach(const platform::PadInfo& info) {
    if (info.standard) {
        if ((g_GeneralHeader.feature_flags & data_format::gen8::kFeatureStandardPads) == 0) return;
        for (int32_t i = 0; i < kStandardPadSlots; ++i) {
            if (s_slots[size_t(i)].device != -1) continue;
            s_slots[size_t(i)].device = info.id;
            s_slots[size_t(i)].pad->SetDescription("XInput STANDARD GAMEPAD");
            s_slots[size_t(i)].pad->SetConnected(true);
            return;
        }
        // With all four standard slots taken the device stays unassigned. A later scan tries it
        // again, as does one after the extra slots have run out.
        return;
    }
    if (s_freeExtra.empty()) return;
    const int32_t slot = s_freeExtra.back();
    s_freeExtra.pop_back();
    Slot& s = s_slots[size_t(slot)];
    s.device = info.id;
    // The GUID has to be set before the next line asks for the mapping, which is chosen by product
    // GUID.
    s.pad->SetGUID(info.product_guid);
    s.pad->SetDescription(s.pad->Mapping() != nullptr ? s.pad->Mapping()->name : info.name);
}

} // namespace

bool Gamepad_StartBackEnd() {
    std::string reason;
    s_backEnd = platform::Pads_Start(&reason);
    return s_backEnd;
}

bool Gamepad_Supported() {
    return s_backEnd;
}

// Rebuilds the table from nothing, so pointers obtained earlier from Gamepad_Get become invalid.
// With extra slots the count is 4 + 8 = 12.
void Gamepad_InitSlots(bool extra_slots) {
    const int32_t extra = extra_slots ? kExtraPadSlots : 0;
    g_OutputConsole->Output("Attempting to set gamepadcount to %d\n", kStandardPadSlots + extra);
    s_slots.clear();
    s_freeExtra.clear();
    for (int32_t i = 0; i < kStandardPadSlots; ++i)
        s_slots.push_back({std::make_unique<CGamepad>(kStandardPadButtons, kStandardPadAxes), -1});
    for (int32_t i = 0; i < extra; ++i)
        s_slots.push_back({std::make_unique<CGamepad>(kExtraPadButtons, kExtraPadAxes), -1});
    // Pushed from the highest down, so that slot 4 lies at the back and goes to the first extra
    // pad, then slot 5 and so on.
    for (int32_t i = kStandardPadSlots + extra - 1; i >= kStandardPadSlots; --i)
        s_freeExtra.push_back(i);
    Gamepad_DevicesChanged();
}

// Releases before it attaches, so a slot freed by this scan can serve a new device in the same
// scan. If the pad in slot 5 is swapped for another raw pad, the new one gets slot 5. Devices that
// already have a slot keep it.
void Gamepad_DevicesChanged() {
    if (!s_backEnd || s_slots.empty()) return;
    const std::vector<platform::PadInfo> pads = platform::Pads_List();
    for (int32_t i = 0; i < int32_t(s_slots.size()); ++i) {
        const int32_t device = s_slots[size_t(i)].device;
        if (device == -1) continue;
        const bool present =
            std::any_of(pads.begin(), pads.end(), [device](const auto& p) { return p.id == device; });
        if (!present) Release(i);
    }
    for (const platform::PadInfo& info : pads) {
        if (!Assigned(info.id)) Attach(info);
    }
}

// Extra pads are polled whether or not the window is active; only the standard slots obey
// StandardPolling, which is asked once so that all of them are treated alike within a step.
void Gamepad_Update() {
    const bool standard = StandardPolling();
    for (int32_t i = 0; i < int32_t(s_slots.size()); ++i) {
        if (s_slots[size_t(i)].device == -1) continue;
        if (i >= kStandardPadSlots) {
            PollExtra(i);
        } else if (standard && s_slots[size_t(i)].pad->Connected()) {
            PollStandard(i);
        }
    }
}

void Gamepad_PostConnectedEvents() {
    for (int32_t i = 0; i < int32_t(s_slots.size()); ++i) {
        if (s_slots[size_t(i)].pad->Connected()) Gamepad_PostConnection(i, true);
    }
}

// Clearing the back-end flag makes later scans return at once, so Gamepad_StartBackEnd has to
// succeed again before new slots can receive devices.
void Gamepad_Shutdown() {
    s_slots.clear();
    s_freeExtra.clear();
    platform::Pads_Stop();
    s_backEnd = false;
}

int32_t Gamepad_Count() {
    return int32_t(s_slots.size());
}

// The table keeps ownership; the pointer lasts until Gamepad_InitSlots or Gamepad_Shutdown clears
// the slots.
CGamepad* Gamepad_Get(int32_t slot) {
    return slot >= 0 && slot < int32_t(s_slots.size()) ? s_slots[size_t(slot)].pad.get() : nullptr;
}

int32_t Gamepad_SlotOf(const CGamepad* pad) {
    for (int32_t i = 0; i < int32_t(s_slots.size()); ++i) {
        if (s_slots[size_t(i)].pad.get() == pad) return i;
    }
    return -1;
}

void Gamepad_PostConnection(int32_t slot, bool connected) {
    const int32_t map = DsMap_CreateFromPairs({
        {"event_type", 0, connected ? "gamepad discovered" : "gamepad lost"},
        {"pad_index", double(slot), nullptr},
    });
    Async_PostEvent(map, ev_system_event);
}

// On an extra slot, button constants become 0..15, axis constants become 0..3 and other values
// come back unchanged. On a standard slot the table gives the pad's own order, so 32769 becomes 12
// and 32781 becomes 0, and a constant outside the buttons gives 0.
int32_t Gamepad_TranslateButton(int32_t slot, int32_t button) {
    if (button < 32768) return button;
    const int32_t n = button - kGpFirstButton;
    if (slot >= kStandardPadSlots) {
        if (n >= 0 && n < 16) return n;
        return button >= kGpFirstAxis && button <= kGpLastAxis ? button - kGpFirstAxis : button;
    }
    // face1..4, shoulders, triggers, select, start, sticks, d-pad.
    static constexpr int8_t kStandard[16] = {12, 13, 14, 15, 8, 9, 10, 11, 5, 4, 6, 7, 0, 1, 2, 3};
    return n >= 0 && n < 16 ? kStandard[n] : 0;
}

// Mirrors Gamepad_TranslateButton: on an extra slot a button constant gives its button number, so
// 32770 becomes 1. On a standard slot the result may carry kPadNegateAxis beside the index, as
// 32786 does with axis 1, so it must not be used directly as an index.
int32_t Gamepad_TranslateAxis(int32_t slot, int32_t axis) {
    if (axis < 32768) return axis;
    const int32_t n = axis - kGpFirstAxis;
    if (slot >= kStandardPadSlots) {
        if (axis >= kGpFirstButton && axis < kGpFirstAxis) return axis - kGpFirstButton;
        return n >= 0 && n < 4 ? n : axis;
    }
    // Down is positive on both vertical axes.
    static constexpr int32_t kStandard[4] = {0, int32_t(kPadNegateAxis | 1), 2, int32_t(kPadNegateAxis | 3)};
    return n >= 0 && n < 4 ? kStandard[n] : 0;
}

// Fills the output only when a pad is found; on false the caller's structure is left untouched.
bool Gamepad_LegacyJoystick(int32_t joystick, LegacyJoystick* out) {
    const int32_t wanted = joystick == 2 ? 2 : 1;
    int32_t seen = 0;
    for (int32_t i = 0; i < int32_t(s_slots.size()); ++i) {
        const CGamepad& pad = *s_slots[size_t(i)].pad;
        // The short circuit makes seen count connected pads only. With slots 1 and 4 connected,
        // joystick 2 is slot 4.
        if (!pad.Connected() || ++seen != wanted) continue;
        auto position = [](float value) {
            // Maps -1 to 0, 0 to 32767 (32767.5 truncated) and 1 to 65535; the clamp keeps values
            // beyond that range from leaving 16 bits.
            return uint32_t(std::clamp((value + 1.0f) * 32767.5f, 0.0f, 65535.0f));
        };
        *out = LegacyJoystick{};
        out->name = pad.Description();
        int32_t hat = 0;
        if (i < kStandardPadSlots) {
            // The standard layout as the legacy interface shows it: A, B, X,
            // Y, shoulders, back, start, sticks; the d-pad as point of view.
            static constexpr int8_t kButtons[10] = {12, 13, 14, 15, 8, 9, 5, 4, 6, 7};
            for (int32_t b = 0; b < 10; ++b)
                if (pad.ButtonDown(kButtons[b])) out->buttons |= 1u << b;
            out->x = position(pad.AxisValue(0));
            out->y = position(-pad.AxisValue(1));
            // Both triggers share one axis: button 10 alone moves it to 65535, button 11 alone to
            // 0, and equal pressure leaves it centred.
            out->z = position(pad.ButtonValue(10) - pad.ButtonValue(11));
            out->r = position(-pad.AxisValue(3));
            out->u = position(pad.AxisValue(2));
            out->axis_count = 5;
            out->button_count = 10;
            // Turns pad buttons 0..3 into the hat's bit order of up, right, down, left. Buttons 0
            // and 3 together set bits 0 and 1, giving 3, which the table below turns into 4500.
            for (int32_t bit = 0; bit < 4; ++bit)
                if (pad.ButtonDown(bit))
                    hat |= int32_t(1u << (bit == 0 ? 0 : bit == 1 ? 2 : bit == 2 ? 3 : 1));
            out->has_pov = true;
        } else {
            // Lists the fields in raw axis order. Axes the pad lacks keep the centre value, and
            // axes past the sixth are counted in axis_count but have no position.
            uint32_t* axes[6] = {&out->x, &out->y, &out->z, &out->r, &out->u, &out->v};
            for (int32_t a = 0; a < 6 && a < pad.AxisCount(); ++a)
                *axes[a] = position(pad.AxisValue(a));
            for (int32_t b = 0; b < 32 && b < pad.ButtonCount(); ++b)
                if (pad.ButtonDown(b)) out->buttons |= 1u << b;
            out->axis_count = pad.AxisCount();
            out->button_count = pad.ButtonCount();
            out->has_pov = pad.HatCount() > 0 || pad.AxisCount() > 2;
            hat = pad.HatValue(0);
        }
        // Hat bits to hundredths of a degree clockwise from up.
        static constexpr uint32_t kPov[16] = {65535, 0,     9000,  4500,  18000, 65535, 13500, 65535,
                                              27000, 31500, 65535, 65535, 22500, 65535, 65535, 65535};
        // The mask keeps the index within the 16 entries. Opposite directions together, such as up
        // and down (5), read as centred.
        out->pov = kPov[hat & 15];
        return true;
    }
    return false;
}

// The sum picks the key: x 0 and y 0 give 97 + 0 + 6 = 103, the upper left, and x 50000 at mid
// height gives 97 + 2 + 3 = 102. Positions of exactly 20000 or 44000 count as the middle.
int32_t Joystick_Direction(uint32_t x, uint32_t y) {
    const int32_t column = x < 20000 ? 0 : x > 44000 ? 2 : 1;
    const int32_t row = y < 20000 ? 6 : y > 44000 ? 0 : 3;
    return 97 + column + row;
}

float Joystick_Position(uint32_t raw) {
    return static_cast<float>(raw) / 32767.0f - 1.0f;
}

// The centred value 65535 becomes 655.35 and so -1, while 36000 is exactly 360 and is returned as
// it is.
float Joystick_Pov(uint32_t hundredths) {
    const float degrees = static_cast<float>(hundredths) / 100.0f;
    return degrees > 360.0f ? -1.0f : degrees;
}

// Attach reads a mapping's name when a pad gets its slot, so this has to run before
// Gamepad_InitSlots for the pads present at start to be named from it.
void Gamepad_LoadMappings() {
    GamepadMapping_AddFromText(kBuiltInMappingText);
    std::string text;
    if (Runner_ReadSaveFile("gamecontrollerdb.txt", text) ||
        Runner_ReadBundleFile("gamecontrollerdb.txt", text))
        GamepadMapping_AddFromText(text);
    if (const char* variable = std::getenv("SDL_GAMECONTROLLERCONFIG")) GamepadMapping_AddOne(variable);
}
