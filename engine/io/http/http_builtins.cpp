// The HTTP builtins: each checks the url's scheme, starts the request and
// answers with its id (the id counter's value before the start), or -1.
#include "engine/io/http/http_builtins.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/builtins/argument_getters.h"
#include "engine/core/builtins/builtin_rows.h"
#include "engine/io/buffers/buffer.h"
#include "engine/io/buffers/buffer_table.h"
#include "engine/io/http/http_client.h"
#include "engine/io/http/http_results.h"
#include "engine/io/sandbox/sandbox.h"
#include "engine/runner/data/game_data.h"

namespace {

// The url argument when it is an http or https address (the scheme as
// written, case included), else null.
const char* HttpUrl(RValue* args) {
    const char* url = QbGetString(args, 0);
    if (url == nullptr) return nullptr;
    if (std::strncmp(url, "http://", 7) != 0 && std::strncmp(url, "https://", 8) != 0) return nullptr;
    return url;
}

void F_HttpGet(ZR_BUILTIN_ARGS) {
    RValue_SetReal(&result, -1);
    const char* url = HttpUrl(args);
    if (url == nullptr) return;
    const int32_t id = Async_NextId();
    HTTP_Get(url, Http_TextResult, nullptr, nullptr);
    RValue_SetReal(&result, id);
}

void F_HttpGetFile(ZR_BUILTIN_ARGS) {
    RValue_SetReal(&result, -1);
    const char* url = HttpUrl(args);
    if (url == nullptr) return;
    const std::string path = LoadSave_GetSaveFileName(QbGetString(args, 1));
    if (!path.empty()) CreateDirectoryForFile(path);
    const int32_t id = Async_NextId();
    char* file = strdup(path.c_str());
    if (!HTTP_Get(url, Http_FileResult, Http_FileCleanup, file)) std::free(file);
    RValue_SetReal(&result, id);
}

void F_HttpPostString(ZR_BUILTIN_ARGS) {
    RValue_SetReal(&result, -1);
    const char* url = HttpUrl(args);
    if (url == nullptr) return;
    const std::string body = QbGetString(args, 1);
    const int32_t id = Async_NextId();
    HTTP_Post(url, body.c_str(), Http_TextResult, nullptr, nullptr);
    RValue_SetReal(&result, id);
}

// The body is a text, or the used part of a buffer; an empty buffer receives
// the response instead; a number that names no buffer sends no body and
// answers with a text result. A "Content-Length" header may shorten the
// body, never lengthen it, and always states what is sent.
void F_HttpRequest(ZR_BUILTIN_ARGS) {
    RValue_SetReal(&result, -1);
    const char* url = HttpUrl(args);
    if (url == nullptr) return;
    const std::string method = QbGetString(args, 1);
    const int32_t header_map = QbGetInt32(args, 2);
    std::string text_body;
    const char* body = nullptr;
    int32_t body_length = 0;
    IBuffer* receiver = nullptr;
    int32_t receiver_id = -1;
    if (args[3].Kind() == VALUE_STRING) {
        text_body = QbGetString(args, 3);
        body = text_body.c_str();
        body_length = int32_t(text_body.size());
    } else {
        receiver_id = QbGetInt32(args, 3);
        IBuffer* buffer = Buffer_Get(receiver_id);
        if (buffer != nullptr && buffer->UsedSize() > 0) {
            body = reinterpret_cast<const char*>(buffer->Data());
            body_length = buffer->UsedSize();
        } else {
            receiver = buffer;
        }
    }
    const std::string headers = HTTP_BuildHeaders(header_map, &body_length);
    const int32_t id = Async_NextId();
    // A buffer never takes more than the buffer table lets a buffer grow to.
    if (receiver != nullptr)
        HTTP_Request(url, method.c_str(), headers.c_str(), nullptr, Http_BufferResult, nullptr,
                     Http_BufferUserData(receiver_id), 0, g_BufferLimits.max_size);
    else
        HTTP_Request(url, method.c_str(), headers.c_str(), body, Http_TextResult, nullptr, nullptr,
                     body != nullptr ? body_length : 0);
    RValue_SetReal(&result, id);
}

void F_HttpGetRequestCrossOrigin(ZR_BUILTIN_ARGS) {
    RValue_SetString(&result, "");
}
void F_HttpSetRequestCrossOrigin(ZR_BUILTIN_ARGS) {}

const BuiltinRow kHttpBuiltinRows[] = {
#include "engine/io/http/http_builtin_table.inc"
};

} // namespace

void InitHttpFunctions() {
    Http_ReadLimits(g_GameData.options_ini.get());
    Builtins_RegisterRows(kHttpBuiltinRows);
}
