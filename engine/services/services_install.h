// Platform services: the one install function that fills the Runner's and
// the core's seams with this subsystem's functions.
#pragma once

void Services_Install();
