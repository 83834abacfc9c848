// One line of text with sprite frames inline: "\sName:2" stands for frame 2
// of the sprite named sName, "\\" for one backslash. sprite_text_impl walks
// the text once, drawing (mode 0) or measuring (mode 1) each run of text at
// the pen and each frame with its top-left corner at the pen.
//
// Malformed escapes end: an escape without a colon is drawn as text up to
// the end, an escape without digits is frame 0, and a name that is no
// sprite is skipped (no width) with one console line.
#include "engine/core/system/console.h"
#include "game/link/link_rows.h"
#include "game/link/zal.h"
#include "game/link/zal_direct.h"

using namespace game_manifest;
using zal::Value;

namespace {

constexpr double kDraw = 0;
constexpr double kMeasure = 1;

class Pen {
  public:
    Pen(zal::Script& s, const Value& x, const Value& y, const Value& mode)
        : m_s(s), m_x(x), m_y(y), m_mode(mode) {}

    void Flush() {
        Value width = m_s.call(kBuiltin_string_width, m_run);
        if (m_mode == kDraw) m_s.call(kBuiltin_draw_text, m_x, m_y, m_run);
        if (m_mode == kMeasure) m_width += width;
        m_x += width;
        m_run = "";
    }
    void FlushLast() {
        if (m_run == "") return;
        if (m_mode == kDraw) m_s.call(kBuiltin_draw_text, m_x, m_y, m_run);
        if (m_mode == kMeasure) m_width += m_s.call(kBuiltin_string_width, m_run);
    }
    void Frame(const Value& name, const Value& frame) {
        Value sprite = m_s.call(kBuiltin_asset_get_index, name);
        if (sprite < 0) {
            g_DebugConsole->Output("sprite_text_impl: no sprite named %s\n", name.text().c_str());
            return;
        }
        if (m_mode == kDraw) {
            zal::draw_sprite(m_s, sprite, frame, m_x + m_s.call(kBuiltin_sprite_get_xoffset, sprite),
                             m_y + m_s.call(kBuiltin_sprite_get_yoffset, sprite));
        }
        Value width = m_s.call(kBuiltin_sprite_get_width, sprite);
        if (m_mode == kMeasure) m_width += width;
        m_x += width;
    }
    void Add(const Value& text) { m_run += text; }
    const Value& Width() const { return m_width; }

  private:
    zal::Script& m_s;
    Value m_x, m_y, m_mode;
    Value m_run = "";
    Value m_width = 0;
};

} // namespace

// sprite_text_impl(x, y, text, mode): mode 1 gives the width, mode 0 draws
// and gives 0.
ZAL_SCRIPT(zal_Script_sprite_text_impl) {
    Value text = s.arg(2);
    Value mode = s.arg(3);
    Pen pen(s, s.arg(0), s.arg(1), mode);
    const Value n = s.call(kBuiltin_string_length, text);
    auto at = [&](const Value& i) { return s.call(kBuiltin_string_char_at, text, i); };
    for (Value i = 1; i <= n; i += 1) {
        Value c = at(i);
        if (!(c == "\\")) {
            pen.Add(c);
            continue;
        }
        if (i == n) {
            pen.Add("\\");
            continue;
        }
        if (at(i + 1) == "\\") {
            pen.Add("\\");
            i += 1;
            continue;
        }
        Value j = i + 1;
        Value name = "";
        while (j <= n && !(at(j) == ":")) {
            name += at(j);
            j += 1;
        }
        if (j > n) { // no colon: the rest is text
            pen.Add(Value("\\") + name);
            break;
        }
        pen.Flush();
        j += 1;
        Value digits = "";
        while (j <= n && zal::ord(at(j)) >= 48 && zal::ord(at(j)) <= 57) {
            digits += at(j);
            j += 1;
        }
        pen.Frame(name, digits == "" ? Value(0) : s.call(kBuiltin_real, digits));
        i = j - 1;
    }
    pen.FlushLast();
    if (mode == kMeasure) return s.ret(pen.Width());
    return s.ret(0);
}

// draw_text_sprite(x, y, text).
ZAL_SCRIPT(zal_Script_draw_text_sprite) {
    s.script(zal_Script_sprite_text_impl, s.arg(0), s.arg(1), s.arg(2), kDraw);
}

// string_width_sprite(text): the width of the text with its sprites.
ZAL_SCRIPT(zal_Script_string_width_sprite) {
    return s.ret(s.script(zal_Script_sprite_text_impl, 0, 0, s.arg(0), kMeasure));
}
