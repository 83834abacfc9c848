// oNPC: everything that speaks. Each raise of its user event 1 (talk) runs
// its parsed script line by line until a text line comes out, and shows
// that line in a new textbox beside the character; while a conversation
// runs, alarm 0 raises the talk event every talking_time steps.
#include <cstdint>
#include <vector>

#include "game/dialogue/dialogue_constants.h"
#include "game/link/link_rows.h"
#include "game/link/zal.h"
#include "game/link/zal_direct.h"

using namespace game_manifest;
using zal::Value;

namespace {

// With this many mega presents collected every actor freezes.
constexpr double kMegaPresentsToFreeze = 3;

// The script has been parsed (`init` set by the parse; a character whose
// Create never ran has no value there yet).
bool Parsed(zal::Code& e) {
    Value init = e.var(kVar_init);
    return init.is_number() && init.truth();
}

// Releases the parsed script. Destroy and Clean-Up both call it: a room end
// runs only the Clean-Up of its instances, so freeing in Destroy alone would
// leak the list and map on every visit.
void ReleaseScript(zal::Code& e) {
    if (!Parsed(e)) return;
    e.call(kBuiltin_ds_list_destroy, e.var(kVar_lines));
    e.call(kBuiltin_ds_map_destroy, e.var(kVar_labels));
    e.var(kVar_init) = 0;
}

} // namespace

ZAL_EVENT(zal_Object_oNPC_Create_0) {
    e.event_inherited();
    e.global(kVar_nl) = "\r\n";
    e.var(kVar_script) = "Juicy JIGGLER.";
    e.var(kVar_stop) = 0;
    e.var(kVar_talking) = 0;
    e.var(kVar_textbox) = dialogue::kNoone;
    e.var(kVar_flip) = 0;
    e.var(kVar_hurtful) = 0;
    e.var(kVar_talking_time) = e.bvar(kBuiltinVar_room_speed) * 3;
    e.var(kVar_cat) = 1;
    e.var(kVar_talked) = 0;
    e.var(kVar_talksound) = dialogue::kSound_Talk;
    e.var(kVar_init) = 0;
}

ZAL_EVENT(zal_Object_oNPC_Destroy_0) {
    ReleaseScript(e);
}

ZAL_EVENT(zal_Object_oNPC_CleanUp_0) {
    ReleaseScript(e);
}

// Room start: parse the script again.
ZAL_EVENT(zal_Object_oNPC_Other_4) {
    e.event_user(0);
}

// Begin step: turn toward the player when flip is set.
ZAL_EVENT(zal_Object_oNPC_Step_1) {
    if (!e.var(kVar_flip).get().truth() || !zal::instance_exists(e, kObject_oChar).truth()) return;
    Value d = zal::sign(e.on(kObject_oChar).bvar(kBuiltinVar_x) - e.bvar(kBuiltinVar_x));
    if (!(d == 0)) e.bvar(kBuiltinVar_image_xscale) = d;
}

ZAL_EVENT(zal_Object_oNPC_Alarm_0) {
    if (!e.var(kVar_talking).get().truth()) return;
    e.event_user(1);
    e.bvar(kBuiltinVar_alarm, 0) = e.var(kVar_talking_time);
}

namespace {

// The first talk event of a conversation: the talk sound, or for a mega
// present the music cut, every textbox gone, the count raised and saved.
void StartConversation(zal::Event& e) {
    e.var(kVar_talking) = 1;
    if (!(e.var(kVar_talksound) == dialogue::kNoone)) {
        e.script(zal_Script_sfx_play, e.var(kVar_talksound));
    } else {
        e.call(kBuiltin_audio_sound_gain, e.global(kVar_bgm), 0, 0);
        for ([[maybe_unused]] CInstance* i : e.with(kObject_oTextbox))
            zal::instance_destroy(e);
        e.global(kVar_megapresent) += 1;
        e.script(zal_Script_save_game);
        if (e.global(kVar_megapresent) < kMegaPresentsToFreeze) {
            e.call(kBuiltin_audio_sound_gain, e.global(kVar_bgm), 1, 9000);
        } else {
            for ([[maybe_unused]] CInstance* i : e.with(kObject_oActor))
                e.var(kVar_pause) = 1;
        }
    }
    e.bvar(kBuiltinVar_alarm, 0) = e.var(kVar_talking_time);
}

// Completes a typing textbox, opens its choice, or closes it.
void AdvanceTextbox(zal::Event& e) {
    Value textbox = e.var(kVar_textbox);
    if (!zal::instance_exists(e, textbox).truth()) return;
    zal::TargetRef box = e.on(textbox);
    if (!box.var(kVar_finished).truth()) {
        for ([[maybe_unused]] CInstance* i : e.with(textbox))
            e.event_user(0);
        return;
    }
    Value questions = box.var(kVar_questions);
    if (box.var(kVar_answer) == -1 && !e.call(kBuiltin_ds_list_empty, questions).truth()) {
        box.set_var(kVar_answer, e.call(kBuiltin_floor, e.call(kBuiltin_ds_list_size, questions) / 2));
        return;
    }
    for ([[maybe_unused]] CInstance* i : e.with(textbox))
        zal::instance_destroy(e);
    e.var(kVar_textbox) = dialogue::kNoone;
}

// Runs lines until one shows text, the script ends or a "!stop" comes.
void RunScript(zal::Event& e) {
    for (;;) {
        if (e.var(kVar_current_line) >= e.call(kBuiltin_ds_list_size, e.var(kVar_lines))) {
            e.var(kVar_current_line) = 0;
            e.var(kVar_talking) = 0;
            e.var(kVar_text) = "";
            break;
        }
        e.var(kVar_text) =
            e.script(zal_Script_execute_line,
                     e.call(kBuiltin_ds_list_find_value, e.var(kVar_lines), e.var(kVar_current_line)));
        ++e.var(kVar_current_line);
        if (e.var(kVar_stop).get().truth()) {
            e.var(kVar_stop) = 0;
            e.var(kVar_talking) = 0;
            break;
        }
        if (!(e.var(kVar_text) == "")) break;
    }
}

// A textbox for the line just produced, above the character unless it
// stands in the top third of the view.
void OpenTextbox(zal::Event& e) {
    Value y = e.bvar(kBuiltinVar_y);
    Value view_top = e.call(kBuiltin_camera_get_view_y, e.bvar(kBuiltinVar_view_camera, 0));
    Value above = y - view_top >= zal::Div(e.global(kVar_view_height), 3);
    Value sprite = e.bvar(kBuiltinVar_sprite_index);
    Value anchor;
    if (sprite == dialogue::kSprite_Poof) {
        anchor = above.truth() ? y + 16 : y - 16;
    } else if (sprite == dialogue::kSprite_MegaSlimey || sprite == dialogue::kSprite_MegaWigglis) {
        anchor = above.truth() ? e.bvar(kBuiltinVar_bbox_top) - dialogue::kTallHatRaise
                               : e.bvar(kBuiltinVar_bbox_bottom).get();
    } else {
        anchor = above.truth() ? e.bvar(kBuiltinVar_bbox_top) - 4 : e.bvar(kBuiltinVar_bbox_bottom).get();
    }
    Value textbox = e.call(kBuiltin_instance_create_depth, e.bvar(kBuiltinVar_x), anchor,
                           e.bvar(kBuiltinVar_depth), kObject_oTextbox);
    // Kept by id: the textbox may be destroyed while the speaker still holds
    // it, and an id then simply names no instance.
    e.var(kVar_textbox) = zal::Target(textbox);
    zal::TargetRef box = e.on(textbox);
    box.set_var(kVar_ori, above);
    box.set_var(kVar_text, e.var(kVar_text));
    box.set_var(kVar_npc, e.bvar(kBuiltinVar_id));
    if (e.bvar(kBuiltinVar_object_index) == kObject_oMegaPresent)
        box.set_var(kVar_time, e.bvar(kBuiltinVar_room_speed) * 6);
    for ([[maybe_unused]] CInstance* i : e.with(textbox)) {
        e.event_user(1);
        e.event_user(0);
    }
}

} // namespace

// Talk: start a conversation when idle, then complete, open the choice of,
// or close the current textbox; with no textbox left, show the next line.
// A character whose script was never parsed (one made after its room
// started) has nothing to say: the talk does nothing.
ZAL_EVENT(zal_Object_oNPC_Other_11) {
    if (!Parsed(e)) return;
    if (!e.var(kVar_talking).get().truth()) StartConversation(e);
    if (!e.var(kVar_talking).get().truth()) return;
    AdvanceTextbox(e);
    if (zal::instance_exists(e, e.var(kVar_textbox)).truth()) return;
    RunScript(e);
    if (!(e.var(kVar_text) == "")) OpenTextbox(e);
}

namespace {

// One open "!if" chain while a script is parsed: the line whose jump target
// is still open (its "!if" or last "!elif"), -1 once "!else" has closed it,
// and the text line the chain began on, for error reports.
struct ChainFrame {
    int32_t pending;
    int32_t first_line;
};

// What a parse knows of one nesting level: its chains so far (naming their
// "_fi" and "_else" labels) and its running "!elif" number, never reset so
// that "!elif" labels are unique per level.
struct LevelCounts {
    int32_t chains = 0;
    int32_t elifs = 0;
};

class ScriptParse {
  public:
    explicit ScriptParse(zal::Event& e) : m_e(e) {}

    // Rewrites "!if"/"!elif"/"!else"/"!fi" into "!jumpf"/"!jump" lines and
    // generated label lines, turning every line into a [head, rest] record.
    void RewriteConditionals(const Value& lines) {
        int32_t text_line = 0; // the line of the script text being read, from 1
        for (int32_t i = 0; i < Size(lines); ++i) {
            ++text_line;
            Value parts = m_e.script(zal_Script_string_split_once,
                                     m_e.script(zal_Script_string_trim, At(lines, i)), " ");
            Value head = m_e.script(zal_Script_string_trim, parts.at(0));
            Value rest = m_e.script(zal_Script_string_trim, parts.at(1));
            if (head == "!if") {
                ++m_level;
                LevelCounts& counts = Counts();
                if (m_level <= m_deepest) {
                    ++counts.chains;
                } else {
                    counts.chains = 1;
                    counts.elifs = 1;
                    m_deepest = m_level;
                }
                m_chains.push_back({i, text_line});
            } else if (head == "!elif" || head == "!else" || head == "!fi") {
                if (m_chains.empty() || (head != "!fi" && m_chains.back().pending < 0)) {
                    Unbalanced(head, m_chains.empty() ? " has no open !if" : " follows !else", text_line);
                    head = "";
                    rest = "";
                } else if (head == "!elif") {
                    Value label = Label("_elif", Counts().elifs);
                    Insert(lines, i, m_e.array("!jump", Label("_fi", Counts().chains)));
                    ++i;
                    Insert(lines, i, m_e.array(label + ":", ""));
                    ++i;
                    head = "";
                    CloseTest(lines, m_chains.back().pending, label);
                    ++Counts().elifs;
                    m_chains.back().pending = i;
                } else if (head == "!else") {
                    Value label = Label("_else", Counts().chains);
                    Insert(lines, i, m_e.array("!jump", Label("_fi", Counts().chains)));
                    ++i;
                    head = label + ":";
                    rest = "";
                    CloseTest(lines, m_chains.back().pending, label);
                    m_chains.back().pending = -1;
                } else {
                    Value label = Label("_fi", Counts().chains);
                    head = label + ":";
                    rest = "";
                    if (m_chains.back().pending >= 0) CloseTest(lines, m_chains.back().pending, label);
                    m_chains.pop_back();
                    --m_level;
                }
            }
            m_e.call(kBuiltin_ds_list_replace, lines, i, m_e.array(head, rest));
        }
        for (const ChainFrame& open : m_chains)
            Unbalanced("!if", " is never closed", open.first_line);
    }

    // Collects the label words at the front of every record into the map
    // (each naming its line minus one) and strips them from the record.
    void CollectLabels(const Value& lines, const Value& labels) {
        for (int32_t i = 0; i < Size(lines); ++i) {
            Value record = At(lines, i);
            while (m_e.script(zal_Script_is_label, record.at(0)).truth()) {
                m_e.call(kBuiltin_ds_map_set, labels, m_e.script(zal_Script_get_label, record.at(0)), i - 1);
                record = m_e.script(zal_Script_string_split_once,
                                    m_e.script(zal_Script_string_trim, record.at(1)), " ");
                m_e.call(kBuiltin_ds_list_replace, lines, i, record);
            }
        }
    }

  private:
    int32_t Size(const Value& lines) { return m_e.call(kBuiltin_ds_list_size, lines).i32(); }
    Value At(const Value& lines, int32_t i) { return m_e.call(kBuiltin_ds_list_find_value, lines, i); }
    void Insert(const Value& lines, int32_t i, const Value& record) {
        m_e.call(kBuiltin_ds_list_insert, lines, i, record);
    }
    LevelCounts& Counts() {
        if (static_cast<size_t>(m_level) >= m_counts.size()) m_counts.resize(m_level + 1);
        return m_counts[m_level];
    }
    // prefix, the level, "_" and the number: _fi1_2.
    Value Label(const char* prefix, int32_t number) {
        return Value(prefix) + m_e.call(kBuiltin_string, m_level) + "_" + m_e.call(kBuiltin_string, number);
    }
    // The open test line at j becomes a "!jumpf" on its condition (the text
    // before its first comma) to the label.
    void CloseTest(const Value& lines, int32_t j, const Value& label) {
        Value rest = At(lines, j).at(1);
        Value comma = m_e.call(kBuiltin_string_pos, ",", rest);
        Value condition = comma == 0 ? rest : m_e.call(kBuiltin_string_copy, rest, 1, comma - 1);
        m_e.call(kBuiltin_ds_list_replace, lines, j, m_e.array("!jumpf", condition + "," + label));
    }
    // A conditional line without its partner: the rewrite cannot place its
    // jumps, so the script is reported by the line that breaks it.
    void Unbalanced(const Value& word, const char* problem, int32_t text_line) {
        m_e.call(kBuiltin_show_error,
                 Value("Dialogue script error: ") + word + problem + " (line " +
                     m_e.call(kBuiltin_string, text_line) + ")",
                 true);
    }

    zal::Event& m_e;
    int32_t m_level = 0;
    int32_t m_deepest = 0;
    std::vector<LevelCounts> m_counts;
    std::vector<ChainFrame> m_chains;
};

} // namespace

// Parse: the script text becomes `lines` (one [head, rest] record per line,
// conditionals rewritten into jumps), `labels` and `current_line` 0. A parse
// releases the list and map of the one before.
ZAL_EVENT(zal_Object_oNPC_Other_10) {
    e.event_inherited();
    ReleaseScript(e);
    e.var(kVar_init) = 1;
    Value labels = e.call(kBuiltin_ds_map_create);
    e.var(kVar_labels) = labels;
    Value lines = e.script(zal_Script_string_split, e.script(zal_Script_string_trim, e.var(kVar_script)),
                           e.global(kVar_nl));
    e.var(kVar_lines) = lines;
    ScriptParse parse(e);
    parse.RewriteConditionals(lines);
    parse.CollectLabels(lines, labels);
    e.var(kVar_current_line) = 0;
}
