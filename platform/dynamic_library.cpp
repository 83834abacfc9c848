/*
 * Wraps the dlopen family and the current-folder calls, turning their failures into null, an empty
 * string or false.
 */
#include "platform/dynamic_library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace platform {

void* DynamicLibrary_Load(const std::string& path, std::string* error, int* code) {
    // Clears what earlier calls left behind, so the number and text reported on failure belong to
    // this load.
    errno = 0;
    dlerror();
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        *code = errno;
        // Kept in a local because reading dlerror clears it.
        const char* text = dlerror();
        *error = text != nullptr ? text : "the library could not be loaded";
    }
    return library;
}

void* DynamicLibrary_Symbol(void* library, const char* name) {
    if (library == nullptr || name == nullptr) return nullptr;
    return dlsym(library, name);
}

void DynamicLibrary_Free(void* library) {
    if (library != nullptr) dlclose(library);
}

std::string CurrentDirectory_Get() {
    char buffer[PATH_MAX];
    return getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string();
}

bool CurrentDirectory_Set(const std::string& folder) {
    return !folder.empty() && chdir(folder.c_str()) == 0;
}

} // namespace platform
