// Shared by the game data tests: writes a description with the data-file tool
// and reads it back with the engine's loader, in-process, from a clean state.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/runner/base/command_line.h"
#include "engine/runner/data/data_image.h"
#include "engine/runner/data/game_data.h"
#include "engine/runner/data/game_options.h"
#include "engine/runner/data/general_header.h"
#include "engine/runner/data/room_order.h"
#include "engine/runner/data/texture_handover.h"
#include "engine/runner/frame/game_load.h"
#include "tools/datapack/datapack.h"

// The smallest description that loads: one room, no objects.
inline datapack::GameDescription MinimalGame() {
    datapack::GameDescription game;
    game.header.game_name = "fixture";
    game.header.display_name = "Fixture";
    game.header.config_name = "Default";
    game.rooms.push_back(datapack::Room{});
    game.rooms.back().name = "rmOnly";
    return game;
}

inline std::vector<uint8_t> WriteGame(const datapack::GameDescription& game) {
    std::vector<uint8_t> file;
    std::string error;
    EXPECT_TRUE(datapack::Datapack_Write(game, &file, &error)) << error;
    return file;
}

// Finds a chunk body in a written file: the offset of its first byte, or 0.
inline uint32_t FindChunk(const std::vector<uint8_t>& file, uint32_t tag, uint32_t* length = nullptr) {
    DataImage image{const_cast<uint8_t*>(file.data()), file.size()};
    for (size_t at = 8; at + 8 <= file.size(); at += 8 + image.U32(at + 4)) {
        if (image.U32(at) == tag) {
            if (length != nullptr) *length = image.U32(at + 4);
            return uint32_t(at + 8);
        }
    }
    return 0;
}

class GameDataTest : public ::testing::Test {
  protected:
    void SetUp() override { ResetState(); }
    void TearDown() override { ResetState(); }

    static void ResetState() {
        GameData_Clear();
        g_GameData.launched = false;
        g_GameData.first_game_file_name.clear();
        g_GameData.options_ini.reset();
        Options_SetDefaults();
        g_GameOptions = GameOptions{};
        g_SpatialIndex = {};
        g_TextureHooks = TextureHooks{};
        g_Version2Mode = false;
        g_GameDataVersion = 0;
        g_CommandLine.in_a_window = false;
        g_SteamMode = false;
        g_RoomOrder.clear();
        // The id counters the room order set: a later test's instances take
        // their ids from 0 again, as in a new process.
        Room_SetLastInstanceId(0);
        Room_SetLastTileId(0);
    }

    // Writes the game, then runs both passes over the bytes. The bytes stay
    // in `file` (loaders keep pointers into them).
    bool Load(const datapack::GameDescription& game, std::string* error = nullptr) {
        file = WriteGame(game);
        return LoadBytes(error);
    }

    bool LoadBytes(std::string* error = nullptr) {
        image = DataImage{file.data(), file.size()};
        std::string message;
        const bool ok = Code_LoadChecked(image, &message) && LoadGameData_ReadChunks(image, &message);
        if (error != nullptr) *error = message;
        return ok;
    }

    std::vector<uint8_t> file;
    DataImage image;
};
