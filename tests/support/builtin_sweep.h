// What the runs that call every registered builtin share (the builtin fuzzer
// and the test of builtins called where self is not an instance): the
// builtins they leave out, with the reason, and their game.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/builtins/builtins.h"
#include "platform/dialog.h"
#include "tools/datapack/game_description.h"

namespace builtin_sweep {

struct LeftOut {
    const char* name;
    bool prefix; // every builtin whose name starts with `name`
    const char* reason;
};

// The row that leaves a builtin out, or null when it is called: builtins
// that start processes, reach hosts other than this one or wait for a
// person. Each run adds the rows of its own.
const LeftOut* LeftOutFor(std::string_view name);
// The same test against a list of rows.
const LeftOut* FindLeftOut(const LeftOut* rows, size_t count, std::string_view name);

// The game: sprites of every kind (0 bitmap with two frames, 1 bitmap with
// a hole, 2 skeleton, 3 vector), a background with a tile set, a font, a
// sound, paths (one of three points, one of many), a script scr_echo, a
// timeline, a shader; objects 0 oCaller (whose Step and Draw events call
// the builtin `caller` with 0 and 1), 1 oOther (solid), 2 oChild (child of
// oOther), 3 oBody (physics); rooms 0 rmFirst (instances kCallerInstance of
// oCaller, kOtherInstance of oOther, kChildInstance of oChild) and 1
// rmPhysics (a physics world with an oCaller and an oBody). `legacy`: data
// without layers, with room backgrounds and tiles. The collector and the
// script runtime are on.
constexpr int32_t kRoomSize = 64;
constexpr int32_t kCallerInstance = 100001;
constexpr int32_t kOtherInstance = 100002;
constexpr int32_t kChildInstance = 100003;
constexpr int32_t kManyPathPoints = 2000;
datapack::GameDescription Game(bool legacy, const std::string& caller);

// Appends a code entry assembled from zalasm source; its index. A source
// the assembler refuses ends the process with its message.
int32_t AddCode(datapack::GameDescription& game, const std::string& name, const std::string& source);

// The answer a sweep gives every message box: "Ignore" where the box offers
// it (an error report: the run goes on), else the first button.
int AnswerIgnoreOrFirst(const std::string& text, const std::vector<platform::DialogButton>& buttons);

// Registers a builtin of the run's own after the engine's builtins at every
// game start: call it from the harness's after_install.
void AddBuiltinAtStart(const char* name, BuiltinFunction function, int32_t argument_count);

} // namespace builtin_sweep
