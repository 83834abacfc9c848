// Loading the Steam client library with dlopen. Its file name is a setting:
// the environment variable ZR_STEAM_LIBRARY, else "libsteam_api.so" (found
// the usual way of the dynamic loader). No library means no Steam.
#pragma once

#include <functional>
#include <string>

#include "platform/steam/steam_api.h"

// The library's file name for this process.
std::string SteamLibrary_Name();

// Opens the library; false with the loader's reason in *error.
bool SteamLibrary_Open(const std::string& name, std::string* error);
// Looks every entry point up in order; each missing one is passed to
// on_missing with the loader's reason. True when none is missing.
bool SteamLibrary_LookUp(SteamEntryPoints* entries,
                         const std::function<void(const char* name, const char* reason)>& on_missing);
bool SteamLibrary_IsOpen();
// Closes the library when it is open.
void SteamLibrary_Close();
