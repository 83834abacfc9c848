/*
 * Saves the whole game into a buffer or file and loads it back in two stages. A load request only
 * places a private buffer in s_queued; GameLoad_ProcessQueued later reads it into a SavedGameImage
 * and applies that image once every section has been read. Damaged data is therefore refused while
 * the running game is still untouched. Both directions use the same order: runner state, global
 * variables, cameras, rooms, virtual keys. Cameras and virtual keys are handled through hooks in
 * g_SavedGameHooks.
 */
#include "engine/io/saved_games/saved_game.h"

#include <memory>
#include <string>
#include <vector>

#include "engine/core/object/instance.h"
#include "engine/core/object/variable_access.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/console.h"
#include "engine/io/buffers/buffer_record_stream.h"
#include "engine/io/buffers/buffer_table.h"
#include "engine/io/files/buffered_file.h"
#include "engine/io/sandbox/sandbox.h"
#include "engine/io/saved_games/room_record.h"
#include "engine/io/saved_games/saved_game_sections.h"
#include "engine/runner/base/frame_state.h"
#include "engine/runner/base/game_vars.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/data/general_header.h"
#include "engine/runner/data/room_order.h"
#include "engine/runner/instances/spatial_index.h"
#include "engine/runner/objects/object.h"
#include "engine/runner/rooms/layer_hooks.h"
#include "engine/runner/rooms/room.h"
#include "engine/runner/rooms/room_internal.h"

SavedGameHooks g_SavedGameHooks;

namespace {

constexpr int32_t kSaveFileBufferSize = 131072;
constexpr int32_t kDebuggerEventKind = 2;

// Holds at most one waiting load, and null means none. The buffer is owned here until it is
// processed or cleared.
std::unique_ptr<IBuffer> s_queued;

void LogToDebugger(const char* text) {
    if (g_Version2Mode && g_GeneralHeader.debug_flag == 0)
        RunnerHook_Call(g_DebugHooks.debugger_log_event, kDebuggerEventKind, text);
}

// ---- Sections of other owners ------------------------------------------------

void WriteSection(const SavedGameSection& section, RecordWriter* out) {
    // A section without a writer still takes one integer, so the sections behind it stay where the
    // reader expects them.
    if (section.write != nullptr)
        section.write(out);
    else
        out->WriteS32(0);
}

// False on damaged data; *staged stays null for an empty section.
bool ReadSection(const SavedGameSection& section, RecordReader* in, void** staged) {
    if (section.read != nullptr) {
        *staged = section.read(in);
        // A reader hook reports damage by returning null, so even for an empty section it must
        // return something non-null.
        return *staged != nullptr;
    }
    // Without a reader hook only an empty section is acceptable: the length of a filled one is not
    // recorded, so it could not be skipped to reach the next.
    int32_t count = -1;
    return in->ReadS32(&count) && count == 0;
}

// Takes the pointer by reference and nulls it, so that the destructor of SavedGameImage does not
// pass data already applied to the discard hook.
void ApplySection(const SavedGameSection& section, void*& staged) {
    if (staged != nullptr && section.apply != nullptr) section.apply(staged);
    staged = nullptr;
}

void DiscardSection(const SavedGameSection& section, void*& staged) {
    if (staged != nullptr && section.discard != nullptr) section.discard(staged);
    staged = nullptr;
}

// ---- The runner's state ------------------------------------------------------------

// The score counters as the record holds them.
struct SavedGameScores {
    // These defaults are also what gets saved when no scores hook is set: no score, lives at -1
    // and health at 100.
    int32_t score = 0;
    int32_t show_score = 0;
    int32_t show_score_set = 0; // the game has set show_score
    std::string caption_score;
    int32_t lives = -1;
    int32_t show_lives = 0;
    std::string caption_lives;
    double health = 100;
    int32_t show_health = 0;
    std::string caption_health;
};

// The values are matched to the members of SavedGameScores by position, so reordering that struct
// without this list could swap neighbouring integers and still compile.
SavedGameScores ScoresRecord(const ScoreCounters& c) {
    return {c.score,         c.show_score, c.score_display_chosen, c.caption_score, c.lives, c.show_lives,
            c.caption_lives, c.health,     c.show_health,          c.caption_health};
}

ScoreCounters ScoreCountersOf(const SavedGameScores& s) {
    ScoreCounters c;
    c.score = s.score;
    c.show_score = s.show_score != 0;
    c.score_display_chosen = s.show_score_set != 0;
    c.caption_score = s.caption_score;
    c.lives = s.lives;
    c.show_lives = s.show_lives != 0;
    c.caption_lives = s.caption_lives;
    c.health = s.health;
    c.show_health = s.show_health != 0;
    c.caption_health = s.caption_health;
    return c;
}

// Staging copy of the globals that WriteRunnerState saves. ReadRunnerState fills it, and no global
// changes until ApplyRunnerState runs.
struct RunnerState {
    int32_t game_id = 0;
    int32_t room = -1;
    int32_t new_room = kRoomChangeNone;
    int32_t transition_kind = 0;
    SavedGameScores scores;
    int32_t cursor_sprite = -1;
    int32_t frame_counter = 0;
    int32_t drawing_enabled = 1;
};

void WriteRunnerState(RecordWriter* out) {
    const SavedGameScores s =
        g_SavedGameHooks.scores != nullptr ? ScoresRecord(g_SavedGameHooks.scores()) : SavedGameScores{};
    // The marker comes first so that a foreign file is refused by the first comparison in
    // ReadRunnerState.
    out->WriteS32(kSavedGameMarker);
    out->WriteS32(g_GeneralHeader.game_id);
    out->WriteS32(g_CurrentRoom);
    out->WriteS32(g_NewRoom);
    out->WriteS32(g_TransitionKind);
    out->WriteS32(s.score);
    out->WriteS32(s.show_score);
    out->WriteS32(s.show_score_set);
    out->WriteString(s.caption_score.c_str());
    out->WriteS32(s.lives);
    out->WriteS32(s.show_lives);
    out->WriteString(s.caption_lives.c_str());
    out->WriteF64(s.health);
    out->WriteS32(s.show_health);
    out->WriteString(s.caption_health.c_str());
    out->WriteS32(g_CursorSprite);
    out->WriteS32(g_FrameCounter);
    out->WriteS32(g_DrawingEnabled ? 1 : 0);
}

bool ReadText(RecordReader* in, std::string* text) {
    const char* read = nullptr;
    if (!in->ReadString(&read)) return false;
    *text = read;
    return true;
}

bool ReadRunnerState(RecordReader* in, RunnerState* r) {
    int32_t marker = 0;
    SavedGameScores& s = r->scores;
    // The chain is evaluated from left to right and stops at the first failure, so its order is
    // the record layout and must follow WriteRunnerState. A half-filled state is never applied,
    // because ReadImage reports the failure.
    return in->ReadS32(&marker) && marker == kSavedGameMarker && in->ReadS32(&r->game_id) &&
           in->ReadS32(&r->room) && in->ReadS32(&r->new_room) && in->ReadS32(&r->transition_kind) &&
           in->ReadS32(&s.score) && in->ReadS32(&s.show_score) && in->ReadS32(&s.show_score_set) &&
           ReadText(in, &s.caption_score) && in->ReadS32(&s.lives) && in->ReadS32(&s.show_lives) &&
           ReadText(in, &s.caption_lives) && in->ReadF64(&s.health) && in->ReadS32(&s.show_health) &&
           ReadText(in, &s.caption_health) && in->ReadS32(&r->cursor_sprite) &&
           in->ReadS32(&r->frame_counter) && in->ReadS32(&r->drawing_enabled);
}

void ApplyRunnerState(const RunnerState& r) {
    g_GeneralHeader.game_id = r.game_id;
    g_CurrentRoom = r.room;
    g_NewRoom = r.new_room;
    g_TransitionKind = r.transition_kind;
    // Without this hook the saved scores are still read, to keep the record in step, but are then
    // dropped.
    if (g_SavedGameHooks.restore_scores != nullptr)
        g_SavedGameHooks.restore_scores(ScoreCountersOf(r.scores));
    g_CursorSprite = r.cursor_sprite;
    g_FrameCounter = r.frame_counter;
    g_DrawingEnabled = r.drawing_enabled != 0;
}

// ---- Rooms ------------------------------------------------------------------------

struct RoomsImage {
    int32_t last_instance_id = 0;
    int32_t last_tile_id = 0;
    std::vector<std::unique_ptr<StagedRoom>> slots; // null: no running copy
};

// Empty slots are written too, because a room's position is its number. Slots holding a room,
// nothing and a room give the count 3, the two last ids, then 1 with a record, 0, and 1 with a
// record.
void WriteRooms(RecordWriter* out) {
    out->WriteS32(int32_t(g_RoomSlots.size()));
    out->WriteS32(g_LastInstanceId);
    out->WriteS32(g_LastTileId);
    for (CRoom* room : g_RoomSlots) {
        out->WriteS32(room != nullptr ? 1 : 0);
        if (room != nullptr) RoomRecord_Write(room, out);
    }
}

bool ReadRooms(RecordReader* in, RoomsImage* image) {
    int32_t count = 0;
    // Each slot needs at least its four-byte presence flag, so 40 remaining bytes allow no more
    // than 10 slots. The bound is loose, since the two ids also come out of those bytes; a
    // shortage is caught by the reads that follow.
    if (!in->ReadS32(&count) || count < 0 || uint64_t(count) > in->Remaining() / 4) return false;
    if (!in->ReadS32(&image->last_instance_id) || !in->ReadS32(&image->last_tile_id)) return false;
    image->slots.resize(size_t(count));
    for (std::unique_ptr<StagedRoom>& slot : image->slots) {
        int32_t present = 0;
        if (!in->ReadS32(&present)) return false;
        // The slot stays null, and ApplyRooms leaves the same slot of g_RoomSlots null.
        if (present == 0) continue;
        slot = RoomRecord_Read(in);
        if (slot == nullptr) return false;
    }
    return true;
}

// Every running room of the game is replaced by the staged ones; the
// instances of the current room join the game, those of the other rooms
// wait until their room is entered again.
void ApplyRooms(RoomsImage* image, int32_t current) {
    if (g_RunRoom != nullptr) {
        g_RunRoom->DeleteAllActive();
        g_RunRoom->DeleteAllDeactivated();
    }
    // The object lists and the id map are emptied before the loaded instances are entered, since
    // these may carry the same ids as instances of the game being replaced.
    Object_ClearInstanceLists();
    g_InstanceIdHash.Clear(kHashKeepValue);

    std::vector<CRoom*> old;
    // The slots are moved aside and g_RunRoom is nulled before any room is deleted, so neither
    // global leads to a room that is being destroyed.
    old.swap(g_RoomSlots);
    g_RunRoom = nullptr;
    for (CRoom* room : old) {
        if (room == nullptr) continue;
        // ApplyImage has already applied the cameras section, so a number in an old view may now
        // belong to a loaded camera. The old views let go of their numbers before their room is
        // deleted.
        if (g_Version2Mode)
            for (RoomView& view : room->views)
                view.camera = -1;
        delete room;
    }

    g_LastInstanceId = image->last_instance_id;
    g_LastTileId = image->last_tile_id;
    g_RoomSlots.assign(image->slots.size(), nullptr);
    for (size_t i = 0; i < image->slots.size(); ++i) {
        StagedRoom* staged = image->slots[i].get();
        if (staged == nullptr) continue;
        // From here g_RoomSlots owns the room, and the StagedRoom keeps only what has not been
        // handed over yet.
        CRoom* room = staged->room.release();
        g_RoomSlots[i] = room;
        // Layers go in before the instances, because add_instance below is called on this room and
        // its layers. If there is no hook to apply them, the pointer stays staged and the
        // StagedRoom destructor discards it.
        if (staged->layers != nullptr && g_SavedGameHooks.apply_layers != nullptr) {
            g_SavedGameHooks.apply_layers(room, staged->layers);
            staged->layers = nullptr;
        }
        // With current equal to 2, the instances in slot 2 are entered in the game's lookups,
        // while those in slot 0 are only linked into their own room's lists.
        const bool joins = int32_t(i) == current;
        for (CInstance* instance : staged->active) {
            InstanceList_InsertByDepth(&room->active, instance);
            if (!joins) continue;
            instance->ListUnderObject();
            Room_IdMapInsert(instance);
            if (g_LayerHooks.add_instance != nullptr) g_LayerHooks.add_instance(room, instance);
        }
        for (CInstance* instance : staged->deactivated) {
            InstanceList_Append(&room->deactivated, instance);
            if (!joins) continue;
            // Deactivated instances of the current room are entered in the id map but, unlike the
            // active ones, not listed under their object.
            Room_IdMapInsert(instance);
            if (g_LayerHooks.add_instance != nullptr) g_LayerHooks.add_instance(room, instance);
        }
        // The room's lists hold these instances now. Without clearing the vectors, the StagedRoom
        // destructor would delete every one of them.
        staged->active.clear();
        staged->deactivated.clear();
    }
    g_RunRoom = RoomSlot_Get(current);
    if (g_SavedGameHooks.size_app_surface != nullptr) g_SavedGameHooks.size_app_surface();
    if (g_RunRoom != nullptr) {
        // Only active instances are added to the spatial index. This waits until g_RunRoom points
        // at the loaded room and its lists are complete.
        for (CInstance* instance = g_RunRoom->active.head; instance != nullptr; instance = instance->next)
            Spatial_AddInstance(instance);
    }
    Spatial_Rebuild(true);
}

// ---- The whole save -------------------------------------------------------------------

struct SavedGameImage {
    RunnerState runner;
    GlobalSaveImage globals;
    void* cameras = nullptr;
    RoomsImage rooms;
    void* virtual_keys = nullptr;

    SavedGameImage() = default;
    // Frees sections that were read but not applied, as when a later section turns out damaged.
    // After a full ApplyImage both pointers are null and nothing happens here.
    ~SavedGameImage() {
        DiscardSection(g_SavedGameHooks.cameras, cameras);
        DiscardSection(g_SavedGameHooks.virtual_keys, virtual_keys);
    }
    // A copy would hold the same two raw pointers, and both destructors would discard them.
    SavedGameImage(const SavedGameImage&) = delete;
    SavedGameImage& operator=(const SavedGameImage&) = delete;
};

// Reads every section; the first failure names what went wrong.
const char* ReadImage(RecordReader* in, SavedGameImage* image) {
    // Each section starts where the one before it ended, so the order must match GameSave_Write
    // and reading cannot go on past a failure. Null as the result means success.
    if (!ReadRunnerState(in, &image->runner)) return "not a saved game";
    if (!Variable_Global_ReadSaved(in, &image->globals))
        return image->globals.count_matches ? "damaged global variables"
                                            : "the save was written for other global variables";
    if (!ReadSection(g_SavedGameHooks.cameras, in, &image->cameras)) return "damaged cameras";
    if (!ReadRooms(in, &image->rooms)) return "damaged rooms";
    if (!ReadSection(g_SavedGameHooks.virtual_keys, in, &image->virtual_keys)) return "damaged virtual keys";
    return nullptr;
}

// Nothing here can report failure, so it must run only on an image that ReadImage accepted.
// Cameras are applied before the rooms, and ApplyRooms depends on that when it resets the views of
// the old rooms.
void ApplyImage(SavedGameImage* image) {
    ApplyRunnerState(image->runner);
    Variable_Global_ApplySaved(&image->globals);
    ApplySection(g_SavedGameHooks.cameras, image->cameras);
    ApplyRooms(&image->rooms, image->runner.room);
    ApplySection(g_SavedGameHooks.virtual_keys, image->virtual_keys);
}

// The first request wins and later ones are dropped with a warning. Callers pass null only when a
// load is already waiting, to get that warning without preparing data, so null is never stored.
bool Queue(std::unique_ptr<IBuffer> data) {
    if (s_queued != nullptr) {
        g_DebugConsole->Output("WARNING: Load game being ignored due to load game already queued\n");
        return false;
    }
    s_queued = std::move(data);
    LogToDebugger("Load game");
    return true;
}

} // namespace

bool GameSave_Write(IBuffer* buffer) {
    BufferRecordWriter out(buffer);
    WriteRunnerState(&out);
    Variable_Global_Serialise(&out);
    WriteSection(g_SavedGameHooks.cameras, &out);
    WriteRooms(&out);
    WriteSection(g_SavedGameHooks.virtual_keys, &out);
    LogToDebugger("Save game");
    // The writes above are not checked one by one; the writer is asked once at the end. On false
    // the buffer may hold part of a save.
    return out.Ok();
}

bool GameSave_ToBuffer(int32_t buffer_id) {
    IBuffer* buffer = Buffer_Get(buffer_id);
    return buffer != nullptr && GameSave_Write(buffer);
}

void GameSave_ToFile(const std::string& name) {
    IBuffer buffer(kSaveFileBufferSize, kBufferGrow, 1);
    if (!GameSave_Write(&buffer)) return;
    // Only the bytes up to the write position go to the file: a save of 5000 bytes gives a
    // 5000-byte file although the buffer starts at 131072.
    LoadSave_WriteSaveFile(name, buffer.Data(), size_t(buffer.Position()));
}

// The load happens later, so it works on a copy; the game may change or delete its own buffer in
// the meantime.
bool GameLoad_FromBuffer(int32_t buffer_id) {
    if (s_queued != nullptr) return Queue(nullptr);
    IBuffer* buffer = Buffer_Get(buffer_id);
    if (buffer == nullptr) {
        g_DebugConsole->Output("WARNING: No buffer available for %d\n", buffer_id);
        return false;
    }
    // A copy of the whole buffer read from the same position, so the fields
    // stay on the buffer's alignment grid.
    auto copy = std::make_unique<IBuffer>(buffer->Size(), kBufferFixed, buffer->Alignment());
    copy->CopyMemoryIn(buffer->Data(), buffer->Size(), 0, buffer->Size(), 0, false, false, false);
    copy->Seek(kBufferSeekStart, buffer->Position());
    return Queue(std::move(copy));
}

bool GameLoad_FromFile(const std::string& name) {
    if (s_queued != nullptr) return Queue(nullptr);
    std::string path;
    // A file in the save area takes precedence over one of the same name in the bundle.
    if (LoadSave_SaveFileExists(name))
        path = LoadSave_GetSaveFileName(name);
    else if (LoadSave_BundleFileExists(name))
        path = LoadSave_GetBundleFileName(name);
    std::unique_ptr<BufferedFile> file = BufferedFile::Open(path, "rb");
    // An empty path means that neither place has the file, and this counts as not found whatever
    // Open returned.
    if (path.empty() || file == nullptr) {
        g_DebugConsole->Output("WARNING: Game load failed, %s not found\n",
                               Sandbox_PathForLine(path).c_str());
        return false;
    }
    auto data = std::make_unique<IBuffer>(int32_t(file->Length()), kBufferGrow, 1);
    file->Read(data->Data(), 1, file->Length());
    // The bytes were read straight into the memory of the buffer, past its own write methods, so
    // the used size has to be set by hand.
    data->SetUsedSize(data->Size());
    return Queue(std::move(data));
}

bool GameLoad_ProcessQueued() {
    if (s_queued == nullptr) return false;
    // Moving the data out empties the queue at once, so a damaged save is not tried again on the
    // next call and a new load can be queued. The local owner is declared before the reader and so
    // outlives it.
    std::unique_ptr<IBuffer> data = std::move(s_queued);
    BufferRecordReader in(data.get());
    SavedGameImage image;
    if (const char* problem = ReadImage(&in, &image)) {
        g_DebugConsole->Output("WARNING: Game load failed, %s\n", problem);
        return false;
    }
    // The image has been read in full by now, so every path that returns false has left the game's
    // state as it was.
    ApplyImage(&image);
    return true;
}

// Drops a waiting load without reading it; with nothing queued it does nothing.
void GameLoad_ClearQueue() {
    s_queued.reset();
}
