// A debugger's flood of requests against a running game: 4,000 requests of
// one command in one send on a loopback connection to the debug server, a
// thread of the benchmark reading the replies as they come, and the game's
// frames stepped until every request is answered. Each iteration is one
// flood; its time is the longest frame of those (manual time), with the
// frames the flood took, their mean time, the mean time of the game's frames
// without requests and the reply megabytes as counters.
//
// Argument 0 is the command (2 game structure, 11 state with every section),
// argument 1 whether the server bounds what one pass handles (0 is the
// service without the bound: every request read in a frame is answered in
// it). The game is a tool-built one, or the file ZR_BENCH_GAME names
// (build/bin/data.win: the game's compiled code is linked in); with DISPLAY
// set the run opens its window there.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/debug/debugger/debug_commands.h"
#include "engine/debug/debugger/debug_server.h"
#include "engine/debug/debugger/debug_state.h"
#include "engine/debug/debugger/debug_wire.h"
#include "engine/io/net/net_server.h"
#include "engine/testing/test_harness.h"
#include "game/link/game_link.h"
#include "tools/datapack/bytecode_entries.h"
#include "tools/datapack/datapack.h"

namespace {

constexpr int32_t kFlood = 4000;
constexpr int64_t kFrameMicros = 16667; // the game's 60 frames a second, never waited for
constexpr int32_t kIdleFrames = 120;

void Put(std::vector<uint8_t>* out, uint32_t v) {
    const auto* b = reinterpret_cast<const uint8_t*>(&v);
    out->insert(out->end(), b, b + 4);
}

std::vector<uint8_t> Request(uint32_t command) {
    std::vector<uint8_t> r;
    Put(&r, kDebugMagic);
    Put(&r, kDebugRequestMarker);
    Put(&r, command == kDebugCmdState ? 20 : 16);
    Put(&r, command);
    if (command == kDebugCmdState) Put(&r, 0x7F);
    return r;
}

// A room of 40 instances of four objects, each with a create and a step
// handler in bytecode, for the tool-built game.
std::string WriteGame() {
    datapack::GameDescription game;
    game.header.game_name = "request_flood";
    game.header.display_name = "request flood";
    game.header.major_version = 2;
    std::string error;
    for (int32_t o = 0; o < 4; ++o) {
        const std::string name = "oThing" + std::to_string(o);
        for (const char* event : {"Create", "Step"}) {
            game.code.push_back(datapack::CodeEntry{"zal_" + name + "_" + event + "_0", {}, 0, 0});
            const std::string source = "push.d " + std::to_string(o) + "\nconv.d.v\npop.v.v self.count\n";
            if (!datapack::Bytecode_Attach(game, int32_t(game.code.size()) - 1, source, &error)) return {};
        }
        game.objects.push_back(datapack::ObjectWithEvents(name, {{0, 0, 2 * o}, {3, 0, 2 * o + 1}}));
    }
    datapack::Room room;
    room.name = "rmFlood";
    for (int32_t i = 0; i < 40; ++i)
        room.instances.push_back({16 * i, 32, i % 4, 100001 + i});
    game.rooms = {room};
    std::vector<uint8_t> bytes;
    if (!datapack::Datapack_Write(game, &bytes, &error)) return {};
    const auto file =
        std::filesystem::temp_directory_path() / ("request_flood_" + std::to_string(getpid()) + ".win");
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return file.string();
}

int ConnectAndLogIn(int32_t port, RunnerHarness* harness) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return -1;
    std::vector<uint8_t> login;
    Put(&login, kClientWord1);
    Put(&login, kClientWord2);
    Put(&login, 16);
    Put(&login, 0);
    uint8_t in[64];
    size_t got = 0;
    bool sent = false;
    for (int frame = 0; frame < 200 && got < kGreetingSize + kReplySize; ++frame) {
        harness->StepFrames(1);
        const ssize_t r = recv(s, in + got, sizeof in - got, MSG_DONTWAIT);
        if (r > 0) got += size_t(r);
        if (!sent && got >= kGreetingSize) {
            send(s, login.data(), login.size(), 0);
            sent = true;
        }
    }
    return Debug_IsConnected() ? s : -1;
}

void BM_RequestFlood(benchmark::State& state) {
    const auto command = uint32_t(state.range(0));
    const bool bounded = state.range(1) != 0;
    const char* chosen = std::getenv("ZR_BENCH_GAME");
    if (chosen != nullptr && *chosen == '\0') chosen = nullptr;
    const std::string file = chosen != nullptr ? std::string(chosen) : WriteGame();
    if (chosen != nullptr) Game_Install();
    RunnerHarness::Settings settings{file, {}, 1, 1000000};
    settings.frame_time = kFrameMicros;
    settings.window = std::getenv("DISPLAY") != nullptr;
    RunnerHarness harness(settings);
    if (file.empty() || !harness.Start()) {
        state.SkipWithError("the game does not start");
        return;
    }
    harness.StepFrames(30);
    const int32_t port = Debug_OpenServer(0);
    const int client = port > 0 ? ConnectAndLogIn(port, &harness) : -1;
    if (client < 0) {
        state.SkipWithError("the debugger does not log in");
        return;
    }
    const NetDebuggerHooks installed = g_NetDebuggerHooks;
    if (!bounded) g_NetDebuggerHooks.may_handle = nullptr;

    std::vector<uint8_t> flood;
    for (int32_t i = 0; i < kFlood; ++i) {
        const std::vector<uint8_t> one = Request(command);
        flood.insert(flood.end(), one.begin(), one.end());
    }
    // The reader: counts whole replies as they arrive.
    std::atomic<int32_t> replies{0};
    std::atomic<uint64_t> bytes{0};
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        std::vector<uint8_t> stream;
        std::vector<uint8_t> chunk(1 << 20);
        while (!stop) {
            const ssize_t r = recv(client, chunk.data(), chunk.size(), MSG_DONTWAIT);
            if (r <= 0) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                continue;
            }
            stream.insert(stream.end(), chunk.begin(), chunk.begin() + r);
            bytes += uint64_t(r);
            size_t at = 0;
            uint32_t size = 0;
            while (stream.size() - at >= 8 && (std::memcpy(&size, stream.data() + at + 4, 4), size >= 8) &&
                   stream.size() - at >= size) {
                at += size;
                ++replies;
            }
            stream.erase(stream.begin(), stream.begin() + ptrdiff_t(at));
        }
    });

    // The game's own frames, for comparison.
    double idle_seconds = 0;
    for (int32_t i = 0; i < kIdleFrames; ++i) {
        const auto start = std::chrono::steady_clock::now();
        harness.StepFrames(1);
        idle_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    int64_t frames_total = 0;
    double frame_seconds = 0;
    for (auto _ : state) {
        const int32_t first = replies;
        send(client, flood.data(), flood.size(), 0);
        double longest = 0;
        int32_t frames = 0;
        while (replies - first < kFlood && frames < 100000) {
            const auto start = std::chrono::steady_clock::now();
            if (harness.StepFrames(1) != 1) break;
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            longest = std::max(longest, took.count());
            frame_seconds += took.count();
            ++frames;
        }
        if (replies - first < kFlood || !Debug_IsConnected()) {
            state.SkipWithError("the flood was not answered whole");
            break;
        }
        state.SetIterationTime(longest);
        frames_total += frames;
    }
    stop = true;
    reader.join();
    state.counters["frames"] = benchmark::Counter(double(frames_total), benchmark::Counter::kAvgIterations);
    state.counters["idle_frame_ms"] = 1000.0 * idle_seconds / kIdleFrames;
    state.counters["mean_frame_ms"] = 1000.0 * frame_seconds / double(std::max<int64_t>(frames_total, 1));
    state.counters["reply_MB"] =
        benchmark::Counter(double(bytes) / double(1 << 20), benchmark::Counter::kAvgIterations);
    g_NetDebuggerHooks = installed;
    close(client);
    harness.End();
    if (chosen == nullptr) std::filesystem::remove(file);
}

BENCHMARK(BM_RequestFlood)
    ->ArgNames({"command", "bounded"})
    ->Args({kDebugCmdGameStructure, 0})
    ->Args({kDebugCmdGameStructure, 1})
    ->Args({kDebugCmdState, 0})
    ->Args({kDebugCmdState, 1})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
