// Loading a generated 50 MB game data file, against a plain read of the same
// file. The file is written once by the data-file tool: 20,000 code entries
// with bytecode, 5,000 variables and 1,000 functions with occurrence chains
// through it, 1,000 scripts, 4,000 objects, 200 rooms of 40 instances, a
// language of 10,000 entries, 1,000 constants, and texture data for the rest.
// The load is what the start-up does: read the file, the first pass (header,
// strings, code, variables) and the chunk reader (every installed loader,
// then the name binding).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/object/script.h"
#include "engine/core/object/variables.h"
#include "engine/core/system/console.h"
#include "engine/runner/base/command_line.h"
#include "engine/runner/data/game_data.h"
#include "engine/runner/frame/game_load.h"
#include "engine/runner/objects/event_install.h"
#include "tools/datapack/datapack.h"

namespace {

// Builds a large synthetic game in memory, writes it to a temporary file on first use, and times
// reading that file back against loading it through the engine. The content follows from loop
// counters alone, so each run describes the same game. Loading goes through engine globals:
// PrepareEngine has to run before the first LoadGame, and LoadGame clears what the previous load
// left before it starts.
constexpr size_t kTargetSize = 50u << 20;

datapack::GameDescription BigGame() {
    datapack::GameDescription game;
    game.header.game_name = "bench";
    game.header.display_name = "Bench";
    game.header.config_name = "Default";
    constexpr int kCode = 20000, kSlots = 32;
    for (int i = 0; i < kCode; ++i) {
        std::vector<uint32_t> words;
        // Each slot is two words, so slot k begins at word 2k and an entry holds 64 words. The
        // occurrence offsets below rely on this layout.
        for (int k = 0; k < kSlots; ++k) {
            words.push_back(0x45000000u | uint32_t(k));
            words.push_back(0xA0000000u);
        }
        game.code.push_back({"zal_Code_" + std::to_string(i), std::move(words), 4, 2});
    }
    // Occurrence chains: variable v uses slot (v % 16) of 20 entries spread
    // over the code; function f uses slot 16 + (f % 16).
    constexpr int kVariables = 5000, kFunctions = 1000;
    game.global_variable_count = game.instance_variable_count = kVariables;
    for (int v = 0; v < kVariables; ++v) {
        datapack::VariableRef ref{"var_" + std::to_string(v), -1, v, {}};
        // Sixteen neighbouring variables share 20 entries and differ by slot: v = 37 takes entries
        // 40 to 59, slot 5, word 10. No word belongs to two variables as long as the entry index
        // does not wrap, which holds up to 16,000 variables (1,000 groups of 16 over 20,000
        // entries).
        for (int k = 0; k < 20; ++k)
            ref.occurrences.push_back({(v / 16 * 20 + k) % kCode, uint32_t(2 * (v % 16))});
        game.variables.push_back(std::move(ref));
    }
    for (int s = 0; s < 1000; ++s)
        game.scripts.push_back({"script_" + std::to_string(s), s});
    // The functions carry the names of the scripts above. Their slots start at 16, clear of the
    // variables' slots 0 to 15: f = 37 takes entries 20 to 29, slot 21, word 42.
    for (int f = 0; f < kFunctions; ++f) {
        datapack::FunctionRef ref{"script_" + std::to_string(f), {}};
        for (int k = 0; k < 10; ++k)
            ref.occurrences.push_back({(f / 16 * 10 + k) % kCode, uint32_t(2 * (16 + f % 16))});
        game.functions.push_back(std::move(ref));
    }
    for (int o = 0; o < 4000; ++o) {
        datapack::Object object;
        object.name = "oBench" + std::to_string(o);
        // Makes inheritance chains of ten: object 20 has no parent, 21 descends from 20, and so on
        // up to 29, which has nine ancestors.
        object.parent = o > 0 && o % 10 != 0 ? o - 1 : -1;
        object.events = {{0, 0, o}, {3, 0, o + 1}, {8, 0, o + 2}};
        game.objects.push_back(std::move(object));
    }
    // Counts on across the rooms, so the 8,000 instances get distinct ids from 100001 to 108000.
    int32_t id = 100001;
    for (int r = 0; r < 200; ++r) {
        datapack::Room room;
        room.name = "rmBench" + std::to_string(r);
        for (int n = 0; n < 40; ++n) {
            datapack::RoomInstance instance;
            instance.object = (r * 40 + n) % 4000;
            instance.id = id++;
            instance.x = n * 16;
            room.instances.push_back(instance);
        }
        game.rooms.push_back(std::move(room));
    }
    game.languages.identifiers.resize(10000);
    game.languages.languages.push_back({"English", "GB", {}});
    for (int e = 0; e < 10000; ++e) {
        game.languages.identifiers[size_t(e)] = "text_" + std::to_string(e);
        game.languages.languages[0].entries.push_back("Text number " + std::to_string(e));
    }
    for (int c = 0; c < 1000; ++c)
        game.options.constants.push_back({"C" + std::to_string(c), std::to_string(c)});
    return game;
}

// Writes the file once per run of the benchmark executable.
const std::string& BenchFile() {
    // The static initialiser runs on the first call only, so the benchmarks share one file, and
    // the returned reference stays valid until the program exits.
    static const std::string path = [] {
        datapack::GameDescription game = BigGame();
        std::vector<uint8_t> file;
        std::string error;
        datapack::Datapack_Write(game, &file, &error);
        // The first write only measures the game without textures. The shortfall is split over 40
        // textures: 10 MiB of other data would leave 40 MiB, or 1 MiB each. A game already at the
        // target size gets empty textures.
        const size_t rest = file.size() < kTargetSize ? kTargetSize - file.size() : 0;
        for (size_t i = 0; i < 40; ++i) {
            datapack::Texture texture;
            texture.data.assign(rest / 40, uint8_t(i));
            game.textures.push_back(std::move(texture));
        }
        if (!datapack::Datapack_Write(game, &file, &error))
            std::fprintf(stderr, "bench: %s\n", error.c_str());
        const std::string name = (std::filesystem::temp_directory_path() / "zr_data_file_bench.win").string();
        FILE* out = std::fopen(name.c_str(), "wb");
        std::fwrite(file.data(), 1, file.size(), out);
        std::fclose(out);
        return name;
    }();
    return path;
}

DummyConsole g_Quiet;

// The benchmark library may call a benchmark function several times while it settles the iteration
// count; the static keeps the installation to one run.
void PrepareEngine() {
    static const bool ready = [] {
        g_LoaderConsole = &g_Quiet;
        g_DebugConsole = &g_Quiet;
        Events_Install();
        return true;
    }();
    (void)ready;
}

std::vector<uint8_t> PlainRead(const std::string& path) {
    std::vector<uint8_t> bytes(std::filesystem::file_size(path));
    FILE* in = std::fopen(path.c_str(), "rb");
    const size_t n = std::fread(bytes.data(), 1, bytes.size(), in);
    std::fclose(in);
    bytes.resize(n);
    return bytes;
}

// The start-up's load: read, first pass, chunk reader.
bool LoadGame(const std::string& path) {
    // Drops the names, scripts and data of the previous iteration, so that each load starts from
    // the same state. This clearing is part of the measured load time.
    GameData_Clear();
    Script_FreeAll();
    Variable_FreeNames();
    g_VariableGlobalCount = g_VariableInstanceCount = 0;
    g_GameFileName = path;
    RunnerLoadGame();
    std::string error;
    // The chunk reader runs only if the first pass succeeded, so error holds the message of the
    // pass that failed.
    const bool ok =
        Code_LoadChecked(g_GameData.image, &error) && LoadGameData_ReadChunks(g_GameData.image, &error);
    if (!ok) std::fprintf(stderr, "bench: %s\n", error.c_str());
    return ok;
}

void BM_PlainRead(benchmark::State& state) {
    const std::string& path = BenchFile();
    for (auto _ : state)
        benchmark::DoNotOptimize(PlainRead(path));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::filesystem::file_size(path)));
}
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);

void BM_LoadGameData(benchmark::State& state) {
    const std::string& path = BenchFile();
    PrepareEngine();
    for (auto _ : state)
        benchmark::DoNotOptimize(LoadGame(path));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::filesystem::file_size(path)));
}
BENCHMARK(BM_LoadGameData)->Unit(benchmark::kMillisecond);

// Both in every iteration, so the ratio compares the same conditions.
void BM_LoadToPlainReadRatio(benchmark::State& state) {
    const std::string& path = BenchFile();
    PrepareEngine();
    using Clock = std::chrono::steady_clock;
    double read_seconds = 0.0, load_seconds = 0.0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        // The returned buffer is destroyed at the end of this statement, so freeing it counts as
        // read time.
        benchmark::DoNotOptimize(PlainRead(path));
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(LoadGame(path));
        const auto t2 = Clock::now();
        read_seconds += std::chrono::duration<double>(t1 - t0).count();
        load_seconds += std::chrono::duration<double>(t2 - t1).count();
    }
    const double n = double(state.iterations());
    state.counters["file_MB"] = double(std::filesystem::file_size(path)) / double(1u << 20);
    state.counters["read_ms"] = 1000.0 * read_seconds / n;
    state.counters["load_ms"] = 1000.0 * load_seconds / n;
    // Divides the summed times instead of averaging the ratios, so slow iterations weigh more:
    // reads of 10 and 20 ms with loads of 30 and 90 ms give 120/30 = 4, not the mean of 3 and 4.5.
    state.counters["load_to_read"] = load_seconds / read_seconds;
}
BENCHMARK(BM_LoadToPlainReadRatio)->Unit(benchmark::kMillisecond);

} // namespace
