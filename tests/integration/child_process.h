// Runs a program as a child process for whole-engine tests: its standard
// output and error are collected, a test can wait for a line, send a signal
// and wait for the exit status, all with time-outs.
#pragma once

#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

// The engine alone (no game of its own), for the games the tests write.
inline const std::string kEngineOnly = std::string(ZR_BIN_DIR) + "/rodoro_engine";

class ChildProcess {
  public:
    // Starts program with the arguments; `unset` names environment variables
    // the child does not inherit, `set` adds "NAME=value" entries.
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                 const std::vector<std::string>& unset = {}, std::vector<std::string> set = {}) {
        int out[2];
        int err[2];
        if (pipe(out) != 0 || pipe(err) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addclose(&actions, err[0]);

        std::vector<std::string> args = {program};
        args.insert(args.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (char** e = environ; *e != nullptr; ++e) {
            bool keep = true;
            for (const std::string& name : unset) {
                if (std::strncmp(*e, name.c_str(), name.size()) == 0 && (*e)[name.size()] == '=')
                    keep = false;
            }
            if (keep) envp.push_back(*e);
        }
        for (std::string& entry : set)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        m_started = posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        close(err[1]);
        m_out = out[0];
        m_err = err[0];
    }

    ~ChildProcess() {
        if (m_started && !m_exited) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_out >= 0) close(m_out);
        if (m_err >= 0) close(m_err);
    }

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return m_started; }

    // Collects output until standard output holds the text (the given
    // number of times); false on time-out or when the child closed its
    // output first.
    bool WaitForOutput(const std::string& text, std::chrono::seconds limit, int times = 1) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (Count(text) < times) {
            if (std::chrono::steady_clock::now() > deadline || !Collect(100)) return false;
        }
        return true;
    }

    void Signal(int signal_number) { kill(m_pid, signal_number); }

    // The exit code, or 128 + the signal when a signal ended the child; -1
    // on time-out (the child is then killed).
    int WaitForExit(std::chrono::seconds limit) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            Collect(50);
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_exited = true;
                while (Collect(0)) {
                }
                if (WIFEXITED(status)) return WEXITSTATUS(status);
                return 128 + WTERMSIG(status);
            }
        }
        return -1;
    }

    int Count(const std::string& text) const {
        int n = 0;
        for (size_t at = m_stdout.find(text); at != std::string::npos; at = m_stdout.find(text, at + 1))
            ++n;
        return n;
    }

    const std::string& Stdout() const { return m_stdout; }
    const std::string& Stderr() const { return m_stderr; }

  private:
    // Reads what is ready; false when both outputs are closed.
    bool Collect(int timeout_ms) {
        pollfd fds[2] = {{m_out, POLLIN, 0}, {m_err, POLLIN, 0}};
        if (m_out < 0 && m_err < 0) return false;
        if (poll(fds, 2, timeout_ms) <= 0) return true;
        bool open = false;
        open |= Drain(fds[0], m_out, m_stdout);
        open |= Drain(fds[1], m_err, m_stderr);
        return open;
    }

    static bool Drain(const pollfd& fd, int& handle, std::string& into) {
        if (handle < 0) return false;
        if ((fd.revents & (POLLIN | POLLHUP)) == 0) return true;
        char buffer[4096];
        ssize_t n = read(handle, buffer, sizeof(buffer));
        if (n > 0) {
            into.append(buffer, static_cast<size_t>(n));
            return true;
        }
        close(handle);
        handle = -1;
        return false;
    }

    pid_t m_pid = -1;
    bool m_started = false;
    bool m_exited = false;
    int m_out = -1;
    int m_err = -1;
    std::string m_stdout;
    std::string m_stderr;
};

// Runs a program as a user the password database does not list, so that it
// has no home folder of any kind (with HOME and XDG_DATA_HOME left out of
// its environment). It needs root and util-linux's setpriv. That user may
// not enter the build tree (a clone in a home of mode 0700 or under a
// private temporary folder): what it runs is copied into a folder of its own
// under the temporary folder first.
struct HomelessUser {
    static constexpr const char* kSetpriv = "/usr/bin/setpriv";
    static constexpr uid_t kUid = 54321;

    // Why it cannot be done here; "" when it can.
    static std::string Unavailable() {
        if (getuid() != 0) return "running as a user without a password entry needs root";
        if (access(kSetpriv, X_OK) != 0) return "setpriv (util-linux) is not installed";
        if (getpwuid(kUid) != nullptr) return "the password database lists user " + std::to_string(kUid);
        for (std::filesystem::path folder = std::filesystem::temp_directory_path();;
             folder = folder.parent_path()) {
            struct stat info;
            if (stat(folder.c_str(), &info) != 0 || (info.st_mode & S_IXOTH) == 0)
                return "other users cannot enter " + folder.string() + " (the temporary folder is under it)";
            if (folder == folder.root_path()) break;
        }
        return std::string();
    }

    // A fresh folder under the temporary folder, named after `stem` and this
    // process, that the user may enter and write.
    static std::filesystem::path Folder(const std::string& stem) {
        const std::filesystem::path folder =
            std::filesystem::temp_directory_path() / (stem + "_" + std::to_string(getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        std::filesystem::permissions(folder, std::filesystem::perms::all);
        return folder;
    }

    // A copy of `file` in `folder` that the user may read and run.
    static std::string Copy(const std::filesystem::path& file, const std::filesystem::path& folder) {
        namespace fs = std::filesystem;
        const fs::path copy = folder / file.filename();
        fs::copy_file(file, copy, fs::copy_options::overwrite_existing);
        fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
        return copy.string();
    }

    // The arguments of kSetpriv that run the program with its arguments as
    // that user, in the folder `cwd`.
    static std::vector<std::string> Arguments(const std::string& cwd, const std::string& program,
                                              const std::vector<std::string>& arguments) {
        std::vector<std::string> all = {"--reuid=" + std::to_string(kUid),
                                        "--regid=" + std::to_string(kUid),
                                        "--clear-groups",
                                        "/usr/bin/env",
                                        "-C",
                                        cwd,
                                        program};
        all.insert(all.end(), arguments.begin(), arguments.end());
        return all;
    }
};
