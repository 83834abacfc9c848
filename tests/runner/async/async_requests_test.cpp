// The asynchronous request list through the step's asynchronous pass: ids,
// delivery order, maps and records destroyed after their event.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/ds/ds_handles.h"
#include "engine/ds/ds_services.h"
#include "engine/runner/async/async_requests.h"
#include "engine/runner/objects/step_passes.h"

namespace {

// The ids of the requests handed back, in order. It is at file scope because the callback is a
// plain function, and SetUp empties it for each test.
std::vector<int32_t> s_handed;

int32_t NoteAndPost(HTTP_REQ_CONTEXT* request, void*, int32_t* map) {
    s_handed.push_back(request->id);
    *map = DsMap_Create();
    return 63;
}

class AsyncRequestsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Async_Install();
        s_handed.clear();
    }
    void TearDown() override { Async_Reset(); }
};

TEST_F(AsyncRequestsTest, IdsAreConsecutiveAndPostedEventsArriveInOrder) {
    // Asking for the next id does not use it up: the event posted below still gets 0.
    EXPECT_EQ(Async_NextId(), 0);
    const int32_t first_map = DsMap_Create();
    AsyncRequest* posted = Async_PostEvent(first_map, ev_system_event);
    EXPECT_EQ(posted->id, 0);
    EXPECT_EQ(posted->status, kAsyncStatusFinished);
    EXPECT_TRUE(DS_Exists(posted->header_map, DS_TYPE_MAP)) << "every record has a real header map";
    auto* waiting = new AsyncRequest("http://x", 16, NoteAndPost, nullptr, nullptr);
    // These two pass true as the last argument, unlike `waiting`, and are the appended records
    // whose order is checked below.
    auto* second = new AsyncRequest(nullptr, 0, NoteAndPost, nullptr, nullptr, true);
    auto* third = new AsyncRequest(nullptr, 0, NoteAndPost, nullptr, nullptr, true);
    EXPECT_EQ(waiting->id, 1);
    // Ids 0 to 3 went to the posted event and the three requests, so this takes 4 without making a
    // record, and 5 is next.
    EXPECT_EQ(Async_TakeId(), 4);
    EXPECT_EQ(Async_NextId(), 5);
    // Only these two are marked finished, so the first pass hands back 2 and 3 and leaves
    // `waiting` in the list.
    second->status = kAsyncStatusFinished;
    third->status = kAsyncStatusFinished;

    Run_AsyncEvents();
    EXPECT_EQ(s_handed, (std::vector<int32_t>{2, 3})) << "appended records come back in posting order";
    EXPECT_FALSE(DS_Exists(first_map, DS_TYPE_MAP)) << "the posted map lives only during its event";
    EXPECT_EQ(g_AsyncLoadMap, -1);

    // The request still working stays; completing it hands it back once.
    Async_Complete(99, 1, nullptr, 0, 0);
    // Three bytes hold "ok" and its terminating zero. The buffer comes from malloc and is not
    // freed here after being passed on.
    char* answer = static_cast<char*>(std::malloc(3));
    std::memcpy(answer, "ok", 3);
    Async_Complete(waiting->id, 1, answer, 3, 3);
    // The second pass would add another 1 to the list if the finished request were still there.
    Run_AsyncEvents();
    Run_AsyncEvents();
    EXPECT_EQ(s_handed, (std::vector<int32_t>{2, 3, 1}));
}

} // namespace
