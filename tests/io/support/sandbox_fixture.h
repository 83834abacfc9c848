// A sandbox over a scratch folder: cwd/, game/ (the bundle) and save/ (the
// save area), with console text and errors recorded, and the file and
// buffer builtins registered.
#pragma once

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/object/script.h"
#include "engine/core/system/error_report.h"
#include "engine/io/builtins/io_builtins.h"
#include "engine/io/files/file_tables.h"
#include "engine/io/files/ini_document.h"
#include "engine/io/io_install.h"
#include "engine/io/sandbox/sandbox.h"
#include "tests/io/support/io_test_support.h"

namespace io_test {

class SandboxFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* folder : {"cwd", "game", "save"})
            std::filesystem::create_directories(scratch / folder);
        roots.current = scratch / "cwd/";
        roots.bundle = scratch / "game/";
        roots.game = scratch / "game/";
        roots.save = scratch / "save/";
        Sandbox_OverrideRoots(&roots);
        Io_Install();
        // An engine run in the same process empties the function table when
        // it ends: register again whenever the families are missing.
        int32_t id = 0;
        if (!Code_Function_Find("file_exists", &id)) {
            InitFileFunctions();
            InitBufferFunctions();
        }
        FileTables_Reset();
        IniDocument_Reset();
    }
    void TearDown() override {
        FileTables_Reset();
        IniDocument_Reset();
        Sandbox_OverrideRoots(nullptr);
        LoadSave_ClearAllowedPaths();
    }

    std::string Bundle(const std::string& name) const { return scratch / ("game/" + name); }
    std::string Save(const std::string& name) const { return scratch / ("save/" + name); }

    // A builtin's result, released by the caller's Val.
    static Val Call(const char* name, test_support::Args args = {}) {
        return io_test::CallBuiltin(name, std::move(args));
    }
    static RValue S(const std::string& text) { return io_test::S(text); }
    static RValue N(double d) { return io_test::N(d); }

    // True when the last error report holds the message.
    static bool Reported(const std::string& message) {
        return Error_LastMessage().find(message) != std::string::npos;
    }

    Recorder recorder;
    ScratchFolder scratch{"files"};
    SandboxRoots roots;
};

} // namespace io_test
