// HTTP requests for the game: GET, POST of form data and a full request with
// any method, header lines and body. Each request is an asynchronous record
// (HttpRequest) linked at the head of the request list and served by a
// worker thread of its own over libcurl, TLS verification always on. At most
// kHttpMaxThreads workers run at a time, and kHttpMaxThreadsPerHost for one
// host (by the name in the address); further requests wait in the list
// (status 8 POST, 9 GET, 10 full request) and start, oldest first among those
// whose host has room, when a worker ends.
//
// Workers never touch the record: each fills a job of its own, and the
// reaper (run first in every asynchronous pass, on the main thread) copies
// the job's progress into the record (status 3 once the response headers are
// in, the received count and the announced length), and once the worker has
// ended, its status code, headers, body and error text, then status 7. A
// record destroyed while its worker runs (the end of a run) asks the worker
// to stop; the job outlives the record.
#pragma once

#include <cstdint>
#include <string>

#include "engine/runner/async/async_requests.h"

constexpr int32_t kHttpMaxThreads = 8;
constexpr int32_t kHttpReceiveSize = 131072;
constexpr int32_t kHttpChunkSize = 32768;

// A request's workers for one host at most: the others stay free for other
// hosts while one host's requests hang.
constexpr int32_t kHttpMaxThreadsPerHost = 6;

// What one request may cost, read from section [Network] of "options.ini"
// when the HTTP builtins are registered (a missing key or a value below 1
// keeps the default); a request past any of them ends with its error.
//   HttpResponseLimit  bytes of response body (announced or sent)
//   HttpTimeout        milliseconds for the whole request, connection included
//   HttpMinimumRate    bytes a second the transfer must keep up ...
//   HttpRateWindow     ... over any stretch of this many seconds
struct HttpLimits {
    int64_t response = int64_t(256) << 20;
    int64_t timeout_ms = 900000;
    int64_t minimum_rate = 128;
    int64_t rate_window_s = 30;
};
extern HttpLimits g_HttpLimits;
class IniFile;
// Defaults, then the document's keys (null: defaults only).
void Http_ReadLimits(const IniFile* ini);

constexpr int32_t kHttpStatusOpenedGet = 5;
constexpr int32_t kHttpStatusOpenedPost = 6;
constexpr int32_t kHttpStatusWaitingPost = 8;
constexpr int32_t kHttpStatusWaitingGet = 9;
constexpr int32_t kHttpStatusWaitingRequest = 10;

// Scheme numbers of HttpUrlParts.
constexpr int32_t kHttpSchemeHttp = 3;
constexpr int32_t kHttpSchemeHttps = 4;

// What the url splitter finds; texts empty when absent. The path carries the
// query ("extra information") after it.
struct HttpUrlParts {
    std::string host;
    std::string path;
    std::string user;
    std::string password;
    uint16_t port = 0;
    int32_t scheme = kHttpSchemeHttp;
    // The port is 443 or the scheme is https: the request goes over TLS.
    bool Secure() const { return port == 443 || scheme == kHttpSchemeHttps; }
};

// Splits an http or https url (spaces and other characters a browser would
// escape are escaped first). A port written after the host wins; an address
// without one gets its scheme's default port. False for a url that does not
// split (the worker records it as the request's error). Callable from any
// thread.
bool Http_SplitUrl(const std::string& url, HttpUrlParts* parts);

struct HttpJob;
enum class HttpWorker : uint8_t { Get, Post, Request };

struct HttpRequest : AsyncRequest {
    HttpRequest(const char* url, HttpWorker worker, AsyncProcessFn process, AsyncCleanupFn cleanup,
                void* user_data);
    // Asks a worker still running to stop; it ends on its own.
    ~HttpRequest() override;

    HttpWorker worker;
    std::string body;           // the request body (GET: none)
    std::string method;         // full request only
    std::string header_text;    // full request only: "Key: value\r\n" lines
    std::string error_text;     // "<operation>: <reason>" of the last failure, at most 511 bytes
    int64_t response_limit = 0; // bytes of response body taken at most
    std::string host;           // the address's host name in lower case (empty when it does not split)
    HttpJob* job = nullptr;     // shared with the worker while it runs
};

// Starts a request; the process callback builds its event map once it has
// ended. True when a worker was started (or its start failed outright, the
// record then gone) or the request waits for one; false, with no record,
// when the client cannot start at all. Callers read Async_NextId() before
// the call: that is the request's id.
bool HTTP_Get(const char* url, AsyncProcessFn process, AsyncCleanupFn cleanup, void* user_data);
bool HTTP_Post(const char* url, const char* body, AsyncProcessFn process, AsyncCleanupFn cleanup,
               void* user_data);
// A body length below 0 takes the body up to its terminating zero; a null
// body sends none. A response limit above 0 and below the setting bounds
// this request's response further.
bool HTTP_Request(const char* url, const char* method, const char* header_text, const char* body,
                  AsyncProcessFn process, AsyncCleanupFn cleanup, void* user_data, int32_t body_length,
                  int64_t response_limit = 0);

// The asynchronous pass's first step, on the main thread: progress of running
// workers into their records; ended workers' records finished (their error
// text echoed as "HttpError:%s\n" on the debug console); waiting requests
// started while slots are free.
void HTTP_ReapThreads();
// The end of a run: every worker is asked to stop and given a few seconds to
// end; ended ones leave the table (their records are not finished).
void HTTP_StopAll();
// Live workers (ended ones count until reaped).
int32_t HTTP_RunningThreads();

// Adds "Key: value" lines of a raw header block to the map (first occurrence
// of a key wins; lines without ": " are skipped). Under "DsMutex".
void HTTP_SetResponseHeaders(int32_t map_id, const std::string& raw);

// Installs the reaper behind the asynchronous pass.
void Http_Install();
