// Shared helpers of the file and buffer tests: console text, fatal errors and
// error reports recorded instead of shown, a scratch folder per test, and
// values that release themselves.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/console.h"
#include "engine/core/system/error_report.h"
#include "engine/core/system/qb_error.h"
#include "engine/core/value/rvalue.h"
#include "tests/runner/support/builtin_call.h"
#include "tests/support/console_recorder.h"

namespace io_test {

// Records fatal errors and console text for the test's lifetime.
using Recorder = ConsoleRecorder;

// A fresh folder under the system's temporary folder, removed afterwards.
class ScratchFolder {
  public:
    explicit ScratchFolder(const std::string& tag) {
        static int serial = 0;
        m_path = std::filesystem::temp_directory_path() /
                 ("rodoro_io_" + tag + "_" + std::to_string(getpid()) + "_" + std::to_string(serial++));
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
        m_path = std::filesystem::canonical(m_path);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // The folder with a final "/".
    std::string Path() const { return m_path.string() + "/"; }
    std::string operator/(const std::string& name) const { return Path() + name; }

  private:
    std::filesystem::path m_path;
};

// Process ids for the names of writers' temporary files: one of a process
// that has ended, one of a process that runs while the object lives.
class WriterIds {
  public:
    WriterIds() {
        gone = fork();
        if (gone == 0) _exit(0);
        waitpid(gone, nullptr, 0);
        alive = fork();
        if (alive == 0) {
            pause();
            _exit(0);
        }
    }
    ~WriterIds() {
        kill(alive, SIGKILL);
        waitpid(alive, nullptr, 0);
    }
    WriterIds(const WriterIds&) = delete;
    WriterIds& operator=(const WriterIds&) = delete;

    pid_t gone = -1;
    pid_t alive = -1;
};

// A launched run switches the external-call builtins off for the rest of the
// process; this puts the switch back as it was when the test ends.
class SteamModeKept {
  public:
    SteamModeKept() = default;
    ~SteamModeKept() { g_SteamMode = m_kept; }
    SteamModeKept(const SteamModeKept&) = delete;
    SteamModeKept& operator=(const SteamModeKept&) = delete;

  private:
    bool m_kept = g_SteamMode;
};

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A value that releases itself.
class Val {
  public:
    Val() = default;
    explicit Val(double d) { RValue_SetReal(&v, d); }
    explicit Val(const RValue& r) : v(r) {}
    Val(const Val& other) : v(other.v) {}
    Val& operator=(const Val& other) {
        v = other.v;
        return *this;
    }
    ~Val() { RValue_Free(&v); }
    static Val Str(const char* text) {
        Val out;
        RValue_SetString(&out.v, text);
        return out;
    }
    static Val I64(int64_t n) { return Val(RValue::Int64(n)); }
    static Val Bool(bool b) { return Val(RValue::Bool(b)); }

    double Num() const {
        return v.Kind() == VALUE_INT32 ? v.v32 : v.Kind() == VALUE_INT64 ? double(v.v64) : v.real;
    }
    std::string Text() const {
        const char* t = RValue_GetRefString(&v);
        return t != nullptr ? t : "";
    }

    RValue v;
};

// A registered builtin's result, called by name as compiled code calls it.
inline Val CallBuiltin(const char* name, test_support::Args args) {
    RValue result = test_support::CallBuiltin(name, std::move(args));
    Val out(result);
    RValue_Free(&result);
    return out;
}

// Builtin arguments.
inline RValue S(const std::string& text) {
    RValue v;
    RValue_SetString(&v, text.c_str());
    return v;
}
inline RValue N(double d) {
    return RValue(d);
}

} // namespace io_test
