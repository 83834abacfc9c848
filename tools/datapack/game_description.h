// The game as the data-file tool sees it: every field it writes into a game
// data file, in plain structs. The manifest reader fills it from content/;
// tests fill it directly. Record layouts and versions come from the engine's
// own format header, engine/runner/data/data_format.h.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/runner/data/data_format.h"

namespace datapack {

struct Header {
    int32_t data_version = data_format::kDataVersion;
    int32_t major_version = data_format::kHeaderMajorVersion;
    int32_t minor_version = 0;                  // data version 8 and above
    uint32_t chunk_tag = data_format::kTagGEN8; // GEN7 and GENL share the layout
    uint8_t debug_flag = 0;
    std::optional<std::string> overlay_name;
    std::optional<std::string> config_name;
    std::optional<std::string> game_name;
    std::optional<std::string> display_name;
    int32_t game_id = 0;
    // Highest instance and tile ids placed by the rooms; the tool computes
    // them from the rooms unless set.
    std::optional<int32_t> last_instance_id;
    std::optional<int32_t> last_tile_id;
    std::array<uint32_t, 4> kept_words{};
    int32_t window_width = 640;
    int32_t window_height = 480;
    uint32_t option_flags = 0;
    uint64_t value64 = 0;
    uint64_t feature_flags = 0;
    int32_t steam_app_id = 0;
    float game_speed = 60.0f;
    // Play order of the rooms; empty: every room in index order.
    std::vector<int32_t> room_order;
};

struct Constant {
    std::string name;
    std::string value;
};

struct Options {
    bool older_layout = false; // the flat list of words
    int32_t layout_version = data_format::kOptionsLayoutVersion;
    uint32_t flags = data_format::optn::kShowCursor | data_format::optn::kAltEnterFullScreen;
    uint32_t window_colour = 0;
    int32_t colour_depth = 0;
    int32_t resolution = 0;
    int32_t frequency = 0;
    std::array<int32_t, 3> ignored_words{100, 0, 0};
    bool ignored_switch = false;
    std::optional<std::string> text_reference;
    std::vector<Constant> constants;
};

struct Language {
    std::string name;
    std::string region;
    std::vector<std::string> entries; // one per identifier
};

struct Languages {
    std::vector<std::string> identifiers;
    std::vector<Language> languages;
};

// An instruction of a code entry that refers to a variable or function by
// name: the entry's index and the instruction's word position in its code.
// The operand word follows the instruction.
struct Occurrence {
    int32_t code = 0;
    uint32_t word = 0;
};

struct VariableRef {
    std::string name;
    int32_t kind = kTargetSelf;
    int32_t id = 0;
    std::vector<Occurrence> occurrences;
};

struct FunctionRef {
    std::string name;
    std::vector<Occurrence> occurrences;
};

struct CodeLocals {
    std::string code_name;
    std::vector<std::string> locals;
};

struct CodeEntry {
    std::string name;
    std::vector<uint32_t> words; // bytecode; empty for compiled code
    uint16_t locals = 0;
    uint16_t argument_word = 0;
    // A function compiled inside another entry's code: the index of that
    // earlier entry, whose words this one shares (its own words stay empty),
    // and the byte offset inside them where it starts. -1: its own block.
    int32_t block_of = -1;
    uint32_t block_offset = 0;
};

// A string constant of bytecode: the operand word after instruction `word`
// of code entry `code` becomes the text's index in the string table.
struct CodeString {
    int32_t code = 0;
    uint32_t word = 0;
    std::string text;
};

struct Script {
    std::string name;
    int32_t code = -1;
};

// A texture-page entry: page x, y, width, height, x and y offset, crop
// width and height, frame width and height, texture index.
struct TexturePage {
    std::array<uint16_t, 11> fields{};
};

struct Texture {
    uint32_t flags = 0;
    uint32_t extra = 0; // written in version-2 data only
    std::vector<uint8_t> data;
};

// A picture: width x height pixels of red, green, blue, alpha, rows top
// first.
struct Picture {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

// A bitmap sprite (engine/sprites/sprite/sprite_format.h). Its frames are
// width x height pictures that the tool trims and packs onto texture pages.
// Masks are width x height bytes (non-zero solid): none, one shared by every
// frame, or one per frame; the tool packs them one bit a pixel.
struct Sprite {
    std::string name;
    int32_t width = 1, height = 1;
    int32_t origin_x = 0, origin_y = 0;
    int32_t bbox_mode = 0; // 0 automatic, 1 full image, 2 manual
    int32_t bbox_left = 0, bbox_top = 0, bbox_right = 0, bbox_bottom = 0;
    bool transparent = true, smooth = false, preload = true;
    int32_t collision_kind = 0; // kSpriteCollision* of engine/core/object/sprite_hooks.h
    // The extended form carries the kind and, in version-2 data, the speed.
    bool extended = false;
    float speed = 0;
    int32_t speed_type = 0;
    std::vector<Picture> frames{};
    std::vector<std::vector<uint8_t>> masks{};
    // A skeleton sprite (always written in the extended form) carries its
    // skeleton text (JSON), its atlas text and one picture per atlas page in
    // place of frames and masks.
    bool skeleton = false;
    std::string skeleton_json{}, skeleton_atlas{};
    std::vector<Picture> skeleton_pages{};
    // A frame with no opaque pixel keeps this many columns when trimmed (a
    // font's space: the crop width gives a glyph's advance, so a blank
    // glyph still moves on); every other frame is trimmed to its pixels.
    int32_t blank_width = 0;
    // A vector sprite: its vector data (engine/sprites/sprite/vector_sprite.h,
    // made with VectorBuilder) written as an extended entry of kind 1 after
    // the format word; frames and masks above are then not used. From format
    // 8 the entry lists page entries, one a picture of vector_bitmaps packed
    // whole onto the texture pages (the data's bitmaps and gradients name
    // them by index).
    std::vector<uint8_t> vector_data{};
    int32_t vector_format = 4;
    std::vector<Picture> vector_bitmaps{};
};

// A glyph of a font: its image's rectangle on the font's picture, the
// advance to the next glyph and the distance from the pen to the image.
struct FontGlyph {
    uint16_t code = 0;
    int16_t x = 0, y = 0, width = 0, height = 0;
    int16_t shift = 0, offset = 0;
    std::vector<std::pair<uint16_t, int16_t>> kerning{}; // {other character, amount}
};

// A font (FONT): its glyph images on one picture, packed whole onto a
// texture page; glyphs in ascending code order.
struct Font {
    std::string name;
    std::string display_name;
    float size = 12.0f; // a fraction is written as a float size
    bool bold = false, italic = false;
    int32_t first = 32, last = 127;
    int32_t charset = 0, antialias = 0;
    float x_scale = 1.0f, y_scale = 1.0f;
    int32_t y_offset = 0;
    Picture image;
    std::vector<FontGlyph> glyphs;
};

struct ObjectEvent {
    int32_t type = 0;
    int32_t subtype = 0;
    int32_t code = -1;
};

// An object's physics settings (data version 6 and later): shape 0 circle
// (points: centre x, centre y, radius as x of a second point), 1 box, 2 free
// shape; points in pixels as x, y pairs.
struct ObjectPhysics {
    bool uses_physics = false;
    bool sensor = false;
    int32_t shape = 0;
    float density = 0.5f, restitution = 0.1f;
    int32_t group = 0;
    float linear_damping = 0.1f, angular_damping = 0.1f;
    float friction = 0.2f;
    bool awake = true, kinematic = false;
    std::vector<float> points;
};

struct Object {
    std::string name;
    int32_t sprite = -1;
    bool visible = true;
    bool solid = false;
    int32_t depth = 0;
    bool persistent = false;
    int32_t parent = -1;
    int32_t mask = -1;
    std::vector<ObjectEvent> events;
    ObjectPhysics physics;
};

// An object with every field at its default but its name and events.
inline Object ObjectWithEvents(std::string name, std::vector<ObjectEvent> events) {
    Object object;
    object.name = std::move(name);
    object.events = std::move(events);
    return object;
}

// A timeline: moments in ascending time, each running a code entry.
struct TimelineMoment {
    int32_t time = 0;
    int32_t code = -1;
};

struct Timeline {
    std::string name;
    std::vector<TimelineMoment> moments;
};

// A path: control points (x, y, speed percentage). An absent path leaves its
// slot empty (offset 0 in the table).
struct PathControlPoint {
    float x = 0, y = 0, speed = 100;
};

struct Path {
    bool present = true;
    std::string name;
    int32_t kind = 0; // 1 smooth, else straight
    bool closed = true;
    int32_t precision = 4;
    std::vector<PathControlPoint> points;
};

// Extension packages (EXTN). An absent package or file leaves its slot's
// offset 0; an absent function too (the engine then never binds it).
struct ExtensionFunction {
    bool present = true;
    std::optional<std::string> name;
    int32_t id = 0;
    int32_t kind = 12;
    int32_t result_type = 2; // 1 text, else a number
    std::optional<std::string> external_name;
    std::vector<int32_t> argument_types; // 1 text, else a number
    // Written in place of the number of types when set.
    std::optional<int32_t> argument_count;
};

struct ExtensionFile {
    bool present = true;
    std::optional<std::string> file_name;
    std::optional<std::string> final_function;
    std::optional<std::string> init_function;
    int32_t kind = 1;
    std::vector<ExtensionFunction> functions;
};

struct ExtensionPackage {
    bool present = true;
    std::optional<std::string> folder_name;
    std::optional<std::string> second_text;
    std::optional<std::string> third_text;
    std::vector<ExtensionFile> files;
};

struct RoomInstance {
    int32_t x = 0;
    int32_t y = 0;
    int32_t object = -1;
    int32_t id = 0;
    int32_t creation_code = -1;
    int32_t pre_create_code = -1;
    float scale_x = 1.0f;
    float scale_y = 1.0f;
    float image_speed = 1.0f;
    int32_t image_index = 0;
    uint32_t colour = 0xFFFFFFFF;
    float angle = 0.0f;
};

struct RoomView {
    bool visible = false;
    int32_t x = 0, y = 0, width = 640, height = 480;
    int32_t port_x = 0, port_y = 0, port_width = 640, port_height = 480;
    int32_t border_x = 32, border_y = 32;
    int32_t speed_x = -1, speed_y = -1;
    int32_t object = -1;
};

// A legacy background slot of a room.
struct RoomBackground {
    bool visible = false;
    bool foreground = false;
    int32_t index = -1; // background resource, -1 none
    int32_t x = 0, y = 0;
    bool tile_h = true, tile_v = true;
    int32_t speed_x = 0, speed_y = 0;
    bool stretch = false;
};

// A tile placed in a room.
struct RoomTile {
    int32_t x = 0, y = 0;
    int32_t background = -1;
    int32_t left = 0, top = 0, width = 0, height = 0;
    int32_t depth = 0;
    int32_t id = 0;
    float scale_x = 1.0f, scale_y = 1.0f;
    uint32_t colour = 0xFFFFFFFF; // blend in the low 24 bits, alpha in the top byte
};

// A layer of a room (version-2 data; layer_format.h). The kind's own
// fields are read for its kind only.
struct RoomLayerBackground {
    bool visible = true;
    bool foreground = false;
    int32_t sprite = -1;
    bool htiled = false, vtiled = false, stretch = false;
    uint32_t colour = 0xFFFFFFFF; // blend in the low 24 bits, alpha in the top byte
    float image_index = 0, image_speed = 1;
    int32_t speed_type = 0;
};

struct RoomLayerTile {
    int32_t x = 0, y = 0;
    int32_t sprite = -1;
    int32_t left = 0, top = 0, width = 0, height = 0;
    float scale_x = 1.0f, scale_y = 1.0f;
    uint32_t colour = 0xFFFFFFFF;
};

struct RoomLayerSprite {
    std::optional<std::string> name;
    int32_t sprite = -1;
    int32_t x = 0, y = 0;
    float scale_x = 1.0f, scale_y = 1.0f;
    uint32_t colour = 0xFFFFFFFF;
    float image_speed = 1.0f;
    int32_t speed_type = 0;
    float image_index = 0;
    float rotation = 0;
};

struct RoomLayer {
    enum Kind : int32_t { kBackground = 1, kInstances = 2, kAssets = 3, kTilemap = 4 };
    std::optional<std::string> name;
    int32_t id = 0;
    int32_t kind = kInstances;
    int32_t depth = 0;
    float x_offset = 0, y_offset = 0, hspeed = 0, vspeed = 0;
    bool visible = true;
    RoomLayerBackground background;
    std::vector<int32_t> instances; // ids of the room's placed instances
    std::vector<RoomLayerTile> tiles;
    std::vector<RoomLayerSprite> sprites;
    int32_t tileset = -1; // tilemap: a background, its size in cells and its words
    int32_t width = 0, height = 0;
    std::vector<uint32_t> cells;
};

struct Room {
    std::string name;
    std::optional<std::string> caption;
    int32_t width = 640;
    int32_t height = 480;
    int32_t speed = 30;
    bool persistent = false;
    uint32_t colour = 0xC0C0C0;
    bool show_colour = true;
    int32_t creation_code = -1;
    uint16_t flags = 0;
    std::array<RoomBackground, data_format::room::kSlotCount> backgrounds{};
    std::array<RoomView, data_format::room::kSlotCount> views{};
    std::vector<RoomInstance> instances;
    std::vector<RoomTile> tiles;
    bool physics = false;
    float gravity_x = 0.0f, gravity_y = 10.0f;
    float pixels_to_metres = 0.1f;
    std::vector<RoomLayer> layers; // written in version-2 data
};

// A tile set: the background's image holds `columns` tiles a row, each
// tile_width x tile_height with border_x / border_y pixels around it. The
// frame table gives, per tile index and animation frame, the image tile to
// show (frames_per_tile words a tile; empty: tile i shows image tile i).
struct Tileset {
    int32_t tile_width = 16, tile_height = 16;
    int32_t border_x = 0, border_y = 0;
    int32_t columns = 1;
    int32_t frames_per_tile = 1;
    int32_t tile_count = 0;
    int64_t frame_length = 0; // microseconds per animation frame
    std::vector<uint32_t> frames;
};

// A background (BGND): one picture packed untrimmed onto a texture page;
// with a tile set in version-2 data.
struct Background {
    std::string name;
    Picture image;
    bool transparent = false, smooth = false, preload = false;
    std::optional<Tileset> tileset;
};

// A sound of the newer sound system: its SOND entry, and the file image its
// audio entry holds (a whole WAV or Ogg Vorbis file; none for a sound played
// from a file beside the game). Sounds of group g > 0 get their audio entry
// in the group's file "audiogroup<g>.dat" instead of the game data.
struct Sound {
    std::string name;
    int32_t kind = 102; // 100 streamed Ogg, 101 Ogg decoded while playing, 102 WAV, 103 Ogg decoded at load
    std::string type = ".wav";
    std::string file;
    float volume = 1.0f;
    float pan = 0.0f;
    int32_t group = 0;
    std::vector<uint8_t> data;
    bool preload = false; // the legacy sound list's word in place of the group
    // A streamed sound's file (kind 100), written beside the data file under
    // `file` by the data-file command; the data file itself does not hold it.
    std::vector<uint8_t> stream_file;
};

// Where the content tool read each part of the game, and what the content
// lint needs beyond the data file's fields (empty for a description built
// in code).
struct SourcePlace {
    std::string file;
    int line = 0;
    std::string Text() const { return file + ":" + std::to_string(line); }
};

struct ContentSources {
    std::vector<SourcePlace> sprites, sounds, objects, rooms, backgrounds;
    std::vector<std::vector<SourcePlace>> room_instances; // per room, per placed instance
    std::vector<double> sound_seconds;                    // per sound
    std::vector<bool> sound_placeholder;                  // per sound: stands in for music to come
    std::vector<int32_t> font_first;                      // per sprite: first character, -1 not a font
};

// A shader: GLSL 330 vertex and fragment sources. A stage given only as
// `error` text stands for a stage that did not build (the entry then holds
// that text in place of both sources). Attribute i is bound to input
// location i.
struct Shader {
    std::string name;
    uint32_t type = 0; // 1: 4 x 4 matrix uniforms are stored transposed
    std::string vertex;
    std::string fragment;
    std::optional<std::string> vertex_error;
    std::optional<std::string> fragment_error;
    std::vector<std::string> attributes;
};

// A value a placed instance's creation code gives (a room file's as=
// instances): the code row it belongs to, the name, and the value: a text
// (quotes taken off, escapes resolved; a dialogue script's lines joined by
// "\r\n"), or a number or form as written (8, ystart+8, -hper/4).
struct InstanceAssignment {
    int32_t code = -1;
    std::string name;
    std::string value;
    bool text = false;
};

struct GameDescription {
    Header header;
    Options options;
    Languages languages;
    std::vector<ExtensionPackage> extensions;
    int32_t global_variable_count = 0;
    int32_t instance_variable_count = 0;
    int32_t local_variable_count = 0;
    std::vector<VariableRef> variables;
    std::vector<FunctionRef> functions;
    std::vector<CodeLocals> code_locals;
    std::vector<CodeEntry> code;
    std::vector<CodeString> code_strings;
    std::vector<Script> scripts;
    std::vector<Sprite> sprites;
    std::vector<Font> fonts;
    std::vector<Background> backgrounds;
    // Sounds by name only (write_name_lists.cpp).
    std::vector<std::string> sound_names;
    // Sounds with their audio (write_sounds.cpp), and the audio groups' names.
    std::vector<Sound> sounds;
    std::vector<std::string> audio_groups;
    std::vector<int32_t> global_init_code;
    std::vector<int32_t> game_end_code;
    std::vector<Shader> shaders;
    // Pages and textures given as they are; the tool appends the pages it
    // packs from the sprites' frames.
    std::vector<TexturePage> texture_pages;
    std::vector<Texture> textures;
    std::vector<Timeline> timelines;
    std::vector<Path> paths;
    std::vector<Object> objects;
    std::vector<Room> rooms;

    // Names the compiled game's link record carries beside the code rows.
    std::vector<std::string> link_variables;         // the game's own, slot order
    std::vector<std::string> link_builtin_variables; // builtin variables it reaches
    std::vector<std::string> link_builtins;          // builtin functions it calls

    // In code-row order, each row's values in written order; the compiled
    // game runs them with one routine (the link header lists them).
    std::vector<InstanceAssignment> instance_assignments;

    ContentSources sources;
};

} // namespace datapack
