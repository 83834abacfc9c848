// The drawing events of oTextbox: user event 10 the bubble (a filled rounded
// box and a triangular pointer at the speaker), user event 11 the revealed
// text one character at a time with its colour effects, and user event 15
// both in one pass. The bubble follows its speaker horizontally after the
// layout; the pointer's tip follows the speaker's current box.
#include "game/dialogue/dialogue_constants.h"
#include "game/link/link_rows.h"
#include "game/link/zal.h"
#include "game/link/zal_direct.h"

using namespace game_manifest;
using zal::Value;

namespace {

constexpr double kEffectColour = 0;

struct Box {
    Value left, top, right, bottom;
};

// The laid-out box, shifted by how far the speaker moved since the layout
// when `follow` is set and the speaker exists.
Box DrawnBox(zal::Event& e, bool follow) {
    Box box{e.var(kVar_bx1), e.var(kVar_by1), e.var(kVar_bx2), e.var(kVar_by2)};
    Value npc = e.var(kVar_npc);
    if (follow && zal::instance_exists(e, npc).truth()) {
        Value dx = e.on(npc).bvar(kBuiltinVar_x) - e.bvar(kBuiltinVar_x);
        box.left += dx;
        box.right += dx;
    }
    return box;
}

// The filled box in bg_color and, when the speaker exists, the pointer: its
// base 2 * border wide on the bubble's edge at the speaker's x, its tip at
// the speaker's top (raised for the tall hats when `raise`) or bottom.
void DrawBubble(zal::Event& e, const Box& box, bool raise) {
    zal::draw_set_colour(e, e.var(kVar_bg_color));
    e.call(kBuiltin_draw_roundrect, box.left, box.top, box.right, box.bottom, false);
    Value npc = e.var(kVar_npc);
    if (!zal::instance_exists(e, npc).truth()) return;
    zal::TargetRef speaker = e.on(npc);
    Value above = e.var(kVar_ori) == 1;
    Value base = above.truth() ? e.var(kVar_by2) : e.var(kVar_by1);
    Value tip;
    if (above.truth()) {
        tip = speaker.bvar(kBuiltinVar_bbox_top);
        Value sprite = speaker.bvar(kBuiltinVar_sprite_index);
        if (raise && (sprite == dialogue::kSprite_MegaSlimey || sprite == dialogue::kSprite_MegaWigglis))
            tip -= dialogue::kTallHatRaise;
    } else {
        tip = speaker.bvar(kBuiltinVar_bbox_bottom);
    }
    Value sx = speaker.bvar(kBuiltinVar_x);
    Value border = e.var(kVar_border);
    e.call(kBuiltin_draw_triangle, sx - border, base, sx + border, base, sx, tip, false);
}

// The revealed text from the box's padding on, in fg_color, with the colour
// effects keyed by position in `prefix`; a line feed starts the next line.
void DrawText(zal::Event& e, const Value& left, const Value& top) {
    zal::draw_set_colour(e, e.var(kVar_fg_color));
    zal::draw_set_halign(e, 0);
    Value border = e.var(kVar_border);
    Value pen_x = left + border;
    Value pen_y = top + border;
    Value prefix = e.var(kVar_prefix);
    Value effects = e.var(kVar_effects);
    const int32_t n = e.call(kBuiltin_string_length, prefix).i32();
    for (int32_t k = 1; k <= n; ++k) {
        if (e.call(kBuiltin_ds_map_exists, effects, k).truth()) {
            Value effect = e.call(kBuiltin_ds_map_find_value, effects, k);
            if (effect.at(0) == kEffectColour) zal::draw_set_colour(e, e.call(kBuiltin_floor, effect.at(1)));
        }
        Value c = e.call(kBuiltin_string_copy, prefix, k, 1);
        if (c == "\n") {
            pen_y += e.call(kBuiltin_string_height, "\n");
            pen_x = left + border;
        } else {
            e.call(kBuiltin_draw_text, pen_x, pen_y, c);
            pen_x += e.call(kBuiltin_string_width, c);
        }
    }
    zal::draw_set_halign(e, 0);
}

} // namespace

ZAL_EVENT(zal_Object_oTextbox_Other_20) {
    DrawBubble(e, DrawnBox(e, true), true);
}

ZAL_EVENT(zal_Object_oTextbox_Other_21) {
    Box box = DrawnBox(e, true);
    DrawText(e, box.left, box.top);
}

// The one-pass bubble: gone when its speaker is out of view; otherwise box,
// pointer (no raise) and text at the laid-out box, at full alpha.
ZAL_EVENT(zal_Object_oTextbox_Other_25) {
    bool speaker_gone = false;
    for ([[maybe_unused]] CInstance* i : e.with(e.var(kVar_npc)))
        speaker_gone = speaker_gone || e.script(zal_Script_outside_view).truth();
    if (speaker_gone) {
        zal::instance_destroy(e);
        return;
    }
    zal::draw_set_font(e, e.global(kVar_zevi_font));
    Box box = DrawnBox(e, false);
    zal::draw_set_alpha(e, 1);
    DrawBubble(e, box, false);
    zal::draw_set_alpha(e, 1);
    DrawText(e, box.left, box.top);
}
