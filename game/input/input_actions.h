// What the input library's files share.
#pragma once

#include "game/link/zal.h"

// The default bindings of the six actions, appended in the order keys,
// buttons, axes, hats (the input controller's create event makes them when
// there is no options file).
void Input_MakeDefaultBindings(zal::Code& c);

// The default bindings of every defined action that holds no binding (the
// options file bound none for it, or was rejected): a loaded file never
// leaves an action without controls. Nothing without an input controller.
void Input_BindUnboundActions(zal::Code& c);
