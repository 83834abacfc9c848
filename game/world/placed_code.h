// The creation code of placed instances, kept as data: the content's room
// files give each code-carrying instance its assignments, the data-file tool
// lists them in the generated header, and one routine runs an instance's
// assignments in their written order.
#pragma once

#include <cstddef>

#include "game/link/zal.h"

namespace game_world {

// One assignment of a placed instance's creation code. `value` is a text when
// `text` is set; otherwise a number or a form of the instance's own values
// ("ystart", "ystart+32", "hper/4", "-hper/4"). The name "exit" writes an exit
// record into the instance's exit grid: "COLUMN,ROW=ROOM,COLUMN,ROW,AXIS".
struct PlacedValue {
    void (*code)(CInstance* self, CInstance* other);
    const char* name;
    const char* value;
    bool text;
};

// The generated table, in code-row order, each row's values in written order.
const PlacedValue* PlacedCode_Table(size_t* count);

// Runs the values on self, in order. A name that is no variable of the game,
// or a value that is no number or known form, is the runtime's error.
void PlacedCode_Apply(zal::Code& c, const PlacedValue* values, size_t count);

} // namespace game_world
