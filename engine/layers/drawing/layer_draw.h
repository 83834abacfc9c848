// Drawing a room into the current render target for one view (or once for
// the whole room), and running one draw event on every instance that should
// draw it in the same order. A room with layers draws every visible layer,
// greatest depth first (among equal depths the one later in the list
// first), with its begin and end scripts and shader around it and its
// elements in list order; a room without layers draws its background slots,
// then instances, legacy tiles and particle systems merged by depth, then
// its foreground slots. Main thread only.
#pragma once

#include <cstdint>

#include "engine/core/object/sprite_hooks.h"

class CInstance;
struct CLayer;
struct CLayerElement;

// Visible, neither marked nor deactivated, and with an object.
bool Instance_IsDrawable(const CInstance* instance);

// Adds the time since start (microseconds of the engine clock) to the
// frame's draw-wait time: work that waits on the device, as a clear does.
void Draw_AddDrawWait(int64_t start);

// Clears as the room asks, runs draw begin, draws the room, runs draw end.
void Draw_Room(const IntRect& rect);
void Draw_RoomLayers(const IntRect& rect);
void Draw_RunDrawEvent(const IntRect& rect, int32_t type, int32_t subtype);
// As Draw_RunDrawEvent without setting the drawing depth; the target is
// cleared with the window colour just before the first event runs when
// clear_first is set. True when it cleared.
bool Draw_RunPreDrawEvent(const IntRect& rect, int32_t type, int32_t subtype, bool clear_first);

// Runs a layer's script (nothing for -1) with event_type, event_object and
// event_number set to type, the layer id and subtype.
void Layer_RunScript(int32_t layer_id, int32_t script, int32_t type, int32_t subtype);
// shader_set / shader_reset as builtin calls (nothing for shader -1 or
// when no such builtin is registered).
void Layer_SetShader(int32_t shader);
void Layer_ResetShader();

void Draw_LayerBackground(const IntRect& rect, const CLayer* layer, CLayerElement* element);
void Draw_LayerInstance(const IntRect& rect, const CLayer* layer, CLayerElement* element);
void Draw_LayerTile(const IntRect& rect, const CLayer* layer, CLayerElement* element);

// The window's clear colour with its alpha byte (opaque black without the
// window subsystem).
uint32_t Draw_WindowColour();
