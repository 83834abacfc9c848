/*
 * Keeps a fixed table of on-screen keys and turns contact points into keyboard and mouse input.
 * Keys enter through VirtualKey_Add, the ini file or a saved game; VirtualKey_Update then tests
 * contacts against them, and VirtualKey_Draw paints the visible ones. The flags word decides
 * whether a slot is free, so freeing a key only zeroes that word and leaves the other fields
 * behind. The hit mask of the last update is remembered, which is how a new touch is told from a
 * lasting one. Loading a saved game has two stages, so bad data never reaches the live table.
 */
#include "engine/services/device_input/virtual_keys.h"

#include <cctype>
#include <cstring>
#include <memory>

#include "engine/core/builtins/constants.h"
#include "engine/core/text/ini_file.h"
#include "engine/core/value/record_stream.h"
#include "engine/core/value/value_convert.h"
#include "engine/gfx/base/matrix4.h"
#include "engine/gfx/device/vertex_batch.h"
#include "engine/gfx/frame/graphics.h"
#include "engine/gfx/frame/window_pixels.h"
#include "engine/gfx/view/matrices.h"
#include "engine/input/state/input_state.h"
#include "engine/input/window/coordinates.h"
#include "engine/layers/drawing/draw_pipeline.h"
#include "engine/services/device_input/device_input_builtins.h"
#include "platform/display_state.h"

namespace {

// The slot numbers are written on the first call. Code that overwrites a whole record must set its
// slot again, as VirtualKey_ApplyLoaded does for the slots it frees.
VirtualKey* Table() {
    static VirtualKey keys[kVirtualKeyCount];
    static bool made = false;
    if (!made) {
        for (int32_t i = 0; i < kVirtualKeyCount; ++i)
            keys[i].slot = int16_t(i);
        made = true;
    }
    return keys;
}

// Handles count from 1; anything else, down to the most negative, is none.
VirtualKey* ByHandle(int32_t handle) {
    return handle >= 1 && handle <= kVirtualKeyCount ? &Table()[handle - 1] : nullptr;
}

} // namespace

int32_t VirtualKey_Add(int32_t x, int32_t y, int32_t width, int32_t height, int32_t key_code) {
    VirtualKey* keys = Table();
    for (int32_t i = 0; i < kVirtualKeyCount; ++i) {
        VirtualKey& k = keys[i];
        // The search starts at slot 0, so the lowest free handle is given out again first and a
        // deleted key's handle may soon name another key.
        if (k.flags != 0) continue;
        k.left = x;
        k.top = y;
        k.width = width;
        k.height = height;
        k.key_code = key_code;
        // Added in 64 bits because signed 32-bit overflow is undefined. The edge is exclusive: x =
        // 10 and width = 50 give right = 60, and 59 is the last column inside.
        k.right = int32_t(int64_t(x) + width);
        k.bottom = int32_t(int64_t(y) + height);
        k.flags = kVirtualKeyInUse;
        // A slot used before still holds its old texture position and mouse button, so they are
        // cleared here.
        k.u = k.v = 0;
        k.mouse_button = 0;
        return i + 1;
    }
    return -1;
}

// Succeeds for a slot that is already free too; only the range of the handle is tested.
bool VirtualKey_Delete(int32_t handle) {
    VirtualKey* k = ByHandle(handle);
    if (k == nullptr) return false;
    k->flags = 0;
    return true;
}

bool VirtualKey_SetVisible(int32_t handle, bool visible) {
    VirtualKey* k = ByHandle(handle);
    if (k == nullptr) return false;
    if (visible)
        k->flags |= kVirtualKeyVisible;
    else
        k->flags &= uint16_t(~kVirtualKeyVisible);
    return true;
}

const VirtualKey* VirtualKey_Get(int32_t handle) {
    return ByHandle(handle);
}

// The remembered hits and the texture name stay; VirtualKey_Reset clears those as well.
void VirtualKey_ClearAll() {
    VirtualKey* keys = Table();
    for (int32_t i = 0; i < kVirtualKeyCount; ++i)
        keys[i].flags = 0;
}

namespace {

constexpr const char* kIniSection = "IO_VIRTUAL_BUTTONS";
constexpr int32_t kMaskSlots = 32;
constexpr uint32_t kColourWhite = 0xFFFFFFFFu;
constexpr float kDrawDepth = 0.5f;

uint32_t s_previous_hits = 0;
std::string s_texture;

// A text shorter than the prefix simply compares unequal.
bool StartsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// A constant's value truncated to an integer; 0 for an unknown name.
int32_t ConstantValue(const std::string& name) {
    const RValue* value = Code_Constant_Lookup(name.c_str());
    if (value == nullptr) return 0;
    switch (value->Kind()) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
        return int32_t(RValue_GetReal(value));
    default:
        return 0;
    }
}

// "A" gives 65, and "Apple" gives 65 too. Empty text, a leading space and "MB_" names give 0, the
// code that lets the mouse button apply instead. The casts matter because isspace is undefined for
// a negative char.
int32_t IniKeyCode(const std::string& text) {
    if (text.empty()) return 0;
    if (StartsWith(text, "VK_")) return ConstantValue(text);
    if (StartsWith(text, "MB_")) return 0;
    if (std::isspace(static_cast<unsigned char>(text[0]))) return 0;
    return static_cast<unsigned char>(text[0]);
}

// A contact that lasts two steps sets pressed in the first, held in the second and released in the
// third. Pressed and held are never both set by one call.
void AddFlags(uint8_t* held, uint8_t* pressed, uint8_t* released, bool now, bool changed) {
    if (now && changed) *pressed = 1;
    if (now && !changed) *held = 1;
    if (changed && !now) *released = 1;
}

} // namespace

const std::string& VirtualKey_Texture() {
    return s_texture;
}

void VirtualKey_LoadIni(const IniFile& ini) {
    const int32_t count = ini.ReadInt(kIniSection, "NUM_BUTTONS", 0);
    s_texture = ini.ReadString(kIniSection, "TEXTURE", "");
    VirtualKey* keys = Table();
    for (int32_t n = 0; n < count; ++n) {
        VirtualKey* k = nullptr;
        // Searched afresh for each button. Slots already in use are kept, so ini keys are added to
        // the existing ones.
        for (int32_t i = 0; i < kVirtualKeyCount && k == nullptr; ++i)
            if (keys[i].flags == 0) k = &keys[i];
        if (k == nullptr) break;
        const std::string section = "IO_BUTTON_" + std::to_string(n);
        k->left = ini.ReadInt(section, "X", 0);
        k->top = ini.ReadInt(section, "Y", 0);
        k->width = ini.ReadInt(section, "W", 0);
        k->height = ini.ReadInt(section, "H", 0);
        k->u = ini.ReadInt(section, "U", 0);
        k->v = ini.ReadInt(section, "V", 0);
        k->right = int32_t(int64_t(k->left) + k->width);
        k->bottom = int32_t(int64_t(k->top) + k->height);
        // Only the low byte is kept, so the code lies in 0 to 255.
        k->key_code = IniKeyCode(ini.ReadString(section, "KEY", "")) & 0xFF;
        const std::string button = ini.ReadString(section, "BUTTON", "");
        k->mouse_button = StartsWith(button, "MB_") ? ConstantValue(button) & 0xFF : 0;
        // Marks the slot as taken, so the search for the next button passes over it.
        k->flags = kVirtualKeyInUse;
    }
}

void VirtualKey_Update() {
    VirtualKey* keys = Table();
    uint32_t hits = 0;
    for (PointerRecord& contact : g_PointerRecordsFrame) {
        // The top bit marks a contact that is down; others are left untouched.
        if ((contact.flags & 0x80000000u) == 0) continue;
        float fx = 0, fy = 0;
        Display_ToGUI(float(contact.x), float(contact.y), &fx, &fy);
        // Truncates toward zero, so a point at -0.5 counts as 0 and hits a key whose left edge is
        // 0.
        const int32_t gx = int32_t(fx), gy = int32_t(fy);
        for (int32_t i = 0; i < kMaskSlots; ++i) {
            const VirtualKey& k = keys[i];
            if ((k.flags & kVirtualKeyInUse) == 0) continue;
            // There is no early exit: one contact hits every overlapping key, and several contacts
            // on one key set the same bit.
            if (k.left <= gx && gx < k.right && k.top <= gy && gy < k.bottom) hits |= 1u << i;
        }
        // Clearing the record consumes the contact, so code that reads this frame copy later does
        // not see it as down.
        contact.flags = 0;
    }
    // With previous hits 0101 and current hits 0110 the changes are 0011: key 0 is released, key 1
    // pressed and key 2 held.
    const uint32_t changes = hits ^ s_previous_hits;
    InputState& s = g_InputState;
    for (int32_t i = 0; i < kMaskSlots; ++i) {
        const VirtualKey& k = keys[i];
        if ((k.flags & kVirtualKeyInUse) == 0) continue;
        const bool now = (hits >> i & 1u) != 0, changed = (changes >> i & 1u) != 0;
        // A key code other than 0 wins over the mouse button, even when it is out of range and
        // sets nothing. The range test keeps the index inside the key arrays.
        if (k.key_code != 0) {
            if (k.key_code >= 1 && k.key_code < kKeyCount)
                AddFlags(&s.key_held[k.key_code], &s.key_pressed[k.key_code], &s.key_released[k.key_code],
                         now, changed);
        } else if (k.mouse_button >= 1 && k.mouse_button <= kMouseButtonCount) {
            const int32_t b = k.mouse_button - 1; // device 0
            AddFlags(&s.mouse_held[b], &s.mouse_pressed[b], &s.mouse_released[b], now, changed);
        }
    }
    s_previous_hits = hits;
}

void VirtualKey_Draw() {
    const VirtualKey* keys = Table();
    int32_t visible = 0;
    // The count fixes the size of the vertex block, six per key, so the drawing loop below must
    // select keys by exactly the same test.
    for (int32_t i = 0; i < kVirtualKeyCount; ++i)
        if ((keys[i].flags & kVirtualKeyVisible) != 0) ++visible;
    if (visible == 0) return;

    const platform::DisplayState& d = platform::Display_State();
    const float back_w = float(d.backbuffer_width), back_h = float(d.backbuffer_height);
    // A GUI size of -1 stands for the back buffer's own size.
    const float ref_w = g_GUI.width == -1 ? back_w : float(g_GUI.width);
    const float ref_h = g_GUI.height == -1 ? back_h : float(g_GUI.height);
    // Guards the divisions below and returns before window-pixel drawing begins, so there is
    // nothing to end.
    if (ref_w == 0 || ref_h == 0) return;

    const WindowPixelsKept kept = Draw_BeginWindowPixels();
    int32_t left_offset = 0, top_offset = 0, unused_right = 0, unused_bottom = 0;
    Window_GetAppSurfaceRect(&left_offset, &top_offset, &unused_right, &unused_bottom);
    // The margins are taken as equal on opposite sides. With a back buffer 1280 wide and an offset
    // of 160 the inner width is 960; in a GUI 640 wide, a left edge of 320 lands at 320 / 640 *
    // 960 + 160 = 640.
    const float inner_w = back_w - 2.0f * float(left_offset), inner_h = back_h - 2.0f * float(top_offset);
    VertexTextured* v = GR_Vertex_AllocAs<VertexTextured>(kPrimTriangleList, nullptr, visible * 6);
    for (int32_t i = 0; i < kVirtualKeyCount; ++i) {
        const VirtualKey& k = keys[i];
        if ((k.flags & kVirtualKeyVisible) == 0) continue;
        const float x0 = float(k.left) / ref_w * inner_w + float(left_offset);
        const float x1 = float(k.right) / ref_w * inner_w + float(left_offset);
        const float y0 = float(k.top) / ref_h * inner_h + float(top_offset);
        const float y1 = float(k.bottom) / ref_h * inner_h + float(top_offset);
        // Two triangles that share the diagonal from the top left to the bottom right corner.
        const float corners[6][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x1, y1}, {x0, y1}, {x0, y0}};
        for (const auto& c : corners)
            *v++ = VertexTextured{0.0f, 0.0f, kColourWhite, c[0], c[1], kDrawDepth};
    }
    Draw_EndWindowPixels(kept);
}

void VirtualKey_Reset() {
    VirtualKey_ClearAll();
    s_previous_hits = 0;
    s_texture.clear();
}

namespace {

constexpr int32_t kSaveVersion = 852;

// Only the first count keys come from the file; the rest keep their defaults.
struct StagedKeys {
    int32_t count = 0;
    VirtualKey keys[kVirtualKeyCount];
};

// The field order must match VirtualKey_Save exactly, since the data carries no field names. Flags
// pass through a signed variable because the reader works in signed 16-bit values; the cast
// restores the same bits.
bool ReadKey(RecordReader* in, VirtualKey* k) {
    int16_t flags = 0;
    if (!in->ReadS16(&flags) || !in->ReadS16(&k->slot)) return false;
    k->flags = uint16_t(flags);
    for (int32_t* field : {&k->left, &k->top, &k->right, &k->bottom, &k->width, &k->height, &k->u, &k->v,
                           &k->key_code, &k->mouse_button})
        if (!in->ReadS32(field)) return false;
    return true;
}

} // namespace

void VirtualKey_Save(RecordWriter* out) {
    out->WriteS32(kSaveVersion);
    out->WriteS32(kVirtualKeyCount);
    const VirtualKey* keys = Table();
    for (int32_t i = 0; i < kVirtualKeyCount; ++i) {
        const VirtualKey& k = keys[i];
        out->WriteS16(int16_t(k.flags));
        out->WriteS16(k.slot);
        for (int32_t field :
             {k.left, k.top, k.right, k.bottom, k.width, k.height, k.u, k.v, k.key_code, k.mouse_button})
            out->WriteS32(field);
    }
}

void* VirtualKey_Load(RecordReader* in) {
    int32_t version = 0;
    // Owned by a smart pointer, so each early return frees it.
    auto staged = std::make_unique<StagedKeys>();
    if (!in->ReadS32(&version) || version != kSaveVersion || !in->ReadS32(&staged->count)) return nullptr;
    // The upper bound keeps a damaged count from writing past the staged array.
    if (staged->count < 0 || staged->count > kVirtualKeyCount) return nullptr;
    for (int32_t i = 0; i < staged->count; ++i)
        if (!ReadKey(in, &staged->keys[i])) return nullptr;
    // Ownership passes to the caller, who must hand the pointer to exactly one of
    // VirtualKey_ApplyLoaded and VirtualKey_DiscardLoaded.
    return staged.release();
}

void VirtualKey_ApplyLoaded(void* staged) {
    // Takes ownership and frees the staged table on return. The pointer must not be null, because
    // count is read through it.
    std::unique_ptr<StagedKeys> loaded(static_cast<StagedKeys*>(staged));
    VirtualKey* keys = Table();
    for (int32_t i = 0; i < kVirtualKeyCount; ++i) {
        if (i < loaded->count) {
            keys[i] = loaded->keys[i];
        } else {
            // A default record has slot 0, so the index is written back.
            keys[i] = VirtualKey{};
            keys[i].slot = int16_t(i);
        }
    }
}

void VirtualKey_DiscardLoaded(void* staged) {
    // The cast gives delete the real type, as deleting through a void pointer is undefined. Null
    // is allowed here.
    delete static_cast<StagedKeys*>(staged);
}
