// The achievement journal, the achievement and cloud builtins, the cloud
// result event and the platform callback queue in real runs: the journal file
// is read at start-up and rewritten at shut-down, the drain runs in every
// frame, and results come back through the frame's asynchronous pass.
#include <cstdlib>
#include <cstring>
#include <map>

#include <gtest/gtest.h>

#include "engine/core/builtins/builtin_rows.h"
#include "engine/core/system/error_report.h"
#include "engine/ds/ds_map.h"
#include "engine/ds/ds_services.h"
#include "engine/runner/async/async_requests.h"
#include "engine/runner/base/event_numbering.h"
#include "engine/services/achievements/achievement_builtins.h"
#include "engine/services/achievements/achievement_journal.h"
#include "tests/io/support/io_game.h"
#include "tools/datapack/bytecode_entries.h"

namespace {

using io_test::Val;

// Builds the bytes of one journal record: the kind as four bytes, lowest first, the name with its
// terminator, then the value as four bytes. Record(1, "a", 10) is 01 00 00 00 61 00 0A 00 00 00.
// The tests use it both to write a journal before the start and to state what the file must hold
// afterwards.
std::string Record(int32_t kind, const std::string& name, uint32_t value) {
    std::string out;
    for (int i = 0; i < 4; ++i)
        out.push_back(char((uint32_t(kind) >> (8 * i)) & 0xFF));
    out += name;
    out.push_back('\0');
    for (int i = 0; i < 4; ++i)
        out.push_back(char((value >> (8 * i)) & 0xFF));
    return out;
}

// Posts seen by the platform hook while a test runs; the hooks restored after.
struct PostLog {
    PostLog() : m_saved(g_AchievementPlatformHooks) {
        // The list is static and outlives a test, so each log empties it before the hook is put
        // in.
        Posts().clear();
        // The lambda captures nothing, which lets it serve as a plain function pointer; that is
        // why the posts go to a static list. An entry reads kind:name:value, such as "1:a:10",
        // with "-" for a null value.
        g_AchievementPlatformHooks.post = [](int32_t kind, const char* name, const uint32_t* value) {
            Posts().push_back(std::to_string(kind) + ":" + name + ":" +
                              (value ? std::to_string(*value) : "-"));
        };
    }
    ~PostLog() {
        g_AchievementPlatformHooks = m_saved;
        // Availability is set globally, so it is switched off here lest the next test's run start
        // draining its journal.
        Achievements_SetAvailable(false);
    }
    static std::vector<std::string>& Posts() {
        static std::vector<std::string> posts;
        return posts;
    }

  private:
    AchievementPlatformHooks m_saved;
};

// The journal is read at start-up, so a test calls WriteCache before Start to give the run its
// records, and after Start only to change the file behind the run's back.
class AchievementRun : public io_test::GameRun {
  protected:
    void TearDown() override {
        GameRun::TearDown();
        // The records live outside the run object; clearing them after the base has torn the run
        // down keeps them from the next test.
        AchievementCache_Clear();
    }
    std::string CacheFile() const { return Save(AchievementCache_FileName()); }
    void WriteCache(const std::string& bytes) {
        // The save directory need not exist before the game has started, and writing the file does
        // not rely on the run to make it.
        std::filesystem::create_directories(scratch / (std::string("data/") + kGameName));
        io_test::WriteFile(CacheFile(), bytes);
    }
};

TEST(AchievementTables, TheBuiltinTableHasEveryRow) {
    const BuiltinRow rows[] = {
#include "engine/services/achievements/achievement_builtin_table.inc"
    };
    // The count pins the table, so a row added or lost has to be matched here.
    EXPECT_EQ(std::size(rows), 27u);
}

TEST_F(AchievementRun, TheJournalFileIsReadInOrderRewrittenAndNeverDrainedHere) {
    // The value 0xFFFFFFFE would show up as changed if it were narrowed or cut to a signed range,
    // and kind 7 with an empty name shows that loading does not filter records.
    const std::string file = Record(1, "first", 0xFFFFFFFEu) + Record(2, "second", 5) + Record(7, "", 9);
    // The length 9 is given because the bytes contain zeros: four for the kind and five letters,
    // with neither terminator nor value.
    WriteCache(file + std::string("\x01\x00\x00\x00trunc", 9)); // a record cut short at the end
    PostLog log;
    Start();
    const std::vector<AchievementRecord> records = AchievementCache_Records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].name, "first");
    EXPECT_EQ(records[0].value, 0xFFFFFFFEu);
    EXPECT_EQ(records[1].kind, 2);
    EXPECT_EQ(records[2].kind, 7);
    // The file now holds the three whole records and no longer the cut one.
    EXPECT_EQ(io_test::ReadFile(CacheFile()), file);
    EXPECT_EQ(Call("achievement_available").Num(), 0);
    Frames(3);
    EXPECT_TRUE(PostLog::Posts().empty());
    EXPECT_EQ(AchievementCache_Records().size(), 3u);
}

TEST_F(AchievementRun, AtMost2049RecordsAreKept) {
    std::string file, kept;
    for (int i = 0; i < 2100; ++i) {
        const std::string r = Record(1, "a" + std::to_string(i), uint32_t(i));
        file += r;
        // Indexes 0 to 2048 make 2049 records, so the first ones are kept and the last 51 are
        // dropped.
        if (i < 2049) kept += r;
    }
    WriteCache(file);
    Start();
    const std::vector<AchievementRecord> records = AchievementCache_Records();
    ASSERT_EQ(records.size(), 2049u);
    EXPECT_EQ(records.back().name, "a2048");
    EXPECT_EQ(io_test::ReadFile(CacheFile()), kept);
}

TEST_F(AchievementRun, AnEmptyJournalLeavesTheFileAloneAtShutDown) {
    Start();
    // Written after Start, so the run has no records in memory; any write at shut-down would
    // replace these bytes.
    WriteCache("written during the run");
    harness->End();
    EXPECT_EQ(io_test::ReadFile(CacheFile()), "written during the run");
}

TEST_F(AchievementRun, WhileAvailableTheDrainPostsRemovesAndRequeues) {
    WriteCache(Record(1, "a", 10) + Record(7, "odd", 0) + Record(3, "b", 0) + Record(1, "c", 30));
    PostLog log;
    Start();
    Achievements_SetAvailable(true);
    Frames(1);
    // One frame posts one record. "a" stays at the head until the service has answered, so the
    // second frame posts nothing new.
    EXPECT_EQ(PostLog::Posts(), std::vector<std::string>{"1:a:10"});
    Frames(1); // still waiting for the service
    EXPECT_EQ(AchievementCache_DrainState(), AchievementDrain::kWaiting);
    // Plays the service's answer; the drain acts on it in the next frame.
    AchievementCache_ReportCompletion(true);
    Frames(1); // "a" removed
    Frames(1); // "odd" is of no kind: dropped, then the back-off
    EXPECT_EQ(AchievementCache_DrainState(), AchievementDrain::kBackOff);
    std::vector<AchievementRecord> records = AchievementCache_Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].name, "b");
    // The file follows the list while the game is still running, not just at shut-down.
    EXPECT_EQ(io_test::ReadFile(CacheFile()), Record(3, "b", 0) + Record(1, "c", 30));
    // The drain sends nothing during the back-off, so its frames must pass before "b" can be
    // posted.
    Frames(kAchievementBackOffFrames + 1);
    Frames(1);
    // A record of kind 3 is posted with a null value, hence the "-".
    EXPECT_EQ(PostLog::Posts().back(), "3:b:-");
    AchievementCache_ReportCompletion(false);
    Frames(1); // "b" failed: to the tail, back-off again
    records = AchievementCache_Records();
    ASSERT_EQ(records.size(), 2u);
    // The failed record goes behind "c", so one that keeps failing does not hold up the others.
    // The file takes the same order.
    EXPECT_EQ(records[0].name, "c");
    EXPECT_EQ(records[1].name, "b");
    EXPECT_EQ(io_test::ReadFile(CacheFile()), Record(1, "c", 30) + Record(3, "b", 0));
}

TEST_F(AchievementRun, PostsAndCloudSavesCheckTheirArguments) {
    game.header.game_name = kGameName;
    Start();
    io_test::Recorder recorder;
    struct Row {
        const char* builtin;
        test_support::Args args;
        // Text to look for in the last error message; empty means that no error may be reported.
        const char* report;
    } rows[] = {
        {"achievement_post", {S("a"), N(50)}, ""},
        {"achievement_post_score", {N(1), N(2)}, "Illegal argument type"},
        {"achievement_increment", {S("a"), S("b")}, "Illegal argument type"},
        {"cloud_string_save", {N(1), N(2)}, "Illegal argument type"},
    };
    for (Row& row : rows) {
        // Cleared for each row, so a message left by the row before cannot pass for this one's.
        Error_SetLastMessage("");
        EXPECT_EQ(Call(row.builtin, std::move(row.args)).Num(), 0) << row.builtin;
        if (*row.report == '\0')
            EXPECT_EQ(Error_LastMessage(), "") << row.builtin;
        else
            EXPECT_NE(Error_LastMessage().find(row.report), std::string::npos)
                << row.builtin << ": " << Error_LastMessage();
    }
    // A call with another count than declared is refused before the builtin
    // runs; the builtins check the count again themselves.
    for (BuiltinFunction f : {F_AchievementPost, F_CloudStringSave}) {
        Error_SetLastMessage("");
        Val one = Val::Str("a");
        Val result;
        f(result.v, nullptr, nullptr, 1, &one.v);
        EXPECT_EQ(result.Num(), 0);
        EXPECT_NE(Error_LastMessage().find("Illegal argument count"), std::string::npos)
            << Error_LastMessage();
    }
    const int32_t next = Async_NextId();
    // The save and synchronise calls return the next request id without using it up, so all three
    // give the same number.
    EXPECT_EQ(Call("cloud_string_save", {S("t"), N(2)}).Num(), next);
    EXPECT_EQ(Call("cloud_synchronise").Num(), next);
    io_test::WriteFile(Bundle("notes.txt"), "notes");
    EXPECT_EQ(Call("cloud_file_save", {S("notes.txt"), S("d")}).Num(), next);
    EXPECT_EQ(Async_NextId(), next); // none of them took an id
    // A file that cannot be opened gives 0 instead of an id.
    EXPECT_EQ(Call("cloud_file_save", {S("nowhere.txt"), S("d")}).Num(), 0);
    EXPECT_NE(recorder.Debug().find("ERROR!!! :: Failed to open file: nowhere.txt\n"), std::string::npos);
    Call("achievement_event", {S("e")});
    EXPECT_NE(recorder.Output().find("Calling F_Quenby_AchievementEvent\n"), std::string::npos);
}

TEST_F(AchievementRun, ACloudResultReachesTheGameAsACloudEvent) {
    std::vector<std::map<std::string, std::string>> events;
    const int32_t on_cloud = Code([&](CInstance*) {
        const CDS_Map* map = GetDsMap(g_AsyncLoadMap);
        // A failed ASSERT only leaves this lambda. No event is recorded then, and the count of two
        // checked after the frame fails the test.
        ASSERT_NE(map, nullptr);
        std::map<std::string, std::string> seen;
        map->ForEach([&](const DsMapEntry& e) {
            // An entry without text is taken as a number and written as an integer, so a status of
            // -1.0 is compared as "-1".
            const char* text = RValue_GetRefString(&e.value);
            seen[RValue_GetRefString(&e.key)] = text != nullptr ? text : std::to_string(int(e.value.real));
        });
        events.push_back(seen);
    });
    StartWithWatcher({{ev_other, kCloudEventSubtype, on_cloud}});
    io_test::Recorder recorder;
    int32_t ids[2];
    for (int32_t status : {-1, 0}) {
        auto* request = new AsyncRequest("cloud", 0, Cloud_AsyncResult, nullptr, nullptr);
        request->receive_buffer = static_cast<char*>(std::malloc(6));
        // Six bytes without a terminator, so only the sizes bound the texts. With bytes_received
        // at 3 the buffer splits into "abc", the description, and "def", the result or error text.
        std::memcpy(request->receive_buffer, "abcdef", 6);
        request->receive_size = 6;
        request->bytes_received = 3;
        request->http_status = status;
        request->active = true;
        // Marked finished by hand, so the next frame delivers the result without any real
        // transfer.
        request->status = kAsyncStatusFinished;
        // Statuses -1 and 0 map to indexes 0 and 1: the failed request's id first, then the saved
        // one's.
        ids[status + 1] = request->id;
    }
    Frames(1);
    ASSERT_EQ(events.size(), 2u);
    // On failure the second part goes to errorString and the description stays "0"; on success it
    // goes to resultString and the description is filled.
    const std::map<std::string, std::string> failed = {{"id", std::to_string(ids[0])},
                                                       {"errorString", "def"},
                                                       {"resultString", "0"},
                                                       {"status", "-1"},
                                                       {"description", "0"}};
    const std::map<std::string, std::string> saved = {{"id", std::to_string(ids[1])},
                                                      {"errorString", "0"},
                                                      {"resultString", "def"},
                                                      {"status", "0"},
                                                      {"description", "abc"}};
    // Either order of delivery is accepted, as the test does not depend on which request is
    // handled first.
    EXPECT_TRUE((events[0] == failed && events[1] == saved) || (events[0] == saved && events[1] == failed));
    EXPECT_NE(
        recorder.Output().find("CloudFuncAsync. nDownloadBufferSize: 6. nDownloadOffset: 3. Buffer: abc.\n"),
        std::string::npos);
}

// The queued script shows its argument.
const char* kShowScript = R"(
        push.v arg.0
        call.i show_debug_message 1
        popz.v
        push.e 0
        conv.i.v
        ret.v
)";

TEST_F(AchievementRun, QueuedCallbacksRunTheirScriptsInTheAsyncPass) {
    g_GameDataHooks.get_link_record = nullptr; // the game's code is bytecode
    game.code.push_back(datapack::CodeEntry{"zal_Script_scr_show", {}, 0, 0});
    std::string error;
    ASSERT_TRUE(datapack::Bytecode_Attach(game, 0, kShowScript, &error)) << error;
    // This is script 0, the index that the queue entries below use.
    game.scripts.push_back({"scr_show", 0});
    Start();
    io_test::Recorder recorder;
    const int32_t queue = int32_t(Call("ds_queue_create").Num());
    // One leading text, then two groups of 0, 1 and a text. Both group texts must appear in the
    // output; the leading one is not looked for.
    for (const RValue& v :
         test_support::Args{S("skipped"), N(0), N(1), S("from the queue"), N(0), N(1), S("again")})
        Call("ds_queue_enqueue", {N(queue), v});
    g_PlatformCallbackQueue = queue;
    Frames(1);
    // Set back to -1 so that later frames and tests do not read this queue.
    g_PlatformCallbackQueue = -1;
    // One frame empties the whole queue, not just one group.
    EXPECT_EQ(Call("ds_queue_size", {N(queue)}).Num(), 0);
    const std::string out = recorder.Output();
    EXPECT_NE(out.find("from the queue\n"), std::string::npos) << out;
    EXPECT_NE(out.find("again\n"), std::string::npos) << out;
}

} // namespace
