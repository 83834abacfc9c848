/*
 * Starts the engine in-process for a test and undoes what the start changed in the process. A
 * set-up first learns which builtins are missing, then redirects the save area, installs the link
 * record, starts the harness and begins recording errors; tear-down destroys the harness before
 * restoring the rest. The link hook, the error handler, the environment variable and the list of
 * errors are shared by the whole process, so one run must be torn down before the next is set up.
 */
#include "tests/game/support/game_run.h"
#include "engine/core/object/script.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "engine/core/builtins/builtins.h"
#include "engine/core/object/instance.h"
#include "engine/core/object/variables.h"
#include "engine/core/system/error_report.h"
#include "engine/gfx/surfaces/surfaces.h"
#include "engine/io/sandbox/sandbox.h"
#include "engine/runner/data/game_data.h"
#include "engine/runner/host/game_folders.h"
#include "game/link/game_link.h"
#include "game/link/link_rows.h"

namespace game_test {

std::string DataFile() {
    return std::string(ZR_BIN_DIR) + "/data.win";
}

// Occurrences do not overlap, since the search resumes after each match: "aa" is found twice in
// "aaaa", at 0 and 2. part must not be empty, or the search would never advance.
size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

namespace {

RunnerHarness::Settings Settings() {
    RunnerHarness::Settings settings;
    settings.game_file = DataFile();
    return settings;
}

} // namespace

const std::vector<std::string>& UnregisteredBuiltins() {
    // The first call starts and ends an engine of its own and leaves the link hook null, so it
    // must come before the hook is set for a run. Later calls return the stored list.
    static const std::vector<std::string> names = [] {
        // The engine alone: every builtin family registered, no game bound.
        g_GameDataHooks.get_link_record = nullptr;
        RunnerHarness engine{Settings()};
        EXPECT_TRUE(engine.Start());
        CompiledGameLink record{};
        // The record is asked for directly, without setting the hook, so the names can be read
        // while the engine runs without the game.
        Game_GetLinkRecord(&record);
        std::vector<std::string> missing;
        for (CompiledFuncRef** row = record.builtin_refs; *row != nullptr; ++row) {
            int32_t id = -1;
            if (!Code_Function_Find((*row)->name, &id)) missing.emplace_back((*row)->name);
        }
        engine.End();
        return missing;
    }();
    return names;
}

void RunBase::IsolateSaveArea() {
    static int s_count = 0;
    // The process id keeps parallel test processes apart and the counter keeps runs within one
    // process apart: the second run of process 4711 gets rodoro_game_4711_2.
    m_scratch = (std::filesystem::temp_directory_path() /
                 ("rodoro_game_" + std::to_string(getpid()) + "_" + std::to_string(++s_count)))
                    .string();
    std::filesystem::create_directories(m_scratch);
    const char* old = std::getenv("XDG_DATA_HOME");
    // Remembers unset separately from set but empty, so that tear-down can restore either. The
    // text is copied before setenv, which may invalidate the pointer.
    m_hadXdg = old != nullptr;
    m_oldXdg = old != nullptr ? old : "";
    setenv("XDG_DATA_HOME", m_scratch.c_str(), 1);
    SetSavePrePend(std::string()); // found again from the new folder
}

std::string RunBase::SaveFile(const std::string& name) {
    return LoadSave_GetSaveFileName(name);
}

void RunBase::CatchErrors() {
    errors.clear();
    // The lambda captures nothing and reaches errors only because that member is static. A second
    // call before TearDown would save this handler as the previous one.
    m_previous = QbError_SetHandler([](const char* message) { errors.emplace_back(message); });
    m_catching = true;
}

// May run twice, as when a test calls it between two runs: m_catching and the emptied m_scratch
// make the second pass skip the handler and the save area.
void RunBase::TearDown() {
    harness.reset();
    // An error report answered with the dialog's default (abort) leaves the
    // process refusing every later report; the next run starts clean.
    Error_ClearAborting();
    g_GameDataHooks.get_link_record = nullptr;
    if (m_catching) QbError_SetHandler(m_previous);
    m_catching = false;
    if (!m_scratch.empty()) {
        SetSavePrePend(std::string());
        if (m_hadXdg)
            setenv("XDG_DATA_HOME", m_oldXdg.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        std::filesystem::remove_all(m_scratch);
        m_scratch.clear();
    }
}

zal::Value RunBase::Call(CompiledScriptFn fn, CInstance* self, std::vector<zal::Value> args) {
    std::vector<RValue*> pointers;
    // Must loop by reference: the pointers have to lead into args, which lives until the call has
    // returned, and not to a loop copy.
    for (zal::Value& v : args)
        pointers.push_back(v.raw());
    zal::Value result;
    fn(self, self, result.raw(), static_cast<int32_t>(args.size()), pointers.data());
    return result;
}

CInstance* RunBase::InstanceOf(const zal::Value& answer) {
    // Any other kind, such as a string, names no instance and gives null before a conversion to an
    // id is tried.
    if (!answer.is_number() && answer.kind() != VALUE_OBJECT) return nullptr;
    const int32_t id = zal::Target(answer);
    return id < 0 ? nullptr : Instance_FindById(id);
}

zal::Value RunBase::Builtin(const char* name, std::vector<zal::Value> args, CInstance* self) {
    int32_t id = -1;
    // EXPECT is used because ASSERT cannot stand in a function that returns a value.
    EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
    std::vector<RValue*> pointers;
    for (zal::Value& v : args)
        pointers.push_back(v.raw());
    zal::Value result;
    QbCallBuiltin(self, self, result.raw(), static_cast<int32_t>(args.size()), id, pointers.data());
    return result;
}

std::vector<uint8_t> RunBase::Picture(int32_t w, int32_t h, double clear, const std::function<void()>& draw) {
    const zal::Value surface = Builtin("surface_create", {w, h});
    Builtin("surface_set_target", {surface});
    Builtin("draw_clear_alpha", {clear, 1});
    draw();
    // Undoes the one surface_set_target above, so draw must reset each target it sets itself.
    Builtin("surface_reset_target", {});
    std::vector<uint8_t> pixels = GR_Surface_GrabPixels(surface.i32(), 0, 0, w, h);
    Builtin("surface_free", {surface});
    return pixels;
}

void GameRun::SetUp() {
    // Comes first because it clears the link hook that Game_Install is needed for. A skip returns
    // here, before the save area is touched.
    const std::vector<std::string>& missing = UnregisteredBuiltins();
    if (!missing.empty()) {
        std::string list;
        for (const std::string& name : missing)
            list += (list.empty() ? "" : ", ") + name;
        GTEST_SKIP() << "the game calls " << missing.size()
                     << " builtin(s) the engine does not register yet: " << list;
    }
    IsolateSaveArea();
    Game_Install();
    harness = std::make_unique<RunnerHarness>(Settings());
    ASSERT_TRUE(harness->Start());
    CatchErrors();
}

void LenientGameRun::SetUp() {
    // The engine binds the rows it registers, by name, before the first
    // room's code runs; the others are left at -1.
    static std::vector<CompiledFuncRef*> s_bound;
    static std::vector<int32_t> s_unbound;
    // Filled once per process: the closing null leaves s_bound non-empty even if no builtin is
    // registered. With row 2 of 0 to 3 missing, s_bound holds rows 0, 1, 3 and null, and s_unbound
    // holds 2.
    if (s_bound.empty()) {
        const std::vector<std::string>& missing = UnregisteredBuiltins();
        for (int32_t row = 0; row < game_manifest::kBuiltinCount; ++row) {
            CompiledFuncRef& ref = zal::BuiltinRow(row);
            if (std::find(missing.begin(), missing.end(), ref.name) != missing.end())
                s_unbound.push_back(row);
            else
                s_bound.push_back(&ref);
        }
        s_bound.push_back(nullptr);
    }
    IsolateSaveArea();
    // Takes the game's full record and replaces only its builtin list. The lists are static so
    // that this lambda can use them without a capture and the pointer handed over stays valid
    // after SetUp.
    g_GameDataHooks.get_link_record = [](CompiledGameLink* record) {
        Game_GetLinkRecord(record);
        record->builtin_refs = s_bound.data();
        for (int32_t row : s_unbound)
            zal::BuiltinRow(row).id = -1;
    };
    harness = std::make_unique<RunnerHarness>(Settings());
    ASSERT_TRUE(harness->Start());
    CatchErrors();
}

} // namespace game_test
