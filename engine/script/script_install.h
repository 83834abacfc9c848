// Connects the script object runtime to the core: the conversion, property
// and exception hooks of the interpreter, the object model's accessor,
// dispose and shut-down hooks, the argument getters' ToNumber, the value
// text's toString call, script_execute's function-object call and the
// game-data reader's global set-up. Run once at start-up.
#pragma once

void Script_Install();
