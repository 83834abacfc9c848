// The game's HTTP requests: the header text a request takes from a ds_map,
// and the process callbacks that turn a finished request into the map of
// its asynchronous HTTP event (subtype 62): "id", "url", "result",
// "http_status", "response_headers" (the request's header map, destroyed
// with it after the event) and "status" (0 when it delivered, else -1); the
// buffer result adds "contentLength" and "sizeDownloaded".
#pragma once

#include <cstdint>
#include <string>

#include "engine/runner/async/async_requests.h"

constexpr int32_t kHttpEventSubtype = 62;

// "Key: value\r\n" per entry of the map, in its walk order, keys and values
// in their text form; "" when no map has that id. A "Content-Length" entry
// may shorten the body length (taken when the length is below 0, else only
// a smaller number; a negative one counts as 0) and its line states the
// final length. Under "DsMutex".
std::string HTTP_BuildHeaders(int32_t map_id, int32_t* body_length);

// "result": the received bytes as text.
int32_t Http_TextResult(HTTP_REQ_CONTEXT* request, void* user_data, int32_t* map_id);
// "result": the path (user data, a malloc'd text, freed here) the received
// bytes were written to as a whole file; "status" -1 when it could not be or
// the download failed on the way (nothing is written then).
int32_t Http_FileResult(HTTP_REQ_CONTEXT* request, void* user_data, int32_t* map_id);
// Frees a file download's path when the request goes without its result
// (the game ended or restarted first); after the result it finds none.
void Http_FileCleanup(HTTP_REQ_CONTEXT* request);
// The received bytes copied into the buffer whose id the user data carries
// (Http_BufferUserData) at its position, growing it; "result" is the
// position after them.
int32_t Http_BufferResult(HTTP_REQ_CONTEXT* request, void* user_data, int32_t* map_id);
void* Http_BufferUserData(int32_t buffer_id);
