#include "platform/steam/steam_library.h"

#include <dlfcn.h>

#include <cstdlib>

const char* const kSteamInterfaceVersions[kSteamInterfaceCount] = {
    "SteamUser018",
    "SteamFriends015",
    "SteamUtils007",
    "SteamMatchMaking009",
    "SteamMatchMakingServers002",
    "STEAMUSERSTATS_INTERFACE_VERSION011",
    "STEAMAPPS_INTERFACE_VERSION007",
    "SteamNetworking005",
    "STEAMREMOTESTORAGE_INTERFACE_VERSION013",
    "STEAMSCREENSHOTS_INTERFACE_VERSION002",
    "STEAMHTTP_INTERFACE_VERSION002",
    "STEAMUNIFIEDMESSAGES_INTERFACE_VERSION001",
    "SteamController003",
    "STEAMUGC_INTERFACE_VERSION007",
    "STEAMAPPLIST_INTERFACE_VERSION001",
    "STEAMMUSIC_INTERFACE_VERSION001",
    "STEAMMUSICREMOTE_INTERFACE_VERSION001",
    "STEAMHTMLSURFACE_INTERFACE_VERSION_003",
    "STEAMINVENTORY_INTERFACE_V001",
    "STEAMVIDEO_INTERFACE_V001",
};

namespace {
void* s_library = nullptr;
} // namespace

std::string SteamLibrary_Name() {
    const char* name = std::getenv("ZR_STEAM_LIBRARY");
    return name != nullptr && name[0] != '\0' ? name : "libsteam_api.so";
}

bool SteamLibrary_Open(const std::string& name, std::string* error) {
    SteamLibrary_Close();
    dlerror();
    s_library = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (s_library == nullptr) {
        const char* reason = dlerror();
        *error = reason != nullptr ? reason : "unknown error";
        return false;
    }
    return true;
}

bool SteamLibrary_LookUp(SteamEntryPoints* entries,
                         const std::function<void(const char* name, const char* reason)>& on_missing) {
    bool failed = false;
#define ZR_STEAM_ENTRY_LOOKUP(name, signature)                                                                      \
    {                                                                                                          \
        dlerror();                                                                                             \
        void* address = s_library != nullptr ? dlsym(s_library, #name) : nullptr;                             \
        entries->name = reinterpret_cast<SteamFn<signature>>(address);                                                       \
        if (address == nullptr) {                                                                              \
            const char* reason = dlerror();                                                                    \
            on_missing(#name, reason != nullptr ? reason : "not loaded");                                      \
            failed = true;                                                                                     \
        }                                                                                                      \
    }
    ZR_STEAM_ENTRY_POINTS(ZR_STEAM_ENTRY_LOOKUP)
#undef ZR_STEAM_ENTRY_LOOKUP
    return !failed;
}

bool SteamLibrary_IsOpen() {
    return s_library != nullptr;
}

void SteamLibrary_Close() {
    if (s_library != nullptr) dlclose(s_library);
    s_library = nullptr;
}
