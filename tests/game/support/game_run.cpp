#include "tests/game/support/game_run.h"
#include "engine/core/object/script.h"

#include "engine/core/builtins/builtins.h"
#include "engine/core/object/variables.h"
#include "engine/runner/data/game_data.h"
#include "game/link/game_link.h"

namespace game_test {

std::string DataFile() {
    return std::string(ZR_BIN_DIR) + "/data.win";
}

namespace {

RunnerHarness::Settings Settings() {
    RunnerHarness::Settings settings;
    settings.game_file = DataFile();
    return settings;
}

} // namespace

const std::vector<std::string>& UnregisteredBuiltins() {
    static const std::vector<std::string> names = [] {
        // The engine alone: every builtin family registered, no game bound.
        g_GameDataHooks.get_link_record = nullptr;
        RunnerHarness engine{Settings()};
        EXPECT_TRUE(engine.Start());
        CompiledGameLink record{};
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

void RunBase::CatchErrors() {
    errors.clear();
    m_previous = QbError_SetHandler([](const char* message) { errors.emplace_back(message); });
    m_catching = true;
}

void RunBase::TearDown() {
    harness.reset();
    g_GameDataHooks.get_link_record = nullptr;
    if (m_catching) QbError_SetHandler(m_previous);
    m_catching = false;
}

zal::Value RunBase::Call(CompiledScriptFn fn, CInstance* self, std::vector<zal::Value> args) {
    std::vector<RValue*> pointers;
    for (zal::Value& v : args)
        pointers.push_back(v.raw());
    zal::Value result;
    fn(self, self, result.raw(), static_cast<int32_t>(args.size()), pointers.data());
    return result;
}

zal::Value RunBase::Builtin(const char* name, std::vector<zal::Value> args, CInstance* self) {
    int32_t id = -1;
    EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
    std::vector<RValue*> pointers;
    for (zal::Value& v : args)
        pointers.push_back(v.raw());
    zal::Value result;
    QbCallBuiltin(self, self, result.raw(), static_cast<int32_t>(args.size()), id, pointers.data());
    return result;
}

void GameRun::SetUp() {
    const std::vector<std::string>& missing = UnregisteredBuiltins();
    if (!missing.empty()) {
        std::string list;
        for (const std::string& name : missing)
            list += (list.empty() ? "" : ", ") + name;
        GTEST_FAIL() << "the game calls " << missing.size()
                     << " builtin(s) the engine does not register: " << list;
    }
    Game_Install();
    harness = std::make_unique<RunnerHarness>(Settings());
    ASSERT_TRUE(harness->Start());
    CatchErrors();
}

void EngineRun::SetUp() {
    g_GameDataHooks.get_link_record = nullptr;
    harness = std::make_unique<RunnerHarness>(Settings());
    ASSERT_TRUE(harness->Start());
    Game_GetLinkRecord(&record);
    Variable_BindCompiledGameIds(&record);
    CatchErrors();
}

} // namespace game_test
