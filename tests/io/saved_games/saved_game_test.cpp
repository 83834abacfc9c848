// Saved games in a real engine run: game_save then game_load bring back the
// room, its tiles, its instances with their variables and the globals; a
// truncated or damaged save is refused and leaves the game as it was.
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/object/instance.h"
#include "engine/core/object/variables.h"
#include "engine/core/object/with_iterator.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/value/record_stream.h"
#include "engine/io/buffers/buffer_table.h"
#include "engine/io/saved_games/saved_game.h"
#include "engine/io/saved_games/saved_game_sections.h"
#include "engine/layers/drawing/draw_pipeline.h"
#include "engine/runner/base/frame_state.h"
#include "engine/runner/data/room_order.h"
#include "engine/runner/rooms/room.h"
#include "tests/io/support/io_game.h"

namespace {

// Ids of the two instances placed in rmA. The tests look instances up by these ids, so they must
// match what SetUp writes into the room.
constexpr int32_t kFirst = 100001, kSecond = 100002;

// Each test gets a freshly started game. Prepare puts it into a known state, the test saves,
// PlayOn moves it to a different state, and a load is judged by comparing Take snapshots from
// before and after. Loads are only queued by the builtins, so a frame has to run before the result
// shows.
class SavedGameTest : public io_test::GameRun {
  protected:
    // The base SetUp comes first because it names the game and redirects the save area. Start
    // comes last because it writes the finished description to disk, so rooms or objects added
    // after it would not be in the running game.
    void SetUp() override {
        GameRun::SetUp();
        game.instance_variable_count = 2;
        game.global_variable_count = 1;
        // The variable records make the counts count: a chunk without them is
        // passed over.
        game.variables = {{"things", kTargetSelf, 0, {}}, {"progress", kTargetGlobal, 0, {}}};
        game.objects.push_back(datapack::ObjectWithEvents("oThing", {}));
        datapack::Room a;
        a.name = "rmA";
        a.caption = "Room A";
        for (int32_t id : {kFirst, kSecond}) {
            datapack::RoomInstance i;
            i.object = 0;
            i.id = id;
            i.x = id == kFirst ? 10 : 20;
            a.instances.push_back(i);
        }
        // Two tiles side by side at x 0 and 16, with ids 10000001 and 10000002.
        for (int32_t n = 0; n < 2; ++n) {
            datapack::RoomTile t;
            t.x = 16 * n;
            t.width = t.height = 16;
            t.depth = 100;
            t.id = 10000001 + n;
            a.tiles.push_back(t);
        }
        // rmB differs in size from rmA on purpose, so that a load crossing between the rooms has
        // to resize the application surface.
        datapack::Room b;
        b.name = "rmB";
        b.width = 480;
        b.height = 200;
        game.rooms = {a, b};
        Start();
    }

    // Holds copies rather than pointers, so a snapshot stays usable after its instances are
    // deleted or a load replaces them. Equality also covers the order of instances and tiles, so a
    // load that brings them back in another order fails the comparison.
    struct Snapshot {
        std::vector<std::tuple<int32_t, float, bool, std::string>> instances; // id, x, deactivated, variables
        std::string global;
        int32_t last_instance_id = 0, last_tile_id = 0, speed = 0, current = 0;
        std::vector<int32_t> tiles;
        std::string caption;
        bool operator==(const Snapshot&) const = default;
        // GoogleTest finds this through argument-dependent lookup and prints both snapshots when a
        // comparison fails.
        friend void PrintTo(const Snapshot& s, std::ostream* os) {
            *os << "room " << s.current << " '" << s.caption << "' speed " << s.speed << " ids "
                << s.last_instance_id << "/" << s.last_tile_id << " global " << s.global << " tiles";
            for (int32_t t : s.tiles)
                *os << " " << t;
            for (const auto& [id, x, off, vars] : s.instances)
                *os << " [" << id << " x=" << x << (off ? " off " : " ") << vars << "]";
        }
    };

    static std::string Text(const RValue* v) {
        if (v == nullptr) return "<none>";
        if (v->Kind() == VALUE_STRING) return std::string("'") + RValue_GetRefString(v) + "'";
        if (v->Kind() == VALUE_REAL) return std::to_string(v->real);
        return "<kind " + std::to_string(v->Kind()) + ">";
    }

    static Snapshot Take() {
        Snapshot s;
        CRoom* room = g_RunRoom;
        // The ASSERT macros need a function returning void, so the failure is recorded here and
        // the null room is left by the explicit return below.
        EXPECT_NE(room, nullptr);
        if (room == nullptr) return s;
        // Active instances come first, then deactivated ones, each in list order.
        for (const InstanceList* list : {&room->active, &room->deactivated}) {
            for (CInstance* i = list->head; i != nullptr; i = i->next) {
                std::string vars = Text(i->GetSlotPtr(0)) + "," + Text(i->GetSlotPtr(1));
                s.instances.emplace_back(i->id, i->x, i->IsDeactivated(), vars);
                EXPECT_EQ(Instance_FindById(i->id), i) << "every instance of the room is registered";
            }
        }
        s.global = Text(g_GlobalObject->GetSlotPtr(0));
        s.last_instance_id = g_LastInstanceId;
        s.last_tile_id = g_LastTileId;
        for (const RoomTile& t : room->tiles)
            s.tiles.push_back(t.id);
        s.speed = room->speed;
        s.current = g_CurrentRoom;
        s.caption = room->caption != nullptr ? *room->caption : "";
        return s;
    }

    static CInstance* Find(int32_t id) { return Instance_FindById(id); }

    // The state the save holds: moved, with variables and a global set.
    void Prepare() {
        Find(kFirst)->SetPosition(15, 0);
        RValue_SetReal(Find(kFirst)->GetSlotPtr(0), 42);
        RValue_SetString(Find(kFirst)->GetSlotPtr(1), "word");
        RValue_SetString(Find(kSecond)->GetSlotPtr(0), "second");
        RValue_SetReal(g_GlobalObject->GetSlotPtr(0), 7);
    }

    // Another state, as the game plays on after saving.
    void PlayOn() {
        // Every kind of state in the snapshot except the current room and the caption is changed
        // here, so a part the load forgets shows up as a difference. Both instances must exist on
        // entry, so a second call is only valid once a load has brought kSecond back.
        Find(kFirst)->SetPosition(99, 0);
        RValue_SetReal(Find(kFirst)->GetSlotPtr(0), -1);
        RValue_SetString(g_GlobalObject->GetSlotPtr(0), "changed");
        g_RunRoom->DeleteInstance(Find(kSecond));
        g_RunRoom->speed = 5;
        g_RunRoom->DeleteTile(0);
        // The id counters move by different amounts, so neither can pass for restored by accident.
        g_LastTileId += 3;
        g_LastInstanceId += 5;
    }
};

TEST_F(SavedGameTest, SaveThenLoadRestoresTheRoomItsInstancesAndTheGlobals) {
    Prepare();
    const Snapshot saved = Take();
    ASSERT_EQ(saved.instances.size(), 2u);
    ASSERT_EQ(saved.tiles.size(), 2u);
    // The file is read back with no frame in between: saving is immediate, while loading waits for
    // the next step.
    Call("game_save", {S("slot.sav")});
    const std::string bytes = io_test::ReadFile(Save("slot.sav"));
    ASSERT_GE(bytes.size(), 4u);
    // The explicit length keeps the zero bytes. Without it the expected string would end at the
    // first zero and be two bytes long.
    EXPECT_EQ(bytes.substr(0, 4), std::string("\x54\x03\x00\x00", 4));

    PlayOn();
    const Snapshot played = Take();
    // If playing on changed nothing, the equality after the load would prove nothing.
    ASSERT_NE(played, saved);
    io_test::Recorder recorder;
    Call("game_load", {S("slot.sav")});
    // The second request arrives while the first is still queued, so it is dropped with a warning.
    Call("game_load", {S("slot.sav")});
    EXPECT_NE(recorder.Debug().find("WARNING: Load game being ignored due to load game already queued"),
              std::string::npos);
    EXPECT_EQ(Take(), played); // nothing changes before the next step
    Frames(1);
    EXPECT_EQ(Take(), saved) << recorder.Debug();
    EXPECT_EQ(Call("instance_number", {N(0)}).Num(), 2);
    EXPECT_EQ(Call("instance_exists", {N(kSecond)}).Num(), 1);

    // The same through a buffer, read from its position.
    const double buffer = Call("buffer_create", {N(8), N(1), N(1)}).Num();
    // This value moves the buffer position to 4, so the save starts there and not at the front.
    // The seek to 4 before loading must match it.
    Call("buffer_write", {N(buffer), N(6), N(-5)});
    Call("game_save_buffer", {N(buffer)});
    PlayOn();
    Call("buffer_seek", {N(buffer), N(0), N(4)});
    Call("game_load_buffer", {N(buffer)});
    Frames(1);
    EXPECT_EQ(Take(), saved);
    EXPECT_EQ(Call("game_load", {S("missing.sav")}).v.Kind(), VALUE_UNDEFINED);
    EXPECT_NE(recorder.Debug().find("WARNING: Game load failed,  not found"), std::string::npos);
}

// The application surface takes the size of the room the save brings back.
TEST_F(SavedGameTest, LoadingASaveFromARoomOfAnotherSizeResizesTheApplicationSurface) {
    // One frame has to run before the surface size is checked.
    Frames(1);
    EXPECT_EQ(g_ApplicationSurface.width, 640);
    EXPECT_EQ(g_ApplicationSurface.height, 480);
    Call("game_save", {S("big.sav")});
    Call("room_goto", {N(1)});
    Frames(2);
    ASSERT_EQ(g_CurrentRoom, 1);
    EXPECT_EQ(g_ApplicationSurface.width, 480);
    EXPECT_EQ(g_ApplicationSurface.height, 200);
    Call("game_load", {S("big.sav")});
    Frames(1);
    ASSERT_EQ(g_CurrentRoom, 0);
    EXPECT_EQ(g_ApplicationSurface.width, 640);
    EXPECT_EQ(g_ApplicationSurface.height, 480);
    int32_t w = 0, h = 0;
    EXPECT_FALSE(RunnerHarness::FramePixels(&w, &h).empty());
    EXPECT_EQ(w, 640) << "the frame after the load was drawn at the room's size";
    EXPECT_EQ(h, 480);
}

TEST_F(SavedGameTest, TheDrawEventSwitchIsSavedAndRestored) {
    Prepare();
    Call("draw_enable_drawevent", {N(0)});
    Call("game_save", {S("switch.sav")});
    Call("draw_enable_drawevent", {N(1)});
    ASSERT_TRUE(g_DrawingEnabled);
    Call("game_load", {S("switch.sav")});
    Frames(1);
    EXPECT_FALSE(g_DrawingEnabled);
    // The flag is a global, so it is switched back on for tests that follow in the same process.
    g_DrawingEnabled = true;
}

TEST_F(SavedGameTest, EveryTruncationAndDamageIsRefusedWithTheGameUnchanged) {
    Prepare();
    Call("game_save", {S("slot.sav")});
    const std::string bytes = io_test::ReadFile(Save("slot.sav"));
    // The running state must differ from the saved one, or a wrongly applied save would go
    // unnoticed.
    PlayOn();
    const Snapshot played = Take();
    io_test::Recorder recorder;
    // Covers each proper prefix, from the empty save to one lacking just its last byte. LoadBytes
    // steps a frame every time, but oThing has no events, so a changed snapshot points to the
    // load.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        LoadBytes(bytes.substr(0, cut));
        ASSERT_EQ(Take(), played) << "a save cut to " << cut << " of " << bytes.size()
                                  << " bytes was applied";
    }
    // The marker, the global count and a room count made wrong.
    std::string damaged = bytes;
    damaged[0] = 0x55;
    LoadBytes(damaged);
    EXPECT_EQ(Take(), played);
    constexpr size_t kGlobalCountAt = 67; // after the runner's fields, with empty captions
    // Guards the offset: the game has one global variable, so this byte must be 1. If the layout
    // shifts, the test stops here instead of damaging some other field.
    ASSERT_EQ(bytes[kGlobalCountAt], 1);
    damaged = bytes;
    damaged[kGlobalCountAt] = 5;
    LoadBytes(damaged);
    EXPECT_EQ(Take(), played);
    EXPECT_NE(
        recorder.Debug().find("WARNING: Game load failed, the save was written for other global variables"),
        std::string::npos);
    // The whole save still loads afterwards.
    LoadBytes(bytes);
    // The refused loads left nothing behind that blocks a good one.
    EXPECT_NE(Take(), played);
}

// The layers of a room come from the layer subsystem's section hooks: they
// are applied only when the whole save reads, and discarded otherwise.
struct LayerProbe {
    // Static because the hooks below are lambdas without captures and can reach only static state.
    static inline int read = 0, applied = 0, discarded = 0;
    static inline std::vector<int32_t> values;
};

TEST_F(SavedGameTest, LayerSectionsAreAppliedOnlyWithAWholeSave) {
    // The hooks are global, so the originals are kept and put back at the end.
    const SavedGameHooks saved_hooks = g_SavedGameHooks;
    g_SavedGameHooks.write_layers = [](CRoom*, RecordWriter* out) {
        out->WriteS32(1);
        out->WriteS32(77);
    };
    // The staged value is allocated here and ownership passes out through the void pointer. Either
    // apply_layers or discard_layers must then receive it, since each deletes it. Null reports a
    // section that could not be read.
    g_SavedGameHooks.read_layers = [](RecordReader* in) -> void* {
        int32_t count = 0, value = 0;
        if (!in->ReadS32(&count) || count != 1 || !in->ReadS32(&value)) return nullptr;
        ++LayerProbe::read;
        return new int32_t(value);
    };
    g_SavedGameHooks.apply_layers = [](CRoom*, void* staged) {
        ++LayerProbe::applied;
        LayerProbe::values.push_back(*static_cast<int32_t*>(staged));
        delete static_cast<int32_t*>(staged);
    };
    g_SavedGameHooks.discard_layers = [](void* staged) {
        ++LayerProbe::discarded;
        delete static_cast<int32_t*>(staged);
    };
    Call("game_save", {S("slot.sav")});
    const std::string bytes = io_test::ReadFile(Save("slot.sav"));
    // Dropping one byte leaves the layer section intact, as the read count of 1 shows, but breaks
    // something after it. The staged layers therefore exist already and must be discarded, not
    // applied.
    LoadBytes(bytes.substr(0, bytes.size() - 1));
    EXPECT_EQ(LayerProbe::read, 1);
    EXPECT_EQ(LayerProbe::discarded, 1);
    EXPECT_EQ(LayerProbe::applied, 0);
    LoadBytes(bytes);
    EXPECT_EQ(LayerProbe::applied, 1);
    EXPECT_EQ(LayerProbe::values, std::vector<int32_t>{77});
    g_SavedGameHooks = saved_hooks;
}

} // namespace
