// The compiled code of a test game: every event handler, creation code and
// room code of a datapack-built game is a row of the compiled code table
// whose body is a test function, so a probe runs through the engine's own
// dispatch and code entries. The data file is written to a temporary path.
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
template <size_t... I> std::array<CompiledCodeEntry, sizeof...(I)> MakeRows(std::index_sequence<I...>) {
    return {{{"zal_probe", nullptr, &EventRow<I>}...}};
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

} // namespace probe_game
