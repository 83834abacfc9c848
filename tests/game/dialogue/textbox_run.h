// Textboxes laid out in the game's font in a 320 x 180 view at (0, 0): the
// text measuring and camera builtins must be registered, and the game's
// sprite font is made as the start-up makes it when the engine can.
#pragma once

#include <string>

#include "engine/core/object/script.h"
#include "tests/game/dialogue/dialogue_run.h"

namespace dialogue_test {

template <typename Base> class TextboxRunOf : public Base {
  protected:
    void SetUp() override {
        Base::SetUp();
        if (this->IsSkipped() || this->HasFatalFailure()) return;
        for (const char* name :
             {"string_width", "string_height", "draw_text", "camera_get_view_x", "camera_get_view_y"}) {
            int32_t id = -1;
            if (!Code_Function_Find(name, &id)) GTEST_SKIP() << name << " is not registered yet";
        }
        game_test::TestCode code(Instance_GlobalSelf());
        code.global(game_manifest::kVar_view_width) = 320;
        code.global(game_manifest::kVar_view_height) = 180;
        code.global(game_manifest::kVar_zevi_font) =
            code.call(game_manifest::kBuiltin_font_add_sprite,
                      code.call(game_manifest::kBuiltin_asset_get_index, "sFont"), 32, true, 1);
        // The camera's room start parks the view off every screen until a
        // heroine moves it; these rooms have none.
        this->Builtin("camera_set_view_pos", {this->Builtin("view_get_camera", {0}), 0, 0});
        // Measured in the font the layout selects.
        this->Builtin("draw_set_font", {code.global(game_manifest::kVar_zevi_font).get()});
    }

    // A textbox at (x, y) for the text on that side of the speaker, laid out.
    CInstance* Open(double x, double y, const std::string& text, double ori = 1, CInstance* npc = nullptr) {
        CInstance* box = Command_CreateInstance(game_manifest::kObject_oTextbox, float(x), float(y));
        game_test::TestCode code(box);
        code.var(game_manifest::kVar_ori) = ori;
        code.var(game_manifest::kVar_text) = text;
        code.var(game_manifest::kVar_npc) = npc != nullptr ? double(npc->id) : -4.0;
        code.event_user(1);
        return box;
    }
    double Width(const std::string& text) { return this->Builtin("string_width", {text}).real(); }
    double LineHeight() { return this->Builtin("string_height", {"A"}).real(); }
    zal::Value Var(CInstance* box, int32_t slot) { return game_test::TestCode(box).var(slot).get(); }
    // One normal step of the textbox, as the frame runs it.
    void Step(CInstance* box) { game_test::TestCode(box).event_perform(3, 0); }
};

using TextboxRun = TextboxRunOf<DialogueRun>;

} // namespace dialogue_test
