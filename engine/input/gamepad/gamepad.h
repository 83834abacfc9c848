// One gamepad slot: this step's and the previous step's buttons (0..1), axes
// (-1..1) and hats (bits 1 up, 2 right, 4 down, 8 left) as plain numbers.
//
// Identifiers: a button id below 0x1000 is that button; with 0x1000 set it
// reads an axis as a button (axis = id without 0x1000, 0x2000 and 0x4000;
// 0x2000 the negative half, |a| when a < -deadzone, else the positive half,
// a when a > deadzone). An axis id is that axis, negated with 0x8000; with
// 0x1000 it reads button (id without 0x1000) as an axis value. Negative ids
// and ids beyond the counts read 0.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/input/gamepad/gamepad_mapping.h"

constexpr uint32_t kPadAxisAsButton = 0x1000;
constexpr uint32_t kPadNegativeHalf = 0x2000;
constexpr uint32_t kPadHalfMarker = 0x4000;
constexpr uint32_t kPadNegateAxis = 0x8000;

class CGamepad {
  public:
    CGamepad(int32_t buttons, int32_t axes);
    ~CGamepad();

    bool Connected() const { return m_connected; }
    // A change posts "gamepad discovered" or "gamepad lost" with the slot's
    // index; disconnected, the values are reset.
    void SetConnected(bool connected);

    bool ButtonDown(int32_t id) const;
    bool ButtonPressed(int32_t id) const;
    bool ButtonReleased(int32_t id) const;
    float ButtonValue(int32_t id) const;
    float AxisValue(int32_t id) const;
    int32_t HatValue(int32_t hat) const;
    int32_t ButtonCount() const { return m_connected ? int32_t(m_buttons.size()) : 0; }
    int32_t AxisCount() const { return m_connected ? int32_t(m_axes.size()) : 0; }
    int32_t HatCount() const { return m_connected ? int32_t(m_hats.size()) : 0; }

    // Previous := current, then current := the given values (null: unchanged).
    void Update(const float* buttons, const float* axes);
    void UpdateWithHats(const float* buttons, const float* axes, const int32_t* hats);
    void Resize(int32_t buttons, int32_t axes);
    void ResizeWithHats(int32_t buttons, int32_t axes, int32_t hats);
    void Reset();

    float ButtonThreshold() const { return m_threshold; }
    void SetButtonThreshold(float threshold) { m_threshold = threshold; }
    float AxisDeadzone() const { return m_deadzone; }
    void SetAxisDeadzone(float deadzone) { m_deadzone = deadzone; }
    void SetVibration(float left, float right);
    float VibrationLeft() const { return m_vibrationLeft; }
    float VibrationRight() const { return m_vibrationRight; }

    const std::string& Description() const { return m_description; }
    void SetDescription(const std::string& text); // at most 511 bytes
    const std::string& GUID() const { return m_guid; }
    // Stores the GUID text and takes the database's mapping for it.
    void SetGUID(const uint8_t guid[16]);
    const GamepadMapping* Mapping() const { return m_mapping; }
    // Parses and owns a mapping (none when the text does not parse), or drops it.
    void SetMapping(const std::string& text);
    void RemoveMapping();

  private:
    float CurrentButton(int32_t id) const { return Button(id, m_buttons, m_axes); }
    float Button(int32_t id, const std::vector<float>& buttons, const std::vector<float>& axes) const;

    bool m_connected = false;
    std::vector<float> m_buttons, m_previousButtons;
    std::vector<float> m_axes, m_previousAxes;
    std::vector<int32_t> m_hats, m_previousHats;
    const GamepadMapping* m_mapping = nullptr;
    std::unique_ptr<GamepadMapping> m_ownMapping;
    std::string m_guid;
    float m_threshold = 0.5f;
    float m_deadzone = 0.0f;
    float m_vibrationLeft = 0.0f, m_vibrationRight = 0.0f;
    std::string m_description;
};

// Applies the deadzone to an axis value; sign -1 negates.
float Gamepad_ApplyDeadzone(float value, float deadzone, float sign);
