// The debugger's game-structure packet (command 2): the running game's code
// entries, objects with their handlers, scripts, builtin and variable names,
// room creation code and timelines, by name, index and bytecode address. Also
// the record of which global variable names the debugger has been sent.
#pragma once

#include <cstdint>

class DebugWriter;

// Section tags: four characters read from the most significant byte down.
constexpr uint32_t kDebugTagVersion = 0x5645525F;      // VER_
constexpr uint32_t kDebugTagCode = 0x434F4445;         // CODE
constexpr uint32_t kDebugTagObjects = 0x4F424A5F;      // OBJ_
constexpr uint32_t kDebugTagScripts = 0x53435254;      // SCRT
constexpr uint32_t kDebugTagFunctions = 0x46554E43;    // FUNC
constexpr uint32_t kDebugTagCreationCode = 0x43434F44; // CCOD
constexpr uint32_t kDebugTagTimelines = 0x544D4C4E;    // TMLN
constexpr uint32_t kDebugStructureVersion = 9;
// Event types every object lists, empty ones as a zero count.
constexpr int32_t kDebugEventTypes = 15;
// Instance variables are named by 100000 + slot, code locals by 200000 + n.
constexpr int32_t kDebugInstanceIdBase = 100000;
constexpr int32_t kDebugLocalIdBase = 200000;

// Each writes one section body at the writer's position.
void Debug_WriteCodeSection(DebugWriter* out);
void Debug_WriteObjectSection(DebugWriter* out);
void Debug_WriteScriptSection(DebugWriter* out);
// Also starts a new record of sent global names: every named slot written
// here counts as sent.
void Debug_WriteFunctionSection(DebugWriter* out);
void Debug_WriteCreationCodeSection(DebugWriter* out);
void Debug_WriteTimelineSection(DebugWriter* out);

// The whole packet after the 12-byte reply header: the version words and the
// six tagged sections.
void Debug_WriteGameStructure(DebugWriter* out);

// True when global slot's name has not been sent yet, marking it sent. Slots
// above 99999, and any slot before the first function section, are always
// unsent and stay unmarked.
bool Debug_GlobalNameUnsent(int32_t slot);
// Drops the record: a debugger that connects later has been sent no names.
void Debug_ForgetSentNames();
