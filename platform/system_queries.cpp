/*
 * Answers questions about the system and the user by asking uname, the environment, getifaddrs,
 * SDL and /proc at the time of the call; nothing is cached, so an answer can change. The functions
 * mostly stand alone, but language and territory are cut from a locale name the caller passes in,
 * and the break into the debugger first asks whether one is attached.
 */
#include "platform/system_queries.h"

#include <SDL.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/utsname.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace platform {

bool System_KernelVersion(int32_t* major, int32_t* minor) {
    utsname name{};
    if (uname(&name) != 0) return false;
    char* end = nullptr;
    const long a = std::strtol(name.release, &end, 10);
    // "5.15.0-91" gives 5 with end on the dot, then 15; what follows the second number is ignored.
    if (end == name.release || *end != '.') return false;
    const char* rest = end + 1;
    const long b = std::strtol(rest, &end, 10);
    if (end == rest) return false;
    *major = int32_t(a);
    *minor = int32_t(b);
    return true;
}

std::string System_LocaleName() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') return value;
    }
    return std::string();
}

std::string System_LocaleLanguage(const std::string& locale) {
    return locale.substr(0, locale.find_first_of("_.@"));
}

std::string System_LocaleTerritory(const std::string& locale) {
    const size_t start = locale.find('_');
    // An underscore behind a dot or @ belongs to another part: "en.ISO_8859-1" has no territory,
    // while "de_AT.UTF-8" gives "AT".
    if (start == std::string::npos || start > locale.find_first_of(".@")) return std::string();
    const size_t end = locale.find_first_of(".@", start + 1);
    return locale.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
}

bool System_NetworkConnected() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool connected = false;
    for (const ifaddrs* a = list; a != nullptr && !connected; a = a->ifa_next) {
        // getifaddrs also lists interfaces without an address, with a null pointer here.
        if (a->ifa_addr == nullptr) continue;
        const int family = a->ifa_addr->sa_family;
        const unsigned flags = a->ifa_flags;
        connected = (family == AF_INET || family == AF_INET6) && (flags & IFF_UP) && (flags & IFF_RUNNING) &&
                    !(flags & IFF_LOOPBACK);
    }
    freeifaddrs(list);
    return connected;
}

bool System_DisplayDpi(bool horizontal, float* dpi) {
    // SDL knows no displays before its video part is started.
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return false;
    float diagonal = 0, h = 0, v = 0;
    if (SDL_GetDisplayDPI(0, &diagonal, &h, &v) != 0) return false;
    *dpi = horizontal ? h : v;
    return *dpi > 0;
}

bool System_DebuggerAttached() {
    FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return false;
    char line[256];
    long tracer = 0;
    while (std::fgets(line, sizeof line, status) != nullptr) {
        // The kernel writes 0 as TracerPid when no process is tracing.
        if (std::sscanf(line, "TracerPid: %ld", &tracer) == 1) break;
    }
    std::fclose(status);
    return tracer != 0;
}

void System_BreakIntoDebugger() {
    if (System_DebuggerAttached()) std::raise(SIGTRAP);
}

} // namespace platform
