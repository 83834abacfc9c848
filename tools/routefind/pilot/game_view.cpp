/*
 * Copies the running room into plain structs and answers single questions about variables, blocks
 * and collision boxes. Variable reads go through FindCell, which looks a cell up without making
 * it, and then Number, which turns it into a double or a fallback. View_Read walks the room's
 * active list once and fills both the actors and the hero from it. View_StateHash walks the same
 * list but also takes in the instances that View_Read skips. View_Solid alone keeps something
 * between calls: a static grid shared by its callers.
 */
#include "tools/routefind/pilot/game_view.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/core/object/instance.h"
#include "engine/core/object/instance_bbox.h"
#include "engine/core/object/object_base.h"
#include "engine/core/object/variables.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/random.h"
#include "engine/core/value/ref_array.h"
#include "engine/runner/base/frame_state.h"
#include "engine/runner/objects/object.h"
#include "engine/runner/rooms/room.h"
#include "game/link/link_rows.h"

namespace pilot {

namespace {

using namespace game_manifest;

// The cell of a variable without making it: a missing cell stays missing.
const RValue* FindCell(const QbObjectBase* object, int32_t slot) {
    // A null object is a normal input here: LiveInstance's empty result is passed straight in and
    // comes out as a missing cell.
    if (object == nullptr || slot < 0) return nullptr;
    // Slots below slot_count are read straight from the array; a higher slot, or an object with no
    // array, falls through to the map.
    if (object->slots != nullptr && slot < object->slot_count) return &object->slots[slot];
    if (object->slot_map == nullptr) return nullptr;
    return object->slot_map->FindCell(slot);
}

// A null cell and a kind that is not a number, such as an array, both give the fallback, so
// callers cannot tell the two apart.
double Number(const RValue* v, double missing) {
    if (v == nullptr) return missing;
    switch (v->kind & KIND_MASK) {
    case VALUE_REAL:
    case VALUE_BOOL:
        return v->real;
    case VALUE_INT32:
        return v->v32;
    case VALUE_INT64:
        // Whole numbers beyond 2^53 are rounded to the nearest double here.
        return double(v->v64);
    default:
        return missing;
    }
}

// Element n of an array value's first row as a number, or 0.
double ArrayNumber(const RValue& v, int32_t n) {
    // The kind is tested before arr is touched, and the row count before row 0 is taken. n must
    // not be negative; View_Read passes 0 and 1.
    if ((v.kind & KIND_MASK) != VALUE_ARRAY || v.arr == nullptr || v.arr->m_RowCount < 1) return 0;
    const RefArrayRow& row = v.arr->m_Rows[0];
    return n < row.m_Length ? Number(&row.m_Items[n], 0) : 0;
}

// A walk along the whole list for each call, so many View_Var calls in one frame cost a walk each.
// An instance that is in the list but not eligible counts as gone.
const CInstance* LiveInstance(int32_t id) {
    if (g_RunRoom == nullptr) return nullptr;
    for (const CInstance* i = g_RunRoom->active.head; i != nullptr; i = i->next)
        if (i->id == id && i->IsEligible()) return i;
    return nullptr;
}

// The instance's box where it stands now: its stored box may be out of date
// after a move (the engine brings it up to date when it next needs it).
IntRect BoxNow(const CInstance* i) {
    if ((i->instance_flags & kInstanceBBoxDirty) != 0) return Instance_BoundingBox(i);
    return {i->bbox_left, i->bbox_top, i->bbox_right, i->bbox_bottom};
}

// An object without the variable reads as 0, which is why View_Read can ask every actor for boss
// or hero variables and get false or 0 from the rest.
double Var(const CInstance* i, int32_t slot) {
    return Number(FindCell(i, slot), 0);
}

// A running 64-bit FNV-1a hash. The order of the Add calls is part of the result, so the same
// values fed in another order give another hash.
class Hasher {
  public:
    void Bytes(const void* data, size_t n) {
        const auto* p = static_cast<const uint8_t*>(data);
        for (size_t k = 0; k < n; ++k) {
            m_hash ^= p[k];
            m_hash *= 1099511628211ull;
        }
    }
    // Hashes the bytes as they lie in memory. T should have no padding, whose bytes may differ
    // between equal values, and 0.0 and -0.0 hash differently.
    template <typename T> void Add(const T& v) { Bytes(&v, sizeof v); }
    // The kind goes in first, so a real 1 and an integer 1 differ. A value that is not a number
    // adds its kind alone: the contents of an array do not reach the hash.
    void Value(const RValue& v) {
        const uint32_t kind = v.kind & KIND_MASK;
        Add(kind);
        const double n = Number(&v, std::numeric_limits<double>::quiet_NaN());
        if (!std::isnan(n)) Add(n);
    }
    // The variables of the first `count` slots that are there.
    void Slots(const QbObjectBase* object, int32_t count = kVarCount) {
        // The slot number goes in before the value, so a value that moves to another slot changes
        // the hash. A missing cell adds nothing, which keeps it apart from a cell holding 0.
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

// A dead id needs no test of its own: the null instance gives a null cell, and that gives
// `missing`.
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
    if (g_RunRoom == nullptr) return false;
    // The cells the room's blocks cover, found again once per frame. The
    // game's block grid is no guide: it keeps the cells of the rooms visited
    // before wherever this room's blocks do not write over them.
    static std::vector<uint8_t> cells;
    static int32_t columns = 0, rows = 0;
    static const void* built_room = nullptr;
    static int32_t built_frame = -1;
    static int32_t built_index = -1;
    // A change in any of the three rebuilds the grid. Within one frame later calls reuse it, so a
    // block made or removed after the first call shows only once the frame counter moves on.
    if (built_room != g_RunRoom || built_frame != g_FrameCounter || built_index != g_CurrentRoom) {
        built_room = g_RunRoom;
        built_frame = g_FrameCounter;
        built_index = g_CurrentRoom;
        // Rounded up so that a part cell at the edge still has a column: a width of 328 gives
        // 20.5, so 21 columns.
        columns = int32_t(std::ceil(g_RunRoom->width / double(kCell)));
        rows = int32_t(std::ceil(g_RunRoom->height / double(kCell)));
        // Clears the last room's marks as well as resizing. The clamp to 0 keeps a negative size
        // from turning into a huge unsigned one.
        cells.assign(size_t(std::max(columns, 0)) * size_t(std::max(rows, 0)), 0);
        for (const CInstance* i = g_RunRoom->active.head; i != nullptr; i = i->next) {
            // Descendants of the block object count too. In the loops below, a scale of 2.5 covers
            // three cells (0, 1, 2), and a scale of 0 or less covers none.
            if (!i->IsEligible() || !View_Descends(i->object_index, kObject_oBlock)) continue;
            // As a block marks its cells: one per 16 pixels of its scales.
            for (int32_t a = 0; a < i->image_xscale; ++a)
                for (int32_t b = 0; b < i->image_yscale; ++b) {
                    // With x = 40 and a = 1 this is 56 / 16 = 3.5, so column 3. The floor sends x
                    // = -8 to column -1, which the range test drops; cutting towards zero would
                    // mark column 0.
                    const int32_t c = int32_t(std::floor((i->x + kCell * a) / kCell));
                    const int32_t r = int32_t(std::floor((i->y + kCell * b) / kCell));
                    if (c >= 0 && c < columns && r >= 0 && r < rows)
                        cells[size_t(r) * size_t(columns) + size_t(c)] = 1;
                }
        }
    }
    // Both axes need the test: a column equal to `columns` would otherwise read the first cell of
    // the next row.
    if (column < 0 || column >= columns || row < 0 || row >= rows) return false;
    return cells[size_t(row) * size_t(columns) + size_t(column)] != 0;
}

// Climbs the parent chain starting with the object itself, so an object descends from itself. An
// index with no object gives false.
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
    // Without a room the frame, room index and name are still filled in; the hero is absent and
    // the actor list empty.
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
        // Worked out once and used for both the actor and the hero, so their boxes agree.
        const IntRect box = BoxNow(i);
        a.bbox_left = box.left;
        a.bbox_top = box.top;
        a.bbox_right = box.right;
        a.bbox_bottom = box.bottom;
        a.hurtful = Var(i, kVar_hurtful) != 0;
        a.solid = (i->instance_flags & kInstanceSolid) != 0;
        a.hv = Var(i, kVar_hv);
        a.vv = Var(i, kVar_vv);
        a.grav = Var(i, kVar_grav);
        a.invuln = Var(i, kVar_invuln);
        a.hp = Var(i, kVar_hp);
        a.max_hp = Var(i, kVar_max_hp);
        a.xstart = i->xstart;
        a.ystart = i->ystart;
        // Element 0 is the sideways fraction and element 1 the vertical one. Without the variable
        // both keep their 0.
        if (const RValue* rem = FindCell(i, kVar_remainder); rem != nullptr) {
            a.rem_x = ArrayNumber(*rem, 0);
            a.rem_y = ArrayNumber(*rem, 1);
        }
        a.boss_active = Var(i, kVar_boss_active) != 0;
        view.actors.push_back(a);
        // The first instance of exactly this object becomes the hero; descendants do not count and
        // a second one stays a plain actor. She is in the actor list as well, so code looking for
        // dangers has to leave out her id.
        if (i->object_index != kObject_oChar || view.hero.present) continue;
        HeroView& h = view.hero;
        h.present = true;
        h.id = i->id;
        h.x = i->x;
        h.y = i->y;
        h.hv = a.hv;
        h.vv = a.vv;
        h.spd = Var(i, kVar_spd);
        h.on_ground = Var(i, kVar_ong) != 0;
        h.ducking = Var(i, kVar_duck) != 0;
        h.dead = Var(i, kVar_dead) != 0;
        h.hp = a.hp;
        h.bbox_left = box.left;
        h.bbox_top = box.top;
        h.bbox_right = box.right;
        h.bbox_bottom = box.bottom;
        h.rem_x = a.rem_x;
        h.rem_y = a.rem_y;
        h.cut = Var(i, kVar_cut) != 0;
        h.jump_buffer = Var(i, kVar_jump_buffer_timer);
        h.walkoff = Var(i, kVar_walkoff_timer);
        h.invuln = a.invuln;
        h.acc = Var(i, kVar_acc);
        h.fric = Var(i, kVar_fric);
        h.grav = a.grav;
        h.jmp = Var(i, kVar_jmp);
        h.hjmp = Var(i, kVar_hjmp);
        h.djmp = Var(i, kVar_djmp);
        h.invuln_time = Var(i, kVar_invuln_time);
    }
    if (view.hero.present) {
        // At (500, 200) this gives 500 / 320 = 1.56 and 200 / 180 = 1.11, so screen 1,1.
        view.screen_column = int32_t(std::floor(view.hero.x / kScreenWidth));
        view.screen_row = int32_t(std::floor(view.hero.y / kScreenHeight));
    }
    return view;
}

MaskView View_SpriteMask(int32_t sprite) {
    const SpriteShape* s = Sprite_Shape(sprite);
    if (s == nullptr) return {};
    // With the origin at 8, edges 4 and 11 become -4 and 3, a box 8 pixels wide as both edges
    // count. No instance scale is applied.
    return {s->bbox.left - s->origin_x, s->bbox.top - s->origin_y, s->bbox.right - s->origin_x,
            s->bbox.bottom - s->origin_y};
}

MaskView View_ObjectMask(int32_t object) {
    const CObject* o = Object_FindByIndex(object);
    if (o == nullptr) return {};
    // A negative mask index means the object has no mask of its own, so its sprite's box is used.
    return View_SpriteMask(o->mask_index >= 0 ? o->mask_index : o->sprite_index);
}

uint64_t View_StateHash() {
    Hasher h;
    h.Add(g_CurrentRoom);
    const RandomGenerator& random = Random_Generator();
    // The state and the index both go in, so runs that differ in either one hash differently even
    // while everything visible is still the same.
    h.Add(random.state);
    h.Add(random.index);
    // Globals made by name (the presents' keys) follow the game's own.
    if (g_GlobalObject != nullptr) h.Slots(g_GlobalObject, kVarCount + 1024);
    if (g_RunRoom == nullptr) return h.Result();
    // No eligibility test here: an instance that View_Read leaves out still counts. List order
    // matters too, so the same instances in another order give another hash.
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
