/*
 * Keeps a table of surfaces, each an id tied to a render-target texture, and a stack of saved
 * target states. Creating fills a record and its texture; drawing looks the texture up by id and
 * hands it to the textured-quad routines. Setting slot 0 pushes the current state and binds the
 * new surface, and a reset pops it, so the two calls must be paired. Everything lives in one
 * static state, where the application surface's size is also held apart from its record. The batch
 * is flushed before a target changes or a texture is freed on request, because queued vertices
 * still depend on the old ones.
 */
#include "engine/gfx/surfaces/surfaces.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "engine/core/system/console.h"
#include "engine/core/system/error_report.h"
#include "engine/core/system/qb_error.h"
#include "engine/gfx/base/matrix4.h"
#include "engine/gfx/device/gpu_device.h"
#include "engine/gfx/device/native_texture.h"
#include "engine/gfx/device/vertex_batch.h"
#include "engine/gfx/textures/texture_pixels.h"
#include "engine/gfx/textures/texture_table.h"
#include "engine/gfx/textures/textured_quads.h"
#include "engine/gfx/view/matrices.h"

namespace {

// What one slot 0 set saves and the matching reset puts back. The targets are the ids of all four
// slots as they were before the set.
struct StackEntry {
    int32_t viewport[4];
    float view[5];
    bool ortho_projection;
    int32_t targets[4];
};

// Entries 0 to depth - 1 of the stack are live, and targets holds what is bound now, with -1 for
// an unbound slot. The counter is where the search for the next new id starts.
struct SurfaceState {
    std::map<int32_t, GRSurface> table;
    int32_t counter = 0;
    int32_t app_id = kApplicationSurfaceNone;
    // Size reported for the application surface, kept here so that it can be answered without a
    // record or texture.
    int32_t app_width = 0, app_height = 0;
    int32_t targets[4] = {-1, -1, -1, -1};
    StackEntry stack[kSurfaceStackSize];
    int32_t depth = 0;
};

SurfaceState s_s;

// The record is written only on success; a failed creation leaves it as it was.
bool CreateTexture(GRSurface* record, int32_t width, int32_t height, bool special, int32_t format) {
    const int32_t texture = GR_Texture_CreateTarget(width, height, true, special, format);
    if (texture < 0) return false;
    record->texture = texture;
    record->width = width;
    record->height = height;
    return true;
}

// Looks at the four current slots only; GR_Surface_IsOnStack also searches the saved entries.
bool IsCurrentTarget(int32_t id) {
    for (int32_t t : s_s.targets)
        if (t == id) return true;
    return false;
}

void FreeTexture(GRSurface& record) {
    // A bound surface is popped off the target stack before its texture is freed.
    if (IsCurrentTarget(record.id)) GR_Surface_ResetTarget();
    GR_Texture_Free(record.texture);
    record.texture = -1;
}

int32_t Create(int32_t width, int32_t height, int32_t id, bool special, int32_t format) {
    if (id < 0) {
        id = s_s.counter;
        // Ids in use are skipped: with the counter at 5 and 5 taken, the new surface gets 6 and
        // the counter moves to 7.
        while (s_s.table.count(id) != 0)
            ++id;
        s_s.table[id] = GRSurface{id, -1, 0, 0};
        s_s.counter = id + 1;
    } else if (s_s.table.count(id) == 0) {
        // Only an existing surface can be made again under a given id; an unknown id is not added.
        return -1;
    }
    // The reference stays valid below, since std::map does not move its nodes and freeing a
    // texture leaves the table alone.
    GRSurface& record = s_s.table[id];
    // Made again in place: the texture it had goes first.
    if (record.texture >= 0) {
        GR_Batch_Flush();
        FreeTexture(record);
    }
    if (!CreateTexture(&record, width, height, special, format)) {
        // On failure the record is erased even if the surface existed before. The application
        // surface then reports 1 x 1, so callers never read a zero size after this failure.
        if (id == s_s.app_id) s_s.app_width = s_s.app_height = 1;
        s_s.table.erase(id);
        return -1;
    }
    if (id == s_s.app_id) {
        s_s.app_width = width;
        s_s.app_height = height;
    }
    return id;
}

D3DTexture* NativeOf(int32_t id) {
    const GRSurface* record = GR_Surface_Get(id);
    return record != nullptr ? GR_Texture_GetNative(record->texture) : nullptr;
}

// Gives -1 both for a missing surface and for one whose texture is gone, so the drawing functions
// need a single test.
int32_t TextureOf(int32_t id) {
    const GRSurface* record = GR_Surface_Get(id);
    return record != nullptr && GR_Texture_Exists(record->texture) ? record->texture : -1;
}

} // namespace

int32_t GR_Surface_Create(int32_t width, int32_t height, int32_t id) {
    // Uses the fixed format 4 without the special flag; GR_Surface_CreateExt sets the flag and
    // takes the caller's format.
    return Create(width, height, id, false, 4);
}

int32_t GR_Surface_CreateExt(int32_t width, int32_t height, int32_t id, int32_t format) {
    return Create(width, height, id, true, format);
}

bool GR_Surface_Exists(int32_t id) {
    return s_s.table.count(id) != 0;
}

int32_t GR_Surface_Count() {
    return int32_t(s_s.table.size());
}

std::vector<int32_t> GR_Surface_Ids() {
    std::vector<int32_t> ids;
    ids.reserve(s_s.table.size());
    for (const auto& [id, record] : s_s.table)
        ids.push_back(id);
    return ids;
}

// The pointer holds until that surface is erased; adding or removing other surfaces does not
// disturb it.
GRSurface* GR_Surface_Get(int32_t id) {
    auto it = s_s.table.find(id);
    return it != s_s.table.end() ? &it->second : nullptr;
}

int32_t GR_Surface_GetWidth(int32_t id) {
    // The application surface answers from the kept size, even when its record has been erased.
    if (id == s_s.app_id) return s_s.app_width;
    const GRSurface* r = GR_Surface_Get(id);
    return r != nullptr ? r->width : -1;
}

int32_t GR_Surface_GetHeight(int32_t id) {
    if (id == s_s.app_id) return s_s.app_height;
    const GRSurface* r = GR_Surface_Get(id);
    return r != nullptr ? r->height : -1;
}

int32_t GR_Surface_GetTexture(int32_t id) {
    const GRSurface* r = GR_Surface_Get(id);
    return r != nullptr ? r->texture : -1;
}

// Drops the texture but keeps the record and its id, so the surface can be made again in place.
// Its size becomes 0 x 0, except that the application surface reports 1 x 1.
bool GR_Surface_ReleaseTexture(int32_t id) {
    GRSurface* r = GR_Surface_Get(id);
    if (r == nullptr) return false;
    GR_Batch_Flush();
    FreeTexture(*r);
    r->width = r->height = 0;
    if (id == s_s.app_id) s_s.app_width = s_s.app_height = 1;
    return true;
}

void GR_Surface_Free(int32_t id, bool force) {
    if (id == s_s.app_id && !force) return;
    GRSurface* r = GR_Surface_Get(id);
    if (r == nullptr) return;
    GR_Batch_Flush();
    FreeTexture(*r);
    s_s.table.erase(id);
}

void GR_Surface_Discard(int32_t id) {
    if (!GR_Surface_Exists(id) || id == s_s.app_id) return;
    GR_Surface_Free(id, true);
    // Steps the counter back only for the newest id. With the counter at 8, discarding 7 lets the
    // next creation take 7 again; with the counter at 9, it stays at 9.
    if (id == s_s.counter - 1) s_s.counter = id;
}

// The counter is left alone, so later surfaces go on from the old numbering;
// GR_Surface_FreeAllAndRenumber is the one that restarts it.
void GR_Surface_FreeAll() {
    for (auto& [id, record] : s_s.table)
        FreeTexture(record);
    s_s.table.clear();
    s_s.app_id = kApplicationSurfaceNone;
}

void GR_Surface_FreeAllAndRenumber() {
    GR_Surface_FreeAll();
    s_s.counter = 0;
}

bool GR_Surface_Resize(int32_t id, int32_t width, int32_t height) {
    // Saved entries count as well as current targets, because a later reset makes their surfaces
    // current again.
    if (GR_Surface_IsOnStack(id)) {
        QbError("Surface in use via surface_set_target(). It can not be resized until it has been removed "
                "from the "
                "surface stack.");
        return false;
    }
    // Releasing first leaves the record with texture -1, so Create builds the new texture under
    // the same id. A missing surface makes Create answer -1, and the result is false.
    GR_Surface_ReleaseTexture(id);
    return GR_Surface_Create(width, height, id) == id;
}

bool GR_Surface_IsOnStack(int32_t id) {
    if (IsCurrentTarget(id)) return true;
    for (int32_t d = 0; d < s_s.depth; ++d)
        for (int32_t t : s_s.stack[d].targets)
            if (t == id) return true;
    return false;
}

int32_t GR_Surface_GetTarget() {
    return s_s.targets[0];
}

int32_t GR_Surface_GetTargetExt(int32_t slot) {
    return slot >= 0 && slot < 4 ? s_s.targets[slot] : -1;
}

int32_t GR_Surface_StackDepth() {
    return s_s.depth;
}

bool GR_Surface_SetTargetExt(int32_t slot, int32_t id) {
    if (slot < 0 || slot > 3) return false;
    if (id != s_s.targets[slot]) {
        if (!GpuDevice_Exists()) return false;
        // Vertices queued so far belong to the old target.
        GR_Batch_Flush();
    }
    GRSurface* record = GR_Surface_Get(id);
    if (record == nullptr) {
        QbError("Trying to set a surface target that does not exist.");
        return false;
    }
    D3DTexture* native = GR_Texture_GetNative(record->texture);
    if (native == nullptr) return false;
    if (s_s.depth >= kSurfaceStackSize) {
        QbError(
            "Surface stack is full - ensure surface_reset_target() is called for each surface_set_target().");
        return false;
    }
    // Slots 1 to 3 take no stack entry of their own. They are undone by the reset of the enclosing
    // slot 0 set, whose entry holds the earlier ids of all four slots.
    if (slot != 0) {
        if (id != s_s.targets[slot]) {
            s_s.targets[slot] = id;
            D3DTarget_Set(slot, native);
        }
        return true;
    }
    // The state is saved before anything changes, even when the same surface is set again, so each
    // successful set has an entry to pop.
    StackEntry& e = s_s.stack[s_s.depth];
    GR_D3D_GetViewport(&e.viewport[0], &e.viewport[1], &e.viewport[2], &e.viewport[3]);
    GR_GetView2D(&e.view[0], &e.view[1], &e.view[2], &e.view[3], &e.view[4]);
    e.ortho_projection = GR_GetOrthoProjectionFlag();
    std::memcpy(e.targets, s_s.targets, sizeof e.targets);
    ++s_s.depth;
    // Setting the surface already bound adds a stack entry but no device level. The reset finds
    // equal targets and likewise skips the device pop, which keeps the two stacks in step.
    if (id == s_s.targets[0]) return true;
    if (!D3DTarget_Push()) {
        QbError(
            "surface stack is full - ensure surface_reset_target() is called for each surface_set_target().");
        return false;
    }
    if (!D3DTarget_Set(0, native)) return false;
    // The new target starts with a viewport and 2D view covering the whole surface, unrotated.
    GR_D3D_SetViewport(0, 0, record->width, record->height);
    GR_SetView2D(0.0f, 0.0f, float(record->width), float(record->height), 0.0f);
    s_s.targets[0] = id;
    GR_MarkCullBoundsDirty();
    return true;
}

bool GR_Surface_ResetTarget() {
    if (s_s.depth == 0) {
        QbError("Unbalanced surface stack. you are trying to pop a surface that has not been set.");
        return false;
    }
    const StackEntry& e = s_s.stack[s_s.depth - 1];
    bool restore = false;
    // One differing slot is enough, since a single device pop covers all four. After setting slot
    // 0 to A and slot 1 to B, the loop stops at slot 1 and pops once.
    for (int32_t slot = 3; slot >= 0; --slot) {
        if (s_s.targets[slot] == e.targets[slot]) continue;
        // Leaving here or after a failed pop keeps the entry on the stack and the targets
        // unchanged.
        if (!GpuDevice_Exists()) return false;
        GR_Batch_Flush();
        if (!D3DTarget_Pop()) return false;
        restore = true;
        break;
    }
    // The reference e still points into the fixed array after this, and nothing overwrites the
    // entry until the next set.
    --s_s.depth;
    std::memcpy(s_s.targets, e.targets, sizeof e.targets);
    GR_SetOrthoProjectionFlag(e.ortho_projection);
    // The ortho flag is always put back, but the viewport and view only when a target really
    // changed.
    if (restore) {
        GR_D3D_SetViewport(e.viewport[0], e.viewport[1], e.viewport[2], e.viewport[3]);
        GR_SetView2D(e.view[0], e.view[1], e.view[2], e.view[3], e.view[4]);
        GR_MarkCullBoundsDirty();
    }
    return true;
}

std::vector<uint8_t> GR_Surface_GrabPixels(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h) {
    if (!GpuDevice_Exists()) return {};
    // Draws still in the batch must reach the surface before it is read.
    GR_Batch_Flush();
    D3DTexture* native = NativeOf(id);
    if (native == nullptr || w <= 0 || h <= 0) return {};
    // Sums are taken in 64 bits, so x = 2147483647 with w = 1 gives 2147483648 instead of
    // overflowing. A rectangle past the edge is only logged, and the read still goes ahead.
    if (x < 0 || y < 0 || int64_t(x) + w > native->width || int64_t(y) + h > native->height) {
        g_DebugConsole->Output(
            "Trying to grab data from outside surface bounds: x = %d, y = %d, w = %d, h = %d\n", x, y, w, h);
    }
    return GR_D3D_ReadPixels(native, x, y, w, h);
}

// Changes the id alone. The kept size is updated when Create or GR_Surface_ReleaseTexture runs for
// that id, so setting the id before making the surface again records its size.
void GR_Surface_SetApplicationSurface(int32_t id) {
    s_s.app_id = id;
}

int32_t GR_Surface_GetApplicationSurface() {
    return s_s.app_id;
}

void GR_Surface_Draw(int32_t id, float x, float y) {
    const int32_t t = TextureOf(id);
    if (t >= 0) GR_Texture_DrawSimple(t, x, y);
}

void GR_Surface_DrawExt(int32_t id, float x, float y, float xscale, float yscale, float angle,
                        uint32_t colour, float alpha) {
    const int32_t t = TextureOf(id);
    if (t >= 0)
        GR_Texture_Draw(t, 0.0f, 0.0f, x, y, xscale, yscale, angle * kDegreesToRadians, colour, alpha);
}

void GR_Surface_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y,
                            float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                            uint32_t c4, float alpha) {
    const int32_t t = TextureOf(id);
    if (t >= 0) {
        GR_Texture_DrawGeneral(t, left, top, width, height, x, y, xscale, yscale, angle * kDegreesToRadians,
                               c1, c2, c3, c4, alpha);
    }
}

void GR_Surface_DrawStretched(int32_t id, float x, float y, float w, float h, uint32_t colour, float alpha) {
    const GRSurface* r = GR_Surface_Get(id);
    const int32_t t = TextureOf(id);
    // Written as !(w > 0) so that NaN is refused along with zero and negative sizes. The test of t
    // comes first because r may be null when t is -1.
    if (t < 0 || !(w > 0.0f) || !(h > 0.0f) || r->width < 1 || r->height < 1) return;
    // The size becomes a scale: a 320 wide surface drawn 640 wide gets 2.
    GR_Texture_Draw(t, 0.0f, 0.0f, x, y, w / float(r->width), h / float(r->height), 0.0f, colour, alpha);
}

bool GR_Surface_CopyToTarget(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h) {
    const GRSurface* r = GR_Surface_Get(id);
    const int32_t t = TextureOf(id);
    if (t < 0 || w < 1 || h < 1 || r->width < 1 || r->height < 1) return false;
    // The copy goes past the batch, so earlier draws are flushed first to land underneath it.
    GR_Batch_Flush();
    return D3DTexture_CopyToTarget(GR_Texture_GetNative(t), r->width, r->height, x, y, w, h);
}

void GR_Surface_DrawTiled(int32_t id, float x, float y, float xscale, float yscale, bool htiled, bool vtiled,
                          float left, float top, float width, float height, uint32_t colour, float alpha) {
    const int32_t t = TextureOf(id);
    if (t >= 0) {
        GR_Texture_DrawTiled(t, 0.0f, 0.0f, x, y, xscale, yscale, htiled, vtiled, left, top, width, height,
                             colour, alpha);
    }
}

bool GR_Surface_DrawPart(int32_t id, float left, float top, float width, float height, float x, float y,
                         float xscale, float yscale, uint32_t colour, float alpha) {
    const int32_t t = TextureOf(id);
    // Only a missing surface is reported; one that exists without a texture just answers false.
    if (GR_Surface_Get(id) == nullptr) {
        Error_ShowWithCallStack("Trying to use non-existing surface.", false);
        return false;
    }
    if (t < 0) return false;
    return GR_Texture_DrawPart(t, left, top, width, height, x, y, xscale, yscale, 0.0f, colour, alpha);
}
