#include "tools/routefind/pilot/game_view.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/core/object/instance.h"
#include "engine/core/object/object_base.h"
#include "engine/core/object/variables.h"
#include "engine/core/seams/runner_state.h"
#include "engine/core/system/random.h"
#include "engine/ds/ds_grid.h"
#include "engine/ds/ds_handles.h"
#include "engine/runner/base/frame_state.h"
#include "engine/runner/objects/object.h"
#include "engine/runner/rooms/room.h"
#include "game/link/link_rows.h"

namespace pilot {

namespace {

using namespace game_manifest;

// The cell of a variable without making it: a missing cell stays missing.
const RValue* FindCell(const QbObjectBase* object, int32_t slot) {
    if (object == nullptr || slot < 0) return nullptr;
    if (object->slots != nullptr && slot < object->slot_count) return &object->slots[slot];
    if (object->slot_map == nullptr) return nullptr;
    return object->slot_map->FindCell(slot);
}

double Number(const RValue* v, double missing) {
    if (v == nullptr) return missing;
    switch (v->kind & KIND_MASK) {
    case VALUE_REAL:
    case VALUE_BOOL:
        return v->real;
    case VALUE_INT32:
        return v->v32;
    case VALUE_INT64:
        return double(v->v64);
    default:
        return missing;
    }
}

const CInstance* LiveInstance(int32_t id) {
    if (g_RunRoom == nullptr) return nullptr;
    for (const CInstance* i = g_RunRoom->active.head; i != nullptr; i = i->next)
        if (i->id == id && i->IsEligible()) return i;
    return nullptr;
}

class Hasher {
  public:
    void Bytes(const void* data, size_t n) {
        const auto* p = static_cast<const uint8_t*>(data);
        for (size_t k = 0; k < n; ++k) {
            m_hash ^= p[k];
            m_hash *= 1099511628211ull;
        }
    }
    template <typename T> void Add(const T& v) { Bytes(&v, sizeof v); }
    void Value(const RValue& v) {
        const uint32_t kind = v.kind & KIND_MASK;
        Add(kind);
        const double n = Number(&v, std::numeric_limits<double>::quiet_NaN());
        if (!std::isnan(n)) Add(n);
    }
    // The variables of the first `count` slots that are there.
    void Slots(const QbObjectBase* object, int32_t count = kVarCount) {
        for (int32_t s = 0; s < count; ++s) {
            const RValue* cell = FindCell(object, s);
            if (cell != nullptr) {
                Add(s);
                Value(*cell);
            }
        }
    }
    uint64_t Result() const { return m_hash; }

  private:
    uint64_t m_hash = 14695981039346656037ull;
};

} // namespace

double View_Var(int32_t id, int32_t slot, double missing) {
    return Number(FindCell(LiveInstance(id), slot), missing);
}

double View_Global(int32_t slot, double missing) {
    return Number(FindCell(g_GlobalObject, slot), missing);
}

double View_GlobalNamed(const std::string& name, double missing) {
    if (g_GlobalObject == nullptr) return missing;
    return Number(FindCell(g_GlobalObject, Variable_FindSlot(g_GlobalObject, name.c_str())), missing);
}

bool View_Solid(int32_t column, int32_t row) {
    const double id = View_Global(kVar_block_grid, -1);
    const CDS_Grid* grid = g_DsGrids.Get(int32_t(id));
    if (grid == nullptr || grid->Width() <= 0 || row < 0 || row >= grid->Height()) return false;
    const int32_t w = grid->Width();
    column = ((column % w) + w) % w;
    return Number(grid->Cell(column, row), 0) == 1;
}

bool View_Descends(int32_t object, int32_t ancestor) {
    for (const CObject* o = Object_FindByIndex(object); o != nullptr; o = o->parent)
        if (o->index == ancestor) return true;
    return false;
}

GameView View_Read() {
    GameView view;
    view.frame = g_FrameCounter;
    view.room = g_CurrentRoom;
    view.room_name = Room_Name(g_CurrentRoom);
    if (g_RunRoom == nullptr) return view;
    view.room_width = g_RunRoom->width;
    view.room_height = g_RunRoom->height;
    for (const CInstance* i = g_RunRoom->active.head; i != nullptr; i = i->next) {
        if (!i->IsEligible()) continue;
        ActorView a;
        a.id = i->id;
        a.object = i->object_index;
        a.x = i->x;
        a.y = i->y;
        a.xprevious = i->xprevious;
        a.yprevious = i->yprevious;
        a.hspeed = i->hspeed;
        a.vspeed = i->vspeed;
        a.bbox_left = i->bbox_left;
        a.bbox_top = i->bbox_top;
        a.bbox_right = i->bbox_right;
        a.bbox_bottom = i->bbox_bottom;
        a.hurtful = Number(FindCell(i, kVar_hurtful), 0) != 0;
        view.actors.push_back(a);
        if (i->object_index != kObject_oChar || view.hero.present) continue;
        HeroView& h = view.hero;
        h.present = true;
        h.id = i->id;
        h.x = i->x;
        h.y = i->y;
        h.hv = Number(FindCell(i, kVar_hv), 0);
        h.vv = Number(FindCell(i, kVar_vv), 0);
        h.spd = Number(FindCell(i, kVar_spd), 0);
        h.on_ground = Number(FindCell(i, kVar_ong), 0) != 0;
        h.ducking = Number(FindCell(i, kVar_duck), 0) != 0;
        h.dead = Number(FindCell(i, kVar_dead), 0) != 0;
        h.hp = Number(FindCell(i, kVar_hp), 0);
        h.bbox_left = i->bbox_left;
        h.bbox_top = i->bbox_top;
        h.bbox_right = i->bbox_right;
        h.bbox_bottom = i->bbox_bottom;
    }
    if (view.hero.present) {
        view.screen_column = int32_t(std::floor(view.hero.x / kScreenWidth));
        view.screen_row = int32_t(std::floor(view.hero.y / kScreenHeight));
    }
    return view;
}

uint64_t View_StateHash() {
    Hasher h;
    h.Add(g_CurrentRoom);
    const RandomGenerator& random = Random_Generator();
    h.Add(random.state);
    h.Add(random.index);
    // Globals made by name (the presents' keys) follow the game's own.
    if (g_GlobalObject != nullptr) h.Slots(g_GlobalObject, kVarCount + 1024);
    if (g_RunRoom == nullptr) return h.Result();
    for (const CInstance* i = g_RunRoom->active.head; i != nullptr; i = i->next) {
        h.Add(i->id);
        h.Add(i->object_index);
        h.Add(i->instance_flags);
        h.Add(i->sprite_index);
        h.Add(i->image_index);
        h.Add(i->x);
        h.Add(i->y);
        h.Add(i->hspeed);
        h.Add(i->vspeed);
        h.Add(i->alarm);
        h.Slots(i);
    }
    return h.Result();
}

} // namespace pilot
