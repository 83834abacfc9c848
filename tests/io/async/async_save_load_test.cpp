// Asynchronous buffer saves and loads in a real run: the files of a call or
// a group land in their folder of the save area, and the "save and load"
// event hands back the request's id, status and error.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/ds/ds_map.h"
#include "engine/ds/ds_services.h"
#include "engine/io/async/async_save_load.h"
#include "engine/io/buffers/buffer_table.h"
#include "engine/runner/async/async_requests.h"
#include "engine/runner/base/event_numbering.h"
#include "tests/io/support/io_game.h"

namespace fs = std::filesystem;

namespace {

struct Delivered {
    double id, status, error;
    size_t members;
    bool operator==(const Delivered&) const = default;
};

class AsyncSaveLoadTest : public io_test::GameRun {
  protected:
    void SetUp() override {
        GameRun::SetUp();
        const int32_t on_event = Code([this](CInstance*) {
            CDS_Map* map = GetDsMap(g_AsyncLoadMap);
            ASSERT_NE(map, nullptr);
            auto number = [&](const char* key) {
                const DsMapEntry* e = map->Find(io_test::Val::Str(key).v);
                return e != nullptr ? e->value.real : -99;
            };
            events.push_back({number("id"), number("status"), number("error"), size_t(map->Size())});
            steps_at_event.push_back(steps);
            if (then) then();
        });
        const int32_t on_step = Code([this](CInstance*) { ++steps; });
        StartWithWatcher({{ev_other, 72, on_event}, {ev_step, 0, on_step}});
    }

    double NewBuffer(int32_t size, int32_t kind, const std::string& bytes = "") {
        const double id = Call("buffer_create", {N(size), N(kind), N(1)}).Num();
        if (!bytes.empty()) Buffer_Get(int32_t(id))->WriteBytes(bytes.data(), 1, int64_t(bytes.size()));
        return id;
    }
    static std::string Contents(double id) {
        IBuffer* b = Buffer_Get(int32_t(id));
        return std::string(reinterpret_cast<const char*>(b->Data()), size_t(b->Size()));
    }

    std::vector<Delivered> events;
    std::vector<int32_t> steps_at_event; // the step count when each event ran
    int32_t steps = 0;                   // step events run so far
    std::function<void()> then;          // run by the event after it is recorded
    io_test::Recorder recorder;
};

TEST_F(AsyncSaveLoadTest, ASaveAndALoadOutsideAGroupUseTheDefaultFolder) {
    const double source = NewBuffer(8, 0, "abcdefgh");
    const double saved = Call("buffer_save_async", {N(source), S("slot.dat"), N(2), N(4)}).Num();
    // Later changes to the buffer do not reach the file, and the range is
    // clipped to the buffer.
    Buffer_Get(int32_t(source))->Poke(2, kBufferU8, RValue(double('Z')));
    const double clipped = Call("buffer_save_async", {N(source), S("end.dat"), N(6), N(100)}).Num();
    EXPECT_TRUE(events.empty());
    Frames(1);
    EXPECT_EQ(events, (std::vector<Delivered>{{clipped, 1, 0, 3}, {saved, 1, 0, 3}}));
    EXPECT_EQ(io_test::ReadFile(Save("default/slot.dat")), "cdef");
    EXPECT_EQ(io_test::ReadFile(Save("default/end.dat")), "gh");

    // A load reads the grouped name first, then the plain one.
    io_test::WriteFile(Save("plain.dat"), "PLAIN");
    const double fixed = NewBuffer(3, 0);
    const double grow = NewBuffer(1, 1);
    const double a = Call("buffer_load_async", {N(fixed), S("slot.dat"), N(0), N(-1)}).Num();
    const double b = Call("buffer_load_async", {N(grow), S("plain.dat"), N(2), N(-1)}).Num();
    const double missing = Call("buffer_load_async", {N(grow), S("none.dat"), N(0), N(-1)}).Num();
    // A buffer waiting for its load cannot be deleted.
    Call("buffer_delete", {N(fixed)});
    ASSERT_FALSE(io_test::Recorder::Fatal().empty());
    EXPECT_EQ(io_test::Recorder::Fatal().back(), "Cannot delete buffer, it's in use by 1 others");
    events.clear();
    Frames(1);
    EXPECT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0], (Delivered{missing, 0, 0, 3}));
    EXPECT_EQ(events[1], (Delivered{b, 1, 0, 3}));
    EXPECT_EQ(events[2], (Delivered{a, 1, 0, 3}));
    EXPECT_EQ(Contents(fixed), "cde"); // a fixed buffer keeps what fits
    EXPECT_EQ(Contents(grow), std::string("\0\0PLAIN", 7));
    Call("buffer_delete", {N(fixed)});
    EXPECT_EQ(Buffer_Get(int32_t(fixed)), nullptr);
    EXPECT_EQ(g_AsyncLoadMap, -1);
}

TEST_F(AsyncSaveLoadTest, GroupsWriteTheirFolderAndAnswerWithOneId) {
    const double source = NewBuffer(4, 0, "wxyz");
    Call("buffer_async_group_begin", {S("g")});
    EXPECT_EQ(Call("buffer_async_group_option", {S("showdialog"), N(0)}).Num(), 1);
    EXPECT_EQ(Call("buffer_async_group_option", {S("savepadindex"), N(1)}).Num(), 0);
    EXPECT_EQ(Call("buffer_save_async", {N(source), S("a.dat"), N(0), N(2)}).Num(), -1);
    EXPECT_EQ(Call("buffer_save_async", {N(source), S("b.dat"), N(2), N(2)}).Num(), -1);
    EXPECT_EQ(Call("buffer_load_async", {N(source), S("a.dat"), N(0), N(2)}).Num(), -1);
    EXPECT_EQ(io_test::Recorder::Fatal().back(), "mixing async save and loads in the same group");
    const double group = Call("buffer_async_group_end").Num();
    ASSERT_GE(group, 0);
    Frames(1);
    EXPECT_EQ(events, (std::vector<Delivered>{{group, 1, 0, 3}}));
    EXPECT_EQ(io_test::ReadFile(Save("g/a.dat")), "wx");
    EXPECT_EQ(io_test::ReadFile(Save("g/b.dat")), "yz");

    // Loads from the bundle and the save area do not mix in one group.
    io_test::WriteFile(Bundle("shipped.dat"), "s");
    Call("buffer_async_group_begin", {S("mixed")});
    Call("buffer_load_async", {N(source), S("shipped.dat"), N(0), N(-1)});
    Call("buffer_load_async", {N(source), S("a.dat"), N(0), N(-1)});
    EXPECT_EQ(Call("buffer_async_group_end").Num(), -1);
    EXPECT_EQ(io_test::Recorder::Fatal().back(),
              "Do not mix buffer loads from bundle and savedata in one group.");
    EXPECT_EQ(Buffer_Get(int32_t(source))->ref_count, 0); // the refused loads hold nothing

    for (const char* bad : {"a b", "a/b", "a\\b"}) {
        Call("buffer_async_group_begin", {S(bad)});
        EXPECT_EQ(io_test::Recorder::Fatal().back(),
                  "Group name should not contain whitespace or slash characters.");
    }
    EXPECT_EQ(Call("buffer_async_group_end").Num(), -1);
    EXPECT_EQ(io_test::Recorder::Fatal().back(), "no matching buffer_group_begin");
    Call("buffer_async_group_begin", {S("empty")});
    EXPECT_EQ(Call("buffer_async_group_end").Num(), -1);
    EXPECT_EQ(io_test::Recorder::Fatal().back(), "no content in group to save");
    // A folder outside the save area is not let through.
    Call("buffer_async_group_option", {S("temprloc"), S("/tmp/elsewhere")});
    EXPECT_NE(recorder.Debug().find("Error! not allowing file operation with filename '/tmp/elsewhere/'."),
              std::string::npos);
    // File names cannot climb out of the group's folder.
    events.clear();
    const double out = Call("buffer_save_async", {N(source), S("../../../out.dat"), N(0), N(4)}).Num();
    Frames(1);
    EXPECT_EQ(events, (std::vector<Delivered>{{out, 0, 0, 3}}));
    EXPECT_FALSE(fs::exists(scratch / "out.dat"));
}

// A request issued from the event that hands back the one before it waits
// for the next frame: a chain of them gets one event a frame while the
// frames go on. A record that was there when the pass began is still handed
// back in that pass.
TEST_F(AsyncSaveLoadTest, ARequestIssuedFromItsOwnEventWaitsForTheNextFrame) {
    const double source = NewBuffer(4, 0, "link");
    const double target = NewBuffer(4, 0);
    io_test::WriteFile(Save("default/chain.dat"), "link");
    auto save = [&] { return Call("buffer_save_async", {N(source), S("chain.dat"), N(0), N(4)}).Num(); };
    auto load = [&] { return Call("buffer_load_async", {N(target), S("chain.dat"), N(0), N(-1)}).Num(); };
    auto post = [](double id) {
        const int32_t map = int32_t(Call("ds_map_create").Num());
        Call("ds_map_add", {N(map), S("id"), N(id)});
        Call("ds_map_add", {N(map), S("status"), N(1)});
        Async_PostEvent(map, kAsyncSubtypeSaveLoad);
        return id;
    };
    struct Case {
        const char* name;
        std::function<double(int32_t n)> issue; // the n-th request of the chain; its id
    };
    int32_t posted = 1000;
    const std::vector<Case> cases = {
        {"save", [&](int32_t) { return save(); }},
        {"load", [&](int32_t) { return load(); }},
        {"group of both",
         [&](int32_t n) {
             Call("buffer_async_group_begin", {S("chain")});
             n % 2 == 0 ? save() : load();
             return Call("buffer_async_group_end").Num();
         }},
        {"posted event", [&](int32_t) { return post(++posted); }},
    };
    constexpr int32_t kFrames = 5;
    constexpr double kBystander = -5; // a posted event that waits beside the chain's first record
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        steps_at_event.clear();
        std::vector<double> issued;
        // Each event of the chain issues the next; a pass that hands them back
        // as they come never ends (bounded here at twice the frames).
        then = [&] {
            if (events.back().id != kBystander && issued.size() < 2 * kFrames)
                issued.push_back(c.issue(int32_t(issued.size())));
        };
        issued.push_back(c.issue(0));
        post(kBystander);
        const int32_t first_step = steps;
        for (int32_t frame = 1; frame <= kFrames; ++frame) {
            Frames(1);
            EXPECT_EQ(events.size(), size_t(frame + 1)) << "after frame " << frame;
        }
        EXPECT_EQ(steps, first_step + kFrames);
        // Frame 1: the first request, then the bystander linked after it;
        // then one a frame.
        std::vector<double> ids, expected_ids;
        std::vector<int32_t> expected_steps;
        for (const Delivered& d : events) {
            ids.push_back(d.id);
            EXPECT_EQ(d.status, 1);
        }
        expected_ids = {issued[0], kBystander};
        expected_steps = {first_step + 1, first_step + 1};
        for (int32_t i = 1; i < kFrames; ++i) {
            expected_ids.push_back(issued[size_t(i)]);
            expected_steps.push_back(first_step + 1 + i);
        }
        EXPECT_EQ(ids, expected_ids);
        EXPECT_EQ(steps_at_event, expected_steps);
        // What the chain issued last comes back in the next frame.
        then = nullptr;
        events.clear();
        Frames(1);
        EXPECT_EQ(events.size(), 1u);
    }
    EXPECT_EQ(io_test::ReadFile(Save("chain/chain.dat")), "link");
    EXPECT_EQ(Contents(target), "link");
}

} // namespace
