#include "engine/particles/builtins/particle_builtins.h"

#include "engine/core/builtins/argument_getters.h"
#include "engine/core/builtins/builtin_rows.h"
#include "engine/core/value/rvalue.h"
#include "engine/layers/room_layers/layer_manager.h"
#include "engine/particles/draw/particle_draw.h"
#include "engine/particles/effects/effects.h"
#include "engine/particles/system/particle_layers.h"
#include "engine/particles/system/particle_update.h"
#include "engine/particles/system/particles.h"

namespace {

int32_t I(RValue* args, int n) {
    return QbGetInt32(args, n);
}
float F(RValue* args, int n) {
    return QbGetFloat(args, n);
}
bool B(RValue* args, int n) {
    return QbGetBool(args, n);
}
uint32_t C(RValue* args, int n) {
    return uint32_t(QbGetInt32(args, n));
}
void SetNumber(RValue& result, double value) {
    RValue_SetReal(&result, value);
}

// The layer an argument names in the layer builtins' target room: by name
// for a string, else by id. Null when there is none.
CLayer* LayerArgument(RValue* args, int n) {
    CRoom* room = CLayerManager::GetTargetRoom();
    if (args[n].Kind() == VALUE_STRING) return CLayerManager::GetLayerFromName(room, QbGetString(args, n));
    return CLayerManager::GetLayerFromID(room, I(args, n));
}

// ---- Types ----
void F_PartTypeCreate(ZR_BUILTIN_ARGS) {
    SetNumber(result, ParticleType_Create());
}
void F_PartTypeDestroy(ZR_BUILTIN_ARGS) {
    ParticleType_Destroy(I(args, 0));
}
void F_PartTypeExists(ZR_BUILTIN_ARGS) {
    SetNumber(result, ParticleType_Exists(I(args, 0)) ? 1 : 0);
}
void F_PartTypeClear(ZR_BUILTIN_ARGS) {
    ParticleType_Clear(I(args, 0));
}
void F_PartTypeShape(ZR_BUILTIN_ARGS) {
    ParticleType_SetShape(I(args, 0), I(args, 1));
}
void F_PartTypeSprite(ZR_BUILTIN_ARGS) {
    ParticleType_SetSprite(I(args, 0), I(args, 1), B(args, 2), B(args, 3), B(args, 4));
}
void F_PartTypeSize(ZR_BUILTIN_ARGS) {
    ParticleType_SetSize(I(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4));
}
void F_PartTypeScale(ZR_BUILTIN_ARGS) {
    ParticleType_SetScale(I(args, 0), F(args, 1), F(args, 2));
}
void F_PartTypeLife(ZR_BUILTIN_ARGS) {
    ParticleType_SetLife(I(args, 0), I(args, 1), I(args, 2));
}
void F_PartTypeStep(ZR_BUILTIN_ARGS) {
    ParticleType_SetStep(I(args, 0), I(args, 1), I(args, 2));
}
void F_PartTypeDeath(ZR_BUILTIN_ARGS) {
    ParticleType_SetDeath(I(args, 0), I(args, 1), I(args, 2));
}
void F_PartTypeSpeed(ZR_BUILTIN_ARGS) {
    ParticleType_SetSpeed(I(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4));
}
void F_PartTypeDirection(ZR_BUILTIN_ARGS) {
    ParticleType_SetDirection(I(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4));
}
void F_PartTypeOrientation(ZR_BUILTIN_ARGS) {
    ParticleType_SetOrientation(I(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), B(args, 5));
}
void F_PartTypeGravity(ZR_BUILTIN_ARGS) {
    ParticleType_SetGravity(I(args, 0), F(args, 1), F(args, 2));
}
void F_PartTypeColour1(ZR_BUILTIN_ARGS) {
    ParticleType_Colour1(I(args, 0), C(args, 1));
}
void F_PartTypeColour2(ZR_BUILTIN_ARGS) {
    ParticleType_Colour2(I(args, 0), C(args, 1), C(args, 2));
}
void F_PartTypeColour3(ZR_BUILTIN_ARGS) {
    ParticleType_Colour3(I(args, 0), C(args, 1), C(args, 2), C(args, 3));
}
void F_PartTypeColourMix(ZR_BUILTIN_ARGS) {
    ParticleType_ColourMix(I(args, 0), C(args, 1), C(args, 2));
}
void F_PartTypeColourRGB(ZR_BUILTIN_ARGS) {
    ParticleType_ColourRGB(I(args, 0), C(args, 1), C(args, 2), C(args, 3), C(args, 4), C(args, 5), C(args, 6));
}
void F_PartTypeColourHSV(ZR_BUILTIN_ARGS) {
    ParticleType_ColourHSV(I(args, 0), C(args, 1), C(args, 2), C(args, 3), C(args, 4), C(args, 5), C(args, 6));
}
void F_PartTypeAlpha1(ZR_BUILTIN_ARGS) {
    ParticleType_Alpha1(I(args, 0), F(args, 1));
}
void F_PartTypeAlpha2(ZR_BUILTIN_ARGS) {
    ParticleType_Alpha2(I(args, 0), F(args, 1), F(args, 2));
}
void F_PartTypeAlpha3(ZR_BUILTIN_ARGS) {
    ParticleType_Alpha3(I(args, 0), F(args, 1), F(args, 2), F(args, 3));
}
void F_PartTypeBlend(ZR_BUILTIN_ARGS) {
    ParticleType_SetBlend(I(args, 0), B(args, 1));
}

// ---- Systems ----
void F_PartSystemCreate(ZR_BUILTIN_ARGS) {
    SetNumber(result, ParticleSystem_Create(-1, true));
}
// (layer[, persistent]): one argument makes a system destroyed at room end.
void F_PartSystemCreateLayer(ZR_BUILTIN_ARGS) {
    SetNumber(result, -1);
    if (argc < 1) return;
    const CLayer* layer = LayerArgument(args, 0);
    if (layer == nullptr) return;
    SetNumber(result, ParticleSystem_Create(layer->id, argc > 1 && B(args, 1)));
}
void F_PartSystemDestroy(ZR_BUILTIN_ARGS) {
    ParticleSystem_Destroy(I(args, 0));
}
void F_PartSystemExists(ZR_BUILTIN_ARGS) {
    SetNumber(result, ParticleSystem_Exists(I(args, 0)) ? 1 : 0);
}
void F_PartSystemClear(ZR_BUILTIN_ARGS) {
    ParticleSystem_Clear(I(args, 0));
}
void F_PartSystemDrawOrder(ZR_BUILTIN_ARGS) {
    ParticleSystem_SetDrawOrder(I(args, 0), B(args, 1));
}
void F_PartSystemDepth(ZR_BUILTIN_ARGS) {
    ParticleSystem_SetDepth(I(args, 0), F(args, 1));
}
void F_PartSystemPosition(ZR_BUILTIN_ARGS) {
    ParticleSystem_SetPosition(I(args, 0), F(args, 1), F(args, 2));
}
void F_PartSystemAutomaticUpdate(ZR_BUILTIN_ARGS) {
    ParticleSystem_SetAutoUpdate(I(args, 0), B(args, 1));
}
void F_PartSystemAutomaticDraw(ZR_BUILTIN_ARGS) {
    ParticleSystem_SetAutoDraw(I(args, 0), B(args, 1));
}
void F_PartSystemUpdate(ZR_BUILTIN_ARGS) {
    ParticleSystem_Update(I(args, 0));
}
void F_PartSystemDrawit(ZR_BUILTIN_ARGS) {
    ParticleSystem_Draw(I(args, 0));
}
void F_PartSystemGetLayer(ZR_BUILTIN_ARGS) {
    SetNumber(result, ParticleSystem_GetLayer(I(args, 0)));
}
// Always answers -1, also when it moved the system.
void F_PartSystemLayer(ZR_BUILTIN_ARGS) {
    SetNumber(result, -1);
    const CLayer* layer = LayerArgument(args, 1);
    if (layer != nullptr) ParticleSystem_SetLayer(I(args, 0), layer->id);
}

// ---- Particles and emitters ----
void F_PartParticlesCreate(ZR_BUILTIN_ARGS) {
    Particles_Create(I(args, 0), F(args, 1), F(args, 2), I(args, 3), I(args, 4));
}
void F_PartParticlesCreateColour(ZR_BUILTIN_ARGS) {
    Particles_CreateColour(I(args, 0), F(args, 1), F(args, 2), I(args, 3), C(args, 4), I(args, 5));
}
void F_PartParticlesClear(ZR_BUILTIN_ARGS) {
    Particles_Clear(I(args, 0));
}
void F_PartParticlesCount(ZR_BUILTIN_ARGS) {
    SetNumber(result, Particles_Count(I(args, 0)));
}
void F_PartEmitterCreate(ZR_BUILTIN_ARGS) {
    SetNumber(result, ParticleEmitter_Create(I(args, 0)));
}
void F_PartEmitterDestroy(ZR_BUILTIN_ARGS) {
    ParticleEmitter_Destroy(I(args, 0), I(args, 1));
}
void F_PartEmitterDestroyAll(ZR_BUILTIN_ARGS) {
    ParticleEmitter_DestroyAll(I(args, 0));
}
void F_PartEmitterExists(ZR_BUILTIN_ARGS) {
    SetNumber(result, ParticleEmitter_Exists(I(args, 0), I(args, 1)) ? 1 : 0);
}
void F_PartEmitterClear(ZR_BUILTIN_ARGS) {
    ParticleEmitter_Clear(I(args, 0), I(args, 1));
}
void F_PartEmitterRegion(ZR_BUILTIN_ARGS) {
    ParticleEmitter_Region(I(args, 0), I(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), I(args, 6),
                           I(args, 7));
}
void F_PartEmitterBurst(ZR_BUILTIN_ARGS) {
    ParticleEmitter_Burst(I(args, 0), I(args, 1), I(args, 2), I(args, 3));
}
void F_PartEmitterStream(ZR_BUILTIN_ARGS) {
    ParticleEmitter_Stream(I(args, 0), I(args, 1), I(args, 2), I(args, 3));
}

// ---- Effects ----
void F_EffectCreateAbove(ZR_BUILTIN_ARGS) {
    Effect_Create(false, I(args, 0), F(args, 1), F(args, 2), I(args, 3), C(args, 4));
}
void F_EffectCreateBelow(ZR_BUILTIN_ARGS) {
    Effect_Create(true, I(args, 0), F(args, 1), F(args, 2), I(args, 3), C(args, 4));
}
void F_EffectClear(ZR_BUILTIN_ARGS) {
    Effect_Clear();
}

const BuiltinRow kParticleBuiltinRows[] = {
#include "engine/particles/builtins/particle_builtin_table.inc"
};

} // namespace

void InitParticleFunctions() {
    Builtins_RegisterRows(kParticleBuiltinRows);
}
