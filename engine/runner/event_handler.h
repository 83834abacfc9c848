// An event handler (or a timeline moment): the code entry it runs and the
// object whose data defined it. Objects share handlers with their
// descendants, so one CEvent may sit in many event tables; only the defining
// object owns it.
//
// Code entries are run by the code module through EventCodeHooks: compiled
// game code binds its code table, the interpreter its bytecode runner.
#pragma once

#include <cstdint>

class CInstance;
struct CompiledCodeEntry;

struct CEvent {
    int32_t code_index = -1;   // code entry of the game data, -1 without code
    int32_t object_index = -1; // the defining object; timeline moments leave it -1

    // Runs the code entry for self and other. The legacy-action relative flag
    // is saved, cleared for the handler and restored afterwards, so that no
    // handler starts in relative mode.
    void Execute(CInstance* self, CInstance* other) const;
};

struct EventCodeHooks {
    // Runs code entry `index` for self and other and reports its own
    // failures (a pending error is shown and cleared). Unset: the compiled
    // code table bound with Event_BindCompiledCode, if any, is used.
    void (*execute)(CInstance* self, CInstance* other, int32_t index) = nullptr;
    // True when handlers get code: the game data has a CODE chunk or the
    // game runs compiled code. Unset: true.
    bool (*game_has_code)() = nullptr;
};
extern EventCodeHooks g_EventCodeHooks;

// The compiled game's code table (one row per code entry); null unbinds.
void Event_BindCompiledCode(const CompiledCodeEntry* table, int32_t count);

// Code index for a handler loaded from the game data: the index itself when
// the game has code, else -1.
int32_t Event_CodeIndexForLoad(int32_t index);
