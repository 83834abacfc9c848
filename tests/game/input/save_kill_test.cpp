// The game's saves under real kills: a child process runs the game on its
// data file and saves in a loop (save_kill_child.cc) until it is SIGKILLed,
// over and over in one save area. A kill may land anywhere; every other one
// is sent the moment the presents file is replaced, so that it falls
// between the presents file and the progress file. Every start afterwards
// must find
// no temporary file and a consistent pair: the presents it brings back are
// exactly the present keys of the progress file it loaded.
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/game/support/game_run.h"
#include "tests/integration/child_process.h"

namespace fs = std::filesystem;

namespace {

using game_test::Count;

constexpr int kRounds = 40;

struct Report {
    std::vector<std::string> presents;
    std::map<std::string, std::string> progress;
    std::string leftovers;
};

std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

// Waits for the child's report; false when it does not come in time.
bool ReadReport(const std::string& path, ChildProcess& child, Report* report) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!fs::exists(path)) {
        if (std::chrono::steady_clock::now() > deadline || child.WaitForExit(std::chrono::seconds(0)) != -1)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        const size_t colon = line.find(':');
        const std::string tag = line.substr(0, colon);
        const std::string rest = colon == std::string::npos ? "" : line.substr(colon + 1);
        if (tag == "presents") report->presents = Words(rest);
        if (tag == "progress") {
            for (const std::string& pair : Words(rest)) {
                const size_t eq = pair.find('=');
                report->progress[pair.substr(0, eq)] = pair.substr(eq + 1);
            }
        }
        if (tag == "leftovers")
            report->leftovers = rest.substr(
                rest.find_first_not_of(' ') == std::string::npos ? rest.size() : rest.find_first_not_of(' '));
    }
    fs::remove(path);
    return true;
}

// Reports the files renamed into one folder: what the atomic writer does
// when it replaces a file.
class RenameWatch {
  public:
    explicit RenameWatch(const fs::path& folder) : m_fd(inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
        if (m_fd >= 0) inotify_add_watch(m_fd, folder.c_str(), IN_MOVED_TO);
    }
    ~RenameWatch() {
        if (m_fd >= 0) close(m_fd);
    }
    RenameWatch(const RenameWatch&) = delete;
    RenameWatch& operator=(const RenameWatch&) = delete;

    bool Ready() const { return m_fd >= 0; }
    // Forgets what was renamed so far.
    void Drain() {
        alignas(inotify_event) char buffer[4096];
        while (read(m_fd, buffer, sizeof buffer) > 0) {
        }
    }
    // Waits until a file of that name is renamed into the folder; false when
    // none is within the time.
    bool WaitFor(const std::string& name, std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd wait = {m_fd, POLLIN, 0};
            if (poll(&wait, 1, int(left.count())) <= 0) continue;
            const ssize_t got = read(m_fd, buffer, sizeof buffer);
            for (ssize_t at = 0; got > 0 && at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && name == event->name) return true;
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
    }

  private:
    int m_fd;
};

std::string Log(const std::string& report_path) {
    std::ifstream in(report_path + ".log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(SaveKills, EveryStartAfterAKillFindsAConsistentPairAndNoTemporaryFile) {
    const fs::path area = fs::temp_directory_path() / ("rodoro_kills_" + std::to_string(getpid()));
    fs::remove_all(area);
    fs::create_directories(area);
    const std::string report_path = (area / "report.txt").string();
    fs::create_directories(area / "rodoro");
    RenameWatch renames(area / "rodoro");
    ASSERT_TRUE(renames.Ready());
    std::mt19937 random(7);
    size_t most = 0;
    int uneven = 0; // kills that left the two files naming different presents
    for (int round = 0; round <= kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // The test's own XDG_DATA_HOME is left out, or the child would find
        // it before this one.
        ChildProcess child(ZR_SAVE_KILL_CHILD, {report_path, game_test::DataFile()}, {"XDG_DATA_HOME"},
                           {"XDG_DATA_HOME=" + area.string(), "ZR_TEST=1"});
        ASSERT_TRUE(child.Started());
        Report report;
        ASSERT_TRUE(ReadReport(report_path, child, &report)) << Log(report_path);
        EXPECT_EQ(report.leftovers, "");
        std::set<std::string> listed(report.presents.begin(), report.presents.end());
        EXPECT_EQ(listed.size(), report.presents.size()) << "a present listed twice";
        std::set<std::string> in_progress;
        for (const auto& [key, state] : report.progress) {
            in_progress.insert(key);
            EXPECT_EQ(state, "1") << key;
        }
        EXPECT_EQ(listed, in_progress);
        // Progress is never lost beyond the save a kill interrupted.
        EXPECT_GE(report.presents.size(), most);
        most = std::max(most, report.presents.size());
        if (round == kRounds) break;

        if (round % 2 == 0) {
            std::this_thread::sleep_for(
                std::chrono::microseconds(std::uniform_int_distribution<int>(0, 40000)(random)));
        } else {
            renames.Drain();
            EXPECT_TRUE(renames.WaitFor("presence.rodoro", std::chrono::seconds(30)));
        }
        child.Signal(SIGKILL);
        EXPECT_EQ(child.WaitForExit(std::chrono::seconds(30)), 128 + SIGKILL);

        std::ifstream presence(area / "rodoro/presence.rodoro");
        std::ifstream progress(area / "rodoro/save.rodoro");
        std::stringstream text;
        text << progress.rdbuf();
        size_t lines = 0;
        for (std::string line; std::getline(presence, line);)
            ++lines;
        size_t keys = 0;
        for (size_t at = text.str().find("\"got"); at != std::string::npos;
             at = text.str().find("\"got", at + 1))
            ++keys;
        uneven += lines != keys ? 1 : 0;
    }
    EXPECT_GT(most, 0u) << "the children never saved";
    // Not a requirement, but the case this test exists for: how often a kill
    // fell between the two files.
    std::printf("kills that left the presents and the progress files apart: %d of %d\n", uneven, kRounds);
    fs::remove_all(area);
}

// A user with no home at all (no HOME, no XDG_DATA_HOME, no password entry):
// the game says once that nothing is saved and plays on, each save refused
// without stopping it with an error, and nothing lands in the folder it was
// started in.
TEST(SaveKills, WithoutAnyHomeTheGameSavesNothingAndPlaysOn) {
    if (const std::string why = HomelessUser::Unavailable(); !why.empty()) GTEST_SKIP() << why;
    const fs::path folder = HomelessUser::Folder("rodoro_homeless");
    const fs::path cwd = folder / "cwd";
    fs::create_directories(cwd);
    fs::permissions(cwd, fs::perms::all);
    const std::string report_path = (folder / "report.txt").string();

    ChildProcess child(
        HomelessUser::kSetpriv,
        HomelessUser::Arguments(cwd.string(), HomelessUser::Copy(ZR_SAVE_KILL_CHILD, folder),
                                {report_path, HomelessUser::Copy(game_test::DataFile(), folder)}),
        {"HOME", "XDG_DATA_HOME"}, {"ZR_TEST=1"});
    ASSERT_TRUE(child.Started());
    Report report;
    ASSERT_TRUE(ReadReport(report_path, child, &report)) << Log(report_path);
    EXPECT_TRUE(report.presents.empty());
    // The child saves in a loop: let a few saves be refused.
    const std::string refused =
        "Error! not allowing file operation with filename '" + (cwd / "save.rodoro").string();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (Count(Log(report_path), refused) < 3 && std::chrono::steady_clock::now() < deadline &&
           child.WaitForExit(std::chrono::seconds(0)) == -1)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(child.WaitForExit(std::chrono::seconds(0)), -1) << "the game stopped: " << Log(report_path);
    child.Signal(SIGKILL);
    child.WaitForExit(std::chrono::seconds(30));

    const std::string log = Log(report_path);
    EXPECT_EQ(Count(log, "No folder for saved files: neither XDG_DATA_HOME nor HOME is set and the password "
                         "database has no home folder for this user, so nothing is saved\n"),
              1u)
        << log;
    EXPECT_GE(Count(log, refused), 3u) << log;
    EXPECT_EQ(log.find("File not opened for writing."), std::string::npos) << log;
    EXPECT_EQ(log.find("ERROR in"), std::string::npos) << log;
    EXPECT_TRUE(fs::is_empty(cwd));
    fs::remove_all(folder);
}

} // namespace
