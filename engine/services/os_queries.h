// What the platform builtins tell a game about the system it runs on: the
// operating system's type and version, the user's language and region, the
// machine identifier, the pause event raised when the window loses the
// focus, and the platform constants and os_ variables. The values are those
// of the Linux desktop (os_linux). Main thread only.
#pragma once

#include <cstdint>
#include <string>

// os_type of this build: os_linux (6).
constexpr int32_t kOsType = 6;
// os_device and os_browser of a desktop.
constexpr int32_t kOsDevice = -1;
constexpr int32_t kOsBrowser = -1;

int32_t OS_GetType();
// Kernel major * 65536 + minor; -1 when it cannot be read.
int32_t OS_GetVersion();

// The language code of a locale name ("en_GB.UTF-8" -> "en"): the language
// is taken to its identifier in the user-language table and the table's
// first code of that identifier answers; "--" when it is not there.
std::string OS_LanguageOfLocale(const std::string& locale);
// The country code of a locale name ("en_GB.UTF-8" -> "GB"); "" without one.
std::string OS_RegionOfLocale(const std::string& locale);
std::string OS_GetLanguage();
std::string OS_GetRegion();

// The machine identifier, or "NOT SUPPORTED" when it cannot be read.
std::string OS_GetMachineId();

// The window lost the focus to another application: os_is_paused reads 1
// during the next frame.
void OS_RegisterPauseEvent();
bool OS_IsPaused();
// Once per frame after the input update: a focus loss since the last frame
// registers the pause event, then the pause bookkeeping runs (a registered
// event makes the frame paused, with a debug-console line each way).
void OS_FrameUpdate();
// Both pause flags off; the focus counts from the next frame update (a new
// run).
void OS_ResetPause();

// Registers the platform constants (after the core's own rows).
void OS_RegisterConstants();
// Binds os_type, os_device, os_version, os_browser, browser_width and
// browser_height (read-only).
void OS_RegisterVariables();
