// Dialogs without a display: modal ones answer their cancel value at once,
// asynchronous ones complete as cancelled, one after the other, with
// consecutive ids and the result maps of their kind.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/system/mutex.h"
#include "engine/core/value/value_text.h"
#include "engine/ds/ds_map.h"
#include "engine/ds/ds_services.h"
#include "engine/input/builtins/input_builtins.h"
#include "engine/input/dialogs/dialogs.h"
#include "engine/runner/async/async_requests.h"
#include "platform/dialog.h"
#include "tests/runner/support/builtin_call.h"

namespace {

using test_support::Str;

// The first `count` maps handed back, as key -> text form, in the order the
// records finish (their workers answer on their own threads); records are
// taken off the list as the asynchronous pass does.
std::vector<std::map<std::string, std::string>> HandBack(size_t count) {
    // Gives up after ten seconds and returns the maps it has, so a dialog that never completes
    // makes the caller's comparison fail instead of hanging the test.
    std::vector<std::map<std::string, std::string>> maps;
    // A pointer to the list's head pointer, needed because removing the first record has to change
    // the head itself.
    HTTP_REQ_CONTEXT** head = Async_RequestList();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (maps.size() < count && std::chrono::steady_clock::now() < deadline) {
        // The sleep comes before the guard is taken, so the list's mutex is free while this thread
        // waits.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        MutexGuard http(Async_HttpMutex());
        HTTP_REQ_CONTEXT* previous = nullptr;
        // `previous` trails one record behind r so that a finished record can be unlinked from the
        // middle of the list. Unfinished records are skipped and stay for a later pass.
        for (HTTP_REQ_CONTEXT* r = *head; r != nullptr; previous = r, r = r->next) {
            if (r->status != kAsyncStatusFinished) continue;
            (previous != nullptr ? previous->next : *head) = r->next;
            int32_t id = -1;
            // The record's own callback returns the event subtype and writes the id of its result
            // map to `id`.
            EXPECT_EQ(r->process(r, r->user_data, &id), kDialogEventSubtype);
            std::map<std::string, std::string> entries;
            CDS_Map* map = GetDsMap(id);
            for (const char* key : {"id", "status", "result", "value", "username", "password"}) {
                RValue k;
                RValue_SetString(&k, key);
                // Only keys that are present are copied, so comparing whole maps also catches a
                // key that should not be there. The text is taken before the map is destroyed
                // below.
                if (DsMapEntry* e = map->Find(k)) entries[key] = RValue_TextForm(&e->value);
                RValue_Free(&k);
            }
            DsMap_Destroy(id);
            Async_DestroyRequest(r);
            maps.push_back(entries);
            // r has just been destroyed and the loop's step would read r->next, so the search
            // starts again from the head, taking one record per pass.
            break;
        }
    }
    return maps;
}

class DialogBuiltinsTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { InitInteractionFunctions(); }
    void SetUp() override {
        Async_Install();
        // Closed both before and after each test, each time while the asynchronous layer is still
        // installed: after Async_Install here, before Async_Reset in TearDown.
        DialogQueue_Close();
        platform::Dialog_SetSuppressed(true);
    }
    void TearDown() override {
        DialogQueue_Close();
        Async_Reset();
    }
};

TEST_F(DialogBuiltinsTest, ModalDialogsAnswerTheirCancelValue) {
    EXPECT_EQ(test_support::CallBuiltin("show_message", {Str("hello")}).Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(test_support::CallBuiltin("show_question", {Str("sure?")}).real, 0);
    // Cancelling gives undefined, not the default of 5 that was passed in.
    EXPECT_EQ(test_support::CallBuiltin("get_integer", {Str("n"), RValue(5.0)}).Kind(), VALUE_UNDEFINED);
    // These three give an empty string; the second argument "b" is not handed back either.
    for (const char* name : {"get_string", "get_open_filename", "get_save_filename"}) {
        RValue r = test_support::CallBuiltin(name, {Str("a"), Str("b")});
        EXPECT_EQ(RValue_TextForm(&r), "") << name;
        RValue_Free(&r);
    }
    RValue r = test_support::CallBuiltin("get_open_filename_ext",
                                         {Str("Text|*.txt"), Str(""), Str("/tmp"), Str("t")});
    EXPECT_EQ(RValue_TextForm(&r), "");
    RValue_Free(&r);
}

TEST_F(DialogBuiltinsTest, AsynchronousDialogsCompleteCancelledInOrder) {
    const char* calls[] = {"show_message_async", "show_question_async", "get_integer_async",
                           "get_string_async"};
    // The last two names in `calls` take a default as second argument, the first two only a
    // prompt. Each id must equal the call's position, and the login that follows gets 4.
    for (int i = 0; i < 4; ++i) {
        RValue id = i >= 2 ? test_support::CallBuiltin(calls[i], {Str("prompt"), Str("12")})
                           : test_support::CallBuiltin(calls[i], {Str("prompt")});
        EXPECT_EQ(id.real, i) << calls[i];
    }
    RValue login = test_support::CallBuiltin("get_login_async", {Str("me"), Str("secret")});
    EXPECT_EQ(login.real, 4);

    using Map = std::map<std::string, std::string>;
    // The message has nothing to cancel, so it reports status 1 and carries no result, while the
    // others report 0. Neither the default "12" nor the user name "me" comes back: the texts are
    // empty and the value is 0.
    const std::vector<Map> expected = {
        {{"id", "0"}, {"status", "1"}},
        {{"id", "1"}, {"result", ""}, {"value", "0"}, {"status", "0"}},
        {{"id", "2"}, {"result", ""}, {"value", "0"}, {"status", "0"}},
        {{"id", "3"}, {"result", ""}, {"value", "0"}, {"status", "0"}},
        {{"id", "4"}, {"username", ""}, {"password", ""}, {"status", "0"}},
    };
    // HandBack lists records as it finds them finished, so equality checks the order of completion
    // as well as the contents.
    EXPECT_EQ(HandBack(expected.size()), expected);
}

// The filter alternates labels and patterns between bars. The first pattern, "*.png", decides and
// the later "*.*" is ignored; text without a bar gives an empty extension.
TEST(DialogFilesTest, SaveDialogsProposeTheFirstPatternsExtension) {
    EXPECT_EQ(Dialog_DefaultExtension("Pictures|*.png|All|*.*"), "png");
    EXPECT_EQ(Dialog_DefaultExtension("Text|*.txt"), "txt");
    EXPECT_EQ(Dialog_DefaultExtension("no pattern"), "");
}

} // namespace
