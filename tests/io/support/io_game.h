// A whole engine run for the file and buffer tests: a game written by the
// data-file tool into a scratch folder (the bundle), the save area under a
// scratch XDG data folder, the harness with the engine's own wiring, and the
// builtins called by name as compiled code calls them.
#pragma once

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/object/runtime_services.h"
#include "engine/io/buffers/buffer_table.h"
#include "engine/runner/base/event_numbering.h"
#include "engine/runner/data/game_data.h"
#include "engine/runner/host/game_folders.h"
#include "engine/testing/test_harness.h"
#include "tests/io/support/io_test_support.h"
#include "tools/datapack/datapack.h"

namespace io_test {

// The compiled code of the test game: row i runs body i.
using Body = std::function<void(CInstance* self)>;
inline std::vector<Body> g_Bodies;
constexpr size_t kCodeRows = 32;
template <size_t I> void CodeRow(CInstance* self, CInstance*) {
    if (I < g_Bodies.size() && g_Bodies[I]) g_Bodies[I](self);
}
template <size_t... I> std::array<CompiledCodeEntry, sizeof...(I)> MakeCodeRows(std::index_sequence<I...>) {
    return {{{"zal_iotest", nullptr, &CodeRow<I>}...}};
}
inline std::array<CompiledCodeEntry, kCodeRows> g_CodeRows =
    MakeCodeRows(std::make_index_sequence<kCodeRows>());
inline CompiledVarRef* g_NoVariables[] = {nullptr};
inline CompiledFuncRef* g_NoBuiltins[] = {nullptr};
inline void FillLink(CompiledGameLink* link) {
    *link = CompiledGameLink{};
    link->function_count = int32_t(g_Bodies.size());
    link->code_table = g_CodeRows.data();
    link->variables = g_NoVariables;
    link->builtin_refs = g_NoBuiltins;
}

class GameRun : public ::testing::Test {
  protected:
    static constexpr const char* kGameName = "iotest";

    void SetUp() override {
        game.header.game_name = kGameName;
        game.header.display_name = "IO test";
        game.header.config_name = "Default";
        m_oldXdg = std::getenv("XDG_DATA_HOME") != nullptr ? std::getenv("XDG_DATA_HOME") : "";
        setenv("XDG_DATA_HOME", (scratch / "data").c_str(), 1);
        SetSavePrePend(std::string()); // found again from the scratch folder
        g_Bodies.clear();
        g_GameDataHooks.get_link_record = FillLink;
    }
    void TearDown() override {
        harness.reset();
        g_GameDataHooks = GameDataHooks{};
        g_Bodies.clear();
        SetSavePrePend(std::string());
        if (m_oldXdg.empty())
            unsetenv("XDG_DATA_HOME");
        else
            setenv("XDG_DATA_HOME", m_oldXdg.c_str(), 1);
    }

    // Writes the game and starts it.
    void Start() {
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(datapack::Datapack_Write(game, &bytes, &error)) << error;
        std::filesystem::create_directories(scratch / "game");
        std::ofstream(GameFile(), std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        harness = std::make_unique<RunnerHarness>(RunnerHarness::Settings{GameFile(), arguments, 1, 1000000});
        ASSERT_TRUE(harness->Start());
    }
    // A code entry of the game running the body; its index.
    int32_t Code(Body body) {
        game.code.push_back(datapack::CodeEntry{"zal_iotest_" + std::to_string(g_Bodies.size()), {}, 0, 0});
        g_Bodies.push_back(std::move(body));
        return int32_t(g_Bodies.size()) - 1;
    }
    void Frames(int32_t n) { ASSERT_EQ(harness->StepFrames(n), n); }
    // Queues the bytes as a saved game through game_load_buffer and runs a
    // frame, in which the load happens or is refused.
    void LoadBytes(const std::string& bytes) {
        const double buffer = Call("buffer_create", {N(double(bytes.size())), N(0), N(1)}).Num();
        Buffer_Get(int32_t(buffer))->WriteBytes(bytes.data(), 1, int64_t(bytes.size()));
        Call("buffer_seek", {N(buffer), N(0), N(0)});
        Call("game_load_buffer", {N(buffer)});
        Frames(1);
        Call("buffer_delete", {N(buffer)});
    }
    // Writes and starts a game of one room holding one instance of an
    // object with these events.
    void StartWithWatcher(std::vector<datapack::ObjectEvent> events) {
        game.objects.push_back(datapack::ObjectWithEvents("oWatcher", std::move(events)));
        datapack::Room room;
        room.name = "rmWatch";
        datapack::RoomInstance watcher;
        watcher.object = 0;
        watcher.id = 100001;
        room.instances = {watcher};
        game.rooms = {room};
        Start();
    }

    // Writes and starts a game of one w x h room in that colour, seen through
    // a window of its size, holding one instance of an object with these
    // events whose create event (first) turns the application surface off:
    // the frames draw on the bare screen. Runs two frames.
    void StartOnTheBareScreen(int32_t w, int32_t h, uint32_t colour,
                              std::vector<datapack::ObjectEvent> events) {
        game.header.window_width = w;
        game.header.window_height = h;
        const int32_t create = Code([](CInstance*) { Call("application_surface_enable", {N(0)}); });
        events.insert(events.begin(), datapack::ObjectEvent{ev_create, 0, create});
        game.objects.push_back(datapack::ObjectWithEvents("oOnScreen", std::move(events)));
        datapack::Room room;
        room.name = "rmOnScreen";
        room.width = w;
        room.height = h;
        room.colour = colour;
        room.instances = {datapack::RoomInstance{0, 0, int32_t(game.objects.size()) - 1, 100001}};
        game.rooms = {room};
        Start();
        Frames(2);
        EXPECT_EQ(Call("application_surface_is_enabled").Num(), 0);
    }

    std::string GameFile() const { return scratch / "game/data.win"; }
    std::string Bundle(const std::string& name) const { return scratch / ("game/" + name); }
    std::string Save(const std::string& name) const {
        return scratch / (std::string("data/") + kGameName + "/" + name);
    }

    static Val Call(const char* name, test_support::Args args = {}) {
        return io_test::CallBuiltin(name, std::move(args));
    }
    static RValue S(const std::string& text) { return io_test::S(text); }
    static RValue N(double d) { return io_test::N(d); }

    ScratchFolder scratch{"run"};
    datapack::GameDescription game;
    std::vector<std::string> arguments; // further command-line tokens of Start
    std::unique_ptr<RunnerHarness> harness;

  private:
    std::string m_oldXdg;
};

} // namespace io_test
