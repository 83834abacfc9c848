// Calls every registered builtin with hostile argument lists, inside a small
// game run by the in-process harness (offscreen graphics, null audio).
//
// Build and run (clang, the "fuzz" preset):
//   cmake --preset fuzz && cmake --build build-fuzz --target builtin_fuzz
//   mkdir -p build-fuzz/builtin_corpus build-fuzz/builtin_seeds
//   ZR_FUZZ_SEEDS=build-fuzz/builtin_seeds build-fuzz/bin/builtin_fuzz
//   build-fuzz/bin/builtin_fuzz build-fuzz/builtin_corpus build-fuzz/builtin_seeds/layers \
//       -max_len=4096 -timeout=30 -rss_limit_mb=4096 -close_fd_mask=1 -max_total_time=600
//   ZR_FUZZ_DATA=older build-fuzz/bin/builtin_fuzz build-fuzz/builtin_corpus_older \
//       build-fuzz/builtin_seeds/older -max_len=4096 -timeout=30 -rss_limit_mb=4096 -close_fd_mask=1
// (add -jobs=3 -workers=3 for three processes). The builtin table differs
// between data with layers (the default) and the older data without
// (ZR_FUZZ_DATA=older): each has a corpus of its own. A finding reproduces
// from its single input with
//   ZR_FUZZ_RESTART_EVERY=1 build-fuzz/bin/builtin_fuzz crash-...
// (and the same ZR_FUZZ_DATA), which starts the game afresh for it.
// ZR_FUZZ_LIST=1 prints the builtins called and the ones left out, with the
// reason, and exits; ZR_FUZZ_CALLED=1 prints at exit how many were called;
// ZR_FUZZ_SKIP=name,name leaves more builtins out while a finding is mended;
// ZR_FUZZ_TRACE=1 prints every call with its arguments. For findings that
// only the state of earlier inputs brings about (engine state outlives a game
// start, so the inputs since the last start are not always enough):
// ZR_FUZZ_HISTORY=dir keeps in dir/<process id> every input the process ran,
// numbered, with a marker input where the game started afresh, and removes
// the folder when the process ends without a finding; the folder replays in
// order with
//   ZR_FUZZ_REPLAY=1 build-fuzz/bin/builtin_fuzz $(ls -d dir/<process id>/*)
// which starts the game afresh only at the markers (and when a call ends it).
//
// The game (tests/support/builtin_sweep.h): two rooms with physics worlds,
// the first holding an instance of oCaller, whose Step and Draw events call
// the fuzzer's own builtin `fuzz_calls`; that builtin makes the calls the
// input asks for, so every builtin runs inside a real event. Sprites of
// every kind (bitmap, skeleton, vector), a background with a tile set, a
// font, a sound, paths (one of many points), a timeline, a script and a
// shader come from the data file; the game names a store application, whose
// client library is the test library (tests/fake_steam). Data structures,
// buffers, surfaces, sockets and the like are made when the game starts, and
// one of each kind destroyed.
//
// Input: operations until the input ends:
//   op & 7 == 7   the event hands over to the next one (Step, then Draw,
//                 then the next frame's Step);
//   otherwise     a call: a 16-bit builtin selector, a slot byte (the low
//                 3 bits: the result slot; bit 3: keep no result), a count
//                 byte (bit 7: the declared count, else 0 to 20), a byte
//                 choosing self (low nibble) and other (high nibble), each
//                 modulo 5: the event's own, an instance of another object,
//                 a destroyed instance, the global object, a struct; then
//                 the arguments, each a kind byte followed by its bytes.
// Results are kept in eight slots (a global variable, where the collector
// sees them) and later arguments can pass them back, so ids made by one call
// reach the next. Every object an argument holds (structs, instances, and
// those inside arrays) is pinned for the collector while the call runs, as
// the interpreter's stack keeps its values.
//
// Sockets and requests stay on this machine: the network builtins' hosts
// become 127.0.0.1 and their ports four ports found free at the start (the
// game listens on the first), HTTP addresses name the first port (other
// hosts reach only a proxy that is not there), and the connect and socket
// timeouts are held at a quarter of a second.
//
// Engine state must not grow without bound over a long run: the game is
// started afresh every ZR_FUZZ_RESTART_EVERY inputs (default 200), whenever a
// call ends it, and when the process's memory passes 1.5 GB. Error reports
// are answered "Ignore", so the game goes on after them.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/core/builtins/builtins.h"
#include "engine/core/gc/gc.h"
#include "engine/core/object/instance.h"
#include "engine/core/object/script.h"
#include "engine/core/object/variable_access.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/qb_error.h"
#include "engine/core/value/ref_array.h"
#include "engine/core/value/value_array.h"
#include "engine/core/value/value_convert.h"
#include "engine/core/vm/vm_execute.h"
#include "engine/ds/array_functions.h"
#include "engine/ds/ds_storage.h"
#include "engine/io/http/http_client.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/instances/instance_commands.h"
#include "engine/services/steam/steam_glue.h"
#include "engine/testing/test_harness.h"
#include "platform/dialog.h"
#include "tests/fuzz/seed_inputs.h"
#include "tests/support/builtin_sweep.h"
#include "tools/datapack/datapack.h"

namespace {

namespace fs = std::filesystem;
using builtin_sweep::kCallerInstance;
using builtin_sweep::kChildInstance;
using builtin_sweep::kOtherInstance;
using builtin_sweep::LeftOut;

// ---- Builtins left out ------------------------------------------------------

// Besides the rows every sweep leaves out (tests/support/builtin_sweep.cpp).
const LeftOut kFuzzerLeftOut[] = {
    {"fuzz_calls", false, "the fuzzer's own builtin"},
};

// Names from ZR_FUZZ_SKIP (comma-separated), left out while a finding is
// looked into.
std::vector<std::string> g_Skipped;
const LeftOut kSkippedByRequest{"", false, "named in ZR_FUZZ_SKIP"};

const LeftOut* ExclusionFor(std::string_view name) {
    if (const LeftOut* e = builtin_sweep::LeftOutFor(name)) return e;
    if (const LeftOut* e = builtin_sweep::FindLeftOut(kFuzzerLeftOut, std::size(kFuzzerLeftOut), name))
        return e;
    for (const std::string& skipped : g_Skipped) {
        if (name == skipped) return &kSkippedByRequest;
    }
    return nullptr;
}

// ---- The game ----------------------------------------------------------------

constexpr int32_t kBodyInstance = kCallerInstance + 20; // two oBody instances in the first room
constexpr uint32_t kStoreApplication = 480;

datapack::GameDescription FuzzGame(bool legacy) {
    datapack::GameDescription game = builtin_sweep::Game(legacy, "fuzz_calls");
    game.header.steam_app_id = kStoreApplication;
    // The first room has a physics world too, with two bodies to join.
    datapack::Room& first = game.rooms[0];
    first.physics = true;
    for (int32_t i = 0; i < 2; ++i) {
        datapack::RoomInstance body;
        body.object = 3;
        body.id = kBodyInstance + i;
        body.x = 8 + 40 * i;
        body.y = 48;
        first.instances.push_back(body);
        if (!legacy) first.layers[0].instances.push_back(body.id);
    }
    return game;
}

// ---- Input -----------------------------------------------------------------

class Input {
  public:
    Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool Empty() const { return m_at >= m_size; }
    uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    uint16_t U16() { return uint16_t(Byte() | Byte() << 8); }
    uint32_t U32() { return uint32_t(U16()) | uint32_t(U16()) << 16; }
    uint64_t U64() { return uint64_t(U32()) | uint64_t(U32()) << 32; }
    std::string Bytes(size_t n) {
        n = std::min(n, m_size - std::min(m_at, m_size));
        std::string s(reinterpret_cast<const char*>(m_data + m_at), n);
        m_at += n;
        return s;
    }

  private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

const double kNumbers[] = {
    std::numeric_limits<double>::quiet_NaN(),
    -std::numeric_limits<double>::quiet_NaN(),
    std::numeric_limits<double>::infinity(),
    -std::numeric_limits<double>::infinity(),
    2147483648.0,
    -2147483648.0,
    2147483647.0,
    -2147483649.0,
    4294967295.0,
    4294967296.0,
    9007199254740992.0,
    -9007199254740992.0,
    9223372036854775807.0,
    -9223372036854775808.0,
    1e308,
    -1e308,
    std::numeric_limits<double>::denorm_min(),
    -0.0,
    0.0,
    0.5,
    -0.5,
    1.0,
    -1.0,
    2.0,
    3.0,
    -4.0,
    31999.0,
    32000.0,
    65535.0,
    65536.0,
    1e9,
    100000.0,
    1e-9,
};

const char* const kTexts[] = {
    "",
    "\xff\xfe\xc0\x80\xed\xa0\x80\xf4\x90\x80\x80\xe2\x82",
    "2147483648",
    "-2147483649",
    "4294967295",
    "4294967296",
    "9007199254740993",
    "1e309",
    "-0",
    "nan",
    "inf",
    "0x7fffffff",
    "$ffffffff",
    "%s%s%n%x%p",
    "../../../../../../etc/passwd",
    "/etc/passwd",
    "a\\b/../c",
    ".",
    "fuzz.txt",
    "sub/dir/fuzz.ini",
    "fuzz.dat",
    "rmFirst",
    "sprPlain",
    "sprSkeleton",
    "oCaller",
    "wave",
    "arm",
    "default",
    "scr_echo",
    "Instances",
    "Tiles",
    "{\"a\":[1,2,{\"b\":null}],\"c\":\"\\ud800\"}",
    "[1,2,[3,[4,[5",
    "[Section]\nkey=value\n[Other]\nx=1e999\n",
    "line one\r\nline two\n",
    "\xe2\x82\xac\xf0\x9f\x98\x80\xcc\x81",
    "ABABAB",
    "#",
    "http://127.0.0.1:9/",
    "127.0.0.1",
    "x",
    "image_index",
    "a,b,,c,\"d,e\"",
};

constexpr size_t kTextCount = sizeof kTexts / sizeof kTexts[0];
constexpr int32_t kResultSlots = 8;
constexpr const char* kResultVariable = "fuzz_results";

// ---- The session: the running game and what the input asks for -------------

// The objects an input may name as self, other or an argument, besides the
// event's own instance and live instances found by id. Pinned for the
// collector while the game runs.
struct Made {
    CInstance* destroyed = nullptr;     // destroyed in the first step, kept as retired memory
    std::vector<QbObjectBase*> structs; // an empty one, one with members, one holding an array
};

struct Session {
    std::unique_ptr<RunnerHarness> harness;
    bool legacy = false;
    fs::path folder;
    int32_t inputs_since_start = 0;
    int32_t restart_every = 200;
    // Every registered builtin's id, sorted by name, so that an input names
    // the same builtin whatever is left out; and which of them are called.
    std::vector<int32_t> builtins;
    std::vector<bool> callable;
    std::vector<double> ids; // ids of things made, destroyed and never made
    Made made;
    int32_t ports[4] = {};        // free loopback ports; the game listens on the first
    RValue big_text;              // 1 MB of text, shared
    std::set<std::string> called; // names called, for ZR_FUZZ_CALLED
    bool trace = false;           // ZR_FUZZ_TRACE: each call on stderr
    fs::path history;             // ZR_FUZZ_HISTORY: every input the process ran
    int64_t history_count = 0;    // files written to it
    bool replay = false;          // ZR_FUZZ_REPLAY: restarts only at the markers
    // The input being run.
    Input* input = nullptr;
    bool in_calls = false;
    int32_t calls_made = 0;
    std::vector<QbObjectBase*> pinned; // objects the call's arguments hold
};

// Never destroyed: at exit the engine's own statics may already be gone.
Session& g_Session = *new Session;

constexpr int32_t kMaxCalls = 64;
constexpr int32_t kMaxFrames = 6;
constexpr int32_t kLoopbackTimeoutMs = 250;
constexpr int32_t kSettleFrames = 200;

void QuietErrors(const char*) {}

// A fatal interpreter error (a try record whose handler offset is no
// instruction, made by calling the compiler-support builtins with numbers no
// compiler writes) ends the game, as it ends a real run, instead of the
// process: the next input starts the game afresh.
void EndOnInterpreterError(const char*) {
    if (g_RunnerHooks.game_end != nullptr) g_RunnerHooks.game_end(false, 0);
}

bool StillToDo() {
    return g_Session.input != nullptr && !g_Session.input->Empty() && g_Session.calls_made < kMaxCalls;
}

RValue Number(double d) {
    RValue v;
    RValue_SetReal(&v, d);
    return v;
}

RValue Text(const std::string& text) {
    RValue v;
    RValue_SetString(&v, text.c_str());
    return v;
}

// A value copy adds a reference and a value has no destructor: a list takes
// a value over by its bits. The list has room reserved, so growing it never
// copies the values already in it.
void Append(std::vector<RValue>& list, RValue&& v) {
    RValue& slot = list.emplace_back();
    slot.v64 = v.v64;
    slot.flags = v.flags;
    slot.kind = v.kind;
    v.v64 = 0;
    v.flags = 0;
    v.kind = VALUE_UNDEFINED;
}

void PinForTheCall(QbObjectBase* object) {
    GC_PinObject(object);
    g_Session.pinned.push_back(object);
}

// An object value (noone for none), pinned until the call is over. (Each
// function that makes a value returns one variable only: a copy of a value
// adds a reference that nothing releases.)
RValue Pinned(QbObjectBase* object) {
    RValue v = Number(-4);
    if (object != nullptr) {
        PinForTheCall(object);
        RValue_SetObject(&v, object);
    }
    return v;
}

// A result slot's value; an object there is held by the slots only until a
// call overwrites them, so it is pinned.
RValue ResultSlot(uint8_t pick) {
    RValue v;
    Variable_GetValue_GlobalNamed(kResultVariable, pick % kResultSlots, &v);
    if (v.Kind() == VALUE_OBJECT && v.obj != nullptr) PinForTheCall(v.obj);
    return v;
}

void UnpinAll() {
    for (QbObjectBase* object : g_Session.pinned)
        GC_UnpinObject(object);
    g_Session.pinned.clear();
}

// A live instance by id, else the destroyed one.
CInstance* LiveOrDestroyed(int32_t id) {
    CInstance* instance = Instance_FindById(id);
    return instance != nullptr && !instance->IsMarked() ? instance : g_Session.made.destroyed;
}

QbObjectBase* PickStruct(uint8_t pick) {
    const std::vector<QbObjectBase*>& structs = g_Session.made.structs;
    return structs.empty() ? nullptr : structs[pick % structs.size()];
}

CInstance* PickInstance(uint8_t pick) {
    switch (pick % 4) {
    case 0:
        return LiveOrDestroyed(kCallerInstance);
    case 1:
        return LiveOrDestroyed(kOtherInstance);
    case 2:
        return LiveOrDestroyed(kChildInstance);
    default:
        return g_Session.made.destroyed;
    }
}

// Self or other as the who byte's nibble names it: the event's own, an
// instance of another object, a destroyed instance, the global object, a
// struct.
CInstance* Who(uint8_t nibble, CInstance* own) {
    switch (nibble % 5) {
    case 0:
        return own;
    case 1:
        return LiveOrDestroyed(kOtherInstance);
    case 2:
        return g_Session.made.destroyed != nullptr ? g_Session.made.destroyed : own;
    case 3:
        return Instance_GlobalSelf();
    default: {
        QbObjectBase* s = PickStruct(nibble / 5);
        return s != nullptr ? Instance_AsSelf(s) : own;
    }
    }
}

RValue Decode(Input& in, int depth);

// An array of up to five elements a row, in one or two rows; elements may be
// arrays themselves (two levels deep), structs and instances.
RValue DecodeArray(Input& in, int depth) {
    const uint8_t shape = in.Byte();
    const int32_t rows = (shape & 0x80) != 0 ? 2 : 1;
    const int32_t length = shape % 6;
    RValue array;
    array.kind = VALUE_ARRAY;
    array.arr = Array_Create(&array);
    for (int32_t row = 0; row < rows; ++row) {
        for (int32_t i = 0; i < length; ++i) {
            RValue item = depth < 2 ? Decode(in, depth + 1) : Number(i);
            Array_SetValue(&array, &item, row * ARRAY_ROW_STRIDE + i);
            RValue_Free(&item);
        }
    }
    return array;
}

RValue Decode(Input& in, int depth) {
    switch (in.Byte() % 18) {
    case 0:
        return Number(kNumbers[in.Byte() % (sizeof kNumbers / sizeof kNumbers[0])]);
    case 1:
        return Number(double(int8_t(in.Byte())));
    case 2:
        return Number(double(int32_t(in.U32())));
    case 3: {
        const uint64_t bits = in.U64();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return Number(d);
    }
    case 4: {
        const uint8_t pick = in.Byte();
        if (pick == 0xFF) return RValue(g_Session.big_text);
        return Text(kTexts[pick % kTextCount]);
    }
    case 5:
        return Text(in.Bytes(in.Byte() % 64));
    case 6:
        return DecodeArray(in, depth);
    case 7:
        return RValue();
    case 8:
    case 9:
        return Number(g_Session.ids.empty() ? 0 : g_Session.ids[in.Byte() % g_Session.ids.size()]);
    case 10:
        return ResultSlot(in.Byte());
    case 11:
        return RValue::Bool(in.Byte() & 1);
    case 12: {
        const int64_t values[] = {
            INT64_MAX, INT64_MIN, int64_t(1) << 31, -(int64_t(1) << 31), int64_t(1) << 53,
            0,         -1,        int64_t(in.U32())};
        return RValue::Int64(values[in.Byte() % 8]);
    }
    case 13:
        return RValue::Int32(int32_t(in.U32()));
    case 14: {
        RValue v;
        if (in.Byte() & 1) {
            v.kind = VALUE_NULL;
        } else {
            RValue_SetPtr(&v, nullptr);
        }
        return v;
    }
    case 15:
        return Pinned(PickStruct(in.Byte()));
    case 16:
        return Pinned(PickInstance(in.Byte()));
    default: {
        // An array of arrays, or of structs.
        const uint8_t shape = in.Byte();
        RValue array;
        array.kind = VALUE_ARRAY;
        array.arr = Array_Create(&array);
        for (int32_t i = 0; i < 1 + shape % 4; ++i) {
            RValue item =
                (shape & 0x80) != 0 ? Pinned(PickStruct(in.Byte())) : DecodeArray(in, std::max(depth, 1));
            Array_SetValue(&array, &item, i);
            RValue_Free(&item);
        }
        return array;
    }
    }
}

// The result slots start as an empty array.
void ClearResults() {
    RValue empty;
    empty.kind = VALUE_ARRAY;
    empty.arr = Array_Create(&empty);
    Variable_SetValue_GlobalNamed(kResultVariable, ARRAY_INDEX_NONE, &empty);
    RValue_Free(&empty);
}

// A for-in iterator is a bare pointer that compiled code always hands back
// to the builtin that deletes it, in the same event: the fuzzer does the same
// at once, and never keeps one in a result slot.
void ReleaseIterator(RValue& result) {
    if (result.Kind() != VALUE_ITERATOR) return;
    int32_t id = -1;
    if (Code_Function_Find("@@ForInIteratorDelete@@", &id)) {
        RValue* pointers[] = {&result};
        RValue ignored;
        QbCallBuiltin(nullptr, nullptr, &ignored, 1, id, pointers);
        RValue_Free(&ignored);
    }
    RValue_SetUndefined(&result);
}

// ---- Keeping sockets and requests on this machine ---------------------------

// The arguments of a network builtin that name a host and a port (-1: none).
struct NetworkArguments {
    const char* name;
    int32_t host;
    int32_t port;
};
const NetworkArguments kNetworkArguments[] = {
    {"network_create_socket_ext", -1, 1}, {"network_create_server", -1, 1},
    {"network_create_server_raw", -1, 1}, {"network_connect", 1, 2},
    {"network_connect_raw", 1, 2},        {"network_send_udp", 1, 2},
    {"network_send_udp_raw", 1, 2},       {"network_resolve", 0, -1},
};

void Replace(std::vector<RValue>& args, int32_t at, RValue&& value) {
    if (at < 0 || size_t(at) >= args.size()) return RValue_Free(&value);
    RValue_Free(&args[size_t(at)]);
    args[size_t(at)] = RValue();
    RValue& slot = args[size_t(at)];
    slot.v64 = value.v64;
    slot.flags = value.flags;
    slot.kind = value.kind;
    value.kind = VALUE_UNDEFINED;
}

int32_t PortFor(const RValue& v) {
    const double d = v.Kind() == VALUE_REAL ? v.real : 0;
    const uint32_t pick = std::isfinite(d) ? uint32_t(int64_t(std::fmod(d, 1e9))) : 0;
    return g_Session.ports[pick % 4];
}

double AtMost(const RValue& v, double limit) {
    const double d = RValue_GetReal(&v);
    return std::isfinite(d) && d < limit ? d : limit;
}

// Hosts become 127.0.0.1 and ports the fuzzer's own; HTTP addresses name
// the game's port; connect and socket timeouts are held short, since a
// connect blocks for its whole timeout when the listening queue is full.
void KeepOnThisMachine(const std::string& name, std::vector<RValue>& args) {
    for (const NetworkArguments& n : kNetworkArguments) {
        if (name != n.name) continue;
        if (n.host >= 0) Replace(args, n.host, Text("127.0.0.1"));
        if (n.port >= 0 && size_t(n.port) < args.size())
            Replace(args, n.port, Number(PortFor(args[size_t(n.port)])));
        return;
    }
    if (name.rfind("http_", 0) == 0 && !args.empty() && name != "http_set_request_crossorigin")
        Replace(args, 0, Text("http://127.0.0.1:" + std::to_string(g_Session.ports[0]) + "/x"));
    if (name == "network_set_config" && args.size() >= 2 && RValue_GetReal(&args[0]) == 0)
        Replace(args, 1, Number(AtMost(args[1], kLoopbackTimeoutMs)));
    if (name == "network_set_timeout" && args.size() >= 3) {
        Replace(args, 1, Number(AtMost(args[1], kLoopbackTimeoutMs)));
        Replace(args, 2, Number(AtMost(args[2], kLoopbackTimeoutMs)));
    }
}

// Four TCP ports nothing listens on now (the kernel's choice for port 0).
void FindFreePorts(int32_t* ports) {
    for (int32_t i = 0; i < 4; ++i) {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            std::fprintf(stderr, "builtin_fuzz: no free port\n");
            std::abort();
        }
        ports[i] = ntohs(address.sin_port);
        close(fd);
    }
}

// ---- Calls ------------------------------------------------------------------

// One call the input asks for, with self and other as the event has them.
void MakeCall(Input& in, CInstance* self, CInstance* other) {
    Session& s = g_Session;
    const size_t pick = in.U16() % s.builtins.size();
    const int32_t id = s.builtins[pick];
    const BuiltinFunctionEntry* row = Code_Function_Row(id);
    const uint8_t slot = in.Byte();
    const uint8_t count_byte = in.Byte();
    const uint8_t who = in.Byte();
    CInstance* call_self = Who(who & 15, self);
    CInstance* call_other = Who(who >> 4, other);
    int32_t argc = count_byte % 21;
    if ((count_byte & 0x80) != 0 && row->argument_count >= 0) argc = row->argument_count;
    std::vector<RValue> args;
    args.reserve(size_t(argc));
    for (int32_t i = 0; i < argc; ++i)
        Append(args, Decode(in, 0));
    KeepOnThisMachine(row->name, args);
    std::vector<RValue*> pointers;
    for (RValue& a : args)
        pointers.push_back(&a);
    RValue result;
    if (s.callable[pick]) {
        s.called.insert(row->name);
        if (s.trace) {
            std::fprintf(stderr, "builtin_fuzz: %s(", row->name.c_str());
            for (int32_t i = 0; i < argc; ++i) {
                const RValue& a = args[size_t(i)];
                if (a.Kind() == VALUE_STRING)
                    std::fprintf(stderr, "%s\"%.40s\"", i ? ", " : "",
                                 RValue_GetRefString(&a) ? RValue_GetRefString(&a) : "");
                else if (a.Kind() == VALUE_REAL)
                    std::fprintf(stderr, "%s%.17g", i ? ", " : "", a.real);
                else
                    std::fprintf(stderr, "%s<kind %u>", i ? ", " : "", a.Kind());
            }
            std::fprintf(stderr, ") self %d other %d\n", (who & 15) % 5, (who >> 4) % 5);
        }
        QbCallBuiltin(call_self, call_other, &result, argc, id, pointers.data());
        ReleaseIterator(result);
    }
    for (RValue& a : args)
        RValue_Free(&a);
    UnpinAll();
    if ((slot & 8) == 0 && g_GameRunning)
        Variable_SetValue_GlobalNamed(kResultVariable, slot % kResultSlots, &result);
    if (s.trace) {
        RValue back;
        const bool ok = Variable_GetValue_GlobalNamed(kResultVariable, slot % kResultSlots, &back);
        std::fprintf(stderr, "  result kind %u stored in %d: read back %d kind %u\n", result.Kind(), slot, ok,
                     back.Kind());
        RValue_Free(&back);
    }
    RValue_Free(&result);
}

// The events' builtin: runs calls until the input hands over to the next
// event. Calls that reach an event of oCaller again (event_perform, a new
// instance) find the input busy and leave it alone.
void F_FuzzCalls(ZR_BUILTIN_ARGS) {
    Session& s = g_Session;
    if (s.in_calls || !StillToDo()) return;
    s.in_calls = true;
    while (StillToDo()) {
        const uint8_t op = s.input->Byte();
        if ((op & 7) == 7) break;
        ++s.calls_made;
        MakeCall(*s.input, self, other != nullptr ? other : self);
        if (!g_GameRunning) break;
    }
    s.in_calls = false;
}

// Calls a builtin by name during set-up; the result, undefined when there is
// no such builtin.
RValue Call(const char* name, std::vector<RValue> args) {
    RValue result;
    int32_t id = -1;
    if (ExclusionFor(name) == nullptr && Code_Function_Find(name, &id)) {
        std::vector<RValue*> pointers;
        for (RValue& a : args)
            pointers.push_back(&a);
        CInstance* self = Instance_FindById(kCallerInstance);
        QbCallBuiltin(self, self, &result, int32_t(args.size()), id, pointers.data());
    }
    for (RValue& a : args)
        RValue_Free(&a);
    return result;
}

double CallNumber(const char* name, std::vector<RValue> args) {
    RValue r = Call(name, std::move(args));
    const double d =
        r.Kind() == VALUE_REAL || r.Kind() == VALUE_INT32 || r.Kind() == VALUE_INT64 || r.Kind() == VALUE_BOOL
            ? RValue_GetReal(&r)
            : -1;
    RValue_Free(&r);
    return d;
}

std::vector<RValue> Numbers(std::initializer_list<double> numbers) {
    std::vector<RValue> args;
    args.reserve(numbers.size());
    for (double n : numbers)
        Append(args, Number(n));
    return args;
}

// A struct made by the script runtime, from name and value pairs.
QbObjectBase* MakeStruct(std::vector<RValue> pairs) {
    RValue made = Call("@@NewObject@@", std::move(pairs));
    QbObjectBase* object = made.Kind() == VALUE_OBJECT ? made.obj : nullptr;
    if (object != nullptr) GC_PinObject(object);
    RValue_Free(&made);
    return object;
}

// Things made at the start, one of each kind kept and one destroyed, so the
// input can name ids that exist, ids that did and ids that never did.
void MakeThings() {
    Session& s = g_Session;
    s.ids = {0,
             1,
             2,
             3,
             -1,
             -2,
             -3,
             -4,
             99,
             1000,
             kCallerInstance,
             kOtherInstance,
             kChildInstance,
             kBodyInstance,
             kBodyInstance + 1,
             kCallerInstance + 50,
             100000,
             10000001,
             2147483647};
    // Connects wait at most this long: the listening queue of a server that
    // takes one client a step fills up.
    CallNumber("network_set_config", Numbers({0, kLoopbackTimeoutMs}));
    struct Kind {
        const char* create;
        std::vector<double> arguments;
        const char* text; // the first argument, before the numbers, when set
        const char* destroy;
    };
    const double port = s.ports[0];
    const Kind kinds[] = {
        {"ds_list_create", {}, nullptr, "ds_list_destroy"},
        {"ds_map_create", {}, nullptr, "ds_map_destroy"},
        {"ds_grid_create", {3, 2}, nullptr, "ds_grid_destroy"},
        {"ds_stack_create", {}, nullptr, "ds_stack_destroy"},
        {"ds_queue_create", {}, nullptr, "ds_queue_destroy"},
        {"ds_priority_create", {}, nullptr, "ds_priority_destroy"},
        {"buffer_create", {16, 1, 1}, nullptr, "buffer_delete"},
        {"surface_create", {8, 8}, nullptr, "surface_free"},
        {"sprite_duplicate", {0}, nullptr, "sprite_delete"},
        {"path_add", {}, nullptr, "path_delete"},
        {"path_duplicate", {1}, nullptr, "path_delete"},
        {"timeline_add", {}, nullptr, "timeline_delete"},
        {"vertex_create_buffer", {}, nullptr, "vertex_delete_buffer"},
        {"audio_emitter_create", {}, nullptr, "audio_emitter_free"},
        {"audio_create_sync_group", {1}, nullptr, "audio_destroy_sync_group"},
        {"audio_create_play_queue", {1, 22050, 0}, nullptr, "audio_free_play_queue"},
        {"part_system_create", {}, nullptr, "part_system_destroy"},
        {"part_type_create", {}, nullptr, "part_type_destroy"},
        {"mp_grid_create", {0, 0, 4, 4, 16, 16}, nullptr, "mp_grid_destroy"},
        {"camera_create", {}, nullptr, "camera_destroy"},
        {"layer_create", {50}, nullptr, "layer_destroy"},
        {"font_add_sprite", {0, 65, 0, 0}, nullptr, "font_delete"},
        {"background_duplicate", {0}, nullptr, "background_delete"},
        {"d3d_model_create", {}, nullptr, "d3d_model_destroy"},
        {"audio_play_sound", {0, 1, 0}, nullptr, "audio_stop_sound"},
        {"file_text_open_write", {}, "made.txt", "file_text_close"},
        {"file_bin_open", {2}, "made.bin", "file_bin_close"},
        {"physics_fixture_create", {}, nullptr, "physics_fixture_delete"},
        {"virtual_key_add", {0, 0, 8, 8, 65}, nullptr, "virtual_key_delete"},
        {"tile_add", {0, 0, 0, 8, 8, 8, 8, 1000}, nullptr, "tile_delete"},
        {"network_create_socket", {0}, nullptr, "network_destroy"},
        {"gif_open", {8, 8}, nullptr, "gif_save"},
    };
    for (const Kind& k : kinds) {
        for (int copy = 0; copy < 2; ++copy) {
            std::vector<RValue> args;
            args.reserve(k.arguments.size() + 1);
            if (k.text != nullptr) Append(args, Text(k.text));
            for (double a : k.arguments)
                Append(args, Number(a));
            const double id = CallNumber(k.create, std::move(args));
            if (id < 0) {
                if (s.trace) std::fprintf(stderr, "builtin_fuzz: %s made nothing\n", k.create);
                continue;
            }
            s.ids.push_back(id);
            if (copy == 1 && k.destroy == std::string("gif_save")) {
                std::vector<RValue> save;
                save.reserve(2);
                Append(save, Number(id));
                Append(save, Text("made.gif"));
                CallNumber(k.destroy, std::move(save));
            } else if (copy == 1) {
                CallNumber(k.destroy, Numbers({id}));
            }
        }
    }
    // Servers: one listening for the game's client and HTTP requests, one on
    // UDP; and one of each destroyed.
    for (int32_t i = 0; i < 4; ++i) {
        const double server =
            CallNumber("network_create_server", Numbers({double(i % 2), double(s.ports[i]), 4}));
        if (server < 0) continue;
        s.ids.push_back(server);
        if (i >= 2) CallNumber("network_destroy", Numbers({server}));
    }
    // Elements of the instance layer, by its name.
    struct LayerKind {
        const char* create;
        std::vector<double> arguments; // after the layer
        const char* destroy;
    };
    const LayerKind elements[] = {
        {"layer_sprite_create", {8, 8, 0}, "layer_sprite_destroy"},
        {"layer_background_create", {0}, "layer_background_destroy"},
        {"layer_tilemap_create", {0, 0, 0, 2, 2}, "layer_tilemap_destroy"},
    };
    for (const LayerKind& k : elements) {
        for (int copy = 0; copy < 2; ++copy) {
            std::vector<RValue> args;
            args.reserve(k.arguments.size() + 1);
            Append(args, Text("Instances"));
            for (double a : k.arguments)
                Append(args, Number(a));
            const double id = CallNumber(k.create, std::move(args));
            if (id < 0) break;
            s.ids.push_back(id);
            if (copy == 1) CallNumber(k.destroy, Numbers({id}));
        }
    }
    // Kinds whose ids belong to another: emitters of a particle system, a
    // sound playing a buffer, a joint of two bodies, a client of the server.
    const double system = CallNumber("part_system_create", {});
    for (int copy = 0; copy < 2 && system >= 0; ++copy) {
        const double emitter = CallNumber("part_emitter_create", Numbers({system}));
        if (emitter < 0) break;
        s.ids.push_back(emitter);
        if (copy == 1) CallNumber("part_emitter_destroy", Numbers({system, emitter}));
    }
    const double samples = CallNumber("buffer_create", Numbers({4096, 1, 1}));
    if (samples >= 0) CallNumber("buffer_fill", Numbers({samples, 0, 1, 128, 4096})); // unsigned bytes
    for (int copy = 0; copy < 2 && samples >= 0; ++copy) {
        const double sound =
            CallNumber("audio_create_buffer_sound", Numbers({samples, 1, 22050, 0, 4096, 0}));
        if (sound < 0) break;
        s.ids.push_back(sound);
        if (copy == 1) CallNumber("audio_free_buffer_sound", Numbers({sound}));
    }
    for (int copy = 0; copy < 2; ++copy) {
        const double joint = CallNumber("physics_joint_distance_create",
                                        Numbers({kBodyInstance, kBodyInstance + 1, 8, 48, 48, 48, 0}));
        if (joint < 0) break;
        s.ids.push_back(joint);
        if (copy == 1) CallNumber("physics_joint_delete", Numbers({joint}));
    }
    const double client = CallNumber("network_create_socket", Numbers({0}));
    if (client >= 0) {
        std::vector<RValue> connect;
        connect.reserve(3);
        Append(connect, Number(client));
        Append(connect, Text("127.0.0.1"));
        Append(connect, Number(port));
        CallNumber("network_connect", std::move(connect));
        s.ids.push_back(client);
    }
    if (CallNumber("vertex_format_begin", {}) >= -1) {
        Call("vertex_format_add_position", {});
        Call("vertex_format_add_colour", {});
        s.ids.push_back(CallNumber("vertex_format_end", {}));
    }
    if (CallNumber("vertex_format_begin", {}) >= -1) {
        Call("vertex_format_add_position", {});
        const double format = CallNumber("vertex_format_end", {});
        s.ids.push_back(format);
        CallNumber("vertex_format_delete", Numbers({format}));
    }
    // An instance made and destroyed, kept as the retired memory a value of
    // it would keep.
    s.made = Made{};
    if (CInstance* gone = Command_CreateInstance(1, 8, 8)) {
        s.ids.push_back(gone->id);
        GC_PinObject(gone);
        s.made.destroyed = gone;
        RValue r = Call("instance_destroy", {Number(gone->id)});
        RValue_Free(&r);
    }
    // Structs: empty; with members an instance has; holding an array, a
    // struct and a method's name.
    s.made.structs.push_back(MakeStruct({}));
    {
        std::vector<RValue> pairs;
        pairs.reserve(8);
        for (const char* name : {"x", "image_index", "sprite_index", "id"}) {
            Append(pairs, Text(name));
            Append(pairs, Number(name[0] == 'i' && name[1] == 'd' ? kCallerInstance : 1));
        }
        s.made.structs.push_back(MakeStruct(std::move(pairs)));
    }
    {
        std::vector<RValue> pairs;
        pairs.reserve(6);
        Append(pairs, Text("list"));
        RValue list;
        list.kind = VALUE_ARRAY;
        list.arr = Array_Create(&list);
        RValue one = Number(1);
        Array_SetValue(&list, &one, 0);
        Append(pairs, std::move(list));
        Append(pairs, Text("inner"));
        RValue inner;
        RValue_SetObject(&inner, s.made.structs.back());
        Append(pairs, std::move(inner));
        Append(pairs, Text("name"));
        Append(pairs, Text("scr_echo"));
        s.made.structs.push_back(MakeStruct(std::move(pairs)));
    }
    s.made.structs.erase(std::remove(s.made.structs.begin(), s.made.structs.end(), nullptr),
                         s.made.structs.end());
}

void EndGame() {
    Session& s = g_Session;
    if (s.harness == nullptr) return;
    s.harness.reset();
    s.made = Made{};
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(s.folder / "save", ignored))
        fs::remove_all(entry.path(), ignored);
}

void WriteGame(bool legacy) {
    Session& s = g_Session;
    const datapack::GameDescription game = FuzzGame(legacy);
    std::vector<uint8_t> bytes;
    std::string error;
    if (!datapack::Datapack_Write(game, &bytes, &error)) {
        std::fprintf(stderr, "builtin_fuzz: %s\n", error.c_str());
        std::abort();
    }
    std::ofstream(s.folder / (legacy ? "legacy.win" : "game.win"), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The process ends with the game running, and the statics the engine and
// the libraries it loaded keep would go in an order no end of a run
// follows (the store's client library first, whose tables the engine's
// store callbacks leave at their end): between inputs nothing of the
// engine is destroyed, only the fuzzer's folders go. The engine exiting in
// the middle of an input is left to libFuzzer, which reports it.
void LeaveAtExit() {
    if (g_Session.input != nullptr) return;
    if (std::getenv("ZR_FUZZ_CALLED") != nullptr)
        std::fprintf(stderr, "builtin_fuzz: %zu builtins called\n", g_Session.called.size());
    std::error_code ignored;
    fs::remove_all(g_Session.folder, ignored);
    // A finding ends the process without running this: its history stays.
    if (!g_Session.history.empty()) fs::remove_all(g_Session.history, ignored);
    std::fflush(nullptr);
    std::_Exit(0);
}

void StartGame(bool legacy) {
    Session& s = g_Session;
    EndGame();
    s.legacy = legacy;
    // The store's state of an earlier game is not this one's.
    Steam_ResetProcessState();
    RunnerHarness::Settings settings;
    settings.game_file = (s.folder / (legacy ? "legacy.win" : "game.win")).string();
    settings.seed = 1;
    settings.frame_time = 16667;
    settings.after_install = [] { builtin_sweep::AddBuiltinAtStart("fuzz_calls", F_FuzzCalls, 1); };
    s.harness = std::make_unique<RunnerHarness>(settings);
    if (!s.harness->Start() || !g_GameRunning) {
        std::fprintf(stderr, "builtin_fuzz: the game did not start\n");
        std::abort();
    }
    // Registered after the game has loaded the store's client library, so
    // that it runs before that library's statics go.
    static const bool leaves_at_exit = std::atexit(LeaveAtExit) == 0;
    (void)leaves_at_exit;
    s.inputs_since_start = 0;
    s.builtins.clear();
    const int32_t count = Code_Function_Count();
    for (int32_t id = 0; id < count; ++id) {
        const BuiltinFunctionEntry* row = Code_Function_Row(id);
        if (row != nullptr && row->function != nullptr) s.builtins.push_back(id);
    }
    std::sort(s.builtins.begin(), s.builtins.end(),
              [](int32_t a, int32_t b) { return Code_Function_Row(a)->name < Code_Function_Row(b)->name; });
    s.callable.clear();
    for (int32_t id : s.builtins)
        s.callable.push_back(ExclusionFor(Code_Function_Row(id)->name) == nullptr);
    MakeThings();
}

size_t ResidentMegabytes() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return size_t(resident) * size_t(sysconf(_SC_PAGESIZE)) / (1024 * 1024);
}

void ListBuiltins() {
    for (bool legacy : {false, true}) {
        StartGame(legacy);
        int32_t left_out = 0;
        const std::vector<int32_t>& list = g_Session.builtins;
        for (size_t i = 0; i < list.size(); ++i) {
            const char* name = Code_Function_Row(list[i])->name.c_str();
            const LeftOut* e = ExclusionFor(name);
            std::printf("%s\t%zu\t%s\t%s\n", legacy ? "older" : "layers", i, name,
                        e != nullptr ? e->reason : "called");
            if (e != nullptr) ++left_out;
        }
        std::printf("%s data: %d of %d registered builtins called, %d left out\n",
                    legacy ? "older" : "layered", Code_Function_Count() - left_out, Code_Function_Count(),
                    left_out);
    }
}

// ---- Seeds ------------------------------------------------------------------

// Writes inputs in the format above.
class SeedInput {
  public:
    SeedInput() = default;
    // A call of builtin `id` (its index in the called list) with the given
    // encoded arguments, keeping its result in `slot` (8: none); `who`
    // chooses self and other.
    void Call(size_t index, uint8_t slot, const std::vector<std::vector<uint8_t>>& args, bool declared,
              uint8_t who = 0) {
        m_bytes.insert(m_bytes.end(), {0, uint8_t(index), uint8_t(index >> 8), slot,
                                       uint8_t(declared ? 0x80 : args.size()), who});
        for (const std::vector<uint8_t>& a : args)
            m_bytes.insert(m_bytes.end(), a.begin(), a.end());
    }
    void NextEvent() { m_bytes.push_back(7); }
    void Write(const fs::path& file) const {
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(m_bytes.data()), std::streamsize(m_bytes.size()));
    }

  private:
    std::vector<uint8_t> m_bytes;
};

std::vector<uint8_t> IdArgument(size_t k) {
    return {8, uint8_t(k)};
}
std::vector<uint8_t> SmallArgument(int8_t v) {
    return {1, uint8_t(v)};
}
std::vector<uint8_t> TextArgument(uint8_t k) {
    return {4, k};
}
std::vector<uint8_t> ResultArgument(uint8_t slot) {
    return {10, slot};
}
std::vector<uint8_t> StructArgument(uint8_t k) {
    return {15, k};
}
std::vector<uint8_t> InstanceArgument(uint8_t k) {
    return {16, k};
}
std::vector<uint8_t> NestedArrayArgument(uint8_t shape) {
    return {17, shape, 2, 6, 1, 5, 6, 1, 1, 7};
}

// Who bytes of the seeds: self the global object and other a struct; self a
// struct and other a destroyed instance.
constexpr uint8_t kGlobalAndStruct = 0x43;
constexpr uint8_t kStructAndDestroyed = 0x24;

int32_t ArgumentCountFor(int32_t id) {
    const int32_t declared = Code_Function_Row(id)->argument_count;
    return declared >= 0 ? declared : 3;
}

// For every builtin called, calls with ids of made and destroyed things and
// with texts, and with self and other not the event's own instance and
// structs, instances and arrays of arrays as arguments; for every family with a maker (a name ending in
// "_create",
// "_add" or "_duplicate"), the maker, the family's other builtins on its
// result, the family's destroyer, and the rest again on the destroyed id.
void WriteSeeds(const fs::path& folder) {
    int32_t written = 0;
    for (bool legacy : {false, true}) {
        StartGame(legacy);
        const std::vector<int32_t>& list = g_Session.builtins;
        const fs::path into = folder / (legacy ? "older" : "layers");
        fs::create_directories(into);
        for (size_t i = 0; i < list.size(); ++i) {
            if (!g_Session.callable[i]) continue;
            const int32_t count = ArgumentCountFor(list[i]);
            const std::string name = Code_Function_Row(list[i])->name;
            for (int variant = 0; variant < 5; ++variant) {
                SeedInput seed;
                std::vector<std::vector<uint8_t>> args;
                for (int32_t a = 0; a < count; ++a) {
                    if (variant == 0)
                        args.push_back(IdArgument(17 + size_t(a) * 5 + i % 3));
                    else if (variant == 1)
                        args.push_back(a == 0 ? TextArgument(uint8_t(18 + i % 10))
                                              : SmallArgument(int8_t(a)));
                    else if (variant == 2)
                        args.push_back(a % 2 == 0 ? IdArgument(a) : SmallArgument(1));
                    else if (variant == 3)
                        args.push_back(a % 2 == 0 ? SmallArgument(-1) : StructArgument(uint8_t(a + i)));
                    else
                        args.push_back(a % 2 == 0 ? InstanceArgument(uint8_t(a + i))
                                                  : NestedArrayArgument(uint8_t(a * 37)));
                }
                const uint8_t who = variant == 3 ? kGlobalAndStruct : variant == 4 ? kStructAndDestroyed : 0;
                seed.Call(i, 0, args, true, who);
                if (variant == 2) {
                    seed.NextEvent();
                    seed.Call(i, 1, args, true);
                }
                seed.Write(into / (name + "_" + std::to_string(variant)));
                ++written;
            }
        }
        for (size_t maker = 0; maker < list.size(); ++maker) {
            if (!g_Session.callable[maker]) continue;
            const std::string name = Code_Function_Row(list[maker])->name;
            const size_t cut = name.rfind('_');
            if (cut == std::string::npos) continue;
            const std::string suffix = name.substr(cut);
            if (suffix != "_create" && suffix != "_add" && suffix != "_duplicate") continue;
            const std::string family = name.substr(0, cut + 1);
            std::vector<size_t> members, destroyers;
            for (size_t j = 0; j < list.size(); ++j) {
                const std::string& other = Code_Function_Row(list[j])->name;
                if (j == maker || !g_Session.callable[j] || other.rfind(family, 0) != 0) continue;
                const bool destroys = other.find("destroy") != std::string::npos ||
                                      other.find("delete") != std::string::npos ||
                                      other.find("free") != std::string::npos;
                (destroys ? destroyers : members).push_back(j);
            }
            for (size_t from = 0; from < members.size(); from += 12) {
                SeedInput seed;
                std::vector<std::vector<uint8_t>> maker_args;
                for (int32_t a = 0; a < ArgumentCountFor(list[maker]); ++a)
                    maker_args.push_back(a == 0 ? IdArgument(1) : SmallArgument(int8_t(4 + a)));
                seed.Call(maker, 0, maker_args, true);
                auto use_all = [&](uint8_t other_slot) {
                    for (size_t m = from; m < std::min(members.size(), from + 12); ++m) {
                        std::vector<std::vector<uint8_t>> args = {ResultArgument(0)};
                        for (int32_t a = 1; a < ArgumentCountFor(list[members[m]]); ++a)
                            args.push_back(a == 1 ? ResultArgument(other_slot) : SmallArgument(int8_t(a)));
                        seed.Call(members[m], uint8_t(1 + m % 7), args, true);
                    }
                };
                use_all(0);
                for (size_t d : destroyers)
                    seed.Call(d, 8, {ResultArgument(0)}, true);
                seed.NextEvent();
                use_all(1);
                seed.Write(into / ("family_" + family + std::to_string(from)));
                ++written;
            }
        }
    }
    std::printf("builtin_fuzz: %d seeds written to %s\n", written, folder.c_str());
}

} // namespace

// The process ends without ending the game (LeaveAtExit): only the leak
// check after each input counts.
extern "C" const char* __lsan_default_options() {
    return "leak_check_at_exit=0";
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz_inputs::CheckSeedInputs(*argc, *argv, "builtin_fuzz");
    Session& s = g_Session;
    // Dialogs answer at once ("Ignore" for an error report) and sound goes
    // to the manual null device, as in the tests; files stay inside a folder
    // of the fuzzer's own; HTTP to any host but this one reaches a proxy that
    // is not there; the store is the test client library.
    setenv("ZR_TEST", "1", 1);
    platform::Dialog_SetAnswerer(builtin_sweep::AnswerIgnoreOrFirst);
    setenv("ALL_PROXY", "http://127.0.0.1:9", 1);
    setenv("all_proxy", "http://127.0.0.1:9", 1);
    setenv("NO_PROXY", "127.0.0.1", 1);
    setenv("no_proxy", "127.0.0.1", 1);
    setenv("ZR_STEAM_LIBRARY", ZR_FAKE_STEAM, 1);
    FindFreePorts(s.ports);
    s.folder = fs::temp_directory_path() / ("rodoro_builtin_fuzz_" + std::to_string(getpid()));
    fs::create_directories(s.folder / "save");
    setenv("XDG_DATA_HOME", (s.folder / "save").c_str(), 1);
    setenv("HOME", s.folder.c_str(), 1);
    if (const char* every = std::getenv("ZR_FUZZ_RESTART_EVERY"))
        s.restart_every = std::max(1, std::atoi(every));
    s.trace = std::getenv("ZR_FUZZ_TRACE") != nullptr;
    if (const char* history = std::getenv("ZR_FUZZ_HISTORY"))
        s.history = fs::path(history) / std::to_string(getpid());
    s.replay = std::getenv("ZR_FUZZ_REPLAY") != nullptr;
    if (const char* data = std::getenv("ZR_FUZZ_DATA")) s.legacy = std::strcmp(data, "older") == 0;
    if (const char* skip = std::getenv("ZR_FUZZ_SKIP")) {
        std::string_view rest = skip;
        while (!rest.empty()) {
            const size_t comma = rest.find(',');
            if (comma != 0) g_Skipped.emplace_back(rest.substr(0, comma));
            rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        }
    }
    WriteGame(false);
    WriteGame(true);
    // Work on a data structure is linear in its size, which a script sets: a
    // structure at the engine's ceiling of 2^27 slots takes minutes to
    // shuffle or to write as text under the sanitizers. Those are not faults,
    // so structures stay at 2^22 slots, small enough for the time limit.
    // The same holds for arrays, which the collector scans whole at every
    // collection: array_create makes rows of at most 2^22 elements.
    DsSlots_SetMax(int64_t{1} << 22);
    Array_SetCreateMaxLength(int32_t{1} << 22);
    QbError_SetHandler(QuietErrors);
    VM_SetErrorHandler(EndOnInterpreterError);
    std::string big(1 << 20, 'A');
    for (size_t i = 0; i < big.size(); i += 97)
        big[i] = char('0' + i % 10);
    s.big_text = Text(big);
    if (std::getenv("ZR_FUZZ_LIST") != nullptr) {
        ListBuiltins();
        EndGame();
        std::exit(0);
    }
    if (const char* seeds = std::getenv("ZR_FUZZ_SEEDS")) {
        WriteSeeds(seeds);
        EndGame();
        std::exit(0);
    }
    return 0;
}

// The history's marker of a game start: an input the fuzzer never makes of
// its own (an event hand-over, then the marker's text).
constexpr std::string_view kStartMarker = "\x07zr_fuzz_game_start";

// Keeps an input in the history folder, numbered in the order run.
static void KeepInHistory(std::string_view bytes) {
    Session& s = g_Session;
    std::error_code ignored;
    if (s.history_count == 0) fs::create_directories(s.history, ignored);
    char name[24];
    std::snprintf(name, sizeof name, "%08lld", static_cast<long long>(++s.history_count));
    std::ofstream(s.history / name, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Session& s = g_Session;
    if (size == 0) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (s.replay) {
        if (bytes == kStartMarker || s.harness == nullptr || !g_GameRunning) StartGame(s.legacy);
        if (bytes == kStartMarker) return 0;
    } else if (s.harness == nullptr || !g_GameRunning || s.inputs_since_start >= s.restart_every ||
               ResidentMegabytes() > 1536) {
        StartGame(s.legacy);
        if (!s.history.empty()) KeepInHistory(kStartMarker);
    }
    Input in(data, size);
    ++s.inputs_since_start;
    if (!s.history.empty()) KeepInHistory(bytes);
    s.input = &in;
    s.calls_made = 0;
    ClearResults();
    for (int32_t frame = 0; frame < kMaxFrames && StillToDo() && g_GameRunning; ++frame) {
        // Every call runs inside an event of an instance of oFuzz: one is
        // made when the input destroyed or deactivated the last.
        if (CallNumber("instance_number", {Number(0)}) < 1) Command_CreateInstance(0, 16, 16);
        s.harness->StepFrames(1);
    }
    s.input = nullptr;
    // Requests still on their worker threads are seen to their end, each
    // within a few frames (the hosts are this machine's): the leak check
    // after the input does not look at a thread while it allocates.
    for (int32_t frame = 0; frame < kSettleFrames && g_GameRunning && HTTP_RunningThreads() > 0; ++frame) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        s.harness->StepFrames(1);
    }
    if (g_GameRunning) ClearResults();
    return 0;
}
