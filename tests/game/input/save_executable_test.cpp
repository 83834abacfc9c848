// The game's executable, run headless as a player starts it, over save files
// it must survive: the headless run loads options and progress and ends in
// the resume room.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/integration/child_process.h"

namespace fs = std::filesystem;

namespace {

const std::string kRodoro = std::string(ZR_BIN_DIR) + "/rodoro";
// The machine may be busy building; starting can take a while.
constexpr std::chrono::seconds kLimit{60};

class SaveExecutable : public ::testing::Test {
  protected:
    void SetUp() override {
        m_home = fs::temp_directory_path() / ("rodoro_exe_saves_" + std::to_string(getpid()));
        fs::remove_all(m_home);
        fs::create_directories(Area());
    }
    void TearDown() override { fs::remove_all(m_home); }

    fs::path Area() const { return m_home / "rodoro"; }
    std::string Read(const std::string& name) const {
        std::ifstream in(Area() / name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // A headless run over the save area; its exit code.
    int Run(ChildProcess** out = nullptr) {
        m_child = std::make_unique<ChildProcess>(
            kRodoro, std::vector<std::string>{"-headless"}, std::vector<std::string>{"XDG_DATA_HOME"},
            std::vector<std::string>{"XDG_DATA_HOME=" + m_home.string()});
        if (out != nullptr) *out = m_child.get();
        return m_child->WaitForExit(kLimit);
    }
    const std::string& Output() const { return m_child->Stdout(); }

  private:
    fs::path m_home;
    std::unique_ptr<ChildProcess> m_child;
};

// A line or member of any length is judged in one pass: the start goes on,
// and one that is no present or no number is set aside like any other
// damage.
TEST_F(SaveExecutable, ALongLineOrKeyIsSetAsideAndTheGameStarts) {
    const std::string action(50000, 'A');
    struct Case {
        const char* file;
        std::string text;
        const char* fault;
    } cases[] = {
        {"presence.rodoro", "got" + std::string(30000, '1') + "_1_rmSnow\r\n", "line 1 (\"got1111"},
        {"save.rodoro", "{\"got" + std::string(50000, '2') + "_1_rmSnow\":1}", "member \"got2222"},
        {"options.rodoro",
         "{\"Action_" + action + "_Kind_0\":\"Key\",\"Action_" + action + "_Input_0\":\"x\",\"Action_" +
             action + "_Axis_0\":0}",
         "holds \"x\", not a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        fs::remove_all(Area());
        fs::create_directories(Area());
        std::ofstream(Area() / c.file, std::ios::binary) << c.text;
        EXPECT_EQ(Run(), 0) << Output().substr(Output().size() > 2000 ? Output().size() - 2000 : 0);
        const size_t at = Output().find(" " + (Area() / c.file).string() + " is damaged (");
        EXPECT_NE(at, std::string::npos) << Output().substr(0, 2000);
        if (at == std::string::npos) continue;
        const std::string line = Output().substr(at, Output().find('\n', at) - at);
        EXPECT_NE(line.find(c.fault), std::string::npos) << line;
        EXPECT_NE(line.find("kept as " + (Area() / c.file).string() + ".bad"), std::string::npos) << line;
        EXPECT_EQ(Read(std::string(c.file) + ".bad"), c.text);
    }
}

// Under a file size limit a write past it is a failed write like any other:
// the game starts (the audio library's shared memory at start no longer
// ends it) and its saves can fail and say so.
TEST_F(SaveExecutable, AFileSizeLimitDoesNotEndTheGame) {
    // As a player starts it: on the system's sound output, not the tests'.
    ChildProcess game("/bin/sh", {"-c", "ulimit -f 1 && exec \"$0\" -headless", kRodoro},
                      {"XDG_DATA_HOME", "ZR_TEST"}, {"XDG_DATA_HOME=" + Area().parent_path().string()});
    EXPECT_EQ(game.WaitForExit(kLimit), 0) << game.Stdout() << game.Stderr();
    EXPECT_NE(game.Stdout().find("Entering main loop."), std::string::npos) << game.Stdout();
}

} // namespace
