// What the layer builtins do beyond a lookup: the operations of the
// layer_ and instance_*_layer builtins on the room they act on (the target
// room of layer_set_target_room, else the running room).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/layers/room_layers/layer_manager.h"

// The ids of the room's layers that are not managed, in list order; with a
// depth, only those at exactly that depth.
std::vector<int32_t> Layers_UnmanagedIds(CRoom* room);
std::vector<int32_t> Layers_UnmanagedIdsAtDepth(CRoom* room, int32_t depth);
std::vector<int32_t> Layers_ElementIds(const CLayer* layer);

// layer_create without a name: "_layer_" and the id in lower-case hex.
CLayer* Layers_Create(CRoom* room, int32_t depth, const char* name);
void Layers_SetScripts(CLayer* layer, int32_t begin, int32_t end);

// The instance moves onto the layer: in the running room the live instance
// itself; in another room an unbound element for its id, placed when the
// room is entered. False when the running room has no such instance.
bool Layers_AddInstance(CRoom* room, CLayer* layer, int32_t instance_id);
// 1 or -1: an instance id (100000 and above) on this layer, or an object
// index with a bound instance of it or of a descendant on the layer.
int32_t Layers_HasInstance(CLayer* layer, int32_t value);
// The layer's depth and every instance on it; each instance is queued once
// for the deferred depth change.
void Layers_SetDepth(CRoom* room, CLayer* layer, int32_t depth);
// Every instance element of the layer removed with its instance destroyed.
void Layers_DestroyInstances(CRoom* room, CLayer* layer);
// The leading active instances deactivated (or, from the end, the trailing
// deactivated ones activated); each change is queued for the step.
void Layers_DeactivateInstances(CLayer* layer);
void Layers_ActivateInstances(CLayer* layer);
// The forced drawing depth, clamped to -16000..16000.
void Layers_ForceDrawDepth(bool force, int32_t depth);
