// Loading the game's presents and progress files at start-up (load_game),
// in the game's own run on build/bin/data.win, for files of n lines:
//
// BM_LoadPresents/issue/n: n made-up present keys ("got" i "_" i "_rmSnow")
//   in both files, as a tampered save area holds them;
// BM_LoadPresents/game/n: the presents file names the game's own presents
//   over and over, n lines, and the progress file holds each of them.
//
// BM_LoadOptions/n: the options file (load_options) binding n keys to the
//   jump, as a hand-made file may (it passes every check).
//
// The time per line or binding should stay flat as n grows (the complexity
// line says how it grows). The load average of the machine is printed
// first.
//
// Run: taskset -c 0-12 build/bench/game_bench
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/object/instance.h"
#include "engine/runner/host/game_folders.h"
#include "engine/testing/test_harness.h"
#include "game/link/game_link.h"
#include "game/link/link_rows.h"
#include "game/link/zal.h"

namespace {

using namespace game_manifest;
namespace fs = std::filesystem;

class BenchCode : public zal::Code {
  public:
    BenchCode() : zal::Code("save_load_bench", Instance_GlobalSelf(), Instance_GlobalSelf()) {}
};

// One run of the game for every benchmark, in a save area of its own.
struct GameRun {
    fs::path area;
    std::unique_ptr<RunnerHarness> harness;
    std::vector<std::string> presents; // the keys the rooms' presents give themselves

    GameRun() {
        area = fs::temp_directory_path() / ("rodoro_save_bench_" + std::to_string(getpid()));
        fs::create_directories(area / "rodoro");
        setenv("XDG_DATA_HOME", area.c_str(), 1);
        SetSavePrePend(std::string());
        Game_Install();
        RunnerHarness::Settings settings;
        settings.game_file = std::string(ZR_BIN_DIR) + "/data.win";
        harness = std::make_unique<RunnerHarness>(settings);
        if (!harness->Start()) std::abort();
        harness->StepFrames(3); // to the title, where the heroine is made
        BenchCode code;
        for (int32_t room : {kRoom_rmSnow, kRoom_rmPink, kRoom_rmPurple}) {
            code.call(kBuiltin_room_goto, room);
            harness->StepFrames(2);
        }
        const zal::Value list = code.global(kVar_present_list);
        for (int32_t i = 0; i < code.call(kBuiltin_ds_list_size, list).i32(); ++i)
            presents.push_back(code.call(kBuiltin_ds_list_find_value, list, i).text());
    }
    ~GameRun() {
        harness.reset();
        fs::remove_all(area);
    }
    void Write(const std::string& name, const std::string& text) const {
        std::ofstream(area / "rodoro" / name, std::ios::binary) << text;
    }
};

GameRun& Run() {
    static GameRun run;
    return run;
}

void WriteFiles(bool made_up, int64_t n) {
    GameRun& run = Run();
    std::string presence;
    std::string progress = "{\"char_max_hp\":1";
    for (int64_t i = 0; i < n; ++i) {
        const std::string key = made_up ? "got" + std::to_string(i) + "_" + std::to_string(i) + "_rmSnow"
                                        : run.presents[size_t(i) % run.presents.size()];
        presence += key + "\r\n";
        if (made_up || i < int64_t(run.presents.size())) progress += ",\"" + key + "\":1";
    }
    run.Write("presence.rodoro", presence);
    run.Write("save.rodoro", progress + "}");
}

void BM_LoadPresents(benchmark::State& state, bool made_up) {
    const int64_t n = state.range(0);
    GameRun& run = Run();
    BenchCode code;
    for (auto _ : state) {
        state.PauseTiming();
        WriteFiles(made_up, n);
        code.call(kBuiltin_ds_list_clear, code.global(kVar_present_list));
        state.ResumeTiming();
        zal::Value result;
        zal_Script_load_game(Instance_GlobalSelf(), Instance_GlobalSelf(), result.raw(), 0, nullptr);
    }
    state.SetComplexityN(n);
    state.counters["presents loaded"] =
        code.call(kBuiltin_ds_list_size, code.global(kVar_present_list)).real();
    state.counters["per line"] = benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate |
                                                                   benchmark::Counter::kInvert);
    (void)run;
}

void BM_LoadOptions(benchmark::State& state) {
    const int64_t n = state.range(0);
    GameRun& run = Run();
    std::string options = "{\"scale\":1,\"volume\":1";
    for (int64_t i = 0; i < n; ++i) {
        const std::string position = std::to_string(i);
        options += ",\"Action_4_Kind_" + position + "\":\"Key\",\"Action_4_Input_" + position +
                   "\":" + std::to_string(65 + i % 26) + ",\"Action_4_Axis_" + position + "\":0";
    }
    options += "}";
    BenchCode code;
    for (auto _ : state) {
        state.PauseTiming();
        run.Write("options.rodoro", options);
        state.ResumeTiming();
        zal::Value result;
        zal_Script_load_options(Instance_GlobalSelf(), Instance_GlobalSelf(), result.raw(), 0, nullptr);
    }
    state.SetComplexityN(n);
    state.counters["bytes"] = double(options.size());
    state.counters["per binding"] = benchmark::Counter(
        double(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void LoadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    benchmark::AddCustomContext("load average", one + " " + five + " " + fifteen);
}

const int s_context = (LoadAverage(), 0);

BENCHMARK_CAPTURE(BM_LoadPresents, issue, true)
    ->Arg(5000)
    ->Arg(20000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Complexity();
BENCHMARK_CAPTURE(BM_LoadPresents, game, false)
    ->Arg(5000)
    ->Arg(20000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Complexity();
BENCHMARK(BM_LoadOptions)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Complexity();

} // namespace
