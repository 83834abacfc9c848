/*
 * Turns the text of a manifest into a GameDescription. Run cuts the text into lines and words and
 * hands each non-blank line to Statement, or to BlockLine while a block is open. Assets and
 * settings go straight into the description, while scripts, objects and rooms wait in pending
 * lists, because an object or room may name an object that is declared further down. After the
 * last line, Resolve turns the waiting names into indices, numbers instances and tiles, and lays
 * out the code rows. The first failure stops the work and leaves one message with file and line,
 * and the description may then be partly filled.
 */
#include "tools/datapack/manifest.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "tools/datapack/font_statement.h"
#include "tools/datapack/layer_lines.h"
#include "tools/datapack/room_file.h"
#include "tools/datapack/sprite_file.h"
#include "tools/datapack/synth/sound_file.h"
#include "tools/datapack/tileset_file.h"

namespace datapack {

namespace gen8 = data_format::gen8;
namespace optn = data_format::optn;

// Joins the parts into one row name: object "oWall" with event "Step_0" gives
// "zal_Object_oWall_Step_0". A collision event has to pass through EventRowName first.
std::string CodeRow_ObjectEvent(const std::string& object, const std::string& event) {
    return "zal_Object_" + object + "_" + event;
}
std::string CodeRow_Script(const std::string& script) {
    return "zal_Script_" + script;
}
std::string CodeRow_RoomCreation(const std::string& room) {
    return "zal_Room_" + room + "_Create";
}
// The index is not the instance's place in the room: Resolve counts only the instances that carry
// code, from 0 in each room.
std::string CodeRow_InstanceCreation(const std::string& room, int index) {
    return "zal_RoomCC_" + room + "_" + std::to_string(index) + "_Create";
}
// Takes the same index as the Create row of the same instance, so an instance with both kinds of
// code has one number in both names.
std::string CodeRow_InstancePreCreation(const std::string& room, int index) {
    return "zal_RoomCC_" + room + "_" + std::to_string(index) + "_PreCreate";
}

namespace {

// Ids run on from room to room in Resolve, so no two instances of a game share one.
constexpr int32_t kFirstInstanceId = 100001;

// Binary mode keeps the bytes as they are on disk, and Split deals with any "\r". An empty file
// still counts as read and gives an empty string; when the file can't be opened, *out is left
// alone.
bool ReadWholeFile(const std::string& path, std::string* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::stringstream text;
    text << in.rdbuf();
    *out = text.str();
    return true;
}
// Tiles are numbered from their own start. The gap leaves 9,900,000 instance ids before the two
// ranges would meet.
constexpr int32_t kFirstTileId = 10000001;

// One word allowed on a "flags" or "features" line and the bit it sets. The bit is 64 wide so that
// one table type serves both 32-bit and 64-bit fields.
struct Flag {
    const char* name;
    uint64_t bit;
};

constexpr Flag kHeaderFlags[] = {
    {"fullscreen", gen8::kFlagFullScreen},        {"wait_vblank", gen8::kFlagWaitVerticalBlank},
    {"keep_aspect", gen8::kFlagKeepAspect},       {"show_cursor", gen8::kFlagShowCursor},
    {"resizable", gen8::kFlagResizable},          {"no_external_calls", gen8::kFlagNoExternalCalls},
    {"roaming_save", gen8::kFlagRoamingSaveArea}, {"borderless", gen8::kFlagBorderless},
    {"collector", gen8::kFlagCollector},          {"splash", gen8::kFlagSplash},
};

constexpr Flag kFeatureFlags[] = {
    {"standard_pads", gen8::kFeatureStandardPads},
};

constexpr Flag kOptionFlags[] = {
    {"fullscreen", optn::kFullScreen},
    {"new_audio", optn::kNewAudio},
    {"show_cursor", optn::kShowCursor},
    {"change_display_mode", optn::kChangeDisplayMode},
    {"alt_enter_full_screen", optn::kAltEnterFullScreen},
    {"freeze_inactive", optn::kFreezeInactive},
    {"abort_on_error", optn::kAbortOnError},
    {"spatial_index", optn::kSpatialIndex},
    {"spatial_index_boxes", optn::kSpatialIndexBoxes},
    {"sandbox_off", optn::kSandboxOff},
};

// Event kinds by name; the number after "_" is the subtype.
constexpr const char* kEventKinds[] = {"Create",     "Destroy", "Alarm",   "Step",    "Collision",
                                       "Keyboard",   "Mouse",   "Other",   "Draw",    "KeyPress",
                                       "KeyRelease", "Trigger", "CleanUp", "Gesture", "PreCreate"};

// 32 hexadecimal digits in groups of 8, 4, 4, 4 and 12 joined by "_".
bool IsCollisionIdentifier(const std::string& text) {
    // The groups add up to 32 digits; with the four "_" between them, an accepted text is exactly
    // 36 characters long.
    constexpr size_t kGroups[] = {8, 4, 4, 4, 12};
    size_t at = 0;
    for (size_t g = 0; g < std::size(kGroups); ++g) {
        // From the second group on, one "_" must come first. The length test stands before
        // text[at++], so nothing past the end is read.
        if (g > 0 && (at >= text.size() || text[at++] != '_')) return false;
        for (size_t k = 0; k < kGroups[g]; ++k, ++at) {
            // isxdigit is undefined for negative values other than EOF, which a plain char above
            // 127 can be, hence the cast.
            if (at >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[at]))) return false;
        }
    }
    // Refuses anything left over after the last group.
    return at == text.size();
}

// The event part of an object event's code-row name: the event as written,
// except that a collision carrying an identifier is named by it
// ("Collision_oWall=<id>" gives "Collision_<id>").
std::string EventRowName(const std::string& event) {
    // Resolve runs EventKey before this, and EventKey accepts "=" only in a collision, so the
    // fixed "Collision_" prefix fits each name that gets here with one.
    const size_t equals = event.find('=');
    if (equals == std::string::npos) return event;
    return "Collision_" + event.substr(equals + 1);
}

// One line of text cut up by Split. words[0] is the keyword, and the values start at words[1].
struct Line {
    int number = 0;
    std::vector<std::string> words;
};

// The name stays as written until Resolve, since a collision may name an object that is declared
// later.
struct PendingEvent {
    int line = 0;
    std::string name; // "Step_0", "Collision_oWall", "Collision_oWall=<identifier>"
};

// The position in m_objects becomes the object's index. The parent is kept as a name, and an empty
// one means no parent.
struct PendingObject {
    int line = 0;
    Object object;
    std::string parent;
    std::vector<PendingEvent> events;
};

struct PendingInstance {
    int line = 0;
    std::string object;
    RoomInstance instance;
    bool creation_code = false;
    bool pre_create_code = false;
    // Kept per instance because m_source changes while a room file is read, and Resolve reports
    // errors long after it has been set back.
    std::string file;                            // where it was written
    std::vector<RoomCodeAssignment> assignments; // a room file's instance with code
    std::string layer;                           // "layer=NAME"; empty: the room's first instances layer
};

struct PendingRoom {
    int line = 0;
    // For a room read from a room file this is still the manifest, where the "room" statement
    // stands; only its instances point into the room file.
    std::string file; // where it was written
    Room room;
    bool creation_code = false;
    std::vector<PendingInstance> instances;
    RoomLayerLines layers;
};

struct PendingScript {
    std::string name;
    bool global_init = false;
    bool game_end = false;
};

// Holds the state of one pass over one manifest. It keeps plain pointers to the caller's
// description and error text, so both must outlive it.
class Parser {
  public:
    Parser(const std::string& source, const std::string& folder, GameDescription* game, std::string* error)
        : m_source(source), m_folder(folder), m_game(game), m_error(error) {}

    bool Run(std::string_view text);

  private:
    // Returns false in every case, so a caller can report and give up in one return statement.
    bool Fail(int line, const std::string& message) { return FailIn(m_source, line, message); }
    // A failure at a line of another file (a room file).
    bool FailIn(const std::string& file, int line, const std::string& message) {
        // Only the first message is kept, so a later failure can't cover the cause. This needs the
        // error text to be empty at the start, which Manifest_Parse sees to.
        if (m_error->empty()) *m_error = file + ":" + std::to_string(line) + ": " + message;
        return false;
    }
    bool Split(std::string_view text, int number, Line* line);
    bool Statement(const Line& line);
    bool BlockLine(const Line& line);
    bool GameLine(const Line& line);
    bool OptionsLine(const Line& line);
    bool ObjectLine(const Line& line);
    bool RoomLine(const Line& line);
    bool Resolve();
    bool SpriteStatement(const Line& line);
    bool SoundStatement(const Line& line);
    bool RoomFileStatement(const Line& line);
    // Returns false without a message, unlike its neighbours: RoomLine still has other readings to
    // try for the word and reports the error itself.
    bool InstanceOption(const std::string& word, RoomInstance* instance);
    bool FileStatement(const Line& line, const char* kind, bool named_before, std::string* text);
    bool MatchesStatement(const Line& line, const char* kind, const std::string& name, int32_t index,
                          size_t position);
    SourcePlace Place(int line) const { return SourcePlace{m_source, line}; }
    bool ShaderStatement(const Line& line);
    bool ReadText(const Line& line, const std::string& name, std::string* out);
    bool FontStatement(const Line& line);
    bool TilesetStatement(const Line& line);

    bool Count(const Line& line, size_t at_least, size_t at_most);
    bool Int(const Line& line, size_t index, int32_t* out);
    bool UInt(const Line& line, size_t index, uint32_t* out);
    bool Real(const Line& line, size_t index, float* out);
    bool Bool(const Line& line, size_t index, bool* out);
    bool Flags(const Line& line, const Flag* table, size_t table_size, uint32_t* out);
    bool Flags(const Line& line, const Flag* table, size_t table_size, uint64_t* out);
    bool EventKey(const PendingEvent& event, const std::map<std::string, int32_t>& objects, ObjectEvent* out);

    // The file name put in front of error messages. RoomFileStatement swaps it while a room file's
    // lines are read.
    std::string m_source;
    // Put in front of file names as it is, so it must be empty or end with "/".
    std::string m_folder;
    GameDescription* m_game;
    std::string* m_error;
    // Also the parser's state: while it holds a name, Run sends lines to BlockLine instead of
    // Statement.
    std::string m_block; // "" outside a block
    // The line that opened the block, so that a missing "end" is reported there and not at the end
    // of the text.
    int m_blockLine = 0;
    std::vector<std::string> m_roomOrder;
    int m_roomOrderLine = 0;
    // The order of these three lists is the order of declaration, and it sets both the indices and
    // the order of the code rows.
    std::vector<PendingScript> m_scripts;
    std::vector<PendingObject> m_objects;
    std::vector<PendingRoom> m_rooms;
};

// Cuts a line at blanks, tabs and "\r", which makes files with "\r\n" line ends work too. "#"
// outside quotes ends the line, even in the middle of a word: a#b gives the word a. A quote opens
// quoted text only at the start of a word; inside a bare word it is an ordinary character, so a
// word with a blank in it must be quoted as a whole, as in "layer=My Layer".
bool Parser::Split(std::string_view text, int number, Line* line) {
    line->number = number;
    line->words.clear();
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
        } else if (c == '#') {
            break;
        } else if (c == '"') {
            std::string word;
            ++i;
            for (;;) {
                // Run passes in one line at a time, so quoted text can't go on over a line break.
                if (i >= text.size()) return Fail(number, "text in quotes has no closing quote");
                if (text[i] == '"') break;
                // A backslash takes the next character as it is: \" gives a quote and \n gives the
                // letter n, not a line break. A backslash at the very end has nothing to take and
                // is kept; the missing closing quote is then reported.
                if (text[i] == '\\' && i + 1 < text.size()) ++i;
                word.push_back(text[i++]);
            }
            ++i;
            // Two quotes with nothing between them give an empty word, which counts as a value.
            line->words.push_back(std::move(word));
        } else {
            const size_t start = i;
            while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\r' && text[i] != '#')
                ++i;
            line->words.emplace_back(text.substr(start, i - start));
        }
    }
    return true;
}

// Checks the number of values after the keyword. The line must have at least one word, or the
// subtraction would wrap round. Callers run this before they read values by index, because Int,
// UInt, Real and Bool don't check the index.
bool Parser::Count(const Line& line, size_t at_least, size_t at_most) {
    const size_t n = line.words.size() - 1;
    if (n < at_least || n > at_most) {
        std::string expected = at_least == at_most
                                   ? std::to_string(at_least)
                                   : std::to_string(at_least) + " to " + std::to_string(at_most);
        return Fail(line.number,
                    "\"" + line.words[0] + "\" takes " + expected + " values, not " + std::to_string(n));
    }
    return true;
}

// Reads a decimal number in the signed range, or a hexadecimal one that fills all 32 bits:
// 0xFFFFFFFF gives -1, while 4294967295 is refused.
bool Parser::Int(const Line& line, size_t index, int32_t* out) {
    const std::string& word = line.words[index];
    const bool hex = word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
    char* end = nullptr;
    errno = 0;
    // The base is passed outright, so a leading zero doesn't mean octal: 010 is ten.
    const long long value = std::strtoll(word.c_str(), &end, hex ? 16 : 10);
    // An empty word needs its own test, since strtoll stops at once on the ending zero and would
    // look successful. The test on *end refuses trailing text such as 12px.
    if (word.empty() || *end != '\0' || errno != 0 || value < INT32_MIN || value > UINT32_MAX ||
        (!hex && value > INT32_MAX)) {
        return Fail(line.number, "\"" + word + "\" is not a 32-bit whole number");
    }
    *out = int32_t(uint32_t(value));
    return true;
}

// Goes through Int and so takes the same words: values above 2147483647 must be written in
// hexadecimal, and -1 gives 0xFFFFFFFF.
bool Parser::UInt(const Line& line, size_t index, uint32_t* out) {
    int32_t value = 0;
    if (!Int(line, index, &value)) return false;
    *out = uint32_t(value);
    return true;
}

bool Parser::Real(const Line& line, size_t index, float* out) {
    const std::string& word = line.words[index];
    char* end = nullptr;
    const float value = std::strtof(word.c_str(), &end);
    // strtof accepts "inf" and "nan" and turns a number that is too large into infinity; isfinite
    // refuses all of these.
    if (word.empty() || *end != '\0' || !std::isfinite(value)) {
        return Fail(line.number, "\"" + word + "\" is not a number");
    }
    *out = value;
    return true;
}

bool Parser::Bool(const Line& line, size_t index, bool* out) {
    const std::string& word = line.words[index];
    if (word != "0" && word != "1") return Fail(line.number, "\"" + word + "\" is not 0 or 1");
    *out = word == "1";
    return true;
}

// Collects the flags in 64 bits and keeps the low 32, so a table used with this form must not hold
// higher bits. On failure *out is unchanged.
bool Parser::Flags(const Line& line, const Flag* table, size_t table_size, uint32_t* out) {
    uint64_t bits = 0;
    if (!Flags(line, table, table_size, &bits)) return false;
    *out = uint32_t(bits);
    return true;
}

// Starts from zero, so a second "flags" line replaces the first one instead of adding to it, and a
// line without any words clears the flags. Naming a flag twice does no harm.
bool Parser::Flags(const Line& line, const Flag* table, size_t table_size, uint64_t* out) {
    *out = 0;
    for (size_t i = 1; i < line.words.size(); ++i) {
        bool found = false;
        for (size_t k = 0; k < table_size; ++k) {
            if (line.words[i] == table[k].name) {
                *out |= table[k].bit;
                found = true;
            }
        }
        if (!found) return Fail(line.number, "unknown flag \"" + line.words[i] + "\"");
    }
    return true;
}

bool Parser::Run(std::string_view text) {
    int number = 0;
    size_t start = 0;
    // "<=" also lets through the piece after the last line break, which may be empty. For "a\n"
    // the loop sees "a", then an empty line, and stops when start is 3.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        Line line;
        if (!Split(text.substr(start, end - start), ++number, &line)) return false;
        // Lines that are blank or hold only a comment end here, which is why Statement and
        // BlockLine can read words[0] without a test.
        if (!line.words.empty() && !(m_block.empty() ? Statement(line) : BlockLine(line))) return false;
        start = end + 1;
    }
    if (!m_block.empty()) return Fail(m_blockLine, "block \"" + m_block + "\" has no \"end\"");
    return Resolve();
}

// Handles a line outside any block. One-line statements return from their own branch; only "game",
// "options", "object" and the block form of "room" reach the end, where the block is opened.
bool Parser::Statement(const Line& line) {
    const std::string& key = line.words[0];
    const size_t n = line.words.size() - 1;
    if (key == "game" || key == "options") {
        if (!Count(line, 0, 0)) return false;
    } else if (key == "room" && line.words.size() == 4) {
        // Three values after "room" mean the one-line form. It has to be caught before the next
        // branch, which takes exactly one value.
        return RoomFileStatement(line);
    } else if (key == "object" || key == "room") {
        if (!Count(line, 1, 1)) return false;
        // Names must be unique because Resolve maps each name to one index; with a double, the
        // later entry would hide the earlier one.
        for (const auto& o : m_objects) {
            if (key == "object" && o.object.name == line.words[1])
                return Fail(line.number, "object named twice");
        }
        // Rooms read from room files are in this list too, so the check covers both ways of
        // writing a room.
        for (const auto& r : m_rooms) {
            if (key == "room" && r.room.name == line.words[1]) return Fail(line.number, "room named twice");
        }
        if (key == "object") {
            m_objects.push_back(PendingObject{line.number, Object{}, {}, {}});
            m_objects.back().object.name = line.words[1];
        } else {
            m_rooms.emplace_back();
            m_rooms.back().line = line.number;
            m_rooms.back().file = m_source;
            m_rooms.back().room.name = line.words[1];
        }
    } else if (key == "script") {
        if (!Count(line, 1, 3)) return false;
        PendingScript script{line.words[1]};
        for (size_t i = 2; i < line.words.size(); ++i) {
            if (line.words[i] == "global_init") {
                script.global_init = true;
            } else if (line.words[i] == "game_end") {
                script.game_end = true;
            } else {
                return Fail(line.number, "unknown script flag \"" + line.words[i] + "\"");
            }
        }
        m_scripts.push_back(script);
        return true;
    } else if (key == "font") {
        return FontStatement(line);
    } else if (key == "sprite") {
        return SpriteStatement(line);
    } else if (key == "sound") {
        return SoundStatement(line);
    } else if (key == "shader") {
        return ShaderStatement(line);
    } else if (key == "tileset") {
        return TilesetStatement(line);
    } else if (key == "variable" || key == "builtin_variable" || key == "builtin") {
        if (n == 0) return Fail(line.number, "\"" + key + "\" lists no names");
        // The lists grow over several lines. For "variable" the order matters, as Resolve uses the
        // position in the list as the slot.
        auto& list = key == "variable"           ? m_game->link_variables
                     : key == "builtin_variable" ? m_game->link_builtin_variables
                                                 : m_game->link_builtins;
        list.insert(list.end(), line.words.begin() + 1, line.words.end());
        return true;
    } else {
        return Fail(line.number, "unknown statement \"" + key + "\"");
    }
    // The keyword itself is the block's name, and BlockLine picks the reader by it.
    m_block = key;
    m_blockLine = line.number;
    return true;
}

// KIND NAME file PATH: the form of the asset statements; reads the file.
bool Parser::FileStatement(const Line& line, const char* kind, bool named_before, std::string* text) {
    // The count comes first, since the lines below read words[2] and words[3].
    if (!Count(line, 3, 3)) return false;
    if (line.words[2] != "file")
        return Fail(line.number, std::string("a ") + kind + " is given as \"" + kind + " NAME file PATH\"");
    if (named_before) return Fail(line.number, std::string(kind) + " named twice");
    return ReadText(line, line.words[3], text);
}

// The file's own name and (when it gives one) index must match the
// statement's name and the asset's position.
bool Parser::MatchesStatement(const Line& line, const char* kind, const std::string& name, int32_t index,
                              size_t position) {
    // The position is the size of the asset's list before the new entry goes in, so it is the
    // index the asset is about to get.
    if (name != line.words[1])
        return Fail(line.number, line.words[3] + " holds " + kind + " \"" + name + "\"");
    // A negative index means that the file gives none. For the second sprite the position is 1, so
    // a file that says index 0 is refused.
    if (index >= 0 && index != int32_t(position))
        return Fail(line.number, line.words[3] + " says index " + std::to_string(index) + ", but it is " +
                                     kind + " " + std::to_string(position));
    return true;
}

// sprite NAME file PATH: a sprite drawn in a sprite file.
bool Parser::SpriteStatement(const Line& line) {
    const bool twice = std::any_of(m_game->sprites.begin(), m_game->sprites.end(),
                                   [&](const Sprite& s) { return s.name == line.words[1]; });
    std::string text, error;
    if (!FileStatement(line, "sprite", twice, &text)) return false;
    SpriteFile file;
    if (!SpriteFile_Parse(text, line.words[3], &file, &error)) return Fail(line.number, error);
    if (!MatchesStatement(line, "sprite", file.sprite.name, file.index, m_game->sprites.size())) return false;
    // The lists in sources run parallel to the sprites: entry i of each belongs to sprite i. All
    // are extended together, after the last check that can fail.
    m_game->sprites.push_back(std::move(file.sprite));
    m_game->sources.sprites.push_back(Place(line.number));
    m_game->sources.font_first.push_back(file.font_first);
    return true;
}

// sound NAME file PATH: an effect (.sfx) or music (.mus) rendered by the
// synthesizer.
bool Parser::SoundStatement(const Line& line) {
    const bool twice = std::any_of(m_game->sounds.begin(), m_game->sounds.end(),
                                   [&](const Sound& s) { return s.name == line.words[1]; });
    std::string text, error;
    if (!FileStatement(line, "sound", twice, &text)) return false;
    SoundFile file;
    if (!SoundFile_Load(text, line.words[3], &file, &error)) return Fail(line.number, error);
    if (!MatchesStatement(line, "sound", file.sound.name, file.index, m_game->sounds.size())) return false;
    // As with sprites, the sound and its entries in sources are added in one go, so that their
    // indices stay in step.
    m_game->sounds.push_back(std::move(file.sound));
    m_game->sources.sounds.push_back(Place(line.number));
    m_game->sources.sound_seconds.push_back(file.seconds);
    m_game->sources.sound_placeholder.push_back(file.placeholder);
    return true;
}

// Reads a file named relative to the manifest's folder.
bool Parser::ReadText(const Line& line, const std::string& name, std::string* out) {
    // Fail returns false, so the whole expression is true only when the file has been read.
    return ReadWholeFile(m_folder + name, out) || Fail(line.number, "cannot read " + name);
}

// shader NAME VERTEX_FILE FRAGMENT_FILE [ATTRIBUTE...]: GLSL sources; the
// attributes are bound to input locations 0, 1, ... in order.
bool Parser::ShaderStatement(const Line& line) {
    if (line.words.size() < 4)
        return Fail(line.number, "a shader is given as \"shader NAME VERTEX FRAGMENT [ATTRIBUTE...]\"");
    for (const Shader& s : m_game->shaders)
        if (s.name == line.words[1]) return Fail(line.number, "shader named twice");
    Shader shader;
    shader.name = line.words[1];
    // The shader joins the list only after both reads have worked, so a failed one doesn't take up
    // an index.
    if (!ReadText(line, line.words[2], &shader.vertex) || !ReadText(line, line.words[3], &shader.fragment))
        return false;
    // With no words after the two files the attribute list is simply empty.
    shader.attributes.assign(line.words.begin() + 4, line.words.end());
    m_game->shaders.push_back(std::move(shader));
    return true;
}

// room NAME file PATH: a room file, read as the room block it stands for.
// Its lines' errors name the room file.
bool Parser::RoomFileStatement(const Line& line) {
    const bool twice = std::any_of(m_rooms.begin(), m_rooms.end(),
                                   [&](const PendingRoom& r) { return r.room.name == line.words[1]; });
    std::string text, error;
    if (!FileStatement(line, "room", twice, &text)) return false;
    RoomFile file;
    if (!RoomFile_Parse(text, line.words[3], &file, &error)) return Fail(line.number, error);
    // This must run before the new room is added, while m_rooms.size() is still the index the room
    // will get.
    if (!MatchesStatement(line, "room", file.name, file.index, m_rooms.size())) return false;
    // RoomLine writes to m_rooms.back(), so the room has to be in the list before the first of its
    // lines is read.
    m_rooms.emplace_back();
    m_rooms.back().line = line.number;
    m_rooms.back().file = m_source;
    m_rooms.back().room.name = file.name;
    // While m_source holds the room file's name, Fail reports that file and each instance records
    // it as its origin. The old name is put back below.
    const std::string manifest = m_source;
    m_source = line.words[3];
    m_block = "room";
    // Walks through code_instances in step with the instances that carry creation code. If the
    // first and third of three instances do, they take entries 0 and 1.
    size_t next_code = 0;
    bool ok = true;
    for (const RoomFileLine& statement : file.statements) {
        ok = RoomLine(Line{statement.line, statement.words});
        // Leaves the loop instead of the method, so that m_block and m_source are set back after a
        // failure too.
        if (!ok) break;
        PendingRoom& room = m_rooms.back();
        // RoomLine may have been given any kind of line. These tests make sure that this statement
        // added the last instance and that it has creation code before an entry is used up.
        if (statement.words[0] == "instance" && !room.instances.empty() &&
            room.instances.back().creation_code && room.instances.back().line == statement.line &&
            next_code < file.code_instances.size())
            room.instances.back().assignments = file.code_instances[next_code++].assignments;
    }
    // Without this, Run would take the manifest's next line as part of the room and later ask for
    // an "end".
    m_block.clear();
    m_source = manifest;
    return ok;
}

// Placed-instance options: frame=N, speed=S, xs=N, ys=N.
bool Parser::InstanceOption(const std::string& word, RoomInstance* instance) {
    const size_t eq = word.find('=');
    if (eq == std::string::npos) return false;
    const std::string key = word.substr(0, eq);
    char* end = nullptr;
    const double value = std::strtod(word.c_str() + eq + 1, &end);
    // Refuses "xs=" with nothing after it, trailing text as in "xs=2x", and infinite or undefined
    // numbers.
    if (eq + 1 == word.size() || *end != '\0' || !std::isfinite(value)) return false;
    // A frame must be a whole number from 0 to 999999, which also keeps the cast in range. One
    // that fails, such as "frame=1.5", matches no other key and ends in the last branch.
    if (key == "frame" && value == std::floor(value) && value >= 0 && value < 1e6)
        instance->image_index = int32_t(value);
    else if (key == "speed")
        instance->image_speed = float(value);
    else if (key == "xs")
        instance->scale_x = float(value);
    else if (key == "ys")
        instance->scale_y = float(value);
    else
        return false;
    return true;
}

bool Parser::FontStatement(const Line& line) {
    // The words haven't been checked at this point, as FontStatement_Parse does that below, so the
    // name is read only if there is one.
    for (const Font& f : m_game->fonts)
        if (line.words.size() > 1 && f.name == line.words[1]) return Fail(line.number, "font named twice");
    Font font;
    std::string error;
    if (!FontStatement_Parse(line.words, m_folder, &font, &error)) return Fail(line.number, error);
    m_game->fonts.push_back(std::move(font));
    return true;
}

// tileset NAME file PATH: the tile-set file at PATH, a background of its
// own; its name and (when it gives one) index must match this statement.
bool Parser::TilesetStatement(const Line& line) {
    // This runs before FileStatement counts the words, hence the test that a name is there.
    const bool twice =
        std::any_of(m_game->backgrounds.begin(), m_game->backgrounds.end(),
                    [&](const Background& b) { return line.words.size() > 1 && b.name == line.words[1]; });
    std::string text, error;
    if (!FileStatement(line, "tileset", twice, &text)) return false;
    TilesetFile file;
    if (!TilesetFile_Parse(text, line.words[3], &file, &error)) return Fail(line.number, error);
    if (!MatchesStatement(line, "tileset", file.background.name, file.index, m_game->backgrounds.size()))
        return false;
    m_game->backgrounds.push_back(std::move(file.background));
    m_game->sources.backgrounds.push_back(Place(line.number));
    return true;
}

bool Parser::BlockLine(const Line& line) {
    // Tested before the choice of block, so "end" closes any of them and can't be a setting in
    // one.
    if (line.words[0] == "end") {
        if (!Count(line, 0, 0)) return false;
        m_block.clear();
        return true;
    }
    if (m_block == "game") return GameLine(line);
    if (m_block == "options") return OptionsLine(line);
    if (m_block == "object") return ObjectLine(line);
    // Statement opens only four kinds of block, so what remains here is a room.
    return RoomLine(line);
}

// Writes settings into the header as they come; when one is given twice, the later line wins.
bool Parser::GameLine(const Line& line) {
    Header& h = m_game->header;
    const std::string& key = line.words[0];
    if (key == "name" || key == "display_name" || key == "config") {
        if (!Count(line, 1, 1)) return false;
        (key == "name"           ? h.game_name
         : key == "display_name" ? h.display_name
                                 : h.config_name) = line.words[1];
        return true;
    }
    // The order in these chains matters: Count makes sure the value exists before Int or Real
    // reads it.
    if (key == "id") return Count(line, 1, 1) && Int(line, 1, &h.game_id);
    if (key == "window")
        return Count(line, 2, 2) && Int(line, 1, &h.window_width) && Int(line, 2, &h.window_height);
    if (key == "speed") return Count(line, 1, 1) && Real(line, 1, &h.game_speed);
    if (key == "steam_app") return Count(line, 1, 1) && Int(line, 1, &h.steam_app_id);
    if (key == "flags") return Flags(line, kHeaderFlags, std::size(kHeaderFlags), &h.option_flags);
    if (key == "features") return Flags(line, kFeatureFlags, std::size(kFeatureFlags), &h.feature_flags);
    if (key == "room_order") {
        // Names are kept because the rooms may be declared further down; Resolve looks them up. A
        // second "room_order" line replaces the first.
        m_roomOrder.assign(line.words.begin() + 1, line.words.end());
        m_roomOrderLine = line.number;
        return true;
    }
    return Fail(line.number, "unknown game setting \"" + key + "\"");
}

bool Parser::OptionsLine(const Line& line) {
    Options& o = m_game->options;
    const std::string& key = line.words[0];
    if (key == "flags") return Flags(line, kOptionFlags, std::size(kOptionFlags), &o.flags);
    if (key == "window_colour") return Count(line, 1, 1) && UInt(line, 1, &o.window_colour);
    if (key == "constant") {
        if (!Count(line, 2, 2)) return false;
        // The name and value are passed on as the words stood in the manifest, in the order given.
        o.constants.push_back(Constant{line.words[1], line.words[2]});
        return true;
    }
    return Fail(line.number, "unknown option \"" + key + "\"");
}

// Fills the object that Statement added last. Sprite and mask are given by index, whereas the
// parent is given by name and looked up in Resolve.
bool Parser::ObjectLine(const Line& line) {
    PendingObject& p = m_objects.back();
    Object& o = p.object;
    const std::string& key = line.words[0];
    if (key == "sprite") return Count(line, 1, 1) && Int(line, 1, &o.sprite);
    if (key == "visible") return Count(line, 1, 1) && Bool(line, 1, &o.visible);
    if (key == "solid") return Count(line, 1, 1) && Bool(line, 1, &o.solid);
    if (key == "persistent") return Count(line, 1, 1) && Bool(line, 1, &o.persistent);
    if (key == "depth") return Count(line, 1, 1) && Int(line, 1, &o.depth);
    if (key == "mask") return Count(line, 1, 1) && Int(line, 1, &o.mask);
    if (key == "parent") {
        if (!Count(line, 1, 1)) return false;
        p.parent = line.words[1];
        return true;
    }
    if (key == "event") {
        if (line.words.size() < 2) return Fail(line.number, "\"event\" lists no events");
        // A line may list several events, and further "event" lines add to them. Each event keeps
        // its own line number for later errors.
        for (size_t i = 1; i < line.words.size(); ++i) {
            // Events are compared as text over all the object's lines so far, including the words
            // before this one on the same line.
            for (const PendingEvent& e : p.events) {
                if (e.name == line.words[i])
                    return Fail(line.number, "event \"" + e.name + "\" listed twice");
            }
            p.events.push_back(PendingEvent{line.number, line.words[i]});
        }
        return true;
    }
    return Fail(line.number, "unknown object setting \"" + key + "\"");
}

// Fills the last room in m_rooms, either for a "room" block or for the statements of a room file.
bool Parser::RoomLine(const Line& line) {
    PendingRoom& p = m_rooms.back();
    Room& r = p.room;
    const std::string& key = line.words[0];
    bool layer_line = false;
    std::string error;
    // The layer reader sees each line first. If it takes the line, layer_line is set and none of
    // the settings below are tried.
    if (!p.layers.Line(line.words, &layer_line, &error)) return Fail(line.number, error);
    if (layer_line) return true;
    if (key == "size") return Count(line, 2, 2) && Int(line, 1, &r.width) && Int(line, 2, &r.height);
    if (key == "speed") return Count(line, 1, 1) && Int(line, 1, &r.speed);
    if (key == "colour") return Count(line, 1, 1) && UInt(line, 1, &r.colour);
    if (key == "persistent") return Count(line, 1, 1) && Bool(line, 1, &r.persistent);
    if (key == "caption") {
        if (!Count(line, 1, 1)) return false;
        r.caption = line.words[1];
        return true;
    }
    if (key == "creation_code") {
        // Only notes the wish; Resolve adds the code row, because its number depends on all rows
        // before it.
        p.creation_code = true;
        return Count(line, 0, 0);
    }
    if (key == "show_colour") return Count(line, 1, 1) && Bool(line, 1, &r.show_colour);
    if (key == "view") {
        // view [N] X Y WIDTH HEIGHT PORT_X PORT_Y PORT_WIDTH PORT_HEIGHT: view N
        // (0 when not given), visible, and the room draws through its views.
        if (!Count(line, 8, 9)) return false;
        int32_t n = 0;
        // Ten words mean that the view's number is given. In "view 2 0 0 320 240 0 0 640 480", N
        // is 2 and X is word 2; without the number, X is word 1 and the view is 0.
        const size_t at = line.words.size() == 10 ? 2 : 1;
        if (at == 2 && !Int(line, 1, &n)) return false;
        // Must come before the array access below, since n is taken straight from the text.
        if (n < 0 || n >= data_format::room::kSlotCount) return Fail(line.number, "a room has views 0 to 7");
        RoomView& v = r.views[size_t(n)];
        if (!Int(line, at, &v.x) || !Int(line, at + 1, &v.y) || !Int(line, at + 2, &v.width) ||
            !Int(line, at + 3, &v.height) || !Int(line, at + 4, &v.port_x) || !Int(line, at + 5, &v.port_y) ||
            !Int(line, at + 6, &v.port_width) || !Int(line, at + 7, &v.port_height)) {
            return false;
        }
        v.visible = true;
        // The flag belongs to the whole room and is only added to, so one view line is enough to
        // set it.
        r.flags |= data_format::room::kFlagViewsEnabled;
        return true;
    }
    if (key == "background") {
        // background SLOT INDEX X Y [visible] [foreground] [stretch] [no_tile_h]
        // [no_tile_v] [speed=HS,VS]
        if (!Count(line, 4, 10)) return false;
        int32_t slot = 0;
        if (!Int(line, 1, &slot)) return false;
        if (slot < 0 || slot >= data_format::room::kSlotCount)
            return Fail(line.number, "a room has background slots 0 to 7");
        RoomBackground& b = r.backgrounds[size_t(slot)];
        if (!Int(line, 2, &b.index) || !Int(line, 3, &b.x) || !Int(line, 4, &b.y)) return false;
        // The flags may come in any order. "speed=HS,VS" is read inside its condition, where
        // sscanf stores both numbers, which is why that branch is empty.
        for (size_t i = 5; i < line.words.size(); ++i) {
            const std::string& word = line.words[i];
            if (word == "visible") {
                b.visible = true;
            } else if (word == "foreground") {
                b.foreground = true;
            } else if (word == "stretch") {
                b.stretch = true;
            } else if (word == "no_tile_h") {
                // This word and no_tile_v can only turn tiling off; without them the defaults of
                // RoomBackground stand.
                b.tile_h = false;
            } else if (word == "no_tile_v") {
                b.tile_v = false;
            } else if (word.rfind("speed=", 0) == 0 &&
                       std::sscanf(word.c_str() + 6, "%d,%d", &b.speed_x, &b.speed_y) == 2) {
            } else {
                // A speed without both numbers lands here too: for "speed=4" sscanf returns 1, not
                // 2.
                return Fail(line.number, "unknown background flag \"" + word + "\"");
            }
        }
        return true;
    }
    if (key == "instance") {
        // instance OBJECT X Y [creation_code] [pre_create_code] [frame=N] [speed=S] [xs=N] [ys=N]
        // [layer=NAME]
        if (!Count(line, 3, 11)) return false;
        // m_source is the room file's name while one is being read, so the instance remembers
        // where it was really written.
        PendingInstance n{line.number, line.words[1], RoomInstance{}, false, false, m_source, {}, {}};
        if (!Int(line, 2, &n.instance.x) || !Int(line, 3, &n.instance.y)) return false;
        // The options may come in any order. InstanceOption stores the value while it is tested,
        // so its branch is empty; it refuses "layer=Walls", which then reaches the layer branch.
        for (size_t i = 4; i < line.words.size(); ++i) {
            if (line.words[i] == "creation_code") {
                n.creation_code = true;
            } else if (line.words[i] == "pre_create_code") {
                n.pre_create_code = true;
            } else if (InstanceOption(line.words[i], &n.instance)) {
            } else if (line.words[i].rfind("layer=", 0) == 0 && line.words[i].size() > 6) {
                // Skips the six characters of "layer=". A bare "layer=" has no name and is
                // reported as unknown.
                n.layer = line.words[i].substr(6);
            } else {
                return Fail(line.number, "unknown instance flag \"" + line.words[i] + "\"");
            }
        }
        p.instances.push_back(n);
        return true;
    }
    if (key == "tile") {
        // tile BACKGROUND LEFT TOP WIDTH HEIGHT X Y DEPTH [XSCALE YSCALE [COLOUR]]
        if (!Count(line, 8, 11) || line.words.size() == 10) {
            // Ten words are nine values, which means one scale without the other. That number lies
            // within Count's limits, so it needs its own message; in the other case Count has
            // already reported.
            return line.words.size() == 10 ? Fail(line.number, "a tile's scales come as a pair") : false;
        }
        RoomTile t;
        if (!Int(line, 1, &t.background) || !Int(line, 2, &t.left) || !Int(line, 3, &t.top) ||
            !Int(line, 4, &t.width) || !Int(line, 5, &t.height) || !Int(line, 6, &t.x) ||
            !Int(line, 7, &t.y) || !Int(line, 8, &t.depth)) {
            return false;
        }
        // Eleven words bring the two scales and twelve also the colour. What isn't given keeps the
        // defaults of RoomTile.
        if (line.words.size() >= 11 && (!Real(line, 9, &t.scale_x) || !Real(line, 10, &t.scale_y)))
            return false;
        if (line.words.size() == 12 && !UInt(line, 11, &t.colour)) return false;
        // The tile's id is still missing here; Resolve hands out ids once all rooms are known.
        r.tiles.push_back(t);
        return true;
    }
    if (key == "physics") {
        // physics GRAVITY_X GRAVITY_Y PIXELS_TO_METRES
        r.physics = true;
        return Count(line, 3, 3) && Real(line, 1, &r.gravity_x) && Real(line, 2, &r.gravity_y) &&
               Real(line, 3, &r.pixels_to_metres);
    }
    return Fail(line.number, "unknown room setting \"" + key + "\"");
}

// Splits an event name into type and subtype. "Alarm_3" gives kind "Alarm", at position 2 of
// kEventKinds, and number "3", so type 2 and subtype 3.
bool Parser::EventKey(const PendingEvent& event, const std::map<std::string, int32_t>& objects,
                      ObjectEvent* out) {
    // Cuts at the first "_" only, so object names may contain more of them: "Collision_o_wall" has
    // the partner "o_wall".
    const size_t cut = event.name.find('_');
    const std::string kind = event.name.substr(0, cut);
    const std::string number = cut == std::string::npos ? std::string() : event.name.substr(cut + 1);
    for (int32_t type = 0; type < int32_t(std::size(kEventKinds)); ++type) {
        // The position in kEventKinds is the type stored in the description, so the order of that
        // table must not change.
        if (kind != kEventKinds[type]) continue;
        out->type = type;
        if (type == 4) { // Collision_<object>, or Collision_<object>=<identifier>
            const size_t equals = number.find('=');
            // Without "=", equals is npos and substr gives the whole text as the object's name.
            const std::string partner = number.substr(0, equals);
            auto found = objects.find(partner);
            if (found == objects.end())
                return Fail(event.line, "collision with unknown object \"" + partner + "\"");
            if (equals != std::string::npos && !IsCollisionIdentifier(number.substr(equals + 1)))
                return Fail(event.line, "\"" + number.substr(equals + 1) +
                                            "\" is not a collision identifier (32 hexadecimal digits in "
                                            "groups of 8, 4, 4, 4 and 12 joined by \"_\")");
            // For a collision the subtype is the partner's object index. The identifier is checked
            // but not stored here; it only goes into the row name.
            out->subtype = found->second;
            return true;
        }
        char* end = nullptr;
        const long subtype = std::strtol(number.c_str(), &end, 10);
        // A missing number, trailing text or a value outside 0 to 255 leaves the loop for the
        // general message below.
        if (number.empty() || *end != '\0' || subtype < 0 || subtype > 255) break;
        out->subtype = int32_t(subtype);
        return true;
    }
    return Fail(event.line, "\"" + event.name + "\" is not an event (Kind_number, such as Step_0)");
}

// Runs once, after the whole text has been read. The name maps are filled before anything is
// looked up, so an object may name a parent, and a collision a partner, declared after it.
bool Parser::Resolve() {
    GameDescription& g = *m_game;
    std::map<std::string, int32_t> objects, rooms;
    for (size_t i = 0; i < m_objects.size(); ++i)
        objects[m_objects[i].object.name] = int32_t(i);
    for (size_t i = 0; i < m_rooms.size(); ++i)
        rooms[m_rooms[i].room.name] = int32_t(i);

    // Code rows: the scripts, then every object's events, then per room its
    // creation code and its instances' creation codes.
    auto add_code = [&](std::string name) {
        // The returned number is the row's place in g.code, so the order of the calls below sets
        // the numbering of the rows.
        g.code.push_back(CodeEntry{std::move(name), {}, 0, 0});
        return int32_t(g.code.size() - 1);
    };
    for (const PendingScript& s : m_scripts) {
        const int32_t code = add_code(CodeRow_Script(s.name));
        g.scripts.push_back(Script{s.name, code});
        // A script with both flags goes into both lists under the same code row.
        if (s.global_init) g.global_init_code.push_back(code);
        if (s.game_end) g.game_end_code.push_back(code);
    }
    for (PendingObject& p : m_objects) {
        if (!p.parent.empty()) {
            auto found = objects.find(p.parent);
            // Reported at the line that opened the object, since the line of the "parent" setting
            // isn't kept.
            if (found == objects.end()) return Fail(p.line, "parent \"" + p.parent + "\" is not an object");
            p.object.parent = found->second;
        }
        for (const PendingEvent& e : p.events) {
            ObjectEvent event;
            // Has to come before the row is added, so that a bad event name fails and isn't turned
            // into a row name.
            if (!EventKey(e, objects, &event)) return false;
            event.code = add_code(CodeRow_ObjectEvent(p.object.name, EventRowName(e.name)));
            p.object.events.push_back(event);
        }
        // Objects are added in the order of m_objects, which keeps the indices in the map above
        // valid.
        g.objects.push_back(p.object);
        g.sources.objects.push_back(Place(p.line));
    }
    // These three counters stand outside the room loop, so they run on from one room to the next.
    int32_t next_id = kFirstInstanceId;
    int32_t next_tile_id = kFirstTileId;
    int32_t next_layer_id = 1;
    // Sprites and backgrounds are complete by now, so layer lines may name ones declared after the
    // room.
    std::map<std::string, int32_t> sprites, backgrounds;
    for (size_t i = 0; i < g.sprites.size(); ++i)
        sprites[g.sprites[i].name] = int32_t(i);
    for (size_t i = 0; i < g.backgrounds.size(); ++i)
        backgrounds[g.backgrounds[i].name] = int32_t(i);
    for (PendingRoom& p : m_rooms) {
        for (RoomTile& t : p.room.tiles)
            t.id = next_tile_id++;
        if (p.creation_code) p.room.creation_code = add_code(CodeRow_RoomCreation(p.room.name));
        int code_carrying = 0; // numbers the room's instances that carry code, in file order
        g.sources.rooms.push_back(SourcePlace{p.file, p.line});
        // Added even for a room without instances, so that entry i always belongs to room i.
        g.sources.room_instances.emplace_back();
        for (PendingInstance& n : p.instances) {
            auto found = objects.find(n.object);
            if (found == objects.end())
                return FailIn(n.file, n.line, "\"" + n.object + "\" is not an object");
            n.instance.object = found->second;
            // Every instance gets an id in the order written, whether it carries code or not.
            // Moving an instance line therefore changes the ids after it.
            n.instance.id = next_id++;
            if (n.creation_code) {
                n.instance.creation_code = add_code(CodeRow_InstanceCreation(p.room.name, code_carrying));
                // Ties each assignment to the creation-code row just added. The list is empty
                // unless the instance came from a room file.
                for (const RoomCodeAssignment& a : n.assignments)
                    g.instance_assignments.push_back({n.instance.creation_code, a.name, a.value, a.text});
            }
            if (n.pre_create_code)
                n.instance.pre_create_code =
                    add_code(CodeRow_InstancePreCreation(p.room.name, code_carrying));
            // Counted up only after both names are made. With a plain instance, one with creation
            // code and one with both, the rows end in 0_Create, 1_Create and 1_PreCreate.
            if (n.creation_code || n.pre_create_code) ++code_carrying;
            p.room.instances.push_back(n.instance);
            g.sources.room_instances.back().push_back(SourcePlace{n.file, n.line});
            std::string error;
            // Uses the id, so this must follow its assignment above. An empty layer name is passed
            // on as it is.
            if (!p.layers.Place(n.layer, n.instance.id, &error)) return FailIn(n.file, n.line, error);
        }
        std::string error;
        // Comes after all of the room's instances have been placed and before the room is copied
        // into g.rooms, because it still writes to p.room.layers.
        if (!p.layers.Resolve(sprites, backgrounds, &next_layer_id, &p.room.layers, &error))
            return FailIn(p.file, p.line, "room \"" + p.room.name + "\": " + error);
        g.rooms.push_back(p.room);
    }
    for (const std::string& name : m_roomOrder) {
        auto found = rooms.find(name);
        if (found == rooms.end())
            return Fail(m_roomOrderLine, "\"" + name + "\" in the room order is not a room");
        // Stores the room's index. A game without a "room_order" line adds nothing here.
        g.header.room_order.push_back(found->second);
    }

    // The game's own variables, one instance slot each.
    const int32_t count = int32_t(g.link_variables.size());
    g.global_variable_count = g.instance_variable_count = count;
    // The slot is the position in link_variables: "variable hp score" as the first such line gives
    // hp slot 0 and score slot 1.
    for (int32_t slot = 0; slot < count; ++slot) {
        g.variables.push_back(VariableRef{g.link_variables[size_t(slot)], kTargetSelf, slot, {}});
    }
    return true;
}

} // namespace

// Parses a manifest already in memory. The source is used as its name in messages, and the folder
// is put in front of the files it names. The description is added to and not cleared, while object
// and room indices count from 0, so pass in a fresh one.
bool Manifest_Parse(std::string_view text, const std::string& source, GameDescription* game,
                    std::string* error, const std::string& folder) {
    // FailIn writes only into an empty text, so a message left from an earlier call would hide the
    // new one.
    error->clear();
    Parser parser(source, folder, game, error);
    return parser.Run(text);
}

// Reads the manifest and parses it with its own folder as the base for the files it names. If the
// manifest can't be read, the message has no line number.
bool Manifest_LoadFile(const std::string& path, GameDescription* game, std::string* error) {
    std::string text;
    if (!ReadWholeFile(path, &text)) {
        *error = "cannot read " + path;
        return false;
    }
    // "data/game.txt" is split into source "game.txt" and folder "data/", with the slash kept
    // because file names are joined straight on. Without a slash the folder is empty, and files
    // are looked up from the working directory.
    const size_t slash = path.find_last_of('/');
    return Manifest_Parse(text, slash == std::string::npos ? path : path.substr(slash + 1), game, error,
                          slash == std::string::npos ? "" : path.substr(0, slash + 1));
}

} // namespace datapack
