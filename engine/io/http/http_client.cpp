/*
 * Runs HTTP requests with libcurl on detached worker threads and hands the results back on the
 * main thread. A start call makes an HttpRequest and either gives it a worker at once or marks it
 * as waiting. The worker gets its own copy of the inputs in an HttpJob, whose fields the curl
 * callbacks fill; it does not touch the record. HTTP_ReapThreads has to be called repeatedly: it
 * shows progress, moves finished results into their records and gives freed slots to waiting
 * requests. The job's atomics carry the handover, `headers_in` for the headers and `done` for the
 * rest.
 */
#include "engine/io/http/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/core/system/console.h"
#include "engine/core/system/mutex.h"
#include "engine/core/text/ini_file.h"
#include "engine/ds/ds_fillers.h"
#include "engine/ds/ds_value.h"
#include "engine/runner/async/async_hooks.h"

// What a worker fills. The atomics are read by the reaper while the worker
// runs; everything else is the worker's until `done`, the main thread's after.
struct HttpJob {
    HttpWorker worker = HttpWorker::Get;
    std::string url, method, header_text, body;

    // Set by the main thread and polled by OnProgress; it asks the transfer to end but does not
    // wait for it.
    std::atomic<bool> stop{false};
    // Stored last by the worker with release order, so that a reader who sees it true with acquire
    // order also sees the plain fields.
    std::atomic<bool> done{false};
    std::atomic<bool> headers_in{false}; // raw_headers and http_status are final
    std::atomic<int32_t> received{0};
    // Stays -1 when the response announces no length, or one of INT32_MAX or more.
    std::atomic<int32_t> content_length{-1};

    int32_t http_status = 200;
    std::string raw_headers;
    // It has to come from malloc, because Finish passes the block to the record, where it is
    // released with std::free.
    char* buffer = nullptr; // malloc'd, grown by halves
    int32_t size = 0;
    int64_t limit = 0; // response bytes taken at most
    int64_t timeout_ms = 0, minimum_rate = 0, rate_window_s = 0;
    bool too_large = false; // the response passed the limit: nothing of it is reported
    std::string error;
    // Valid only while Perform runs; the header callback needs it to ask for the status and the
    // length.
    CURL* curl = nullptr;

    HttpRequest* record = nullptr; // main thread only; null once the record is gone
    bool headers_applied = false;  // main thread only

    // After Finish has taken the block the pointer is null and this frees nothing; otherwise the
    // job still owns it.
    ~HttpJob() { std::free(buffer); }
};

namespace {

constexpr const char* kUserAgent = "Zandrel HTTP";
constexpr size_t kErrorTextLimit = 511;
// The usual limit of the system's own HTTP stack: a connection gets a
// minute (within the request's whole time).
constexpr long kConnectTimeoutSeconds = 60;
// One redirect more makes curl fail. No header block was final by then, so the error is reported
// under "HttpSendRequest".
constexpr long kMaxRedirects = 10;
// How long the end of a run waits for workers to stop.
constexpr int kStopWaitMilliseconds = 3000;

// The host is kept here as well as in the record, because a worker whose record is gone still
// counts against its host until it is reaped.
struct Worker {
    std::shared_ptr<HttpJob> job;
    std::string host;
};
std::vector<Worker> s_workers; // main thread only

bool OpenClient() {
    // The static runs curl's global set-up once, before the first worker exists. A failure is
    // remembered and not tried again, so later calls log it and return false too.
    static const CURLcode s_init = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (s_init != CURLE_OK) {
        g_DebugConsole->Output("%s: %s\n", "InternetOpen", curl_easy_strerror(s_init));
        return false;
    }
    return true;
}

std::string ErrorText(const char* operation, const std::string& reason) {
    std::string text = std::string(operation) + ": " + reason;
    if (text.size() > kErrorTextLimit) text.resize(kErrorTextLimit);
    return text;
}

// ---- The worker ------------------------------------------------------------------

std::string TooLarge(int64_t limit) {
    return ErrorText("InternetReadFile", "the response is larger than " + std::to_string(limit) + " bytes");
}

// Appends n bytes, growing the block by halves while it lacks room for them
// and the terminating zero the text result adds, never beyond the limit.
// False when the response passes the limit or the block cannot grow.
bool Append(HttpJob* job, const char* bytes, size_t n) {
    // Only the worker writes this counter, so it can read its own value back with relaxed order.
    const int64_t received = job->received.load(std::memory_order_relaxed);
    if (received + int64_t(n) > job->limit) {
        job->too_large = true;
        job->error = TooLarge(job->limit);
        return false;
    }
    // The extra byte is the room for the terminating zero. An empty block that must take 10 bytes
    // needs 11 and grows 1, 2, 4, 7, 11.
    const int64_t needed = received + int64_t(n) + 1;
    if (needed > job->size) {
        int64_t size = std::max<int64_t>(job->size, 1);
        while (size < needed)
            size = size * 3 / 2 + 1;
        // The check above keeps the received bytes plus n within the limit, so the cap of limit +
        // 1 never cuts below what is needed.
        size = std::min<int64_t>({size, job->limit + 1, INT32_MAX});
        char* grown = static_cast<char*>(std::realloc(job->buffer, size_t(size)));
        // A failed realloc leaves the old block intact and still owned by the job, so the bytes
        // received so far are not lost.
        if (grown == nullptr) {
            job->error = ErrorText("InternetReadFile", "the response does not fit in memory");
            return false;
        }
        job->buffer = grown;
        job->size = int32_t(size);
    }
    std::memcpy(job->buffer + received, bytes, n);
    // Stored after the copy, so the count never runs ahead of the bytes in the block.
    job->received.store(int32_t(received + int64_t(n)), std::memory_order_release);
    return true;
}

size_t OnBody(char* bytes, size_t size, size_t count, void* user) {
    auto* job = static_cast<HttpJob*>(user);
    const size_t n = size * count;
    return Append(job, bytes, n) ? n : 0; // 0 ends the transfer
}

// The final response's headers are in: its status and its announced
// length. Nothing is allocated for the length: the body grows as it comes.
// False when the announced length passes the limit.
bool HeadersIn(HttpJob* job, long code) {
    // The status and the length are stored before `headers_in`, whose release store publishes them
    // together with raw_headers. Moving that store up would let the reaper read them half written.
    job->http_status = int32_t(code);
    curl_off_t length = -1;
    if (curl_easy_getinfo(job->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) length = -1;
    if (length >= 0 && length < INT32_MAX)
        job->content_length.store(int32_t(length), std::memory_order_relaxed);
    job->headers_in.store(true, std::memory_order_release);
    // (A HEAD response announces a body it does not send.)
    const bool head = job->worker == HttpWorker::Request && job->method == "HEAD";
    if (length > job->limit && !head) {
        job->too_large = true;
        job->error = TooLarge(job->limit);
        return false;
    }
    return true;
}

size_t OnHeader(char* bytes, size_t size, size_t count, void* user) {
    auto* job = static_cast<HttpJob*>(user);
    const size_t n = size * count;
    // Once the final headers are published the main thread may be reading raw_headers, so trailers
    // after the body must not be appended.
    if (job->headers_in.load(std::memory_order_relaxed)) return n; // trailers
    const std::string_view line(bytes, n);
    if (line.rfind("HTTP/", 0) == 0) job->raw_headers.clear(); // a new response (after 1xx or a redirect)
    job->raw_headers.append(line);
    // The empty line closes a header block; until it comes the lines are just collected.
    if (line != "\r\n" && line != "\n") return n;
    long code = 0;
    curl_easy_getinfo(job->curl, CURLINFO_RESPONSE_CODE, &code);
    // A redirect with a Location is followed: its headers are not the answer.
    std::string lower = job->raw_headers;
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    // The search starts with a line break so that it matches a header name at the start of a line.
    // A 302 with "Location: /a" is interim and the next status line clears it; a 304 without a
    // Location is final.
    const bool interim =
        code / 100 == 1 || (code / 100 == 3 && lower.find("\nlocation:") != std::string::npos);
    if (!interim && !HeadersIn(job, code)) return 0; // ends the transfer
    return n;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // Any value but 0 makes curl abort the transfer. Curl also calls this while no data flows, so
    // a silent peer does not keep a stop request from being seen.
    return static_cast<HttpJob*>(user)->stop.load(std::memory_order_relaxed) ? 1 : 0;
}

// The header lines of a header text, one list entry each.
curl_slist* HeaderList(const std::string& text, curl_slist* list) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        // Empty pieces are skipped, which handles the two-character line end: "A: 1\r\nB: 2" gives
        // "A: 1", then an empty piece between \r and \n, then "B: 2". The list keeps its own copy
        // of each line.
        if (end > start) list = curl_slist_append(list, text.substr(start, end - start).c_str());
        start = end + 1;
    }
    return list;
}

void Perform(HttpJob* job) {
    HttpUrlParts parts;
    if (!Http_SplitUrl(job->url, &parts)) {
        job->error = ErrorText("InternetCrackUrl", "the address does not name an http or https host");
        return;
    }
    job->curl = curl_easy_init();
    if (job->curl == nullptr) {
        job->error = ErrorText("InternetConnect", "no connection could be made");
        return;
    }
    CURL* curl = job->curl;
    // The address is put together again from its parts, without the user and password, which go to
    // curl as separate options.
    const std::string target = std::string(parts.Secure() ? "https" : "http") + "://" + parts.host + ":" +
                               std::to_string(parts.port) + parts.path;
    // Curl writes its error text here while the handle lives, so this array must outlast
    // curl_easy_cleanup.
    char message[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, target.c_str());
    if (!parts.user.empty()) curl_easy_setopt(curl, CURLOPT_USERNAME, parts.user.c_str());
    if (!parts.password.empty()) curl_easy_setopt(curl, CURLOPT_PASSWORD, parts.password.c_str());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, message);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, kUserAgent);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are held to the same two schemes, so a server cannot send the client on to another
    // protocol such as file.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // Curl must not use signals for its timeouts in a program with several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    // A peer that answers slowly or never stops cannot keep the worker.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(job->timeout_ms));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, long(job->minimum_rate));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, long(job->rate_window_s));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, job);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, job);
    // Curl calls the progress function only when this is off; without it `stop` would have no
    // effect.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, job);

    // No "Expect: 100-continue" round trip before a large body.
    curl_slist* headers = curl_slist_append(nullptr, "Expect:");
    switch (job->worker) {
    case HttpWorker::Get:
        headers = curl_slist_append(headers, "Accept:"); // a GET names no accepted types
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
        break;
    case HttpWorker::Post:
        headers = curl_slist_append(headers, "Content-Type: application/x-www-form-urlencoded");
        // The explicit size lets a body hold zero bytes. Curl does not copy the data, so job->body
        // must stay unchanged until the transfer ends.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(job->body.size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, job->body.data());
        break;
    case HttpWorker::Request:
        headers = HeaderList(job->header_text, headers);
        // A POST with no body still takes this path, with a size of 0. Other methods get here only
        // when they have a body.
        if (!job->body.empty() || job->method == "POST") {
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(job->body.size()));
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, job->body.data());
        }
        // Tells curl not to wait for a body after the headers; a changed method name alone would
        // not do that.
        if (job->method == "HEAD") curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
        // Setting POSTFIELDS turns the request into a POST, so any other method must put its own
        // name back. A PUT with a body is sent as PUT, while a POST with a body needs no override.
        if (job->method != "POST" || job->body.empty())
            curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, job->method.c_str());
        break;
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);

    const CURLcode code = curl_easy_perform(curl);
    // The transfer may succeed without OnHeader having taken any block as final. The last status
    // is then published here, so that the record still gets its headers and status.
    if (code == CURLE_OK && !job->headers_in.load(std::memory_order_relaxed)) {
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        HeadersIn(job, status);
    }
    // An error set by a callback is kept, since it names the real cause where curl would only
    // report a failed write. An HTTP status such as 404 is no error here: its body is delivered
    // like any other.
    if (code != CURLE_OK && job->error.empty()) {
        const char* operation =
            job->headers_in.load(std::memory_order_relaxed) ? "InternetReadFile" : "HttpSendRequest";
        job->error = ErrorText(operation, message[0] != '\0' ? message : curl_easy_strerror(code));
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    job->curl = nullptr;
}

void WorkerMain(std::shared_ptr<HttpJob> job) {
    // The thread holds its own reference, so the job outlives both the record and the worker entry
    // if they go first.
    Perform(job.get());
    job->done.store(true, std::memory_order_release);
}

// ---- The main thread's side -------------------------------------------------------

void Unlink(HTTP_REQ_CONTEXT* record) {
    MutexGuard http(Async_HttpMutex());
    // The walk holds the address of the link rather than the node, so the head of the list is
    // removed in the same way as any other entry.
    for (HTTP_REQ_CONTEXT** link = Async_RequestList(); *link != nullptr; link = &(*link)->next) {
        if (*link == record) {
            *link = record->next;
            record->next = nullptr;
            return;
        }
    }
}

// A worker for the record, or false when all are busy. A thread that cannot
// be created ends the request at once: it is logged, unlinked and destroyed.
int32_t WorkersFor(const std::string& host) {
    return int32_t(
        std::count_if(s_workers.begin(), s_workers.end(), [&](const Worker& w) { return w.host == host; }));
}

bool HasRoom(const HttpRequest* record) {
    // Finished workers count until they are reaped, so a slot becomes free in HTTP_ReapThreads and
    // not at the moment the thread ends.
    return int32_t(s_workers.size()) < kHttpMaxThreads && WorkersFor(record->host) < kHttpMaxThreadsPerHost;
}

bool StartThread(HttpRequest* record) {
    // False leaves the record unchanged for the caller to queue. After true the record may already
    // be destroyed, so callers must not touch it again.
    if (!HasRoom(record)) return false;
    auto job = std::make_shared<HttpJob>();
    job->worker = record->worker;
    job->url = record->url != nullptr ? record->url : "";
    job->method = record->method;
    job->header_text = record->header_text;
    job->body = record->body;
    // The request's own limit can only lower the general one: with a general limit of 5000, a
    // request limit of 1000 gives 1000, while 9000 or 0 gives 5000.
    job->limit = record->response_limit > 0 ? std::min(record->response_limit, g_HttpLimits.response)
                                            : g_HttpLimits.response;
    job->timeout_ms = g_HttpLimits.timeout_ms;
    job->minimum_rate = g_HttpLimits.minimum_rate;
    job->rate_window_s = g_HttpLimits.rate_window_s;
    job->buffer = static_cast<char*>(std::malloc(size_t(kHttpReceiveSize)));
    // If malloc failed the size is 0, and Append tries again through realloc when the first bytes
    // come.
    job->size = job->buffer != nullptr ? kHttpReceiveSize : 0;
    job->record = record;
    try {
        std::thread(WorkerMain, job).detach();
    } catch (const std::system_error& failure) {
        g_DebugConsole->Output("%s: %s\n", "Create Http Thread", failure.what());
        // Taken off the list before it is destroyed, so the list never holds a freed record. No
        // job is attached to it yet.
        Unlink(record);
        Async_DestroyRequest(record);
        return true;
    }
    // The pointer is taken before the move below empties `job`. The record does not own the job;
    // the worker entry does, together with the thread.
    record->job = job.get();
    // A Request with another method, such as PUT, keeps the status it had.
    if (record->worker != HttpWorker::Request || record->method == "GET")
        record->status = kHttpStatusOpenedGet;
    else if (record->method == "POST")
        record->status = kHttpStatusOpenedPost;
    s_workers.push_back(Worker{std::move(job), record->host});
    return true;
}

// StartQueued knows waiting requests by the range from kHttpStatusWaitingPost to
// kHttpStatusWaitingRequest, so the value for Get must lie inside it.
int32_t WaitingStatus(HttpWorker worker) {
    switch (worker) {
    case HttpWorker::Get:
        return kHttpStatusWaitingGet;
    case HttpWorker::Post:
        return kHttpStatusWaitingPost;
    case HttpWorker::Request:
        break;
    }
    return kHttpStatusWaitingRequest;
}

// The oldest waiting request (nearest the tail: requests are linked at the
// head) whose host has room gets a worker; false when none could start.
bool StartQueued() {
    HttpRequest* oldest = nullptr;
    {
        // The lock ends with this block, before StartThread, which may take the same mutex in
        // Unlink.
        MutexGuard http(Async_HttpMutex());
        for (HTTP_REQ_CONTEXT* r = *Async_RequestList(); r != nullptr; r = r->next) {
            if (r->status < kHttpStatusWaitingPost || r->status > kHttpStatusWaitingRequest) continue;
            auto* request = dynamic_cast<HttpRequest*>(static_cast<AsyncRequest*>(r));
            // Each match replaces the one before, so the last in the list wins. With C, B, A from
            // the head and A's host full, B is chosen: a busy host does not hold up the others.
            if (request != nullptr && HasRoom(request)) oldest = request;
        }
    }
    if (oldest == nullptr) return false;
    // Takes the request out of the waiting range. StartThread sets a status only for GET and POST,
    // so a PUT would otherwise look as if it still waited and be started twice.
    oldest->status = kAsyncStatusCreated;
    StartThread(oldest);
    return true;
}

void ApplyHeaders(HttpJob* job, HttpRequest* record) {
    // The acquire load pairs with the release store in HeadersIn. The flag makes the header map be
    // filled once, however many passes see the job.
    if (job->headers_applied || !job->headers_in.load(std::memory_order_acquire)) return;
    job->headers_applied = true;
    record->http_status = job->http_status;
    HTTP_SetResponseHeaders(record->header_map, job->raw_headers);
}

void Finish(HttpJob* job, HttpRequest* record) {
    // A short transfer can begin and end between two passes, so its headers may not have been
    // applied yet.
    ApplyHeaders(job, record);
    std::free(record->receive_buffer);
    record->receive_buffer = nullptr;
    record->receive_size = 0;
    record->bytes_received = 0;
    // A response past the limit is reported as a failed request: none of it.
    if (!job->too_large) {
        record->receive_buffer = job->buffer;
        record->receive_size = job->size;
        // Ownership has moved to the record; without this the job's destructor would free the
        // block a second time.
        job->buffer = nullptr;
        record->bytes_received = job->received.load();
    }
    record->content_length = job->content_length.load();
    record->error_text = job->error;
    if (!job->error.empty()) g_DebugConsole->Output("HttpError:%s\n", job->error.c_str());
    // The caller drops the worker entry next, and the record's destructor would otherwise write to
    // a freed job.
    record->job = nullptr;
    record->status = kAsyncStatusFinished;
}

bool Start(HttpRequest* record) {
    // Waiting for a slot counts as started, so the result is true in either case.
    if (!StartThread(record)) record->status = WaitingStatus(record->worker);
    return true;
}

} // namespace

// StartThread copies these values into the job, so a change affects requests that start later, not
// running ones.
HttpLimits g_HttpLimits;

void Http_ReadLimits(const IniFile* ini) {
    // Back to the defaults first, so nothing from an earlier read remains; a null ini leaves just
    // the defaults.
    g_HttpLimits = HttpLimits{};
    if (ini == nullptr) return;
    auto read = [&](const char* key, int64_t* value) { ini->ReadLimit("Network", key, value); };
    read("HttpResponseLimit", &g_HttpLimits.response);
    read("HttpTimeout", &g_HttpLimits.timeout_ms);
    read("HttpMinimumRate", &g_HttpLimits.minimum_rate);
    read("HttpRateWindow", &g_HttpLimits.rate_window_s);
}

// Splits with curl's own parser, so the host used for counting and the one connected to come from
// the same reading of the address. On false, `parts` may be partly filled.
bool Http_SplitUrl(const std::string& url, HttpUrlParts* parts) {
    CURLU* handle = curl_url();
    if (handle == nullptr) return false;
    const CURLUcode code = curl_url_set(handle, CURLUPART_URL, url.c_str(), CURLU_URLENCODE);
    bool ok = code == CURLUE_OK;
    auto part = [&](CURLUPart which, std::string* out, unsigned flags = 0) {
        char* text = nullptr;
        // A part the address lacks leaves the output as it was. The text belongs to curl and must
        // go back through curl_free, which accepts null.
        if (curl_url_get(handle, which, &text, flags) == CURLUE_OK && text != nullptr) *out = text;
        curl_free(text);
    };
    if (ok) {
        std::string scheme, port, query;
        part(CURLUPART_SCHEME, &scheme);
        part(CURLUPART_HOST, &parts->host);
        part(CURLUPART_USER, &parts->user, CURLU_URLDECODE);
        part(CURLUPART_PASSWORD, &parts->password, CURLU_URLDECODE);
        part(CURLUPART_PATH, &parts->path);
        part(CURLUPART_QUERY, &query);
        // The flag supplies the scheme's own port when none is written: 80 for http, 443 for
        // https.
        part(CURLUPART_PORT, &port, CURLU_DEFAULT_PORT);
        // Path and query travel as one: "/a" and "b=1" become "/a?b=1". The fragment is not read
        // and so is not sent.
        if (!query.empty()) parts->path += "?" + query;
        parts->scheme = scheme == "https" ? kHttpSchemeHttps : kHttpSchemeHttp;
        parts->port = uint16_t(std::strtoul(port.c_str(), nullptr, 10));
        ok = !parts->host.empty() && (scheme == "http" || scheme == "https");
    }
    curl_url_cleanup(handle);
    return ok;
}

HttpRequest::HttpRequest(const char* address, HttpWorker kind, AsyncProcessFn process_fn,
                         AsyncCleanupFn cleanup_fn, void* user)
    : AsyncRequest(address, kHttpReceiveSize, process_fn, cleanup_fn, user), worker(kind) {
    // The host is worked out here because HasRoom needs it before a worker exists. An address that
    // cannot be split still makes a record; Perform reports the error later.
    HttpUrlParts parts;
    if (address != nullptr && Http_SplitUrl(address, &parts)) host = parts.host;
    // Host names ignore case, so two spellings of one host must share the same per-host count.
    for (char& c : host)
        c = char(std::tolower(static_cast<unsigned char>(c)));
}

HttpRequest::~HttpRequest() {
    // Cuts the tie in both directions without waiting: the reaper sees a null record and drops the
    // result, while the worker ends at its next progress call.
    if (job != nullptr) {
        job->record = nullptr;
        job->stop.store(true);
    }
}

bool HTTP_Get(const char* url, AsyncProcessFn process, AsyncCleanupFn cleanup, void* user_data) {
    // Returns before a record exists, so on false the caller still owns user_data and no callback
    // will run.
    if (!OpenClient()) return false;
    return Start(new HttpRequest(url, HttpWorker::Get, process, cleanup, user_data));
}

bool HTTP_Post(const char* url, const char* body, AsyncProcessFn process, AsyncCleanupFn cleanup,
               void* user_data) {
    if (!OpenClient()) return false;
    auto* record = new HttpRequest(url, HttpWorker::Post, process, cleanup, user_data);
    // The body is read as a C string and so ends at its first zero byte.
    record->body = body != nullptr ? body : "";
    return Start(record);
}

bool HTTP_Request(const char* url, const char* method, const char* header_text, const char* body,
                  AsyncProcessFn process, AsyncCleanupFn cleanup, void* user_data, int32_t body_length,
                  int64_t response_limit) {
    if (!OpenClient()) return false;
    auto* record = new HttpRequest(url, HttpWorker::Request, process, cleanup, user_data);
    record->response_limit = response_limit;
    record->method = method != nullptr ? method : "";
    record->header_text = header_text != nullptr ? header_text : "";
    // A negative length measures the text up to its zero; 0 sends no body even when the pointer is
    // set; a positive one copies that many bytes, zeros included.
    if (body != nullptr) record->body.assign(body, body_length < 0 ? std::strlen(body) : size_t(body_length));
    return Start(record);
}

void HTTP_ReapThreads() {
    for (size_t i = 0; i < s_workers.size();) {
        HttpJob* job = s_workers[i].job.get();
        if (!job->done.load(std::memory_order_acquire)) {
            if (HttpRequest* record = job->record) {
                ApplyHeaders(job, record);
                // Until the headers are in, the record keeps the status it got at its start.
                if (job->headers_applied) {
                    record->status = kAsyncStatusInProgress;
                    record->bytes_received = job->received.load(std::memory_order_acquire);
                    record->content_length = job->content_length.load(std::memory_order_relaxed);
                }
            }
            ++i;
            continue;
        }
        // A null record means the request was destroyed while its worker ran; the result goes away
        // with the job.
        if (job->record != nullptr) Finish(job, job->record);
        // Order does not matter in this list, so the last entry fills the gap instead of shifting
        // the rest.
        s_workers[i] = std::move(s_workers.back());
        s_workers.pop_back();
        // The entry moved into this slot is looked at in the next pass.
        ++i;
    }
    // Each true result takes one request out of the waiting state, even when its thread could not
    // be created, so the loop ends.
    while (int32_t(s_workers.size()) < kHttpMaxThreads && StartQueued()) {
    }
}

void HTTP_StopAll() {
    // All workers are told first and waited for afterwards, so they wind down side by side and
    // share one deadline.
    for (Worker& worker : s_workers)
        worker.job->stop.store(true);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStopWaitMilliseconds);
    while (
        std::chrono::steady_clock::now() < deadline &&
        std::any_of(s_workers.begin(), s_workers.end(), [](const Worker& w) { return !w.job->done.load(); }))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Workers still running at the deadline keep their entries. For the finished ones the record's
    // pointer is cleared before the job goes, and their results are not delivered.
    std::erase_if(s_workers, [](const Worker& w) {
        if (!w.job->done.load()) return false;
        if (w.job->record != nullptr) w.job->record->job = nullptr;
        return true;
    });
}

int32_t HTTP_RunningThreads() {
    return int32_t(s_workers.size());
}

void HTTP_SetResponseHeaders(int32_t map_id, const std::string& raw) {
    DsMutexGuard ds;
    size_t start = 0;
    while (start < raw.size()) {
        const size_t end = std::min(raw.find_first_of("\r\n", start), raw.size());
        const std::string line = raw.substr(start, end - start);
        const size_t split = line.find(": ");
        // The status line normally has no ": " and is passed over. The split is at the first one,
        // so "A: b: c" gives the name "A" and the value "b: c".
        if (split != std::string::npos)
            DsMap_AddStringById(map_id, line.substr(0, split).c_str(), line.substr(split + 2).c_str());
        // Skips a whole run of line breaks, so the empty line that closes the headers yields no
        // entry.
        start = raw.find_first_not_of("\r\n", end);
        if (start == std::string::npos) break;
    }
}

void Http_Install() {
    // Until this has run, the async code has no reaper from here, and waiting requests would not
    // be started through it.
    g_AsyncHooks.reap_workers = HTTP_ReapThreads;
    g_AsyncHttpHooks.get = HTTP_Get;
}
