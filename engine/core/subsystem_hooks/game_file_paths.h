// Paths of game files that are read or written a piece at a time (streamed
// sounds, the input record) rather than whole. The files subsystem fills the hooks in: it maps a game file
// name into the save area or the bundle folder and refuses names that leave it.
#pragma once

#include <string>

struct GameFilePathHooks {
    // The real path of a file that exists there and can be read; "" when the
    // name is refused or names no readable file.
    std::string (*save_file_path)(const std::string& name) = nullptr;
    std::string (*bundle_file_path)(const std::string& name) = nullptr;
    // Where the name lies in the bundle, whether or not a file is there;
    // "" when the name is refused.
    std::string (*bundle_file_name)(const std::string& name) = nullptr;
    // The path of a file to open for writing in the save area, whether or
    // not one is there, its folders made; "" when the name is refused.
    std::string (*save_file_name)(const std::string& name) = nullptr;
};
extern GameFilePathHooks g_GameFilePaths;

// Through the hooks; while a hook is unset, a confined relative name that
// names a file under the current folder (its full path), else "".
std::string Runner_SaveFilePath(const std::string& name);
std::string Runner_BundleFilePath(const std::string& name);
// Through the hooks; while a hook is unset, a confined relative name's full
// path under the current folder, else "".
std::string Runner_BundleFileName(const std::string& name);
std::string Runner_SaveFileName(const std::string& name);
