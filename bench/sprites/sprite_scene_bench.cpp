// The sprite scene of the peer benchmark (shared/bench/peer-sprites): N
// moving 16 x 16 alpha sprites bouncing inside 640 x 360, from a fixed seed,
// as instances of one object drawn by the default draw, in a 640 x 360
// window with vertical sync off. Each iteration is one frame of the engine's
// main loop (step with motion, the whole draw pipeline, present) plus the
// bounce at the edges, which stands in for the game code that would do it.
// The instances stand on an instance layer of a room with one view the size
// of the window, so they are drawn through the view's camera into the
// application surface, which is copied to the window. Run it under a
// virtual X server (bench/sprites/sprite_ratio.sh does) for a real window.
// Besides the frame time, each run gives the page faults of a frame.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>

#include "engine/core/object/instance.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/gfx/device/gpu_state.h"
#include "engine/runner/data/data_format.h"
#include "engine/runner/frame/startup.h"
#include "engine/runner/rooms/room.h"
#include "engine/testing/test_harness.h"
#include "tools/datapack/datapack.h"

namespace {

constexpr int32_t kWidth = 640, kHeight = 360, kSize = 16;

// The peer's image: a soft-edged disc with a colour gradient, transparent
// corners.
datapack::Picture Disc() {
    datapack::Picture p{kSize, kSize, std::vector<uint8_t>(kSize * kSize * 4)};
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const double cx = x - 7.5, cy = y - 7.5, r = std::sqrt(cx * cx + cy * cy);
            const double a = std::clamp(8 - r, 0.0, 1.0);
            uint8_t* px = &p.rgba[size_t(y * kSize + x) * 4];
            px[0] = uint8_t(std::lround((0.3 + 0.7 * x / 15) * 255));
            px[1] = uint8_t(std::lround((0.3 + 0.7 * y / 15) * 255));
            px[2] = 255;
            px[3] = uint8_t(std::lround(a * 255));
        }
    }
    return p;
}

std::string WriteScene(int32_t n) {
    datapack::GameDescription game;
    game.header.game_name = "sprite_scene";
    game.header.display_name = "sprite scene";
    game.header.window_width = kWidth;
    game.header.window_height = kHeight;
    game.header.game_speed = 0; // no frame wait
    datapack::Sprite disc{"sDisc", kSize, kSize};
    disc.bbox_mode = 1;
    disc.bbox_right = disc.bbox_bottom = kSize - 1;
    disc.frames = {Disc()};
    game.sprites = {disc};
    game.objects.resize(1);
    game.objects[0].name = "oMover";
    game.objects[0].sprite = 0;
    game.rooms.resize(1);
    datapack::Room& room = game.rooms[0];
    room.name = "rmScene";
    room.width = kWidth;
    room.height = kHeight;
    room.colour = 0x1F1A1A;
    room.flags = data_format::room::kFlagViewsEnabled;
    datapack::RoomView& view = room.views[0];
    view.visible = true;
    view.width = view.port_width = kWidth;
    view.height = view.port_height = kHeight;
    datapack::RoomLayer layer;
    layer.name = "Instances";
    layer.id = 1;
    std::mt19937 random(12345);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int32_t i = 0; i < n; ++i) {
        datapack::RoomInstance instance;
        instance.x = int32_t(unit(random) * (kWidth - kSize));
        instance.y = int32_t(unit(random) * (kHeight - kSize));
        instance.object = 0;
        instance.id = 100001 + i;
        room.instances.push_back(instance);
        layer.instances.push_back(instance.id);
    }
    room.layers = {layer};
    std::vector<uint8_t> bytes;
    std::string error;
    if (!datapack::Datapack_Write(game, &bytes, &error)) return {};
    const auto file = std::filesystem::temp_directory_path() /
                      ("sprite_scene_" + std::to_string(getpid()) + "_" + std::to_string(n) + ".win");
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return file.string();
}

void InWindow() {
    g_StartupOptions.no_window = false;
}

// Speeds of 50 to 300 pixels a second at 60 frames a second, in any
// direction, from the fixed seed.
void SetSpeeds() {
    std::mt19937 random(54321);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (CInstance* i = g_RunRoom->active.head; i != nullptr; i = i->next) {
        const float angle = unit(random) * 6.2831853f, speed = (50 + unit(random) * 250) / 60;
        i->SetHspeed(std::cos(angle) * speed);
        i->SetVspeed(std::sin(angle) * speed);
    }
}

// Reflects at the edges the position the coming step's motion reaches, so
// every sprite is drawn inside the room, as the peer draws its sprites.
void Bounce() {
    constexpr float kMaxX = kWidth - kSize, kMaxY = kHeight - kSize;
    auto reflect = [](float p, float speed, float max, float* reflected_speed) {
        float next = p + speed;
        *reflected_speed = speed;
        if (next < 0 || next > max) {
            next = next < 0 ? -next : 2 * max - next;
            *reflected_speed = -speed;
        }
        return next - *reflected_speed;
    };
    for (CInstance* i = g_RunRoom->active.head; i != nullptr; i = i->next) {
        float hspeed, vspeed;
        const float x = reflect(i->x, i->hspeed, kMaxX, &hspeed),
                    y = reflect(i->y, i->vspeed, kMaxY, &vspeed);
        if (hspeed != i->hspeed) i->SetHspeed(hspeed);
        if (vspeed != i->vspeed) i->SetVspeed(vspeed);
        if (x != i->x || y != i->y) i->SetPosition(x, y);
    }
}

int64_t MinorPageFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

void BM_SpriteScene(benchmark::State& state) {
    const int32_t n = int32_t(state.range(0));
    const std::string file = WriteScene(n);
    RunnerHarness harness({file, {}, 1, 1000000, InWindow});
    if (file.empty() || !harness.Start() || g_RunRoom == nullptr) {
        state.SkipWithError("the scene does not start");
        return;
    }
    GR_SetTextureInterpolation(false);
    SetSpeeds();
    const int64_t faults_before = MinorPageFaults();
    for (auto _ : state) {
        Bounce();
        if (harness.StepFrames(1) != 1) {
            state.SkipWithError("the run ended");
            break;
        }
    }
    state.counters["sprites"] = n;
    // Memory the process takes anew each frame: the load of the machine
    // does not change it, where it moves the frame times.
    state.counters["page_faults"] =
        benchmark::Counter(double(MinorPageFaults() - faults_before), benchmark::Counter::kAvgIterations);
    harness.End();
    std::filesystem::remove(file);
}
// The sprite counts of the comparison, or the one count in ZR_SCENE_SPRITES;
// ZR_SCENE_FRAMES fixes the number of frames (for counting the work of a
// frame by difference, e.g. instructions under perf stat).
const int kRegistered = [] {
    auto* bench = benchmark::RegisterBenchmark("BM_SpriteScene", BM_SpriteScene)
                      ->Unit(benchmark::kMillisecond)
                      ->UseRealTime();
    if (const char* frames = std::getenv("ZR_SCENE_FRAMES"))
        bench->Iterations(std::atoi(frames));
    else
        bench->MinWarmUpTime(1.0)->MinTime(5.0);
    if (const char* n = std::getenv("ZR_SCENE_SPRITES")) {
        bench->Arg(std::atoi(n));
    } else {
        bench->Arg(1000)->Arg(5000)->Arg(20000);
    }
    return 0;
}();

} // namespace
