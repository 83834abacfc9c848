// Frames of a room of N sprite instances standing on an instance layer,
// over a tiled background layer, drawn through two views into the
// application surface and onto the screen (offscreen device): each
// iteration is a whole frame of the main loop (step, draw pipeline,
// present), timed in CPU time of the whole process, the driver's threads
// included. bench/layers/frame_cpu.sh splits that time between the engine
// and the graphics driver.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/runner/data/data_format.h"
#include "engine/runner/rooms/room.h"
#include "engine/testing/test_harness.h"
#include "tools/datapack/datapack.h"

namespace {

std::string WriteRoom(int32_t n) {
    datapack::GameDescription game;
    game.header.game_name = "room_frame";
    game.header.display_name = "room frame";
    game.header.window_width = 640;
    game.header.window_height = 360;
    game.header.game_speed = 0;
    datapack::Sprite dot{"sDot", 16, 16};
    dot.frames = {{16, 16, std::vector<uint8_t>(16 * 16 * 4, 200)}};
    datapack::Sprite tile{"sTile", 32, 32};
    tile.frames = {{32, 32, std::vector<uint8_t>(32 * 32 * 4, 90)}};
    game.sprites = {dot, tile};
    game.objects.resize(1);
    game.objects[0].name = "oDot";
    game.objects[0].sprite = 0;
    datapack::Room room;
    room.name = "rmFrame";
    room.width = 1280;
    room.height = 360;
    room.flags = data_format::room::kFlagViewsEnabled;
    for (int32_t v = 0; v < 2; ++v) {
        datapack::RoomView& view = room.views[size_t(v)];
        view.visible = true;
        view.x = v * 640, view.width = 640, view.height = 360;
        view.port_x = v * 320, view.port_width = 320, view.port_height = 360;
    }
    std::mt19937 random(12345);
    std::uniform_int_distribution<int32_t> x(0, 1264), y(0, 344);
    datapack::RoomLayer instances;
    instances.name = "Instances";
    instances.id = 1;
    for (int32_t i = 0; i < n; ++i) {
        room.instances.push_back({x(random), y(random), 0, 100001 + i});
        instances.instances.push_back(100001 + i);
    }
    datapack::RoomLayer background;
    background.name = "Background";
    background.id = 2;
    background.kind = datapack::RoomLayer::kBackground;
    background.depth = 100;
    background.background.sprite = 1;
    background.background.htiled = background.background.vtiled = true;
    room.layers = {instances, background};
    game.rooms = {room};
    std::vector<uint8_t> bytes;
    std::string error;
    if (!datapack::Datapack_Write(game, &bytes, &error)) return {};
    const auto file = std::filesystem::temp_directory_path() /
                      ("room_frame_" + std::to_string(getpid()) + "_" + std::to_string(n) + ".win");
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return file.string();
}

void BM_RoomFrame(benchmark::State& state) {
    const int32_t n = int32_t(state.range(0));
    const std::string file = WriteRoom(n);
    RunnerHarness harness({file, {}, 1, 1000000});
    if (file.empty() || !harness.Start() || g_RunRoom == nullptr) {
        state.SkipWithError("the room does not start");
        return;
    }
    harness.StepFrames(2);
    for (auto _ : state) {
        if (harness.StepFrames(1) != 1) {
            state.SkipWithError("the run ended");
            break;
        }
    }
    state.counters["instances"] = n;
    harness.End();
    std::filesystem::remove(file);
}

BENCHMARK(BM_RoomFrame)->Arg(3000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

} // namespace
