/*
 * Builds the game that builtins are called in, together with the helpers for running such calls.
 * The game holds resources of many kinds, and its oCaller object calls one given function from
 * both its Step and its Draw event, passing a number that tells the two apart. That function
 * reaches the runner through a hook chained behind the last builtin family, with its details held
 * in one file-level record, so it has to be set before the families are registered. Lookup tables
 * name the builtins to leave out, and a dialog answerer picks a button without a user.
 */
#include "tests/support/builtin_sweep.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "engine/runner/base/event_numbering.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/data/data_format.h"
#include "tests/sprites/support/skeleton_fixture.h"
#include "tools/datapack/bytecode_entries.h"
#include "tools/datapack/synth/synth.h"
#include "tools/datapack/vector_builder.h"

namespace builtin_sweep {

namespace {

// Calls with effects outside the test process, each with its reason. The flag makes a row match by
// prefix, so "external_" covers every name that begins with it.
const LeftOut kLeftOut[] = {
    {"execute_program", false, "starts a process"},
    {"execute_shell", false, "starts a process (the desktop's opener)"},
    {"url_open", true, "starts the desktop's opener (a browser)"},
    {"action_webpage", false, "starts the desktop's opener (a browser)"},
    {"external_", true, "loads a native library and calls any function in it"},
    {"network_send_broadcast", false, "sends to every machine of the local network"},
};

// The hole excludes both quarter lines: at size 8 it spans 3 to 5 in x and y, nine clear pixels.
// They keep their colour and lose only alpha.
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

// Bytecode text that pushes the phase, converts it to the value type a call takes, calls with one
// argument and drops the result, leaving the stack balanced. Phase 0 is used for Step and 1 for
// Draw.
std::string CallerEvent(const std::string& caller, int phase) {
    return "push.e " + std::to_string(phase) + "\nconv.i.v\ncall.i " + caller + " 1\npopz.v\n";
}

// An L of two shapes (ids 1 and 2) with a mask, 8 x 8.
datapack::Sprite VectorSprite() {
    datapack::VectorBuilder b;
    b.AddShape(1, {{{0, 0}, {1, 0}, {1, 8}, {0, 8}}}, {datapack::VectorFill{0xFF0000FFu}});
    b.AddShape(2, {{{1, 7}, {8, 7}, {8, 8}, {1, 8}}}, {datapack::VectorFill{0xFF00FF00u}});
    b.AddFrame({datapack::VectorPlaced{0, 1}, datapack::VectorPlaced{1, 2}});
    b.SetBounds(0, 8, 0, 8);
    datapack::Sprite s{"sprVector", 8, 8};
    s.collision_kind = 1;
    s.vector_data = b.Build();
    return s;
}

// A closed smooth path of many points round a circle.
datapack::Path ManyPointPath() {
    datapack::Path path;
    path.name = "pthMany";
    path.kind = 1;
    for (int32_t i = 0; i < kManyPathPoints; ++i) {
        // The angle stops one step short of a full turn, so the first point is not repeated.
        // Radius 28 about (32, 32) keeps both coordinates between 4 and 60, and the third number
        // cycles from 50 to 149.
        const double a = 2 * 3.14159265358979 * i / kManyPathPoints;
        path.points.push_back(
            {float(32 + 28 * std::cos(a)), float(32 + 28 * std::sin(a)), float(50 + i % 100)});
    }
    return path;
}

// The run's own builtin, registered after the last family.
struct OwnBuiltin {
    const char* name = nullptr;
    BuiltinFunction function = nullptr;
    int32_t argument_count = 0;
    // The hook found in place before this one, called first so that its builtins still get
    // registered.
    void (*last_family)() = nullptr;
};
// The hook is a plain function without arguments, so what it registers must be kept here. There is
// room for one builtin: a later AddBuiltinAtStart replaces the earlier one.
OwnBuiltin g_Own;

void AddLastFamilyAndOwn() {
    if (g_Own.last_family != nullptr) g_Own.last_family();
    Function_Add(g_Own.name, g_Own.function, g_Own.argument_count, true);
}

} // namespace

// "Ignore" must match exactly; otherwise the first button is taken, or 0 when there are none.
int AnswerIgnoreOrFirst(const std::string&, const std::vector<platform::DialogButton>& buttons) {
    for (const platform::DialogButton& b : buttons)
        if (b.text == "Ignore") return b.id;
    return buttons.empty() ? 0 : buttons.front().id;
}

// Only installs the hook; the builtin is added when the runner calls it. The name is kept as a
// pointer, so its text must live until then.
void AddBuiltinAtStart(const char* name, BuiltinFunction function, int32_t argument_count) {
    g_Own.name = name;
    g_Own.function = function;
    g_Own.argument_count = argument_count;
    // On a second call the hook is already installed; saving it as its own predecessor would make
    // it call itself without end.
    if (g_BuiltinFamilies.layers != AddLastFamilyAndOwn) g_Own.last_family = g_BuiltinFamilies.layers;
    g_BuiltinFamilies.layers = AddLastFamilyAndOwn;
}

// The first matching row wins, and the result points into the caller's table. A name shorter than
// a prefix does not match, since substr returns only what is there.
const LeftOut* FindLeftOut(const LeftOut* rows, size_t count, std::string_view name) {
    for (size_t i = 0; i < count; ++i) {
        const LeftOut& e = rows[i];
        if (e.prefix ? name.substr(0, std::strlen(e.name)) == e.name : name == e.name) return &e;
    }
    return nullptr;
}

const LeftOut* LeftOutFor(std::string_view name) {
    return FindLeftOut(kLeftOut, std::size(kLeftOut), name);
}

// The entry is appended before its source is attached, because attaching goes by index. Source
// that does not assemble aborts the run with its message; otherwise the index is what scripts,
// timelines and events use to refer to the code.
int32_t AddCode(datapack::GameDescription& game, const std::string& name, const std::string& source) {
    game.code.push_back(datapack::CodeEntry{name, {}, 0, 0});
    const int32_t index = int32_t(game.code.size()) - 1;
    std::string error;
    if (!datapack::Bytecode_Attach(game, index, source, &error)) {
        std::fprintf(stderr, "builtin sweep: %s: %s\n", name.c_str(), error.c_str());
        std::abort();
    }
    return index;
}

// Resources refer to each other by position, so the order of the push_back calls matters: sprites
// 0 to 3 are sprPlain, sprHollow, sprSkeleton and sprVector, and objects 0 to 3 are oCaller,
// oOther, oChild and oBody. The legacy form gives rooms backgrounds and tiles, the other form
// gives them layers.
datapack::GameDescription Game(bool legacy, const std::string& caller) {
    datapack::GameDescription game;
    game.header.game_name = "builtin_sweep";
    game.header.display_name = "Builtin sweep";
    game.header.config_name = "Default";
    game.header.option_flags |= 0x8000; // the collector and the script runtime
    game.header.window_width = game.header.window_height = kRoomSize;
    if (legacy)
        game.header.major_version = 1;
    else
        game.options.flags |= data_format::optn::kNewAudio;

    datapack::Sprite sprite;
    sprite.name = "sprPlain";
    sprite.width = sprite.height = 8;
    sprite.origin_x = sprite.origin_y = 4;
    sprite.frames = {Square(8, 255, 0, 0, false), Square(8, 0, 255, 0, true)};
    game.sprites.push_back(sprite);
    // Starts as a copy, so size and origin stay those of sprPlain; collision settings and frames
    // are replaced.
    datapack::Sprite hollow = sprite;
    hollow.name = "sprHollow";
    hollow.collision_kind = 1;
    hollow.bbox_mode = 2;
    hollow.bbox_right = hollow.bbox_bottom = 7;
    hollow.frames = {Square(8, 0, 0, 255, true)};
    game.sprites.push_back(hollow);
    game.sprites.push_back(skeleton_test::Sprite("sprSkeleton"));
    game.sprites.push_back(VectorSprite());

    datapack::Background background;
    background.name = "bgTiles";
    background.image = Square(32, 200, 200, 0, false);
    datapack::Tileset tiles;
    tiles.columns = 2;
    tiles.tile_count = 4;
    background.tileset = tiles;
    game.backgrounds.push_back(background);

    datapack::Font font;
    font.name = "fntAB";
    font.display_name = "AB";
    font.first = 'A';
    font.last = 'B';
    font.image = Square(16, 255, 255, 255, false);
    // The two glyphs split the 16 x 16 image into halves 8 wide: A from x = 0, B from x = 8.
    font.glyphs = {{'A', 0, 0, 8, 16, 8, 0, {{'B', -1}}}, {'B', 8, 0, 8, 16, 8, 0, {}}};
    game.fonts.push_back(font);

    std::vector<float> samples(2205);
    // A sine at half amplitude, with a period of about 63 samples, so roughly 35 waves in all.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = float(std::sin(double(i) * 0.1) * 0.5);
    game.audio_groups = {"audiogroup_default"};
    game.sounds = {{"sndTone", 102, ".wav", "tone.wav", 1.0f, 0.0f, 0, datapack::Synth_EncodeWav(samples)}};

    datapack::Path path;
    path.name = "pthThree";
    path.kind = 1;
    path.points = {{0, 0, 100}, {32, 0, 50}, {32, 32, 100}};
    game.paths = {path, ManyPointPath()};

    // Returns its first argument, so a builtin that runs this script has a result that can be
    // recognised.
    const int32_t echo = AddCode(game, "zal_Script_scr_echo", "push.v arg.0\nret.v\n");
    game.scripts.push_back({"scr_echo", echo});
    // One harmless piece of code, a push and a pop, serves both moments of the timeline, 0 and 2.
    const int32_t nothing = AddCode(game, "zal_Timeline_tlTwo_0", "push.i 1\npopz.i\n");
    game.timelines.push_back({"tlTwo", {{0, nothing}, {2, nothing}}});

    // OpenGL starts uniforms at 0, so the output colour is all zero until something sets u_amount.
    datapack::Shader shader;
    shader.name = "shTint";
    shader.vertex = "#version 330 core\nin vec3 in_Position;\nin vec4 in_Colour;\nin vec2 in_TextureCoord;\n"
                    "uniform mat4 gm_Matrices[5];\nout vec4 v_colour;\nuniform float u_amount;\n"
                    "void main() { gl_Position = gm_Matrices[4] * vec4(in_Position, 1.0);"
                    " v_colour = in_Colour * u_amount; }\n";
    shader.fragment =
        "#version 330 core\nin vec4 v_colour;\nout vec4 colour;\nuniform sampler2D gm_BaseTexture;\n"
        "void main() { colour = v_colour; }\n";
    shader.attributes = {"in_Position", "in_Colour", "in_TextureCoord"};
    game.shaders.push_back(shader);

    // Braced lists are evaluated left to right, so the Step code is always added before the Draw
    // code.
    datapack::Object calling = datapack::ObjectWithEvents(
        "oCaller", {{ev_step, 0, AddCode(game, "zal_Object_oCaller_Step_0", CallerEvent(caller, 0))},
                    {ev_draw, 0, AddCode(game, "zal_Object_oCaller_Draw_0", CallerEvent(caller, 1))}});
    calling.sprite = 0;
    // A persistent instance outlives a room change, so the calls go on if a builtin switches
    // rooms.
    calling.persistent = true;
    game.objects.push_back(calling);
    datapack::Object other;
    other.name = "oOther";
    other.sprite = 1;
    other.solid = true;
    game.objects.push_back(other);
    // Copied from oOther, so it is solid as well; parent 1 is oOther's index.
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
    // Four x, y corners of an 8 x 8 box centred on the origin, the same size as sprPlain.
    body.physics.points = {-4, -4, 4, -4, 4, 4, -4, 4};
    game.objects.push_back(body);

    datapack::Room first;
    first.name = "rmFirst";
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
    // With 8 x 8 sprites and origin 4, the caller covers 12 to 19 and oOther 16 to 23 on both
    // axes, so their boxes overlap; the child at 40 stands clear.
    first.instances = {place(0, kCallerInstance, 16, 16), place(1, kOtherInstance, 20, 20),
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
        // The layer lists instances by id, so these must be the ids placed in the room above.
        instances.instances = {kCallerInstance, kOtherInstance, kChildInstance};
        datapack::RoomLayer tilemap;
        tilemap.name = "Tiles";
        tilemap.id = 2;
        tilemap.kind = datapack::RoomLayer::kTilemap;
        tilemap.depth = 100;
        tilemap.tileset = 0;
        tilemap.width = tilemap.height = 4;
        // One entry for each of the 4 x 4 cells, all holding 1.
        tilemap.cells.assign(16, 1);
        datapack::RoomLayer assets;
        assets.name = "Assets";
        assets.id = 3;
        assets.kind = datapack::RoomLayer::kAssets;
        assets.depth = 200;
        assets.tiles = {datapack::RoomLayerTile{0, 0, 0, 0, 0, 8, 8, 1, 1, 0xFFFFFFFF}};
        assets.sprites.push_back(datapack::RoomLayerSprite{});
        assets.sprites.back().name = "graphic_plain";
        assets.sprites.back().sprite = 0;
        datapack::RoomLayer back;
        back.name = "Background";
        back.id = 4;
        back.kind = datapack::RoomLayer::kBackground;
        back.depth = 300;
        back.background.sprite = 0;
        back.background.htiled = true;
        // The instance layer has to come first, because the second room keeps only layer 0.
        first.layers = {instances, tilemap, assets, back};
    }
    // The copy carries over size, speed and views. Its instances get ids offset by 10 and 11, so
    // no id appears in both rooms.
    datapack::Room second = first;
    second.name = "rmPhysics";
    second.physics = true;
    second.instances = {place(0, kCallerInstance + 10, 16, 16), place(3, kCallerInstance + 11, 32, 8)};
    second.tiles.clear();
    if (!legacy) {
        second.layers.resize(1);
        // The copied layer still names the first room's instances, so its list is replaced with
        // the ids placed here.
        second.layers[0].instances = {kCallerInstance + 10, kCallerInstance + 11};
    }
    game.rooms = {first, second};
    return game;
}

} // namespace builtin_sweep
