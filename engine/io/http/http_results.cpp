/*
 * Turns a finished asynchronous request into the ds_map of its HTTP event, and a ds_map into the
 * header text of an outgoing request. Each result callback first puts the received bytes in their
 * place (a text value, a file or a buffer) and then leaves the map itself to one shared builder.
 * The text and file callbacks own their user data: they free it and clear the record's pointer.
 */
#include "engine/io/http/http_results.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "engine/core/value/value_convert.h"
#include "engine/core/value/value_text.h"
#include "engine/ds/ds_handles.h"
#include "engine/ds/ds_map.h"
#include "engine/ds/ds_services.h"
#include "engine/ds/ds_value.h"
#include "engine/io/buffers/buffer.h"
#include "engine/io/buffers/buffer_table.h"
#include "engine/io/http/http_client.h"
#include "engine/io/sandbox/sandbox.h"

namespace {

constexpr const char* kContentLength = "Content-Length";

int32_t ResultMap(const AsyncRequest* r, double status, double result_number, const char* result_text,
                  bool with_sizes) {
    const double received = r->bytes_received;
    DsMapTriple triples[] = {
        {"id", double(r->id), nullptr},
        {"url", 0, r->url != nullptr ? r->url : ""},
        {"result", result_number, result_text},
        {"http_status", double(r->http_status), nullptr},
        {"response_headers", double(r->header_map), nullptr},
        {"status", status, nullptr},
        {"contentLength", received, nullptr},
        {"sizeDownloaded", received, nullptr},
    };
    // The two size entries stand last, so a count of 6 leaves them out; an entry meant for every
    // result has to go before them and raise both counts.
    return DsMap_CreateFromPairs(with_sizes ? 8 : 6, triples);
}

} // namespace

std::string HTTP_BuildHeaders(int32_t map_id, int32_t* body_length) {
    DsMutexGuard ds;
    const CDS_Map* map = map_id >= 0 ? g_DsMaps.Get(map_id) : nullptr;
    if (map == nullptr) return "";
    struct Line {
        std::string key, value;
        bool length;
    };
    // Lines wait here until the walk is over, so that the length line states the number left once
    // the whole map has been seen.
    std::vector<Line> lines;
    map->ForEach([&](const DsMapEntry& entry) {
        Line line{RValue_TextForm(&entry.key), RValue_TextForm(&entry.value), false};
        if (entry.key.Kind() == VALUE_STRING && line.key == kContentLength) {
            line.length = true;
            // A negative or huge number states nothing that can be sent.
            const int32_t stated = int32_t(std::clamp<int64_t>(RValue_GetInt64(&entry.value), 0, INT32_MAX));
            // With a body length of 10, a stated 4 cuts it to 4 and a stated 20 leaves 10; with -1
            // the stated number is taken whatever it is.
            if (*body_length < 0 || stated < *body_length) *body_length = stated;
        }
        lines.push_back(std::move(line));
    });
    std::string text;
    for (const Line& line : lines)
        text += line.key + ": " + (line.length ? std::to_string(*body_length) : line.value) + "\r\n";
    return text;
}

int32_t Http_TextResult(HTTP_REQ_CONTEXT* request, void* user_data, int32_t* map_id) {
    auto* r = static_cast<AsyncRequest*>(request);
    const int32_t received = std::max(r->bytes_received, 0);
    // The text ends at its first zero byte, as a text value does; it is
    // terminated in place when the block has room (the client leaves it).
    std::string copy;
    const char* text = "";
    if (r->receive_buffer != nullptr && received < r->receive_size) {
        r->receive_buffer[received] = '\0';
        text = r->receive_buffer;
    } else if (r->receive_buffer != nullptr) {
        // A block filled to its end, say 4096 bytes of 4096, has no place for the zero byte, so a
        // copy brings its own. It is declared outside the branch because the text points into it
        // until the map is built.
        copy.assign(r->receive_buffer, size_t(received));
        text = copy.c_str();
    }
    *map_id = ResultMap(r, received > 0 ? 0 : -1, 0, text, false);
    std::free(user_data);
    request->user_data = nullptr;
    return kHttpEventSubtype;
}

int32_t Http_FileResult(HTTP_REQ_CONTEXT* request, void* user_data, int32_t* map_id) {
    auto* r = static_cast<AsyncRequest*>(request);
    const char* path = user_data != nullptr ? static_cast<const char*>(user_data) : "";
    // A download that failed on the way writes nothing: a cut-off file is not
    // the file asked for.
    const auto* http = dynamic_cast<const HttpRequest*>(r);
    // Only an HttpRequest carries an error text; for another kind of record the cast gives null
    // and the download counts as not failed. Zero received bytes are no failure either: the result
    // of the write decides the status.
    const bool failed = http != nullptr && !http->error_text.empty();
    bool written = false;
    if (path[0] != '\0' && !failed) {
        CreateDirectoryForFile(path);
        written = Sandbox_WriteFileAtomic(path, r->receive_buffer, size_t(std::max(r->bytes_received, 0)));
    }
    *map_id = ResultMap(r, written ? 0 : -1, 0, path, false);
    std::free(user_data);
    request->user_data = nullptr;
    return kHttpEventSubtype;
}

void Http_FileCleanup(HTTP_REQ_CONTEXT* request) {
    std::free(request->user_data);
    request->user_data = nullptr;
}

// The pointer is the id itself, so there is no memory behind it to free; Http_BufferResult turns
// it back by the same casts.
void* Http_BufferUserData(int32_t buffer_id) {
    return reinterpret_cast<void*>(intptr_t(buffer_id));
}

int32_t Http_BufferResult(HTTP_REQ_CONTEXT* request, void* user_data, int32_t* map_id) {
    auto* r = static_cast<AsyncRequest*>(request);
    const int32_t received = std::max(r->bytes_received, 0);
    double position = -1;
    // The buffer may have been deleted while the request ran.
    if (IBuffer* buffer = Buffer_Get(int32_t(reinterpret_cast<intptr_t>(user_data)))) {
        const int64_t end =
            buffer->CopyMemoryIn(reinterpret_cast<const uint8_t*>(r->receive_buffer), received, 0, received,
                                 buffer->Position(), true, false, false);
        position = double(buffer->Seek(kBufferSeekStart, end));
    }
    *map_id = ResultMap(r, received > 0 ? 0 : -1, position, nullptr, true);
    return kHttpEventSubtype;
}
