// A game written by the data-file tool and run to its end by the engine-only
// executable, headless or in a window on a virtual X server: its bytecode
// saves the screen as "frame.png" in the save area on its third step and
// ends the game, and the saved picture is compared with a golden image.
#pragma once

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/integration/child_process.h"
#include "tests/support/golden_image.h"
#include "tools/datapack/bytecode_entries.h"
#include "tools/datapack/datapack.h"

namespace saved_frame {

namespace fs = std::filesystem;

// The machine may be busy building; starting can take a while.
constexpr std::chrono::seconds kLimit{60};

// A step event: steps += 1; on the third step screen_save("frame.png") and
// game_end(). The create event sets steps to 0.
inline const char* const kSaveOnTheThirdStep = R"(
        push.v self.steps
        push.e 1
        conv.i.v
        add.v.v
        pop.v.v self.steps
        push.v self.steps
        push.e 3
        conv.i.v
        set.v.v eq
        bf done
        push.s "frame.png"
        conv.s.v
        call.i screen_save 1
        popz.v
        call.i game_end 0
        popz.v
    done:
        push.e 0
        popz.i
)";

// A code entry of the game from bytecode; its index.
inline int32_t Code(datapack::GameDescription& game, const std::string& name, const std::string& source) {
    game.code.push_back(datapack::CodeEntry{name, {}, 0, 0});
    const int32_t index = int32_t(game.code.size()) - 1;
    std::string error;
    EXPECT_TRUE(datapack::Bytecode_Attach(game, index, source, &error)) << name << ": " << error;
    return index;
}

// The game's file in a folder of its own for the test suite.
class SavedFrameTest : public ::testing::Test {
  protected:
    static void WriteGame(const datapack::GameDescription& game) {
        s_folder = fs::temp_directory_path() /
                   ("zr_" + game.header.game_name.value_or("game") + "_" + std::to_string(getpid()));
        fs::create_directories(s_folder);
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(datapack::Datapack_Write(game, &bytes, &error)) << error;
        std::ofstream(GameFile(), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        s_gameName = game.header.game_name.value_or("");
    }
    static void TearDownTestSuite() { fs::remove_all(s_folder); }

    static std::string GameFile() { return (s_folder / "game.win").string(); }

    // Runs the game to its end with its save area under `run`, then compares
    // the picture it saved with the golden image.
    static void RunAndCompare(const std::string& run, std::vector<std::string> arguments,
                              const char* golden) {
        const fs::path data_home = s_folder / run;
        arguments.insert(arguments.end(), {"-game", GameFile()});
        ChildProcess game(kEngineOnly, arguments, {"XDG_DATA_HOME"}, {"XDG_DATA_HOME=" + data_home.string()});
        ASSERT_EQ(game.WaitForExit(kLimit), 0) << game.Stdout() << game.Stderr();
        std::vector<uint8_t> rgba;
        int32_t width = 0, height = 0;
        const fs::path saved = data_home / s_gameName / "frame.png";
        ASSERT_TRUE(GoldenImage_ReadPng(saved.string(), &rgba, &width, &height))
            << "no picture saved at " << saved << "\n"
            << game.Stdout();
        EXPECT_TRUE(MatchesGolden(golden, rgba, width, height));
    }

    static inline fs::path s_folder;
    static inline std::string s_gameName;
};

} // namespace saved_frame
