// The parts of a saved game that other subsystems own: the score counters
// and captions, the cameras, each room's layers and the on-screen virtual
// keys. Each owner fills its entries from its install function. A section is
// read whole into a staged value before anything changes, and applied only
// once every section of the save has been read.
//
// While an owner's entries are empty its section is written empty: the
// score fields with their start values (the score hidden and its display not
// chosen), and the cameras, layers and virtual keys as a count of 0. Reading
// an empty section back accepts only a count of 0.
#pragma once

#include <cstdint>

#include "engine/runner/base/score_values.h"

class RecordReader;
class RecordWriter;
struct CRoom;

// A section of another owner: write it; read it into a new staged value
// (null on damaged data, nothing changed); apply a staged value; free one
// that is not applied.
struct SavedGameSection {
    void (*write)(RecordWriter* out) = nullptr;
    void* (*read)(RecordReader* in) = nullptr;
    void (*apply)(void* staged) = nullptr;
    void (*discard)(void* staged) = nullptr;
};

struct SavedGameHooks {
    const ScoreCounters& (*scores)() = nullptr;
    void (*restore_scores)(const ScoreCounters& counters) = nullptr;
    SavedGameSection cameras;
    SavedGameSection virtual_keys;
    // A room's layers: their count, then each layer record in the room's
    // order; applied to the restored room.
    void (*write_layers)(CRoom* room, RecordWriter* out) = nullptr;
    void* (*read_layers)(RecordReader* in) = nullptr;
    void (*apply_layers)(CRoom* room, void* staged) = nullptr;
    void (*discard_layers)(void* staged) = nullptr;
    // Sizes the application surface for the restored running room.
    void (*size_app_surface)() = nullptr;
};
extern SavedGameHooks g_SavedGameHooks;
