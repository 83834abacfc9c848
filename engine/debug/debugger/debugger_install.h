// The remote debugger's install: fills the socket layer's debugger hooks, the
// interpreter's debugger seam, the Runner's debug hooks (service, restart,
// event log) and the error report's hand-over to a connected debugger.
#pragma once

#include <string>

void Debugger_Install();
// Forgets every piece of debugger state (a new run).
void Debugger_Reset();

// The error text held for the next paused state reply while a connected
// debugger holds the game after a runtime error; taking it clears it.
std::string Debug_TakePendingError();
