// The compiled code of a test game: every event handler, creation code,
// room code and script of a datapack-built game is a row of the compiled
// code table whose body is a test function, so a probe runs through the
// engine's own dispatch and code entries. The data file is written to a temporary path.
#pragma once

#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/object/instance.h"
#include "engine/core/object/runtime_services.h"
#include "engine/runner/data/game_data.h"
#include "tools/datapack/datapack.h"

namespace probe_game {

using Body = std::function<void(CInstance* self)>;

constexpr size_t kRows = 64;
inline std::vector<Body> g_Bodies;

inline void RunRow(size_t index, CInstance* self) {
    if (index < g_Bodies.size() && g_Bodies[index]) g_Bodies[index](self);
}
template <size_t I> void EventRow(CInstance* self, CInstance*) {
    RunRow(I, self);
}
// A row named by a script runs the same body (no arguments are read).
template <size_t I> RValue* ScriptRow(CInstance* self, CInstance*, RValue* result, int32_t, RValue**) {
    RunRow(I, self);
    return result;
}
template <size_t... I> std::array<CompiledCodeEntry, sizeof...(I)> MakeRows(std::index_sequence<I...>) {
    return {{{"zal_probe", &ScriptRow<I>, &EventRow<I>}...}};
}
inline std::array<CompiledCodeEntry, kRows> g_Rows = MakeRows(std::make_index_sequence<kRows>());
inline CompiledVarRef* g_NoVariables[] = {nullptr};
inline CompiledFuncRef* g_NoBuiltins[] = {nullptr};

// The link record the game hands over at start-up.
inline void FillLink(CompiledGameLink* link) {
    *link = CompiledGameLink{};
    link->function_count = int32_t(g_Bodies.size());
    link->code_table = g_Rows.data();
    link->variables = g_NoVariables;
    link->builtin_refs = g_NoBuiltins;
}

// A game under construction and its data file.
class Game {
  public:
    explicit Game(const std::string& stem)
        : file((std::filesystem::temp_directory_path() / (stem + "_" + std::to_string(getpid()) + ".win"))
                   .string()) {
        g_Bodies.clear();
    }
    ~Game() {
        std::filesystem::remove(file);
        g_Bodies.clear();
    }
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    // A code entry running body.
    int32_t Code(const std::string& name, Body body) {
        EXPECT_LT(g_Bodies.size(), kRows);
        description.code.push_back(datapack::CodeEntry{name, {}, 0, 0});
        g_Bodies.push_back(std::move(body));
        return int32_t(g_Bodies.size()) - 1;
    }

    // Writes the data file; the game's link record goes to the load.
    void Write() {
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(datapack::Datapack_Write(description, &bytes, &error)) << error;
        std::ofstream(file, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        g_GameDataHooks.get_link_record = FillLink;
    }

    datapack::GameDescription description;
    const std::string file;
};

// Places one instance of the object (id 100001, at 0, 0) in the room, on an
// instance layer "Instances" of its own.
inline void PlaceOnOneLayer(datapack::Room* room, int32_t object) {
    room->instances = {datapack::RoomInstance{0, 0, object, 100001}};
    datapack::RoomLayer layer;
    layer.name = "Instances";
    layer.id = 1;
    layer.instances = {100001};
    room->layers = {layer};
}

} // namespace probe_game
