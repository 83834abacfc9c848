// Fonts, text drawing and backgrounds: Text_Install fills the Runner's font
// and background content hooks with this subsystem's records, registers the
// text builtins with the graphic family and resets the text state at a game
// restart and at shut-down.
#pragma once

void Text_Install();
