// The room record of a saved game: a running room's settings, legacy
// backgrounds and views, running tiles, layers and instances.
#pragma once

#include <memory>
#include <vector>

class CInstance;
class RecordReader;
class RecordWriter;
struct CRoom;

// Writes the record. A room with a physics world cannot be saved whole: the
// error "ERROR: game_save unavailable for rooms using physics" ends the game
// at the end of the frame, and the record is still written.
void RoomRecord_Write(CRoom* room, RecordWriter* out);

// A room read back but not yet part of the game: its settings and tiles in a
// new room without instances or layers, its instances made but in no list,
// no object and no id map, and its layers staged. Destroying it frees all of
// it without running any event.
struct StagedRoom {
    std::unique_ptr<CRoom> room;
    std::vector<CInstance*> active;
    std::vector<CInstance*> deactivated;
    void* layers = nullptr;

    StagedRoom();
    ~StagedRoom();
    StagedRoom(const StagedRoom&) = delete;
    StagedRoom& operator=(const StagedRoom&) = delete;
};

// Null when the record is truncated or damaged.
std::unique_ptr<StagedRoom> RoomRecord_Read(RecordReader* in);
