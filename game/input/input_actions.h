// What the input library's files share.
#pragma once

#include "game/link/zal.h"

// The default bindings of the six actions, appended in the order keys,
// buttons, axes, hats (the input controller's create event makes them when
// there is no options file; loading a rejected options file makes them
// again).
void Input_MakeDefaultBindings(zal::Code& c);
