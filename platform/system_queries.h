// What the operating system tells a game about itself and the user: the
// kernel version, the user's locale, whether a network interface is up and
// the display density. Main thread only.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The kernel's major and minor release numbers; false when they cannot be
// read.
bool System_KernelVersion(int32_t* major, int32_t* minor);

// The user's locale for messages: the first set of LC_ALL, LC_MESSAGES and
// LANG ("" when none is).
std::string System_LocaleName();
// The parts of a locale name "language_TERRITORY.codeset@modifier";
// "" for a part it does not have.
std::string System_LocaleLanguage(const std::string& locale);
std::string System_LocaleTerritory(const std::string& locale);

// A non-loopback interface is up and running with an address.
bool System_NetworkConnected();

// Dots per inch of the first display, horizontally or vertically; false
// without a display.
bool System_DisplayDpi(bool horizontal, float* dpi);

// A debugger traces the process.
bool System_DebuggerAttached();
// Stops in the attached debugger (a SIGTRAP it catches); nothing without
// one, where the signal would end the program.
void System_BreakIntoDebugger();

} // namespace platform
