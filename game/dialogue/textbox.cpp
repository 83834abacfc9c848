// oTextbox: the speech bubble of one dialogue line. Its creator places it at
// the pointer's tip, sets text, npc and ori and performs user event 1 (the
// layout: inline commands expanded, text wrapped and measured, the box fixed
// inside the view and clear of other bubbles), then user event 0 (reveal
// all). The step reveals one character a step into `prefix`, then keeps the
// finished bubble `time` steps, during which a choice takes the left and
// right actions; the answer goes back to the speaker on Destroy.
#include <string>
#include <vector>

#include "engine/runner/base/event_numbering.h"
#include "game/dialogue/dialogue_constants.h"
#include "game/effects/effects_constants.h"
#include "game/link/link_rows.h"
#include "game/link/zal.h"
#include "game/link/zal_direct.h"

using namespace game_manifest;
using zal::Value;

namespace {

// The game's input actions that move a choice.
constexpr double kActionLeft = 2;
constexpr double kActionRight = 3;
// Printed values are expanded in turn, so a value that prints itself would
// never end: the layout expands at most this many outputs that hold inline
// commands of their own; past that, the text stays as written. Outputs
// without a backslash (line breaks, plain values) are not counted.
constexpr int32_t kMaxNestedOutputs = 64;
// The overlap avoidance moves a box at most this far.
constexpr double kMaxAvoidance = 96;

// Step 1 of the layout: every inline command replaced by its output, left to
// right; an output is examined again unless it is a single backslash.
void ExpandCommands(zal::Event& e) {
    Value text = e.var(kVar_text);
    int32_t nested = 0;
    for (Value i = 1; i <= e.call(kBuiltin_string_length, text); i += 1) {
        if (!(e.call(kBuiltin_string_char_at, text, i) == "\\")) continue;
        // A backslash that ends the text is shown as a character.
        if (i == e.call(kBuiltin_string_length, text)) break;
        e.var(kVar_text) = text; // what an expression reading `text` sees
        Value output = e.script(zal_Script_execute_text_command, text, i);
        text = e.call(kBuiltin_string_insert, output, e.script(zal_Script_process_command, text, i, 2), i);
        if (output == "\\") continue;
        if (e.call(kBuiltin_string_pos, "\\", output) > 0 && ++nested > kMaxNestedOutputs) break;
        i -= 1;
    }
    e.var(kVar_text) = text;
}

struct Run {
    Value start; // position in the text
    Value text;
    bool word;
};

// The text cut into alternating runs of word characters (code above 32) and
// blanks (32 or below).
std::vector<Run> Runs(zal::Event& e, const Value& text) {
    std::vector<Run> runs;
    const int32_t n = e.call(kBuiltin_string_length, text).i32();
    for (int32_t i = 1; i <= n; ++i) {
        Value c = e.call(kBuiltin_string_char_at, text, i);
        const bool word = zal::ord(c) > 32;
        if (runs.empty() || runs.back().word != word)
            runs.push_back({i, c, word});
        else
            runs.back().text += c;
    }
    return runs;
}

// Ends the current line: its size counts toward width and height.
void CountLine(zal::Event& e, const Value& line) {
    Value w = e.call(kBuiltin_string_width, line);
    if (w > e.var(kVar_width)) e.var(kVar_width) = w;
    e.var(kVar_height) += e.call(kBuiltin_string_height, line);
}

// Step 4: breaks queued where a run no longer fits the wrap width. A run is
// never split; a word wider than the wrap width gets a line of its own. The
// first run of the text never breaks: a break there would only put an empty
// line, uncounted in the height, at the top of the bubble.
void Wrap(zal::Event& e, const Value& text) {
    Value wrap = e.var(kVar_max_width) - e.var(kVar_border) * 3;
    Value line = "";
    for (const Run& run : Runs(e, text)) {
        if (!(line == "") && e.call(kBuiltin_string_width, line + run.text) > wrap) {
            e.call(kBuiltin_ds_queue_enqueue, e.var(kVar_linebreaks), run.start);
            CountLine(e, line);
            line = run.word ? run.text : Value("");
        } else {
            line += run.text;
        }
    }
    if (!(line == "")) CountLine(e, line);
}

// Steps 5 to 8: the box beside the anchor, kept inside the view.
void PlaceBox(zal::Event& e) {
    Value camera = e.bvar(kBuiltinVar_view_camera, 0);
    Value vx = e.call(kBuiltin_camera_get_view_x, camera);
    Value vy = e.call(kBuiltin_camera_get_view_y, camera);
    Value border = e.var(kVar_border);
    Value area_left = vx + border;
    Value area_right = vx + e.global(kVar_view_width) - border;
    Value area_top = vy + border;
    Value area_bottom = vy + e.global(kVar_view_height) - border;
    Value x = e.bvar(kBuiltinVar_x);
    Value y = e.bvar(kBuiltinVar_y);
    Value half = e.call(kBuiltin_floor, e.var(kVar_width) / 2);
    Value left = x - half - border;
    Value right = x + half + border;
    Value top, bottom;
    if (e.var(kVar_ori) == 1) {
        top = y - e.var(kVar_height) - border * 3;
        bottom = y - border;
    } else {
        top = y + border;
        bottom = y + e.var(kVar_height) + border * 3;
    }
    auto shift_x = [&](const Value& d) {
        left += d;
        right += d;
    };
    auto shift_y = [&](const Value& d) {
        top += d;
        bottom += d;
    };
    if (left < area_left) shift_x(area_left - left);
    if (right > area_right) shift_x(area_right - right);
    if (top < area_top) shift_y(area_top - top);
    if (bottom > area_bottom) shift_y(area_bottom - bottom);
    e.var(kVar_bx1) = left;
    e.var(kVar_bx2) = right;
    e.var(kVar_by1) = top;
    e.var(kVar_by2) = bottom;
}

// Step 9: moves the box away from the speaker until no other bubble
// overlaps it, at most 96 pixels' worth of moves.
void AvoidOtherBubbles(zal::Event& e) {
    Value border = e.var(kVar_border);
    Value step = e.var(kVar_ori) == 1 ? -border : border;
    Value moves = 0;
    for (;;) {
        Value me = e.bvar(kBuiltinVar_id);
        Value x1 = e.var(kVar_bx1), y1 = e.var(kVar_by1), x2 = e.var(kVar_bx2), y2 = e.var(kVar_by2);
        bool overlaps = false;
        for ([[maybe_unused]] CInstance* i : e.with(kObject_oTextbox)) {
            if (e.bvar(kBuiltinVar_id) == me) continue;
            if (e.script(zal_Script_intersect_rect, e.var(kVar_bx1), e.var(kVar_by1), e.var(kVar_bx2),
                         e.var(kVar_by2), x1, y1, x2, y2)
                    .truth())
                overlaps = true;
        }
        if (!overlaps) break;
        e.var(kVar_by1) += step;
        e.var(kVar_by2) += step;
        moves += 1;
        if (moves > kMaxAvoidance / border) break;
    }
}

} // namespace

ZAL_EVENT(zal_Object_oTextbox_Create_0) {
    e.var(kVar_text) = "Juicy JIGGLER";
    e.var(kVar_npc) = dialogue::kNoone;
    e.var(kVar_prefix) = "";
    e.var(kVar_pos) = 1;
    e.var(kVar_width) = -1;
    e.var(kVar_height) = -1;
    e.var(kVar_max_width) = e.global(kVar_view_width);
    e.var(kVar_border) = 6;
    e.var(kVar_linebreaks) = e.call(kBuiltin_ds_queue_create);
    e.var(kVar_finished) = 0;
    e.var(kVar_finished_for) = 0;
    e.var(kVar_questions) = e.call(kBuiltin_ds_list_create);
    e.var(kVar_answer) = -1;
    e.var(kVar_bg_color) = 0;
    e.var(kVar_fg_color) = effects::kWhite;
    e.var(kVar_ori) = 0;
    e.var(kVar_time) = e.bvar(kBuiltinVar_room_speed) * 3;
    e.var(kVar_bx1) = -1;
    e.var(kVar_bx2) = -1;
    e.var(kVar_by1) = -1;
    e.var(kVar_by2) = -1;
    e.var(kVar_effects) = e.call(kBuiltin_ds_map_create);
}

namespace {

// Releases the bubble's three structures once. Destroy and Clean-Up both call
// it: a room that ends while a bubble is open runs only its Clean-Up, so
// freeing in Destroy alone would leak them on every such room end.
void ReleaseStructures(zal::Code& e) {
    Value effects = e.var(kVar_effects);
    if (!effects.is_number() || effects < 0) return;
    e.call(kBuiltin_ds_queue_destroy, e.var(kVar_linebreaks));
    e.call(kBuiltin_ds_list_destroy, e.var(kVar_questions));
    e.call(kBuiltin_ds_map_destroy, effects);
    e.var(kVar_effects) = -1;
}

} // namespace

// Destroy: the structures go, and the speaker learns the answer: 0 for none,
// else the chosen option counted from 1.
ZAL_EVENT(zal_Object_oTextbox_Destroy_0) {
    ReleaseStructures(e);
    Value npc = e.var(kVar_npc);
    if (zal::instance_exists(e, npc).truth()) e.on(npc).set_var(kVar_answer, e.var(kVar_answer) + 1);
}

ZAL_EVENT(zal_Object_oTextbox_CleanUp_0) {
    ReleaseStructures(e);
}

// Step: finish, lifetime, choice input, then the typewriter.
ZAL_EVENT(zal_Object_oTextbox_Step_0) {
    Value text = e.var(kVar_text);
    Value length = e.call(kBuiltin_string_length, text);
    if (e.var(kVar_pos) > length) e.var(kVar_finished) = 1;
    const bool finished = e.var(kVar_finished).get().truth();
    if (finished) {
        e.var(kVar_finished_for) += 1;
        if (e.var(kVar_finished_for) >= e.var(kVar_time)) {
            zal::instance_destroy(e);
            return;
        }
    }
    Value questions = e.var(kVar_questions);
    if (finished && !e.call(kBuiltin_ds_list_empty, questions).truth()) {
        Value size = e.call(kBuiltin_ds_list_size, questions);
        if (e.script(zal_Script_input_pressed, kActionLeft).truth()) {
            if (e.var(kVar_answer) == -1) {
                e.var(kVar_answer) = 0;
            } else {
                e.var(kVar_answer) -= 1;
                if (e.var(kVar_answer) < 0) e.var(kVar_answer) = size - 1;
            }
        }
        if (e.script(zal_Script_input_pressed, kActionRight).truth()) {
            if (e.var(kVar_answer) == -1) {
                e.var(kVar_answer) = size - 1;
            } else {
                e.var(kVar_answer) += 1;
                if (e.var(kVar_answer) >= size) e.var(kVar_answer) = 0;
            }
        }
    }
    // A wrap break costs no step: the line feed goes in, the blanks at the
    // break are skipped (never past the end of the text), and the next
    // character is revealed.
    while (e.var(kVar_pos) <= length) {
        Value pos = e.var(kVar_pos);
        Value c = e.call(kBuiltin_string_char_at, text, pos);
        if (pos == e.call(kBuiltin_ds_queue_head, e.var(kVar_linebreaks))) {
            e.call(kBuiltin_ds_queue_dequeue, e.var(kVar_linebreaks));
            e.var(kVar_prefix) += "\n";
            while (zal::ord(c) <= 32 && e.var(kVar_pos) <= length) {
                e.var(kVar_pos) += 1;
                c = e.call(kBuiltin_string_char_at, text, e.var(kVar_pos));
            }
            continue;
        }
        e.var(kVar_prefix) += c;
        e.var(kVar_pos) += 1;
        break;
    }
}

// Reveal all: the step again and again until the text is finished, at least
// once. Bounded by the text's length plus two steps (the typewriter finishes
// well within that), so a bubble whose step cannot finish it ends anyway.
ZAL_EVENT(zal_Object_oTextbox_Other_10) {
    Value limit = e.call(kBuiltin_string_length, e.var(kVar_text)) + 2;
    for (Value steps = 0; steps < limit; steps += 1) {
        e.event_perform(ev_step, ev_step_normal);
        if (e.var(kVar_finished).get().truth()) break;
    }
}

// Layout: expand, trim, measure and wrap in the game's font, place the box.
ZAL_EVENT(zal_Object_oTextbox_Other_11) {
    ExpandCommands(e);
    e.var(kVar_width) = 0;
    e.var(kVar_height) = 0;
    e.var(kVar_text) = e.script(zal_Script_string_trim, e.var(kVar_text));
    zal::draw_set_font(e, e.global(kVar_zevi_font));
    Wrap(e, e.var(kVar_text));
    PlaceBox(e);
    AvoidOtherBubbles(e);
}
