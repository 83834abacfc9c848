// A test game whose code is bytecode: code entries assembled from zalasm
// source into a datapack game description, the data file written to a
// temporary path (removed again on destruction), and instance variables read
// back once the harness runs it.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/object/instance.h"
#include "engine/core/object/variable_access.h"
#include "engine/core/object/variables.h"
#include "engine/core/value/ref_array.h"
#include "tools/datapack/bytecode_entries.h"
#include "tools/datapack/datapack.h"

struct BytecodeGame {
    explicit BytecodeGame(const std::string& stem)
        : file((std::filesystem::temp_directory_path() / (stem + "_" + std::to_string(getpid()) + ".win"))
                   .string()) {}
    ~BytecodeGame() { std::filesystem::remove(file); }
    BytecodeGame(const BytecodeGame&) = delete;
    BytecodeGame& operator=(const BytecodeGame&) = delete;

    // Adds a code entry assembled from source; its index.
    int32_t Code(const std::string& name, const std::string& source) {
        game.code.push_back(datapack::CodeEntry{name, {}, 0, 0});
        const int32_t index = int32_t(game.code.size()) - 1;
        std::string error;
        EXPECT_TRUE(datapack::Bytecode_Attach(game, index, source, &error)) << error;
        return index;
    }

    void Write() {
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(datapack::Datapack_Write(game, &bytes, &error)) << error;
        std::ofstream(file, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    // An instance variable of the running game (unset when there is no such
    // instance); the caller releases it.
    static RValue Variable(int32_t id, const char* name) {
        CInstance* i = Instance_FindById(id);
        RValue v;
        RValue_SetUnset(&v);
        if (i != nullptr)
            Variable_GetValue_Direct(i, kVariableIdBase + Variable_InstanceSlotFromName(name),
                                     ARRAY_INDEX_NONE, &v);
        return v;
    }

    // The header of a game run with the collector on, and with it the script
    // runtime's globals.
    void UseScriptRuntime(const char* name, const char* display) {
        game.header.game_name = name;
        game.header.display_name = display;
        game.header.config_name = "Default";
        game.header.option_flags |= 0x8000;
    }

    // The one room "rmStart", holding an instance of object with the given id.
    void OneRoomWith(int32_t object, int32_t id) {
        datapack::Room room;
        room.name = "rmStart";
        datapack::RoomInstance instance;
        instance.object = object;
        instance.id = id;
        room.instances = {instance};
        game.rooms = {room};
    }

    // A text instance variable of the running game, "<not a string>" when it
    // holds something else.
    static std::string VariableText(int32_t id, const char* name) {
        RValue v = Variable(id, name);
        std::string text = v.Kind() == VALUE_STRING && RValue_GetRefString(&v) != nullptr
                               ? RValue_GetRefString(&v)
                               : "<not a string>";
        RValue_Free(&v);
        return text;
    }

    datapack::GameDescription game;
    std::string file;
};
