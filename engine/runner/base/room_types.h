// The records of a room that the room builtins, the game variables and the
// subsystems drawing a room share: its legacy background slots, its views and
// the fields edited in place.
#pragma once

#include <cstdint>

constexpr int32_t kRoomSlotCount = 8; // legacy background slots and views per room

// A legacy background slot of a room.
struct RoomBackgroundSlot {
    uint8_t visible = 0;
    uint8_t foreground = 0;
    int32_t index = -1;
    float x = 0, y = 0;
    uint8_t htiled = 0, vtiled = 0;
    float hspeed = 0, vspeed = 0;
    float xscale = 1.0f, yscale = 1.0f;
    uint32_t blend = 0xFFFFFFFF;
    float alpha = 1.0f;
};

// A view of a room.
struct RoomView {
    uint8_t visible = 0;
    float xview = 0, yview = 0, wview = 0, hview = 0;
    int32_t xport = 0, yport = 0, wport = 0, hport = 0;
    float angle = 0;
    int32_t hborder = 0, vborder = 0, hspeed = 0, vspeed = 0;
    int32_t object = -1;
    int32_t surface_id = -1;
    int32_t camera = -1;
};

// The fields of a room (a room resource or the running room) that the rows
// and the room builtins read and write in place.
struct RoomFields {
    int32_t* width = nullptr;
    int32_t* height = nullptr;
    int32_t* speed = nullptr;
    uint8_t* persistent = nullptr;
    uint32_t* colour = nullptr;
    uint8_t* show_colour = nullptr;
    uint8_t* views_enabled = nullptr;
    RoomBackgroundSlot* backgrounds = nullptr; // kRoomSlotCount
    RoomView* views = nullptr;                 // kRoomSlotCount
};
