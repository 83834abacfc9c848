// The layer lines of a room in content/ (content/README.md): a room's
// layers, their assets and tilemap cells, and which layer each placed
// instance stands on. Sprites and tile sets are named or given by index and
// resolved once every asset is known.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/datapack/game_description.h"

namespace datapack {

class RoomLayerLines {
  public:
    // True when the line's first word is one of the layer lines ("layer",
    // "asset", "cells"); `handled` tells whether it was.
    bool Line(const std::vector<std::string>& words, bool* handled, std::string* error);
    // Puts a placed instance on the named instances layer, or on the room's
    // first instances layer when the name is empty (none: on no layer).
    bool Place(const std::string& layer, int32_t instance_id, std::string* error);
    // The layers, with names resolved; ids from next_id on.
    bool Resolve(const std::map<std::string, int32_t>& sprites,
                 const std::map<std::string, int32_t>& backgrounds, int32_t* next_id,
                 std::vector<RoomLayer>* out, std::string* error);

  private:
    struct Pending {
        RoomLayer layer;
        std::string sprite;                     // background layers
        std::string tileset;                    // tilemap layers
        std::vector<std::string> asset_sprites; // one per tile, then one per sprite
    };
    std::vector<Pending> m_layers;
};

} // namespace datapack
