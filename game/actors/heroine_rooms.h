// The heroine's dealings with rooms and progress, called from her step.
#pragma once

#include "game/link/zal.h"

// Saves once for each progress flag (can_duck, hi, fast) that changed since
// she last looked, then remembers their values.
void Heroine_SaveChangedProgress(zal::Event& e);
// When her origin has left the room across an edge along which her screen's
// exit record leads out: puts her at the same offset in the record's target
// screen and asks for the target room (or a restart of this one) at the end
// of the frame. True when it did.
bool Heroine_TakeScreenExit(zal::Event& e);
