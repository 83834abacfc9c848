// Loading the Steam client library with dlopen. Its file is a setting: the
// environment variable ZR_STEAM_LIBRARY, else "libsteam_api.so"; a name
// without a folder is looked for in the game's folder, never along the
// dynamic loader's search path. Before anything of the file runs, its
// exported symbols are read from the file itself: only a library that
// exports this engine's interface marker (steam_api.h) is loaded.
#pragma once

#include <functional>
#include <string>

#include "platform/steam/steam_api.h"

// The library's path for this process; a bare name is taken from folder.
std::string SteamLibrary_Path(const std::string& folder);

enum class SteamLibraryCheck {
    kMarked,  // a shared object of this machine that exports the marker
    kMissing, // the file cannot be opened
    kForeign, // anything else: no ELF shared object, or no (or another) marker
};
// Reads the file's dynamic symbol table without loading it; the reason for
// anything but kMarked in *why.
SteamLibraryCheck SteamLibrary_Check(const std::string& path, std::string* why);

// Opens a library that SteamLibrary_Check found marked (the marker is read
// again once it is loaded); false with the reason in *error.
bool SteamLibrary_Open(const std::string& path, std::string* error);
// Looks every entry point up in order; each missing one is passed to
// on_missing with the loader's reason. True when none is missing.
bool SteamLibrary_LookUp(SteamEntryPoints* entries,
                         const std::function<void(const char* name, const char* reason)>& on_missing);
bool SteamLibrary_IsOpen();
// Closes the library when it is open.
void SteamLibrary_Close();
