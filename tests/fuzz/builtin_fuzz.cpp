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
// The game: two rooms (the second with physics) holding an instance of
// oFuzz, whose Step and Draw events call the fuzzer's own builtin
// `fuzz_calls`; that builtin makes the calls the input asks for, so every
// builtin runs in a real event with a real self. Sprites, a background with
// a tile set, a font, a sound, a path, a timeline, a script and a shader come
// from the data file; data structures, buffers, surfaces and the like are
// made (and one of each kind destroyed) when the game starts.
//
// Input: operations until the input ends:
//   op & 7 == 7   the event hands over to the next one (Step, then Draw,
//                 then the next frame's Step);
//   otherwise     a call: a 16-bit builtin selector, a slot byte (the low
//                 3 bits: the result slot; bit 3: keep no result), a count
//                 byte (bit 7: the declared count, else 0 to 20) and the
//                 arguments, each a kind byte followed by its bytes.
// Results are kept in eight slots (a global variable, where the collector
// sees them) and later arguments can pass them back, so ids made by one call
// reach the next.
//
// Engine state must not grow without bound over a long run: the game is
// started afresh every ZR_FUZZ_RESTART_EVERY inputs (default 200), whenever a
// call ends it, and when the process's memory passes 1.5 GB.
#include <unistd.h>

#include <algorithm>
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
#include <vector>

#include "engine/core/builtins/builtins.h"
#include "engine/core/object/instance.h"
#include "engine/core/object/script.h"
#include "engine/core/object/variable_access.h"
#include "engine/core/seams/runner_state.h"
#include "engine/core/system/qb_error.h"
#include "engine/core/value/ref_array.h"
#include "engine/core/value/value_array.h"
#include "engine/core/value/value_convert.h"
#include "engine/core/vm/vm_execute.h"
#include "engine/ds/array_functions.h"
#include "engine/ds/ds_storage.h"
#include "engine/runner/base/event_numbering.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/data/data_format.h"
#include "engine/runner/instances/instance_commands.h"
#include "engine/runner/testing/test_harness.h"
#include "tools/datapack/bytecode_entries.h"
#include "tools/datapack/datapack.h"
#include "tools/datapack/synth/synth.h"

namespace {

namespace fs = std::filesystem;

// ---- Builtins left out ------------------------------------------------------

struct Exclusion {
    const char* name;
    bool prefix; // every builtin whose name starts with `name`
    const char* reason;
};

const Exclusion kExcluded[] = {
    {"fuzz_calls", false, "the fuzzer's own builtin"},
    // End the run.
    {"game_end", false, "ends the run"},
    {"game_restart", false, "ends the run and starts the game again"},
    {"action_end_game", false, "ends the run"},
    {"action_restart_game", false, "ends the run and starts the game again"},
    // Start processes, or hand a path to the desktop's opener.
    {"execute_program", false, "starts a process"},
    {"execute_shell", false, "starts a process (the desktop's opener)"},
    {"url_open", true, "starts the desktop's opener (a browser)"},
    {"external_", true, "loads a native library and calls any function in it"},
    // Open the network.
    {"network_", true, "opens sockets"},
    {"http_", true, "sends HTTP requests"},
    {"steam_", true, "talks to the store client's library and its servers"},
    {"achievement_", true, "talks to an online service"},
    {"cloud_", true, "talks to an online service"},
    {"iap_", true, "talks to a store"},
    // Open dialogs.
    {"show_message", true, "opens a dialog"},
    {"show_question", true, "opens a dialog"},
    {"show_error", false, "opens a dialog (and ends the run when fatal)"},
    {"show_info", false, "opens a dialog"},
    {"show_text", false, "opens a dialog"},
    {"show_image", false, "opens a dialog"},
    {"show_video", false, "opens a dialog"},
    {"show_menu", true, "opens a dialog"},
    {"get_string", true, "opens a dialog"},
    {"get_integer", true, "opens a dialog"},
    {"get_login_async", false, "opens a dialog"},
    {"get_open_filename", true, "opens a dialog"},
    {"get_save_filename", true, "opens a dialog"},
    {"get_directory", true, "opens a dialog"},
    {"highscore_show", true, "opens a dialog"},
    {"splash_show_", true, "opens a dialog"},
    {"action_message", false, "opens a dialog"},
    {"action_if_question", false, "opens a dialog"},
    {"action_show_info", false, "opens a dialog"},
    {"action_show_video", false, "opens a dialog"},
    {"action_highscore_show", false, "opens a dialog"},
};

const Exclusion* Find(const Exclusion* list, size_t count, std::string_view name) {
    for (size_t i = 0; i < count; ++i) {
        const Exclusion& e = list[i];
        if (e.prefix ? name.substr(0, std::strlen(e.name)) == e.name : name == e.name) return &e;
    }
    return nullptr;
}

// Names from ZR_FUZZ_SKIP (comma-separated), left out while a finding is
// looked into.
std::vector<std::string> g_Skipped;
const Exclusion kSkippedByRequest{"", false, "named in ZR_FUZZ_SKIP"};

const Exclusion* ExclusionFor(std::string_view name) {
    if (const Exclusion* e = Find(kExcluded, std::size(kExcluded), name)) return e;
    for (const std::string& skipped : g_Skipped) {
        if (name == skipped) return &kSkippedByRequest;
    }
    return nullptr;
}

// ---- The game ----------------------------------------------------------------

constexpr int32_t kRoomSize = 64;
constexpr int32_t kFuzzInstance = 100001;
constexpr int32_t kOtherInstance = 100002;
constexpr int32_t kChildInstance = 100003;

datapack::Picture Square(int32_t size, uint8_t r, uint8_t g, uint8_t b, bool hole) {
    datapack::Picture p;
    p.width = p.height = size;
    for (int32_t y = 0; y < size; ++y) {
        for (int32_t x = 0; x < size; ++x) {
            const bool clear = hole && x > size / 4 && x < 3 * size / 4 && y > size / 4 && y < 3 * size / 4;
            p.rgba.insert(p.rgba.end(), {r, g, b, uint8_t(clear ? 0 : 255)});
        }
    }
    return p;
}

int32_t AddCode(datapack::GameDescription& game, const std::string& name, const std::string& source) {
    game.code.push_back(datapack::CodeEntry{name, {}, 0, 0});
    const int32_t index = int32_t(game.code.size()) - 1;
    std::string error;
    if (!datapack::Bytecode_Attach(game, index, source, &error)) {
        std::fprintf(stderr, "builtin_fuzz: %s: %s\n", name.c_str(), error.c_str());
        std::abort();
    }
    return index;
}

std::string CallsFromEvent(int phase) {
    return "push.e " + std::to_string(phase) + "\nconv.i.v\ncall.i fuzz_calls 1\npopz.v\n";
}

datapack::GameDescription FuzzGame(bool legacy) {
    datapack::GameDescription game;
    game.header.game_name = "builtin_fuzz";
    game.header.display_name = "Builtin fuzz";
    game.header.config_name = "Default";
    game.header.option_flags |= 0x8000; // the collector and the script runtime
    game.header.window_width = game.header.window_height = kRoomSize;
    if (legacy) game.header.major_version = 1;
    else game.options.flags |= data_format::optn::kNewAudio;

    datapack::Sprite sprite;
    sprite.name = "sprFuzz";
    sprite.width = sprite.height = 8;
    sprite.origin_x = sprite.origin_y = 4;
    sprite.frames = {Square(8, 255, 0, 0, false), Square(8, 0, 255, 0, true)};
    game.sprites.push_back(sprite);
    datapack::Sprite hollow = sprite;
    hollow.name = "sprHollow";
    hollow.collision_kind = 1;
    hollow.bbox_mode = 2;
    hollow.bbox_right = hollow.bbox_bottom = 7;
    hollow.frames = {Square(8, 0, 0, 255, true)};
    game.sprites.push_back(hollow);

    datapack::Background background;
    background.name = "bgFuzz";
    background.image = Square(32, 200, 200, 0, false);
    datapack::Tileset tiles;
    tiles.columns = 2;
    tiles.tile_count = 4;
    background.tileset = tiles;
    game.backgrounds.push_back(background);

    datapack::Font font;
    font.name = "fntFuzz";
    font.display_name = "Fuzz";
    font.first = 'A';
    font.last = 'B';
    font.image = Square(16, 255, 255, 255, false);
    font.glyphs = {{'A', 0, 0, 8, 16, 8, 0, {{'B', -1}}}, {'B', 8, 0, 8, 16, 8, 0, {}}};
    game.fonts.push_back(font);

    std::vector<float> samples(2205);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = float(std::sin(double(i) * 0.1) * 0.5);
    game.audio_groups = {"audiogroup_default"};
    game.sounds = {{"sndFuzz", 102, ".wav", "fuzz.wav", 1.0f, 0.0f, 0, datapack::Synth_EncodeWav(samples)}};

    datapack::Path path;
    path.name = "pthFuzz";
    path.kind = 1;
    path.points = {{0, 0, 100}, {32, 0, 50}, {32, 32, 100}};
    game.paths.push_back(path);

    const int32_t echo = AddCode(game, "zal_Script_scr_echo", "push.v arg.0\nret.v\n");
    game.scripts.push_back({"scr_echo", echo});
    const int32_t nothing = AddCode(game, "zal_Timeline_tlFuzz_0", "push.i 1\npopz.i\n");
    game.timelines.push_back({"tlFuzz", {{0, nothing}, {2, nothing}}});

    datapack::Shader shader;
    shader.name = "shFuzz";
    shader.vertex = "#version 330 core\nin vec3 in_Position;\nin vec4 in_Colour;\nin vec2 in_TextureCoord;\n"
                    "uniform mat4 gm_Matrices[5];\nout vec4 v_colour;\nuniform float u_amount;\n"
                    "void main() { gl_Position = gm_Matrices[4] * vec4(in_Position, 1.0);"
                    " v_colour = in_Colour * u_amount; }\n";
    shader.fragment = "#version 330 core\nin vec4 v_colour;\nout vec4 colour;\nuniform sampler2D gm_BaseTexture;\n"
                      "void main() { colour = v_colour; }\n";
    shader.attributes = {"in_Position", "in_Colour", "in_TextureCoord"};
    game.shaders.push_back(shader);

    datapack::Object fuzz = datapack::ObjectWithEvents(
        "oFuzz", {{ev_step, 0, AddCode(game, "zal_Object_oFuzz_Step_0", CallsFromEvent(0))},
                  {ev_draw, 0, AddCode(game, "zal_Object_oFuzz_Draw_0", CallsFromEvent(1))}});
    fuzz.sprite = 0;
    fuzz.persistent = true;
    game.objects.push_back(fuzz);
    datapack::Object other;
    other.name = "oOther";
    other.sprite = 1;
    other.solid = true;
    game.objects.push_back(other);
    datapack::Object child = other;
    child.name = "oChild";
    child.parent = 1;
    child.sprite = 0;
    game.objects.push_back(child);
    datapack::Object body;
    body.name = "oBody";
    body.sprite = 0;
    body.physics.uses_physics = true;
    body.physics.shape = 1;
    body.physics.points = {-4, -4, 4, -4, 4, 4, -4, 4};
    game.objects.push_back(body);

    datapack::Room first;
    first.name = "rmFuzz";
    first.width = first.height = kRoomSize;
    first.speed = 60;
    auto place = [](int32_t object, int32_t id, int32_t x, int32_t y) {
        datapack::RoomInstance instance;
        instance.object = object;
        instance.id = id;
        instance.x = x;
        instance.y = y;
        return instance;
    };
    first.instances = {place(0, kFuzzInstance, 16, 16), place(1, kOtherInstance, 20, 20),
                       place(2, kChildInstance, 40, 40)};
    first.views[0].visible = true;
    first.views[0].width = first.views[0].height = kRoomSize;
    first.views[0].port_width = first.views[0].port_height = kRoomSize;
    first.views[0].object = 1;
    if (legacy) {
        first.backgrounds[0].visible = true;
        first.backgrounds[0].index = 0;
        first.tiles = {datapack::RoomTile{0, 0, 0, 0, 0, 16, 16, 1000, 10000001, 1, 1, 0xFFFFFFFF}};
    } else {
        datapack::RoomLayer instances;
        instances.name = "Instances";
        instances.id = 1;
        instances.instances = {kFuzzInstance, kOtherInstance, kChildInstance};
        datapack::RoomLayer tilemap;
        tilemap.name = "Tiles";
        tilemap.id = 2;
        tilemap.kind = datapack::RoomLayer::kTilemap;
        tilemap.depth = 100;
        tilemap.tileset = 0;
        tilemap.width = tilemap.height = 4;
        tilemap.cells.assign(16, 1);
        datapack::RoomLayer assets;
        assets.name = "Assets";
        assets.id = 3;
        assets.kind = datapack::RoomLayer::kAssets;
        assets.depth = 200;
        assets.tiles = {datapack::RoomLayerTile{0, 0, 0, 0, 0, 8, 8, 1, 1, 0xFFFFFFFF}};
        assets.sprites.push_back(datapack::RoomLayerSprite{});
        assets.sprites.back().name = "graphic_fuzz";
        assets.sprites.back().sprite = 0;
        datapack::RoomLayer back;
        back.name = "Background";
        back.id = 4;
        back.kind = datapack::RoomLayer::kBackground;
        back.depth = 300;
        back.background.sprite = 0;
        back.background.htiled = true;
        first.layers = {instances, tilemap, assets, back};
    }
    datapack::Room second = first;
    second.name = "rmPhysics";
    second.physics = true;
    second.instances = {place(0, kFuzzInstance + 10, 16, 16), place(3, kFuzzInstance + 11, 32, 8)};
    second.tiles.clear();
    if (!legacy) {
        second.layers.resize(1);
        second.layers[0].instances = {kFuzzInstance + 10, kFuzzInstance + 11};
    }
    game.rooms = {first, second};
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
    "rmFuzz",
    "sprFuzz",
    "oFuzz",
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
    "a,b,,c,\"d,e\"",
};

constexpr size_t kTextCount = sizeof kTexts / sizeof kTexts[0];
constexpr int32_t kResultSlots = 8;
constexpr const char* kResultVariable = "fuzz_results";

// ---- The session: the running game and what the input asks for -------------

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
    std::vector<double> ids;         // ids of things made, destroyed and never made
    RValue big_text;                 // 1 MB of text, shared
    std::set<std::string> called;    // names called, for ZR_FUZZ_CALLED
    bool trace = false;              // ZR_FUZZ_TRACE: each call on stderr
    fs::path history;                // ZR_FUZZ_HISTORY: every input the process ran
    int64_t history_count = 0;       // files written to it
    bool replay = false;             // ZR_FUZZ_REPLAY: restarts only at the markers
    // The input being run.
    Input* input = nullptr;
    bool in_calls = false;
    int32_t calls_made = 0;
};

// Never destroyed: at exit the engine's own statics may already be gone.
Session& g_Session = *new Session;

constexpr int32_t kMaxCalls = 64;
constexpr int32_t kMaxFrames = 6;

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

RValue Decode(Input& in, int depth);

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
            // Results may be collector objects: an array the collector does not
            // see must not hold them.
            if (item.Kind() == VALUE_OBJECT) {
                RValue_Free(&item);
                item = Number(0);
            }
            Array_SetValue(&array, &item, row * ARRAY_ROW_STRIDE + i);
            RValue_Free(&item);
        }
    }
    return array;
}

RValue Decode(Input& in, int depth) {
    switch (in.Byte() % 15) {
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
    case 10: {
        RValue v;
        Variable_GetValue_GlobalNamed(kResultVariable, in.Byte() % kResultSlots, &v);
        return v;
    }
    case 11:
        return RValue::Bool(in.Byte() & 1);
    case 12: {
        const int64_t values[] = {INT64_MAX, INT64_MIN, int64_t(1) << 31, -(int64_t(1) << 31), int64_t(1) << 53,
                                  0, -1, int64_t(in.U32())};
        return RValue::Int64(values[in.Byte() % 8]);
    }
    case 13:
        return RValue::Int32(int32_t(in.U32()));
    default: {
        RValue v;
        if (in.Byte() & 1) {
            v.kind = VALUE_NULL;
        } else {
            RValue_SetPtr(&v, nullptr);
        }
        return v;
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

// One call the input asks for, with self and other as the event has them.
void MakeCall(Input& in, CInstance* self, CInstance* other) {
    Session& s = g_Session;
    const size_t pick = in.U16() % s.builtins.size();
    const int32_t id = s.builtins[pick];
    const BuiltinFunctionEntry* row = Code_Function_Row(id);
    const uint8_t slot = in.Byte();
    const uint8_t count_byte = in.Byte();
    int32_t argc = count_byte % 21;
    if ((count_byte & 0x80) != 0 && row->argument_count >= 0) argc = row->argument_count;
    std::vector<RValue> args;
    args.reserve(size_t(argc));
    for (int32_t i = 0; i < argc; ++i)
        Append(args, Decode(in, 0));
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
                    std::fprintf(stderr, "%s\"%.40s\"", i ? ", " : "", RValue_GetRefString(&a) ? RValue_GetRefString(&a) : "");
                else if (a.Kind() == VALUE_REAL)
                    std::fprintf(stderr, "%s%.17g", i ? ", " : "", a.real);
                else
                    std::fprintf(stderr, "%s<kind %u>", i ? ", " : "", a.Kind());
            }
            std::fprintf(stderr, ")\n");
        }
        QbCallBuiltin(self, other, &result, argc, id, pointers.data());
        ReleaseIterator(result);
    }
    for (RValue& a : args)
        RValue_Free(&a);
    if ((slot & 8) == 0 && g_GameRunning) Variable_SetValue_GlobalNamed(kResultVariable, slot % kResultSlots, &result);
    if (s.trace) {
        RValue back;
        const bool ok = Variable_GetValue_GlobalNamed(kResultVariable, slot % kResultSlots, &back);
        std::fprintf(stderr, "  result kind %u stored in %d: read back %d kind %u\n", result.Kind(), slot, ok, back.Kind());
        RValue_Free(&back);
    }
    RValue_Free(&result);
}

// The events' builtin: runs calls until the input hands over to the next
// event. Calls that reach an event of oFuzz again (event_perform, a new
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

void (*g_LayersFamily)() = nullptr;

void AddOwnBuiltin() {
    if (g_LayersFamily != nullptr) g_LayersFamily();
    Function_Add("fuzz_calls", F_FuzzCalls, 1, true);
}

void InstallOwnBuiltin() {
    if (g_BuiltinFamilies.layers != AddOwnBuiltin) g_LayersFamily = g_BuiltinFamilies.layers;
    g_BuiltinFamilies.layers = AddOwnBuiltin;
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
        CInstance* self = Instance_FindById(kFuzzInstance);
        QbCallBuiltin(self, self, &result, int32_t(args.size()), id, pointers.data());
    }
    for (RValue& a : args)
        RValue_Free(&a);
    return result;
}

double CallNumber(const char* name, std::vector<RValue> args) {
    RValue r = Call(name, std::move(args));
    const double d = r.Kind() == VALUE_REAL || r.Kind() == VALUE_INT32 || r.Kind() == VALUE_INT64 ||
                             r.Kind() == VALUE_BOOL
                         ? RValue_GetReal(&r)
                         : -1;
    RValue_Free(&r);
    return d;
}

// Things made at the start, one of each kind kept and one destroyed, so the
// input can name ids that exist, ids that did and ids that never did.
void MakeThings() {
    Session& s = g_Session;
    s.ids = {0,  1,       2,       3,       -1,      -2,      -3,      -4,       99,     1000,
             kFuzzInstance, kOtherInstance, kChildInstance, kFuzzInstance + 50, 100000, 10000001, 2147483647};
    struct Kind {
        const char* create;
        std::vector<double> arguments;
        const char* destroy;
    };
    const Kind kinds[] = {
        {"ds_list_create", {}, "ds_list_destroy"},
        {"ds_map_create", {}, "ds_map_destroy"},
        {"ds_grid_create", {3, 2}, "ds_grid_destroy"},
        {"ds_stack_create", {}, "ds_stack_destroy"},
        {"ds_queue_create", {}, "ds_queue_destroy"},
        {"ds_priority_create", {}, "ds_priority_destroy"},
        {"buffer_create", {16, 1, 1}, "buffer_delete"},
        {"surface_create", {8, 8}, "surface_free"},
        {"sprite_duplicate", {0}, "sprite_delete"},
        {"path_add", {}, "path_delete"},
        {"timeline_add", {}, "timeline_delete"},
        {"vertex_create_buffer", {}, "vertex_delete_buffer"},
        {"audio_emitter_create", {}, "audio_emitter_free"},
        {"audio_create_sync_group", {1}, "audio_destroy_sync_group"},
        {"audio_create_play_queue", {1, 22050, 0}, "audio_free_play_queue"},
        {"part_system_create", {}, "part_system_destroy"},
        {"part_type_create", {}, "part_type_destroy"},
        {"mp_grid_create", {0, 0, 4, 4, 16, 16}, "mp_grid_destroy"},
        {"camera_create", {}, "camera_destroy"},
        {"layer_create", {50}, "layer_destroy"},
        {"font_add_sprite", {0, 65, 0, 0}, "font_delete"},
        {"background_duplicate", {0}, "background_delete"},
        {"d3d_model_create", {}, "d3d_model_destroy"},
        {"audio_play_sound", {0, 1, 0}, "audio_stop_sound"},
        {"file_text_open_write", {}, "file_text_close"},
    };
    for (const Kind& k : kinds) {
        for (int copy = 0; copy < 2; ++copy) {
            std::vector<RValue> args;
            args.reserve(k.arguments.size() + 1);
            for (double a : k.arguments)
                Append(args, Number(a));
            if (std::strcmp(k.create, "file_text_open_write") == 0) Append(args, Text("made.txt"));
            const double id = CallNumber(k.create, std::move(args));
            if (id < 0) continue;
            s.ids.push_back(id);
            if (copy == 1 && k.destroy != nullptr) CallNumber(k.destroy, {Number(id)});
        }
    }
    if (CallNumber("vertex_format_begin", {}) >= -1) {
        Call("vertex_format_add_position", {});
        Call("vertex_format_add_colour", {});
        s.ids.push_back(CallNumber("vertex_format_end", {}));
    }
    // An instance made and destroyed.
    if (CInstance* gone = Command_CreateInstance(1, 8, 8)) {
        s.ids.push_back(gone->id);
        RValue r = Call("instance_destroy", {Number(gone->id)});
        RValue_Free(&r);
    }
}

void EndGame() {
    Session& s = g_Session;
    if (s.harness == nullptr) return;
    s.harness.reset();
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

void StartGame(bool legacy) {
    Session& s = g_Session;
    EndGame();
    s.legacy = legacy;
    RunnerHarness::Settings settings;
    settings.game_file = (s.folder / (legacy ? "legacy.win" : "game.win")).string();
    settings.seed = 1;
    settings.frame_time = 16667;
    settings.after_install = InstallOwnBuiltin;
    s.harness = std::make_unique<RunnerHarness>(settings);
    if (!s.harness->Start() || !g_GameRunning) {
        std::fprintf(stderr, "builtin_fuzz: the game did not start\n");
        std::abort();
    }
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
            const Exclusion* e = ExclusionFor(name);
            std::printf("%s\t%zu\t%s\t%s\n", legacy ? "older" : "layers", i, name, e != nullptr ? e->reason : "called");
            if (e != nullptr) ++left_out;
        }
        std::printf("%s data: %d of %d registered builtins called, %d left out\n", legacy ? "older" : "layered",
                    Code_Function_Count() - left_out, Code_Function_Count(), left_out);
    }
}

// ---- Seeds ------------------------------------------------------------------

// Writes inputs in the format above.
class SeedInput {
  public:
    SeedInput() = default;
    // A call of builtin `id` (its index in the called list) with the given
    // encoded arguments, keeping its result in `slot` (8: none).
    void Call(size_t index, uint8_t slot, const std::vector<std::vector<uint8_t>>& args, bool declared) {
        m_bytes.insert(m_bytes.end(), {0, uint8_t(index), uint8_t(index >> 8), slot,
                                       uint8_t(declared ? 0x80 : args.size())});
        for (const std::vector<uint8_t>& a : args)
            m_bytes.insert(m_bytes.end(), a.begin(), a.end());
    }
    void NextEvent() { m_bytes.push_back(7); }
    void Write(const fs::path& file) const {
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(m_bytes.data()),
                                                    std::streamsize(m_bytes.size()));
    }

  private:
    std::vector<uint8_t> m_bytes;
};

std::vector<uint8_t> IdArgument(size_t k) { return {8, uint8_t(k)}; }
std::vector<uint8_t> SmallArgument(int8_t v) { return {1, uint8_t(v)}; }
std::vector<uint8_t> TextArgument(uint8_t k) { return {4, k}; }
std::vector<uint8_t> ResultArgument(uint8_t slot) { return {10, slot}; }

int32_t ArgumentCountFor(int32_t id) {
    const int32_t declared = Code_Function_Row(id)->argument_count;
    return declared >= 0 ? declared : 3;
}

// For every builtin called, calls with ids of made and destroyed things and
// with texts; for every family with a maker (a name ending in "_create",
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
            for (int variant = 0; variant < 3; ++variant) {
                SeedInput seed;
                std::vector<std::vector<uint8_t>> args;
                for (int32_t a = 0; a < count; ++a) {
                    if (variant == 0) args.push_back(IdArgument(17 + size_t(a) * 5 + i % 3));
                    else if (variant == 1) args.push_back(a == 0 ? TextArgument(uint8_t(18 + i % 10)) : SmallArgument(int8_t(a)));
                    else args.push_back(a % 2 == 0 ? IdArgument(a) : SmallArgument(1));
                }
                seed.Call(i, 0, args, true);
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

// The game is still running when the process exits, and the engine's
// statics that hold its state are gone by then: only the leak check after
// each input counts.
extern "C" const char* __lsan_default_options() {
    return "leak_check_at_exit=0";
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Session& s = g_Session;
    // Dialogs answer at once and sound goes to the manual null device, as in
    // the tests; files stay inside a folder of the fuzzer's own; nothing that
    // slips past the list reaches a real host.
    setenv("ZR_TEST", "1", 1);
    setenv("ALL_PROXY", "http://127.0.0.1:9", 1);
    setenv("all_proxy", "http://127.0.0.1:9", 1);
    s.folder = fs::temp_directory_path() / ("rodoro_builtin_fuzz_" + std::to_string(getpid()));
    fs::create_directories(s.folder / "save");
    setenv("XDG_DATA_HOME", (s.folder / "save").c_str(), 1);
    setenv("HOME", s.folder.c_str(), 1);
    if (const char* every = std::getenv("ZR_FUZZ_RESTART_EVERY")) s.restart_every = std::max(1, std::atoi(every));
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
    std::atexit([] {
        if (std::getenv("ZR_FUZZ_CALLED") != nullptr)
            std::fprintf(stderr, "builtin_fuzz: %zu builtins called\n", g_Session.called.size());
        // The engine's own statics may be gone by now: the run is left as it
        // is, only the folder goes.
        std::error_code ignored;
        fs::remove_all(g_Session.folder, ignored);
        // A finding ends the process without running this: its history stays.
        if (!g_Session.history.empty()) fs::remove_all(g_Session.history, ignored);
    });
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
    if (g_GameRunning) ClearResults();
    return 0;
}
