// Writes seed files for the game data fuzzer: games written by the data-file
// tool in several data versions, with code, variable and function chains,
// texture pages, objects, rooms, timelines and an extension package, some
// with a texture group and an embedded image; and the builtin sweep's game
// (tests/support/builtin_sweep.h) with and without layers, whose sprites
// (bitmap, skeleton, vector), background, font, sound, paths, shader and
// bytecode fill every chunk the engine loads.
//   data_file_seeds OUTPUT_FOLDER
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/builtin_sweep.h"
#include "tests/support/extra_chunks.h"
#include "tools/datapack/datapack.h"

namespace {

// Builds one game description in memory; nothing reaches disk until main's write lambda packs it.
// The tables refer to one another by position, so inserting or reordering an entry means
// renumbering whatever points at it.
datapack::GameDescription Game(int32_t version, bool rich) {
    datapack::GameDescription game;
    game.header.data_version = version;
    game.header.game_name = "seed";
    game.header.display_name = "Seed";
    game.header.config_name = "Default";
    game.rooms.push_back(datapack::Room{});
    game.rooms.back().name = "rmSeed";
    // A plain game stops here with a header and one default room, so it holds no textures, which
    // the "_groups" seeds rely on.
    if (!rich) return game;
    std::vector<uint32_t> words;
    // Eight pairs make 16 words: even positions hold 0x45000000 with the pair's number in the low
    // bits, odd ones 0xA0000000.
    for (uint32_t i = 0; i < 8; ++i) {
        words.push_back(0x45000000u | i);
        words.push_back(0xA0000000u);
    }
    // Entry 0 carries the words and entry 1 has none, so an empty code body is covered too. The
    // script and the global init list below use 0, the game end list uses 1.
    game.code = {{"zal_Script_one", words, 2, 1}, {"zal_Object_oSeed_Step_0", {}, 0, 0}};
    game.scripts = {{"one", 0}};
    game.global_init_code = {0};
    game.game_end_code = {1};
    game.global_variable_count = game.instance_variable_count = 2;
    // The second number of each use is even, matching the positions of the 0x45000000 words. The
    // uses of hp are out of order (0, 6, 2), so its chain has to step backwards as well as
    // forwards.
    game.variables = {{"hp", -1, 0, {{0, 0}, {0, 6}, {0, 2}}}, {"score", -5, 1, {{0, 4}}}};
    // Data_file_fuzz registers "fuzz_builtin" before each input, while "one" is the script listed
    // above, so both kinds of function name occur.
    game.functions = {{"fuzz_builtin", {{0, 8}, {0, 12}}}, {"one", {{0, 10}}}};
    // Of the versions main asks for, only 17 gets this table.
    if (version >= 15) game.code_locals = {{"zal_Script_one", {"i", "j"}}};
    game.options.constants = {{"@@SleepMargin", "3"}, {"Answer", "42"}};
    game.languages.identifiers = {"hello"};
    game.languages.languages = {{"English", "GB", {"Hello"}}};
    datapack::TexturePage page;
    page.fields = {0, 0, 16, 16, 0, 0, 16, 16, 16, 16, 0};
    game.texture_pages = {page};
    // Just the first four bytes of the PNG signature, so there is no picture to decode.
    game.textures = {{1, 0, {0x89, 'P', 'N', 'G'}}};
    datapack::Object object;
    object.name = "oSeed";
    object.events = {{3, 0, 1}};
    game.objects = {object};
    game.rooms[0].instances.push_back(datapack::RoomInstance{});
    game.rooms[0].instances[0].object = 0;
    game.rooms[0].instances[0].id = 100001;
    game.rooms[0].tiles.push_back(datapack::RoomTile{0, 0, 0, 0, 0, 16, 16, 10, 10000001, 1, 1, 0xFFFFFFFF});
    // Nothing is added to backgrounds or views first: a default Room must already hold at least
    // one of each.
    game.rooms[0].backgrounds[0].visible = true;
    game.rooms[0].views[0].visible = true;
    game.rooms[0].physics = true;
    datapack::Path path;
    path.name = "pthSeed";
    path.kind = 1;
    path.points = {{0, 0, 100}, {64, 0, 50}, {64, 64, 100}};
    // A slot marked as not present gives the path table a gap after a real entry.
    datapack::Path empty_slot;
    empty_slot.present = false;
    game.paths = {path, empty_slot};
    datapack::ExtensionFunction function;
    function.name = "ext_twice";
    function.external_name = "twice";
    function.id = 1;
    function.argument_types = {2, 1};
    datapack::ExtensionFile library;
    library.file_name = "libseed.so";
    library.init_function = "seed_init";
    library.functions = {function};
    datapack::ExtensionPackage package;
    package.folder_name = "SeedExtension";
    package.files = {library};
    game.extensions = {package};
    return game;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: data_file_seeds OUTPUT_FOLDER\n");
        return 2;
    }
    int written = 0;
    // Packs a game, optionally extends the packed bytes, and saves them as NAME.win; false makes
    // main stop with exit code 1, leaving the seeds already saved.
    const auto write = [&](const datapack::GameDescription& game, const std::string& name,
                           bool extra = false) {
        std::vector<uint8_t> file;
        std::string error;
        if (!datapack::Datapack_Write(game, &file, &error)) {
            std::fprintf(stderr, "data_file_seeds: %s\n", error.c_str());
            return false;
        }
        // Works on the finished file bytes, not the description, and is refused for a game that
        // already has textures.
        if (extra && !extra_chunks::AddTextureGroupAndEmbeddedImage(&file, "tgSeed", "imSeed")) {
            std::fprintf(stderr, "data_file_seeds: %s has textures\n", name.c_str());
            return false;
        }
        const std::string path = std::string(argv[1]) + "/" + name + ".win";
        // Replaces a seed of the same name from an earlier run; the folder must exist, since fopen
        // creates none.
        FILE* out = std::fopen(path.c_str(), "wb");
        if (out == nullptr || std::fwrite(file.data(), 1, file.size(), out) != file.size()) return false;
        std::fclose(out);
        ++written;
        return true;
    };
    // Three seeds per version, such as seed_v7, seed_v7_rich and seed_v7_groups, make 12; the two
    // sweep games bring the total to 14.
    for (int32_t version : {7, 10, 14, 17}) {
        for (bool rich : {false, true}) {
            if (!write(Game(version, rich), "seed_v" + std::to_string(version) + (rich ? "_rich" : "")))
                return 1;
        }
        if (!write(Game(version, false), "seed_v" + std::to_string(version) + "_groups", true)) return 1;
    }
    // The caller builtin is the one the fuzzer registers.
    for (bool legacy : {false, true}) {
        if (!write(builtin_sweep::Game(legacy, "fuzz_builtin"), legacy ? "sweep_older" : "sweep_layers"))
            return 1;
    }
    std::printf("%d seeds written to %s\n", written, argv[1]);
    return 0;
}
