// Extension packages and DLL calls: the one install function that fills the
// Runner's and the core's seams (the EXTN chunk, preparation, game start and
// end, calls by function id and the external_ builtins).
#pragma once

void Extensions_Install();
