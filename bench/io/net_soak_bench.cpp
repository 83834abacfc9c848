// A server in a real engine run (the harness on a data file written by the
// data-file tool, stepped as fast as it goes, its clock following the real
// one, drawing off) fed by
// peers on 127.0.0.1 driven from a second thread with plain system sockets.
//
// BM_NetSoak: 1,000 clients, connecting over a few seconds (a few at a
// time, so that the listen queue never overflows), each greets,
// sends 100 framed packets of mixed sizes in writes cut at random places and
// leaves. The game checks every packet's contents. Counters: clients greeted,
// packets delivered whole, packets damaged or missing, the longest and the
// 99th-percentile step.
//
// BM_NetHostile/<case>: a well-behaved client sends a small packet every 2 ms
// and the game echoes it while hostile peers do one thing for ten seconds:
// 0 random bytes, 1 huge announced sizes, 2 half-sent 16 MB packets from 40
// peers, 3 2,000 connections at once, 4 peers that never read what the game
// echoes to them, 5 30,000 reliable-UDP senders. Counters: the good client's
// packets sent and echoed and its longest round trip, the longest step, the
// most bytes held between reads, the most bytes queued for sending, the
// process's peak resident memory above what it was before.
//
// BM_NetBurst/<queue>: 200 clients connect at once to a server stepping 60
// times a second whose listen queue holds <queue> connections (5, then the
// engine's own); each leaves once greeted, and the run gives up after 30 s.
// Counters: clients greeted and refused, and the seconds until half and all
// were greeted (-1: never).
//
// Every step is timed in wall-clock time and in the main thread's CPU time
// (the difference is time the machine gave to other processes); with
// NET_SOAK_TRACE set, steps over 20 ms of CPU or 50 ms of wall time are
// listed on standard error with their events and page faults.
//
// Run: build/bench/io_bench --benchmark_filter=Net
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/builtins/builtins.h"
#include "engine/core/object/code.h"
#include "engine/core/object/runtime_services.h"
#include "engine/core/object/script.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/text/crc32.h"
#include "engine/core/value/rvalue.h"
#include "engine/io/buffers/buffer.h"
#include "engine/io/buffers/buffer_table.h"
#include "engine/io/net/net_reliable.h"
#include "engine/io/net/net_server.h"
#include "engine/io/net/net_slots.h"
#include "engine/io/net/net_socket.h"
#include "engine/runner/base/event_numbering.h"
#include "engine/runner/data/game_data.h"
#include "engine/testing/test_harness.h"
#include "tools/datapack/datapack.h"

namespace {

using Clock = std::chrono::steady_clock;

double Millis(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// CPU time of the calling thread, in milliseconds: a step's own work, without
// the time the machine gave to other processes.
double ThreadCpuMillis() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

// ---- The game: one watcher whose networking event runs g_OnNetwork ---------

std::function<void()> g_OnNetwork;
int64_t g_StepEvents = 0; // networking events of the current step
void zal_NetSoak_Network(CInstance*, CInstance*) {
    ++g_StepEvents;
    if (g_OnNetwork) g_OnNetwork();
}
CompiledCodeEntry g_Rows[] = {{"zal_netsoak_0", nullptr, &zal_NetSoak_Network}, {nullptr, nullptr, nullptr}};
CompiledVarRef* g_NoVariables[] = {nullptr};
CompiledFuncRef* g_NoBuiltins[] = {nullptr};
void FillLink(CompiledGameLink* link) {
    *link = CompiledGameLink{};
    link->function_count = 1;
    link->code_table = g_Rows;
    link->variables = g_NoVariables;
    link->builtin_refs = g_NoBuiltins;
}

std::string WriteGame() {
    datapack::GameDescription game;
    game.header.game_name = "netsoak";
    game.header.display_name = "net soak";
    game.header.game_speed = 0; // steps never wait
    game.code.push_back(datapack::CodeEntry{"zal_netsoak_0", {}, 0, 0});
    game.objects.push_back(datapack::ObjectWithEvents("oNet", {{ev_other, ev_networking, 0}}));
    datapack::Room room;
    room.name = "rmNet";
    datapack::RoomInstance watcher;
    watcher.object = 0;
    watcher.id = 100001;
    room.instances = {watcher};
    game.rooms = {room};
    std::vector<uint8_t> bytes;
    std::string error;
    if (!datapack::Datapack_Write(game, &bytes, &error)) return {};
    const auto folder = std::filesystem::temp_directory_path() / ("net_soak_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const auto file = folder / "data.win";
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return file.string();
}

// A builtin called by name, as compiled code calls it.
double Call(const char* name, std::vector<RValue> args) {
    int32_t id = -1;
    if (!Code_Function_Find(name, &id)) return -1;
    std::vector<RValue*> pointers;
    for (RValue& a : args)
        pointers.push_back(&a);
    RValue result;
    QbCallBuiltin(nullptr, nullptr, &result, int(args.size()), id, pointers.data());
    for (RValue& a : args)
        RValue_Free(&a);
    const double number = result.Kind() == VALUE_REAL ? result.real : -1;
    RValue_Free(&result);
    return number;
}
RValue Num(double d) {
    RValue v;
    RValue_SetReal(&v, d);
    return v;
}
RValue Str(const char* text) {
    RValue v;
    RValue_SetString(&v, text);
    return v;
}
double MapNumber(int32_t map, const char* key) {
    return Call("ds_map_find_value", {Num(map), Str(key)});
}

int64_t PeakResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6));
    return 0;
}

// Bytes queued for sending on every socket of the table.
int64_t QueuedTotal() {
    int64_t total = 0;
    for (int32_t id = 0; id < kNetworkSlotCount; ++id)
        if (qbSocket* s = Network_SocketOf(id)) total += int64_t(s->QueuedBytes());
    return total;
}

// ---- Peers -------------------------------------------------------------------

uint32_t Word(const std::string& s, size_t at) {
    return Network_ReadWord(reinterpret_cast<const uint8_t*>(s.data()) + at);
}
void PutWord(std::string& s, uint32_t value) {
    uint8_t w[4];
    Network_WriteWord(w, value);
    s.append(reinterpret_cast<const char*>(w), 4);
}
std::string Framed(const std::string& payload) {
    std::string out;
    PutWord(out, kFrameMagic);
    PutWord(out, 12);
    PutWord(out, uint32_t(payload.size()));
    return out + payload;
}
std::string Identification() {
    std::string out;
    PutWord(out, kClientWord1);
    PutWord(out, kClientWord2);
    PutWord(out, kIdentificationSize);
    PutWord(out, 0);
    return out;
}

// The soak's packet `seq` of client `client`: client, seq, size, then a
// pattern of both.
uint8_t PatternByte(uint32_t client, uint32_t seq, size_t i) {
    return uint8_t(client * 31 + seq * 7 + i);
}
std::string SoakPayload(uint32_t client, uint32_t seq, size_t size) {
    std::string out;
    PutWord(out, client);
    PutWord(out, seq);
    PutWord(out, uint32_t(size));
    for (size_t i = out.size(); i < size; ++i)
        out += char(PatternByte(client, seq, i));
    return out;
}
size_t SoakSize(std::mt19937& random) {
    const int kind = int(random() % 100);
    if (kind < 70) return 12 + random() % 244;    // small
    if (kind < 95) return 1024 + random() % 7168; // medium
    return 16384 + random() % 49152;              // large
}

enum class Role { kSoak, kGood, kRandom, kRandomGreeted, kHugeHeader, kHalfSent, kSilent, kNoReader, kBurst };

struct Peer {
    Role role = Role::kSoak;
    int fd = -1;
    int stage = 0; // 0 connecting, 1 greeting awaited, 2 reply awaited, 3 running, 4 done
    uint32_t index = 0;
    std::string in;
    std::string out;
    size_t out_at = 0;
    const char* bulk = nullptr; // bytes sent after `out`, from the shared junk block
    size_t bulk_left = 0;
    Clock::time_point next{};
    // The good client: sent packets' times by sequence, echoes counted.
    std::vector<Clock::time_point> sent_at;
};

sockaddr_in Loopback(int32_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    return a;
}

int ConnectTo(int32_t port, int receive_buffer = 0) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    if (receive_buffer > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    const sockaddr_in a = Loopback(port);
    connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    return fd;
}

// What the peers' thread reports.
struct Report {
    std::atomic<int64_t> greeted{0}, refused{0}, finished{0};
    std::atomic<int64_t> good_sent{0}, good_echoed{0};
    std::atomic<int64_t> good_worst_us{0}; // longest round trip
};

class Peers {
  public:
    Peers(int32_t port, Report* report) : m_port(port), m_report(report) {}

    // Runs until stop: each step launches what `launch` asks for, then moves
    // every peer on.
    void Run(std::atomic<bool>& stop, const std::function<void(Peers&)>& launch) {
        while (!stop.load()) {
            launch(*this);
            Pump();
        }
        for (Peer& p : m_peers)
            if (p.fd >= 0) close(p.fd);
    }

    Peer& Add(Role role, uint32_t index, int receive_buffer = 0) {
        Peer p;
        p.role = role;
        p.index = index;
        p.fd = ConnectTo(m_port, receive_buffer);
        p.stage = 1;
        m_peers.push_back(std::move(p));
        return m_peers.back();
    }
    // Peers whose handshake is not over yet.
    size_t Greeting() const {
        size_t n = 0;
        for (const Peer& p : m_peers)
            n += p.stage == 1 || p.stage == 2;
        return n;
    }
    size_t Count() const { return m_peers.size(); }

  private:
    void Pump() {
        std::vector<pollfd> fds;
        std::vector<size_t> which;
        for (size_t i = 0; i < m_peers.size(); ++i) {
            const Peer& p = m_peers[i];
            if (p.fd < 0 || p.stage == 4) continue;
            short events = POLLIN;
            if (p.out_at < p.out.size() || p.bulk_left > 0) events |= POLLOUT;
            if (p.role == Role::kNoReader && p.stage == 3) events &= short(~POLLIN);
            fds.push_back({p.fd, events, 0});
            which.push_back(i);
        }
        if (fds.empty()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return;
        }
        poll(fds.data(), fds.size(), 1);
        const auto now = Clock::now();
        for (size_t k = 0; k < fds.size(); ++k) {
            Peer& p = m_peers[which[k]];
            if (fds[k].revents & (POLLIN | POLLHUP | POLLERR)) Read(p);
            if (p.stage != 4 && p.out_at < p.out.size()) Write(p);
            if (p.stage != 4 && p.out.empty() && p.bulk_left > 0) WriteBulk(p);
            if (p.stage == 3) Act(p, now);
        }
    }

    void Finish(Peer& p) {
        if (p.fd >= 0) close(p.fd);
        p.fd = -1;
        p.stage = 4;
        p.in.clear();
        p.in.shrink_to_fit();
        p.out.clear();
        p.out.shrink_to_fit();
        ++m_report->finished;
    }

    void Read(Peer& p) {
        char chunk[65536];
        for (;;) {
            const ssize_t n = recv(p.fd, chunk, sizeof chunk, 0);
            if (n > 0) {
                p.in.append(chunk, size_t(n));
                continue;
            }
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return Finish(p);
            break;
        }
        if (p.in.rfind("ZR:BYE", 0) == 0) {
            ++m_report->refused;
            return Finish(p);
        }
        if (p.stage == 1 && p.in.size() >= kGreetingSize) {
            p.in.erase(0, kGreetingSize);
            if (p.role == Role::kRandom || p.role == Role::kSilent) {
                // Never answers: junk, or nothing at all.
                p.stage = 3;
                if (p.role == Role::kRandom) p.out = Junk(65536);
                return;
            }
            p.out += Identification();
            p.stage = 2;
        }
        if (p.stage == 2 && p.in.size() >= kReplySize) {
            p.in.erase(0, kReplySize);
            p.stage = 3;
            ++m_report->greeted;
            Greeted(p);
        }
        if (p.stage == 3 && p.role == Role::kGood) Echoes(p);
        if (p.stage == 3 && p.role != Role::kGood) p.in.clear();
    }

    void Write(Peer& p) {
        // The soak's clients write their packets in pieces cut at random
        // places (the identification goes in one write, as clients send it).
        size_t want = p.out.size() - p.out_at;
        if (p.role == Role::kSoak && p.stage == 3) want = std::min<size_t>(want, 1 + m_random() % 4096);
        const ssize_t n = send(p.fd, p.out.data() + p.out_at, want, MSG_NOSIGNAL);
        if (n > 0) p.out_at += size_t(n);
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return Finish(p);
        if (p.out_at == p.out.size()) {
            p.out.clear();
            p.out_at = 0;
            if (p.role == Role::kSoak && p.stage == 3) Finish(p); // all sent: leaves
        }
    }

    void WriteBulk(Peer& p) {
        const ssize_t n = send(p.fd, p.bulk, p.bulk_left, MSG_NOSIGNAL);
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return Finish(p);
        if (n > 0) p.bulk += n, p.bulk_left -= size_t(n);
    }

  public:
    static const std::string& JunkBlock() {
        static const std::string block = [] {
            std::mt19937_64 random(7);
            std::string out(kMaxPacketSize, '\0');
            for (size_t i = 0; i + 8 <= out.size(); i += 8) {
                const uint64_t word = random();
                memcpy(out.data() + i, &word, 8);
            }
            return out;
        }();
        return block;
    }

  private:
    // Random bytes: a window of one block made once (making megabytes a
    // byte at a time would hold up the good client on this thread).
    std::string Junk(size_t n) {
        const std::string& block = JunkBlock();
        return block.substr(m_random() % (block.size() - n + 1), n);
    }

    void Greeted(Peer& p) {
        switch (p.role) {
        case Role::kSoak:
            for (uint32_t seq = 0; seq < 100; ++seq)
                p.out += Framed(SoakPayload(p.index, seq, SoakSize(m_random)));
            break;
        case Role::kHugeHeader: {
            std::string header;
            PutWord(header, kFrameMagic);
            PutWord(header, 12);
            PutWord(header, p.index % 2 == 0 ? uint32_t(kMaxPacketSize - 12) : 0xFFFFFFFFu);
            p.out = header;
            break;
        }
        case Role::kHalfSent: {
            std::string header;
            PutWord(header, kFrameMagic);
            PutWord(header, 12);
            PutWord(header, uint32_t(kMaxPacketSize - 12));
            p.out = header;
            p.bulk = JunkBlock().data();
            p.bulk_left = kMaxPacketSize / 2;
            break;
        }
        case Role::kBurst:
            Finish(p); // greeted: leaves
            break;
        default:
            break;
        }
    }

    void Act(Peer& p, Clock::time_point now) {
        if (now < p.next) return;
        switch (p.role) {
        case Role::kGood: {
            std::string payload;
            PutWord(payload, uint32_t(p.sent_at.size()));
            payload.resize(100, 'g');
            p.out += Framed(payload);
            p.sent_at.push_back(now);
            ++m_report->good_sent;
            p.next = now + std::chrono::milliseconds(2);
            break;
        }
        case Role::kRandomGreeted:
            if (p.out.empty()) p.out = Junk(16384);
            p.next = now + std::chrono::milliseconds(5);
            break;
        case Role::kHugeHeader:
            if (p.out.empty()) p.out = Junk(64);
            p.next = now + std::chrono::milliseconds(50);
            break;
        case Role::kNoReader:
            if (p.out.size() - p.out_at < (1u << 20)) p.out += Framed(Junk(65536));
            break;
        default:
            break;
        }
    }

    void Echoes(Peer& p) {
        size_t at = 0;
        while (p.in.size() - at >= 16) {
            const uint32_t size = Word(p.in, at + 8);
            if (p.in.size() - at < 12 + size_t(size)) break;
            const uint32_t seq = Word(p.in, at + 12);
            if (seq < p.sent_at.size()) {
                const int64_t us =
                    std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - p.sent_at[seq])
                        .count();
                int64_t worst = m_report->good_worst_us.load();
                while (us > worst && !m_report->good_worst_us.compare_exchange_weak(worst, us)) {
                }
                ++m_report->good_echoed;
            }
            at += 12 + size;
        }
        p.in.erase(0, at);
    }

    int32_t m_port;
    Report* m_report;
    std::vector<Peer> m_peers;
    std::mt19937 m_random{20261217};
};

// ---- The run -------------------------------------------------------------------

struct Run {
    std::string file;
    std::unique_ptr<RunnerHarness> harness;
    std::vector<double> steps_ms, steps_cpu_ms;
    std::vector<int64_t> steps_events, steps_faults;
    int64_t held_peak = 0, queued_peak = 0;

    bool Start() {
        file = WriteGame();
        g_GameDataHooks.get_link_record = FillLink;
        harness = std::make_unique<RunnerHarness>(RunnerHarness::Settings{file, {}, 1, 1000000});
        if (file.empty() || !harness->Start()) return false;
        // The first steps start the room; the network's steps come after.
        // Drawing is off: the offscreen device draws on the CPU, which a
        // graphics card does not take from the game.
        harness->StepFrames(2);
        Call("draw_enable_drawevent", {Num(0)});
        m_fakeStart = harness->Clock().Now();
        m_realStart = Clock::now();
        return true;
    }
    void Step() {
        const auto start = Clock::now();
        const double cpu = ThreadCpuMillis();
        // The engine's clock follows the real one: time-outs mean what they say.
        harness->Clock().Set(
            m_fakeStart + std::chrono::duration_cast<std::chrono::microseconds>(start - m_realStart).count());
        g_StepEvents = 0;
        rusage before{}, after{};
        getrusage(RUSAGE_THREAD, &before);
        harness->StepFrames(1);
        getrusage(RUSAGE_THREAD, &after);
        const double cpu_ms = ThreadCpuMillis() - cpu;
        const double wall_ms = Millis(Clock::now() - start);
        // (Recorded after the step's figures are taken: growing these lists
        // is no part of the step.)
        steps_faults.push_back(after.ru_minflt - before.ru_minflt);
        steps_cpu_ms.push_back(cpu_ms);
        steps_events.push_back(g_StepEvents);
        steps_ms.push_back(wall_ms);
        held_peak = std::max(held_peak, Network_HeldTotal());
        queued_peak = std::max(queued_peak, QueuedTotal());
    }
    void End(benchmark::State& state) {
        std::vector<double> sorted = steps_ms;
        std::sort(sorted.begin(), sorted.end());
        state.counters["steps"] = double(sorted.size());
        state.counters["step_max_ms"] = sorted.empty() ? 0 : sorted.back();
        state.counters["step_p99_ms"] = sorted.empty() ? 0 : sorted[sorted.size() * 99 / 100];
        if (getenv("NET_SOAK_TRACE")) {
            for (size_t i = 0; i < steps_cpu_ms.size(); ++i)
                if (steps_cpu_ms[i] > 20 || steps_ms[i] > 50)
                    fprintf(stderr, "step %zu wall %.1f cpu %.1f events %lld page faults %lld\n", i,
                            steps_ms[i], steps_cpu_ms[i], (long long)steps_events[i],
                            (long long)steps_faults[i]);
        }
        double busy_cpu = 0, busy_events = 0;
        for (size_t i = 0; i < steps_cpu_ms.size(); ++i)
            if (steps_events[i] >= 100) busy_cpu += steps_cpu_ms[i], busy_events += double(steps_events[i]);
        state.counters["cpu_us_per_event"] = busy_events > 0 ? busy_cpu * 1000 / busy_events : 0;
        std::sort(steps_cpu_ms.begin(), steps_cpu_ms.end());
        state.counters["step_events_max"] =
            double(*std::max_element(steps_events.begin(), steps_events.end()));
        state.counters["step_cpu_max_ms"] = steps_cpu_ms.empty() ? 0 : steps_cpu_ms.back();
        state.counters["steps_over_50ms"] =
            double(std::count_if(sorted.begin(), sorted.end(), [](double ms) { return ms > 50; }));
        state.counters["held_peak_MB"] = double(held_peak) / 1048576.0;
        state.counters["queued_peak_MB"] = double(queued_peak) / 1048576.0;
        harness->End();
        harness.reset();
        g_OnNetwork = nullptr;
        g_GameDataHooks = GameDataHooks{};
        std::filesystem::remove_all(std::filesystem::path(file).parent_path());
    }

  private:
    int64_t m_fakeStart = 0;
    Clock::time_point m_realStart;
};

int32_t FreePort(int kind) {
    const int s = socket(AF_INET, kind, 0);
    sockaddr_in a = Loopback(0);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t size = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &size);
    close(s);
    return ntohs(a.sin_port);
}

void RaiseFileLimit() {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
}

// Starts the game and a stream server on a free port; false, with the
// benchmark told why, when either does not start.
bool StartWithServer(benchmark::State& state, Run& run, int32_t* port, double* server = nullptr) {
    if (!run.Start()) {
        state.SkipWithError("the game does not start");
        return false;
    }
    *port = FreePort(SOCK_STREAM);
    const double id = Call("network_create_server", {Num(0), Num(*port), Num(1014)});
    if (id < 0) {
        state.SkipWithError("no server");
        run.End(state);
        return false;
    }
    if (server != nullptr) *server = id;
    return true;
}

void BM_NetSoak(benchmark::State& state) {
    constexpr uint32_t kClients = 1000;
    constexpr uint32_t kPackets = 100;
    RaiseFileLimit();
    for (auto _ : state) {
        Run run;
        int32_t port = 0;
        if (!StartWithServer(state, run, &port)) return;
        std::vector<uint8_t> got(size_t(kClients) * kPackets, 0);
        int64_t delivered = 0, damaged = 0, duplicated = 0, connects = 0, disconnects = 0;
        g_OnNetwork = [&] {
            const int32_t map = g_AsyncLoadMap;
            const double type = MapNumber(map, "type");
            if (type == 1) ++connects;
            if (type == 2) ++disconnects;
            if (type != 3) return;
            const IBuffer* buffer = Buffer_Get(int32_t(MapNumber(map, "buffer")));
            const size_t size = size_t(MapNumber(map, "size"));
            const uint8_t* d = buffer != nullptr ? buffer->Data() : nullptr;
            if (d == nullptr || size < 12) {
                fprintf(stderr, "damaged: id %g size %zu\n", MapNumber(map, "id"), size);
                return void(++damaged);
            }
            const uint32_t client = Network_ReadWord(d), seq = Network_ReadWord(d + 4);
            bool whole = client < kClients && seq < kPackets && Network_ReadWord(d + 8) == size;
            size_t i = 12;
            for (; whole && i < size; ++i)
                whole = d[i] == PatternByte(client, seq, i);
            if (!whole) {
                fprintf(stderr, "damaged: id %g client %u seq %u size %zu stated %u at %zu\n",
                        MapNumber(map, "id"), client, seq, size, Network_ReadWord(d + 8), i);
                return void(++damaged);
            }
            uint8_t& seen = got[size_t(client) * kPackets + seq];
            if (seen) fprintf(stderr, "duplicate: client %u seq %u\n", client, seq);
            if (seen) ++duplicated;
            seen = 1;
            ++delivered;
        };
        Report report;
        std::atomic<bool> stop{false};
        Peers peers(port, &report);
        uint32_t launched = 0;
        std::thread thread([&] {
            peers.Run(stop, [&](Peers& p) {
                // A few at a time, so that the listen backlog never overflows.
                while (launched < kClients && p.Greeting() < 4)
                    p.Add(Role::kSoak, launched++);
            });
        });
        const auto deadline = Clock::now() + std::chrono::seconds(180);
        while (Clock::now() < deadline &&
               (launched < kClients || report.finished.load() < int64_t(kClients) ||
                disconnects + 0 < report.greeted.load() || delivered < report.greeted.load() * kPackets))
            run.Step();
        stop = true;
        thread.join();
        state.counters["clients_greeted"] = double(report.greeted.load());
        state.counters["clients_refused"] = double(report.refused.load());
        state.counters["packets_delivered"] = double(delivered);
        state.counters["packets_missing"] = double(report.greeted.load() * kPackets - delivered);
        state.counters["packets_damaged"] = double(damaged + duplicated);
        state.counters["connects"] = double(connects);
        run.End(state);
    }
}
BENCHMARK(BM_NetSoak)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_NetBurst(benchmark::State& state) {
    constexpr uint32_t kClients = 200;
    constexpr double kStepsPerSecond = 60;
    const int backlog = int(state.range(0));
    RaiseFileLimit();
    for (auto _ : state) {
        Run run;
        int32_t port = 0;
        double server = -1;
        if (!StartWithServer(state, run, &port, &server)) return;
        // The queue's length, when it is not the engine's own: a second
        // listen on a listening socket changes it.
        if (backlog != kListenBacklog) listen(Network_SocketOf(int32_t(server))->handle, backlog);
        Report report;
        std::atomic<bool> stop{false};
        Peers peers(port, &report);
        bool launched = false;
        const auto start = Clock::now();
        std::thread thread([&] {
            peers.Run(stop, [&](Peers& p) {
                if (launched) return;
                launched = true;
                for (uint32_t i = 0; i < kClients; ++i)
                    p.Add(Role::kBurst, i);
            });
        });
        std::vector<double> greeted_at; // seconds after the start, per greeting
        const auto note_greetings = [&] {
            while (int64_t(greeted_at.size()) < report.greeted.load())
                greeted_at.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        };
        const auto deadline = start + std::chrono::seconds(30);
        for (int64_t step = 1; Clock::now() < deadline && report.greeted.load() < int64_t(kClients); ++step) {
            run.Step();
            note_greetings();
            std::this_thread::sleep_until(start +
                                          std::chrono::microseconds(int64_t(1e6 * step / kStepsPerSecond)));
        }
        note_greetings();
        stop = true;
        thread.join();
        state.counters["clients_greeted"] = double(report.greeted.load());
        state.counters["clients_refused"] = double(report.refused.load());
        state.counters["half_greeted_s"] =
            greeted_at.size() >= kClients / 2 ? greeted_at[kClients / 2 - 1] : -1;
        state.counters["all_greeted_s"] = greeted_at.size() == kClients ? greeted_at.back() : -1;
        run.End(state);
    }
}
BENCHMARK(BM_NetBurst)
    ->Arg(5)
    ->Arg(kListenBacklog)
    ->Iterations(1)
    ->Repetitions(5)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// The reliable-UDP flood: datagrams with a valid CRC from 30,000 senders,
// each from its own address of 127.0.0.0/8.
void UdpFlood(int32_t port, std::atomic<bool>& stop) {
    const sockaddr_in to = Loopback(port);
    std::string d(16, '\0');
    auto* bytes = reinterpret_cast<uint8_t*>(d.data());
    Network_WriteWord(bytes + 4, 1);
    Network_WriteWord(bytes + 8, 1);
    memcpy(bytes + 12, "junk", 4);
    Network_WriteWord(bytes, CRC32_Buffer(bytes + 4, int32_t(d.size() - 4)));
    for (uint32_t i = 0; i < 30000 && !stop.load(); ++i) {
        const int fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in from{};
        from.sin_family = AF_INET;
        from.sin_addr.s_addr = htonl(0x7F000000u | (2 + i / 250) << 8 | (1 + i % 250));
        bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from);
        sendto(fd, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        close(fd);
        if (i % 100 == 99) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// A good reliable-UDP client: a data datagram every 2 ms; the game echoes
// each payload back raw.
void UdpGood(int32_t port, std::atomic<bool>& stop, Report& report) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    const sockaddr_in to = Loopback(port);
    std::vector<Clock::time_point> sent;
    auto next = Clock::now();
    while (!stop.load()) {
        const auto now = Clock::now();
        if (now >= next) {
            std::string d(12, '\0');
            auto* bytes = reinterpret_cast<uint8_t*>(d.data());
            Network_WriteWord(bytes + 4, 1);
            Network_WriteWord(bytes + 8, uint32_t(sent.size() + 1));
            PutWord(d, uint32_t(sent.size()));
            bytes = reinterpret_cast<uint8_t*>(d.data());
            Network_WriteWord(bytes, CRC32_Buffer(bytes + 4, int32_t(d.size() - 4)));
            sendto(fd, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
            sent.push_back(now);
            ++report.good_sent;
            next = now + std::chrono::milliseconds(2);
        }
        char in[256];
        ssize_t n;
        while ((n = recv(fd, in, sizeof in, 0)) > 0) {
            if (n < 4) continue;
            const uint32_t seq = Network_ReadWord(reinterpret_cast<const uint8_t*>(in));
            if (seq >= sent.size()) continue;
            const int64_t us =
                std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - sent[seq]).count();
            if (us > report.good_worst_us.load()) report.good_worst_us = us;
            ++report.good_echoed;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    close(fd);
}

void BM_NetHostile(benchmark::State& state) {
    Peers::JunkBlock();
    const int attack = int(state.range(0));
    RaiseFileLimit();
    for (auto _ : state) {
        Run run;
        if (!run.Start()) {
            state.SkipWithError("the game does not start");
            return;
        }
        const int64_t rss_before = PeakResidentKb();
        const bool udp = attack == 5;
        const int32_t port = FreePort(udp ? SOCK_DGRAM : SOCK_STREAM);
        double udp_socket = -1;
        if (udp) {
            udp_socket = Call("network_create_socket_ext", {Num(1), Num(port)});
            Call("network_set_config", {Num(2), Num(udp_socket)});
        } else if (Call("network_create_server", {Num(0), Num(port), Num(1014)}) < 0) {
            state.SkipWithError("no server");
            run.End(state);
            return;
        }
        // The game echoes every packet to its sender.
        g_OnNetwork = [&] {
            const int32_t map = g_AsyncLoadMap;
            if (MapNumber(map, "type") != 3) return;
            const double id = MapNumber(map, "id"), buffer = MapNumber(map, "buffer"),
                         size = MapNumber(map, "size");
            if (!udp) {
                Call("network_send_packet", {Num(id), Num(buffer), Num(size)});
                return;
            }
            int32_t key = -1;
            Code_Function_Find("ds_map_find_value", &key);
            RValue args[2];
            RValue_SetReal(&args[0], map);
            RValue_SetString(&args[1], "ip");
            RValue* pointers[] = {&args[0], &args[1]};
            RValue ip;
            QbCallBuiltin(nullptr, nullptr, &ip, 2, key, pointers);
            const std::string address = ip.Kind() == VALUE_STRING ? RValue_GetRefString(&ip) : "";
            RValue_Free(&ip);
            RValue_Free(&args[1]);
            Call("network_send_udp_raw", {Num(udp_socket), Str(address.c_str()), Num(MapNumber(map, "port")),
                                          Num(buffer), Num(size)});
        };
        Report report;
        std::atomic<bool> stop{false};
        Peers peers(port, &report);
        bool launched = false;
        std::thread thread, flood;
        if (udp) {
            thread = std::thread([&] { UdpGood(port, stop, report); });
            flood = std::thread([&] { UdpFlood(port, stop); });
        } else {
            thread = std::thread([&] {
                peers.Run(stop, [&](Peers& p) {
                    if (launched) return;
                    launched = true;
                    p.Add(Role::kGood, 0);
                    switch (attack) {
                    case 0:
                        for (uint32_t i = 0; i < 100; ++i)
                            p.Add(Role::kRandom, i);
                        for (uint32_t i = 0; i < 100; ++i)
                            p.Add(Role::kRandomGreeted, i);
                        break;
                    case 1:
                        for (uint32_t i = 0; i < 500; ++i)
                            p.Add(Role::kHugeHeader, i);
                        break;
                    case 2:
                        for (uint32_t i = 0; i < 40; ++i)
                            p.Add(Role::kHalfSent, i);
                        break;
                    case 3:
                        for (uint32_t i = 0; i < 2000; ++i)
                            p.Add(Role::kSilent, i);
                        break;
                    case 4:
                        for (uint32_t i = 0; i < 10; ++i)
                            p.Add(Role::kNoReader, i, 4096);
                        break;
                    }
                });
            });
        }
        const auto end = Clock::now() + std::chrono::seconds(10);
        while (Clock::now() < end)
            run.Step();
        stop = true;
        thread.join();
        if (flood.joinable()) flood.join();
        state.counters["good_sent"] = double(report.good_sent.load());
        state.counters["good_echoed"] = double(report.good_echoed.load());
        state.counters["good_rtt_max_ms"] = double(report.good_worst_us.load()) / 1000.0;
        state.counters["rss_growth_MB"] = double(PeakResidentKb() - rss_before) / 1024.0;
        if (udp) {
            state.counters["rely_peers"] = double(Rely_PeerCount(int32_t(udp_socket)));
            state.counters["rely_pending"] = double(Rely_PendingSequences().size());
        }
        run.End(state);
    }
}
BENCHMARK(BM_NetHostile)->DenseRange(0, 5)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
