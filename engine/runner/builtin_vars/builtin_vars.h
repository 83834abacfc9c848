// The builtin variables: x, speed, image_index, room, argument0 and the
// others, registered into the core's builtin-variable table in a fixed order
// that gives each its id (its row). Instance rows come first (x is id 0),
// then the game-wide rows, then the platform rows.
//
// The rows' state lives in the instance, the running room or the engine;
// state that belongs to subsystems above this one is reached through the
// hooks below, which those subsystems fill in at start-up.
#pragma once

#include <cstdint>

#include "engine/core/builtins/builtin_variables.h"

class CInstance;
struct RValue;

// Empties the table and registers every row in order: the instance rows
// (Variable_BuiltIn_InitInstance), then the game-wide rows
// (Variable_BuiltIn_InitGlobal), the platform rows last. Run once by the
// core start, before any builtin function is registered.
void Variable_BuiltIn_Init();
void Variable_BuiltIn_InitInstance();
void Variable_BuiltIn_InitGlobal();

// The number of rows registered before the first game-wide row: ids below it
// belong to instances, and the global variable builtins treat them as
// unknown.
int32_t Variable_BuiltIn_InstanceBoundary();

// ---- Rows whose state belongs to other subsystems ---------------------------

// Rows registered here, in their place in the order, whose getter and setter
// their owning subsystem supplies: the score counters and captions, the
// physics rows and the platform rows.
enum class ForeignVariable : int32_t {
    Score,
    Lives,
    Health,
    ShowScore,
    ShowLives,
    ShowHealth,
    CaptionScore,
    CaptionLives,
    CaptionHealth,
    PhyRotation,
    PhyPositionX,
    PhyPositionY,
    PhyPositionXPrevious,
    PhyPositionYPrevious,
    PhyAngularVelocity,
    PhyLinearVelocityX,
    PhyLinearVelocityY,
    PhySpeedX,
    PhySpeedY,
    PhySpeed,
    PhyAngularDamping,
    PhyLinearDamping,
    PhyBullet,
    PhyFixedRotation,
    PhyActive,
    PhySleeping,
    PhyDynamic,
    PhyKinematic,
    PhyMass,
    PhyInertia,
    PhyComX,
    PhyComY,
    PhyCollisionPoints,
    PhyCollisionX,
    PhyCollisionY,
    PhyColNormalX,
    PhyColNormalY,
    OsType,
    OsDevice,
    OsVersion,
    OsBrowser,
    BrowserWidth,
    BrowserHeight,
    Count
};

struct ForeignVariableAccessors {
    BuiltinVariableGetter getter = nullptr;
    BuiltinVariableSetter setter = nullptr;
};

// Filled in by the owners. The registered rows forward to these; a getter not
// yet supplied yields undefined and a setter not yet supplied refuses the
// write. Whether a row is writable is fixed at registration.
extern ForeignVariableAccessors g_ForeignVariables[int32_t(ForeignVariable::Count)];

// ---- What the instance rows need from higher subsystems ----------------------

struct InstanceVariableHooks {
    // The layer of that id in the running room when it exists and was not
    // made by the engine for a depth: what `layer` reads.
    bool (*layer_is_script_layer)(int32_t layer_id) = nullptr;
    bool (*layer_exists)(int32_t layer_id) = nullptr;
    // Takes the instance off its layer (clearing its on-layer flag).
    void (*layer_remove_instance)(CInstance* instance) = nullptr;
    void (*layer_add_instance)(CInstance* instance, int32_t layer_id) = nullptr;

    // Anti-aliasing levels the display supports.
    int32_t (*display_aa)() = nullptr;
    // The map describing the running skeleton-animation or gesture event, -1
    // outside one.
    int32_t (*event_data_map)() = nullptr;
};
extern InstanceVariableHooks g_InstanceVariableHooks;
