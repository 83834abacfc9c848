#include "engine/layers/drawing/layer_draw.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/core/builtins/builtins.h"
#include "engine/core/object/instance.h"
#include "engine/core/object/object_base.h"
#include "engine/core/object/script.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/timing.h"
#include "engine/core/value/x86_arith.h"
#include "engine/gfx/device/gpu_state.h"
#include "engine/gfx/device/vertex_batch.h"
#include "engine/gfx/draw/primitives.h"
#include "engine/gfx/view/matrices.h"
#include "engine/layers/drawing/draw_hooks.h"
#include "engine/layers/room_layers/layer_manager.h"
#include "engine/layers/tilemaps/tilemap.h"
#include "engine/runner/base/event_numbering.h"
#include "engine/runner/base/profiler_scope.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/objects/event_dispatch.h"
#include "engine/runner/objects/object.h"
#include "engine/runner/objects/object_event_lists.h"
#include "engine/runner/resources/resource_lists.h"
#include "engine/runner/rooms/room.h"
#include "engine/sprites/skeleton/skeleton_instance.h"
#include "engine/sprites/sprite/sprite.h"
#include "engine/sprites/sprite/sprite_draw.h"
#include "engine/sprites/sprite/sprite_table.h"
#include "engine/text/backgrounds/background.h"

LayerDrawHooks g_LayerDrawHooks;

namespace {

constexpr float kNoParticles = -1000000000.0f;
constexpr float kParticlesEnd = -100000000.0f;
constexpr int32_t kRenderStateCullMode = 8;
constexpr int32_t kPrimitiveTriangleStrip = 5;

void SetVisible(const IntRect& rect) {
    GR_SetVisibleBounds(rect);
    GR_MarkCullBoundsDirty();
}

void SetLayerDepth(const CLayer* layer) {
    GR_SetDepth(g_ForceDrawDepth ? g_ForcedDrawDepth : float(layer->depth));
}

uint32_t Colour(int32_t blend) {
    return uint32_t(blend);
}

// The draw event, or the default sprite drawing without one. The draw
// event runs with the instance as the current skeleton instance, so that a
// skeleton sprite it draws is posed, animated and raises its events as the
// instance's own.
void DrawInstance(CInstance* instance) {
    if (instance->object != nullptr && instance->object->HasEvent(ev_draw, ev_draw_normal)) {
        const CurrentSkeletonInstanceScope current(instance);
        PerformEventOnInstance(instance, instance, ev_draw, ev_draw_normal);
    } else {
        Instance_DrawDefault(instance);
    }
}

int32_t s_shaderSet = -2, s_shaderReset = -2; // builtin indices, -2 not looked up

void CallBuiltin(int32_t* index, const char* name, int argc, RValue* args) {
    if (*index == -2 && !Code_Function_Find(name, index)) *index = -1;
    if (*index < 0) return;
    RValue result;
    RValue* pointers[1] = {args};
    QbCallBuiltin(Instance_GlobalSelf(), Instance_GlobalSelf(), &result, argc, *index, pointers);
    RValue_Free(&result);
}

// A walk over the running room's layers, greatest depth first, that stays
// sound whatever the draw events and layer scripts it runs do to layers
// (moving instances between layers or within one, adding and removing
// elements, destroying layers): it follows copies of the layer list, taken
// when the walk begins, and of each layer's element list, taken when the
// layer's turn comes, instead of the lists' links. An entry is used only
// while its record still holds the id it had when copied (and, for an
// element, is still on that layer): layer and element records go back to
// their pools and are never released while the program runs
// (layer_pool.h), and ids never repeat within a run, so this check is safe
// on a record that was removed in the meantime. Each instance has its draw
// run at most once per walk; layers and elements made during the walk wait
// for the next one, except elements of layers whose turn is still to come.
class LayerWalk {
  public:
    explicit LayerWalk(CRoom* room) {
        if (s_depth == s_buffers.size()) s_buffers.push_back(std::make_unique<Buffers>());
        m_buffers = s_buffers[s_depth++].get();
        m_buffers->layers.clear();
        for (CLayer* l = room->layers.tail; l != nullptr; l = l->previous)
            m_buffers->layers.push_back({l, l->id});
        if (++s_stamp == 0) s_stamp = 1;
        m_stamp = s_stamp;
    }
    ~LayerWalk() { --s_depth; }
    LayerWalk(const LayerWalk&) = delete;
    LayerWalk& operator=(const LayerWalk&) = delete;

    size_t LayerCount() const { return m_buffers->layers.size(); }
    // The walk's i-th layer while it still exists, else null.
    CLayer* Layer(size_t i) const {
        const Ref<CLayer>& r = m_buffers->layers[i];
        return r.record->id == r.id ? r.record : nullptr;
    }
    // Copies the layer's elements up to its deactivated instances (only the
    // leading instance elements when asked).
    void TakeElements(CLayer* layer, bool leading_instances_only) {
        m_layer = {layer, layer->id};
        m_buffers->elements.clear();
        for (CLayerElement* e = layer->first; e != nullptr; e = e->next) {
            const CLayerInstanceElement* ie = LayerElement_As<CLayerInstanceElement>(e);
            if (ie != nullptr && ie->instance != nullptr && ie->instance->IsDeactivated()) break;
            if (ie == nullptr && leading_instances_only) break;
            m_buffers->elements.push_back({e, e->id});
        }
    }
    size_t ElementCount() const { return m_buffers->elements.size(); }
    // The i-th copied element while it is still on the layer, else null.
    CLayerElement* Element(size_t i) const {
        const Ref<CLayerElement>& r = m_buffers->elements[i];
        if (m_layer.record->id != m_layer.id || r.record->id != r.id || r.record->layer != m_layer.record)
            return nullptr;
        return r.record;
    }
    // True the first time in this walk; the instance is then marked.
    bool FirstVisit(CInstance* instance) const {
        if (instance->layer_walk_stamp == m_stamp) return false;
        instance->layer_walk_stamp = m_stamp;
        return true;
    }

  private:
    template <typename T> struct Ref {
        T* record;
        int32_t id;
    };
    struct Buffers {
        std::vector<Ref<CLayer>> layers;
        std::vector<Ref<CLayerElement>> elements;
    };
    // One set of copies per walk in progress: a draw event may start another
    // walk (a redraw from inside the frame).
    static inline std::vector<std::unique_ptr<Buffers>> s_buffers;
    static inline size_t s_depth = 0;
    static inline uint32_t s_stamp = 0;

    Buffers* m_buffers = nullptr;
    Ref<CLayer> m_layer{nullptr, -1};
    uint32_t m_stamp = 0;
};

// One draw-event dispatch; `set_depth` and `stop_at_deactivated` tell the
// draw-event form from the pre-draw form. `before_first` runs once just
// before the first event.
struct EventDispatch {
    int32_t type, subtype;
    bool set_depth;
    bool stop_at_deactivated;
    bool clear_first;
    bool cleared = false;

    void BeforeEvent() {
        if (clear_first && !cleared) {
            GR_Draw_Clear(Draw_WindowColour());
            cleared = true;
        }
    }
    // Runs the event on a drawable instance that has it, once per walk.
    void Run(CInstance* instance, const LayerWalk* walk) {
        if (!Instance_IsDrawable(instance) || !instance->object->HasEvent(type, subtype)) return;
        if (walk != nullptr && !walk->FirstVisit(instance)) return;
        BeforeEvent();
        PerformEventOnInstance(instance, instance, type, subtype);
    }
};

// The layer's scripts and shader around `body`, which may destroy the layer:
// its end script then does not run, and a shader set is reset all the same.
template <typename Body> void AroundLayer(CLayer* layer, int32_t type, int32_t subtype, const Body& body) {
    const int32_t id = layer->id, shader = layer->shader;
    Layer_SetShader(shader);
    Layer_RunScript(id, layer->begin_script, type, subtype);
    if (layer->id == id) body();
    if (layer->id == id) Layer_RunScript(id, layer->end_script, type, subtype);
    if (shader != -1) Layer_ResetShader();
}

void RunLayerEvents(CRoom* room, EventDispatch& d) {
    // The single-instance form: no layer scripts, one object with one
    // instance defines the event.
    if (g_LayerScriptInstance == nullptr) {
        const EventObjectList& list = Object_EventList(d.type, d.subtype);
        int32_t instances = 0;
        CInstance* only = nullptr;
        for (int32_t index : list.objects) {
            const CObject* object = Object_Get(index);
            if (object == nullptr) continue;
            instances += object->own_instances.Count();
            if (object->own_instances.Count() > 0) only = object->own_instances.Head()->item;
        }
        if (instances == 0) return;
        if (list.Count() == 1 && instances == 1 && only != nullptr) {
            CLayer* layer = CLayerManager::GetLayerFromID(room, only->layer);
            if (layer == nullptr || !layer->visible) return;
            const int32_t id = layer->id, shader = layer->shader;
            Layer_SetShader(shader);
            Layer_RunScript(id, layer->begin_script, d.type, d.subtype);
            if (only->IsDeactivated() && d.stop_at_deactivated) return;
            if (layer->id != id) layer = nullptr; // destroyed by its begin script
            if (layer != nullptr && d.set_depth && Instance_IsDrawable(only) &&
                only->object->HasEvent(d.type, d.subtype))
                SetLayerDepth(layer);
            d.Run(only, nullptr);
            if (layer != nullptr && layer->id == id)
                Layer_RunScript(id, layer->end_script, d.type, d.subtype);
            if (shader != -1) Layer_ResetShader();
            return;
        }
    }
    LayerWalk walk(room);
    for (size_t l = 0; l < walk.LayerCount(); ++l) {
        CLayer* layer = walk.Layer(l);
        if (layer == nullptr || !layer->visible) continue;
        AroundLayer(layer, d.type, d.subtype, [&] {
            if (d.set_depth) SetLayerDepth(layer);
            walk.TakeElements(layer, true);
            for (size_t i = 0; i < walk.ElementCount(); ++i) {
                const CLayerInstanceElement* ie = LayerElement_As<CLayerInstanceElement>(walk.Element(i));
                if (ie != nullptr && ie->instance != nullptr) d.Run(ie->instance, &walk);
            }
        });
    }
}

void RunEvent(const IntRect& rect, EventDispatch& d) {
    SetVisible(rect);
    CRoom* room = g_RunRoom;
    if (room == nullptr) return;
    if (room->layers.count == 0) {
        for (CInstance* i = room->active.head; i != nullptr; i = i->next)
            d.Run(i, nullptr);
        return;
    }
    RunLayerEvents(room, d);
}

// ---- Rooms without layers ----

void DrawLegacyInstance(CInstance* instance, bool depth_in_3d) {
    if (depth_in_3d && GR_Get3DMode()) GR_SetDepth(std::min(instance->depth, 11000.0f));
    DrawInstance(instance);
}

float ParticlesMaxDepth() {
    return g_LayerDrawHooks.particles_max_depth != nullptr ? g_LayerDrawHooks.particles_max_depth()
                                                           : kNoParticles;
}

CInstance* NextDrawable(CInstance* i) {
    while (i != nullptr && !Instance_IsDrawable(i))
        i = i->next;
    return i;
}

// The background part of a tile whose background exists and whose box
// meets the rectangle.
void DrawLegacyTile(const IntRect& rect, const RoomTile& tile) {
    CBackground* background = Background_Data(tile.background);
    if (background == nullptr) return;
    const float x2 = tile.x + float(tile.width) * tile.xscale;
    const float y2 = tile.y + float(tile.height) * tile.yscale;
    if (std::min(tile.x, x2) > float(rect.right) || std::min(tile.y, y2) > float(rect.bottom) ||
        std::max(tile.x, x2) < float(rect.left) || std::max(tile.y, y2) < float(rect.top))
        return;
    GR_SetDepth(std::min(11000.0f, tile.depth));
    background->DrawPart(float(tile.left), float(tile.top), float(tile.width), float(tile.height), tile.x,
                         tile.y, tile.xscale, tile.yscale, tile.blend, tile.alpha);
}

// Instances, legacy tiles and particle systems merged by depth, greatest
// first; ties: instance before particles before tile, instance before tile.
void DrawLegacyMerged(const IntRect& rect, CRoom* room, bool depth_in_3d) {
    float p = ParticlesMaxDepth();
    CInstance* i = NextDrawable(room->active.head);
    size_t t = 0;
    auto next_tile = [&]() {
        while (t < room->tiles.size() && !room->tiles[t].visible)
            ++t;
    };
    next_tile();
    for (;;) {
        const bool tile_left = t < room->tiles.size();
        if (i == nullptr && !tile_left && p <= kParticlesEnd) break;
        if (p > kParticlesEnd && (i == nullptr || p > i->depth) &&
            (!tile_left || p >= room->tiles[t].depth)) {
            GR_SetDepth(std::min(11000.0f, p));
            if (g_LayerDrawHooks.draw_particles_at_depth != nullptr)
                g_LayerDrawHooks.draw_particles_at_depth(p);
            p = g_LayerDrawHooks.particles_next_depth_below != nullptr
                    ? g_LayerDrawHooks.particles_next_depth_below(p)
                    : kNoParticles;
        } else if (tile_left && (i == nullptr || room->tiles[t].depth > i->depth)) {
            DrawLegacyTile(rect, room->tiles[t]);
            ++t;
            next_tile();
        } else if (i != nullptr) {
            DrawLegacyInstance(i, depth_in_3d);
            i = NextDrawable(i->next);
        } else {
            break;
        }
    }
}

// The visible background slots of one kind (behind or in front of the
// instances) whose background exists, tiled over the rectangle.
void DrawBackgroundSlots(const IntRect& rect, const CRoom* room, bool foreground) {
    for (const RoomBackgroundSlot& slot : room->backgrounds) {
        if (!slot.visible || (slot.foreground != 0) != foreground) continue;
        CBackground* background = Background_Data(slot.index);
        if (background == nullptr) continue;
        background->DrawTiled(slot.x, slot.y, slot.xscale, slot.yscale, slot.htiled != 0, slot.vtiled != 0,
                              float(rect.left), float(rect.top), float(rect.right - rect.left),
                              float(rect.bottom - rect.top), slot.blend, slot.alpha);
    }
}

// Background slots, then instances, legacy tiles and particle systems by
// depth, then the foreground slots.
void DrawLegacyRoom(const IntRect& rect, CRoom* room) {
    DrawBackgroundSlots(rect, room, false);
    if (!room->tiles.empty() || room->active.head == nullptr) {
        DrawLegacyMerged(rect, room, false);
    } else if (ParticlesMaxDepth() > kNoParticles) {
        DrawLegacyMerged(rect, room, true);
    } else {
        for (CInstance* i = NextDrawable(room->active.head); i != nullptr; i = NextDrawable(i->next))
            DrawLegacyInstance(i, true);
    }
    GR_SetDepth(-12000.0f);
    DrawBackgroundSlots(rect, room, true);
    GR_Batch_Flush();
}

// One element of a layer by its kind; an instance has its draw once per
// walk.
void DrawElement(const IntRect& rect, const CLayer* layer, CLayerElement* e, const LayerWalk& walk) {
    switch (e->kind) {
    case kLayerElementBackground:
        Draw_LayerBackground(rect, layer, e);
        break;
    case kLayerElementInstance: {
        CInstance* instance = static_cast<CLayerInstanceElement*>(e)->instance;
        if (instance != nullptr && Instance_IsDrawable(instance) && walk.FirstVisit(instance))
            Draw_LayerInstance(rect, layer, e);
        break;
    }
    case kLayerElementSprite: {
        const CLayerSpriteElement* s = static_cast<CLayerSpriteElement*>(e);
        if (CSprite* sprite = Sprite_Data(s->sprite))
            sprite->Draw(s->image_index, s->x + layer->x_offset, s->y + layer->y_offset, s->xscale, s->yscale,
                         s->angle, Colour(s->blend), s->alpha);
        break;
    }
    case kLayerElementTilemap:
        Tilemap_Draw(layer, static_cast<CLayerTilemapElement*>(e), 0, 0, 0);
        break;
    case kLayerElementParticleSystem:
        if (g_LayerDrawHooks.draw_particle_system != nullptr)
            g_LayerDrawHooks.draw_particle_system(static_cast<CLayerParticleElement*>(e)->system);
        break;
    case kLayerElementTile:
        Draw_LayerTile(rect, layer, e);
        break;
    default:
        break;
    }
}

} // namespace

bool Instance_IsDrawable(const CInstance* instance) {
    return (instance->instance_flags & (kInstanceMarked | kInstanceDeactivated | kInstanceVisible)) ==
               kInstanceVisible &&
           instance->object != nullptr;
}

uint32_t Draw_WindowColour() {
    return g_LayerDrawHooks.window_colour != nullptr ? g_LayerDrawHooks.window_colour() : 0xFF000000u;
}

void Layer_SetShader(int32_t shader) {
    if (shader == -1) return;
    RValue arg;
    RValue_SetReal(&arg, shader);
    CallBuiltin(&s_shaderSet, "shader_set", 1, &arg);
}

void Layer_ResetShader() {
    CallBuiltin(&s_shaderReset, "shader_reset", 0, nullptr);
}

void Layer_RunScript(int32_t layer_id, int32_t script, int32_t type, int32_t subtype) {
    if (script == -1) return;
    const int32_t saved_type = g_EventType, saved_object = g_EventObject, saved_subtype = g_EventSubtype;
    g_EventType = type;
    g_EventObject = layer_id;
    g_EventSubtype = subtype;
    CInstance* self = nullptr;
    if (g_GCEnabled) {
        self = Instance_GlobalSelf();
    } else {
        if (g_LayerScriptInstance == nullptr) g_LayerScriptInstance = new CInstance(0.0f, 0.0f, 0, -1, false);
        self = g_LayerScriptInstance;
        self->instance_flags |= kInstanceOnLayer;
        self->layer = layer_id;
    }
    RValue result;
    Script_Perform(script, self, self, 0, &result, nullptr);
    RValue_Free(&result);
    if (!g_GCEnabled && g_LayerScriptInstance != nullptr) {
        g_LayerScriptInstance->instance_flags &= ~kInstanceOnLayer;
        g_LayerScriptInstance->layer = -1;
    }
    g_EventType = saved_type;
    g_EventObject = saved_object;
    g_EventSubtype = saved_subtype;
}

void Draw_LayerBackground(const IntRect& rect, const CLayer* layer, CLayerElement* element) {
    CLayerBackgroundElement* e = LayerElement_As<CLayerBackgroundElement>(element);
    if (e == nullptr || e->data == nullptr || !e->data->visible) return;
    const CLayerBackgroundData& d = *e->data;
    if (CSprite* sprite = Sprite_Data(d.sprite)) {
        float xs = d.xscale, ys = d.yscale;
        if (d.stretch && g_RunRoom != nullptr) {
            xs = float(g_RunRoom->width) / float(sprite->width);
            ys = float(g_RunRoom->height) / float(sprite->height);
        }
        const int32_t ox = sprite->origin_x, oy = sprite->origin_y;
        sprite->origin_x = sprite->origin_y = 0;
        sprite->DrawTiled(X86_DoubleToInt32(d.image_index), layer->x_offset, layer->y_offset, xs, ys,
                          d.htiled, d.vtiled, rect.left, rect.top, float(rect.right - rect.left),
                          float(rect.bottom - rect.top), Colour(d.blend), d.alpha);
        sprite->origin_x = ox;
        sprite->origin_y = oy;
        return;
    }
    // No sprite: the whole target filled with the colour.
    GR_Batch_Flush();
    Matrix4 world, view, projection, identity;
    GR_GetMatrix(kMatrixWorld, &world);
    GR_GetMatrix(kMatrixView, &view);
    GR_GetMatrix(kMatrixProjection, &projection);
    Matrix_Identity(&identity);
    GR_SetViewProjection(&identity, &identity, &identity);
    GPUState_Push();
    GPUState_SetRenderState(kRenderStateCullMode, 0);
    const float depth = GR_GetDepth();
    GR_SetDepth(1.0f);
    const uint32_t colour = uint32_t(d.blend) & 0xFFFFFF;
    GR_Draw_PrimitiveBegin(kPrimitiveTriangleStrip, -1);
    GR_Primitive_AddVertexColour(-1, -1, colour, d.alpha);
    GR_Primitive_AddVertexColour(1, -1, colour, d.alpha);
    GR_Primitive_AddVertexColour(-1, 1, colour, d.alpha);
    GR_Primitive_AddVertexColour(1, 1, colour, d.alpha);
    GR_Primitive_End();
    GR_Batch_Flush();
    GR_SetDepth(depth);
    GR_SetViewProjection(&world, &view, &projection);
    GPUState_Pop();
}

void Draw_LayerInstance(const IntRect&, const CLayer*, CLayerElement* element) {
    CLayerInstanceElement* e = LayerElement_As<CLayerInstanceElement>(element);
    if (e == nullptr || e->instance == nullptr || !Instance_IsDrawable(e->instance)) return;
    DrawInstance(e->instance);
}

void Draw_LayerTile(const IntRect& rect, const CLayer* layer, CLayerElement* element) {
    CLayerTileElement* t = LayerElement_As<CLayerTileElement>(element);
    if (t == nullptr || !t->visible) return;
    CSprite* sprite = Sprite_Data(t->sprite);
    if (sprite == nullptr) return;
    const float x1 = t->x, x2 = t->x + float(t->width) * t->xscale;
    const float y1 = t->y, y2 = t->y + float(t->height) * t->yscale;
    if (std::min(x1, x2) > float(rect.right) || std::min(y1, y2) > float(rect.bottom) ||
        std::max(x1, x2) < float(rect.left) || std::max(y1, y2) < float(rect.top))
        return;
    sprite->DrawPart(0, float(t->left), float(t->top), float(t->width), float(t->height),
                     t->x + layer->x_offset, t->y + layer->y_offset, t->xscale, t->yscale, Colour(t->blend),
                     t->alpha);
}

void Draw_RoomLayers(const IntRect& rect) {
    CRoom* room = g_RunRoom;
    if (room == nullptr) return;
    LayerWalk walk(room);
    for (size_t l = 0; l < walk.LayerCount(); ++l) {
        CLayer* layer = walk.Layer(l);
        if (layer == nullptr || !layer->visible) continue;
        SetLayerDepth(layer);
        AroundLayer(layer, ev_draw, ev_draw_normal, [&] {
            walk.TakeElements(layer, false);
            for (size_t i = 0; i < walk.ElementCount(); ++i) {
                if (CLayerElement* e = walk.Element(i)) DrawElement(rect, layer, e, walk);
            }
        });
    }
    GR_Batch_Flush();
}
void Draw_RunDrawEvent(const IntRect& rect, int32_t type, int32_t subtype) {
    EventDispatch d{type, subtype, true, true, false};
    RunEvent(rect, d);
}

bool Draw_RunPreDrawEvent(const IntRect& rect, int32_t type, int32_t subtype, bool clear_first) {
    EventDispatch d{type, subtype, false, false, clear_first};
    RunEvent(rect, d);
    return d.cleared;
}

void Draw_AddDrawWait(int64_t start) {
    RunnerHook_Call(g_DebugHooks.draw_wait_add, Timing_Time() - start);
}

void Draw_Room(const IntRect& rect) {
    ProfilerScope scope(ProfilerPhase::DrawTheRoom);
    SetVisible(rect);
    CRoom* room = g_RunRoom;
    uint32_t flags = 0, colour = 0;
    if (GR_Get3DMode() || g_Version2Mode) flags |= 2;
    if (room != nullptr && room->show_colour) {
        colour = room->colour | 0xFF000000u;
        flags |= 1;
    }
    if (flags != 0) {
        // The clear waits on the device: its time counts as the frame's
        // draw wait.
        const int64_t start = Timing_Time();
        GR_Clear(colour, 1.0f, 0, flags | 2 | 4);
        Draw_AddDrawWait(start);
    }
    Draw_RunDrawEvent(rect, ev_draw, ev_draw_begin);
    if (room != nullptr) {
        if (room->layers.count > 0) {
            Draw_RoomLayers(rect);
        } else {
            // Rooms of version-1 data: background slots and legacy tiles;
            // version-2 rooms have layers instead.
            GR_SetDepth(16000.0f);
            DrawLegacyRoom(rect, room);
            GR_SetDepth(-13000.0f);
        }
    }
    Draw_RunDrawEvent(rect, ev_draw, ev_draw_end);
}
