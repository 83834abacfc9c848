// Shared libraries loaded at run time, and the process's current folder
// (which a library's loading may lean on). Main thread only.
#pragma once

#include <string>

namespace platform {

// Loads the library at path (resolving every symbol now, kept local to the
// library). Null on failure, with the loader's text in *error and the
// system error number (0 when the loader gives none) in *code.
void* DynamicLibrary_Load(const std::string& path, std::string* error, int* code);
// The address the library exports under name, or null.
void* DynamicLibrary_Symbol(void* library, const char* name);
// Unloads a library returned by DynamicLibrary_Load; null does nothing.
void DynamicLibrary_Free(void* library);

// The current folder, "" when it cannot be read.
std::string CurrentDirectory_Get();
// False when the folder cannot be entered (the current folder is unchanged).
bool CurrentDirectory_Set(const std::string& folder);

} // namespace platform
