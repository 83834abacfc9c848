/*
 * Gives scripts their access to particle types, systems, emitters and effects. A handler unpacks
 * its arguments by position with the typed getters, passes them to one operation, and writes a
 * result where the operation has an answer. The handlers hold no state between calls: the indices
 * that the create handlers return are what the script passes back in later calls. The handlers
 * form a table that InitParticleFunctions registers. Only the layer variant of system creation
 * looks at argc; the others read args by index and rely on those arguments being present.
 */
#include "engine/particles/builtins/particle_builtins.h"

#include "engine/core/builtins/argument_getters.h"
#include "engine/core/builtins/builtin_results.h"
#include "engine/core/builtins/builtin_rows.h"
#include "engine/core/value/rvalue.h"
#include "engine/layers/room_layers/layer_manager.h"
#include "engine/particles/draw/particle_draw.h"
#include "engine/particles/effects/effects.h"
#include "engine/particles/system/particle_layers.h"
#include "engine/particles/system/particle_update.h"
#include "engine/particles/system/particles.h"

namespace {

// The layer an argument names in the layer builtins' target room: by name
// for a string, else by id. Null when there is none.
CLayer* LayerArgument(RValue* args, int n) {
    // The target room is fetched on each call, so the same argument can name another layer once
    // the target has changed.
    CRoom* room = CLayerManager::GetTargetRoom();
    // The test is on the value's kind, not its contents: the string "3" looks for a layer named 3,
    // while the number 3 looks for the layer with id 3.
    if (args[n].Kind() == VALUE_STRING) return CLayerManager::GetLayerFromName(room, QbGetString(args, n));
    return CLayerManager::GetLayerFromID(room, QbGetInt32(args, n));
}

// ---- Types ----
void F_PartTypeCreate(ZR_BUILTIN_ARGS) {
    // The index stored here is what the other type builtins expect as their first argument.
    QbSetReal(result, ParticleType_Create());
}
void F_PartTypeDestroy(ZR_BUILTIN_ARGS) {
    ParticleType_Destroy(QbGetInt32(args, 0));
}
void F_PartTypeExists(ZR_BUILTIN_ARGS) {
    // The answer goes back as the number 1 or 0, as in the other two exists builtins.
    QbSetReal(result, ParticleType_Exists(QbGetInt32(args, 0)) ? 1 : 0);
}
void F_PartTypeClear(ZR_BUILTIN_ARGS) {
    ParticleType_Clear(QbGetInt32(args, 0));
}
void F_PartTypeShape(ZR_BUILTIN_ARGS) {
    ParticleType_SetShape(QbGetInt32(args, 0), QbGetInt32(args, 1));
}
void F_PartTypeSprite(ZR_BUILTIN_ARGS) {
    ParticleType_SetSprite(QbGetInt32(args, 0), QbGetInt32(args, 1), QbGetBool(args, 2), QbGetBool(args, 3),
                           QbGetBool(args, 4));
}
void F_PartTypeSize(ZR_BUILTIN_ARGS) {
    // Low and high starting size come first, then the increment and the wiggle. The built-in
    // effects fill the same parameters in that order.
    ParticleType_SetSize(QbGetInt32(args, 0), QbGetFloat(args, 1), QbGetFloat(args, 2), QbGetFloat(args, 3),
                         QbGetFloat(args, 4));
}
void F_PartTypeScale(ZR_BUILTIN_ARGS) {
    ParticleType_SetScale(QbGetInt32(args, 0), QbGetFloat(args, 1), QbGetFloat(args, 2));
}
void F_PartTypeLife(ZR_BUILTIN_ARGS) {
    ParticleType_SetLife(QbGetInt32(args, 0), QbGetInt32(args, 1), QbGetInt32(args, 2));
}
void F_PartTypeStep(ZR_BUILTIN_ARGS) {
    ParticleType_SetStep(QbGetInt32(args, 0), QbGetInt32(args, 1), QbGetInt32(args, 2));
}
void F_PartTypeDeath(ZR_BUILTIN_ARGS) {
    ParticleType_SetDeath(QbGetInt32(args, 0), QbGetInt32(args, 1), QbGetInt32(args, 2));
}
void F_PartTypeSpeed(ZR_BUILTIN_ARGS) {
    ParticleType_SetSpeed(QbGetInt32(args, 0), QbGetFloat(args, 1), QbGetFloat(args, 2), QbGetFloat(args, 3),
                          QbGetFloat(args, 4));
}
void F_PartTypeDirection(ZR_BUILTIN_ARGS) {
    ParticleType_SetDirection(QbGetInt32(args, 0), QbGetFloat(args, 1), QbGetFloat(args, 2),
                              QbGetFloat(args, 3), QbGetFloat(args, 4));
}
void F_PartTypeOrientation(ZR_BUILTIN_ARGS) {
    // Takes one argument more than the direction builtin: a closing flag, which the rain effect
    // sets and the explosion, sparkle and snow effects leave off.
    ParticleType_SetOrientation(QbGetInt32(args, 0), QbGetFloat(args, 1), QbGetFloat(args, 2),
                                QbGetFloat(args, 3), QbGetFloat(args, 4), QbGetBool(args, 5));
}
void F_PartTypeGravity(ZR_BUILTIN_ARGS) {
    // The amount comes before the direction; the firework effect, for example, passes 270 as
    // direction to pull its particles down.
    ParticleType_SetGravity(QbGetInt32(args, 0), QbGetFloat(args, 1), QbGetFloat(args, 2));
}
void F_PartTypeColour1(ZR_BUILTIN_ARGS) {
    ParticleType_Colour1(QbGetInt32(args, 0), QbGetColour(args, 1));
}
void F_PartTypeColour2(ZR_BUILTIN_ARGS) {
    ParticleType_Colour2(QbGetInt32(args, 0), QbGetColour(args, 1), QbGetColour(args, 2));
}
void F_PartTypeColour3(ZR_BUILTIN_ARGS) {
    ParticleType_Colour3(QbGetInt32(args, 0), QbGetColour(args, 1), QbGetColour(args, 2),
                         QbGetColour(args, 3));
}
void F_PartTypeColourMix(ZR_BUILTIN_ARGS) {
    ParticleType_ColourMix(QbGetInt32(args, 0), QbGetColour(args, 1), QbGetColour(args, 2));
}
void F_PartTypeColourRGB(ZR_BUILTIN_ARGS) {
    // All six values go through the colour getter, like the whole colours above, so its conversion
    // applies to them too.
    ParticleType_ColourRGB(QbGetInt32(args, 0), QbGetColour(args, 1), QbGetColour(args, 2),
                           QbGetColour(args, 3), QbGetColour(args, 4), QbGetColour(args, 5),
                           QbGetColour(args, 6));
}
void F_PartTypeColourHSV(ZR_BUILTIN_ARGS) {
    ParticleType_ColourHSV(QbGetInt32(args, 0), QbGetColour(args, 1), QbGetColour(args, 2),
                           QbGetColour(args, 3), QbGetColour(args, 4), QbGetColour(args, 5),
                           QbGetColour(args, 6));
}
void F_PartTypeAlpha1(ZR_BUILTIN_ARGS) {
    ParticleType_Alpha1(QbGetInt32(args, 0), QbGetFloat(args, 1));
}
void F_PartTypeAlpha2(ZR_BUILTIN_ARGS) {
    ParticleType_Alpha2(QbGetInt32(args, 0), QbGetFloat(args, 1), QbGetFloat(args, 2));
}
void F_PartTypeAlpha3(ZR_BUILTIN_ARGS) {
    ParticleType_Alpha3(QbGetInt32(args, 0), QbGetFloat(args, 1), QbGetFloat(args, 2), QbGetFloat(args, 3));
}
void F_PartTypeBlend(ZR_BUILTIN_ARGS) {
    ParticleType_SetBlend(QbGetInt32(args, 0), QbGetBool(args, 1));
}

// ---- Systems ----
void F_PartSystemCreate(ZR_BUILTIN_ARGS) {
    // No layer is named (-1) and the persistent flag is on, so this system outlives the room,
    // unlike one made by the layer variant with a single argument.
    QbSetReal(result, ParticleSystem_Create(-1, true));
}
// (layer[, persistent]): one argument makes a system destroyed at room end.
void F_PartSystemCreateLayer(ZR_BUILTIN_ARGS) {
    // Stored first so that both early returns below answer -1 without creating a system.
    QbSetReal(result, -1);
    if (argc < 1) return;
    const CLayer* layer = LayerArgument(args, 0);
    if (layer == nullptr) return;
    // The argc test must stay in front: it stops the second argument from being read when only a
    // layer was given, and leaves the persistent flag false.
    QbSetReal(result, ParticleSystem_Create(layer->id, argc > 1 && QbGetBool(args, 1)));
}
void F_PartSystemDestroy(ZR_BUILTIN_ARGS) {
    ParticleSystem_Destroy(QbGetInt32(args, 0));
}
void F_PartSystemExists(ZR_BUILTIN_ARGS) {
    QbSetReal(result, ParticleSystem_Exists(QbGetInt32(args, 0)) ? 1 : 0);
}
void F_PartSystemClear(ZR_BUILTIN_ARGS) {
    ParticleSystem_Clear(QbGetInt32(args, 0));
}
void F_PartSystemDrawOrder(ZR_BUILTIN_ARGS) {
    // True draws from the first particle to the last, so later ones cover earlier ones; false
    // walks the list backwards.
    ParticleSystem_SetDrawOrder(QbGetInt32(args, 0), QbGetBool(args, 1));
}
void F_PartSystemDepth(ZR_BUILTIN_ARGS) {
    // In rooms without layers this value decides the drawing turn: systems are drawn from the
    // greatest depth down.
    ParticleSystem_SetDepth(QbGetInt32(args, 0), QbGetFloat(args, 1));
}
void F_PartSystemPosition(ZR_BUILTIN_ARGS) {
    // The offset is added when particles are drawn, so a move also shifts those already alive: a
    // particle at x 10 in a system at x 100 appears at 110.
    ParticleSystem_SetPosition(QbGetInt32(args, 0), QbGetFloat(args, 1), QbGetFloat(args, 2));
}
void F_PartSystemAutomaticUpdate(ZR_BUILTIN_ARGS) {
    ParticleSystem_SetAutoUpdate(QbGetInt32(args, 0), QbGetBool(args, 1));
}
void F_PartSystemAutomaticDraw(ZR_BUILTIN_ARGS) {
    // Turning this off takes the system out of the layer and depth drawing; F_PartSystemDrawit
    // still draws it, as that path does not test the flag.
    ParticleSystem_SetAutoDraw(QbGetInt32(args, 0), QbGetBool(args, 1));
}
void F_PartSystemUpdate(ZR_BUILTIN_ARGS) {
    ParticleSystem_Update(QbGetInt32(args, 0));
}
void F_PartSystemDrawit(ZR_BUILTIN_ARGS) {
    // Draws at once, at the current drawing depth, and leaves the blend mode normal even if the
    // script had set another one before.
    ParticleSystem_Draw(QbGetInt32(args, 0));
}
void F_PartSystemGetLayer(ZR_BUILTIN_ARGS) {
    QbSetReal(result, ParticleSystem_GetLayer(QbGetInt32(args, 0)));
}
// Always answers -1, also when it moved the system.
void F_PartSystemLayer(ZR_BUILTIN_ARGS) {
    QbSetReal(result, -1);
    // The layer is the second argument here, but the first one in F_PartSystemCreateLayer.
    const CLayer* layer = LayerArgument(args, 1);
    // An unknown layer leaves the system where it was, and the script cannot tell this from the
    // result.
    if (layer != nullptr) ParticleSystem_SetLayer(QbGetInt32(args, 0), layer->id);
}

// ---- Particles and emitters ----
void F_PartParticlesCreate(ZR_BUILTIN_ARGS) {
    Particles_Create(QbGetInt32(args, 0), QbGetFloat(args, 1), QbGetFloat(args, 2), QbGetInt32(args, 3),
                     QbGetInt32(args, 4));
}
void F_PartParticlesCreateColour(ZR_BUILTIN_ARGS) {
    // The colour sits between type and count, which moves the count from argument 4 to argument 5
    // compared with the builtin above.
    Particles_CreateColour(QbGetInt32(args, 0), QbGetFloat(args, 1), QbGetFloat(args, 2), QbGetInt32(args, 3),
                           QbGetColour(args, 4), QbGetInt32(args, 5));
}
void F_PartParticlesClear(ZR_BUILTIN_ARGS) {
    Particles_Clear(QbGetInt32(args, 0));
}
void F_PartParticlesCount(ZR_BUILTIN_ARGS) {
    QbSetReal(result, Particles_Count(QbGetInt32(args, 0)));
}
void F_PartEmitterCreate(ZR_BUILTIN_ARGS) {
    // An emitter index has meaning only together with its system, so the other single-emitter
    // builtins take the system first and the emitter second.
    QbSetReal(result, ParticleEmitter_Create(QbGetInt32(args, 0)));
}
void F_PartEmitterDestroy(ZR_BUILTIN_ARGS) {
    ParticleEmitter_Destroy(QbGetInt32(args, 0), QbGetInt32(args, 1));
}
void F_PartEmitterDestroyAll(ZR_BUILTIN_ARGS) {
    ParticleEmitter_DestroyAll(QbGetInt32(args, 0));
}
void F_PartEmitterExists(ZR_BUILTIN_ARGS) {
    QbSetReal(result, ParticleEmitter_Exists(QbGetInt32(args, 0), QbGetInt32(args, 1)) ? 1 : 0);
}
void F_PartEmitterClear(ZR_BUILTIN_ARGS) {
    ParticleEmitter_Clear(QbGetInt32(args, 0), QbGetInt32(args, 1));
}
void F_PartEmitterRegion(ZR_BUILTIN_ARGS) {
    ParticleEmitter_Region(QbGetInt32(args, 0), QbGetInt32(args, 1), QbGetFloat(args, 2), QbGetFloat(args, 3),
                           QbGetFloat(args, 4), QbGetFloat(args, 5), QbGetInt32(args, 6),
                           QbGetInt32(args, 7));
}
void F_PartEmitterBurst(ZR_BUILTIN_ARGS) {
    // Burst and stream share one argument order: system, emitter, particle type, number.
    ParticleEmitter_Burst(QbGetInt32(args, 0), QbGetInt32(args, 1), QbGetInt32(args, 2), QbGetInt32(args, 3));
}
void F_PartEmitterStream(ZR_BUILTIN_ARGS) {
    ParticleEmitter_Stream(QbGetInt32(args, 0), QbGetInt32(args, 1), QbGetInt32(args, 2),
                           QbGetInt32(args, 3));
}

// ---- Effects ----
void F_EffectCreateAbove(ZR_BUILTIN_ARGS) {
    // The leading flag means "below", so it is false here and true in F_EffectCreateBelow. Rain
    // and snow ignore the x and y given.
    Effect_Create(false, QbGetInt32(args, 0), QbGetFloat(args, 1), QbGetFloat(args, 2), QbGetInt32(args, 3),
                  QbGetColour(args, 4));
}
void F_EffectCreateBelow(ZR_BUILTIN_ARGS) {
    Effect_Create(true, QbGetInt32(args, 0), QbGetFloat(args, 1), QbGetFloat(args, 2), QbGetInt32(args, 3),
                  QbGetColour(args, 4));
}
void F_EffectClear(ZR_BUILTIN_ARGS) {
    // Empties the below and the above system together; there is no builtin here for just one of
    // them.
    Effect_Clear();
}

// The rows are pulled in after the handlers, inside the same unnamed namespace, because they can
// only name functions already declared in it.
const BuiltinRow kParticleBuiltinRows[] = {
#include "engine/particles/builtins/particle_builtin_table.inc"
};

} // namespace

void InitParticleFunctions() {
    // The array is passed as a whole, so a row added to the included table needs no count changed
    // here.
    Builtins_RegisterRows(kParticleBuiltinRows);
}
