/*
 * Holds two samples of a pad's inputs and answers queries from them: the current sample gives the
 * values, and comparing it with the previous one gives the pressed and released edges. Update
 * shifts current into previous before copying new data, so it should run once per step for an edge
 * to last one step. The sizes set by Resize decide how much Update copies. Deadzone and threshold
 * are applied when a value is read, so the stored samples stay raw.
 */
#include "engine/input/gamepad/gamepad.h"

#include <algorithm>
#include <cmath>

#include "engine/input/gamepad/gamepad_slots.h"

namespace {

constexpr size_t kDescriptionLimit = 511;

float At(const std::vector<float>& values, int32_t index) {
    return index >= 0 && size_t(index) < values.size() ? values[size_t(index)] : 0.0f;
}

} // namespace

float Gamepad_ApplyDeadzone(float v, float d, float s) {
    // Without a deadzone the value is only scaled by s, which also keeps the sign of v.
    if (d <= 0) return v * s;
    if (std::fabs(v) < d) return 0.0f;
    const float sign = v < 0 ? -1.0f : 1.0f;
    // Stops the division below from having a zero or negative divisor; what reaches this point
    // counts as full deflection.
    if (d >= 1) return sign * s;
    // Stretches the range outside the deadzone back to 0..1, so output starts at 0 at the edge:
    // with d 0.2, v 0.6 gives (0.6 - 0.2) / 0.8 = 0.5.
    return (std::fabs(v) - d) / (1.0f - d) * sign * s;
}

CGamepad::CGamepad(int32_t buttons, int32_t axes) {
    Resize(buttons, axes);
}

CGamepad::~CGamepad() = default;

void CGamepad::SetConnected(bool connected) {
    const bool changed = connected != m_connected;
    m_connected = connected;
    // The new state is already stored when this is posted; the reset follows it.
    if (changed) Gamepad_PostConnection(Gamepad_SlotOf(this), connected);
    if (!connected) Reset();
}

float CGamepad::Button(int32_t id, const std::vector<float>& buttons, const std::vector<float>& axes) const {
    // Must precede the bit tests, as a negative id cast to unsigned would have its high bits set
    // and look flagged.
    if (id < 0) return 0.0f;
    const uint32_t bits = static_cast<uint32_t>(id);
    if ((bits & kPadAxisAsButton) == 0) return At(buttons, id);
    // For example 0x3002 leaves axis 2 and reads its negative half.
    const int32_t axis = int32_t(bits & ~(kPadAxisAsButton | kPadNegativeHalf | kPadHalfMarker));
    const float a = At(axes, axis);
    if ((bits & kPadNegativeHalf) != 0) return a < -m_deadzone ? std::fabs(a) : 0.0f;
    return a > m_deadzone ? a : 0.0f;
}

bool CGamepad::ButtonDown(int32_t id) const {
    return CurrentButton(id) >= m_threshold;
}
bool CGamepad::ButtonPressed(int32_t id) const {
    // Both samples go through the same deadzone and threshold, so an axis read as a button gives
    // edges too.
    return CurrentButton(id) >= m_threshold && Button(id, m_previousButtons, m_previousAxes) < m_threshold;
}
bool CGamepad::ButtonReleased(int32_t id) const {
    return CurrentButton(id) < m_threshold && Button(id, m_previousButtons, m_previousAxes) >= m_threshold;
}
float CGamepad::ButtonValue(int32_t id) const {
    return CurrentButton(id);
}

float CGamepad::AxisValue(int32_t id) const {
    if (id < 0) return 0.0f;
    const uint32_t bits = static_cast<uint32_t>(id);
    if ((bits & kPadAxisAsButton) != 0) return At(m_buttons, int32_t(bits & ~kPadAxisAsButton));
    const float sign = (bits & kPadNegateAxis) != 0 ? -1.0f : 1.0f;
    return Gamepad_ApplyDeadzone(At(m_axes, int32_t(bits & ~kPadNegateAxis)), m_deadzone, sign);
}

int32_t CGamepad::HatValue(int32_t hat) const {
    return hat >= 0 && size_t(hat) < m_hats.size() ? m_hats[size_t(hat)] : 0;
}

void CGamepad::Update(const float* buttons, const float* axes) {
    m_previousButtons = m_buttons;
    m_previousAxes = m_axes;
    // The caller's array must hold at least as many values as the last Resize set.
    if (buttons != nullptr) std::copy(buttons, buttons + m_buttons.size(), m_buttons.begin());
    if (axes != nullptr) std::copy(axes, axes + m_axes.size(), m_axes.begin());
}

void CGamepad::UpdateWithHats(const float* buttons, const float* axes, const int32_t* hats) {
    Update(buttons, axes);
    m_previousHats = m_hats;
    if (hats != nullptr) std::copy(hats, hats + m_hats.size(), m_hats.begin());
}

void CGamepad::Resize(int32_t buttons, int32_t axes) {
    // An unchanged count keeps the samples; a changed one zeroes both, so no edge appears from old
    // data.
    if (size_t(buttons) != m_buttons.size()) {
        m_buttons.assign(size_t(buttons), 0.0f);
        m_previousButtons.assign(size_t(buttons), 0.0f);
    }
    if (size_t(axes) != m_axes.size()) {
        m_axes.assign(size_t(axes), 0.0f);
        m_previousAxes.assign(size_t(axes), 0.0f);
    }
}

void CGamepad::ResizeWithHats(int32_t buttons, int32_t axes, int32_t hats) {
    Resize(buttons, axes);
    if (size_t(hats) != m_hats.size()) {
        m_hats.assign(size_t(hats), 0);
        m_previousHats.assign(size_t(hats), 0);
    }
}

void CGamepad::Reset() {
    // Clearing the previous sample as well keeps a held button from reading as released after a
    // disconnect.
    for (auto* values : {&m_buttons, &m_previousButtons, &m_axes, &m_previousAxes})
        std::fill(values->begin(), values->end(), 0.0f);
    std::fill(m_hats.begin(), m_hats.end(), 0);
    std::fill(m_previousHats.begin(), m_previousHats.end(), 0);
}

void CGamepad::SetVibration(float left, float right) {
    m_vibrationLeft = std::clamp(left, 0.0f, 1.0f);
    m_vibrationRight = std::clamp(right, 0.0f, 1.0f);
}

void CGamepad::SetDescription(const std::string& text) {
    m_description = text.substr(0, kDescriptionLimit);
}

void CGamepad::SetGUID(const uint8_t guid[16]) {
    m_guid = GamepadMapping_GuidText(guid);
    m_ownMapping.reset();
    // Borrowed from the database, not owned; null when it has no match. Mappings added later are
    // not picked up until the GUID is set again.
    m_mapping = GamepadMapping_FindByGUID(guid);
}

void CGamepad::SetMapping(const std::string& text) {
    m_ownMapping = GamepadMapping_Parse(text);
    m_mapping = m_ownMapping.get();
}

void CGamepad::RemoveMapping() {
    m_ownMapping.reset();
    m_mapping = nullptr;
}
