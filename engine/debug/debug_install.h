// Debugging and diagnostics: the one install function that fills the
// Runner's and the core's seams with the profiler's, the overlay's and the
// event names' functions.
#pragma once

void Debug_Install();
