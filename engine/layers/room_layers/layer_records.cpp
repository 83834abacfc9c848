/*
 * Resets layer records to their defaults when they return to a pool, compares names and fills
 * tilemap cells. Some elements clear the shared fields through ResetHead and then their own;
 * others assign a fresh object over themselves. Where cells are filled, the pointer is taken from
 * the storage vector afterwards, since refilling may move it.
 */
#include "engine/layers/room_layers/layer_records.h"

#include <strings.h>

#include <algorithm>

bool LayerName::Equals(const char* value) const {
    return set && value != nullptr && strcasecmp(text.c_str(), value) == 0;
}

void CLayerElement::ResetHead() {
    id = -1;
    ready = false;
    name.Clear();
    layer = nullptr;
    next = nullptr;
    previous = nullptr;
}

void CLayerBackgroundElement::Reset() {
    ResetHead();
    data.reset();
}

void CLayerInstanceElement::Reset() {
    ResetHead();
    instance_id = -1;
    instance = nullptr;
}

void CLayerSpriteElement::Reset() {
    *this = CLayerSpriteElement();
}

void CLayerTilemapElement::Reset() {
    ResetHead();
    tileset = -1;
    x = y = 0;
    width = height = 0;
    frame = 0;
    cells = nullptr;
    storage.clear();
    // Clearing alone would keep the capacity, leaving a pooled record holding a large map's
    // memory.
    storage.shrink_to_fit();
    mask = kTilemapDefaultMask;
}

void CLayerTilemapElement::AllocateCells(int32_t w, int32_t h) {
    width = w;
    height = h;
    storage.assign(size_t(CellCount()), 0u);
    cells = storage.empty() ? nullptr : storage.data();
}

void CLayerTilemapElement::CopyCells(const uint32_t* words, int32_t w, int32_t h) {
    // The source may be this element's own storage.
    std::vector<uint32_t> copy;
    // Negative sizes count as 0, which gives an empty map and a null cell pointer.
    const uint64_t n = uint64_t(std::max(w, 0)) * uint64_t(std::max(h, 0));
    if (words != nullptr)
        copy.assign(words, words + n);
    else
        copy.assign(size_t(n), 0u);
    width = w;
    height = h;
    storage = std::move(copy);
    cells = storage.empty() ? nullptr : storage.data();
}

void CLayerParticleElement::Reset() {
    ResetHead();
    system = -1;
}

void CLayerTileElement::Reset() {
    *this = CLayerTileElement();
}

void CLayer::Reset() {
    *this = CLayer();
}
