/*
 * Keeps the linked list of asynchronous requests from creation to release. Constructing an
 * AsyncRequest links it; Async_Complete later fills it by id, while a posted event needs no worker
 * and carries PostedProcess and PostedCleanup as its callbacks. Async_Reset drains whatever is
 * left, running each cleanup before the record is destroyed.
 */
#include "engine/runner/async/async_requests.h"

#include <atomic>
#include <cstdlib>

#include "engine/core/system/mutex.h"
#include "engine/ds/ds_handles.h"
#include "engine/ds/ds_services.h"
#include "engine/ds/ds_value.h"
#include "engine/runner/async/async_hooks.h"

AsyncBufferHooks g_AsyncBufferHooks;
AsyncHttpHooks g_AsyncHttpHooks;
AsyncHooks g_AsyncHooks;

namespace {

HTTP_REQ_CONTEXT* s_head = nullptr;
std::atomic<int32_t> s_nextId{0};
uint64_t s_passes = 0; // asynchronous passes begun (under "HttpMutex")

struct PostedEvent {
    int32_t map_id;
    int32_t subtype;
    int32_t buffer_id;
};

int32_t PostedProcess(HTTP_REQ_CONTEXT*, void* user_data, int32_t* map_id) {
    const auto* posted = static_cast<const PostedEvent*>(user_data);
    *map_id = posted->map_id;
    return posted->subtype;
}

void PostedCleanup(HTTP_REQ_CONTEXT* request) {
    auto* posted = static_cast<PostedEvent*>(request->user_data);
    // Clearing user_data at the end makes a second call return here instead of freeing the map and
    // buffer twice.
    if (posted == nullptr) return;
    {
        DsMutexGuard ds;
        DsMap_DestroyId(posted->map_id);
    }
    // Async_PostEvent passes -1 for no buffer, so 0 is a valid buffer id.
    if (posted->buffer_id >= 0 && g_AsyncBufferHooks.free_buffer != nullptr)
        g_AsyncBufferHooks.free_buffer(posted->buffer_id);
    delete posted;
    request->user_data = nullptr;
}

} // namespace

AsyncRequest::AsyncRequest(const char* url, int32_t size, AsyncProcessFn process_fn,
                           AsyncCleanupFn cleanup_fn, void* user, bool append) {
    MutexGuard http(Async_HttpMutex());
    DsMutexGuard ds;
    if (size > 0) {
        receive_buffer = static_cast<char*>(std::calloc(size_t(size), 1));
        // A failed allocation leaves the size at 0, so receive_size never promises bytes that do
        // not exist.
        receive_size = receive_buffer != nullptr ? size : 0;
    }
    bytes_received = 0;
    content_length = -1;
    status = kAsyncStatusCreated;
    process = process_fn;
    cleanup = cleanup_fn;
    user_data = user;
    if (url != nullptr) {
        // The text is copied, so the caller's string may go away; url then points into the
        // record's own copy, which stays put because records cannot be copied.
        m_url = url;
        this->url = m_url.c_str();
    }
    header_map = DsMap_Create();
    id = s_nextId.fetch_add(1);
    // A record made during pass 5 carries 5 and is first looked at in pass 6.
    pass = s_passes;
    active = true;
    if (append && s_head != nullptr) {
        HTTP_REQ_CONTEXT* tail = s_head;
        // Walking to the tail keeps posting order; the head insertion below puts the newest record
        // first.
        while (tail->next != nullptr)
            tail = tail->next;
        tail->next = this;
    } else if (append) {
        s_head = this;
    } else {
        next = s_head;
        s_head = this;
    }
}

AsyncRequest::~AsyncRequest() {
    // Async_Reset already holds this lock when it destroys a record, so Mutex must allow the same
    // thread to lock it again.
    MutexGuard http(Async_HttpMutex());
    std::free(receive_buffer);
    receive_buffer = nullptr;
    if (header_map >= 0) {
        DsMutexGuard ds;
        DsMap_DestroyId(header_map);
    }
}

int32_t Async_NextId() {
    // Only reads the counter: two calls with no id taken between them return the same number.
    return s_nextId.load();
}
int32_t Async_TakeId() {
    return s_nextId.fetch_add(1);
}

AsyncRequest* Async_PostEventWithBuffer(int32_t map_id, int32_t buffer_id, int32_t subtype) {
    auto* record = new AsyncRequest(nullptr, 0, PostedProcess, PostedCleanup,
                                    new PostedEvent{map_id, subtype, buffer_id}, true);
    record->status = kAsyncStatusFinished;
    return record;
}

AsyncRequest* Async_PostEvent(int32_t map_id, int32_t subtype) {
    return Async_PostEventWithBuffer(map_id, -1, subtype);
}

AsyncRequest* Async_Find(int32_t id) {
    for (HTTP_REQ_CONTEXT* r = s_head; r != nullptr; r = r->next) {
        if (r->id == id) return static_cast<AsyncRequest*>(r);
    }
    return nullptr;
}

void Async_Complete(int32_t id, int32_t http_status, char* buffer, int32_t size, int32_t received) {
    MutexGuard http(Async_HttpMutex());
    AsyncRequest* record = Async_Find(id);
    if (record == nullptr) {
        std::free(buffer);
        return;
    }
    std::free(record->receive_buffer);
    record->http_status = http_status;
    record->receive_buffer = buffer;
    record->receive_size = size;
    record->bytes_received = received;
    record->status = kAsyncStatusFinished;
}

void Async_Install() {
    Async_Reset();
}

Mutex& Async_HttpMutex() {
    static Mutex s_http("HttpMutex");
    return s_http;
}

HTTP_REQ_CONTEXT** Async_RequestList() {
    return &s_head;
}

uint64_t Async_BeginPass() {
    return ++s_passes;
}

void Async_DestroyRequest(HTTP_REQ_CONTEXT* request) {
    // The base struct has no virtual destructor, so the cast is what reaches the derived one;
    // everything in the list must therefore be an AsyncRequest.
    delete static_cast<AsyncRequest*>(request);
}

void Async_Reset() {
    MutexGuard http(Async_HttpMutex());
    // Requests still queued (events posted but not yet handed to the game)
    // are released as the asynchronous pass would release them.
    while (s_head != nullptr) {
        HTTP_REQ_CONTEXT* request = s_head;
        // Unlinking before the cleanup keeps the list valid if the callback posts a new record,
        // which this loop then releases too.
        s_head = request->next;
        request->next = nullptr;
        if (request->cleanup != nullptr) request->cleanup(request);
        Async_DestroyRequest(request);
    }
    s_nextId = 0;
}
