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

// A binding of the kind (kKindKey, ...) appended to an action's bindings
// list, with the direction for an axis or a hat: what the assignment
// scripts do when the list holds no waiting binding, without looking for
// one (a list just emptied holds none).
void Input_AppendBinding(zal::Code& c, const zal::Value& bindings, double kind, const zal::Value& input,
                         const zal::Value* direction = nullptr);
