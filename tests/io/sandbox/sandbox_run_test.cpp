// The file sandbox in whole engine runs: names that cannot be files, the
// save area taken from the password database, the launcher's save area of a
// game started by another game, and what killed writers left behind.
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/io/sandbox/sandbox.h"
#include "engine/runner/base/command_line.h"
#include "engine/runner/data/game_data.h"
#include "engine/runner/host/game_folders.h"
#include "platform/dialog.h"
#include "tests/io/support/io_game.h"

namespace fs = std::filesystem;

namespace {

using SandboxRun = io_test::GameRun;

// Sets or clears an environment variable for its lifetime.
class ScopedVariable {
  public:
    ScopedVariable(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedVariable() {
        if (m_old)
            setenv(m_name.c_str(), m_old->c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

  private:
    std::string m_name;
    std::optional<std::string> m_old;
};

// The file dialogs answered by a stand-in chooser program: the open dialog
// picks `open`, the save dialog `save`.
class StandInChooser {
  public:
    StandInChooser(const std::string& script, const std::string& open, const std::string& save)
        : m_test("ZR_TEST", nullptr),
          m_display("DISPLAY", std::getenv("DISPLAY") ? std::getenv("DISPLAY") : ":0") {
        io_test::WriteFile(script,
                           "#!/bin/sh\nfor a in \"$@\"; do [ \"$a\" = --save ] && { printf '%s\\n' '" + save +
                               "'; exit 0; }; done\nprintf '%s\\n' '" + open + "'\n");
        fs::permissions(script, fs::perms::owner_all);
        platform::Dialog_SetChooserProgram(script);
        platform::Dialog_SetSuppressed(false);
    }
    ~StandInChooser() {
        platform::Dialog_SetSuppressed(true);
        platform::Dialog_SetChooserProgram("");
    }

  private:
    ScopedVariable m_test;
    ScopedVariable m_display;
};

// The names of the files and folders directly in a folder ("" when it does
// not exist).
std::string Listing(const std::string& folder) {
    std::string names;
    if (!fs::is_directory(folder)) return names;
    for (const auto& entry : fs::directory_iterator(folder))
        names += entry.path().filename().string() + " ";
    return names;
}

// Writes the text to a text file of that name; false when the sandbox
// refused the name (and so wrote nothing).
bool WriteUnrefused(const std::string& name, const std::string& text) {
    io_test::Recorder recorder;
    using io_test::N;
    using io_test::S;
    const double id = io_test::CallBuiltin("file_text_open_write", {S(name)}).Num();
    io_test::CallBuiltin("file_text_write_string", {N(id), S(text)});
    io_test::CallBuiltin("file_text_close", {N(id)});
    return recorder.Debug().find("Error! not allowing file operation") == std::string::npos;
}

// An empty name, "./", a folder and the save area's own name open no file:
// the reading and binary builtins answer -1 and nothing lands on the disk.
TEST_F(SandboxRun, NamesOfFoldersOpenNoFile) {
    Start();
    io_test::Recorder recorder;
    for (const std::string& name : {std::string(""), std::string("./"), std::string("sub/"), Save(""),
                                    Save("").substr(0, Save("").size() - 1)}) {
        EXPECT_EQ(Call("file_text_open_read", {S(name)}).Num(), -1) << name;
        for (double mode : {0, 1, 2})
            EXPECT_EQ(Call("file_bin_open", {S(name), N(mode)}).Num(), -1) << name << " mode " << mode;
        Call("file_open_write", {S(name)});
        Call("file_write_string", {S("lost")});
        EXPECT_NE(Error_LastMessage().find("File not opened for writing."), std::string::npos) << name;
        Call("file_close");
    }
    EXPECT_EQ(Listing(Save("")), "");
    EXPECT_NE(recorder.Debug().find("Error! not allowing file operation with filename ''."),
              std::string::npos);
    // A plain name still opens and writes.
    const double id = Call("file_text_open_write", {S("plain.txt")}).Num();
    ASSERT_GE(id, 1);
    Call("file_text_write_string", {N(id), S("kept")});
    Call("file_text_close", {N(id)});
    EXPECT_EQ(io_test::ReadFile(Save("plain.txt")), "kept");
}

// A name the sandbox refuses opens a text file for writing or appending all
// the same: the id is handed out, writing to it raises no error, closing
// frees it and nothing is written anywhere (the mapping has printed the
// refusal, or, for a link in the save area leading out of it, the closing
// says the file could not be saved).
TEST_F(SandboxRun, RefusedNamesOpenTextFilesThatWriteNothing) {
    Start();
    const fs::path outside = scratch / "outside";
    fs::create_directories(outside);
    io_test::WriteFile((outside / "kept.txt").string(), "kept");
    fs::create_directories(Save(""));
    fs::create_symlink(outside / "kept.txt", Save("link.txt"));
    const std::string listing = Listing(Save(""));
    const std::string cases[] = {"",
                                 "./",
                                 "sub/",
                                 Save(""),
                                 Save("").substr(0, Save("").size() - 1),
                                 (outside / "new.txt").string(),
                                 "../../../../../../../../escape.txt",
                                 "link.txt"};
    for (const char* open : {"file_text_open_write", "file_text_open_append"}) {
        for (const std::string& name : cases) {
            SCOPED_TRACE(std::string(open) + " of '" + name + "'");
            io_test::Recorder recorder;
            const double id = Call(open, {S(name)}).Num();
            EXPECT_GE(id, 1);
            EXPECT_LE(id, 31);
            Call("file_text_write_string", {N(id), S("lost")});
            Call("file_text_writeln", {N(id)});
            Call("file_text_close", {N(id)});
            EXPECT_EQ(Error_LastMessage(), "");
            if (name == "link.txt") {
                // The game's own name, refused for the link: said as a save
                // that could not be written, once for the reason.
                EXPECT_EQ(recorder.Debug(), "");
                EXPECT_EQ(
                    recorder.Output(),
                    std::string(open) == "file_text_open_write"
                        ? "Could not save " + Save("link.txt") +
                              ": a link that leads out of the save area or to nothing. The game plays on; "
                              "this is said once for each reason, and again when saving works\n"
                        : "");
            } else {
                EXPECT_NE(recorder.Debug().find("Error! not allowing file operation with filename"),
                          std::string::npos)
                    << recorder.Debug();
            }
            // Closed: the same id is the next one handed out.
            const double next = Call("file_text_open_write", {S("probe.txt")}).Num();
            EXPECT_EQ(next, id);
            Call("file_text_close", {N(next)});
            fs::remove(Save("probe.txt"));
        }
    }
    EXPECT_EQ(Listing(Save("")), listing);
    EXPECT_EQ(Listing(outside.string()), "kept.txt ");
    EXPECT_EQ(io_test::ReadFile((outside / "kept.txt").string()), "kept");
    EXPECT_FALSE(fs::exists("/escape.txt"));
}

// With neither XDG_DATA_HOME nor HOME set, the save area lies in the home
// folder that the password database gives the user, never in the current
// folder.
TEST_F(SandboxRun, WithoutHomeVariablesTheSaveAreaComesFromThePasswordDatabase) {
    ScopedVariable home("HOME", nullptr);
    unsetenv("XDG_DATA_HOME"); // the fixture puts it back
    Start();
    const passwd* entry = getpwuid(getuid());
    ASSERT_NE(entry, nullptr) << "the test needs a user with a password entry";
    const std::string expected = std::string(entry->pw_dir) + "/.local/share/" + kGameName + "/";
    EXPECT_EQ(GetSavePrePend(), expected);
    EXPECT_EQ(LoadSave_GetSaveFileName("progress.txt"), expected + "progress.txt");
}

// A file the player chose in the open dialog can be read, one chosen in the
// save dialog written, though both lie outside the game's folders; their
// neighbours stay out of reach, and another spelling of a chosen name opens
// the chosen file itself.
TEST_F(SandboxRun, FilesChosenInTheDialogsOpenThroughTheSandbox) {
    const std::string picked = scratch / "picked/chosen.txt";
    const std::string target = scratch / "picked/target.txt";
    io_test::WriteFile(picked, "chosen");
    io_test::WriteFile(scratch / "picked/neighbour.txt", "private");
    Start();
    StandInChooser chooser(scratch / "chooser.sh", picked, target);
    io_test::Recorder recorder;
    auto read = [](const std::string& name) -> std::optional<std::string> {
        const double id = Call("file_text_open_read", {S(name)}).Num();
        if (id < 0) return std::nullopt;
        std::string text = Call("file_text_read_string", {N(id)}).Text();
        Call("file_text_close", {N(id)});
        return text;
    };
    auto write = [](const std::string& name, const std::string& text) { return WriteUnrefused(name, text); };

    EXPECT_EQ(read(picked), std::nullopt) << "nothing is chosen yet";
    ASSERT_EQ(Call("get_open_filename", {S("Text|*.txt"), S("")}).Text(), picked);
    EXPECT_EQ(read(picked), "chosen");
    EXPECT_EQ(read(scratch / "picked/CHOSEN.TXT"), "chosen");
    EXPECT_EQ(read(scratch / "picked/neighbour.txt"), std::nullopt);
    EXPECT_FALSE(write(picked, "changed")) << "an open-dialog choice is read-only";

    ASSERT_EQ(Call("get_save_filename", {S("Text|*.txt"), S("")}).Text(), target);
    EXPECT_TRUE(write(target, "saved"));
    EXPECT_TRUE(write(scratch / "picked/Target.txt", "saved again"));
    EXPECT_EQ(io_test::ReadFile(target), "saved again");
    EXPECT_FALSE(write(scratch / "picked/neighbour.txt", "overwritten"));
    EXPECT_EQ(io_test::ReadFile(scratch / "picked/neighbour.txt"), "private");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(scratch / "picked"))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"chosen.txt", "neighbour.txt", "target.txt"}));
}

// A game started by another game writes, by full path, into the save area of
// the game that started it; the game it returns to has no such folder.
TEST_F(SandboxRun, ALaunchedGameReachesTheSaveAreaOfItsLauncher) {
    io_test::SteamModeKept steam_mode;
    Start();
    fs::copy_file(GameFile(), Bundle("child.win"));
    const std::string launcher = Save("");
    Call("qbg_player_run", {S("child.win"), S("kid"), N(0), N(0)});
    EXPECT_EQ(harness->StepFrames(3), 1);
    ASSERT_TRUE(harness->End());
    ASSERT_TRUE(harness->Start());
    EXPECT_EQ(g_GameFileName, Bundle("child.win"));
    EXPECT_EQ(GetSavePrePend(), Save("kid/"));
    EXPECT_EQ(GetLauncherDirectory(), launcher);

    io_test::Recorder recorder;
    auto write = [](const std::string& name) { return WriteUnrefused(name, name); };
    EXPECT_TRUE(write(launcher + "shared/from_child.txt"));
    EXPECT_EQ(io_test::ReadFile(launcher + "shared/from_child.txt"), launcher + "shared/from_child.txt");
    EXPECT_TRUE(write("own.txt"));
    EXPECT_TRUE(fs::exists(Save("kid/own.txt")));
    EXPECT_FALSE(write(scratch / "elsewhere.txt"));
    EXPECT_FALSE(fs::exists(scratch / "elsewhere.txt"));

    // Back in the first game: no launcher, its own save area again.
    Call("game_end");
    harness->StepFrames(1);
    ASSERT_TRUE(harness->End());
    ASSERT_TRUE(harness->Start());
    EXPECT_EQ(g_GameFileName, GameFile());
    EXPECT_EQ(GetLauncherDirectory(), "");
    EXPECT_EQ(GetSavePrePend(), launcher);
    EXPECT_FALSE(write(scratch / "data/elsewhere.txt"));
}

// The temporary file of a writer killed mid-write is gone once the game
// starts again; one of a writer still running stays.
TEST_F(SandboxRun, TheStartRemovesWhatKilledWritersLeft) {
    io_test::WriterIds writers;
    const std::string stale = Save("sub/.slot.sav.zrtmp-" + std::to_string(writers.gone) + "-0");
    const std::string live = Save(".slot.sav.zrtmp-" + std::to_string(writers.alive) + "-0");
    io_test::WriteFile(stale, "half");
    io_test::WriteFile(live, "filling");
    io_test::WriteFile(Save("slot.sav"), "old");
    Start();
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(live));
    EXPECT_EQ(io_test::ReadFile(Save("slot.sav")), "old");
}

} // namespace
