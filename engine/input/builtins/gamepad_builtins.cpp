// Script bindings of the gamepad slots, the mapping database and the legacy
// joysticks. A device argument outside the slot table leaves the result at
// its default and changes nothing.
#include "engine/core/builtins/builtin_results.h"
#include "engine/core/system/os_support.h"
#include "engine/input/builtins/input_builtins.h"

#include "engine/core/builtins/argument_getters.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/console.h"
#include "engine/core/system/error_report.h"
#include "engine/input/gamepad/gamepad.h"
#include "engine/input/gamepad/gamepad_slots.h"

namespace {

using Args = RValue*;

// The drivers' notice, once per run, when no pad back end runs.
void NoticeUnsupported() {
    // The flag is set only when the notice is printed, so runs with a working back end never set
    // it.
    static bool told = false;
    if (Gamepad_Supported() || told) return;
    told = true;
    g_DebugConsole->Output("!!!!! %s not found. Gamepad support disabled", "xinput1_3.dll");
}

// Gives null for a device outside the slot table, and every caller in this file tests for that. A
// non-null pad need not be connected: F_GamepadIsConnected checks both.
CGamepad* Pad(Args args) {
    return Gamepad_Get(QbGetInt32(args, 0));
}
// Used by the bindings that read live input or drive the pad. The notice comes before the lookup,
// so it is printed even when the device number is invalid; bindings that go through Pad stay
// silent.
CGamepad* DrivenPad(Args args) {
    NoticeUnsupported();
    return Pad(args);
}

void F_GamepadIsSupported(ZR_BUILTIN_ARGS) {
    QbSetReal(result, Gamepad_Supported() ? 1 : 0);
}
void F_GamepadGetDeviceCount(ZR_BUILTIN_ARGS) {
    QbSetReal(result, Gamepad_Count());
}
void F_GamepadIsConnected(ZR_BUILTIN_ARGS) {
    CGamepad* pad = Pad(args);
    // && binds tighter than ?:, so the whole test selects between 1 and 0, and Connected is not
    // called on a null pad.
    QbSetReal(result, pad != nullptr && pad->Connected() ? 1 : 0);
}
void F_GamepadGetDescription(ZR_BUILTIN_ARGS) {
    CGamepad* pad = Pad(args);
    QbSetText(result, pad != nullptr ? pad->Description() : "");
}
void F_GamepadGetButtonThreshold(ZR_BUILTIN_ARGS) {
    CGamepad* pad = Pad(args);
    QbSetReal(result, pad != nullptr ? pad->ButtonThreshold() : 0);
}
void F_GamepadSetButtonThreshold(ZR_BUILTIN_ARGS) {
    CGamepad* pad = Pad(args);
    // An invalid device returns before argument 1 is read, so it raises no range error either.
    if (pad == nullptr) return;
    const double value = QbGetReal(args, 1);
    // Both ends are accepted. NaN fails both comparisons and so takes the error branch. The test
    // is made on the double, so 1.00000001 is refused although it would round to 1 as a float.
    if (value >= 0 && value <= 1)
        pad->SetButtonThreshold(float(value));
    else
        Error_Show("Button threshold is outside the accepted range", false);
}
void F_GamepadGetAxisDeadzone(ZR_BUILTIN_ARGS) {
    CGamepad* pad = Pad(args);
    QbSetReal(result, pad != nullptr ? pad->AxisDeadzone() : 0);
}
void F_GamepadSetAxisDeadzone(ZR_BUILTIN_ARGS) {
    CGamepad* pad = Pad(args);
    if (pad == nullptr) return;
    const double value = QbGetReal(args, 1);
    // The dead zone follows the same rule as the button threshold: 0 to 1 inclusive, and a refused
    // value leaves the old one in place.
    if (value >= 0 && value <= 1)
        pad->SetAxisDeadzone(float(value));
    else
        Error_Show("Axis dead zone is outside the accepted range", false);
}
void F_GamepadButtonCount(ZR_BUILTIN_ARGS) {
    CGamepad* pad = Pad(args);
    QbSetReal(result, pad != nullptr ? pad->ButtonCount() : 0);
}

// The button checks translate the button for the slot first.
template <bool (CGamepad::*Check)(int32_t) const> void F_ButtonFlag(ZR_BUILTIN_ARGS) {
    CGamepad* pad = DrivenPad(args);
    // The && keeps the translation from running for an invalid slot. The slot number is read from
    // argument 0 again because the translation needs it along with the button.
    QbSetReal(result, pad != nullptr &&
                              (pad->*Check)(Gamepad_TranslateButton(QbGetInt32(args, 0), QbGetInt32(args, 1)))
                          ? 1
                          : 0);
}
// These are constant function pointers, one for each member function given as Check, so the three
// bindings share one body.
constexpr auto F_GamepadButtonCheck = F_ButtonFlag<&CGamepad::ButtonDown>;
constexpr auto F_GamepadButtonCheckPressed = F_ButtonFlag<&CGamepad::ButtonPressed>;
constexpr auto F_GamepadButtonCheckReleased = F_ButtonFlag<&CGamepad::ButtonReleased>;

void F_GamepadButtonValue(ZR_BUILTIN_ARGS) {
    CGamepad* pad = DrivenPad(args);
    // The button goes through the same translation as in the checks above, so one script number
    // means the same button in both.
    QbSetReal(result, pad != nullptr ? pad->ButtonValue(
                                           Gamepad_TranslateButton(QbGetInt32(args, 0), QbGetInt32(args, 1)))
                                     : 0);
}
void F_GamepadAxisCount(ZR_BUILTIN_ARGS) {
    CGamepad* pad = Pad(args);
    QbSetReal(result, pad != nullptr ? pad->AxisCount() : 0);
}
void F_GamepadAxisValue(ZR_BUILTIN_ARGS) {
    CGamepad* pad = DrivenPad(args);
    // Axes have a translation of their own; passing an axis through the button one would mix two
    // numberings.
    QbSetReal(result, pad != nullptr
                          ? pad->AxisValue(Gamepad_TranslateAxis(QbGetInt32(args, 0), QbGetInt32(args, 1)))
                          : 0);
}
void F_GamepadHatValue(ZR_BUILTIN_ARGS) {
    CGamepad* pad = DrivenPad(args);
    // The hat index is passed on as given, without the translation that buttons and axes get.
    QbSetReal(result, pad != nullptr ? pad->HatValue(QbGetInt32(args, 1)) : 0);
}
void F_GamepadHatCount(ZR_BUILTIN_ARGS) {
    CGamepad* pad = Pad(args);
    QbSetReal(result, pad != nullptr ? pad->HatCount() : 0);
}
void F_GamepadRemoveMapping(ZR_BUILTIN_ARGS) {
    if (CGamepad* pad = Pad(args)) pad->RemoveMapping();
}
void F_GamepadTestMapping(ZR_BUILTIN_ARGS) {
    // The mapping text is read only once the slot is known to exist.
    if (CGamepad* pad = Pad(args)) pad->SetMapping(QbGetString(args, 1));
}
void F_GamepadGetMapping(ZR_BUILTIN_ARGS) {
    CGamepad* pad = Pad(args);
    // An invalid device answers with a text of its own here, not with the default result, so a
    // script can tell it from a slot without a mapping. Returning the call is allowed because its
    // type is void.
    if (pad == nullptr) return QbSetText(result, "device index out of range");
    QbSetText(result, pad->Mapping() != nullptr ? GamepadMapping_ToString(*pad->Mapping()) : "no mapping");
}
void F_GamepadGetGuid(ZR_BUILTIN_ARGS) {
    CGamepad* pad = Pad(args);
    if (pad == nullptr) return QbSetText(result, "device index out of range");
    // An empty identifier becomes "none", which keeps the result distinct from the out of range
    // text above.
    QbSetText(result, pad->GUID().empty() ? "none" : pad->GUID());
}
void F_GamepadSetVibration(ZR_BUILTIN_ARGS) {
    CGamepad* pad = DrivenPad(args);
    if (pad != nullptr) pad->SetVibration(float(QbGetReal(args, 1)), float(QbGetReal(args, 2)));
    // The result is 0 whether or not a pad was found.
    QbSetReal(result, 0);
}
void F_GamepadAddMappingFromString(ZR_BUILTIN_ARGS) {
    GamepadMapping_AddOne(QbGetString(args, 0));
}
void F_GamepadAddMappingFromFile(ZR_BUILTIN_ARGS) {
    std::string text;
    const std::string name = QbGetString(args, 0);
    // The save file is tried first and the bundle only if that fails, so a save file hides a
    // bundled file of the same name.
    const bool read = Runner_ReadSaveFile(name, text) || Runner_ReadBundleFile(name, text);
    // Answers 0 when neither file could be read, and otherwise whatever adding the mappings
    // returns.
    QbSetReal(result, read ? GamepadMapping_AddFromText(text) : 0);
}
void F_GamepadGetHardwareMappings(ZR_BUILTIN_ARGS) {
    QbSetText(result, GamepadMapping_ListAll());
}
void F_GamepadSetColour(ZR_BUILTIN_ARGS) {
    // The colour is only printed. The mask keeps the low 24 bits and the OR sets bit 24: 0xFF8000
    // prints as 0x1ff8000, and -1 prints as 0x1ffffff. The cast to unsigned comes first so that
    // negative colours are masked as bit patterns.
    if (DrivenPad(args) != nullptr)
        g_DebugConsole->Output("setting pad color to 0x%x\n",
                               (uint32_t(QbGetInt32(args, 1)) & 0xFFFFFFu) | 0x1000000u);
    QbSetReal(result, 0);
}
// No back end defines options: setting fails and reading gives undefined.
void F_GamepadSetOption(ZR_BUILTIN_ARGS) {
    // Set before the slot is looked up, so the early return also answers false.
    RValue_SetBool(&result, false);
    if (DrivenPad(args) == nullptr) return;
    // A name that is not a string is replaced by an empty one, so QbGetString is called only on a
    // string.
    const char* name = args[1].Kind() == VALUE_STRING ? QbGetString(args, 1) : "";
    g_OutputConsole->Output("Failed to set option '%s' for gamepad %d.\n", name, QbGetInt32(args, 0));
}
void F_GamepadGetOption(ZR_BUILTIN_ARGS) {
    // The result is never written in this function, which is how it stays undefined.
    if (DrivenPad(args) == nullptr) return;
    const char* name = args[1].Kind() == VALUE_STRING ? QbGetString(args, 1) : "";
    g_OutputConsole->Output("Could not get option '%s' for gamepad %d.\n", name, QbGetInt32(args, 0));
}

// ---- Legacy joysticks ------------------------------------------------------------------------

bool Joystick(Args args, LegacyJoystick* state) {
    // Fills the state and tells whether that succeeded. The bindings that test it choose their own
    // fallback: an empty name, 0 for counts and positions, -1 for the hat.
    return Gamepad_LegacyJoystick(QbGetInt32(args, 0), state);
}
void F_JoystickExists(ZR_BUILTIN_ARGS) {
    LegacyJoystick j;
    QbSetReal(result, Joystick(args, &j) ? 1 : 0);
}
void F_JoystickName(ZR_BUILTIN_ARGS) {
    LegacyJoystick j;
    QbSetText(result, Joystick(args, &j) ? j.name : "");
}
void F_JoystickAxes(ZR_BUILTIN_ARGS) {
    LegacyJoystick j;
    QbSetReal(result, Joystick(args, &j) ? j.axis_count : 0);
}
void F_JoystickButtons(ZR_BUILTIN_ARGS) {
    LegacyJoystick j;
    QbSetReal(result, Joystick(args, &j) ? j.button_count : 0);
}
void F_JoystickHasPov(ZR_BUILTIN_ARGS) {
    LegacyJoystick j;
    QbSetReal(result, Joystick(args, &j) && j.has_pov ? 1 : 0);
}
void F_JoystickDirection(ZR_BUILTIN_ARGS) {
    LegacyJoystick j;
    Joystick(args, &j);
    QbSetReal(result, Joystick_Direction(j.x, j.y));
}
void F_JoystickCheckButton(ZR_BUILTIN_ARGS) {
    LegacyJoystick j;
    const int32_t button = QbGetInt32(args, 1);
    // Buttons count from 1, so button n is bit n - 1: with buttons = 5 (binary 101), buttons 1 and
    // 3 are down and 2 is up. The range test must come before the shift, because a negative or too
    // large shift count is undefined.
    QbSetReal(result,
              Joystick(args, &j) && button >= 1 && button <= 32 && (j.buttons >> (button - 1) & 1) != 0 ? 1
                                                                                                        : 0);
}
// The field is a template argument, so the six axes share this body and differ only in the member
// they read.
template <uint32_t LegacyJoystick::*Field> void F_Position(ZR_BUILTIN_ARGS) {
    LegacyJoystick j;
    QbSetReal(result, Joystick(args, &j) ? Joystick_Position(j.*Field) : 0.0f);
}
constexpr auto F_JoystickXpos = F_Position<&LegacyJoystick::x>;
constexpr auto F_JoystickYpos = F_Position<&LegacyJoystick::y>;
constexpr auto F_JoystickZpos = F_Position<&LegacyJoystick::z>;
constexpr auto F_JoystickRpos = F_Position<&LegacyJoystick::r>;
constexpr auto F_JoystickUpos = F_Position<&LegacyJoystick::u>;
constexpr auto F_JoystickVpos = F_Position<&LegacyJoystick::v>;
void F_JoystickPov(ZR_BUILTIN_ARGS) {
    LegacyJoystick j;
    // The fallback is -1 and not 0, unlike the axis positions.
    QbSetReal(result, Joystick(args, &j) ? Joystick_Pov(j.pov) : -1.0f);
}

} // namespace

const BuiltinRow kGamepadBuiltinRows[] = {
#include "engine/input/builtins/gamepad_builtin_table.inc"
};
// These rows are registered by InitInteractionFunctions and not by the function below, which
// handles the gamepad rows alone.
const BuiltinRow kJoystickBuiltinRows[] = {
#include "engine/input/builtins/joystick_builtin_table.inc"
};
// The counts must be taken where the arrays are complete; the header declares them without a
// length.
const size_t kGamepadBuiltinRowCount = sizeof kGamepadBuiltinRows / sizeof kGamepadBuiltinRows[0];
const size_t kJoystickBuiltinRowCount = sizeof kJoystickBuiltinRows / sizeof kJoystickBuiltinRows[0];

// The order matters for the last two steps: the mapping database is loaded before the back end
// starts, so it is already filled when the back end begins its work.
void InitGamepadFunctions() {
    Builtins_RegisterRows(kGamepadBuiltinRows, kGamepadBuiltinRowCount);
    Gamepad_LoadMappings();
    Gamepad_StartBackEnd();
}
