// A virtual X server for the duration of a test, with DISPLAY pointing at it
// (and set back as it was at the end). Every test that opens a display takes
// its server from here. Tests skip when the server (package xvfb) is not
// installed, and fail, saying why, when it is but does not start.
//
// The server chooses a free display number itself and writes it to a pipe
// once it accepts clients (Xvfb's -displayfd): a number made up by the test
// can belong to another test's server, and the server's socket file exists
// before the server answers on it, so neither is waited on.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace input_test {

class VirtualDisplay {
  public:
    // A loaded machine can take long to start the server.
    static constexpr std::chrono::seconds kStartLimit{60};

    explicit VirtualDisplay(const std::string& screen = "1024x768x24") {
        if (access(kServer, X_OK) != 0) {
            m_why = std::string("no virtual X server: ") + kServer + " is not installed (package xvfb)";
            return;
        }
        m_installed = true;
        if (const char* before = std::getenv("DISPLAY")) m_before = before, m_hadBefore = true;
        std::string log = (std::filesystem::temp_directory_path() / "zr_xvfb_XXXXXX").string();
        const int log_fd = mkostemp(log.data(), O_CLOEXEC);
        if (log_fd >= 0) m_log = log;
        int ready[2];
        if (log_fd < 0 || pipe2(ready, O_CLOEXEC) != 0) {
            if (log_fd >= 0) close(log_fd);
            m_why = "no file or pipe for the virtual X server";
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The log first: it may be fd 3 here. dup2 clears close-on-exec on
        // the copies; the server writes its number to fd 3.
        posix_spawn_file_actions_adddup2(&actions, log_fd, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, log_fd, STDERR_FILENO);
        posix_spawn_file_actions_adddup2(&actions, ready[1], 3);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        std::vector<std::string> args = {kServer, "-displayfd", "3",   "-screen", "0",
                                         screen,  "-nolisten",  "tcp", "-noreset"};
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const bool started = posix_spawn(&m_pid, kServer, &actions, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        close(ready[1]);
        close(log_fd);
        if (!started) {
            close(ready[0]);
            m_pid = -1;
            m_why = std::string("cannot start ") + kServer;
            return;
        }
        const std::string number = ReadNumber(ready[0]);
        close(ready[0]);
        if (number.empty()) return;
        m_display = ":" + number;
        setenv("DISPLAY", m_display.c_str(), 1);
        m_ready = true;
    }
    ~VirtualDisplay() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (waitpid(m_pid, nullptr, WNOHANG) == 0) {
                if (std::chrono::steady_clock::now() > deadline) {
                    kill(m_pid, SIGKILL);
                    waitpid(m_pid, nullptr, 0);
                    break;
                }
                usleep(10000);
            }
        }
        if (m_ready) {
            if (m_hadBefore)
                setenv("DISPLAY", m_before.c_str(), 1);
            else
                unsetenv("DISPLAY");
        }
        std::error_code error;
        if (!m_log.empty()) std::filesystem::remove(m_log, error);
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // Whether the server is installed: a test skips without it, and fails
    // when it is installed but not Ready().
    bool Installed() const { return m_installed; }
    bool Ready() const { return m_ready; }
    // ":N", the server's display; empty when it is not ready.
    const std::string& Name() const { return m_display; }
    // Why the server is not ready (with the end of its output); empty when
    // it is.
    const std::string& Why() const { return m_why; }

  private:
    static constexpr const char* kServer = "/usr/bin/Xvfb";

    // The display number the server writes once it accepts clients; empty,
    // with the reason in m_why, when it stops or the time runs out first.
    std::string ReadNumber(int fd) {
        std::string text;
        const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
        while (text.find('\n') == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd p = {fd, POLLIN, 0};
            if (left.count() <= 0 || poll(&p, 1, int(left.count())) == 0) {
                m_why = "the virtual X server gave no display number within " +
                        std::to_string(kStartLimit.count()) + " s" + ServerOutput();
                return {};
            }
            char buffer[32];
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                m_why = "the virtual X server stopped before it accepted clients" + ServerOutput();
                return {};
            }
            text.append(buffer, size_t(n));
        }
        text.resize(text.find('\n'));
        if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
            m_why = "the virtual X server wrote \"" + text + "\" for its display number" + ServerOutput();
            return {};
        }
        return text;
    }
    std::string ServerOutput() const {
        std::ifstream in(m_log);
        std::ostringstream text;
        text << in.rdbuf();
        std::string out = text.str();
        if (out.size() > 2000) out = "..." + out.substr(out.size() - 2000);
        return out.empty() ? std::string() : "; its output:\n" + out;
    }

    std::filesystem::path m_log;
    std::string m_display;
    std::string m_before;
    bool m_hadBefore = false;
    pid_t m_pid = -1;
    bool m_installed = false;
    bool m_ready = false;
    std::string m_why;
};

} // namespace input_test

// In a test body or SetUp: skips the test without the server, fails it
// (saying why) when the server did not start.
#define ZR_REQUIRE_DISPLAY(display)                                                                          \
    do {                                                                                                     \
        if (!(display).Installed()) GTEST_SKIP() << (display).Why();                                         \
        ASSERT_TRUE((display).Ready()) << (display).Why();                                                   \
    } while (false)
