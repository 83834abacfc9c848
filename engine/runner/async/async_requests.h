// The records through which every asynchronous service hands its result back
// to the game: one list shared with worker threads under "HttpMutex"
// (Async_HttpMutex), one id counter for the whole run, and the posting and
// completion operations. The step's asynchronous pass (Run_AsyncEvents)
// walks the list; this module is its owner.
//
// Rules every derived record keeps: construct the base first (it links the
// record and takes the next id), set status 7 only when the process callback
// can run, keep what that callback reads alive until the clean-up callback
// has run, and never unlink or delete a record once it is in the list (the
// pass does that). Lock order: "HttpMutex" before "DsMutex", never after it.
#pragma once

#include <cstdint>
#include <string>

#include "engine/runner/base/event_numbering.h"

// The record of an asynchronous request (HTTP and the like), kept in a list
// shared with worker threads under "HttpMutex".
struct HTTP_REQ_CONTEXT;
using AsyncProcessFn = int32_t (*)(HTTP_REQ_CONTEXT* request, void* user_data, int32_t* map_id);
using AsyncCleanupFn = void (*)(HTTP_REQ_CONTEXT* request);
using AsyncPollFn = void (*)(HTTP_REQ_CONTEXT* request);

constexpr int32_t kAsyncStatusInProgress = 3;
constexpr int32_t kAsyncStatusFinished = 7;

struct HTTP_REQ_CONTEXT {
    HTTP_REQ_CONTEXT* next = nullptr;
    bool active = false;
    int32_t status = 0;
    AsyncProcessFn process = nullptr;
    AsyncCleanupFn cleanup = nullptr;
    AsyncPollFn poll = nullptr;
    void* user_data = nullptr;
    const char* url = nullptr;
    int32_t id = 0;
    int32_t bytes_received = 0;
    int32_t content_length = 0;
    uint64_t pass = 0; // the number of the asynchronous pass last begun when it was made
};

// The "HttpMutex" lock, made on first use.
class Mutex;
Mutex& Async_HttpMutex();

// The head of the request list, read and written under "HttpMutex".
HTTP_REQ_CONTEXT** Async_RequestList();
// Destroys a request record taken out of the list.
void Async_DestroyRequest(HTTP_REQ_CONTEXT* request);
// Begins an asynchronous pass; its number. Records made from now on carry
// it, and the pass passes over them: they wait for the next one. Call
// under "HttpMutex".
uint64_t Async_BeginPass();

constexpr int32_t kAsyncStatusCreated = 1;

struct AsyncRequest : HTTP_REQ_CONTEXT {
    // Links the record at the head of the list (at its tail when append is
    // set) with status 1, the next id, HTTP status 200, a new empty header
    // map and a receive buffer of receive_size bytes when that is above 0.
    AsyncRequest(const char* url, int32_t receive_size, AsyncProcessFn process, AsyncCleanupFn cleanup,
                 void* user_data, bool append = false);
    // Frees the receive buffer and destroys the header map; never unlinks.
    virtual ~AsyncRequest();
    AsyncRequest(const AsyncRequest&) = delete;
    AsyncRequest& operator=(const AsyncRequest&) = delete;

    int32_t http_status = 200;
    int32_t header_map = -1;
    char* receive_buffer = nullptr; // owned (malloc)
    int32_t receive_size = 0;

  private:
    std::string m_url;
};

// The id the next record (or a service that reports without one) takes.
int32_t Async_NextId();
// Takes an id for a service that posts without a record of its own.
int32_t Async_TakeId();

// A finished record that hands the map to the game with the subtype, then
// destroys it. Callable from any thread. Posted events come back in posting
// order.
AsyncRequest* Async_PostEvent(int32_t map_id, int32_t subtype);
// The same; the buffer is freed right after the event.
AsyncRequest* Async_PostEventWithBuffer(int32_t map_id, int32_t buffer_id, int32_t subtype);

// Finishes the record with that id: HTTP status, the receive buffer (owned
// from now on, malloc'd, may be null) with its size and received count, and
// status 7. Nothing happens when no record has that id (the buffer is freed).
void Async_Complete(int32_t id, int32_t http_status, char* buffer, int32_t size, int32_t received);

// The record with that id, or null; call under Async_HttpMutex().
AsyncRequest* Async_Find(int32_t id);

// Frees buffers handed to posted events; filled by the buffer owner.
struct AsyncBufferHooks {
    void (*free_buffer)(int32_t buffer_id) = nullptr;
};
extern AsyncBufferHooks g_AsyncBufferHooks;

// The HTTP client's GET, for the loaders below it that download images
// (sprites and backgrounds from addresses). Same contract as HTTP_Get: false
// when the client cannot start at all (no record is made, the caller keeps
// its user data). Filled by the HTTP client; null without one.
struct AsyncHttpHooks {
    bool (*get)(const char* url, AsyncProcessFn process, AsyncCleanupFn cleanup, void* user_data) = nullptr;
};
extern AsyncHttpHooks g_AsyncHttpHooks;

// Puts the list behind the asynchronous pass. Every record still linked is
// released (its cleanup runs, then it is destroyed), and the id counter
// starts at 0 again (a new run). Runner_Shutdown resets it too.
void Async_Install();
void Async_Reset();
