// A debugger client that floods or stalls a running game: requests over a
// loopback connection to the debug server, a thread of the benchmark reading
// the replies as they come, the game's frames stepped until they are
// answered, each iteration's time the longest of those frames (manual time).
//
// BM_RequestFlood: 4,000 requests of one command in one send. Argument 0 is the command
// (2 game structure, 11 state with every section), argument 1 whether the
// server bounds what one pass handles (0 is the service without the bound:
// every request read in a frame is answered in it). Counters: the frames the
// flood took, their mean time, the mean time of the game's frames without
// requests and the reply megabytes.
//
// BM_DebuggerHold: what one client makes the game wait for, by case
// (argument 0): 20 endless watches in one request; 16 one-watch requests of
// an endless watch in one send; one watch whose loop calls string_repeat
// 600,000 times (well inside the instruction budget); a second client's
// status request sent behind 100,000 small requests of a first; a 10 MB
// reply (a batch of buffer pages). Counters: the frames until the last reply
// had come whole, and the milliseconds from the send to it.
//
// The game is a tool-built one, or the file ZR_BENCH_GAME names
// (build/bin/data.win: the game's compiled code is linked in); with DISPLAY
// set the run opens its window there.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/debug/debugger/debug_commands.h"
#include "engine/debug/debugger/debug_server.h"
#include "engine/debug/debugger/debug_state.h"
#include "engine/debug/debugger/debug_wire.h"
#include "engine/io/buffers/buffer_table.h"
#include "engine/io/net/net_server.h"
#include "engine/testing/test_harness.h"
#include "game/link/game_link.h"
#include "tests/debug/support/debugger_packets.h"
#include "tools/datapack/bytecode_entries.h"
#include "tools/datapack/datapack.h"

namespace {

using debug_test::Bytes;
using debug_test::Packet;
using debug_test::Request;
using Clock = std::chrono::steady_clock;

constexpr int32_t kFlood = 4000;
constexpr int64_t kFrameMicros = 16667; // the game's 60 frames a second, never waited for
constexpr int32_t kIdleFrames = 120;

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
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

// The game run with the debug server open, for one benchmark.
class DebuggedGame {
  public:
    // False (the benchmark skipped with the reason) when the game does not
    // start or the server does not open.
    bool Start(benchmark::State& state) {
        const char* chosen = std::getenv("ZR_BENCH_GAME");
        if (chosen != nullptr && *chosen == '\0') chosen = nullptr;
        m_written = chosen == nullptr;
        m_file = chosen != nullptr ? std::string(chosen) : WriteGame();
        if (chosen != nullptr) Game_Install();
        RunnerHarness::Settings settings{m_file, {}, 1, 1000000};
        settings.frame_time = kFrameMicros;
        settings.window = std::getenv("DISPLAY") != nullptr;
        m_harness = std::make_unique<RunnerHarness>(settings);
        if (m_file.empty() || !m_harness->Start()) {
            state.SkipWithError("the game does not start");
            return false;
        }
        m_harness->StepFrames(30);
        m_port = Debug_OpenServer(0);
        if (m_port <= 0) {
            state.SkipWithError("the debug server does not open");
            return false;
        }
        return true;
    }
    ~DebuggedGame() {
        if (m_harness != nullptr) m_harness->End();
        if (m_written && !m_file.empty()) std::filesystem::remove(m_file);
    }

    // One frame; its time in seconds (negative when the run has ended).
    double Frame() {
        const auto start = Clock::now();
        if (m_harness->StepFrames(1) != 1) return -1;
        return Seconds(start);
    }

    // A client that has logged in (frames run meanwhile), or -1.
    int LogIn() {
        const int s = debug_test::ConnectLoopback(m_port);
        if (s < 0) return -1;
        const Bytes login = debug_test::Identification();
        uint8_t in[64];
        size_t got = 0;
        bool sent = false;
        for (int frame = 0; frame < 200 && got < kGreetingSize + kReplySize; ++frame) {
            Frame();
            const ssize_t r = recv(s, in + got, sizeof in - got, MSG_DONTWAIT);
            if (r > 0) got += size_t(r);
            if (!sent && got >= kGreetingSize) {
                send(s, login.data(), login.size(), MSG_NOSIGNAL);
                sent = true;
            }
        }
        if (got < kGreetingSize + kReplySize) {
            close(s);
            return -1;
        }
        return s;
    }

  private:
    std::unique_ptr<RunnerHarness> m_harness;
    std::string m_file;
    bool m_written = false;
    int32_t m_port = -1;
};

// A thread of the benchmark reading a client's replies as they come, as a
// debugger does; it counts whole replies and the bytes read.
class ReplyCounter {
  public:
    explicit ReplyCounter(int client)
        : m_reader([this, client] {
              debug_test::ReplyStream stream(client);
              while (!m_stop && stream.Read()) {
                  count += int32_t(stream.replies.size());
                  bytes = stream.arrived;
                  stream.replies.clear();
                  std::this_thread::sleep_for(std::chrono::microseconds(200));
              }
          }) {}
    ~ReplyCounter() { Stop(); }
    void Stop() {
        m_stop = true;
        if (m_reader.joinable()) m_reader.join();
    }
    std::atomic<int32_t> count{0};
    std::atomic<uint64_t> bytes{0};

  private:
    std::atomic<bool> m_stop{false};
    std::thread m_reader;
};

void BM_RequestFlood(benchmark::State& state) {
    const auto command = uint32_t(state.range(0));
    const bool bounded = state.range(1) != 0;
    DebuggedGame game;
    if (!game.Start(state)) return;
    const int client = game.LogIn();
    if (client < 0) {
        state.SkipWithError("the debugger does not log in");
        return;
    }
    const NetDebuggerHooks installed = g_NetDebuggerHooks;
    if (!bounded) g_NetDebuggerHooks.may_handle = nullptr;

    Bytes flood;
    for (int32_t i = 0; i < kFlood; ++i) {
        const Bytes one = Request(command, command == kDebugCmdState ? Packet().U32(0x7F).bytes : Bytes());
        flood.insert(flood.end(), one.begin(), one.end());
    }
    ReplyCounter replies(client);
    // The game's own frames, for comparison.
    double idle_seconds = 0;
    for (int32_t i = 0; i < kIdleFrames; ++i)
        idle_seconds += game.Frame();
    int64_t frames_total = 0;
    double frame_seconds = 0;
    for (auto _ : state) {
        const int32_t first = replies.count;
        send(client, flood.data(), flood.size(), MSG_NOSIGNAL);
        double longest = 0;
        int32_t frames = 0;
        while (replies.count - first < kFlood && frames < 100000) {
            const double took = game.Frame();
            if (took < 0) break;
            longest = std::max(longest, took);
            frame_seconds += took;
            ++frames;
        }
        if (replies.count - first < kFlood || !Debug_IsConnected()) {
            state.SkipWithError("the flood was not answered whole");
            break;
        }
        state.SetIterationTime(longest);
        frames_total += frames;
    }
    replies.Stop();
    state.counters["frames"] = benchmark::Counter(double(frames_total), benchmark::Counter::kAvgIterations);
    state.counters["idle_frame_ms"] = 1000.0 * idle_seconds / kIdleFrames;
    state.counters["mean_frame_ms"] = 1000.0 * frame_seconds / double(std::max<int64_t>(frames_total, 1));
    state.counters["reply_MB"] =
        benchmark::Counter(double(replies.bytes) / double(1 << 20), benchmark::Counter::kAvgIterations);
    g_NetDebuggerHooks = installed;
    close(client);
}

enum HoldCase : int64_t {
    kEndlessWatches = 0,
    kEndlessRequests = 1,
    kRepeatLoopWatch = 2,
    kSecondClient = 3,
    kLargeReply = 4,
};

Bytes Expression(const std::string& source) {
    std::string error;
    return debug_test::AssembleExpression(source, {}, &error);
}

void BM_DebuggerHold(benchmark::State& state) {
    const auto attack = HoldCase(state.range(0));
    DebuggedGame game;
    if (!game.Start(state)) return;
    // The request the first client sends in one go, and the replies it waits
    // for (the second client's one reply, for kSecondClient).
    Bytes sent;
    int32_t wanted = 1;
    switch (attack) {
    case kEndlessWatches: {
        std::vector<std::pair<uint32_t, Bytes>> watches;
        for (uint32_t tag = 0; tag < 20; ++tag)
            watches.emplace_back(tag, Expression(debug_test::kEndlessLoop));
        sent = debug_test::WatchRequest(watches);
        break;
    }
    case kEndlessRequests:
        for (uint32_t tag = 0; tag < 16; ++tag) {
            const Bytes one = debug_test::WatchRequest({{tag, Expression(debug_test::kEndlessLoop)}});
            sent.insert(sent.end(), one.begin(), one.end());
        }
        wanted = 16;
        break;
    case kRepeatLoopWatch:
        sent = debug_test::WatchRequest({{1, Expression(debug_test::RepeatLoop(600000))}});
        break;
    case kSecondClient:
        for (int32_t i = 0; i < 100000; ++i) {
            const Bytes one = Request(kDebugCmdPicked);
            sent.insert(sent.end(), one.begin(), one.end());
        }
        break;
    case kLargeReply: {
        const int32_t buffer = Buffer_Create(10 << 20, 1, 1);
        Packet pages;
        pages.S32(10240);
        for (uint32_t page = 0; page < 10240; ++page)
            pages.S32(buffer).U32(page);
        sent = Request(kDebugCmdBuffers, pages.bytes);
        break;
    }
    }
    int64_t frames_total = 0;
    double answer_seconds = 0;
    for (auto _ : state) {
        const int first = game.LogIn();
        int second = -1;
        if (first < 0) {
            state.SkipWithError("the debugger does not log in");
            break;
        }
        auto start = Clock::now();
        send(first, sent.data(), sent.size(), MSG_NOSIGNAL);
        if (attack == kSecondClient) {
            // The second client logs in while the first one's flood is
            // answered, then asks for the status.
            second = game.LogIn();
            if (second < 0) {
                state.SkipWithError("the second debugger does not log in");
                break;
            }
            const Bytes status = Request(kDebugCmdStatus, Packet().U32(7).S32(0).bytes);
            start = Clock::now();
            send(second, status.data(), status.size(), MSG_NOSIGNAL);
        }
        ReplyCounter replies(attack == kSecondClient ? second : first);
        const auto answered = [&] { return replies.count >= wanted; };
        double longest = 0;
        int32_t frames = 0;
        while (!answered() && frames < 200000) {
            const double took = game.Frame();
            if (took < 0) break;
            longest = std::max(longest, took);
            ++frames;
        }
        answer_seconds += Seconds(start);
        if (!answered()) {
            state.SkipWithError("the requests were not answered");
            break;
        }
        replies.Stop();
        state.SetIterationTime(longest);
        frames_total += frames;
        close(first);
        if (second >= 0) close(second);
        for (int32_t i = 0; i < 5; ++i)
            game.Frame();
    }
    state.counters["frames"] = benchmark::Counter(double(frames_total), benchmark::Counter::kAvgIterations);
    state.counters["answer_ms"] =
        benchmark::Counter(1000.0 * answer_seconds, benchmark::Counter::kAvgIterations);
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

BENCHMARK(BM_DebuggerHold)
    ->ArgNames({"case"})
    ->DenseRange(kEndlessWatches, kLargeReply)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
