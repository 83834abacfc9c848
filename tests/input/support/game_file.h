// The game's data file built by datapack from content/ into a folder of the
// test process, for in-process runs through the harness.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/integration/child_process.h"

namespace input_test {

inline std::filesystem::path TestFolder() {
    static const std::filesystem::path folder = [] {
        auto path = std::filesystem::temp_directory_path() / ("rodoro_input_" + std::to_string(getpid()));
        std::filesystem::create_directories(path);
        return path;
    }();
    return folder;
}

// Built once per process.
inline std::string GameFile() {
    static const std::string file = [] {
        std::string path = (TestFolder() / "game.win").string();
        ChildProcess pack(std::string(ZR_BIN_DIR) + "/datapack",
                          {std::string(ZR_SOURCE_DIR) + "/content/manifest.txt", "-o", path});
        EXPECT_EQ(pack.WaitForExit(std::chrono::seconds(60)), 0) << pack.Stderr();
        return path;
    }();
    return file;
}

} // namespace input_test
