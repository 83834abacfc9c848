#include "engine/services/device_input/virtual_keys.h"

namespace {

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

VirtualKey* ByHandle(int32_t handle) {
    const int32_t slot = handle - 1;
    return slot >= 0 && slot < kVirtualKeyCount ? &Table()[slot] : nullptr;
}

} // namespace

int32_t VirtualKey_Add(int32_t x, int32_t y, int32_t width, int32_t height, int32_t key_code) {
    VirtualKey* keys = Table();
    for (int32_t i = 0; i < kVirtualKeyCount; ++i) {
        VirtualKey& k = keys[i];
        if (k.flags != 0) continue;
        k.left = x;
        k.top = y;
        k.width = width;
        k.height = height;
        k.key_code = key_code;
        k.right = int32_t(int64_t(x) + width);
        k.bottom = int32_t(int64_t(y) + height);
        k.flags = kVirtualKeyInUse;
        k.state[0] = k.state[1] = 0;
        k.mouse_button = 0;
        return i + 1;
    }
    return -1;
}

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

void VirtualKey_ClearAll() {
    VirtualKey* keys = Table();
    for (int32_t i = 0; i < kVirtualKeyCount; ++i)
        keys[i].flags = 0;
}
