// How particle systems sit on the running room's layers in version-2 game
// data: each system drawn by the layers has one particle-system element, on
// a layer of its choosing or on a managed layer at its depth. At room end
// the systems leave the room's layers (remembering a named layer, which the
// next room provides or gets made); at room start they join the new room.
#pragma once

#include <cstdint>

#include "engine/particles/system/particle_records.h"

struct CLayerParticleElement;
struct CRoom;

// A new element for a new system: on the layer with that id when the target
// room is the running room and holds it, on a managed layer at depth 0 of
// the running room for -1 or a layer of another room; null when the target
// room or the layer does not exist or the layer refuses the element.
CLayerParticleElement* ParticleLayers_NewElement(int32_t layer_id);
// The system's element taken out of the running room (a managed layer left
// empty goes with it); its element id becomes -1.
void ParticleLayers_Leave(ParticleSystem& system);
// The system on the first managed layer at its depth (truncated), made when
// there is none.
void ParticleLayers_PlaceAtDepth(int32_t index, ParticleSystem& system);

// Moves the system to the layer with that id in the running room (its depth
// becoming the layer's), else to a managed layer at its depth.
void ParticleSystem_SetLayer(int32_t system, int32_t layer_id);
// The id of the layer the system's element stands on; -1 none.
int32_t ParticleSystem_GetLayer(int32_t system);
// Room end: every system leaves the room's layers, systems made as not
// persistent are destroyed, and the names of the (unmanaged) layers the
// others stood on are kept for the next room.
void ParticleSystem_RoomEnd(CRoom* room);
// Room start: every system without an element joins the layer of its kept
// name (made at its depth when the room has none), else a managed layer at
// its depth.
void ParticleSystem_RoomStart(CRoom* room);
// A destroyed system's kept layer name goes with it, so that a system made
// later in its slot starts without one; ForgetAll drops every kept name.
void ParticleLayers_Forget(int32_t system);
void ParticleLayers_ForgetAll();
