// The content lint of the game's data: rules the engine cannot check but the
// game's code relies on (fixed indices and names, room geometry, block
// placement, actor placement, the font's measures). The data-file command
// runs it with --lint and refuses to build while an error stands. Rooms are
// checked as far as they exist; checks of assets not yet in the manifest
// are skipped.
#pragma once

#include <string>
#include <vector>

#include "tools/datapack/game_description.h"

namespace datapack {

struct LintFinding {
    std::string place; // "manifest.txt:12", the file and line it concerns
    std::string message;
    bool warning = false;
    std::string Text() const { return place + ": " + (warning ? "warning: " : "") + message; }
};

std::vector<LintFinding> ContentLint_Run(const GameDescription& game);

// A gate of the world: a passage the heroine can take only with one of her
// abilities, checked by searching her reach without it and with it.
struct GateResult {
    std::string name, ability;
    enum State { kUnchecked, kHolds, kOpenWithout, kClosedWith } state = kUnchecked;
    std::string Text() const;
};

// The lint with what it found about the heroine's reach: the gates, and per
// set of abilities the screens she reaches in each room.
struct LintReport {
    std::vector<LintFinding> findings;
    std::vector<GateResult> gates;
    std::vector<std::string> reach;
};
LintReport ContentLint_Report(const GameDescription& game);

// The advance of each frame of a sprite font with 1 pixel of separation:
// the width the frame is trimmed to on its texture page + 1.
std::vector<int32_t> ContentLint_GlyphAdvances(const Sprite& font);

} // namespace datapack
