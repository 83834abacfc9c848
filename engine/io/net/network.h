// The network builtin family's registration, which first empties the slot
// table. The tick and the shut-down are in net_slots.h.
#pragma once

#include <cstddef>

void InitNetworkFunctions();
extern const size_t kNetworkBuiltinRowCount;
