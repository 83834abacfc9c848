// Resource builtins and the font and background lists: registration in both
// modes against the family's list, the lists' slot rules, the sprite,
// background and font builtins over fake libraries, objects, rooms,
// textures, paths, timelines and sounds, and the asset lookup on a data file
// written by the data-file tool.
#include <memory>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/builtins/builtins.h"
#include "engine/core/builtins/constants.h"
#include "engine/core/object/script.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/console.h"
#include "engine/core/system/error_report.h"
#include "engine/core/value/ref_array.h"
#include "engine/core/value/value_array.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/builtins/resource_builtins.h"
#include "engine/runner/data/chunk_dispatch.h"
#include "engine/runner/data/data_format.h"
#include "engine/runner/data/game_data.h"
#include "engine/runner/objects/object.h"
#include "engine/runner/objects/object_event_lists.h"
#include "engine/runner/objects/object_loader.h"
#include "engine/runner/resources/resource_libraries.h"
#include "engine/runner/resources/resource_lists.h"
#include "engine/runner/rooms/room.h"
#include "platform/dialog.h"
#include "tests/core/support/code_image_builder.h"
#include "tests/runner/support/event_test_world.h"
#include "tests/runner/support/game_data_fixture.h"
#include "tests/runner/support/room_test_support.h"

namespace {

// ---- The family's names, with their argument counts ----------------------------------------

// name/argc; "+" marks version-2-only names, "-" names registered only
// outside version-2 mode.
const char* const kFamily = R"(
asset_get_index/1 asset_get_type/1 script_exists/1 script_get_name/1 script_get_text/1 script_execute/-1
object_add/0 object_delete/1 object_event_add/4 object_event_clear/3 object_exists/1 object_name/1
object_get_name/1 object_get_sprite/1 -object_get_depth/1 object_get_mask/1 object_get_parent/1
object_get_solid/1 object_get_visible/1 object_get_persistent/1 object_get_physics/1 object_is_ancestor/2
object_set_sprite/2 -object_set_depth/2 object_set_mask/2 object_set_solid/2 object_set_visible/2
object_set_persistent/2 object_set_collisions/2 object_set_parent/2
room_add/0 room_assign/2 room_duplicate/1 room_exists/1 room_name/1 room_get_name/1 room_set_width/2
room_set_height/2 room_set_persistent/2 room_set_caption/2 room_set_code/2 room_set_background_color/3
room_set_background_colour/3 room_set_background/12 -room_set_view/16 +room_set_viewport/7
+room_get_viewport/2 +room_set_camera/3 +room_get_camera/2 room_set_view_enabled/2 room_instance_add/4
room_instance_clear/1 room_tile_add/9 room_tile_add_ext/12 room_tile_clear/1
+texture_is_ready/1 +texture_prefetch/1 +texture_flush/1 +texturegroup_get_textures/-1
+texturegroup_get_sprites/-1 +texturegroup_get_fonts/-1 +texturegroup_get_tilesets/-1
+texture_debug_messages/1
sprite_exists/1 sprite_name/1 sprite_get_name/1 sprite_get_number/1 sprite_get_width/1 sprite_get_height/1
sprite_get_xoffset/1 sprite_get_yoffset/1 sprite_get_bbox_mode/1 sprite_get_bbox_left/1
sprite_get_bbox_right/1 sprite_get_bbox_top/1 sprite_get_bbox_bottom/1 sprite_get_transparent/1
sprite_get_smooth/1 sprite_get_preload/1 sprite_get_precise/1 +sprite_get_speed/1 +sprite_get_speed_type/1
+sprite_set_speed/3 sprite_get_tpe/2 sprite_set_cache_size/2 sprite_set_cache_size_ext/3 sprite_set_offset/3
sprite_set_bbox_mode/2 sprite_set_bbox/5 sprite_set_precise/2 sprite_collision_mask/9 sprite_add/6
sprite_replace/7 sprite_create_from_screen/8 sprite_create_from_surface/9 sprite_add_from_screen/7
sprite_add_from_surface/8 sprite_assign/2 sprite_merge/2 sprite_duplicate/1 sprite_delete/1
sprite_set_alpha_from_sprite/2 sprite_save/3 sprite_save_strip/2 sprite_prefetch/1 sprite_flush/1
sprite_prefetch_multi/1 sprite_flush_multi/1 sprite_add_sprite/1 sprite_replace_sprite/2
background_exists/1 background_name/1 background_get_name/1 background_get_width/1 background_get_height/1
background_get_transparent/1 background_get_smooth/1 background_get_preload/1 background_add/3
background_replace/4 background_create_color/3 background_create_colour/3 background_create_gradient/5
background_create_from_screen/6 background_create_from_surface/7 background_assign/2
background_duplicate/1 background_delete/1 background_set_alpha_from_background/2 background_save/2
background_prefetch/1 background_flush/1 background_prefetch_multi/1 background_flush_multi/1
background_add_background/1 background_replace_background/2
font_exists/1 font_name/1 font_get_name/1 font_get_fontname/1 font_get_size/1 font_get_bold/1
font_get_italic/1 font_get_first/1 font_get_last/1 font_add/6 font_add_sprite/4 font_add_sprite_ext/4
font_replace_sprite/5 font_replace_sprite_ext/5 font_delete/1 font_add_enable_aa/1 font_add_get_enable_aa/0
font_set_dynamic_texture_size/1 font_get_dynamic_texture_size/0 font_set_cache_size/2
path_exists/1 path_name/1 path_get_name/1 path_add/0 path_delete/1 path_duplicate/1 path_assign/2
path_append/2 path_add_point/4 path_insert_point/5 path_change_point/5 path_delete_point/2
path_clear_points/1 path_reverse/1 path_mirror/1 path_flip/1 path_rotate/2 path_rescale/3 path_shift/3
path_set_kind/2 path_set_closed/2 path_set_precision/2 path_get_kind/1 path_get_precision/1
path_get_number/1 path_get_closed/1 path_get_length/1 path_get_point_x/2 path_get_point_y/2
path_get_point_speed/2 path_get_x/2 path_get_y/2 path_get_speed/2 path_get_time/2
timeline_exists/1 timeline_name/1 timeline_get_name/1 timeline_add/0 timeline_delete/1 timeline_clear/1
timeline_moment_add_script/3 timeline_moment_clear/2 timeline_moment_add/3 timeline_size/1
timeline_max_moment/1
sound_add/3 sound_replace/4 sound_delete/1 audio_delete/1 sound_discard/1 sound_restore/1 sound_exists/1
sound_name/1 sound_get_name/1 sound_get_kind/1 sound_get_preload/1
)";

// One entry of kFamily after parsing. An argc of -1 is kept as it stands and compared with the
// registered count; it belongs to builtins that take a varying number of arguments.
struct FamilyName {
    std::string name;
    int32_t argc;
    char mode; // ' ', '+' or '-'
};

// Splits kFamily at white space, so its line breaks carry no meaning. "+room_get_camera/2" becomes
// {"room_get_camera", 2, '+'}. In "script_execute/-1" the minus belongs to the count, because only
// the first character of a word is taken as a mode mark.
std::vector<FamilyName> Family() {
    std::vector<FamilyName> names;
    std::istringstream words(kFamily);
    for (std::string word; words >> word;) {
        char mode = ' ';
        if (word[0] == '+' || word[0] == '-') {
            mode = word[0];
            word.erase(0, 1);
        }
        // Each entry needs its slash. Without one, find gives npos, npos + 1 wraps to 0, and
        // std::stoi is handed the whole name and throws.
        const size_t slash = word.find('/');
        names.push_back({word.substr(0, slash), std::stoi(word.substr(slash + 1)), mode});
    }
    return names;
}

// The row of the builtin table registered under the name, or -1.
int32_t TableRow(const std::string& wanted) {
    // The three outputs start afresh on each turn, so a row that supplies no name is passed over
    // instead of being matched against the name of the row before it.
    for (int32_t i = 0; i < Code_Function_Count(); ++i) {
        const char* name = nullptr;
        BuiltinFunction function = nullptr;
        int32_t argc = 0;
        Code_Function_GetInfo(i, &name, &function, &argc);
        if (name != nullptr && wanted == name) return i;
    }
    return -1;
}

// Checks the builtin table against kFamily in both modes. A builtin added to or removed from the
// resource table must be changed in kFamily too, or the size check fails before any name is looked
// at.
TEST(ResourceFunctionRegistration, EveryNameOfTheFamilyIsRegisteredInItsModes) {
    const std::vector<FamilyName> family = Family();
    ASSERT_EQ(int32_t(family.size()), ResourceFunctions_TableSize());
    for (bool version2 : {false, true}) {
        SCOPED_TRACE(version2 ? "version 2" : "older data");
        // The table is emptied before each registration, so the count checked at the end of the
        // turn belongs to one mode alone.
        Code_Function_Free();
        g_Version2Mode = version2;
        InitResourceFunctions();
        int32_t expected = 0;
        for (const FamilyName& f : family) {
            // An unmarked name is wanted in both modes. For '+' the comparison is true ==
            // version2, so it is wanted in version 2 only; for '-' it is false == version2, so it
            // is wanted only with older data.
            const bool wanted = f.mode == ' ' || (f.mode == '+') == version2;
            const int32_t id = TableRow(f.name);
            EXPECT_EQ(id >= 0, wanted) << f.name;
            if (!wanted) continue;
            ++expected;
            const char* name = nullptr;
            BuiltinFunction function = nullptr;
            // No entry of kFamily has a count of -2, so an argc that the call left unset could not
            // pass the comparison.
            int32_t argc = -2;
            Code_Function_GetInfo(id, &name, &function, &argc);
            EXPECT_EQ(argc, f.argc) << f.name;
            EXPECT_NE(function, nullptr) << f.name;
        }
        // The loop only proves that the listed names are there. Equal totals also rule out
        // registered names that the list lacks.
        EXPECT_EQ(Code_Function_Count(), expected);
        EXPECT_EQ(ResourceFunctions_RegisteredCount(version2), expected);
    }
    // The mode is global, so it goes back to false for the tests that run afterwards.
    g_Version2Mode = false;
    Code_Function_Free();
}

// ---- Fakes ------------------------------------------------------------------------------------

struct FakeSprites : SpriteLibrary {
    // A sprite exists when it has an entry here. Tests often write sprites.sprites[5].kind = ...,
    // which creates the entry with default values and sets the one field in a single step.
    std::map<int32_t, SpriteInfo> sprites;
    std::map<int32_t, std::string> names;
    // Texture ids of each sprite's frames, in frame order. A sprite without an entry has no
    // textures, which is separate from whether it exists.
    std::map<int32_t, std::vector<int32_t>> frame_textures;
    // Each SetPrecise call in order, so a test can tell a refused change from one that set the
    // value already there.
    std::vector<std::pair<int32_t, bool>> precise_calls;

    bool Exists(int32_t s) const override { return sprites.count(s) != 0; }
    std::string Name(int32_t s) const override { return names.count(s) ? names.at(s) : "<undefined>"; }
    // Goes through the map in index order, so of two sprites with the same name the lower index is
    // found. The comparison is exact, and -1 stands for no match.
    int32_t Find(const std::string& name) const override {
        for (const auto& [index, n] : names)
            if (n == name) return index;
        return -1;
    }
    bool Describe(int32_t s, SpriteInfo* info) const override {
        if (!Exists(s)) return false;
        *info = sprites.at(s);
        return true;
    }
    // Records the call before changing the entry. The [] creates a missing sprite, so a call for
    // an unknown index would also make that sprite exist.
    void SetPrecise(int32_t s, bool precise) override {
        precise_calls.push_back({s, precise});
        sprites[s].precise = precise;
    }
    std::vector<int32_t> FrameTextures(int32_t s) const override {
        return frame_textures.count(s) ? frame_textures.at(s) : std::vector<int32_t>{};
    }
};

// Logs batch flushes, prefetches and texture flushes into one list, so tests can check their order
// against each other as well as their number.
struct FakeGraphics : GraphicsLibrary {
    std::vector<std::string> calls;
    std::vector<TextureGroupInfo> groups;
    void FlushBatch() override { calls.push_back("batch"); }
    void Prefetch(int32_t t) override { calls.push_back("prefetch " + std::to_string(t)); }
    void Flush(int32_t t) override { calls.push_back("flush " + std::to_string(t)); }
    // The pointer refers into groups and is valid only until that vector changes, so tests fill
    // groups before they call a builtin.
    const TextureGroupInfo* FindGroup(const std::string& name) const override {
        for (const TextureGroupInfo& g : groups)
            if (g.name == name) return &g;
        return nullptr;
    }
    const TextureGroupInfo* GroupOfTexture(int32_t texture) const override {
        for (const TextureGroupInfo& g : groups)
            if (std::find(g.textures.begin(), g.textures.end(), texture) != g.textures.end()) return &g;
        return nullptr;
    }
};

// Calls registered builtins by name, with consoles in memory, dialogs
// suppressed and every library a fake.
class ResourceBuiltinsTest : public ::testing::Test {
  protected:
    // Version-2 mode has to be on before InitResourceFunctions, which picks the names to register
    // by it. The tests here call names such as sprite_get_speed, room_set_viewport and
    // texture_flush, which exist in that mode only.
    void SetUp() override {
        platform::Dialog_SetSuppressed(true);
        g_Headless = true;
        // Output first, debug second: TearDown puts them back by these positions.
        m_saved = {g_OutputConsole, g_DebugConsole};
        g_OutputConsole = &m_output;
        g_DebugConsole = &m_debug;
        g_Version2Mode = true;
        InitResourceFunctions();
        g_Sprites = &sprites;
        g_Graphics = &graphics;
        Font_Init();
        Background_Init();
    }
    // Undoes SetUp and also clears what single tests install: content hooks, file hooks and the
    // error state. Reported errors set global state, so without the resets at the end a test that
    // provokes an error would leave it to the next one.
    void TearDown() override {
        Font_Init();
        Background_Init();
        g_FontContentHooks = {};
        g_BackgroundContentHooks = {};
        g_ResourceFileHooks = {};
        ResourceLibraries_Reset();
        Code_Function_Free();
        g_Version2Mode = false;
        g_OutputConsole = m_saved[0];
        g_DebugConsole = m_saved[1];
        g_Headless = false;
        g_ExitCode = 0;
        Error_ClearAborting();
        Error_SetLastMessage("");
        g_ErrorOccurred = false;
        platform::Dialog_SetSuppressed(false);
    }

    // Calls the builtin with the values, then releases them.
    RValue Call(const char* name, std::initializer_list<RValue> values) {
        // An initializer_list offers its elements as const, while the builtin call takes RValue
        // pointers, hence the cast below.
        std::vector<RValue*> pointers;
        for (const RValue& v : values)
            pointers.push_back(const_cast<RValue*>(&v));
        return CallWith(name, pointers);
    }
    // For argument lists built at run time. It takes the vector as an rvalue because CallWith
    // frees the values, so the caller must not use them afterwards.
    RValue Call(const char* name, std::vector<RValue>&& values) {
        std::vector<RValue*> pointers;
        for (RValue& v : values)
            pointers.push_back(&v);
        return CallWith(name, pointers);
    }
    // Both Call overloads end here. The builtin is looked up and called as a script would reach
    // it, and the arguments are freed once it has returned. The result belongs to the caller, who
    // frees it if it holds a string or an array.
    RValue CallWith(const char* name, const std::vector<RValue*>& args) {
        int32_t id = -1;
        EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
        RValue result;
        QbCallBuiltin(nullptr, nullptr, &result, int(args.size()), id, const_cast<RValue**>(args.data()));
        for (RValue* a : args)
            RValue_Free(a);
        return result;
    }
    // Reads the real member without checking the kind, so it suits builtins that return numbers.
    // Tests that care about the kind use Call and look at Kind().
    double Number(const char* name, std::initializer_list<RValue> args) {
        RValue r = Call(name, args);
        const double number = r.real;
        RValue_Free(&r);
        return number;
    }
    std::string Text(const char* name, std::initializer_list<RValue> args) {
        RValue r = Call(name, args);
        // The pointer refers to text held by the result, so it is copied before the release. A
        // null pointer becomes an empty string.
        const char* text = RValue_GetRefString(&r);
        std::string copy = text != nullptr ? text : "";
        RValue_Free(&r);
        return copy;
    }
    static RValue N(double d) { return RValue(d); }
    // The string made here is released by CallWith when the value is passed as an argument.
    static RValue S(const char* text) {
        RValue v;
        RValue_SetString(&v, text);
        return v;
    }
    // Builds a one-row array by writing to elements 0, 1, 2 and so on of a fresh value. The items
    // are temporaries of the caller, so each is released here once it has been stored.
    static RValue Array(std::initializer_list<RValue> items) {
        RValue v;
        int32_t i = 0;
        for (const RValue& item : items) {
            *Array_GetWritableElement(&v, i++) = item;
            RValue_Free(const_cast<RValue*>(&item));
        }
        return v;
    }
    // The text gathers from SetUp onwards, so a find on it may match a message of an earlier call
    // in the same test. A test that needs only new text must remember the length first.
    std::string Debug() const { return std::string(m_debug.Text(), m_debug.Length()); }
    std::string Output() const { return std::string(m_output.Text(), m_output.Length()); }
    // Holds the latest report only, so a test has to check it before it provokes the next error.
    std::string LastReport() const { return Error_LastMessage(); }

    FakeSprites sprites;
    FakeGraphics graphics;

  private:
    TErrStreamConsole m_output, m_debug;
    std::vector<tagIConsole*> m_saved;
};

// ---- Font and background lists ---------------------------------------------------------------

TEST_F(ResourceBuiltinsTest, FontSlotsAreNeverReused) {
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(Font_AddFromFile("f.ttf", 12, false, false, 32, 127), i);
    EXPECT_EQ(Font_Name(1), "__newfont1");
    ASSERT_TRUE(Font_Delete(2));
    // Deleting an already empty slot is a failure and changes nothing.
    EXPECT_FALSE(Font_Delete(2));
    // Slot 2 is empty, but the new font goes to the end as 4. Indices held by scripts therefore do
    // not come to mean another font.
    EXPECT_EQ(Font_AddFromFile("f.ttf", 12, false, false, 32, 127), 4);
    EXPECT_EQ(Font_Name(4), "__newfont4");
    EXPECT_EQ(Font_Name(2), "<undefined>");
    EXPECT_FALSE(Font_Exists(2));
    EXPECT_EQ(Font_Find("__newfont2"), -1) << "an empty slot is never found";
    EXPECT_EQ(Font_Find("__newfont3"), 3);
    // The number counts slots, not fonts: 0 to 4 make five, with the emptied slot 2 among them.
    EXPECT_EQ(Font_Number(), 5);
}

// Unlike adding, replacing may refill an emptied slot, as long as the index lies inside the list.
// The characters handed to the content hook are recorded to check how they follow from the first
// character and the frame count.
TEST_F(ResourceBuiltinsTest, ReplacingASpriteFontFillsAnEmptySlotAndKeepsTheName) {
    // Three frames mean three characters in a row from the first one, so 'A' has to give "ABC".
    sprites.sprites[6].frames = 3;
    // Static, because the hook below is a lambda without captures. It is cleared for the same
    // reason: it would keep its entries if the test ran twice in one process.
    static std::vector<std::string> made;
    made.clear();
    g_FontContentHooks.create_from_sprite = [](int32_t, const std::string& characters, bool, int32_t) {
        made.push_back(characters);
        // A count posing as a font pointer. The entry was pushed just before, so the size is at
        // least 1 and the pointer is not null.
        return reinterpret_cast<CFontZR*>(uintptr_t(made.size()));
    };
    Font_AddSprite(6, 'A', true, 1);
    Font_AddSprite(6, 'a', true, 1);
    ASSERT_TRUE(Font_Delete(1));
    // 0xE9 is a character code, not a byte of text. Three frames cover 0xE9 to 0xEB, and each
    // takes two bytes in UTF-8: C3 A9, C3 AA and C3 AB.
    EXPECT_TRUE(Font_ReplaceSprite(1, 6, 0xE9, false, 0));
    EXPECT_TRUE(Font_Exists(1));
    EXPECT_EQ(Font_Name(1), "") << "the emptied slot's name is gone and stays so";
    EXPECT_FALSE(Font_ReplaceSprite(2, 6, 'x', false, 0)) << "outside the list";
    // Three entries for four attempts: the replacement outside the list never reached the content
    // hook.
    EXPECT_EQ(made, (std::vector<std::string>{"ABC", "abc", "\xC3\xA9\xC3\xAA\xC3\xAB"}));
}

TEST_F(ResourceBuiltinsTest, BackgroundAssignNeedsAValidDestinationAndAnExistingSource) {
    static int assigns = 0;
    assigns = 0;
    g_BackgroundContentHooks.create_empty = [] { return reinterpret_cast<CBackground*>(uintptr_t(1)); };
    // Counts the call and reports success, since the count is above 0 after the increment.
    g_BackgroundContentHooks.assign = [](CBackground*, const CBackground*) { return ++assigns > 0; };
    Background_AddEmpty();
    Background_AddEmpty();
    ASSERT_TRUE(Background_Delete(1));
    // The list has slots 0 and 1 only, so destination 5 is refused. The count of 0 below shows
    // that neither refusal touched any content.
    EXPECT_FALSE(Background_Assign(5, 0));
    EXPECT_FALSE(Background_Assign(0, 1)) << "an empty source";
    EXPECT_EQ(assigns, 0);
    EXPECT_TRUE(Background_Assign(1, 0)) << "an empty destination slot is filled first";
    EXPECT_TRUE(Background_Exists(1));
    EXPECT_EQ(assigns, 1);
    // The copy is appended as slot 2 and named after its own index, not after its source.
    EXPECT_EQ(Background_Duplicate(1), 2);
    EXPECT_EQ(Background_Name(2), "__newbackground2");
    EXPECT_EQ(Background_Duplicate(7), -1);
}

// Covers where the replacement image comes from: the save area, then the bundle, then a download
// for a web address. The load hook records the path it is given, which shows the place that was
// chosen.
TEST_F(ResourceBuiltinsTest, BackgroundReplaceLooksInTheSaveAreaFirstAndDownloadsAddresses) {
    static std::vector<std::string> loaded, downloads;
    loaded.clear();
    downloads.clear();
    g_BackgroundContentHooks.create_empty = [] { return reinterpret_cast<CBackground*>(uintptr_t(1)); };
    g_BackgroundContentHooks.load_from_file = [](CBackground*, const std::string& path, bool, bool, bool,
                                                 bool) {
        loaded.push_back(path);
        return true;
    };
    // Writes index, address and flags as one string, so a single comparison covers all three.
    g_BackgroundContentHooks.request_download = [](int32_t index, const std::string& url, uint32_t flags) {
        downloads.push_back(std::to_string(index) + " " + url + " " + std::to_string(flags));
    };
    // Both path hooks fill in their candidate path whether or not the file exists; the return
    // value alone says if it does.
    g_ResourceFileHooks.save_file_path = [](const std::string& n, std::string* p) {
        *p = "save/" + n;
        return n == "both.png";
    };
    g_ResourceFileHooks.bundle_file_path = [](const std::string& n, std::string* p) {
        *p = "bundle/" + n;
        return n == "both.png" || n == "bundled.png";
    };
    Background_AddEmpty();
    // This file exists in both places, so the loaded path "save/both.png" proves the order of the
    // search.
    EXPECT_TRUE(Background_Replace(0, "both.png", false, true, true));
    EXPECT_TRUE(Background_Replace(0, "bundled.png", false, true, true));
    EXPECT_FALSE(Background_Replace(0, "missing.png", false, true, true));
    // Returns false although the download was requested, because no image has been loaded by then.
    // The options true, false, true arrive as flags 5, binary 101.
    EXPECT_FALSE(Background_Replace(0, "https://example.org/a.png", true, false, true));
    // Slot 3 does not exist. The file does, yet nothing is loaded, as the two entries in the list
    // below show.
    EXPECT_FALSE(Background_Replace(3, "both.png", false, false, false));
    EXPECT_EQ(loaded, (std::vector<std::string>{"save/both.png", "bundle/bundled.png"}));
    EXPECT_EQ(downloads, (std::vector<std::string>{"0 https://example.org/a.png 5"}));
}

// A FONT or BGND chunk built by hand: the given name per slot, "" for an
// offset of 0.
std::vector<uint8_t> NameListFile(uint32_t tag, const std::vector<std::string>& names, Chunk* chunk) {
    std::vector<uint8_t> bytes;
    // Appends a 32-bit value with the low byte first, so 0x4D524F46 is written as the bytes 46 4F
    // 52 4D, which read "FORM".
    auto word = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(v >> (8 * i)));
    };
    // Overwrites a word already written. Lengths and record offsets are known only after the data
    // behind them, so they go in as 0 first.
    auto patch = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = uint8_t(v >> (8 * i));
    };
    word(0x4D524F46); // FORM
    word(0);
    word(tag);
    word(0);
    // The body starts behind the two tag and length pairs, at 16. The word just before it, at body
    // - 4, is the chunk's length, which is patched at the end.
    const size_t body = bytes.size();
    word(uint32_t(names.size()));
    const size_t table = bytes.size();
    for (size_t i = 0; i < names.size(); ++i)
        word(0);
    for (size_t i = 0; i < names.size(); ++i) {
        // The table entry keeps its 0, which is how the file marks an empty slot.
        if (names[i].empty()) continue;
        const size_t text_count = bytes.size();
        word(uint32_t(names[i].size()));
        // The record points at the characters themselves, not at the length word in front of them.
        // For "fntA" in the first test the length is at 32 and the text at 36.
        const size_t text = bytes.size();
        bytes.insert(bytes.end(), names[i].begin(), names[i].end());
        bytes.push_back(0);
        // Pads to a multiple of 4 so that the record starts aligned: "fntA" and its zero end at
        // 41, so three more zeros put the record at 44.
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
        (void)text_count;
        patch(table + 4 * i, uint32_t(bytes.size()));
        word(uint32_t(text)); // the record: its name first
        word(0);
    }
    // The outer length leaves out its own tag and length word, hence the 8. With {"fntA", "",
    // "fntC"} the file has 72 bytes, so the outer length is 64 and the chunk's length 56.
    patch(4, uint32_t(bytes.size() - 8));
    patch(body - 4, uint32_t(bytes.size() - body));
    *chunk = Chunk{tag, uint32_t(body), uint32_t(bytes.size() - body)};
    return bytes;
}

// Empty entries must keep their place, because the game refers to fonts and backgrounds by index.
// Dropping the middle entry would move "fntC" from 2 to 1.
TEST_F(ResourceBuiltinsTest, ChunkEntriesOfZeroLeaveEmptySlotsInPlace) {
    Chunk chunk;
    std::vector<uint8_t> bytes = NameListFile(0x544E4F46 /* FONT */, {"fntA", "", "fntC"}, &chunk);
    DataImage image{bytes.data(), bytes.size()};
    std::string error;
    ASSERT_TRUE(Font_Load(image, chunk, &error)) << error;
    EXPECT_EQ(Font_Number(), 3);
    EXPECT_FALSE(Font_Exists(1));
    EXPECT_EQ(Font_Find("fntC"), 2);

    Chunk bg_chunk;
    bytes = NameListFile(0x444E4742 /* BGND */, {"", "bgSky"}, &bg_chunk);
    // The vector was given new contents, and the view holds a plain pointer and size, so it has to
    // be made again.
    image = DataImage{bytes.data(), bytes.size()};
    ASSERT_TRUE(Background_Load(image, bg_chunk, &error)) << error;
    EXPECT_EQ(Background_Find("bgSky"), 1);
    EXPECT_FALSE(Background_Exists(0));

    // A record offset pointing past the file: refused, the list left empty.
    image.PutU32(bg_chunk.offset + 8, uint32_t(bytes.size() + 64));
    // The word changed above lies 8 bytes into the chunk, past the count and the entry of slot 0,
    // so it is the offset of "bgSky". The list held two slots from the good load, and the refused
    // load must not leave them behind.
    EXPECT_FALSE(Background_Load(image, bg_chunk, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(Background_Number(), 0);
}

// ---- Sprite, background and font builtins -----------------------------------------------------

TEST_F(ResourceBuiltinsTest, SpriteQueriesGiveTheirDefaultsForMissingSprites) {
    sprites.sprites[2] = SpriteInfo{};
    sprites.sprites[2].width = 24;
    sprites.sprites[2].precise = true;
    EXPECT_EQ(Number("sprite_get_width", {N(2)}), 24);
    EXPECT_EQ(Number("sprite_get_precise", {N(2)}), 1);
    // The defaults differ by builtin: -1 for precise, speed and sizes, a placeholder text for
    // names, and 0 for font_get_bold. Scripts can see these values, so they are checked one by
    // one.
    EXPECT_EQ(Number("sprite_get_precise", {N(9)}), -1);
    EXPECT_EQ(Number("sprite_get_bbox_left", {N(9)}), -1);
    EXPECT_EQ(Text("sprite_get_name", {N(9)}), "<undefined>");
    EXPECT_EQ(Number("sprite_get_speed", {N(9)}), -1);
    EXPECT_NE(Debug().find("Sprite id 9 not found"), std::string::npos);
    EXPECT_EQ(Number("font_get_bold", {N(9)}), 0);
    EXPECT_EQ(Number("font_get_first", {N(9)}), -1);
    EXPECT_EQ(Number("background_get_width", {N(9)}), -1);
}

TEST_F(ResourceBuiltinsTest, SetPreciseFollowsTheSecondArgumentAndRefusesBareVectorSprites) {
    sprites.sprites[0] = SpriteInfo{};
    // A vector sprite with has_collision_masks left at its default, so it has no masks yet.
    sprites.sprites[5].kind = kSpriteKindVector;
    Call("sprite_set_precise", {N(0), N(1)});
    Call("sprite_set_precise", {N(0), N(0)});
    Call("sprite_set_precise", {N(5), N(1)});
    // Two entries for three calls: the one for sprite 5 was stopped before it reached the library.
    EXPECT_EQ(sprites.precise_calls, (std::vector<std::pair<int32_t, bool>>{{0, true}, {0, false}}));
    EXPECT_NE(LastReport().find("sprite_set_precise: can't set precise collision on vector sprite with no "
                                "collision masks generated"),
              std::string::npos);
    sprites.sprites[5].has_collision_masks = true;
    Call("sprite_set_precise", {N(5), N(1)});
    EXPECT_EQ(sprites.precise_calls.back(), (std::pair<int32_t, bool>{5, true}));
}

// The batch goes out before the sprite's kind is looked at, so a refused flush still has that one
// effect. The missing sprite at the end shows the other result: 0 instead of the -1 for a vector
// sprite.
TEST_F(ResourceBuiltinsTest, FlushOfAVectorSpriteFlushesTheBatchThenGivesUp) {
    sprites.sprites[3].kind = kSpriteKindVector;
    EXPECT_EQ(Number("sprite_flush", {N(3)}), -1);
    EXPECT_EQ(graphics.calls, std::vector<std::string>{"batch"});
    EXPECT_NE(Debug().find("sprite_flush: not supported for vector sprites (sprite id 3)\n"),
              std::string::npos);
    EXPECT_EQ(Number("sprite_prefetch", {N(40)}), 0) << "a missing sprite sets 0";
    EXPECT_NE(Debug().find("sprite_prefetch: Sprite id 40 not found"), std::string::npos);
}

// Sprite 1 has its two textures prefetched before sprite 2 ends the call with -1. What was done
// stays done, and texture 30 of sprite 3 is not asked for. Prefetching, unlike flushing, leaves
// the batch alone.
TEST_F(ResourceBuiltinsTest, PrefetchMultiStopsAtTheFirstVectorSprite) {
    sprites.sprites[1] = SpriteInfo{};
    sprites.sprites[2].kind = kSpriteKindVector;
    sprites.sprites[3] = SpriteInfo{};
    sprites.frame_textures = {{1, {10, 11}}, {3, {30}}};
    EXPECT_EQ(Number("sprite_prefetch_multi", {Array({N(1), N(2), N(3)})}), -1);
    EXPECT_EQ(graphics.calls, (std::vector<std::string>{"prefetch 10", "prefetch 11"}));
}

// An entry of the wrong type is logged with its position and skipped, so sprite 3 is still flushed
// and the result is 0. The batch is flushed once for the whole array, not once per sprite.
TEST_F(ResourceBuiltinsTest, FlushMultiPassesOverEntriesOfTheWrongType) {
    sprites.sprites[1] = SpriteInfo{};
    sprites.sprites[3] = SpriteInfo{};
    sprites.frame_textures = {{1, {10}}, {3, {30}}};
    EXPECT_EQ(Number("sprite_flush_multi", {Array({N(1), S("two"), N(3)})}), 0);
    EXPECT_EQ(graphics.calls, (std::vector<std::string>{"batch", "flush 10", "flush 30"}));
    EXPECT_NE(Debug().find("sprite_flush_multi: array entry 1 has wrong type"), std::string::npos);
    graphics.calls.clear();
    // With something other than an array the call ends before the batch flush, so the call list
    // stays empty.
    EXPECT_EQ(Number("sprite_flush_multi", {N(1)}), -1);
    EXPECT_NE(Debug().find("sprite_flush_multi: parameter should be array of sprite indices"),
              std::string::npos);
    EXPECT_TRUE(graphics.calls.empty());
}

TEST_F(ResourceBuiltinsTest, CreatedBackgroundsAreAppended) {
    static int gradients = 0;
    // Static storage outlives the test, so the count starts over here.
    gradients = 0;
    g_BackgroundContentHooks.create_empty = [] { return reinterpret_cast<CBackground*>(uintptr_t(1)); };
    g_BackgroundContentHooks.fill_gradient = [](CBackground*, int32_t w, int32_t h, uint32_t, uint32_t,
                                                int32_t,
                                                bool preload) { gradients += (w == 8 && h == 4 && preload); };
    Background_AddEmpty();
    // Slot 0 is taken by the empty background, so the new one gets index 1, which is also the
    // result. The hook counts only a call with width 8, height 4 and preload set, which checks the
    // argument order.
    EXPECT_EQ(Number("background_create_gradient", {N(8), N(4), N(0xFF), N(0xFF00), N(1)}), 1);
    EXPECT_EQ(Background_Number(), 2);
    EXPECT_EQ(gradients, 1);
    EXPECT_EQ(Number("background_delete", {N(7)}), 0);
    EXPECT_NE(LastReport().find("Trying to delete non-existing background."), std::string::npos);
}

TEST_F(ResourceBuiltinsTest, ReplacingADeletedFontReportsAndStillFillsTheSlot) {
    sprites.sprites[4].frames = 2;
    Font_AddFromFile("a.ttf", 10, false, false, 32, 127);
    Font_AddFromFile("b.ttf", 10, false, false, 32, 127);
    Font_Delete(1);
    // The report is a warning only: the call still returns 1 and slot 1 holds a font again.
    EXPECT_EQ(Number("font_replace_sprite", {N(1), N(4), N(65), N(1), N(0)}), 1);
    EXPECT_NE(LastReport().find("Trying to replace non-existing font."), std::string::npos);
    EXPECT_TRUE(Font_Exists(1));
    // A missing sprite is different. Font 0 exists, but there is nothing to build from, so the
    // result is 0.
    EXPECT_EQ(Number("font_replace_sprite", {N(0), N(99), N(65), N(1), N(0)}), 0);
    EXPECT_NE(LastReport().find("Trying to replace font from non-existing sprite."), std::string::npos);
}

TEST_F(ResourceBuiltinsTest, UnsupportedAndDeprecatedBuiltinsOnlyLog) {
    // Unsupported builtins return -1 and write to the debug console. The deprecated one logs under
    // its own name.
    EXPECT_EQ(Number("sprite_add_sprite", {N(0)}), -1);
    EXPECT_EQ(Number("background_replace_background", {N(0), N(1)}), -1);
    EXPECT_NE(Debug().find("unsupported function\n"), std::string::npos);
    Call("object_event_add", {N(0), N(0), N(0), N(0)});
    EXPECT_NE(Debug().find("object_event_add :: deprecated function\n"), std::string::npos);
}

// ---- Scripts, objects and timelines ---------------------------------------------------------

TEST_F(ResourceBuiltinsTest, ScriptExecutePassesAtMostFifteenArguments) {
    events_test::World world;
    int32_t seen_count = -1;
    double seen_last = 0;
    // Registers a function as code and gives its index. It notes the argument count and the last
    // argument while the script runs, as both are global and change back afterwards.
    const int32_t code = world.Code([&](CInstance*, CInstance*) {
        seen_count = g_ScriptArgumentCount;
        seen_last = g_ScriptArguments[g_ScriptArgumentCount - 1].real;
    });
    CodeImageBuilder image;
    size_t length = 0;
    // Links script 0, "scrCount", to the code registered above.
    const size_t scripts = image.ScriptChunk({{"scrCount", uint32_t(code)}}, &length);
    ASSERT_TRUE(Script_Load(image.View(), scripts, length, nullptr));
    ASSERT_TRUE(Script_PrepareAll());

    // The first value is the script's index, followed by 1 to 20. Argument n thus has the value n,
    // and a last value of 15 shows that the first fifteen were passed and 16 to 20 dropped.
    std::vector<RValue> args{N(0)};
    for (int i = 1; i <= 20; ++i)
        args.push_back(N(i));
    // Stands for a calling script with three arguments of its own, so that a count left at 15
    // would be noticed.
    g_ScriptArgumentCount = 3;
    Call("script_execute", std::move(args));
    EXPECT_EQ(seen_count, 15);
    EXPECT_EQ(seen_last, 15);
    EXPECT_EQ(g_ScriptArgumentCount, 3) << "the caller's count comes back";

    Call("script_execute", {N(4)});
    EXPECT_NE(LastReport().find("Trying to execute non-existing script."), std::string::npos);
    EXPECT_EQ(Text("script_get_name", {N(0)}), "scrCount");
    EXPECT_EQ(Number("script_exists", {N(1)}), 0);
    // The fixture's TearDown has no step of its own for scripts or the argument count, so the test
    // cleans up both.
    Script_FreeAll();
    g_ScriptArgumentCount = 0;
}

// The objects start as a chain, 2 under 1 under 0, with 3 apart and holding the only event. The
// test then tries forbidden parents and moves object 1 under 3 and out again.
TEST_F(ResourceBuiltinsTest, ObjectParentsChangeOnlyWithoutCycles) {
    events_test::World world;
    world.AddObject(0);
    world.AddObject(1, 0);
    world.AddObject(2, 1);
    world.AddObject(3);
    world.Log(3, 3, 0, "step of 3");
    ASSERT_TRUE(world.Prepare());

    EXPECT_EQ(Number("object_is_ancestor", {N(2), N(0)}), 1);
    EXPECT_EQ(Number("object_is_ancestor", {N(2), N(2)}), 0) << "an object is not its own ancestor";
    EXPECT_EQ(Number("object_is_ancestor", {N(9), N(0)}), 0);

    // Object 2 already descends from 0, so this would close the loop 0, 2, 1, 0 and a walk up the
    // parents would not end.
    Call("object_set_parent", {N(0), N(2)});
    EXPECT_NE(LastReport().find("Creating a cycle in the parent relation."), std::string::npos);
    EXPECT_EQ(Number("object_get_parent", {N(0)}), -1) << "the parent stays as it was";
    Call("object_set_parent", {N(0), N(8)});
    EXPECT_NE(LastReport().find("Setting a non-existing parent."), std::string::npos);

    // Asks for the list anew on each call, because changing a parent changes which objects take
    // part in the event.
    const auto step_objects = [] { return Object_EventList(3, 0).objects; };
    EXPECT_EQ(step_objects(), std::vector<int32_t>{3});
    Call("object_set_parent", {N(1), N(3)});
    EXPECT_EQ(Number("object_get_parent", {N(1)}), 3);
    EXPECT_EQ(step_objects(), (std::vector<int32_t>{1, 3})) << "the inherited event counts at once";
    // -1 means no parent. Object 1 loses the inherited event and leaves the list again.
    Call("object_set_parent", {N(1), N(-1)});
    EXPECT_EQ(Number("object_get_parent", {N(1)}), -1);
    EXPECT_EQ(step_objects(), std::vector<int32_t>{3});

    Call("object_set_solid", {N(3), N(1)});
    EXPECT_EQ(Number("object_get_solid", {N(3)}), 1);
    EXPECT_EQ(Number("object_get_solid", {N(9)}), 0);
    EXPECT_EQ(Number("object_get_sprite", {N(9)}), -1);
    Call("object_delete", {N(9)});
    EXPECT_NE(LastReport().find("Trying to delete non-existing object."), std::string::npos);
}

TEST_F(ResourceBuiltinsTest, TimelineMomentsByScript) {
    events_test::World world;
    // The index is kept rather than taken to be 0, and the checks for missing timelines count on
    // from it.
    const int32_t timeline = int32_t(Number("timeline_add", {}));
    EXPECT_EQ(Text("timeline_get_name", {N(timeline)}), "__newtimeline" + std::to_string(timeline));
    // An existing timeline without moments gives 0, a missing one -1, so scripts can tell them
    // apart.
    EXPECT_EQ(Number("timeline_max_moment", {N(timeline)}), 0);
    EXPECT_EQ(Number("timeline_max_moment", {N(timeline + 1)}), -1);
    EXPECT_EQ(Number("timeline_size", {N(timeline + 1)}), -1);
    Call("timeline_moment_add_script", {N(timeline), N(30), N(1)});
    // The same time as the call before, so it adds no second moment. Times 30 and 12 make a size
    // of 2.
    Call("timeline_moment_add_script", {N(timeline), N(30), N(2)});
    Call("timeline_moment_add_script", {N(timeline), N(12), N(2)});
    EXPECT_EQ(Number("timeline_size", {N(timeline)}), 2) << "one moment per time";
    EXPECT_EQ(Number("timeline_max_moment", {N(timeline)}), 30);
    EXPECT_EQ(TimeLine_Get(timeline)->MomentCode(1)->script, 2);
    EXPECT_EQ(Number("timeline_delete", {N(timeline + 3)}), 0);
    EXPECT_NE(LastReport().find("Trying to delete non-existing timeline."), std::string::npos);
}

// ---- Textures ------------------------------------------------------------------------------

TEST_F(ResourceBuiltinsTest, TextureGroupsAreFoundByName) {
    graphics.groups.push_back({"Default", {4, 5}, {0, 2}, {1}, {}});
    // The result is no sign of success: the unknown group below also gives -1, and only the debug
    // console tells them apart.
    EXPECT_EQ(Number("texture_flush", {S("Default")}), -1) << "-1 in every case";
    EXPECT_EQ(graphics.calls, (std::vector<std::string>{"flush 4", "flush 5"}));
    EXPECT_EQ(Number("texture_prefetch", {S("Nope")}), -1);
    EXPECT_NE(Debug().find("texture_prefetch(): Texture group Nope not found"), std::string::npos);

    RValue sprites_row = Call("texturegroup_get_sprites", {S("Default")});
    ASSERT_EQ(sprites_row.Kind(), VALUE_ARRAY);
    // Group members come back as one row in the order in which the group lists them, here 0 and 2.
    ASSERT_EQ(sprites_row.arr->m_RowCount, 1);
    EXPECT_EQ(sprites_row.arr->m_Rows[0].m_Length, 2);
    EXPECT_EQ(sprites_row.arr->m_Rows[0].m_Items[1].real, 2);
    RValue_Free(&sprites_row);
    // Registered with an argument count of -1, so a call without arguments gets as far as the
    // builtin, which reports the missing name itself.
    EXPECT_EQ(Number("texturegroup_get_fonts", {}), -1);
    EXPECT_NE(LastReport().find("texturegroup_get_fonts() - needs the name of the texture group"),
              std::string::npos);
}

TEST_F(ResourceBuiltinsTest, TextureReportsNameTheGroupOrWaitForTheDebugLevel) {
    graphics.groups.push_back({"Ui", {4}, {}, {}, {}});
    // Remembers how much text there was, so the comparison sees only what the three reports add.
    const size_t before = Output().size();
    Texture_ReportChange(4, 256, 128, true);
    Texture_ReportChange(9, 64, 64, true);
    Texture_ReportChange(-1, 64, 64, true);
    // Only texture 4 belongs to a group. The reports for 9 and -1 write nothing at this level;
    // once the level is 2, texture 9 is reported with the group None.
    EXPECT_EQ(Output().substr(before),
              "Texture unpacked - Group: \"Ui\", Texture ID: 4, Width: 256, Height 128\n");
    EXPECT_EQ(Number("texture_debug_messages", {N(2)}), -1);
    Texture_ReportChange(9, 64, 32, false);
    EXPECT_NE(Output().find("Texture flushed - Group: None, Texture ID: 9, Width: 64, Height 32\n"),
              std::string::npos);
    // The level is global, so the test sets it back.
    g_TextureDebugLevel = 0;
}

// ---- Rooms -----------------------------------------------------------------------------------

TEST_F(ResourceBuiltinsTest, RoomEditingChecksRoomsAndSlots) {
    // Room 0 exists, 100 x 100.
    Room_Add();
    CRoom& rooms = *Room_Data(0);
    rooms.width = rooms.height = 100;
    const RoomBackgroundSlot before = rooms.backgrounds[0];
    Call("room_set_background", {N(0), N(8), N(1), N(0), N(3), N(5), N(6), N(1), N(1), N(2), N(2), N(0.5)});
    EXPECT_EQ(rooms.backgrounds[0].index, before.index) << "slot 8 does nothing";
    // Set to something other than 1 beforehand, so the check below shows that setting a background
    // also resets its scale.
    rooms.backgrounds[2].xscale = 3;
    // The values differ where they can, so that swapped arguments show: background 3 is the fifth,
    // the two tiling flags are the eighth and ninth, and the vertical speed -2 is the eleventh.
    Call("room_set_background", {N(0), N(2), N(1), N(0), N(3), N(5), N(6), N(1), N(0), N(2), N(-2), N(0.5)});
    EXPECT_EQ(rooms.backgrounds[2].index, 3);
    EXPECT_EQ(rooms.backgrounds[2].xscale, 1.0f);
    EXPECT_EQ(rooms.backgrounds[2].htiled, 1);
    EXPECT_EQ(rooms.backgrounds[2].vtiled, 0);
    EXPECT_EQ(rooms.backgrounds[2].vspeed, -2.0f);

    // Set before the viewport call, to show later that room_set_viewport leaves the view's camera
    // alone.
    rooms.views[1].camera = 7;
    Call("room_set_viewport", {N(0), N(1), N(1), N(10), N(20), N(300), N(200)});
    RValue viewport = Call("room_get_viewport", {N(0), N(1)});
    ASSERT_EQ(viewport.Kind(), VALUE_ARRAY);
    std::vector<double> got;
    for (int32_t i = 0; i < viewport.arr->m_Rows[0].m_Length; ++i)
        got.push_back(viewport.arr->m_Rows[0].m_Items[i].real);
    // The same five values that were set, in the same order: visible, x, y, width and height.
    EXPECT_EQ(got, (std::vector<double>{1, 10, 20, 300, 200}));
    RValue_Free(&viewport);
    RValue missing = Call("room_get_viewport", {N(4), N(1)});
    EXPECT_EQ(missing.arr->m_Rows[0].m_Length, 5);
    EXPECT_EQ(missing.arr->m_Rows[0].m_Items[3].real, 0) << "a missing room gives five zeros";
    RValue_Free(&missing);
    EXPECT_EQ(Number("room_get_camera", {N(0), N(1)}), 7);
    EXPECT_EQ(Number("room_get_camera", {N(0), N(9)}), -1);
    // The room exists, but no background has been added, so background 3 is refused with -1.
    EXPECT_EQ(Number("room_tile_add", {N(0), N(3), N(0), N(0), N(8), N(8), N(0), N(0), N(0)}), -1);
    EXPECT_NE(LastReport().find("Background does not exist."), std::string::npos);
    // TearDown has no step for rooms, so the room added here is freed by the test.
    Room_FreeAll();
}

// ---- Paths and sounds ------------------------------------------------------------------------

TEST_F(ResourceBuiltinsTest, PathDefaultsForAMissingPath) {
    // A missing path gives -1 for measures and point values, but 0 for the closed flag and for a
    // failed delete.
    EXPECT_EQ(Number("path_get_length", {N(3)}), -1);
    EXPECT_EQ(Number("path_get_point_x", {N(3), N(0)}), -1);
    EXPECT_EQ(Number("path_get_closed", {N(3)}), 0);
    EXPECT_EQ(Number("path_delete", {N(3)}), 0);
    EXPECT_NE(LastReport().find("Trying to delete non-existing path."), std::string::npos);
}

TEST_F(ResourceBuiltinsTest, TheNewerSoundSystemLeavesSoundChangesUndefined) {
    // A sound library whose system can be switched while the test runs. It counts additions, so a
    // call that was ignored can be told from one that failed.
    struct Sounds : SoundLibrary {
        bool new_audio = true;
        int adds = 0;
        bool NewAudio() const override { return new_audio; }
        int32_t Add(const std::string&, int32_t, bool) override { return adds++; }
        bool AudioIsValidSound(int32_t s) const override { return s == 400001; }
    } sounds;
    g_Sounds = &sounds;
    // Undefined rather than -1 or 0, and the library is not asked to add anything.
    EXPECT_EQ(Call("sound_add", {S("a.wav"), N(0), N(1)}).Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(sounds.adds, 0);
    EXPECT_EQ(Number("sound_exists", {N(400001)}), 1) << "queries go to the audio assets";
    // Switching the flag on the same object sends the same builtin to the library, whose first Add
    // returns 0.
    sounds.new_audio = false;
    EXPECT_EQ(Number("sound_add", {S("a.wav"), N(0), N(1)}), 0);
    EXPECT_EQ(Number("sound_delete", {N(5)}), 0);
    EXPECT_NE(LastReport().find("Trying to delete non-existing sound."), std::string::npos);
}

// ---- Asset lookup -------------------------------------------------------------------------------

TEST_F(ResourceBuiltinsTest, AssetTypeSearchesObjectsBeforeSprites) {
    sprites.sprites[0] = SpriteInfo{};
    sprites.names[0] = "thing";
    // No object has this name, so the search goes on to the sprites, which are type 1.
    EXPECT_EQ(Number("asset_get_type", {S("thing")}), 1);
    EXPECT_EQ(Number("asset_get_index", {S("thing")}), 0);
    EXPECT_EQ(Number("asset_get_index", {S("nothing")}), -1);
    EXPECT_EQ(Number("asset_get_type", {S("nothing")}), -1);
    Background_AddEmpty();
    EXPECT_EQ(Number("asset_get_type", {S("__newbackground0")}), 4);
}

// ---- Assets of a data file ---------------------------------------------------------------------

ChunkResult LoadScripts(DataImage& image, const Chunk& chunk, std::string* error) {
    // Fits Script_Load to the signature of a chunk loader: it takes the chunk's offset and length
    // separately and reports success with an error text.
    const GameDataView view{image.data, image.size};
    return ChunkResult_From(Script_Load(view, chunk.offset, chunk.length, error), *error);
}

// Loads a file written by the data-file tool with the resource lists'
// loaders installed, plus the objects' and scripts' own.
class AssetFileTest : public GameDataTest {
  protected:
    // The hooks are saved before the loaders go in, so TearDown can put back the earlier state.
    // Objects and scripts have loaders of their own and are installed one by one.
    void SetUp() override {
        GameDataTest::SetUp();
        m_savedHooks = g_GameDataHooks;
        ResourceLists_InstallLoaders();
        m_rooms = std::make_unique<RoomInstallation>();
        ChunkDispatch_SetLoader(data_format::kTagOBJT, Object_Load);
        ChunkDispatch_SetLoader(data_format::kTagSCPT, LoadScripts);
        // Index below looks names up as constants, and this hook is what lets that lookup find
        // assets.
        g_RunnerHooks.find_asset = [](const std::string& name) { return Asset_FindIndex(name); };
    }
    // Takes back the loaders, hooks and loaded lists before the base fixture is torn down. A
    // loader for a further chunk added in SetUp needs its tag in this list, or it stays installed
    // for later tests.
    void TearDown() override {
        for (uint32_t tag :
             {data_format::kTagFONT, data_format::kTagBGND, data_format::kTagSPRT, data_format::kTagSOND,
              data_format::kTagROOM, data_format::kTagOBJT, data_format::kTagSCPT})
            ChunkDispatch_SetLoader(tag, nullptr);
        g_GameDataHooks = m_savedHooks;
        g_RunnerHooks.find_asset = nullptr;
        for (NamedResource kind : {NamedResource::Sprite, NamedResource::Sound})
            ResourceNames_Clear(kind);
        Room_FreeAll();
        m_rooms.reset();
        Object_Free();
        Script_FreeAll();
        GameDataTest::TearDown();
    }
    // Does not look at whether the lookup succeeded. The tests expect -1 for unknown names, so
    // that value has to arrive through the constant itself.
    static int32_t Index(const char* name) {
        RValue value;
        Code_Constant_Find(name, &value);
        return int32_t(value.real);
    }

  private:
    GameDataHooks m_savedHooks;
    std::unique_ptr<RoomInstallation> m_rooms;
};

TEST_F(AssetFileTest, AssetGetIndexFindsEveryKindByName) {
    datapack::GameDescription game = MinimalGame();
    // The minimal game already has "rmOnly" as room 0, so this room gets index 1.
    game.rooms.push_back(datapack::Room{});
    game.rooms.back().name = "rmSecond";
    for (const char* name : {"oPlayer", "oEnemy", "oBoss"}) {
        game.objects.push_back(datapack::Object{});
        game.objects.back().name = name;
    }
    game.code.push_back(datapack::CodeEntry{"zal_Script_scrJump", {0}, 0, 0});
    game.code.push_back(datapack::CodeEntry{"zal_Script_scrLand", {0}, 0, 0});
    // The numbers are indices into the code entries added above, so each script must match the
    // position of its code.
    game.scripts = {{"scrJump", 0}, {"scrLand", 1}};
    game.sprites = {{"sprHero"}, {"sprEnemy"}, {"sprStar"}};
    game.sound_names = {"sndJump", "sndHit"};
    std::string error;
    ASSERT_TRUE(Load(game, &error)) << error;

    const std::pair<const char*, int32_t> found[] = {
        {"oEnemy", 1},  {"oBoss", 2},  {"rmOnly", 0},  {"rmSecond", 1}, {"sprStar", 2},
        {"sprHero", 0}, {"sndHit", 1}, {"scrJump", 0}, {"scrLand", 1},
    };
    for (const auto& [name, index] : found) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Asset_FindIndex(name), index);
        EXPECT_EQ(Index(name), index) << "through the constant lookup that asset_get_index uses";
    }
    // Names must match exactly: "sprhero" differs in case, "scrJump " has a trailing space, and
    // the empty name finds nothing.
    for (const char* unknown : {"oNobody", "sprhero", "", "scrJump "})
        EXPECT_EQ(Index(unknown), -1) << unknown;
    // The type numbers are what scripts receive from asset_get_type, so they must stay fixed: 0
    // object, 1 sprite, 2 sound, 3 room and 6 script.
    EXPECT_EQ(Asset_GetType("oEnemy"), 0);
    EXPECT_EQ(Asset_GetType("sprEnemy"), 1);
    EXPECT_EQ(Asset_GetType("sndHit"), 2);
    EXPECT_EQ(Asset_GetType("rmSecond"), 3);
    EXPECT_EQ(Asset_GetType("scrLand"), 6);
    EXPECT_EQ(Asset_GetType("oNobody"), -1);
}

TEST_F(AssetFileTest, ADamagedNameListRefusesTheFile) {
    datapack::GameDescription game = MinimalGame();
    game.sprites = {{"sprHero"}};
    file = WriteGame(game);
    const uint32_t body = FindChunk(file, data_format::kTagSPRT);
    ASSERT_NE(body, 0u);
    DataImage image_view{file.data(), file.size()};
    // The body starts with the count, so body + 4 is the table entry of the only sprite. It is
    // made to point 16 bytes past the end of the file.
    image_view.PutU32(body + 4, uint32_t(file.size()) + 16);
    std::string error;
    EXPECT_FALSE(LoadBytes(&error));
    EXPECT_FALSE(error.empty());
    // The refused list must not leave the name behind for later lookups.
    EXPECT_EQ(Asset_FindIndex("sprHero"), -1);
}

} // namespace
