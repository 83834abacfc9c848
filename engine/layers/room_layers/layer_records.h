// The records a room's layers are made of. A layer (CLayer) has a depth, an
// offset, a scroll speed, a visibility flag, optional begin and end scripts
// and a shader, and holds an ordered list of elements; an element is one of
// six kinds (kind 3 is reserved and never made). Every record comes from a
// pool of its kind (layer_pool.h) and is reset to the defaults below when it
// goes back.
//
// Element order within a layer is the drawing order: instance elements of
// active instances first (most recently added first), then the elements of
// the other kinds (most recently added first), then instance elements of
// deactivated instances.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CInstance;

constexpr int32_t kLayerElementBackground = 1;
constexpr int32_t kLayerElementInstance = 2;
constexpr int32_t kLayerElementReserved = 3;
constexpr int32_t kLayerElementSprite = 4;
constexpr int32_t kLayerElementTilemap = 5;
constexpr int32_t kLayerElementParticleSystem = 6;
constexpr int32_t kLayerElementTile = 7;

// A layer or element name: none, or a text. Names compare equal to a text
// ignoring ASCII case; no name equals nothing.
struct LayerName {
    bool set = false;
    std::string text;

    void Set(const char* value) {
        set = value != nullptr;
        text = value != nullptr ? value : "";
    }
    void Clear() {
        set = false;
        text.clear();
    }
    bool Equals(const char* value) const;
    const char* CStr() const { return set ? text.c_str() : nullptr; }
};

struct CLayer;

struct CLayerElement {
    int32_t kind;
    int32_t id = -1;
    bool ready = false;
    LayerName name;
    CLayer* layer = nullptr;
    CLayerElement* next = nullptr;
    CLayerElement* previous = nullptr;

    explicit CLayerElement(int32_t k) : kind(k) {}
    // The head's fields back to their defaults (the kind stays).
    void ResetHead();
};

struct CLayerBackgroundData {
    bool visible = true;
    bool foreground = false;
    int32_t sprite = -1;
    bool htiled = false, vtiled = false;
    float xscale = 1.0f, yscale = 1.0f;
    bool stretch = false;
    int32_t blend = -1;
    float alpha = 1.0f;
    float image_index = 0;
    float image_speed = 1.0f;
    int32_t speed_type = 0; // 1: frames per step, otherwise frames per second
};

struct CLayerBackgroundElement : CLayerElement {
    std::unique_ptr<CLayerBackgroundData> data; // owned; null only for a record without settings
    CLayerBackgroundElement() : CLayerElement(kLayerElementBackground) {}
    void Reset();
};

struct CLayerInstanceElement : CLayerElement {
    int32_t instance_id = -1;
    CInstance* instance = nullptr; // bound instance, null while unbound
    CLayerInstanceElement() : CLayerElement(kLayerElementInstance) {}
    void Reset();
};

struct CLayerSpriteElement : CLayerElement {
    int32_t sprite = -1;
    float image_index = 0;
    float image_speed = 1.0f;
    int32_t speed_type = 0;
    float xscale = 1.0f, yscale = 1.0f;
    float angle = 0; // degrees
    int32_t blend = -1;
    float alpha = 1.0f;
    float x = 0, y = 0;
    CLayerSpriteElement() : CLayerElement(kLayerElementSprite) {}
    void Reset();
};

// Tile data words of a tilemap: bits 0-18 the tile index (0 empty), bit 28
// mirror, bit 29 flip, bit 30 rotate.
constexpr uint32_t kTileIndexMask = 0x7FFFF;
constexpr uint32_t kTileMirror = 0x10000000;
constexpr uint32_t kTileFlip = 0x20000000;
constexpr uint32_t kTileRotate = 0x40000000;
constexpr uint32_t kTilemapDefaultMask = 0x7FFFFFFF;

struct CLayerTilemapElement : CLayerElement {
    int32_t tileset = -1;
    float x = 0, y = 0;
    int32_t width = 0, height = 0; // cells
    float frame = 0;
    // width x height words, row-major: either `storage` or words that lie in
    // the loaded game data (used in place, never freed here).
    uint32_t* cells = nullptr;
    std::vector<uint32_t> storage;
    uint32_t mask = kTilemapDefaultMask;
    CLayerTilemapElement() : CLayerElement(kLayerElementTilemap) {}
    void Reset();
    // A new zero-filled array of width x height words of its own.
    void AllocateCells(int32_t w, int32_t h);
    // A copy of the words in an array of its own.
    void CopyCells(const uint32_t* words, int32_t w, int32_t h);
    uint64_t CellCount() const { return uint64_t(width > 0 ? width : 0) * uint64_t(height > 0 ? height : 0); }
};

struct CLayerParticleElement : CLayerElement {
    int32_t system = -1;
    CLayerParticleElement() : CLayerElement(kLayerElementParticleSystem) {}
    void Reset();
};

struct CLayerTileElement : CLayerElement {
    bool visible = false;
    int32_t sprite = -1;
    float x = 0, y = 0;
    int32_t width = 0, height = 0;
    float xscale = 1.0f, yscale = 1.0f;
    float rotation = 0;
    int32_t blend = -1;
    float alpha = 1.0f;
    int32_t left = 0, top = 0;
    CLayerTileElement() : CLayerElement(kLayerElementTile) {}
    void Reset();
};

struct CLayer {
    int32_t id = -1;
    int32_t depth = 0;
    float x_offset = 0, y_offset = 0;
    float hspeed = 0, vspeed = 0;
    bool visible = true;
    bool being_destroyed = false;
    bool managed = false;
    LayerName name;
    int32_t begin_script = -1, end_script = -1;
    int32_t shader = -1;
    CLayerElement* first = nullptr;
    CLayerElement* last = nullptr;
    int32_t count = 0;
    CLayer* next = nullptr;
    CLayer* previous = nullptr;

    void Reset();
};

// The kind records of an element (checked casts: null for another kind).
template <typename T> T* LayerElement_As(CLayerElement* element);
template <> inline CLayerBackgroundElement* LayerElement_As(CLayerElement* e) {
    return e != nullptr && e->kind == kLayerElementBackground ? static_cast<CLayerBackgroundElement*>(e)
                                                              : nullptr;
}
template <> inline CLayerInstanceElement* LayerElement_As(CLayerElement* e) {
    return e != nullptr && e->kind == kLayerElementInstance ? static_cast<CLayerInstanceElement*>(e)
                                                            : nullptr;
}
template <> inline CLayerSpriteElement* LayerElement_As(CLayerElement* e) {
    return e != nullptr && e->kind == kLayerElementSprite ? static_cast<CLayerSpriteElement*>(e) : nullptr;
}
template <> inline CLayerTilemapElement* LayerElement_As(CLayerElement* e) {
    return e != nullptr && e->kind == kLayerElementTilemap ? static_cast<CLayerTilemapElement*>(e) : nullptr;
}
template <> inline CLayerParticleElement* LayerElement_As(CLayerElement* e) {
    return e != nullptr && e->kind == kLayerElementParticleSystem ? static_cast<CLayerParticleElement*>(e)
                                                                  : nullptr;
}
template <> inline CLayerTileElement* LayerElement_As(CLayerElement* e) {
    return e != nullptr && e->kind == kLayerElementTile ? static_cast<CLayerTileElement*>(e) : nullptr;
}
