// A game built by the data-file tool, written to a file and run through the
// harness in its window (needs a display, such as a VirtualDisplay); the run
// is made, not started.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "engine/testing/test_harness.h"
#include "tests/runner/support/game_data_fixture.h"

namespace input_test {

inline std::unique_ptr<RunnerHarness> WindowedRun(const datapack::GameDescription& game,
                                                  const std::filesystem::path& file) {
    const std::vector<uint8_t> bytes = WriteGame(game);
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    RunnerHarness::Settings settings;
    settings.game_file = file.string();
    settings.window = true;
    return std::make_unique<RunnerHarness>(settings);
}

} // namespace input_test
